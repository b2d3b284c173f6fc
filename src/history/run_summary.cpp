/*
 * Condenses stored collections of a watched keyword into one line of Chinese text. SummariseRun
 * loads the kept run, decides whether it is whole, and looks for an earlier run to compare with
 * only if it is. Summarise then fills a WatchSummary with figures and ready-made item texts, and
 * SummaryText or RunText puts them into words. The two wording functions read nothing but the
 * structs, so the followed changes have to be in place before RunText is called.
 */
#include "history/run_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "analysis/price_bands.h"
#include "text/text.h"
#include "ui/controls.h"

namespace shopvane {

namespace {

constexpr int kSummaryBands = 5;
constexpr std::size_t kCutsNamed = 3;  // in the one line; the comparison lists them all

std::string bestBandOf(const KeptCollection& collection) {
    std::vector<std::vector<std::string>> rows;
    // The kept rows are narrowed to price, sales and id, in that order, before they are priced.
    for (const auto& item : KeptItems(collection))
        rows.push_back({item[kPriceColumn], item[kSalesColumn], item[kItemIdColumn]});
    return BestBand(PricedItems(std::move(rows)), kSummaryBands);
}

// "关注的宝贝改价：1234567 59.00→49.00（-17%）、…"
std::string followedText(const std::vector<std::string>& changes) {
    std::string text = Gbk("关注的宝贝改价：");
    for (std::size_t k = 0; k < changes.size(); ++k) text += (k ? Gbk("、") : "") + changes[k];
    return text;
}

std::string priceText(double price) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", price);
    return text;
}

}  // namespace

std::string PriceChangeText(const std::string& before, const std::string& after) {
    std::string text = before + Gbk("→") + after;
    const auto old = PriceOf(before), now = PriceOf(after);
    // The old price is the divisor, so it must parse and be above zero. If either text is no
    // price, the result stays at the plain arrow form.
    if (old && now && *old > 0) {
        // 59.00→49.00 gives -10 / 59 * 100 = -16.9, rounded to -17. The minus comes with the
        // number, while a plus has to be added by hand; a change that rounds to 0 gets no sign.
        const long percent = std::lround((*now - *old) / *old * 100);
        text += Gbk("（") + (percent > 0 ? "+" : "") + NumberToText(static_cast<std::int64_t>(percent)) +
                Gbk("%）");
    }
    return text;
}

WatchSummary Summarise(const std::optional<KeptCollection>& older, const KeptCollection& newer,
                       double cutPercent) {
    WatchSummary summary;
    const TrendPoint after = TrendPointOf(newer);
    summary.items = after.items;
    summary.medianAfter = after.medianPrice;
    summary.bandAfter = bestBandOf(newer);
    // The before fields keep their defaults here and first stays true, which is how SummaryText
    // knows that there is nothing to compare.
    if (!older) return summary;
    summary.first = false;
    const TrendPoint before = TrendPointOf(*older);
    summary.medianBefore = before.medianPrice;
    summary.bandBefore = bestBandOf(*older);
    const Table comparison = ComparisonTable(*older, newer);
    summary.changes = CountChanges(comparison);
    std::vector<std::pair<double, std::string>> cuts;  // how deep, and the item's text
    for (const auto& row : comparison.rows) {
        if (row[kCompareChange] != Gbk("改价")) continue;
        // A 改价 row holds two prices.
        const double was = PriceOf(row[kCompareOldPrice]).value_or(0),
                     now = PriceOf(row[kCompareNewPrice]).value_or(0);
        // With a threshold of 15, 59.00→49.00 (16.9) is named. The test is strict, so a cut equal
        // to the threshold is not, and a price rise gives a negative number. An old price of zero
        // is ruled out before the division.
        if (was > 0 && (was - now) / was * 100 > cutPercent)
            cuts.emplace_back(
                (was - now) / was,
                row[kCompareId] + " " + PriceChangeText(row[kCompareOldPrice], row[kCompareNewPrice]));
    }
    // Depth is the fraction of the old price, not the amount: 20→10 comes before 200→150. Equal
    // cuts keep their order in the comparison.
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& cut : cuts) summary.deepCuts.push_back(std::move(cut.second));
    return summary;
}

std::string SummaryText(const WatchSummary& s) {
    std::vector<std::string> parts;
    if (!s.deepCuts.empty()) {
        std::string cuts = Gbk("大幅降价") + NumberToText(static_cast<int>(s.deepCuts.size())) + Gbk("件：");
        // The count before this tells all deep cuts, but only the first kCutsNamed are spelled
        // out: with five cuts the text says 5, names three and ends in 等.
        for (std::size_t k = 0; k < std::min(s.deepCuts.size(), kCutsNamed); ++k)
            cuts += (k ? Gbk("、") : "") + s.deepCuts[k];
        if (s.deepCuts.size() > kCutsNamed) cuts += Gbk("等");
        parts.push_back(cuts);
    }
    if (!s.followedChanges.empty()) parts.push_back(followedText(s.followedChanges));
    if (s.first) {
        parts.push_back(Gbk("首次采集：宝贝") + NumberToText(s.items) + Gbk("件"));
    } else {
        parts.push_back(ChangeCountsText(s.changes));
    }
    if (s.items == 0) {  // no price to speak of
        std::string text;
        for (const auto& part : parts) text += (text.empty() ? "" : Gbk("；")) + part;
        return text;
    }
    std::string median = Gbk("促销价中位数") + priceText(s.medianAfter);
    if (!s.first) {
        const double change = s.medianAfter - s.medianBefore;
        // A smaller difference would be printed as 0.00, so no bracket is added. The sign is
        // written separately because priceText gets the absolute value.
        if (std::fabs(change) >= 0.005)
            median += Gbk("（") + (change > 0 ? "+" : "-") + priceText(std::fabs(change)) + Gbk("）");
    }
    parts.push_back(median);
    // A first run names its band if it has one. Later runs mention the band only when it differs
    // from the one before, with 无 for a side that has none.
    if (s.first || s.bandBefore == s.bandAfter) {
        if (s.first && !s.bandAfter.empty()) parts.push_back(Gbk("最佳价格区间") + s.bandAfter);
    } else {
        parts.push_back(Gbk("最佳价格区间") + (s.bandBefore.empty() ? Gbk("无") : s.bandBefore) + Gbk("→") +
                        (s.bandAfter.empty() ? Gbk("无") : s.bandAfter));
    }
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : Gbk("；")) + part;
    return text;
}

namespace {

// "第2、5页" of the pages.
std::string pagesNamed(const std::vector<int>& pages) {
    std::string text = Gbk("第");
    for (std::size_t k = 0; k < pages.size(); ++k) text += (k ? Gbk("、") : "") + NumberToText(pages[k]);
    return text + Gbk("页");
}

// Why a run cannot be compared, in the words its summary starts with; empty for a whole run.
std::string incompleteText(const CollectionRecord& r, int items) {
    // The first reason that holds is the one told, so the order of these checks sets their
    // priority. A record without an end time comes first, whatever else it holds.
    if (r.ended.empty()) return Gbk("采集没有结束");
    if (r.stopped) return Gbk("已停止");
    const bool nothing = items == 0;
    if (!r.cutShort.empty()) return (nothing ? Gbk("采集失败：") : Gbk("不完整：")) + r.cutShort;
    if (!r.pagesFailed.empty()) {
        // If no item was read, or at least as many pages failed as were asked for, the whole run
        // counts as failed. Pages 2 and 5 failing out of 10, with items read, gives only
        // 第2、5页采集失败.
        if (nothing || static_cast<int>(r.pagesFailed.size()) >= r.pages)
            return Gbk("采集失败：") + pagesNamed(r.pagesFailed) + Gbk("多次采集失败");
        return pagesNamed(r.pagesFailed) + Gbk("采集失败");
    }
    if (r.rowsLost > 0) return Gbk("历史记录不完整：少了") + NumberToText(r.rowsLost) + Gbk("行");
    return {};
}

}  // namespace

RunSummary SummariseRun(HistoryStore& store, std::int64_t kept, double cutPercent) {
    RunSummary run;
    const auto record = store.Collection(kept);
    if (!record) {
        run.text = Gbk("这次采集的记录已被删除");
        return run;
    }
    const KeptCollection newer{*record, store.Rows(kept)};
    const std::vector<std::vector<std::string>> items = KeptItems(newer);
    run.incomplete = incompleteText(*record, static_cast<int>(items.size()));
    // Only a whole run is compared, and only with the same watch's last whole run of as many
    // pages: items of pages not read are neither gone now nor new the next time.
    std::optional<KeptCollection> before;
    if (run.incomplete.empty()) {
        run.older = store.PreviousCollection(*record);
        // When no earlier collection can be loaded, before stays empty and Summarise treats the
        // run as a first one.
        if (const auto previous = store.Collection(run.older))
            before = KeptCollection{*previous, store.Rows(run.older)};
    }
    run.summary = Summarise(before, newer, cutPercent);
    // A followed item's price against where it was last seen, whatever keyword found it.
    std::map<std::string, std::string> prices;
    // emplace keeps the price already there, so an id that occurs twice in the run counts with its
    // first row.
    for (const auto& item : items) prices.emplace(item[kItemIdColumn], item[kPriceColumn]);
    for (const std::string& id : store.Followed()) {
        const auto now = prices.find(id);
        if (now == prices.end()) continue;
        const auto last = store.SightingBefore(id, kept);
        const auto was = last ? PriceOf(last->price) : std::nullopt, price = PriceOf(now->second);
        // Prices are compared as numbers, so 49 and 49.00 are no change. An item without an
        // earlier sighting, or with a price that does not parse on either side, is passed over.
        if (was && price && !NearlyEqual(*was, *price))
            run.summary.followedChanges.push_back(id + " " + PriceChangeText(last->price, now->second));
    }
    run.text = RunText(run);
    return run;
}

std::string RunText(const RunSummary& run) {
    if (run.incomplete.empty()) return SummaryText(run.summary);
    // What it read is told as read, never as changes.
    std::string text = run.incomplete;
    // A run that read nothing ends with its reason. Otherwise the line goes on, for example:
    // 第2页采集失败，未计入对比；采集到宝贝40件.
    if (run.summary.items == 0) return text;
    text += Gbk("，未计入对比");
    if (!run.summary.followedChanges.empty()) text += Gbk("；") + followedText(run.summary.followedChanges);
    return text + Gbk("；采集到宝贝") + NumberToText(run.summary.items) + Gbk("件");
}

}  // namespace shopvane
