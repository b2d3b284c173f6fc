/*
 * Hand-made collections are compared in pairs, or summed up singly, and the results checked
 * against values worked out by hand. Each case builds its rows with the small helpers below, wraps
 * them as a kept collection with a start time, and passes that straight to the function under
 * test, so no window, store or network takes part. The start times matter only where growth per
 * day is worked out. Texts go in as GBK and are turned into UTF-8 before they are compared with
 * the literals.
 */
#include <gtest/gtest.h>

#include "history/history_tab.h"
#include "support/fixtures.h"
#include "text/text.h"

using namespace shopvane;
using shopvane::testing::Utf8Cells;

namespace {

// A result row: number, page, ID, fixed price, promotional price, paid count, delisting, address.
std::vector<std::string> row(const std::string& id, const std::string& price, const std::string& sales) {
    // The fixed price stays blank, so a price in a result can only have come from the promotional
    // column. An empty ID also gets an empty address.
    return {"1", "1", id, "", price, sales, "", id.empty() ? "" : "https://item/" + id};
}

// Every collection gets the same keyword; what a case varies is the start time and the rows.
KeptCollection kept(const std::string& started, std::vector<std::vector<std::string>> rows) {
    KeptCollection c;
    c.record.keyword = Gbk("连衣裙");
    c.record.started = started;
    c.rows = std::move(rows);
    return c;
}

std::vector<std::vector<std::string>> utf8Rows(const Table& table) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& cells : table.rows) rows.push_back(Utf8Cells(cells));
    return rows;
}

TEST(ComparisonTable, FollowsEachItemFromTheOlderCollectionToTheNewer) {
    const KeptCollection older = kept(
        "2026-12-01 08:00:00", {row("A", "10.00", "100"), row("B", "20.00", "50"), row("C", "30.00", "5"),
                                // listed twice: the first row is the item's
                                row("A", "99.00", "1"), row("", "5.00", "7")});
    const KeptCollection newer =
        kept("2026-12-03 08:00:00", {row("A", "10", "130"), row("B", "18.00", "50"), row("D", "40.00", "1")});
    const Table table = ComparisonTable(older, newer);
    ASSERT_EQ(table.columns.size(), 8u);
    // The newer collection's items come first, in its own order, then those found only in the
    // older one. The row without an ID yields nothing, and "10.00" against "10" is no change of
    // price.
    const std::vector<std::vector<std::string>> expected = {
        {"A", "", "10.00", "10", "100", "130", "15", "https://item/A"},  // 30 more over two days
        {"B", "改价", "20.00", "18.00", "50", "50", "0", "https://item/B"},
        {"D", "新增", "", "40.00", "", "1", "", "https://item/D"},
        {"C", "消失", "30.00", "", "5", "", "", "https://item/C"},
    };
    EXPECT_EQ(utf8Rows(table), expected);
}

TEST(ComparisonTable, APriceThatIsNoNumberChangesNothing) {
    // A change is marked only when both sides read as prices and differ: 59.00 against 29.50 is
    // one, with spaces around the currency sign allowed, while a blank or a worded price on either
    // side marks none.
    const struct {
        std::string before, after;
        const char* change;
    } cases[] = {
        {Gbk("￥59.00"), "59", ""},
        {Gbk("￥59.00"), Gbk(" ￥ 29.50"), "改价"},
        {"59.00", "", ""},
        {"", "50.00", ""},
        {Gbk("¥59.00"), "59.00", ""},
        {Gbk("面议"), "10", ""},
        {"$5", "5.00", ""},
        {".5", "0.50", ""},
    };
    for (const auto& c : cases) {
        const Table table = ComparisonTable(kept("2026-12-01 08:00:00", {row("A", c.before, "1")}),
                                            kept("2026-12-02 08:00:00", {row("A", c.after, "1")}));
        ASSERT_EQ(table.rows.size(), 1u);
        EXPECT_EQ(GbkToUtf8(table.rows[0][kCompareChange]), c.change) << c.before << " -> " << c.after;
    }
}

TEST(ComparisonTable, GivesNoDailyGrowthWithoutTheDaysOrTheCounts) {
    // The newer count is 102 throughout, and growth is the difference divided by the days between
    // the starts: over four days, 2 / 4 = 0.5 and -8 / 4 = -2.
    const struct {
        const char* olderStart;
        const char* newerStart;
        const char* oldSales;
        const char* growth;
    } cases[] = {
        {"2026-12-01 08:00:00", "2026-12-01 08:30:00", "100", ""},    // half an hour apart
        {"2026-12-01 08:00:00", "2026-12-01 09:00:00", "100", "48"},  // an hour: 2 sales = 48 a day
        {"2026-12-02 08:00:00", "2026-12-01 08:00:00", "100", ""},    // the newer one started first
        {"2026-12-01 08:00:00", "2026-12-02 08:00:00", "", ""},       // no count the first time
        {"2026-12-01 08:00:00", "2026-12-05 08:00:00", "100", "0.5"},
        {"2026-12-01 08:00:00", "2026-12-05 08:00:00", "110", "-2"},  // the 30-day count fell
    };
    for (const auto& c : cases) {
        const Table table = ComparisonTable(kept(c.olderStart, {row("A", "1", c.oldSales)}),
                                            kept(c.newerStart, {row("A", "1", "102")}));
        ASSERT_EQ(table.rows.size(), 1u);
        EXPECT_EQ(table.rows[0][kCompareGrowth], c.growth) << c.olderStart << " -> " << c.newerStart;
    }
}

TEST(TrendPoint, CountsEachItemOnceWithItsMedianPriceAndItsPaidCounts) {
    // The second row of A and the row without an ID are left out: prices 10, 20 and 30 have the
    // median 20, and the counts 10 + 5 make 15, the blank one adding nothing.
    const TrendPoint odd = TrendPointOf(
        kept("2026-12-01 08:00:00", {row("A", "30", "10"), row("B", "10", "5"), row("C", "20", ""),
                                     row("A", "1000", "999"), row("", "1", "1")}));
    EXPECT_EQ(odd.started, "2026-12-01 08:00:00");
    EXPECT_EQ(odd.items, 3);
    EXPECT_DOUBLE_EQ(odd.medianPrice, 20);
    EXPECT_DOUBLE_EQ(odd.totalSales, 15);

    // Four prices remain, so the median is the mean of the middle two, (20 + 30) / 2. C still
    // counts as an item, and its 3 is in the total.
    const TrendPoint even =
        TrendPointOf(kept("", {row("A", "30", "1"), row("B", "10", "2"), row("C", "", "3"),
                               row("D", "20", "4"), row("E", "40", "5")}));
    EXPECT_EQ(even.items, 5);
    EXPECT_DOUBLE_EQ(even.medianPrice, 25);  // an item without a price has none to put in the middle
    EXPECT_DOUBLE_EQ(even.totalSales, 15);

    // With no rows there is no middle price to take, and the median is 0.
    const TrendPoint empty = TrendPointOf(kept("", {}));
    EXPECT_EQ(empty.items, 0);
    EXPECT_DOUBLE_EQ(empty.medianPrice, 0);
}

}  // namespace
