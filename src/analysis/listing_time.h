#pragma once

#include <array>
#include <string>
#include <vector>

#include "text/datetime.h"
#include "text/table.h"
#include "ui/shell.h"

namespace shopvane {

// One cell of the time table: the summed paid/received counts of the items whose listing ends
// in that hour of that day (empty text when none was counted), and how many items that is.
struct TimeSlot {
    std::string sum;
    int items = 0;
};

// A row the table counted: its slot and the integer part of its count.
struct CountedListing {
    int hour = 0, day = 0;
    double sales = 0;
};

struct ListingTimeTable {
    std::array<std::string, 7> dayLabels;             // "星期四/11-20", today first
    std::array<std::array<TimeSlot, 7>, 24> cells{};  // [hour][day from today]
    std::vector<CountedListing> counted;              // in the rows' order
};

// One weekday-and-hour slot of the coming week, as the ranking sees it.
struct SlotAnswer {
    int day = 0, hour = 0;  // day: the table's column, from today
    int listings = 0;       // the competition: listings that end in the slot
    double sum = 0;         // their summed count, the table's cell
    double score = 0;       // see analysis/ranking.h
    int rank = 0;           // 1 for the best; 0 for a slot without listings, which is not ranked
    DateTime next;          // the slot's next start from now: a slot of today already over is a week on
};

struct SlotRanking {
    std::vector<SlotAnswer> byTime;  // all 168: today's 24 hours first, then tomorrow's, ...
    std::vector<int> best;           // the ranked slots' indices, best first; the sooner first on a tie
};

// The table for rows of (delisting time text, paid/received count text, ...). Column k stands for
// today + k days; an item ending exactly a week from today lands on today's column. Rows before
// today, more than a week ahead or without a date-time are not counted.
ListingTimeTable ComputeListingTimes(const std::vector<std::vector<std::string>>& rows,
                                     const DateTime& today);

// The rows (delisting time first) hold no time, and some say the marketplace tells none
// ("未公开"): the rows of today's search.
bool OnlyUndisclosedTimes(const std::vector<std::vector<std::string>>& rows);

// Ranks the table's slots; now is the moment the analysis started (Beijing time).
SlotRanking RankSlots(const ListingTimeTable& table, const DateTime& now);

// The ranking as a table of texts (GBK), as the ranked list shows it and the export writes it.
std::vector<TableColumn> SlotTableColumns();
std::vector<std::string> SlotTableRow(const SlotAnswer& slot);

// How many of the best slots are marked on the table.
constexpr int kMarkedSlots = 10;

// The best slots marked on the table (over the marks of an earlier run, which the analysis
// clears), listed best first in their own window, and kept for export.
void ShowSlotRanking(Shell& shell, const SlotRanking& ranking);

// The analysis thread: reads the result list, writes the time table, the marks of the best slots
// and the ranked list.
void ListingTimeAnalysis(Shell& shell);

// The listing-time tab's click: the analysis on its own thread, unless no times are collected.
void StartListingTimeAnalysis(Shell& shell);
// The ranked list's export button: the last analysis' 168 slots as a file.
void ExportSlotTable(Shell& shell);

}  // namespace shopvane
