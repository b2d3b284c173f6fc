#pragma once

#include <string>
#include <vector>

namespace shopvane::testing {

// Four items whose price bands are worked out by hand: the analysis and its window agree with it.
using Rows = std::vector<std::vector<std::string>>;
inline const Rows kWorkedExample = {{"12.5", "200"}, {"30", "40"}, {"99", "15"}, {"150", "5"}};
inline const char* const kWorkedSummary =
    "  图形1：有2家共销售240件；\r\n  图形2：有0家共销售件；\r\n  图形3：有0家共销售件；\r\n"
    "  图形4：有1家共销售15件；\r\n  图形5：有1家共销售5件；\r\n";
// Its recommendation: the counts are capped at 40 (the 95th percentile of four counts is their
// third), whose mean is 25; band 1 scores (40 + 40 + 3 x 25) / 5 = 31, band 4 (15 + 75) / 4 and
// band 5 (5 + 75) / 4.
inline const char* const kWorkedRecommendation =
    "  推荐价格区间：12.5-39.5\r\n  共2件，平均每件销售120件；\r\n";

}  // namespace shopvane::testing
