#include "analysis/listing_time.h"

#include <algorithm>
#include <cmath>

#include "analysis/distinct_items.h"
#include "analysis/runs.h"
#include "text/text.h"

namespace shopvane {
namespace {

constexpr int kDays = 7;

}  // namespace

ListingTimeTable ComputeListingTimes(const std::vector<std::vector<std::string>>& rows,
                                     const DateTime& today) {
    ListingTimeTable table;
    const DateTime day0 = DatePart(today);
    for (int k = 0; k < kDays; ++k) {
        const DateTime day = AddDays(day0, k);
        table.dayLabels[static_cast<std::size_t>(k)] = WeekdayName(day) + "/" + 时间_到文本(day, 1, 2);
    }
    const std::int64_t todayNumber = DayNumber(day0);
    for (const auto& row : rows) {
        const DateTime t = ReadDateTime(row.at(0));
        const std::int64_t days = DayNumber(t) - todayNumber;
        if (days < 0 || days > kDays) continue;
        const int column = days == kDays ? 0 : static_cast<int>(days);
        TimeSlot& slot = table.cells[static_cast<std::size_t>(t.hour)][static_cast<std::size_t>(column)];
        // The cell is text: each item adds its count to the number the cell's text reads as.
        const double sales = std::trunc(TextToNumber(row.at(1)));
        slot.sum = NumberToText(sales + TextToNumber(slot.sum));
        ++slot.items;
    }
    return table;
}

void ListingTimeAnalysis(Shell& shell) {
    Controls& ui = shell.ui;
    constexpr Ctl table = Ctl::超级列表框2;
    const DateTime today = CurrentDateTime();
    for (int row = 0; row <= 24; ++row)
        for (int column = 1; column <= kDays; ++column) {
            ui.ListSetCell(table, row, column, "");
            ui.ListSetCellHint(table, row, column, "", -1);
        }
    // One hand-over for all rows: a big list read cell by cell would take seconds.
    std::vector<std::vector<std::string>> rows =
        ui.ListGetColumns(Ctl::超级列表框1, {kDelistingColumn, kSalesColumn, kItemIdColumn});
    KeepFirstRowOfEachItem(rows, 2);  // the ID, read third
    const ListingTimeTable result = ComputeListingTimes(rows, today);
    for (int k = 0; k < kDays; ++k)
        ui.ListSetCell(table, 0, k + 1, result.dayLabels[static_cast<std::size_t>(k)]);

    double hottest = 0;
    for (const auto& hour : result.cells)
        for (const TimeSlot& slot : hour) hottest = std::max(hottest, TextToNumber(slot.sum));
    for (int hour = 0; hour < 24; ++hour)
        for (int k = 0; k < kDays; ++k) {
            const TimeSlot& slot = result.cells[static_cast<std::size_t>(hour)][static_cast<std::size_t>(k)];
            if (slot.items == 0) continue;
            ui.ListSetCell(table, hour + 1, k + 1, slot.sum);
            const double sum = TextToNumber(slot.sum);
            ui.ListSetCellHint(table, hour + 1, k + 1,
                               NumberToText(slot.items) + Gbk("件宝贝在此时段下架，付款数合计") + slot.sum +
                                   Gbk("，平均每件") + NumberToText(std::round(sum / slot.items * 10) / 10),
                               hottest > 0 ? sum / hottest : 0);
        }
}

void StartListingTimeAnalysis(Shell& shell) {
    if (shell.ui.IsChecked(Ctl::单选框不采集)) {
        shell.ui.MessageBox(Gbk("晕，你都没采集下架时间哇"));
        return;
    }
    RunCoalesced(shell, shell.listingTimeRuns, [&shell] { ListingTimeAnalysis(shell); });
}

}  // namespace shopvane
