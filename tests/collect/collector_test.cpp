/*
 * Pins the arithmetic that gives each result page its own block of list rows.
 */
#include <gtest/gtest.h>

#include "collect/collector.h"

using namespace shopvane;

TEST(RowSlots, FollowTheBlockFormula) {
    EXPECT_EQ(RowsForRun(true, 3), 136);
    EXPECT_EQ(RowsForRun(false, 3), 132);
    EXPECT_EQ(RowsForRun(true, 1), 48);
    EXPECT_EQ(RowNumber(0, true, 2, 1), 49);
    // With true, page 1 takes 48 rows and later pages 44, so 48 + 44 + 1 = 93.
    EXPECT_EQ(RowNumber(0, true, 3, 1), 93);
    EXPECT_EQ(RowNumber(0, false, 2, 1), 45);
    EXPECT_EQ(RowNumber(10, false, 1, 1), 11);
}
