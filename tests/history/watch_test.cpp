#include <gtest/gtest.h>

#include "history/watch.h"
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
    // Each slot of an every-7-hours watch is 7 hours after the one before.
    const WatchRecord seven = watch(3, 7, "2026-12-14 00:00:00");
    const std::int64_t slot = LatestSlot(seven, hourOf("2026-12-20 12:00:00"));
    EXPECT_EQ(LatestSlot(seven, slot + 6), slot);
    EXPECT_EQ(LatestSlot(seven, slot + 7), slot + 7);
    EXPECT_EQ(GbkToUtf8(ScheduleText(watch(9, 24, "2026-12-14 09:00:00"))), "每天9点");
    EXPECT_EQ(GbkToUtf8(ScheduleText(watch(8, 6, "2026-12-14 09:00:00"))), "8点起每6小时");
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
