#include <gtest/gtest.h>

#include "analysis/price_bands.h"
#include "price_bands_example.h"
#include "text/text.h"

using namespace shopvane;
using shopvane::testing::kWorkedExample;
using shopvane::testing::kWorkedSummary;

namespace {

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
