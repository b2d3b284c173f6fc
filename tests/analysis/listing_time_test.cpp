#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>

#include "analysis/listing_time.h"
#include "support/fixtures.h"
#include "text/text.h"

using namespace shopvane;
using shopvane::testing::Utf8Cells;

namespace {

const DateTime kToday{2014, 11, 20, 9, 30, 0};  // a Thursday

std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

const TimeSlot& slot(const ListingTimeTable& t, int hour, int day) {
    return t.cells[static_cast<std::size_t>(hour)][static_cast<std::size_t>(day)];
}

}  // namespace

TEST(ListingTimes, LabelsTheDaysFromToday) {
    const ListingTimeTable t = ComputeListingTimes({}, kToday);
    const char* expected[] = {"星期四/11-20", "星期五/11-21", "星期六/11-22", "星期日/11-23",
                              "星期一/11-24", "星期二/11-25", "星期三/11-26"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(U(t.dayLabels[static_cast<std::size_t>(k)]), expected[k]);
    for (const auto& hour : t.cells)
        for (const TimeSlot& s : hour) EXPECT_EQ(s.sum, "");
}

TEST(ListingTimes, PlacesItemsByDayAndHour) {
    const ListingTimeTable t = ComputeListingTimes(
        {
            {"2014/11/20 00:30:00", "12"},   // today, just after midnight
            {"2014-11-27 15:10:00", "8"},    // exactly a week ahead: today's column
            {"2014/11/20 15:59:59", "2"},    // joins it
            {"2014/11/19 10:00:00", "100"},  // yesterday: not counted
            {"2014/11/28 10:00:00", "100"},  // eight days ahead: not counted
            {"2014/11/22 08:05:00", "120"},
            {"2014-11-22 08:59:00", "35"},
            {"2014/11/23 23:00:00", ""},  // no count: the slot still shows 0
            {Gbk("连接错误！"), "50"},    // error texts and empty cells are skipped
            {"", "50"},
            {"2014/11/24 06:00:00", "7.9"},  // the count's integer part
            {"2014/11/24 06:00:00", "abc"},
        },
        kToday);
    EXPECT_EQ(slot(t, 0, 0).sum, "12");
    EXPECT_EQ(slot(t, 15, 0).sum, "10");
    EXPECT_EQ(slot(t, 15, 0).items, 2);
    EXPECT_EQ(slot(t, 8, 2).sum, "155");
    EXPECT_EQ(slot(t, 23, 3).sum, "0");
    EXPECT_EQ(slot(t, 6, 4).sum, "7");
    EXPECT_EQ(slot(t, 6, 4).items, 2);
    EXPECT_EQ(slot(t, 10, 6).sum, "");
    int counted = 0;
    for (const auto& hour : t.cells)
        for (const TimeSlot& s : hour) counted += s.items;
    EXPECT_EQ(counted, 8);
}

namespace {

// The slot of a day from today and an hour, in the ranking's time order.
const SlotAnswer& rankedSlot(const SlotRanking& r, int day, int hour) {
    return r.byTime.at(static_cast<std::size_t>(day * 24 + hour));
}

// count rows ending on the day from kToday at the hour, each with its count.
void addListings(std::vector<std::vector<std::string>>& rows, int day, int hour, std::vector<int> counts) {
    char when[32];
    std::snprintf(when, sizeof when, "2014/11/%d %02d:20:00", 20 + day, hour);
    for (int count : counts) rows.push_back({when, std::to_string(count)});
}

struct RankingCase {
    const char* what;
    std::function<void(std::vector<std::vector<std::string>>&)> fill;
    std::vector<std::array<int, 3>> bestFirst;  // {day, hour, rank} of the best slots, in order
    std::size_t ranked;                         // slots with a listing
};

}  // namespace

// Small markets whose answer is worked out by hand. The counts are capped at the 95th percentile
// of all counts (by rank, rounded down), and a slot scores (capped sum + 3 x mean) / (listings + 3).
TEST(SlotRanking, SmallMarketsWithAKnownAnswer) {
    const RankingCase cases[] = {
        {"a clear winner: many good listings beat few and many weak ones",
         [](auto& rows) {
             addListings(rows, 1, 20, {100, 100, 100, 100, 100});  // (500 + 175) / 8 = 84.4
             addListings(rows, 2, 10, {20, 20, 20, 20, 20});       // (100 + 175) / 8 = 34.4
             addListings(rows, 3, 8, {50, 50});                    // (100 + 175) / 5 = 55
         },
         {{1, 20, 1}, {3, 8, 2}, {2, 10, 3}},
         3},
        {"a tie shares its rank, the sooner slot first",
         [](auto& rows) {
             addListings(rows, 2, 14, {40, 40, 40});
             addListings(rows, 1, 14, {40, 40, 40});
             addListings(rows, 5, 1, {4});
         },
         {{1, 14, 1}, {2, 14, 1}, {5, 1, 3}},
         3},
        {"a single huge listing does not win: it counts as the cap, 300",
         [](auto& rows) {
             addListings(rows, 1, 3, {1000000});              // (300 + 3 x 133.3) / 4 = 175
             addListings(rows, 4, 21, {300, 300, 300, 300});  // (1200 + 400) / 7 = 228.6
             for (int hour = 0; hour < 10; ++hour) addListings(rows, 6, hour, {50});
         },
         {{4, 21, 1}, {1, 3, 2}},
         12},
        {"rows without a time, with an error text or out of the week count in no slot",
         [](auto& rows) {
             rows.push_back({Gbk("连接错误！"), "9999"});
             rows.push_back({Gbk("错误时间！"), "9999"});
             rows.push_back({"", "9999"});
             rows.push_back({"2014/11/19 10:00:00", "9999"});
             rows.push_back({"2014/11/28 10:00:00", "9999"});
             addListings(rows, 1, 10, {10});
         },
         {{1, 10, 1}},
         1},
        {"all rows in one slot",
         [](auto& rows) {
             addListings(rows, 3, 12, {10, 20, 30, 40, 1000});
         },
         {{3, 12, 1}},
         1},
        {"an empty list ranks nothing", [](auto&) {}, {}, 0},
    };
    for (const RankingCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<std::string>> rows;
        c.fill(rows);
        const SlotRanking r = RankSlots(ComputeListingTimes(rows, kToday), kToday);
        ASSERT_EQ(r.byTime.size(), 168u);
        ASSERT_EQ(r.best.size(), c.ranked);
        for (std::size_t k = 0; k < c.bestFirst.size(); ++k) {
            const SlotAnswer& s = r.byTime.at(static_cast<std::size_t>(r.best[k]));
            EXPECT_EQ((std::array<int, 3>{s.day, s.hour, s.rank}), c.bestFirst[k]) << k;
        }
        // Every slot with a listing is ranked, every other one is not.
        for (const SlotAnswer& s : r.byTime) EXPECT_EQ(s.rank > 0, s.listings > 0);
    }
}

TEST(SlotRanking, FiguresOfASlotAndItsNextDate) {
    std::vector<std::vector<std::string>> rows;
    addListings(rows, 1, 20, {100, 100, 100, 100, 100});
    addListings(rows, 2, 10, {20, 20, 20, 20, 20});
    addListings(rows, 3, 8, {50, 50});
    addListings(rows, 0, 8, {7});  // today 08:00-09:00, over at 09:30: next week
    addListings(rows, 0, 9, {7});  // the hour under way: still today
    // 14 counts capped at 100 (none above it), mean 714 / 14 = 51: (500 + 153) / 8 = 81.6.
    const SlotRanking r = RankSlots(ComputeListingTimes(rows, kToday), kToday);
    const SlotAnswer& best = rankedSlot(r, 1, 20);
    EXPECT_EQ(best.listings, 5);
    EXPECT_EQ(best.sum, 500);
    const std::vector<std::string> row = Utf8Cells(SlotTableRow(best));
    EXPECT_EQ(row, (std::vector<std::string>{"1", "星期五", "20-21", "2014-11-21 20:00", "5", "500", "100",
                                             "81.6"}));
    EXPECT_EQ(rankedSlot(r, 0, 8).next, (DateTime{2014, 11, 27, 8, 0, 0}));
    EXPECT_EQ(rankedSlot(r, 0, 9).next, (DateTime{2014, 11, 20, 9, 0, 0}));
    EXPECT_EQ(rankedSlot(r, 6, 23).next, (DateTime{2014, 11, 26, 23, 0, 0}));
    // A slot without listings: the export leaves its figures and rank empty.
    EXPECT_EQ(Utf8Cells(SlotTableRow(rankedSlot(r, 6, 23))),
              (std::vector<std::string>{"", "星期三", "23-24", "2014-11-26 23:00", "0", "", "", ""}));
    EXPECT_EQ(SlotTableColumns().size(), row.size());
}
