/*
 * Works out at which weekday and hour of the coming week the listed items end and which of these
 * slots sell best. StartListingTimeAnalysis checks that times were collected and hands the work to
 * ListingTimeAnalysis, which reads the result list, drops repeated items, sums the sales per slot,
 * ranks the slots and fills the grid. ShowSlotRanking then adds the marks and the list of best
 * slots, and leaves the full table in shell.slotTable under its mutex, where ExportSlotTable picks
 * it up. Grid, ranking and table all share one slot order, day * 24 + hour.
 */
#include "analysis/listing_time.h"

#include <algorithm>
#include <cmath>

#include "analysis/distinct_items.h"
#include "analysis/ranking.h"
#include "analysis/runs.h"
#include "export/export_dialog.h"
#include "text/text.h"

namespace shopvane {
namespace {

constexpr int kDays = 7, kHours = 24;
constexpr Ctl kBestSlots = Ctl::超级列表框3;

}  // namespace

// Each row needs the end time in cell 0 and the sales in cell 1; at() throws on a shorter row.
// Every row counts, so repeated items must be gone before the call.
ListingTimeTable ComputeListingTimes(const std::vector<std::vector<std::string>>& rows,
                                     const DateTime& today) {
    ListingTimeTable table;
    // The time of day is cut off so that differences count calendar days, not spans of 24 hours.
    const DateTime day0 = DatePart(today);
    for (int k = 0; k < kDays; ++k) {
        const DateTime day = AddDays(day0, k);
        table.dayLabels[static_cast<std::size_t>(k)] = WeekdayName(day) + "/" + 时间_到文本(day, 1, 2);
    }
    const std::int64_t todayNumber = DayNumber(day0);
    for (const auto& row : rows) {
        const DateTime t = ReadDateTime(row.at(0));
        const std::int64_t days = DayNumber(t) - todayNumber;
        // Day 7 is let in because it has today's weekday, and it shares column 0. On a Monday, an
        // item ending next Monday at 10:00 lands in today's column at hour 10. Dates before today
        // or beyond day 7 are left out.
        if (days < 0 || days > kDays) continue;
        const int column = days == kDays ? 0 : static_cast<int>(days);
        TimeSlot& slot = table.cells[static_cast<std::size_t>(t.hour)][static_cast<std::size_t>(column)];
        // The cell is text: each item adds its count to the number the cell's text reads as.
        const double sales = std::trunc(TextToNumber(row.at(1)));
        slot.sum = NumberToText(sales + TextToNumber(slot.sum));
        ++slot.items;
        // The cell keeps just a sum, while scoring needs the sales of every single item, so they
        // are kept here too.
        table.counted.push_back({t.hour, column, sales});
    }
    return table;
}

// True needs at least one undisclosed row and no readable time. One real time is enough for false,
// an empty list gives false, and other unreadable texts don't matter.
bool OnlyUndisclosedTimes(const std::vector<std::vector<std::string>>& rows) {
    static const std::string kUndisclosed = Gbk("未公开");
    bool undisclosed = false;
    for (const auto& row : rows) {
        if (row.at(0) == kUndisclosed)
            undisclosed = true;
        else if (ReadDateTime(row.at(0)) != kNoDateTime)
            return false;
    }
    return undisclosed;
}

// now must fall on the day the table was computed for, since column 0 stands for that day.
SlotRanking RankSlots(const ListingTimeTable& table, const DateTime& now) {
    SlotRanking ranking;
    // One group for each of the 168 slots, empty ones included: day 2, hour 5 is group 53. The
    // loop below fills byTime in the same order, so one index fits groups, scores, ranks and
    // byTime.
    std::vector<std::vector<double>> groups(kDays * kHours);
    for (const CountedListing& listing : table.counted)
        groups[static_cast<std::size_t>(listing.day * kHours + listing.hour)].push_back(listing.sales);
    const GroupScores scores = ScoreGroups(groups);
    std::vector<bool> ranked(groups.size());
    const DateTime today = DatePart(now);
    for (int day = 0; day < kDays; ++day)
        for (int hour = 0; hour < kHours; ++hour) {
            const auto i = static_cast<std::size_t>(day * kHours + hour);
            const TimeSlot& cell = table.cells[static_cast<std::size_t>(hour)][static_cast<std::size_t>(day)];
            SlotAnswer& slot = ranking.byTime.emplace_back();
            slot.day = day;
            slot.hour = hour;
            slot.listings = cell.items;
            slot.sum = TextToNumber(cell.sum);
            slot.score = scores.score[i];
            // A listing ends at the same weekday and hour every week: an hour of today already
            // gone comes again a week on.
            slot.next = AddDays(today, day == 0 && hour < now.hour ? kDays : day);
            // The running hour still counts as today's: at 15:40, slot 15 keeps today's date and
            // slot 14 moves a week on.
            slot.next.hour = hour;
            // Slots without items take no part in the ranking; below, a rank of 0 means unranked.
            ranked[i] = cell.items > 0;
        }
    const std::vector<int> ranks = CompetitionRanks(scores.score, ranked);
    for (std::size_t i = 0; i < ranking.byTime.size(); ++i) {
        ranking.byTime[i].rank = ranks[i];
        if (ranks[i] > 0) ranking.best.push_back(static_cast<int>(i));
    }
    // Slots of equal rank are listed by which comes next. No two slots share both date and hour,
    // so the order is fully settled even though std::sort isn't stable.
    auto sooner = [](const SlotAnswer& s) { return std::pair(DayNumber(s.next), s.hour); };
    std::sort(ranking.best.begin(), ranking.best.end(), [&](int a, int b) {
        const SlotAnswer &x = ranking.byTime[static_cast<std::size_t>(a)],
                         &y = ranking.byTime[static_cast<std::size_t>(b)];
        return x.rank != y.rank ? x.rank < y.rank : sooner(x) < sooner(y);
    });
    return ranking;
}

// The order must match the values SlotTableRow returns, as the two are joined by position only.
std::vector<TableColumn> SlotTableColumns() {
    return {{Gbk("名次"), CellKind::Integer, 6},      {Gbk("星期"), CellKind::Text, 8},
            {Gbk("时段"), CellKind::Text, 8},         {Gbk("下次日期"), CellKind::DateTime, 18},
            {Gbk("宝贝数"), CellKind::Integer, 8},    {Gbk("付款数合计"), CellKind::Integer, 12},
            {Gbk("平均每件"), CellKind::Decimal, 10}, {Gbk("得分"), CellKind::Decimal, 10}};
}

std::vector<std::string> SlotTableRow(const SlotAnswer& slot) {
    // Guards the average against dividing by zero. An empty slot shows 0 items and blanks for sum,
    // average and score, so it can't be mistaken for one whose items sold nothing.
    const bool listed = slot.listings > 0;
    return {slot.rank > 0 ? NumberToText(slot.rank) : "",
            WeekdayName(slot.next),
            NumberToText(slot.hour) + "-" + NumberToText(slot.hour + 1),
            时间_到文本(slot.next, 1, 1) + " " + 时间_到文本(slot.next, 1, 4),
            NumberToText(slot.listings),
            listed ? NumberToText(slot.sum) : "",
            listed ? OneDecimalText(slot.sum / slot.listings) : "",
            listed ? OneDecimalText(slot.score) : ""};
}

void ShowSlotRanking(Shell& shell, const SlotRanking& ranking) {
    Controls& ui = shell.ui;
    // The limit counts slots, not ranks: when several tie at the edge, only the soonest of them
    // get a mark. Old marks must have been cleared before.
    for (std::size_t k = 0; k < ranking.best.size() && k < kMarkedSlots; ++k) {
        const SlotAnswer& slot = ranking.byTime[static_cast<std::size_t>(ranking.best[k])];
        ui.ListSetCellMark(Ctl::超级列表框2, slot.hour + 1, slot.day + 1, NumberToText(slot.rank));
    }
    // Every slot's row once: the export takes them all, the list the ranked ones best first.
    Table table{SlotTableColumns(), {}};
    for (const SlotAnswer& slot : ranking.byTime) table.rows.push_back(SlotTableRow(slot));
    std::vector<std::vector<std::string>> listed;
    // best holds indexes into byTime, and table.rows was filled in that order, so the finished row
    // is copied as it is.
    for (const int i : ranking.best) listed.push_back(table.rows[static_cast<std::size_t>(i)]);
    ui.ListDeleteAll(kBestSlots);
    ui.ListSetRows(kBestSlots, ui.ListAppendRows(kBestSlots, static_cast<int>(listed.size())), listed);
    // The percentage is rounded because a binary fraction may fall just short: (1 - 0.9) * 100
    // comes out slightly under 10.
    ui.WriteText(
        Ctl::标签最佳时段,
        ranking.best.empty()
            ? Gbk("没有可以排名的时段：结果列表里没有在未来一周内下架的宝贝。")
            : Gbk("按得分排名，得分 =（时段的付款数合计 + ") + NumberToText(kPriorListings) +
                  Gbk(" × 全部宝贝的平均付款数）÷（时段的宝贝数 + ") + NumberToText(kPriorListings) +
                  Gbk("），一件宝贝最多按销量前") + NumberToText(std::round((1 - kCountCapShare) * 100)) +
                  Gbk("%宝贝的付款数计。共") + NumberToText(static_cast<int>(ranking.best.size())) +
                  Gbk("个时段有宝贝下架；表格里的蓝色角标是前") + NumberToText(kMarkedSlots) + Gbk("名。"));
    if (ranking.best.empty()) table.rows.clear();  // nothing ranked, nothing to export
    // The table is complete by now, so the lock is held only for the move and nobody holding it
    // sees a half-filled table.
    std::lock_guard lock(shell.slotTable.mutex);
    shell.slotTable.table = std::move(table);
}

void ListingTimeAnalysis(Shell& shell) {
    Controls& ui = shell.ui;
    constexpr Ctl table = Ctl::超级列表框2;
    // Read once and used for both the table and the ranking, so that a run across midnight can't
    // shift their days against each other.
    const DateTime today = CurrentDateTime();
    // One hand-over for all rows: a big list read cell by cell would take seconds.
    std::vector<std::vector<std::string>> rows =
        ui.ListGetColumns(Ctl::超级列表框1, {kDelistingColumn, kSalesColumn, kItemIdColumn});
    // Leaves before anything is cleared, so an earlier result stays on screen.
    if (OnlyUndisclosedTimes(rows)) {
        ui.MessageBox(Gbk("新版搜索不提供下架时间"));
        return;
    }
    // Row 0 has the day labels and rows 1 to 24 the hours. Column 0 is left alone. Clearing comes
    // first because empty slots are skipped further down and would keep old values.
    for (int row = 0; row <= 24; ++row)
        for (int column = 1; column <= kDays; ++column) {
            ui.ListSetCell(table, row, column, "");
            ui.ListSetCellHint(table, row, column, "", -1);
            ui.ListSetCellMark(table, row, column, "");
        }
    KeepFirstRowOfEachItem(rows, 2);  // the ID, read third
    const ListingTimeTable result = ComputeListingTimes(rows, today);
    const SlotRanking ranking = RankSlots(result, today);
    for (int k = 0; k < kDays; ++k)
        ui.ListSetCell(table, 0, k + 1, result.dayLabels[static_cast<std::size_t>(k)]);

    // The largest sum is the scale for the hints: 300 against a hottest slot of 1200 gives 0.25.
    // If nothing sold, the share is set to 0 instead of dividing by zero.
    double hottest = 0;
    for (const auto& hour : result.cells)
        for (const TimeSlot& slot : hour) hottest = std::max(hottest, TextToNumber(slot.sum));
    for (int hour = 0; hour < 24; ++hour)
        for (int k = 0; k < kDays; ++k) {
            const TimeSlot& slot = result.cells[static_cast<std::size_t>(hour)][static_cast<std::size_t>(k)];
            if (slot.items == 0) continue;
            ui.ListSetCell(table, hour + 1, k + 1, slot.sum);
            const double sum = TextToNumber(slot.sum);
            ui.ListSetCellHint(
                table, hour + 1, k + 1,
                NumberToText(slot.items) + Gbk("件宝贝在此时段下架，付款数合计") + slot.sum +
                    Gbk("，平均每件") + OneDecimalText(sum / slot.items) + Gbk("，第") +
                    NumberToText(ranking.byTime[static_cast<std::size_t>(k * kHours + hour)].rank) +
                    Gbk("名"),
                hottest > 0 ? sum / hottest : 0);
        }
    // Has to follow the clearing loop above, which would wipe the marks it sets.
    ShowSlotRanking(shell, ranking);
}

void StartListingTimeAnalysis(Shell& shell) {
    if (shell.ui.IsChecked(Ctl::单选框不采集)) {
        // Rows of today's search have no time whatever the choice: that is the reason to give.
        const bool today =
            OnlyUndisclosedTimes(shell.ui.ListGetColumns(Ctl::超级列表框1, {kDelistingColumn}));
        shell.ui.MessageBox(Gbk(today ? "新版搜索不提供下架时间" : "晕，你都没采集下架时间哇"));
        return;
    }
    // The lambda holds shell by reference, so shell must outlive the run.
    RunCoalesced(shell, shell.listingTimeRuns, [&shell] { ListingTimeAnalysis(shell); });
}

void ExportSlotTable(Shell& shell) {
    // The text is for when there is no ranking to export; ShowSlotRanking empties the rows when no
    // slot could be ranked.
    ExportAnswerTable(shell.ui, shell.slotTable,
                      Gbk("还没有可以导出的时段排名：请先采集下架时间，再点击【2】上下架时间分析。"));
}

}  // namespace shopvane
