/*
 * Checks the price analysis on short lists worked out by hand. Rows of price and sales count, both
 * as text, go through ScanPrices for the range; ComputeBands cuts that range into bands and
 * AdviseBands ranks them, and the summary, recommendation and table texts are made from the
 * results. AdviseBands gets the bands without the rows, so they must carry what the capped scores
 * need. A change to the band width or the cap therefore shifts ranks and table cells as well.
 */
#include <gtest/gtest.h>

#include <functional>

#include "analysis/price_bands.h"
#include "price_bands_example.h"
#include "support/fixtures.h"
#include "text/text.h"

using namespace shopvane;
using shopvane::testing::kWorkedExample;
using shopvane::testing::kWorkedSummary;
using shopvane::testing::Utf8Cells;

namespace {

std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

}  // namespace

TEST(PriceBands, WorkedExample) {
    const PriceRange range = ScanPrices(kWorkedExample);
    EXPECT_EQ(range.low, "12.5");
    EXPECT_EQ(range.high, "150");
    EXPECT_EQ(range.topSales, "200");
    EXPECT_EQ(AxisMaximum(range.topSales), 250);
    // The width is a whole number: (150 - 12.5) / 5 = 27.5 is cut to 27, so the lower bounds run
    // 12.5, 39.5, 66.5, 93.5, 120.5. The last band ends at the given high, 150, and is wider.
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
    // The width is 10, and 20 counts in 20-30: a lower bound belongs to its band, an upper bound
    // only in the last.
    EXPECT_EQ(bands[1].count, 0);
    EXPECT_EQ(bands[2].count, 1);
    EXPECT_EQ(bands[4].count, 1);
    // Every price above 10000: the low stays "10000".
    EXPECT_EQ(ScanPrices({{"12000", "1"}, {"15000", "2"}}).low, "10000");
    // Custom range 100 to 50: negative width, five empty bands.
    bands = ComputeBands(kWorkedExample, "100", "50", 5);
    for (const PriceBand& band : bands) EXPECT_EQ(band.count, 0);
    // (50 - 100) / 5 = -10, so the bounds step down from 100 and no price fits between them.
    EXPECT_EQ(bands[0].upper, "90");
    EXPECT_EQ(bands[4].lower + "-" + bands[4].upper, "60-50");
    // Bounds typed as letters read as 0.
    bands = ComputeBands(kWorkedExample, "abc", "100", 5);
    EXPECT_EQ(bands[0].lower, "0");
}

TEST(PriceBands, AxisMaximum) {
    // From two digits on, the maximum is the next multiple of half the leading digit's unit,
    // strictly above the count: 3421 gives 3500, but 3500 itself gives 4000. One digit, zero or no
    // text gives 10.
    const std::pair<const char*, int> cases[] = {{"3721", 4000}, {"3421", 3500}, {"3500", 4000}, {"200", 250},
                                                 {"95", 100},    {"50", 55},     {"10", 15},     {"9", 10},
                                                 {"", 10},       {"0", 10}};
    for (const auto& [top, maximum] : cases) EXPECT_EQ(AxisMaximum(top), maximum) << top;
    EXPECT_EQ(AxisMaximum(Gbk("３７２１")), 4000);  // full-width digits fold first
    EXPECT_EQ(SplitCharacters(Gbk("a价1")), (std::vector<std::string>{"a", Gbk("价"), "1"}));
}

namespace {

// count items priced at price, each with the same sales count.
void addItems(shopvane::testing::Rows& rows, const char* price, int count, const char* sales) {
    for (int i = 0; i < count; ++i) rows.push_back({price, sales});
}

}  // namespace

// Bands of 0-20, 20-40, ... 80-100 whose recommendation is worked out by hand, with the guard of
// the listing slots: counts capped at the 95th percentile, (capped sum + 3 x mean) / (items + 3).
TEST(PriceBands, RecommendsTheBestBandAgainstTinySamples) {
    const struct {
        const char* what;
        std::function<void(shopvane::testing::Rows&)> fill;
        std::vector<int> ranks;  // per band; 0 for an empty one
        int best;
    } cases[] = {
        {"the worked example", [](auto& rows) { rows = kWorkedExample; }, {1, 0, 0, 2, 3}, 0},
        {"one item with a huge count does not win: it counts as the cap, 500",
         [](auto& rows) {
             // The cap is the 11th of 12 counts, 500, and the capped mean 4000 / 12 = 333.3. Band
             // 1 scores (500 + 1000) / 4 = 375, band 3 (3000 + 1000) / 9 = 444.4, band 5 (500 +
             // 1000) / 8 = 187.5.
             addItems(rows, "10", 1, "100000");
             addItems(rows, "50", 6, "500");
             addItems(rows, "90", 5, "100");
         },
         {2, 0, 1, 0, 3},
         2},
        {"a tie shares its rank; the lower band is recommended",
         [](auto& rows) {
             // The cap is 60 and the mean 50: both leading bands score (240 + 150) / 7 = 55.7,
             // band 5 (20 + 150) / 5 = 34. Rank 2 is skipped after the tie.
             addItems(rows, "30", 4, "60");
             addItems(rows, "70", 4, "60");
             addItems(rows, "90", 2, "10");
         },
         {0, 1, 0, 1, 3},
         1},
        {"no band holds an item", [](auto&) {}, {0, 0, 0, 0, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shopvane::testing::Rows rows;
        c.fill(rows);
        // Only the worked example has band 0 as its best, which selects its own range here;
        // another case with best 0 would get that range too.
        const bool worked = c.best == 0;
        const auto bands = worked ? ComputeBands(rows, "12.5", "150", 5) : ComputeBands(rows, "0", "100", 5);
        const BandAdvice advice = AdviseBands(bands);
        EXPECT_EQ(advice.rank, c.ranks);
        EXPECT_EQ(advice.best, c.best);
    }
    const auto bands = ComputeBands(kWorkedExample, "12.5", "150", 5);
    const BandAdvice advice = AdviseBands(bands);
    EXPECT_EQ(U(RecommendationLines(bands[0])),
              "  推荐价格区间：12.5-39.5\r\n  共2件，平均每件销售120件；\r\n");
    // Total and mean stay uncapped, 240 and 120; only the score, 31, uses the capped counts.
    EXPECT_EQ(Utf8Cells(BandTableRow(1, bands[0], advice)),
              (std::vector<std::string>{"1", "12.5-39.5", "2", "240", "120", "31", "1"}));
    const std::vector<std::string> empty = Utf8Cells(BandTableRow(2, bands[1], advice));
    EXPECT_EQ(empty, (std::vector<std::string>{"2", "39.5-66.5", "0", "", "", "", ""}));
    EXPECT_EQ(BandTableColumns().size(), empty.size());
}
