#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collect/collection_queue.h"
#include "history/comparison.h"
#include "store/history.h"
#include "store/history_store.h"
#include "text/table.h"
#include "ui/shell.h"

namespace shopvane {

// Reads from the store while the window keeps answering.
template <typename Work>
auto ReadHistory(Shell& shell, Work work) {
    decltype(work(std::declval<HistoryStore&>())) result{};
    const CollectionQueue::Hold hold(*shell.queue);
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

// The kept collections' list (超级列表框4), in its columns' order.
enum KeptColumn : int { kKeptId, kKeptKeyword, kKeptStarted, kKeptRows, kKeptSource, kKeptOrder, kKeptState };

// The history tab's handlers. A shown tab lists the kept collections, newest first.
void ShowHistory(Shell& shell);
// Opens the chosen collection into the result list, as a collection that has ended.
void OpenKeptCollection(Shell& shell);
// Two chosen collections of one keyword, or the chosen one and the one before it.
void CompareKeptCollections(Shell& shell);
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

// The history's message for the seller when its store was replaced or could not be opened at
// start (empty when neither happened).
std::string HistoryStartMessage(const std::string& movedAside, bool opened, const std::string& error);

}  // namespace shopvane
