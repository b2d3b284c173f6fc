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

}  // namespace shopvane::testing
