// How long one search page takes to become its rows: GBK to Unicode, the item pattern, the groups
// back to GBK. Measured beside a plain substring scan for the five field names over the same
// bytes, the least any extraction must do.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "collect/search_items.h"
#include "median_time.h"
#include "sim/market_sim.h"

using namespace shopvane;

namespace {

constexpr std::size_t kPageBytes = 500 << 10;
constexpr int kRounds = 200;

std::size_t scanFieldNames(const std::string& page) {
    static const char* const kFields[] = {"\"nid\":\"", "reserve_price\":\"", "pic_url\":\"",
                                          "view_sales\":\"", "view_price\":\""};
    std::size_t hits = 0;
    for (const char* field : kFields) {
        const std::size_t n = std::strlen(field);
        const char* at = page.data();
        const char* end = page.data() + page.size();
        while ((at = static_cast<const char*>(memmem(at, static_cast<std::size_t>(end - at), field, n)))) {
            ++hits;
            at += n;
        }
    }
    return hits;
}

}  // namespace

int main() {
    sim::MarketSim market(1);
    std::string page = market.searchPage("\xC1\xAC\xD2\xC2\xC8\xB9", true, false, 44);  // 44 items
    // Pad to the size of a heavy live page with more of the same markup around the data.
    const std::string tail = page.substr(page.size() - 20000);
    while (page.size() < kPageBytes) page.insert(page.size() - 20, tail);

    RegexObject regex;
    std::size_t rows = 0, hits = 0;
    const double pattern = MedianTime<std::micro>(kRounds, [&] { rows = ExtractItems(regex, page).size(); });
    const double scan = MedianTime<std::micro>(kRounds, [&] { hits = scanFieldNames(page); });
    std::printf("search page: %zu bytes, %zu rows, %zu field names\n", page.size(), rows, hits);
    std::printf("page to rows (GBK->Unicode, item pattern, groups->GBK): %8.1f us (median of %d)\n", pattern,
                kRounds);
    std::printf("substring scan for the five field names:               %8.1f us\n", scan);
    std::printf("ratio: %.1f (target: at most 5)\n", pattern / scan);
    return rows == 44 ? 0 : 1;
}
