/*
 * Compares two kept collections item by item, condenses a single collection into one trend point,
 * and turns change counts and a collection's outcome into short labels. The comparison and the
 * trend point both read their rows through KeptItems, so they work on the same filtered set with
 * one row per item ID. ComparisonTable labels each row's change, and CountChanges later tallies
 * those labels from the finished table. Nothing is kept between calls.
 */
#include "history/comparison.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "analysis/distinct_items.h"
#include "text/datetime.h"
#include "text/text.h"
#include "ui/controls.h"

namespace shopvane {
namespace {

constexpr double kSecondsPerDay = 24 * 60 * 60;
// One hour in days. ComparisonTable rounds its span to whole seconds first, so a gap of exactly
// 3600 s gives 3600 / 86400, which equals this value and passes the >= test.
constexpr double kShortestGrowthSpanDays = 1.0 / 24;

}  // namespace

// The order here has to match the kCompare... indexes, because ComparisonTable fills its cells by
// index and not by title.
std::vector<TableColumn> ComparisonColumns() {
    return {{Gbk("商品ID"), CellKind::Text, 16},          {Gbk("变化"), CellKind::Text, 6},
            {Gbk("原促销价"), CellKind::Money, 10},       {Gbk("新促销价"), CellKind::Money, 10},
            {Gbk("原付款数"), CellKind::Integer, 10},     {Gbk("新付款数"), CellKind::Integer, 10},
            {Gbk("每天付款增长"), CellKind::Decimal, 12}, {Gbk("商品网址"), CellKind::Link, 48}};
}

// Callers index the ID, price, sales and address cells of these rows without checking the size, so
// the length filter has to stay.
std::vector<std::vector<std::string>> KeptItems(const KeptCollection& collection) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : collection.rows)
        // The cells it compares, up to the address: a row kept before the shop and the place has them.
        if (row.size() > kAddressColumn && !row[kItemIdColumn].empty()) rows.push_back(row);
    KeepFirstRowOfEachItem(rows, kItemIdColumn);
    return rows;
}

Table ComparisonTable(const KeptCollection& older, const KeptCollection& newer) {
    Table table;
    table.columns = ComparisonColumns();
    // The map below holds pointers into before, so before must stay alive and unchanged while the
    // map is in use.
    const auto before = KeptItems(older), after = KeptItems(newer);
    std::map<std::string, const std::vector<std::string>*> earlier;
    for (const auto& row : before) earlier.emplace(row[kItemIdColumn], &row);
    // To the second: serials of date-times an hour apart differ by a little less than 1/24.
    const double days = std::round((DateTimeSerial(ReadDateTime(newer.record.started)) -
                                    DateTimeSerial(ReadDateTime(older.record.started))) *
                                   kSecondsPerDay) /
                        kSecondsPerDay;
    std::set<std::string> seen;
    for (const auto& row : after) {
        std::vector<std::string> cells(kCompareColumnCount);
        cells[kCompareId] = row[kItemIdColumn];
        cells[kCompareNewPrice] = row[kPriceColumn];
        cells[kCompareNewSales] = row[kSalesColumn];
        cells[kCompareAddress] = row[kAddressColumn];
        seen.insert(row[kItemIdColumn]);
        const auto found = earlier.find(row[kItemIdColumn]);
        if (found == earlier.end()) {
            cells[kCompareChange] = Gbk("新增");
        } else {
            // In both collections: the change stays empty when either price is unreadable or the
            // two are nearly equal. Sales going from 100 to 130 over 1.5 days give a growth of 20
            // a day; if older started after newer, days is negative and growth stays empty.
            const auto& old = *found->second;
            cells[kCompareOldPrice] = old[kPriceColumn];
            cells[kCompareOldSales] = old[kSalesColumn];
            const auto was = PriceOf(old[kPriceColumn]), now = PriceOf(row[kPriceColumn]);
            if (was && now && !NearlyEqual(*was, *now)) cells[kCompareChange] = Gbk("改价");
            // Over less than an hour a day's growth would be a guess from a few sales.
            if (days >= kShortestGrowthSpanDays && !old[kSalesColumn].empty() && !row[kSalesColumn].empty())
                cells[kCompareGrowth] = OneDecimalText(
                    (TextToNumber(row[kSalesColumn]) - TextToNumber(old[kSalesColumn])) / days);
        }
        table.rows.push_back(std::move(cells));
    }
    // Items only in the older collection follow all the newer rows, in the older collection's
    // order.
    for (const auto& old : before) {
        if (seen.count(old[kItemIdColumn])) continue;
        std::vector<std::string> cells(kCompareColumnCount);
        cells[kCompareId] = old[kItemIdColumn];
        cells[kCompareChange] = Gbk("消失");
        cells[kCompareOldPrice] = old[kPriceColumn];
        cells[kCompareOldSales] = old[kSalesColumn];
        cells[kCompareAddress] = old[kAddressColumn];
        table.rows.push_back(std::move(cells));
    }
    return table;
}

// An item without a readable price still counts towards items and sales, but not towards the
// median.
TrendPoint TrendPointOf(const KeptCollection& collection) {
    TrendPoint point;
    point.started = collection.record.started;
    std::vector<double> prices;
    for (const auto& row : KeptItems(collection)) {
        ++point.items;
        point.totalSales += TextToNumber(row[kSalesColumn]);
        if (const auto price = PriceOf(row[kPriceColumn])) prices.push_back(*price);
    }
    if (!prices.empty()) {
        std::sort(prices.begin(), prices.end());
        // Prices 10, 20, 30, 50 give middle 2 and a median of (20 + 30) / 2 = 25; three prices
        // give middle 1, the central one.
        const std::size_t middle = prices.size() / 2;
        point.medianPrice = prices.size() % 2 ? prices[middle] : (prices[middle - 1] + prices[middle]) / 2;
    }
    return point;
}

// Matches the exact labels ComparisonTable writes, so a label has to change in both places. Rows
// with an empty change are counted nowhere.
ChangeCounts CountChanges(const Table& comparison) {
    ChangeCounts counts;
    for (const auto& row : comparison.rows) {
        counts.added += row[kCompareChange] == Gbk("新增");
        counts.gone += row[kCompareChange] == Gbk("消失");
        counts.repriced += row[kCompareChange] == Gbk("改价");
    }
    return counts;
}

std::string ChangeCountsText(const ChangeCounts& counts) {
    return Gbk("新增") + NumberToText(counts.added) + Gbk("，消失") + NumberToText(counts.gone) +
           Gbk("，改价") + NumberToText(counts.repriced);
}

// The first matching state wins, so the order of the tests matters: lost rows outrank a stop, and
// a stop outranks failed pages.
std::string KeptStateText(const CollectionRecord& kept) {
    if (kept.ended.empty()) return Gbk("未完成");
    if (kept.rowsLost > 0) return Gbk("不完整");
    if (kept.stopped) return Gbk("已停止");
    // Every page from the first given up, to the last asked or to where it was cut short.
    const auto& failed = kept.pagesFailed;
    bool fromFirst = !failed.empty();
    // Holds only for an unbroken run in ascending order from page 1: {1, 2} passes, {2, 3} fails
    // at once and {1, 3} fails at its second entry. With {1, 2} of 5 pages, the collection counts
    // as wholly failed only if it was also cut short.
    for (std::size_t k = 0; k < failed.size(); ++k)
        fromFirst = fromFirst && failed[k] == static_cast<int>(k) + 1;
    if (fromFirst && (static_cast<int>(failed.size()) >= kept.pages || !kept.cutShort.empty()))
        return Gbk("采集失败");
    if (!kept.cutShort.empty()) return Gbk("不完整");
    return Gbk(kept.pagesFailed.empty() ? "已完成" : "部分失败");
}

}  // namespace shopvane
