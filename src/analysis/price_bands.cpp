/*
 * Splits the price range of the collected items into bands, sums and averages the sales in each
 * and recommends one. PricedItems prepares the rows, ScanPrices finds their range, ComputeBands
 * fills the bands and AdviseBands ranks them. PriceBandAnalysis takes that path for the window and
 * draws the result, while BestBand takes it without touching a control. Both buttons start the
 * analysis through the one counter shell.priceBandRuns, and the rows for export are kept in
 * shell.bandTable under its mutex.
 */
#include "analysis/price_bands.h"

#include <cmath>
#include <limits>

#include "analysis/distinct_items.h"
#include "analysis/ranking.h"
#include "analysis/runs.h"
#include "export/export_dialog.h"
#include "text/gbk.h"
#include "text/text.h"

namespace shopvane {
namespace {

constexpr int kSmallAxisMaximum = 10;
// The summary box gets one line per band, 16 pixels each: 5 x 16 = 80 and 10 x 16 = 160.
constexpr int kFiveBandsHeight = 80, kTenBandsHeight = 160;
constexpr int kRecommendationHeight = 28;  // its two lines, 14 pixels apart

double number(const std::string& text) { return TextToNumber(text); }

// Comparisons with the tolerance of numbers read from texts.
bool atLeast(double a, double b) { return a - b >= -kTolerance; }
// The exact opposite of atLeast, with the same tolerance: a price within kTolerance of a bound
// shared by two bands fails the lower band's test and passes the upper one's, so it is counted
// once.
bool below(double a, double b) { return a - b < -kTolerance; }
bool atMost(double a, double b) { return a - b <= kTolerance; }
bool above(double a, double b) { return a - b > kTolerance; }

}  // namespace

// Numbers are only compared; the range keeps the cell's own text, so a bound taken from the data
// reads as it does in the list. An empty high or topSales is replaced by the first row above zero.
PriceRange ScanPrices(const std::vector<std::vector<std::string>>& rows) {
    PriceRange range;
    for (const auto& row : rows) {
        const std::string& price = row.at(0);
        const std::string& sales = row.at(1);
        if (above(number(range.low), number(price))) range.low = price;
        if (below(number(range.high), number(price))) range.high = price;
        if (below(number(range.topSales), number(sales))) range.topSales = sales;
    }
    return range;
}

std::vector<PriceBand> ComputeBands(const std::vector<std::vector<std::string>>& rows, const std::string& low,
                                    const std::string& high, int bandCount) {
    const double lowNumber = number(low);
    // Rounded down so that the inner bounds lie whole steps above low. 12.5 to 120 in five bands
    // gives floor(21.5) = 21: 12.5-33.5, 33.5-54.5, 54.5-75.5, 75.5-96.5 and 96.5-120. A range
    // narrower than bandCount gives width 0: the last band then takes every price in the range and
    // the others stay empty.
    const double width = std::floor((number(high) - lowNumber) / bandCount);
    std::vector<PriceBand> bands(static_cast<std::size_t>(bandCount));
    for (int s = 1; s <= bandCount; ++s) {
        PriceBand& band = bands[static_cast<std::size_t>(s - 1)];
        const bool last = s == bandCount;
        band.lower = NumberToText(lowNumber + (s - 1) * width);
        // Ending at high itself, the last band takes up what the rounding of the width left over;
        // otherwise the dearest items could fall outside all bands.
        band.upper = last ? high : NumberToText(lowNumber + s * width);
        // The bounds are compared as they read back from their texts.
        const double lower = number(band.lower), upper = number(band.upper);
        for (const auto& row : rows) {
            const double p = number(row.at(0));
            // With a custom range, prices outside it match no band and drop out of the totals, the
            // scores and the advice.
            if (!atLeast(p, lower) || !(last ? atMost(p, upper) : below(p, upper))) continue;
            const double sales = number(row.at(1));
            band.total = NumberToText(number(band.total) + sales);
            ++band.count;
            band.sales.push_back(sales);
        }
        // An empty band keeps a mean of 0, which avoids a division by zero and draws a bar without
        // height.
        band.mean = band.count ? number(band.total) / band.count : 0;
    }
    return bands;
}

std::string SummaryLine(int band, const PriceBand& data) {
    return Gbk("  图形") + NumberToText(band) + Gbk("：有") + NumberToText(data.count) + Gbk("家共销售") +
           data.total + Gbk("件；") + "\r\n";
}

// ScoreGroups gives an empty band a score as well, the market's mean, which could beat a band with
// poor sales. The ranked flags keep such bands out, and their rank of 0 never matches the search
// for rank 1.
BandAdvice AdviseBands(const std::vector<PriceBand>& bands) {
    BandAdvice advice;
    std::vector<std::vector<double>> groups;
    std::vector<bool> ranked;
    for (const PriceBand& band : bands) {
        groups.push_back(band.sales);
        ranked.push_back(band.count > 0);
    }
    advice.score = ScoreGroups(groups).score;
    advice.rank = CompetitionRanks(advice.score, ranked);
    for (std::size_t b = 0; b < bands.size(); ++b)
        if (advice.rank[b] == 1) {
            advice.best = static_cast<int>(b);
            // Bands run from low to high price, so stopping at the first rank 1 settles a tie for
            // the cheaper band.
            break;
        }
    return advice;
}

// The two line breaks go with kRecommendationHeight, by which the analysis enlarges the box before
// appending this text.
std::string RecommendationLines(const PriceBand& band) {
    return Gbk("  推荐价格区间：") + band.lower + "-" + band.upper + "\r\n" + Gbk("  共") +
           NumberToText(band.count) + Gbk("件，平均每件销售") + OneDecimalText(band.mean) + Gbk("件；") +
           "\r\n";
}

std::vector<TableColumn> BandTableColumns() {
    return {{Gbk("图形"), CellKind::Integer, 6},      {Gbk("价格区间"), CellKind::Text, 18},
            {Gbk("宝贝数"), CellKind::Integer, 8},    {Gbk("付款数合计"), CellKind::Decimal, 12},
            {Gbk("平均每件"), CellKind::Decimal, 10}, {Gbk("得分"), CellKind::Decimal, 10},
            {Gbk("名次"), CellKind::Integer, 6}};
}

std::vector<std::string> BandTableRow(int band, const PriceBand& data, const BandAdvice& advice) {
    const auto b = static_cast<std::size_t>(band - 1);
    const bool ranked = advice.rank[b] > 0;
    return {NumberToText(band),
            data.lower + "-" + data.upper,
            NumberToText(data.count),
            data.total,
            ranked ? OneDecimalText(data.mean) : "",
            ranked ? OneDecimalText(advice.score[b]) : "",
            ranked ? NumberToText(advice.rank[b]) : ""};
}

std::vector<std::string> SplitCharacters(std::string_view text) {
    const std::string folded = FoldFullWidth(text);
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < folded.size();) {
        // A byte of 0x80 or above starts a two-byte character, which stays whole.
        const std::size_t n = static_cast<unsigned char>(folded[i]) >= 0x80 && i + 1 < folded.size() ? 2 : 1;
        characters.push_back(folded.substr(i, n));
        i += n;
    }
    return characters;
}

int AxisMaximum(const std::string& topSales) {
    const std::vector<std::string> digits = SplitCharacters(topSales);
    const auto n = static_cast<int>(digits.size());
    // Also covers an empty text, when no row sold anything; below, the second digit and 10^(n - 2)
    // need at least two characters.
    if (n < 2) return kSmallAxisMaximum;
    // The two leading digits decide, and the length gives the magnitude. 150 has d2 = 5, so (1 +
    // 1) x 100 = 200; 120 has d2 = 2, so 1 x 100 + 5 x 10 = 150. For a text of digits alone the
    // result lies above the count.
    const double d1 = number(digits[0]), d2 = number(digits[1]);
    const double result = atLeast(d2, 5) ? (d1 + 1) * std::pow(10.0, n - 1)
                                         : d1 * std::pow(10.0, n - 1) + 5 * std::pow(10.0, n - 2);
    // Far beyond any chart's scale: the chart clamps what it gets anyway.
    return static_cast<int>(
        std::min(std::trunc(result), static_cast<double>(std::numeric_limits<int>::max())));
}

namespace {

// The bands kept for export; none when the run drew no band.
void keepBandTable(Shell& shell, std::vector<std::vector<std::string>> rows) {
    // Built before locking, so the mutex is held only while the finished table is moved in.
    Table table{BandTableColumns(), std::move(rows)};
    std::lock_guard lock(shell.bandTable.mutex);
    shell.bandTable.table = std::move(table);
}

}  // namespace

std::vector<std::vector<std::string>> PricedItems(std::vector<std::vector<std::string>> rows) {
    KeepFirstRowOfEachItem(rows, 2);  // the ID, third
    // A row without a price holds no item (the rest of a short page's block, a page given up): as
    // a price of 0 it would stretch the first band down to nothing.
    std::erase_if(rows, [](const std::vector<std::string>& row) { return row.at(0).empty(); });
    return rows;
}

// The bands span the items' full range; the custom range typed in the window plays no part here.
std::string BestBand(const std::vector<std::vector<std::string>>& items, int bandCount) {
    if (items.empty()) return {};
    const PriceRange range = ScanPrices(items);
    const std::vector<PriceBand> bands = ComputeBands(items, range.low, range.high, bandCount);
    const int best = AdviseBands(bands).best;
    if (best < 0) return {};
    const PriceBand& band = bands[static_cast<std::size_t>(best)];
    return band.lower + "-" + band.upper;
}

// Runs on a background thread and reads the controls itself, so a repeated run picks up the
// choices made since. Each of its three ways out replaces the kept table, with an empty one if no
// band was drawn, so the export doesn't offer the bands of an earlier run.
void PriceBandAnalysis(Shell& shell) {
    Controls& ui = shell.ui;
    constexpr Ctl chart = Ctl::柱状图控件1, box = Ctl::编辑框数据展示;
    ui.WriteText(box, "");
    const int bandCount = ui.IsChecked(Ctl::单选框五等分) ? 5 : 10;
    // Also undoes the extra height that an earlier run's recommendation added.
    ui.SetHeight(box, bandCount == 5 ? kFiveBandsHeight : kTenBandsHeight);
    ui.ChartSetValues(chart, ChartSetting::BarCount, static_cast<double>(bandCount));
    ui.ChartSetValues(chart, ChartSetting::XAxisTitle, Gbk("价格区间"));
    ui.ChartSetValues(chart, ChartSetting::YAxisTitle, Gbk("销售量均值"));

    std::vector<std::vector<std::string>> rows =
        PricedItems(ui.ListGetColumns(Ctl::超级列表框1, {kPriceColumn, kSalesColumn, kItemIdColumn}));
    if (rows.empty()) {
        // No item, no band: the bars are emptied rather than showing bounds made up from nothing.
        for (int bar = 0; bar < bandCount; ++bar) {
            // The settings that follow carry no bar number: they apply to the bar chosen here, so
            // this has to come first.
            ui.ChartSetValues(chart, ChartSetting::CurrentBar, static_cast<double>(bar));
            ui.ChartSetValues(chart, ChartSetting::BarLabel, std::string());
            ui.ChartSetValues(chart, ChartSetting::BarValue, 0.0);
            ui.ChartSetValues(chart, ChartSetting::BarHint, std::string());
            ui.ChartSetValues(chart, ChartSetting::BarMarked, 0.0);
        }
        keepBandTable(shell, {});
        ui.MessageBox(Gbk("结果列表是空的，没有可以分析的数据！"));
        return;
    }
    PriceRange range = ScanPrices(rows);
    // Taken from the largest single count, which no band's mean can exceed. It is set before the
    // custom range is read and so covers all items, whatever range is typed.
    ui.ChartSetValues(chart, ChartSetting::ScaleMaximum, static_cast<double>(AxisMaximum(range.topSales)));
    if (ui.IsChecked(Ctl::单选框自定义筛选)) {
        const std::string low = ui.ReadText(Ctl::编辑框最低), high = ui.ReadText(Ctl::编辑框最高);
        if (low.empty() || high.empty()) {
            keepBandTable(shell, {});
            ui.MessageBox(Gbk("自定义区间不能为空！"));
            return;
        }
        range.low = low;
        range.high = high;
    }
    const std::vector<PriceBand> bands = ComputeBands(rows, range.low, range.high, bandCount);
    const BandAdvice advice = AdviseBands(bands);
    std::vector<std::vector<std::string>> table;
    for (int s = 1; s <= bandCount; ++s) {
        const PriceBand& band = bands[static_cast<std::size_t>(s - 1)];
        ui.ChartSetValues(chart, ChartSetting::CurrentBar, static_cast<double>(s - 1));
        const std::string bounds = band.lower + "-" + band.upper;
        ui.ChartSetValues(chart, ChartSetting::BarLabel, bounds);
        ui.EditAppendText(box, SummaryLine(s, band));
        ui.ChartSetValues(chart, ChartSetting::BarValue, band.mean);
        ui.ChartSetValues(chart, ChartSetting::BarHint,
                          Gbk("价格") + bounds + Gbk("：") + NumberToText(band.count) +
                              Gbk("件宝贝，平均付款数") + OneDecimalText(band.mean));
        // Written for every bar, so the mark of an earlier run goes; a best of -1 matches no bar.
        ui.ChartSetValues(chart, ChartSetting::BarMarked, s - 1 == advice.best ? 1.0 : 0.0);
        table.push_back(BandTableRow(s, band, advice));
    }
    // A custom range can miss every item; then there is nothing to recommend and the box keeps its
    // plain height.
    if (advice.best >= 0) {
        ui.SetHeight(box, (bandCount == 5 ? kFiveBandsHeight : kTenBandsHeight) + kRecommendationHeight);
        ui.EditAppendText(box, RecommendationLines(bands[static_cast<std::size_t>(advice.best)]));
    }
    keepBandTable(shell, std::move(table));
}

void StartPriceBandAnalysis(Shell& shell) {
    if (shell.ui.ReadText(Ctl::标签是否结束) != Gbk("已结束")) {
        shell.ui.MessageBox(Gbk("晕，数据你采集完了么？"));
        return;
    }
    // The same counter as the analyse button's: a click on either during a run leads to one more
    // run instead of a second thread writing the same chart and box.
    RunCoalesced(shell, shell.priceBandRuns, [&shell] { PriceBandAnalysis(shell); });
}

void OnLowestPriceChanged(Shell& shell) {
    // Typing a price only switches the choice of range; the chart changes with the next analysis.
    shell.ui.SetChecked(Ctl::单选框默认筛选, false);
    shell.ui.SetChecked(Ctl::单选框自定义筛选, true);
}

void ExportBandTable(Shell& shell) {
    ExportAnswerTable(shell.ui, shell.bandTable,
                      Gbk("还没有可以导出的价格区间：请先采集，再点击【3】市场定价或“分析”。"));
}

void OnAnalyseClicked(Shell& shell) {
    shell.ui.SetVisible(Ctl::编辑框数据展示, true);
    shell.ui.WriteText(Ctl::编辑框数据展示, "");
    // Unlike the tab's click, this doesn't ask whether the collection has ended, so it works on
    // the rows listed so far.
    RunCoalesced(shell, shell.priceBandRuns, [&shell] { PriceBandAnalysis(shell); });
}

}  // namespace shopvane
