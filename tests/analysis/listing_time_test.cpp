#include <QRadioButton>

#include "analysis/listing_time.h"
#include "app/list_model.h"
#include "support/window_fixture.h"

using namespace shopvane;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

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

class ListingTimeWindowTest : public WindowTest {
protected:
    void TearDown() override {
        SetClockForTesting(nullptr);
        WindowTest::TearDown();
    }
    std::string table(int row, int column) { return ui().ListGetCell(Ctl::超级列表框2, row, column); }
};

}  // namespace

TEST_F(ListingTimeWindowTest, TabClickFillsTheTableOnItsOwnThread) {
    SetClockForTesting([]() -> std::time_t { return 1416447000; });  // 2014-11-20 09:30 in UTC+8
    for (const auto& [time, sales] : std::vector<std::pair<std::string, std::string>>{
             {"2014/11/20 00:30:00", "12"}, {"2014/11/22 08:05:00", "120"}, {"2014/11/22 08:59:00", "35"}}) {
        const int row = ui().ListInsertRow(Ctl::超级列表框1);
        ui().ListSetCell(Ctl::超级列表框1, row, 5, sales);
        ui().ListSetCell(Ctl::超级列表框1, row, 6, time);
    }
    ui().ListSetCell(Ctl::超级列表框2, 5, 5, "stale");
    widget<QRadioButton>("单选框采集")->click();
    clickTab(1);
    EXPECT_TRUE(responder.boxes().empty());
    ASSERT_TRUE(WaitFor([this] { return app->shell().listingTimeRuns.load() == 0; }, 10000));
    EXPECT_EQ(table(9, 3), "155");
    EXPECT_EQ(U(table(0, 1)), "星期四/11-20");
    EXPECT_EQ(U(table(0, 7)), "星期三/11-26");
    EXPECT_EQ(table(1, 1), "12");
    EXPECT_EQ(table(5, 5), "");  // every run starts from an empty table
    EXPECT_EQ(U(table(0, 0)), "时间段");
    EXPECT_EQ(table(1, 0), "0-1");
    ListModel* model = window().listModel(Ctl::超级列表框2);
    EXPECT_EQ(model->cellHint(9, 3), QStringLiteral("2件宝贝在此时段下架，付款数合计155，平均每件77.5"));
    EXPECT_TRUE(model->data(model->index(9, 3), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->data(model->index(2, 3), Qt::BackgroundRole).isValid());

    // "不采集": the message, and the table as it was.
    widget<QRadioButton>("单选框不采集")->click();
    ui().ListSetCell(Ctl::超级列表框1, 0, 5, "99");
    clickTab(1);
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "晕，你都没采集下架时间哇");
    QTest::qWait(100);
    EXPECT_EQ(table(1, 1), "12");
}

// An item listed twice (an ad listed again, pages that overlap) ends in one slot: its first row
// counts; rows without an ID all count.
TEST_F(ListingTimeWindowTest, AnItemListedTwiceCountsOnce) {
    SetClockForTesting([]() -> std::time_t { return 1416447000; });  // 2014-11-20 09:30 in UTC+8
    const struct {
        const char *id, *sales;
    } rows[] = {{"11", "10"}, {"12", "5"}, {"11", "10"}, {"", "3"}, {"", "3"}, {"11", "10"}};
    for (const auto& r : rows) {
        const int row = ui().ListInsertRow(Ctl::超级列表框1);
        ui().ListSetCell(Ctl::超级列表框1, row, 2, r.id);
        ui().ListSetCell(Ctl::超级列表框1, row, 5, r.sales);
        ui().ListSetCell(Ctl::超级列表框1, row, 6, "2014/11/22 08:05:00");
    }
    widget<QRadioButton>("单选框采集")->click();
    clickTab(1);
    ASSERT_TRUE(WaitFor([this] { return app->shell().listingTimeRuns.load() == 0; }, 10000));
    EXPECT_EQ(table(9, 3), "21");
    EXPECT_EQ(window().listModel(Ctl::超级列表框2)->cellHint(9, 3),
              QStringLiteral("4件宝贝在此时段下架，付款数合计21，平均每件5.3"));
    EXPECT_EQ(ui().ListRowCount(Ctl::超级列表框1), 6) << "the list keeps every row";
}
