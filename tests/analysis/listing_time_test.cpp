#include <gtest/gtest.h>

#include "analysis/listing_time.h"
#include "text/text.h"

using namespace shopvane;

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
