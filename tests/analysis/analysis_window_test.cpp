/*
 * Drives the two analysis tabs of the real window the way a user would and checks what comes back.
 * A test writes rows into the result list cell by cell, clicks a tab or button, waits until the
 * shell's counter of running analyses is back at zero, and then reads the table, chart, summary or
 * exported file. Message boxes and file paths go through the responder, whose list of boxes grows
 * over a test, so the expected sizes are running totals. The listing-time tests also fix the
 * clock, because their table starts at today.
 */
#include <QRadioButton>

#include "analysis/listing_time.h"
#include "analysis/price_bands.h"
#include "app/bar_chart.h"
#include "app/list_model.h"
#include "price_bands_example.h"
#include "support/fixtures.h"
#include "support/window_fixture.h"

using namespace shopvane;
using shopvane::testing::kWorkedExample;
using shopvane::testing::kWorkedRecommendation;
using shopvane::testing::kWorkedSummary;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

}  // namespace

namespace {

// The listing-time tests replace the clock with a fixed time. Column 1 of the table is the clock's
// own day, so with the real clock the expected dates and cells would shift from day to day.
class ListingTimeWindowTest : public WindowTest {
protected:
    void TearDown() override {
        // The replaced clock is not part of the window, so it has to be undone here or the fixed
        // time would reach the tests that run next.
        SetClockForTesting(nullptr);
        WindowTest::TearDown();
    }
    // Row 0 holds the dates and column 0 the hours. An item going off at hour h, d days from
    // today, lands in row h + 1, column d + 1: with today 11-20, 11-22 08:05 goes to row 9, column
    // 3.
    std::string table(int row, int column) { return ui().ListGetCell(Ctl::超级列表框2, row, column); }
};

}  // namespace

TEST_F(ListingTimeWindowTest, TabClickFillsTheTableOnItsOwnThread) {
    SetClockForTesting([]() -> std::time_t { return 1416447000; });  // 2014-11-20 09:30 in UTC+8
    for (const auto& [time, sales] : std::vector<std::pair<std::string, std::string>>{
             {"2014/11/20 00:30:00", "12"}, {"2014/11/22 08:05:00", "120"}, {"2014/11/22 08:59:00", "35"}}) {
        // Column 5 of the result list is the payment count and column 6 the time the item goes off
        // the shelf. These rows have no ID in column 2, so none is taken for a repeat.
        const int row = ui().ListInsertRow(Ctl::超级列表框1);
        ui().ListSetCell(Ctl::超级列表框1, row, 5, sales);
        ui().ListSetCell(Ctl::超级列表框1, row, 6, time);
    }
    // A leftover in a cell that none of the three items reaches, so it can disappear only if the
    // run clears the table.
    ui().ListSetCell(Ctl::超级列表框2, 5, 5, "stale");
    widget<QRadioButton>("单选框采集")->click();
    clickTab(1);
    EXPECT_TRUE(responder.boxes().empty());
    // The analysis runs on another thread, so the table may be read only once the counter is down.
    // Waiting for zero straight after the click relies on the run being counted by the time
    // clickTab returns.
    ASSERT_TRUE(WaitFor([this] { return app->shell().listingTimeRuns.load() == 0; }, 10000));
    // Both items of 11-22 between 8 and 9 add up here: 120 + 35 = 155, and 155 / 2 gives the 77.5
    // of the hint below.
    EXPECT_EQ(table(9, 3), "155");
    EXPECT_EQ(U(table(0, 1)), "星期四/11-20");
    // The seventh and last day, six days after today; the table covers one week.
    EXPECT_EQ(U(table(0, 7)), "星期三/11-26");
    EXPECT_EQ(table(1, 1), "12");
    EXPECT_EQ(table(5, 5), "");  // every run starts from an empty table
    EXPECT_EQ(U(table(0, 0)), "时间段");
    EXPECT_EQ(table(1, 0), "0-1");
    ListModel* model = window().listModel(Ctl::超级列表框2);
    EXPECT_EQ(model->cellHint(9, 3),
              QStringLiteral("2件宝贝在此时段下架，付款数合计155，平均每件77.5，第1名"));
    // A slot with sales is coloured and an empty one keeps no background at all.
    EXPECT_TRUE(model->data(model->index(9, 3), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model->data(model->index(2, 3), Qt::BackgroundRole).isValid());

    // "不采集": the message, and the table as it was.
    widget<QRadioButton>("单选框不采集")->click();
    // The source row changes from 12 to 99, so a run started in spite of the refusal would show up
    // as 99 in row 1, column 1.
    ui().ListSetCell(Ctl::超级列表框1, 0, 5, "99");
    clickTab(1);
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "晕，你都没采集下架时间哇");
    // Gives a wrongly started run time to finish; without the pause the next check could pass
    // before the table was touched.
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
    // The first row of 11, the row of 12 and both rows without an ID: 10 + 5 + 3 + 3 = 21.
    // Counting the repeats of 11 would give 41. The hint's average is 21 / 4 = 5.25, shown as 5.3.
    EXPECT_EQ(table(9, 3), "21");
    EXPECT_EQ(window().listModel(Ctl::超级列表框2)->cellHint(9, 3),
              QStringLiteral("4件宝贝在此时段下架，付款数合计21，平均每件5.3，第1名"));
    EXPECT_EQ(ui().ListRowCount(Ctl::超级列表框1), 6) << "the list keeps every row";
}

// The best slots: a mark on their cells, a list of their own best first, and a file of all 168;
// an empty list says why nothing is ranked and leaves nothing to export.
TEST_F(ListingTimeWindowTest, TheBestSlotsAreMarkedListedAndExported) {
    SetClockForTesting([]() -> std::time_t { return 1416447000; });  // 2014-11-20 09:30 in UTC+8
    const std::string path = shopvane::testing::TempPath("slots.csv");
    QTest::mouseClick(widget("按钮时段导出"), Qt::LeftButton);  // nothing analysed yet
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text,
              "还没有可以导出的时段排名：请先采集下架时间，再点击【2】上下架时间分析。");

    // The last two slots both total 100, from five items and from two, so their order shows that
    // rank does not follow the total or the number of items. The third time is written with
    // dashes, which must be read like the slashes.
    const struct {
        const char* time;
        int count;
        const char* sales;
    } rows[] = {{"2014/11/21 20:10:00", 5, "100"},
                {"2014/11/22 10:10:00", 5, "20"},
                {"2014-11-23 08:10:00", 2, "50"}};
    for (const auto& r : rows)
        for (int i = 0; i < r.count; ++i) {
            const int row = ui().ListInsertRow(Ctl::超级列表框1);
            ui().ListSetCell(Ctl::超级列表框1, row, 5, r.sales);
            ui().ListSetCell(Ctl::超级列表框1, row, 6, r.time);
        }
    widget<QRadioButton>("单选框采集")->click();
    clickTab(1);
    ASSERT_TRUE(WaitFor([this] { return app->shell().listingTimeRuns.load() == 0; }, 10000));
    ListModel* model = window().listModel(Ctl::超级列表框2);
    // Collects the marks of all 24 hours and 7 days, so the comparison also fails when a slot
    // outside the best three is marked.
    std::map<std::pair<int, int>, QString> marks;
    for (int row = 0; row <= 24; ++row)
        for (int column = 1; column <= 7; ++column)
            if (!model->cellMark(row, column).isEmpty()) marks[{row, column}] = model->cellMark(row, column);
    // Friday 20-21 averages 100, Sunday 8-9 averages 50 and Saturday 10-11 averages 20, and they
    // rank in that order.
    EXPECT_EQ(marks, (std::map<std::pair<int, int>, QString>{{{21, 2}, QStringLiteral("1")},
                                                             {{9, 4}, QStringLiteral("2")},
                                                             {{11, 3}, QStringLiteral("3")}}));
    EXPECT_EQ(table(21, 2), "500");  // the cell's own text stays

    QTest::mouseClick(widget("按钮最佳时段"), Qt::LeftButton);
    EXPECT_TRUE(widget("窗口最佳时段")->isVisible());
    ASSERT_EQ(ui().ListRowCount(Ctl::超级列表框3), 3);
    std::vector<std::string> best;
    for (int c = 0; c < 8; ++c) best.push_back(U(ui().ListGetCell(Ctl::超级列表框3, 0, c)));
    // The score, 84.4, differs from the plain average of 100 beside it.
    EXPECT_EQ(best, (std::vector<std::string>{"1", "星期五", "20-21", "2014-11-21 20:00", "5", "500", "100",
                                              "84.4"}));
    EXPECT_EQ(U(ui().ListGetCell(Ctl::超级列表框3, 2, 2)), "10-11");

    responder.queuePath(path);
    QTest::mouseClick(widget("按钮时段导出"), Qt::LeftButton);
    const std::string file = U(shopvane::testing::ReadFile(path));
    // One heading line plus 7 days of 24 hours; slots without items are written too, with no rank.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1 + 168);
    EXPECT_EQ(file.substr(0, file.find('\r')), "名次,星期,时段,下次日期,宝贝数,付款数合计,平均每件,得分");
    EXPECT_NE(file.find("\r\n1,星期五,20-21,2014-11-21 20:00,5,500,100,84.4\r\n"), std::string::npos);
    // At 09:30 today's 8-9 is over, so the next date for Thursday is a week later, 11-27 and not
    // 11-20.
    EXPECT_NE(file.find("\r\n,星期四,8-9,2014-11-27 08:00,0,,,\r\n"),
              std::string::npos);  // an hour gone today
    // Must go before the last export, or the closing check that no file was written would find
    // this one.
    std::remove(path.c_str());

    ui().ListDeleteAll(Ctl::超级列表框1);
    clickTab(1);
    ASSERT_TRUE(WaitFor([this] { return app->shell().listingTimeRuns.load() == 0; }, 10000));
    EXPECT_EQ(U(ui().ReadText(Ctl::标签最佳时段)),
              "没有可以排名的时段：结果列表里没有在未来一周内下架的宝贝。");
    EXPECT_EQ(ui().ListRowCount(Ctl::超级列表框3), 0);
    // The run on an empty list also has to take away the marks of the run before.
    EXPECT_TRUE(model->cellMark(21, 2).isEmpty());
    QTest::mouseClick(widget("按钮时段导出"), Qt::LeftButton);
    EXPECT_EQ(responder.boxes().size(), 2u);
    EXPECT_FALSE(std::ifstream(path).good());
}

namespace {

// The price tests need no fixed clock: their bands depend on the prices and payment counts in the
// list and on the chosen range.
class PriceBandWindowTest : public WindowTest {
protected:
    // Appends to the list, so a second call adds to the rows already there. Column 4 is the price
    // and column 5 the payment count; the ID stays blank, so equal rows all count.
    void fill(const Rows& rows) {
        for (const auto& r : rows) {
            const int row = ui().ListInsertRow(Ctl::超级列表框1);
            ui().ListSetCell(Ctl::超级列表框1, row, 4, r[0]);
            ui().ListSetCell(Ctl::超级列表框1, row, 5, r[1]);
        }
    }
    std::string summary() { return U(ui().ReadText(Ctl::编辑框数据展示)); }
    // Serves the window until the analysis runs are over.
    void waitForAnalysis() {
        // Lets pending events run first: a run not yet counted would leave the counter at zero and
        // end the wait below at once.
        QTest::qWait(20);
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // the call still run.
        ASSERT_TRUE(WaitFor([this] { return app->shell().priceBandRuns.load() == 0; }, 10000));
    }
    BarChart* chart() { return window().chart(); }
};

}  // namespace

TEST_F(PriceBandWindowTest, TabClickDrawsTheBandsAfterTheCollection) {
    fill(kWorkedExample);
    clickTab(2);
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "晕，数据你采集完了么？");
    // The tab looks at this label to learn whether collecting is over, which is why the same click
    // was refused a moment ago.
    ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
    clickTab(2);
    waitForAnalysis();
    EXPECT_EQ(summary(), std::string(kWorkedSummary) + kWorkedRecommendation);
    EXPECT_EQ(chart()->barCount(), 5);
    // The range 12.5 to 150 split in five would be 27.5 a band, but the bands are 27 wide and the
    // last takes the remainder: 120.5 to 150.
    EXPECT_EQ(chart()->label(0), QStringLiteral("12.5-39.5"));
    EXPECT_EQ(chart()->value(0), 120);
    EXPECT_EQ(chart()->label(4), QStringLiteral("120.5-150"));
    EXPECT_EQ(chart()->value(4), 5);
    // The scale is well above the tallest bar, 120, because it follows the list's top payment
    // count and not the averages drawn.
    EXPECT_EQ(chart()->scaleMaximum(), 250);
    EXPECT_EQ(chart()->hint(0), QStringLiteral("价格12.5-39.5：2件宝贝，平均付款数120"));
    EXPECT_EQ(widget("编辑框数据展示")->height(), 80 + 28);  // with the recommendation's two lines
    for (int bar = 0; bar < 5; ++bar) EXPECT_EQ(chart()->marked(bar), bar == 0) << bar;

    const std::string path = shopvane::testing::TempPath("bands.csv");
    responder.queuePath(path);
    QTest::mouseClick(widget("按钮区间导出"), Qt::LeftButton);
    // Bands without items keep their line with a count of 0 and blank figures, so the numbers in
    // the first column still match the bars.
    EXPECT_EQ(U(shopvane::testing::ReadFile(path)),
              "图形,价格区间,宝贝数,付款数合计,平均每件,得分,名次\r\n1,12.5-39.5,2,240,120,31,1\r\n"
              "2,39.5-66.5,0,,,,\r\n3,66.5-93.5,0,,,,\r\n4,93.5-120.5,1,15,15,22.5,2\r\n5,120.5-150,1,5,5,20,"
              "3\r\n");
    std::remove(path.c_str());
}

TEST_F(PriceBandWindowTest, TenBandsAndTheCustomRange) {
    fill(kWorkedExample);
    widget<QRadioButton>("单选框十等分")->click();
    QTest::mouseClick(widget("按钮定价分析"), Qt::LeftButton);  // the button does not wait for the collection
    waitForAnalysis();
    EXPECT_NE(summary().find("图形10"), std::string::npos);
    EXPECT_EQ(widget("编辑框数据展示")->height(), 160 + 28);
    EXPECT_EQ(chart()->barCount(), 10);

    // Hidden by hand so that the check below proves the run shows the box again even when it is
    // refused.
    widget("编辑框数据展示")->hide();
    fill({{"10", "3721"}});  // a new top count: the refused run below must still show its scale
    QTest::keyClicks(widget("编辑框最低"), "100");  // selects the custom range
    // The lower bound is filled in and the upper one is still empty, which is the case being
    // refused.
    QTest::mouseClick(widget("按钮定价分析"), Qt::LeftButton);
    waitForAnalysis();
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "自定义区间不能为空！");
    EXPECT_FALSE(widget("编辑框数据展示")->isHidden());
    EXPECT_EQ(chart()->scaleMaximum(), 4000);  // set before the range was looked at

    QTest::keyClicks(widget("编辑框最高"), "50");
    // Choosing five bands leaves the custom range selected. From 100 to 50 the step is (50 - 100)
    // / 5 = -10, so the last band reads 60-50 and no price can fall into any of them.
    widget<QRadioButton>("单选框五等分")->click();
    QTest::mouseClick(widget("按钮定价分析"), Qt::LeftButton);
    waitForAnalysis();
    EXPECT_EQ(summary(),
              "  图形1：有0家共销售件；\r\n  图形2：有0家共销售件；\r\n  图形3：有0家共销售件；\r\n"
              "  图形4：有0家共销售件；\r\n  图形5：有0家共销售件；\r\n");
    for (int bar = 0; bar < 5; ++bar) EXPECT_EQ(chart()->value(bar), 0);
    EXPECT_EQ(chart()->label(4), QStringLiteral("60-50"));
    // No band holds an item: nothing is recommended, no bar stays marked, the box keeps its height.
    for (int bar = 0; bar < 5; ++bar) EXPECT_FALSE(chart()->marked(bar)) << bar;
    EXPECT_EQ(widget("编辑框数据展示")->height(), 80);
}

TEST_F(PriceBandWindowTest, RowsWithoutAnItemAreLeftOut) {
    fill(kWorkedExample);
    // A blank price read as 0 would pull the lowest bound down and move every band; the first
    // label must stay at 12.5.
    fill({{"", ""}, {"", ""}});  // a short page's remaining rows
    ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
    clickTab(2);
    waitForAnalysis();
    EXPECT_EQ(summary(), std::string(kWorkedSummary) + kWorkedRecommendation);
    EXPECT_EQ(chart()->label(0), QStringLiteral("12.5-39.5"));
}

TEST_F(PriceBandWindowTest, EmptyListSaysSoAndEmptiesTheBars) {
    QTest::mouseClick(widget("按钮定价分析"), Qt::LeftButton);
    waitForAnalysis();
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "结果列表是空的，没有可以分析的数据！");
    for (int bar = 0; bar < chart()->barCount(); ++bar) {
        EXPECT_EQ(chart()->label(bar), QString());
        EXPECT_EQ(chart()->value(bar), 0);
    }
    QTest::mouseClick(widget("按钮区间导出"), Qt::LeftButton);  // no band, nothing to export
    ASSERT_EQ(responder.boxes().size(), 2u);
    EXPECT_EQ(responder.boxes()[1].text, "还没有可以导出的价格区间：请先采集，再点击【3】市场定价或“分析”。");
}

// An item listed twice belongs to one band, as its first row says; rows without an ID all count.
TEST_F(PriceBandWindowTest, AnItemListedTwiceCountsOnce) {
    const struct {
        const char *id, *price, *sales;
    } rows[] = {{"11", "10", "40"}, {"12", "10", "20"}, {"11", "10", "40"}, {"", "50", "6"}, {"", "50", "6"}};
    for (const auto& r : rows) {
        const int row = ui().ListInsertRow(Ctl::超级列表框1);
        ui().ListSetCell(Ctl::超级列表框1, row, 2, r.id);
        ui().ListSetCell(Ctl::超级列表框1, row, 4, r.price);
        ui().ListSetCell(Ctl::超级列表框1, row, 5, r.sales);
    }
    QTest::mouseClick(widget("按钮定价分析"), Qt::LeftButton);
    waitForAnalysis();
    // Prices 10 to 50 give bands 8 wide. The first holds 11 and 12 once each, (40 + 20) / 2 = 30;
    // counting 11 twice would give 100 / 3. The last, 42 to 50, includes its upper bound and
    // averages the two rows without an ID: 12 / 2 = 6.
    EXPECT_EQ(chart()->value(0), 30);
    EXPECT_EQ(chart()->value(4), 6);
    EXPECT_EQ(summary().substr(0, summary().find('\r')), "  图形1：有2家共销售60件；");
}
