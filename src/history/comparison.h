#pragma once

#include <string>
#include <vector>

#include "store/history_store.h"
#include "text/table.h"

// Kept collections compared: plain C++ on what the store holds, for the history tab and the watch.

namespace shopvane {

// A collection as kept, with its rows (the result list's eight cells each).
struct KeptCollection {
    CollectionRecord record;
    std::vector<std::vector<std::string>> rows;
};

// Each item's first row, by its ID; rows without an ID are no item one can follow.
std::vector<std::vector<std::string>> KeptItems(const KeptCollection& collection);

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

// The comparison's columns with their titles and kinds, for its list and its exports.
std::vector<TableColumn> ComparisonColumns();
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

// How many items a comparison lists as new, gone and repriced.
struct ChangeCounts {
    int added = 0, gone = 0, repriced = 0;
};
ChangeCounts CountChanges(const Table& comparison);
// "新增6，消失6，改价9"
std::string ChangeCountsText(const ChangeCounts& counts);
// A kept collection's state in the list: "未完成" (cut off), "不完整" (the store lost rows of
// it, or it ended before its last page by itself), "已停止" (stopped), "部分失败" (pages given up),
// "采集失败" (nothing read but pages given up) or "已完成".
std::string KeptStateText(const CollectionRecord& kept);

}  // namespace shopvane
