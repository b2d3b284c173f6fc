#include <QRadioButton>

#include "analysis/price_bands.h"
#include "app/bar_chart.h"
#include "support/window_fixture.h"

using namespace shopvane;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

using Rows = std::vector<std::vector<std::string>>;
const Rows kWorkedExample = {{"12.5", "200"}, {"30", "40"}, {"99", "15"}, {"150", "5"}};
const char* const kWorkedSummary =
    "  图形1：有2家共销售240件；\r\n  图形2：有0家共销售件；\r\n  图形3：有0家共销售件；\r\n"
    "  图形4：有1家共销售15件；\r\n  图形5：有1家共销售5件；\r\n";

std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

}  // namespace

TEST(PriceBands, WorkedExample) {
    const PriceRange range = ScanPrices(kWorkedExample);
    EXPECT_EQ(range.low, "12.5");
    EXPECT_EQ(range.high, "150");
    EXPECT_EQ(range.topSales, "200");
    EXPECT_EQ(AxisMaximum(range.topSales), 250);
    const auto bands = ComputeBands(kWorkedExample, range.low, range.high, 5);
    const struct {
        const char *lower, *upper;
        int count;
        const char* total;
        double mean;
    } expected[] = {{"12.5", "39.5", 2, "240", 120},
                    {"39.5", "66.5", 0, "", 0},
                    {"66.5", "93.5", 0, "", 0},
                    {"93.5", "120.5", 1, "15", 15},
                    {"120.5", "150", 1, "5", 5}};
    ASSERT_EQ(bands.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(bands[i].lower, expected[i].lower) << i;
        EXPECT_EQ(bands[i].upper, expected[i].upper) << i;
        EXPECT_EQ(bands[i].count, expected[i].count) << i;
        EXPECT_EQ(bands[i].total, expected[i].total) << i;
        EXPECT_EQ(bands[i].mean, expected[i].mean) << i;
    }
    EXPECT_EQ(U(SummaryLine(1, bands[0])), "  图形1：有2家共销售240件；\r\n");
    EXPECT_EQ(U(SummaryLine(2, bands[1])), "  图形2：有0家共销售件；\r\n");
}

TEST(PriceBands, EdgesOfTheRange) {
    // All prices equal: width 0, every item in the last band, whose upper bound is the text.
    auto bands = ComputeBands({{"20", "3"}, {"20.00", "4"}}, "20", "20.00", 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bands[static_cast<std::size_t>(i)].count, 0);
    EXPECT_EQ(bands[0].lower + "-" + bands[0].upper, "20-20");
    EXPECT_EQ(bands[4].lower + "-" + bands[4].upper, "20-20.00");
    EXPECT_EQ(bands[4].count, 2);
    EXPECT_EQ(bands[4].total, "7");
    // A price on the boundary between bands 2 and 3 belongs to band 3; the highest price to the last.
    bands = ComputeBands({{"0", "1"}, {"20", "1"}, {"50", "1"}}, "0", "50", 5);
    EXPECT_EQ(bands[1].count, 0);
    EXPECT_EQ(bands[2].count, 1);
    EXPECT_EQ(bands[4].count, 1);
    // Every price above 10000: the low stays "10000".
    EXPECT_EQ(ScanPrices({{"12000", "1"}, {"15000", "2"}}).low, "10000");
    // Custom range 100 to 50: negative width, five empty bands.
    bands = ComputeBands(kWorkedExample, "100", "50", 5);
    for (const PriceBand& band : bands) EXPECT_EQ(band.count, 0);
    EXPECT_EQ(bands[0].upper, "90");
    EXPECT_EQ(bands[4].lower + "-" + bands[4].upper, "60-50");
    // Bounds typed as letters read as 0.
    bands = ComputeBands(kWorkedExample, "abc", "100", 5);
    EXPECT_EQ(bands[0].lower, "0");
}

TEST(PriceBands, AxisMaximum) {
    const std::pair<const char*, int> cases[] = {{"3721", 4000}, {"3421", 3500}, {"3500", 4000}, {"200", 250},
                                                 {"95", 100},    {"50", 55},     {"10", 15},     {"9", 10},
                                                 {"", 10},       {"0", 10}};
    for (const auto& [top, maximum] : cases) EXPECT_EQ(AxisMaximum(top), maximum) << top;
    EXPECT_EQ(AxisMaximum(Gbk("３７２１")), 4000);  // full-width digits fold first
    EXPECT_EQ(SplitCharacters(Gbk("a价1")), (std::vector<std::string>{"a", Gbk("价"), "1"}));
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
