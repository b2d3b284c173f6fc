#include <QRadioButton>

#include "analysis/listing_time.h"
#include "analysis/price_bands.h"
#include "app/bar_chart.h"
#include "app/list_model.h"
#include "price_bands_example.h"
#include "support/window_fixture.h"

using namespace shopvane;
using shopvane::testing::kWorkedExample;
using shopvane::testing::kWorkedSummary;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

}  // namespace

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

namespace {

class PriceBandWindowTest : public WindowTest {
protected:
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
        QTest::qWait(20);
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
    ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
    clickTab(2);
    waitForAnalysis();
    EXPECT_EQ(summary(), kWorkedSummary);
    EXPECT_EQ(chart()->barCount(), 5);
    EXPECT_EQ(chart()->label(0), QStringLiteral("12.5-39.5"));
    EXPECT_EQ(chart()->value(0), 120);
    EXPECT_EQ(chart()->label(4), QStringLiteral("120.5-150"));
    EXPECT_EQ(chart()->value(4), 5);
    EXPECT_EQ(chart()->scaleMaximum(), 250);
    EXPECT_EQ(chart()->hint(0), QStringLiteral("价格12.5-39.5：2件宝贝，平均付款数120"));
    EXPECT_EQ(widget("编辑框数据展示")->height(), 80);
}

TEST_F(PriceBandWindowTest, TenBandsAndTheCustomRange) {
    fill(kWorkedExample);
    widget<QRadioButton>("单选框十等分")->click();
    QTest::mouseClick(widget("按钮定价分析"), Qt::LeftButton);  // the button does not wait for the collection
    waitForAnalysis();
    EXPECT_NE(summary().find("图形10"), std::string::npos);
    EXPECT_EQ(widget("编辑框数据展示")->height(), 160);
    EXPECT_EQ(chart()->barCount(), 10);

    widget("编辑框数据展示")->hide();
    fill({{"10", "3721"}});  // a new top count: the refused run below must still show its scale
    QTest::keyClicks(widget("编辑框最低"), "100");  // selects the custom range
    QTest::mouseClick(widget("按钮定价分析"), Qt::LeftButton);
    waitForAnalysis();
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "自定义区间不能为空！");
    EXPECT_FALSE(widget("编辑框数据展示")->isHidden());
    EXPECT_EQ(chart()->scaleMaximum(), 4000);  // set before the range was looked at

    QTest::keyClicks(widget("编辑框最高"), "50");
    widget<QRadioButton>("单选框五等分")->click();
    QTest::mouseClick(widget("按钮定价分析"), Qt::LeftButton);
    waitForAnalysis();
    EXPECT_EQ(summary(),
              "  图形1：有0家共销售件；\r\n  图形2：有0家共销售件；\r\n  图形3：有0家共销售件；\r\n"
              "  图形4：有0家共销售件；\r\n  图形5：有0家共销售件；\r\n");
    for (int bar = 0; bar < 5; ++bar) EXPECT_EQ(chart()->value(bar), 0);
    EXPECT_EQ(chart()->label(4), QStringLiteral("60-50"));
}

TEST_F(PriceBandWindowTest, RowsWithoutAnItemAreLeftOut) {
    fill(kWorkedExample);
    fill({{"", ""}, {"", ""}});  // a short page's remaining rows
    ui().WriteText(Ctl::标签是否结束, Gbk("已结束"));
    clickTab(2);
    waitForAnalysis();
    EXPECT_EQ(summary(), kWorkedSummary);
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
    EXPECT_EQ(chart()->value(0), 30);
    EXPECT_EQ(chart()->value(4), 6);
    EXPECT_EQ(summary().substr(0, summary().find('\r')), "  图形1：有2家共销售60件；");
}
