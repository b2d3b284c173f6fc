#include "history/history_tab.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "analysis/distinct_items.h"
#include "analysis/price_bands.h"
#include "collect/list_operations.h"
#include "collect/list_sort.h"
#include "export/export_dialog.h"
#include "store/history.h"
#include "text/datetime.h"
#include "text/text.h"

namespace shopvane {
namespace {

constexpr double kSecondsPerDay = 24 * 60 * 60;
constexpr double kShortestGrowthSpanDays = 1.0 / 24;

std::vector<TableColumn> comparisonColumns() {
    return {{Gbk("商品ID"), CellKind::Text, 16},          {Gbk("变化"), CellKind::Text, 6},
            {Gbk("原促销价"), CellKind::Money, 10},       {Gbk("新促销价"), CellKind::Money, 10},
            {Gbk("原付款数"), CellKind::Integer, 10},     {Gbk("新付款数"), CellKind::Integer, 10},
            {Gbk("每天付款增长"), CellKind::Decimal, 12}, {Gbk("商品网址"), CellKind::Link, 48}};
}

// Each item's first row, by its ID; rows without an ID are no item one can follow.
std::vector<std::vector<std::string>> itemsOf(const KeptCollection& collection) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : collection.rows)
        if (row.size() == kResultColumnCount && !row[kItemIdColumn].empty()) rows.push_back(row);
    KeepFirstRowOfEachItem(rows, kItemIdColumn);
    return rows;
}

std::string sourceText(const CollectionRecord& r) { return Gbk(r.tmall ? "天猫" : "全网"); }
std::string orderText(const CollectionRecord& r) { return Gbk(r.bySales ? "销量" : "人气"); }

// "12-13 08:05" of "2026-12-13 08:05:00".
std::string shortTime(const std::string& started) {
    return started.size() >= 16 ? started.substr(5, 11) : started;
}

std::string sizeText(std::int64_t bytes) {
    if (bytes < 1024 * 1024) return NumberToText(static_cast<std::int64_t>((bytes + 1023) / 1024)) + " KB";
    return OneDecimalText(static_cast<double>(bytes) / (1024.0 * 1024.0)) + " MB";
}

bool refuseWithoutHistory(Shell& shell) {
    if (shell.history) return false;
    shell.ui.MessageBox(Gbk("历史记录不可用：程序启动时没能打开历史记录文件。"));
    return true;
}

// The ids of the chosen collections, in the list's order (newest first).
std::vector<std::int64_t> chosenIds(Controls& ui) {
    const auto rows = ui.ListSelectedRows(Ctl::超级列表框4);
    if (rows.empty()) return {};
    const auto ids = ui.ListGetColumns(Ctl::超级列表框4, {kKeptId});
    std::vector<std::int64_t> chosen;
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(ids.size()))
            chosen.push_back(static_cast<std::int64_t>(TextToNumber(ids[static_cast<std::size_t>(row)][0])));
    return chosen;
}

// Reads from the store while the window keeps answering.
template <typename Work>
auto readHistory(Shell& shell, Work work) {
    decltype(work(std::declval<HistoryStore&>())) result{};
    shell.ui.RunResponsive([&] { result = shell.history->Read(work); });
    return result;
}

std::optional<CollectionRecord> recordOf(const std::vector<CollectionRecord>& all, std::int64_t id) {
    for (const auto& r : all)
        if (r.id == id) return r;
    return std::nullopt;
}

// A list's rows all replaced, in three hand-overs whatever their number.
void replaceRows(Controls& ui, Ctl list, const std::vector<std::vector<std::string>>& rows) {
    ui.ListDeleteAll(list);
    if (!rows.empty()) ui.ListAppendRows(list, static_cast<int>(rows.size()));
    ui.ListSetRows(list, 0, rows);
}

KeptCollection keep(HistoryStore& store, const CollectionRecord& record) {
    return {record, store.Rows(record.id)};
}

}  // namespace

Table ComparisonTable(const KeptCollection& older, const KeptCollection& newer) {
    Table table;
    table.columns = comparisonColumns();
    const auto before = itemsOf(older), after = itemsOf(newer);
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
            const auto& old = *found->second;
            cells[kCompareOldPrice] = old[kPriceColumn];
            cells[kCompareOldSales] = old[kSalesColumn];
            if (!NearlyEqual(TextToNumber(old[kPriceColumn]), TextToNumber(row[kPriceColumn])))
                cells[kCompareChange] = Gbk("改价");
            // Over less than an hour a day's growth would be a guess from a few sales.
            if (days >= kShortestGrowthSpanDays && !old[kSalesColumn].empty() && !row[kSalesColumn].empty())
                cells[kCompareGrowth] = OneDecimalText(
                    (TextToNumber(row[kSalesColumn]) - TextToNumber(old[kSalesColumn])) / days);
        }
        table.rows.push_back(std::move(cells));
    }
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

TrendPoint TrendPointOf(const KeptCollection& collection) {
    TrendPoint point;
    point.started = collection.record.started;
    std::vector<double> prices;
    for (const auto& row : itemsOf(collection)) {
        ++point.items;
        point.totalSales += TextToNumber(row[kSalesColumn]);
        if (!row[kPriceColumn].empty()) prices.push_back(TextToNumber(row[kPriceColumn]));
    }
    if (!prices.empty()) {
        std::sort(prices.begin(), prices.end());
        const std::size_t middle = prices.size() / 2;
        point.medianPrice = prices.size() % 2 ? prices[middle] : (prices[middle - 1] + prices[middle]) / 2;
    }
    return point;
}

std::string HistorySizeText(int collections, std::int64_t bytes, bool failing) {
    return Gbk("共") + NumberToText(collections) + Gbk(failing ? "次，" : "次，占用磁盘 ") + sizeText(bytes) +
           (failing ? Gbk("，没能保存") : std::string());
}

std::string ReadOnlyHistoryText(int collections) {
    return Gbk("共") + NumberToText(collections) + Gbk("次，只读：新的采集不会保存");
}

std::string KeptStateText(const CollectionRecord& kept) {
    if (kept.ended.empty()) return Gbk("未完成");
    if (kept.rowsLost > 0) return Gbk("不完整");
    return Gbk(kept.stopped ? "已停止" : "已完成");
}

std::string HistoryStartMessage(const std::string& movedAside, bool opened, const std::string& error) {
    if (!opened) return Gbk("历史记录不可用，采集的数据不会保存：") + error;
    if (!movedAside.empty())
        return Gbk("历史记录文件已损坏或不是本程序的文件，已改名保存为：\r\n") + Gbk(movedAside) +
               Gbk("\r\n并新建了历史记录。");
    return {};
}

void ShowHistory(Shell& shell) {
    Controls& ui = shell.ui;
    if (!shell.history) {
        ui.WriteText(Ctl::标签历史大小, Gbk("历史记录不可用"));
        return;
    }
    struct Listing {
        std::vector<CollectionRecord> all;
        std::int64_t size = 0;
    };
    const Listing listing = readHistory(shell, [](HistoryStore& store) {
        return Listing{store.Collections(), store.SizeOnDisk()};
    });
    std::vector<std::vector<std::string>> rows;
    rows.reserve(listing.all.size());
    for (const CollectionRecord& r : listing.all)
        rows.push_back({NumberToText(r.id), r.keyword, r.started, NumberToText(r.rows), sourceText(r),
                        orderText(r), KeptStateText(r)});
    replaceRows(ui, Ctl::超级列表框4, rows);
    ui.WriteText(Ctl::标签历史大小, shell.history->ReadOnly()
                                        ? ReadOnlyHistoryText(static_cast<int>(rows.size()))
                                        : HistorySizeText(static_cast<int>(rows.size()), listing.size,
                                                          shell.history->recorder().Failing()));
}

void OpenKeptCollection(Shell& shell) {
    Controls& ui = shell.ui;
    if (refuseWithoutHistory(shell) || RefuseWhileCollecting(shell, "打开")) return;
    const auto ids = chosenIds(ui);
    if (ids.size() != 1) {
        ui.MessageBox(Gbk("请先在列表中选中一次采集。"));
        return;
    }
    const auto kept = readHistory(shell, [id = ids[0]](HistoryStore& store) {
        const auto record = store.Collection(id);
        return record ? std::optional<KeptCollection>(keep(store, *record)) : std::nullopt;
    });
    if (!kept) {
        ui.MessageBox(Gbk("这次采集已不在历史记录里。"));
        return ShowHistory(shell);
    }
    replaceRows(ui, Ctl::超级列表框1, kept->rows);
    // The list now holds a collection that has ended: its menu and the analyses answer.
    ui.WriteText(Ctl::标签是否结束, Gbk("已结束"));
    ui.StatusSetText(Ctl::状态条1, kPagesPart,
                     Gbk("已打开历史记录：") + kept->record.keyword + " " + kept->record.started);
}

void CompareKeptCollections(Shell& shell) {
    Controls& ui = shell.ui;
    if (refuseWithoutHistory(shell)) return;
    const auto ids = chosenIds(ui);
    if (ids.empty() || ids.size() > 2) {
        ui.MessageBox(Gbk("请选中同一关键词的一次或两次采集：一次时与它的上一次对比。"));
        return;
    }
    struct Pair {
        std::optional<KeptCollection> older, newer;
        bool sameKeyword = true;
    };
    const Pair pair = readHistory(shell, [&ids](HistoryStore& store) {
        const auto all = store.Collections();  // newest first
        Pair p;
        auto newer = recordOf(all, ids[0]);
        std::optional<CollectionRecord> older;
        if (ids.size() == 2) {
            older = recordOf(all, ids[1]);
            if (newer && older && newer->id < older->id) std::swap(newer, older);
        } else if (newer) {
            // The one before it of the same keyword, source and order.
            for (const auto& r : all)
                if (r.id < newer->id && r.keyword == newer->keyword && r.tmall == newer->tmall &&
                    r.bySales == newer->bySales) {
                    older = r;
                    break;
                }
        }
        if (newer && older) {
            p.sameKeyword = newer->keyword == older->keyword;
            if (p.sameKeyword) {
                p.newer = keep(store, *newer);
                p.older = keep(store, *older);
            }
        }
        return p;
    });
    if (!pair.sameKeyword) {
        ui.MessageBox(Gbk("只能对比同一关键词的两次采集。"));
        return;
    }
    if (!pair.older) {
        ui.MessageBox(Gbk("这个关键词还没有更早的采集可以对比。"));
        return;
    }
    const Table table = ComparisonTable(*pair.older, *pair.newer);
    int added = 0, gone = 0, repriced = 0;
    for (const auto& row : table.rows) {
        added += row[kCompareChange] == Gbk("新增");
        gone += row[kCompareChange] == Gbk("消失");
        repriced += row[kCompareChange] == Gbk("改价");
    }
    replaceRows(ui, Ctl::超级列表框5, table.rows);
    shell.compareSortClickCount = 0;
    // The keyword is the kept list's to show; the two times and the counts fit the line.
    ui.WriteText(Ctl::标签对比, shortTime(pair.older->record.started) + Gbk(" → ") +
                                    shortTime(pair.newer->record.started) + Gbk("：新增") +
                                    NumberToText(added) + Gbk("，消失") + NumberToText(gone) + Gbk("，改价") +
                                    NumberToText(repriced));
}

void OnComparisonHeaderClicked(Shell& shell, int column) {
    ++shell.compareSortClickCount;
    const SortKind kind =
        column == kCompareChange || column == kCompareAddress ? SortKind::Text : SortKind::Numeric;
    SortListByColumn(shell.ui, Ctl::超级列表框5, column, kind, true, shell.compareSortClickCount % 2 == 1);
}

void ExportComparison(Shell& shell) {
    Controls& ui = shell.ui;
    Table table;
    table.columns = comparisonColumns();
    std::vector<int> columns(kCompareColumnCount);
    for (int c = 0; c < kCompareColumnCount; ++c) columns[static_cast<std::size_t>(c)] = c;
    // In the order the list shows, as the seller sorted it.
    table.rows = ui.ListGetColumns(Ctl::超级列表框5, columns);
    if (table.rows.empty()) {
        ui.MessageBox(Gbk("还没有对比：选中同一关键词的采集，点击“对比”。"));
        return;
    }
    ExportTable(ui, table);
}

namespace {

// quiet: a change of measure with nothing chosen draws nothing and says nothing.
void drawTrend(Shell& shell, bool quiet) {
    Controls& ui = shell.ui;
    if (quiet ? !shell.history : refuseWithoutHistory(shell)) return;
    const auto ids = chosenIds(ui);
    if (ids.empty()) {
        if (!quiet) ui.MessageBox(Gbk("请先在列表中选中一次采集：趋势画出它的关键词最近的采集。"));
        return;
    }
    const auto points = readHistory(shell, [id = ids[0]](HistoryStore& store) {
        std::vector<TrendPoint> out;
        const auto all = store.Collections();  // newest first
        const auto chosen = recordOf(all, id);
        if (!chosen) return out;
        for (const auto& r : all) {
            if (r.keyword != chosen->keyword || r.tmall != chosen->tmall || r.bySales != chosen->bySales)
                continue;
            out.push_back(TrendPointOf(keep(store, r)));
            if (out.size() == kTrendCollections) break;
        }
        std::reverse(out.begin(), out.end());  // oldest first, left to right
        return out;
    });
    if (points.empty()) return ShowHistory(shell);
    const bool byPrice = ui.IsChecked(Ctl::单选框趋势价格), bySales = ui.IsChecked(Ctl::单选框趋势付款);
    auto measure = [&](const TrendPoint& p) {
        return byPrice ? p.medianPrice : bySales ? p.totalSales : static_cast<double>(p.items);
    };
    double top = 0;
    for (const auto& p : points) top = std::max(top, measure(p));
    const Ctl chart = Ctl::柱状图控件2;
    ui.ChartSetValues(chart, ChartSetting::BarCount, static_cast<double>(points.size()));
    ui.ChartSetValues(chart, ChartSetting::XAxisTitle, Gbk("采集时间"));
    ui.ChartSetValues(chart, ChartSetting::YAxisTitle,
                      Gbk(byPrice   ? "促销价中位数"
                          : bySales ? "付款数合计"
                                    : "宝贝数"));
    ui.ChartSetValues(
        chart, ChartSetting::ScaleMaximum,
        static_cast<double>(AxisMaximum(NumberToText(static_cast<std::int64_t>(std::ceil(top))))));
    for (std::size_t k = 0; k < points.size(); ++k) {
        const TrendPoint& p = points[k];
        ui.ChartSetValues(chart, ChartSetting::CurrentBar, static_cast<double>(k));
        // "12-13" over "08:05"
        std::string label = shortTime(p.started);
        if (label.size() == 11) label[5] = '\n';
        ui.ChartSetValues(chart, ChartSetting::BarLabel, label);
        ui.ChartSetValues(chart, ChartSetting::BarValue, measure(p));
        ui.ChartSetValues(chart, ChartSetting::BarHint,
                          p.started + Gbk("：宝贝") + NumberToText(p.items) + Gbk("件，促销价中位数") +
                              OneDecimalText(p.medianPrice) + Gbk("，付款数合计") +
                              NumberToText(static_cast<std::int64_t>(p.totalSales)));
        ui.ChartSetValues(chart, ChartSetting::BarMarked, 0.0);
    }
}

}  // namespace

void ShowTrend(Shell& shell) { drawTrend(shell, false); }
void OnTrendMeasureChanged(Shell& shell) { drawTrend(shell, true); }

void DeleteKeptCollections(Shell& shell) {
    Controls& ui = shell.ui;
    // The running collection's rows still go to the store: none is deleted under its feet.
    if (refuseWithoutHistory(shell) || RefuseWhileCollecting(shell, "删除")) return;
    const auto ids = chosenIds(ui);
    if (ids.empty()) {
        ui.MessageBox(Gbk("请先在列表中选中要删除的采集。"));
        return;
    }
    if (ui.MessageBox(
            Gbk("删除选中的") + NumberToText(static_cast<int>(ids.size())) + Gbk("次采集？删除后不能恢复。"),
            kButtonsOkCancel) != kResultOk)
        return;
    const bool deleted = readHistory(shell, [&ids](HistoryStore& store) {
        bool all = true;
        for (std::int64_t id : ids) all = store.Delete(id) && all;
        return all;
    });
    if (!deleted) ui.MessageBox(Gbk("没能删除：历史记录文件写不进去。"));
    ShowHistory(shell);
}

void DeleteAllKeptCollections(Shell& shell) {
    Controls& ui = shell.ui;
    if (refuseWithoutHistory(shell) || RefuseWhileCollecting(shell, "删除")) return;
    if (ui.MessageBox(Gbk("删除全部历史记录？删除后不能恢复。"), kButtonsOkCancel) != kResultOk) return;
    if (!readHistory(shell, [](HistoryStore& store) { return store.DeleteAll(); }))
        ui.MessageBox(Gbk("没能删除：历史记录文件写不进去。"));
    ShowHistory(shell);
}

}  // namespace shopvane
