#include "history/history_tab.h"

#include <algorithm>
#include <cmath>

#include "analysis/price_bands.h"
#include "collect/list_operations.h"
#include "collect/list_sort.h"
#include "export/export_dialog.h"
#include "history/watch.h"
#include "store/history.h"
#include "text/datetime.h"
#include "text/text.h"

namespace shopvane {

// True tells the handler to return at once; after false it may use shell.history. Handlers put
// this first in their || chains, so one missing history gives one box.
bool RefuseWithoutHistory(Shell& shell) {
    if (shell.history) return false;
    shell.ui.MessageBox(Gbk("历史记录不可用：程序启动时没能打开历史记录文件。"));
    return true;
}

void ReplaceRows(Controls& ui, Ctl list, const std::vector<std::vector<std::string>>& rows) {
    ui.ListDeleteAll(list);
    // The rows are made first and then filled from row 0 in one call; with no rows the list just
    // stays cleared.
    if (!rows.empty()) ui.ListAppendRows(list, static_cast<int>(rows.size()));
    ui.ListSetRows(list, 0, rows);
}

std::string ShortTime(const std::string& started) {
    // Position 5 skips the year and its hyphen, and 11 characters reach the end of the minutes.
    // Text too short for that comes back whole.
    return started.size() >= 16 ? started.substr(5, 11) : started;
}

void DrawBars(Controls& ui, Ctl chart, const std::string& valueTitle, const std::vector<Bar>& bars) {
    // Starting from 0 gives the axis a defined top even without bars.
    double top = 0;
    for (const Bar& bar : bars) top = std::max(top, bar.value);
    ui.ChartSetValues(chart, ChartSetting::BarCount, static_cast<double>(bars.size()));
    ui.ChartSetValues(chart, ChartSetting::XAxisTitle, Gbk("采集时间"));
    ui.ChartSetValues(chart, ChartSetting::YAxisTitle, valueTitle);
    // Rounded up before it becomes an integer: a tallest bar of 12.3 is passed as 13, while
    // cutting it to 12 would put the top below the bar.
    ui.ChartSetValues(
        chart, ChartSetting::ScaleMaximum,
        static_cast<double>(AxisMaximum(NumberToText(static_cast<std::int64_t>(std::ceil(top))))));
    for (std::size_t k = 0; k < bars.size(); ++k) {
        // Chooses the bar that the settings below apply to, so it has to come first in each round.
        ui.ChartSetValues(chart, ChartSetting::CurrentBar, static_cast<double>(k));
        // "12-13" over "08:05"
        std::string label = ShortTime(bars[k].started);
        // Position 5 holds the space only in the full eleven-character form; a label of another
        // length is left as it is.
        if (label.size() == 11) label[5] = '\n';
        ui.ChartSetValues(chart, ChartSetting::BarLabel, label);
        ui.ChartSetValues(chart, ChartSetting::BarValue, bars[k].value);
        ui.ChartSetValues(chart, ChartSetting::BarHint, bars[k].hint);
        ui.ChartSetValues(chart, ChartSetting::BarMarked, 0.0);
    }
}

namespace {

std::string sourceText(const CollectionRecord& r) { return Gbk(r.tmall ? "天猫" : "全网"); }
std::string orderText(const CollectionRecord& r) { return Gbk(r.bySales ? "销量" : "人气"); }

std::string sizeText(std::int64_t bytes) {
    // Kilobytes are rounded up, so 1 byte shows as 1 KB and 1025 bytes as 2 KB; only 0 shows as 0
    // KB. From 1048576 bytes on it is megabytes with one decimal: 1572864 gives 1.5 MB.
    if (bytes < 1024 * 1024) return NumberToText(static_cast<std::int64_t>((bytes + 1023) / 1024)) + " KB";
    return OneDecimalText(static_cast<double>(bytes) / (1024.0 * 1024.0)) + " MB";
}

// The ids of the chosen collections, in the list's order (newest first).
std::vector<std::int64_t> chosenIds(Controls& ui) {
    const auto rows = ui.ListSelectedRows(Ctl::超级列表框4);
    if (rows.empty()) return {};
    // Only the id column is fetched, hence the [0] below. The selection and the ids are two
    // separate reads, so a row number outside the ids is skipped and the result can be shorter
    // than the selection.
    const auto ids = ui.ListGetColumns(Ctl::超级列表框4, {kKeptId});
    std::vector<std::int64_t> chosen;
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(ids.size()))
            chosen.push_back(static_cast<std::int64_t>(TextToNumber(ids[static_cast<std::size_t>(row)][0])));
    return chosen;
}

// Returns a copy, which outlives the list searched. An id that is not listed gives nullopt;
// CompareKeptCollections learns that way that there is no earlier collection.
std::optional<CollectionRecord> recordOf(const std::vector<CollectionRecord>& all, std::int64_t id) {
    for (const auto& r : all)
        if (r.id == id) return r;
    return std::nullopt;
}

// A collection still recording, the seller's or a watched one, keeps its rows.
bool refuseWhileRecording(Shell& shell) {
    if (RefuseWhileCollecting(shell, "删除")) return true;
    if (!shell.watcher || !shell.watcher->Running()) return false;
    shell.ui.MessageBox(Gbk("监控采集还没有结束，请等结束后再删除！"));
    return true;
}

// Reads the rows from the store, so it is called inside the work given to ReadHistory.
KeptCollection keep(HistoryStore& store, const CollectionRecord& record) {
    return {record, store.Rows(record.id)};
}

// The comparison into its list, its counts into the line above it.
void showComparison(Shell& shell, const KeptCollection& older, const KeptCollection& newer) {
    Controls& ui = shell.ui;
    const Table table = ComparisonTable(older, newer);
    ReplaceRows(ui, Ctl::超级列表框5, table.rows);
    // A new comparison arrives in its own order, so the next header click must count as the first
    // again.
    shell.compareSortClickCount = 0;
    // The keyword is the kept list's to show; the two times and the counts fit the line.
    ui.WriteText(Ctl::标签对比, ShortTime(older.record.started) + Gbk(" → ") +
                                    ShortTime(newer.record.started) + Gbk("：") +
                                    ChangeCountsText(CountChanges(table)));
}

}  // namespace

std::string HistorySizeText(int collections, std::int64_t bytes, bool failing) {
    return Gbk("共") + NumberToText(collections) + Gbk(failing ? "次，" : "次，占用磁盘 ") + sizeText(bytes) +
           (failing ? Gbk("，没能保存") : std::string());
}

std::string ReadOnlyHistoryText(int collections) {
    return Gbk("共") + NumberToText(collections) + Gbk("次，只读：新的采集不会保存");
}

std::string HistoryStartMessage(const std::string& movedAside, bool opened, const std::string& error) {
    // A failed opening outranks a file moved aside: only the error is told then. The error is
    // appended as it comes, while movedAside goes through Gbk here.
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
    // Carries both answers out of a single read. ReadHistory creates its result before the work
    // runs, so a type returned from it must be default-constructible.
    struct Listing {
        std::vector<CollectionRecord> all;
        std::int64_t size = 0;
    };
    const Listing listing = ReadHistory(shell, [](HistoryStore& store) {
        return Listing{store.Collections(), store.SizeOnDisk()};
    });
    std::vector<std::vector<std::string>> rows;
    rows.reserve(listing.all.size());
    // The cells follow KeptColumn. The id has to stay in its column, because chosenIds reads it
    // back from the list to find the collection.
    for (const CollectionRecord& r : listing.all)
        rows.push_back({NumberToText(r.id), r.keyword, r.started, NumberToText(r.rows), sourceText(r),
                        orderText(r), KeptStateText(r)});
    ReplaceRows(ui, Ctl::超级列表框4, rows);
    // Read-only is tested first; the size and the recorder's failing state are shown only for a
    // store that can be written.
    ui.WriteText(Ctl::标签历史大小, shell.history->ReadOnly()
                                        ? ReadOnlyHistoryText(static_cast<int>(rows.size()))
                                        : HistorySizeText(static_cast<int>(rows.size()), listing.size,
                                                          shell.history->recorder().Failing()));
}

void OpenKeptCollection(Shell& shell) {
    Controls& ui = shell.ui;
    const CollectionQueue::Hold hold(*shell.queue);
    if (RefuseWithoutHistory(shell) || RefuseWhileCollecting(shell, "打开")) return;
    const auto ids = chosenIds(ui);
    if (ids.size() != 1) {
        ui.MessageBox(Gbk("请先在列表中选中一次采集。"));
        return;
    }
    const auto kept = ReadHistory(shell, [id = ids[0]](HistoryStore& store) {
        const auto record = store.Collection(id);
        return record ? std::optional<KeptCollection>(keep(store, *record)) : std::nullopt;
    });
    if (!kept) {
        ui.MessageBox(Gbk("这次采集已不在历史记录里。"));
        return ShowHistory(shell);
    }
    ReplaceRows(ui, Ctl::超级列表框1, kept->rows);
    // The list now holds a collection that has ended: its menu and the analyses answer.
    ui.WriteText(Ctl::标签是否结束, Gbk("已结束"));
    ui.StatusSetText(Ctl::状态条1, kPagesPart,
                     Gbk("已打开历史记录：") + kept->record.keyword + " " + kept->record.started);
}

void CompareKeptCollections(Shell& shell) {
    Controls& ui = shell.ui;
    if (RefuseWithoutHistory(shell)) return;
    const auto ids = chosenIds(ui);
    if (ids.empty() || ids.size() > 2) {
        ui.MessageBox(Gbk("请选中同一关键词的一次或两次采集：一次时与它的上一次对比。"));
        return;
    }
    // older and newer are filled together or not at all, so testing older below is enough before
    // using both.
    struct Pair {
        std::optional<KeptCollection> older, newer;
        bool sameKeyword = true;
    };
    const Pair pair = ReadHistory(shell, [&ids](HistoryStore& store) {
        const auto all = store.Collections();  // newest first
        Pair p;
        auto newer = recordOf(all, ids[0]);
        std::optional<CollectionRecord> older;
        if (ids.size() == 2) {
            older = recordOf(all, ids[1]);
            // The lower id counts as the older: 12 and 15 give older 12 in whatever order the list
            // returned them.
            if (newer && older && newer->id < older->id) std::swap(newer, older);
        } else if (newer) {
            older = recordOf(all, store.PreviousCollection(*newer));
        }
        if (newer && older) {
            p.sameKeyword = newer->keyword == older->keyword;
            // Rows are loaded only once the keywords agree, so a refused pair costs no reading of
            // rows.
            if (p.sameKeyword) {
                p.newer = keep(store, *newer);
                p.older = keep(store, *older);
            }
        }
        return p;
    });
    // Tested before older, which is empty for differing keywords too and would bring up the wrong
    // message.
    if (!pair.sameKeyword) {
        ui.MessageBox(Gbk("只能对比同一关键词的两次采集。"));
        return;
    }
    if (!pair.older) {
        ui.MessageBox(Gbk("这个关键词还没有更早的采集可以对比。"));
        return;
    }
    showComparison(shell, *pair.older, *pair.newer);
}

// The caller decides which collection is the older; unlike CompareKeptCollections, nothing here
// swaps the two or compares their keywords.
void OpenComparison(Shell& shell, std::int64_t olderId, std::int64_t newerId) {
    Controls& ui = shell.ui;
    if (RefuseWithoutHistory(shell)) return;
    using Kept = std::optional<KeptCollection>;
    const auto pair = ReadHistory(shell, [olderId, newerId](HistoryStore& store) {
        const auto older = store.Collection(olderId), newer = store.Collection(newerId);
        // Either both are returned or neither, so the test of first below covers second as well.
        return older && newer ? std::pair<Kept, Kept>(keep(store, *older), keep(store, *newer))
                              : std::pair<Kept, Kept>();
    });
    if (!pair.first) {
        ui.MessageBox(Gbk("这次采集已不在历史记录里。"));
        return;
    }
    ShowHistory(shell);
    showComparison(shell, *pair.first, *pair.second);
    ui.ShowPage(Ctl::高级选择夹1, kHistoryPage);
}

void OnComparisonHeaderClicked(Shell& shell, int column) {
    // One count serves all columns: the first click after a comparison passes true to the sort and
    // the second passes false, even on another header.
    ++shell.compareSortClickCount;
    const SortKind kind =
        column == kCompareChange || column == kCompareAddress ? SortKind::Text : SortKind::Numeric;
    SortListByColumn(shell.ui, Ctl::超级列表框5, column, kind, true, shell.compareSortClickCount % 2 == 1);
}

void ExportComparison(Shell& shell) {
    Controls& ui = shell.ui;
    Table table;
    table.columns = ComparisonColumns();
    std::vector<int> columns(kCompareColumnCount);
    // Asks for columns 0 to 7 in enum order, so the cells line up with the titles from
    // ComparisonColumns.
    for (int c = 0; c < kCompareColumnCount; ++c) columns[static_cast<std::size_t>(c)] = c;
    // In the order the list shows, as the seller sorted it.
    table.rows = ui.ListGetColumns(Ctl::超级列表框5, columns);
    // The comparison's table is not kept after it is shown; the list is its only copy, so an empty
    // list leaves nothing to export.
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
    // The quiet path tests the history itself, because RefuseWithoutHistory would put up a box.
    if (quiet ? !shell.history : RefuseWithoutHistory(shell)) return;
    const auto ids = chosenIds(ui);
    if (ids.empty()) {
        if (!quiet) ui.MessageBox(Gbk("请先在列表中选中一次采集：趋势画出它的关键词最近的采集。"));
        return;
    }
    // Of several chosen collections the first in the list sets the keyword, source and order to
    // follow.
    const auto points = ReadHistory(shell, [id = ids[0]](HistoryStore& store) {
        std::vector<TrendPoint> out;
        const auto all = store.Collections();  // newest first
        const auto chosen = recordOf(all, id);
        if (!chosen) return out;
        for (const auto& r : all) {
            if (r.keyword != chosen->keyword || r.tmall != chosen->tmall || r.bySales != chosen->bySales)
                continue;
            // Each collection is reduced to its point before the next one is read, so the rows of
            // only one are held at a time.
            out.push_back(TrendPointOf(keep(store, r)));
            // As the newest come first, this keeps the latest ten. With 14 matches, a chosen
            // collection that is the twelfth newest sets the keyword but gets no bar itself.
            if (out.size() == kTrendCollections) break;
        }
        std::reverse(out.begin(), out.end());  // oldest first, left to right
        return out;
    });
    // A chosen collection that still exists matches itself, so no points means it is gone; the
    // list is refreshed instead of drawing.
    if (points.empty()) return ShowHistory(shell);
    // With neither button checked the bars show the item count. The chart's title below tests the
    // two flags in the same order and has to keep doing so.
    const bool byPrice = ui.IsChecked(Ctl::单选框趋势价格), bySales = ui.IsChecked(Ctl::单选框趋势付款);
    std::vector<Bar> bars;
    for (const TrendPoint& p : points)
        bars.push_back({p.started,
                        byPrice   ? p.medianPrice
                        : bySales ? p.totalSales
                                  : static_cast<double>(p.items),
                        p.started + Gbk("：宝贝") + NumberToText(p.items) + Gbk("件，促销价中位数") +
                            OneDecimalText(p.medianPrice) + Gbk("，付款数合计") +
                            NumberToText(static_cast<std::int64_t>(p.totalSales))});
    DrawBars(ui, Ctl::柱状图控件2, Gbk(byPrice ? "促销价中位数" : bySales ? "付款数合计" : "宝贝数"), bars);
}

}  // namespace

void ShowTrend(Shell& shell) { drawTrend(shell, false); }
void OnTrendMeasureChanged(Shell& shell) { drawTrend(shell, true); }

void DeleteKeptCollections(Shell& shell) {
    Controls& ui = shell.ui;
    const CollectionQueue::Hold hold(*shell.queue);
    // The running collection's rows still go to the store: none is deleted under its feet.
    if (RefuseWithoutHistory(shell) || refuseWhileRecording(shell)) return;
    const auto ids = chosenIds(ui);
    if (ids.empty()) {
        ui.MessageBox(Gbk("请先在列表中选中要删除的采集。"));
        return;
    }
    if (ui.MessageBox(
            Gbk("删除选中的") + NumberToText(static_cast<int>(ids.size())) + Gbk("次采集？删除后不能恢复。"),
            kButtonsOkCancel) != kResultOk)
        return;
    const bool deleted = ReadHistory(shell, [&ids](HistoryStore& store) {
        bool all = true;
        for (std::int64_t id : ids) all = store.Delete(id) && all;
        return all;
    });
    if (!deleted) ui.MessageBox(Gbk("没能删除：历史记录文件写不进去。"));
    ShowHistory(shell);
}

void DeleteAllKeptCollections(Shell& shell) {
    Controls& ui = shell.ui;
    const CollectionQueue::Hold hold(*shell.queue);
    if (RefuseWithoutHistory(shell) || refuseWhileRecording(shell)) return;
    if (ui.MessageBox(Gbk("删除全部历史记录？删除后不能恢复。"), kButtonsOkCancel) != kResultOk) return;
    if (!ReadHistory(shell, [](HistoryStore& store) { return store.DeleteAll(); }))
        ui.MessageBox(Gbk("没能删除：历史记录文件写不进去。"));
    ShowHistory(shell);
}

}  // namespace shopvane
