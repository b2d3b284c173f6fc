#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/history.h"
#include "store/history_store.h"
#include "text/table.h"
#include "ui/shell.h"

namespace shopvane {

// A collection as kept, with its rows (the result list's eight cells each).
struct KeptCollection {
    CollectionRecord record;
    std::vector<std::vector<std::string>> rows;
};

// Reads from the store while the window keeps answering.
template <typename Work>
auto ReadHistory(Shell& shell, Work work) {
    decltype(work(std::declval<HistoryStore&>())) result{};
    const HoldStarts hold(shell);
    shell.ui.RunResponsive([&] { result = shell.history->Read(work); });
    return result;
}
// Without a history a box says why; true then.
bool RefuseWithoutHistory(Shell& shell);
// A list's rows all replaced, in three hand-overs whatever their number.
void ReplaceRows(Controls& ui, Ctl list, const std::vector<std::vector<std::string>>& rows);
// "12-13 08:05" of "2026-12-13 08:05:00".
std::string ShortTime(const std::string& started);
// A bar of a chart over collections: its collection's start, its value and its hint.
struct Bar {
    std::string started;
    double value = 0;
    std::string hint;
};
// The bars, oldest first, under their value's title.
void DrawBars(Controls& ui, Ctl chart, const std::string& valueTitle, const std::vector<Bar>& bars);

// Each item's first row, by its ID; rows without an ID are no item one can follow.
std::vector<std::vector<std::string>> KeptItems(const KeptCollection& collection);

// The kept collections' list (超级列表框4), in its columns' order.
enum KeptColumn : int { kKeptId, kKeptKeyword, kKeptStarted, kKeptRows, kKeptSource, kKeptOrder, kKeptState };

// The comparison's columns (超级列表框5), as its list and its export show them.
enum ComparisonColumn : int {
    kCompareId,
    kCompareChange,
    kCompareOldPrice,
    kCompareNewPrice,
    kCompareOldSales,
    kCompareNewSales,
    kCompareGrowth,  // 每天付款增长: the paid count's growth per day
    kCompareAddress,
    kCompareColumnCount
};

// What changed between an older and a newer collection of one keyword, item by item (each item's
// first row; rows without an ID are left out): items of both first, in the newer one's order,
// then the items gone. An item's change is "新增", "消失", "改价" (its promotional price moved) or
// empty; the paid count's growth per day is the difference over the days between the two starts
// (left empty when they are less than an hour apart).
Table ComparisonTable(const KeptCollection& older, const KeptCollection& newer);

// One collection's point in its keyword's trend.
struct TrendPoint {
    std::string started;  // as kept
    int items = 0;        // different item IDs
    double medianPrice = 0;
    double totalSales = 0;  // the items' paid counts, summed
};
TrendPoint TrendPointOf(const KeptCollection& collection);
// The collections of the keyword (and of the same source and order) the trend shows at most.
constexpr int kTrendCollections = 10;

// The history tab's handlers. A shown tab lists the kept collections, newest first.
void ShowHistory(Shell& shell);
// Opens the chosen collection into the result list, as a collection that has ended.
void OpenKeptCollection(Shell& shell);
// Two chosen collections of one keyword, or the chosen one and the one before it.
void CompareKeptCollections(Shell& shell);
// How many items a comparison lists as new, gone and repriced.
struct ChangeCounts {
    int added = 0, gone = 0, repriced = 0;
};
ChangeCounts CountChanges(const Table& comparison);
// "新增6，消失6，改价9"
std::string ChangeCountsText(const ChangeCounts& counts);
// The two kept collections' comparison, shown in the history tab.
void OpenComparison(Shell& shell, std::int64_t olderId, std::int64_t newerId);
void OnComparisonHeaderClicked(Shell& shell, int column);
void ExportComparison(Shell& shell);
// The chosen collection's keyword over its last collections, by the measure its buttons choose.
void ShowTrend(Shell& shell);
void OnTrendMeasureChanged(Shell& shell);
void DeleteKeptCollections(Shell& shell);
void DeleteAllKeptCollections(Shell& shell);

// "共12次，占用磁盘 1.5 MB"; while the store cannot be written, "共12次，1.5 MB，没能保存".
std::string HistorySizeText(int collections, std::int64_t bytes, bool failing);

// The same when the store's folder cannot be written: "共12次，只读：新的采集不会保存".
std::string ReadOnlyHistoryText(int collections);

// A kept collection's state in the list: "未完成" (cut off), "不完整" (the store lost rows of
// it, or it ended before its last page by itself), "已停止" (stopped), "部分失败" (pages given up),
// "采集失败" (nothing read but pages given up) or "已完成".
std::string KeptStateText(const CollectionRecord& kept);

// The history's message for the seller when its store was replaced or could not be opened at
// start (empty when neither happened).
std::string HistoryStartMessage(const std::string& movedAside, bool opened, const std::string& error);

}  // namespace shopvane
