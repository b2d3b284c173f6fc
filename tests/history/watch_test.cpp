#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "history/watch.h"
#include "store/history_store.h"
#include "support/fixtures.h"
#include "text/text.h"

using namespace shopvane;

namespace {

std::int64_t hourOf(const char* beijing) { return HourNumber(ReadDateTime(beijing)); }

WatchRecord watch(int hour, int everyHours, const char* lastHandled) {
    WatchRecord w;
    w.hour = hour;
    w.everyHours = everyHours;
    w.lastSlot = LatestSlot(w, hourOf(lastHandled));
    return w;
}

// A result row: number, page, ID, fixed price, promotional price, paid count, delisting, address.
std::vector<std::string> row(const std::string& id, const std::string& price, const std::string& sales) {
    return {"1", "1", id, "", price, sales, "", "https://item/" + id};
}

KeptCollection kept(const char* started, std::vector<std::vector<std::string>> rows) {
    KeptCollection c;
    c.record.keyword = Gbk("连衣裙");
    c.record.started = started;
    c.rows = std::move(rows);
    return c;
}

}  // namespace

// Slots fall on Beijing hours whatever day it is; a watch is due once for every slot it has not
// handled, however many went by while the program was not running.
TEST(WatchSchedule, ASlotComesOnceAtItsBeijingHour) {
    const struct {
        int hour, every;
        const char* handled;  // the last slot handled lies at or before this
        const char* now;
        bool due;
    } cases[] = {
        {9, 24, "2026-12-13 09:00:00", "2026-12-14 08:59:59", false},
        {9, 24, "2026-12-13 09:00:00", "2026-12-14 09:00:00", true},
        {9, 24, "2026-12-14 09:00:00", "2026-12-14 23:59:00", false},  // handled today
        {9, 24, "2026-12-10 09:00:00", "2026-12-14 10:00:00", true},   // three missed days: due
        {0, 24, "2026-12-13 23:59:00", "2026-12-14 00:00:00", true},   // midnight
        {23, 24, "2026-12-13 23:00:00", "2026-12-14 22:59:00", false},
        {8, 6, "2026-12-14 08:00:00", "2026-12-14 13:59:00", false},  // 8, 14, 20, 2
        {8, 6, "2026-12-14 08:00:00", "2026-12-14 14:00:00", true},
        {8, 6, "2026-12-14 20:00:00", "2026-12-15 02:00:00", true},
        {5, 1, "2026-12-14 10:00:00", "2026-12-14 10:59:59", false},  // every hour
        {5, 1, "2026-12-14 10:00:00", "2026-12-14 11:00:00", true},
        // Every 7 hours does not divide a day: the slots run on from 1970, at the same hours.
        {0, 7, "2026-12-14 00:00:00", "2026-12-14 23:59:59", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.handled) + " -> " + c.now + " at " + std::to_string(c.hour) + " every " +
                     std::to_string(c.every));
        const WatchRecord w = watch(c.hour, c.every, c.handled);
        EXPECT_EQ(WatchDue(w, hourOf(c.now)), c.due);
        // Once handled, the same hour is no longer due.
        WatchRecord handled = w;
        handled.lastSlot = LatestSlot(w, hourOf(c.now));
        EXPECT_FALSE(WatchDue(handled, hourOf(c.now)));
    }
    WatchRecord off = watch(9, 24, "2026-12-10 09:00:00");
    off.enabled = false;
    EXPECT_FALSE(WatchDue(off, hourOf("2026-12-14 10:00:00")));
    EXPECT_EQ(GbkToUtf8(ScheduleText(watch(9, 24, "2026-12-14 09:00:00"))), "每天9点");
    EXPECT_EQ(GbkToUtf8(ScheduleText(watch(8, 6, "2026-12-14 09:00:00"))), "8点起每6小时");
}

// Over a week, hour by hour, a watch runs at the same hours every day: N, N+M, ... before N+24,
// as hours of the day, whatever M is and whether or not it divides a day.
TEST(WatchSchedule, EveryDayOfAWeekRunsAtTheSameHours) {
    const struct {
        int hour, every;
        std::set<int> hours;
    } cases[] = {
        {9, 5, {9, 14, 19, 0, 5}},
        {8, 6, {8, 14, 20, 2}},
        {0, 7, {0, 7, 14, 21}},
        {23, 24, {23}},
        {5, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
        {22, 13, {22, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + " every " + std::to_string(c.every));
        WatchRecord w = watch(c.hour, c.every, "2026-12-13 23:59:00");
        const std::int64_t monday = hourOf("2026-12-14 00:00:00");
        std::map<std::int64_t, std::set<int>> byDay;
        for (std::int64_t hour = monday; hour < monday + 7 * 24; ++hour)
            if (WatchDue(w, hour)) {
                byDay[hour / 24].insert(static_cast<int>(hour % 24));
                w.lastSlot = LatestSlot(w, hour);
                EXPECT_EQ(w.lastSlot, hour) << "due at the slot's own hour";
            }
        ASSERT_EQ(byDay.size(), 7u);
        for (const auto& [day, hours] : byDay) EXPECT_EQ(hours, c.hours) << "day " << day;
        for (int h = 0; h < 24; ++h) EXPECT_EQ(SlotHour(w, h), c.hours.count(h) == 1) << h;
    }
    EXPECT_EQ(GbkToUtf8(ScheduleText(watch(9, 5, "2026-12-14 09:00:00"))), "9点起每5小时");
}

// The machine's clock read as Beijing time: the test runs in Shanghai and again far from it, and
// the hour is the same.
TEST(WatchSchedule, TheHourIsBeijingsWhateverTheMachinesZone) {
    SetClockForTesting([]() -> std::time_t { return 1765674000; });  // 2025-12-14 01:00:00 UTC
    EXPECT_EQ(HourNumber(CurrentDateTime()), hourOf("2025-12-14 09:00:00"));
    SetClockForTesting(nullptr);
}

TEST(WatchSummary, CountsTheChangesAndNamesTheDeepestCutsFirst) {
    const KeptCollection older =
        kept("2026-12-13 09:00:00", {row("A", "100.00", "10"), row("B", "50.00", "4"), row("C", "20.00", "9"),
                                     row("D", "10.00", "1"), row("E", "40.00", "3")});
    const KeptCollection newer =
        kept("2026-12-14 09:00:00", {row("A", "95.00", "12"), row("B", "30.00", "4"), row("C", "15.00", "9"),
                                     row("E", "44.00", "3"), row("F", "60.00", "0")});
    const WatchSummary s = Summarise(older, newer, 10);
    EXPECT_FALSE(s.first);
    EXPECT_EQ(s.items, 5);
    EXPECT_EQ(s.changes.added, 1);     // F
    EXPECT_EQ(s.changes.gone, 1);      // D
    EXPECT_EQ(s.changes.repriced, 4);  // A -5 %, B -40 %, C -25 %, E +10 %
    EXPECT_EQ(s.deepCuts, (std::vector<std::string>{"B " + Gbk("50.00→30.00（-40%）"),
                                                    "C " + Gbk("20.00→15.00（-25%）")}));
    EXPECT_DOUBLE_EQ(s.medianBefore, 40);
    EXPECT_DOUBLE_EQ(s.medianAfter, 44);
    const std::string text = GbkToUtf8(SummaryText(s));
    EXPECT_EQ(text.rfind("大幅降价2件：B 50.00→30.00（-40%）、C 20.00→15.00（-25%）；新增1，消失1，改价4；"
                         "促销价中位数44.00（+4.00）",
                         0),
              0u)
        << text;

    // A threshold above every cut names none; the first collection of a keyword has nothing to
    // compare with.
    EXPECT_TRUE(Summarise(older, newer, 40).deepCuts.empty());
    const WatchSummary first = Summarise(std::nullopt, newer, 10);
    EXPECT_TRUE(first.first);
    EXPECT_EQ(GbkToUtf8(SummaryText(first)).rfind("首次采集：宝贝5件；促销价中位数44.00", 0), 0u);
}

TEST(WatchSummary, APriceThatIsNoNumberIsNoCut) {
    // An empty price, or one written with its sign, is not a 100 % cut.
    const KeptCollection older = kept(
        "2026-12-13 09:00:00",
        {row("A", Gbk("￥59.00"), "1"), row("B", "59.00", "1"), row("C", "", "1"), row("D", "80.00", "1")});
    const KeptCollection newer = kept(
        "2026-12-14 09:00:00",
        {row("A", "59.00", "1"), row("B", "", "1"), row("C", "20.00", "1"), row("D", Gbk("￥40.00"), "1")});
    const WatchSummary s = Summarise(older, newer, 10);
    EXPECT_EQ(s.changes.repriced, 1);
    EXPECT_EQ(s.deepCuts, (std::vector<std::string>{"D " + Gbk("80.00→￥40.00（-50%）")}));
}

TEST(WatchSummary, SaysWhenTheBestBandMoved) {
    // Sales move from the cheap items to the dear ones.
    const KeptCollection older = kept(
        "2026-12-13 09:00:00",
        {row("A", "10.00", "900"), row("B", "20.00", "5"), row("C", "60.00", "5"), row("D", "110.00", "1")});
    KeptCollection newer = older;
    newer.record.started = "2026-12-14 09:00:00";
    newer.rows[0][kSalesColumn] = "1";
    newer.rows[3][kSalesColumn] = "900";
    const WatchSummary s = Summarise(older, newer, 10);
    EXPECT_EQ(s.bandBefore, "10-30");
    EXPECT_NE(s.bandAfter, s.bandBefore);  // the price bands' own ranking says where
    EXPECT_NE(GbkToUtf8(SummaryText(s)).find("最佳价格区间10-30→" + s.bandAfter), std::string::npos)
        << GbkToUtf8(SummaryText(s));
    EXPECT_EQ(GbkToUtf8(SummaryText(Summarise(older, older, 10))).find("最佳价格区间"), std::string::npos)
        << "a band that did not move is not news";
}

namespace {

// A run kept in a real store: its rows, its end, and whose it is.
struct Run {
    std::int64_t watch = 0;
    int pages = 2;
    std::vector<std::vector<std::string>> rows{};
    std::vector<int> pagesFailed{};
    bool stopped = false;
    std::string cutShort{};
};

std::int64_t keep(HistoryStore& store, const Run& run, const char* started) {
    CollectionRecord what;
    what.keyword = Gbk("连衣裙");
    what.pages = run.pages;
    what.started = started;
    what.watch = run.watch;
    const std::int64_t id = store.BeginCollection(what);
    std::vector<std::pair<int, std::vector<std::string>>> rows;
    for (std::size_t r = 0; r < run.rows.size(); ++r) rows.emplace_back(static_cast<int>(r) + 1, run.rows[r]);
    EXPECT_TRUE(store.WriteRows(id, rows));
    EXPECT_TRUE(store.EndCollection(id, started, run.stopped, 0, run.cutShort, run.pagesFailed));
    return id;
}

std::vector<std::vector<std::string>> items(const std::vector<std::string>& ids, const char* price) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& id : ids) rows.push_back(row(id, price, "1"));
    return rows;
}

}  // namespace

// A watched run is compared only with the same watch's last whole run of as many pages: a run
// with a page given up, a stopped run, an outage, a hand-made collection of the keyword or one of
// other pages is never the baseline, and what is not whole is told as what it is.
TEST(WatchRuns, OnlyAWholeRunOfTheSameWatchIsCompared) {
    const std::string folder = shopvane::testing::TempPath("watch-runs");
    std::filesystem::remove_all(folder);
    auto store = HistoryStore::Open(folder, nullptr, nullptr);
    ASSERT_TRUE(store);
    const auto all = items({"A", "B", "C", "D"}, "50.00");
    const std::int64_t monday = keep(*store, {.watch = 1, .rows = all}, "2026-12-14 09:00:00");
    // Page 2 given up: its items are not gone.
    const std::int64_t partial = keep(
        *store, {.watch = 1, .rows = items({"A", "B"}, "40.00"), .pagesFailed = {2}}, "2026-12-15 09:00:00");
    const std::int64_t outage =
        keep(*store, {.watch = 1, .pagesFailed = {1, 2}, .cutShort = Gbk("服务器暂时不可用")},
             "2026-12-16 09:00:00");
    const std::int64_t stopped =
        keep(*store, {.watch = 1, .rows = items({"A"}, "50.00"), .stopped = true}, "2026-12-17 09:00:00");
    keep(*store, {.watch = 0, .pages = 2, .rows = items({"X"}, "9.00")}, "2026-12-17 12:00:00");  // by hand
    keep(*store, {.watch = 1, .pages = 1, .rows = items({"Y"}, "9.00")}, "2026-12-17 13:00:00");  // 1 page
    const std::int64_t friday = keep(*store, {.watch = 1, .rows = all}, "2026-12-18 09:00:00");

    const struct {
        std::int64_t run;
        std::int64_t comparedWith;
        const char* text;  // how the summary starts
    } cases[] = {
        {partial, 0, "第2页采集失败，未计入对比；采集到宝贝2件"},
        {outage, 0, "采集失败：服务器暂时不可用"},
        {stopped, 0, "已停止，未计入对比；采集到宝贝1件"},
        {friday, monday, "新增0，消失0，改价0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const RunSummary run = SummariseRun(*store, c.run, 10);
        EXPECT_EQ(run.older, c.comparedWith);
        EXPECT_EQ(GbkToUtf8(run.text).rfind(c.text, 0), 0u) << GbkToUtf8(run.text);
    }
    EXPECT_EQ(GbkToUtf8(RunText(SummariseRun(*store, outage, 10))), "采集失败：服务器暂时不可用");
    // Each kept with its state, as tab 5 lists it.
    EXPECT_EQ(GbkToUtf8(KeptStateText(*store->Collection(partial))), "部分失败");
    EXPECT_EQ(GbkToUtf8(KeptStateText(*store->Collection(outage))), "采集失败");
    EXPECT_EQ(store->Collection(partial)->pagesFailed, (std::vector<int>{2}));
    // The seller's own collection is compared with the last whole one of its keyword and pages.
    const std::int64_t byHand = keep(*store, {.rows = all}, "2026-12-18 12:00:00");
    EXPECT_EQ(store->PreviousCollection(*store->Collection(byHand)), friday);

    // Tab 6 lists the watch's runs with their kept summaries, newest first.
    for (const std::int64_t id : {partial, friday}) store->SetSummary(id, SummariseRun(*store, id, 10).text);
    WatchRecord w;
    w.id = 1;
    const std::string listed = GbkToUtf8(RunsText(w, store->WatchRuns(1, "2026-12-15 00:00:00")));
    EXPECT_EQ(listed.rfind("12-18 09:00 已完成：新增0，消失0，改价0", 0), 0u) << listed;
    EXPECT_NE(listed.find("\r\n12-15 09:00 部分失败：第2页采集失败，未计入对比；采集到宝贝2件"),
              std::string::npos)
        << listed;
    EXPECT_EQ(listed.find("12-14"), std::string::npos) << "before since";
    store.reset();
    std::filesystem::remove_all(folder);
}
