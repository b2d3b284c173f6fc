#pragma once

#include <array>
#include <string>
#include <vector>

#include "text/datetime.h"
#include "ui/shell.h"

namespace shopvane {

// One cell of the time table: the summed paid/received counts of the items whose listing ends
// in that hour of that day (empty text when none was counted), and how many items that is.
struct TimeSlot {
    std::string sum;
    int items = 0;
};

struct ListingTimeTable {
    std::array<std::string, 7> dayLabels;             // "星期四/11-20", today first
    std::array<std::array<TimeSlot, 7>, 24> cells{};  // [hour][day from today]
};

// The table for rows of (delisting time text, paid/received count text, ...). Column k stands for
// today + k days; an item ending exactly a week from today lands on today's column. Rows before
// today, more than a week ahead or without a date-time are not counted.
ListingTimeTable ComputeListingTimes(const std::vector<std::vector<std::string>>& rows,
                                     const DateTime& today);

// The analysis thread: reads the result list, writes the time table.
void ListingTimeAnalysis(Shell& shell);

// The listing-time tab's click: the analysis on its own thread, unless no times are collected.
void StartListingTimeAnalysis(Shell& shell);

}  // namespace shopvane
