// How long one search page takes to become its rows, as the collector reads it: the embedded item
// data read as JSON, one item at a time, in every layout the marketplace has used, and in GBK with
// a title whose characters' second bytes are backslashes (read once as bytes, then as GBK).
// Measured beside a plain substring scan for the five field names over the same bytes, the least
// any extraction must do. Then the worst item data the JSON reader meets: far too long, or absurdly
// deep.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "collect/search_items.h"
#include "median_time.h"
#include "sim/market_sim.h"
#include "text/gbk.h"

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

// A page of the simulator in the layout, padded to the size of a heavy live page with more of the
// same markup around the data.
std::string pageIn(sim::PageLayout layout) {
    sim::MarketSim market(1);
    sim::PageQuirks quirks;
    quirks.layouts = {layout};
    market.setPageQuirks(quirks);
    std::string page = market.searchPage("\xC1\xAC\xD2\xC2\xC8\xB9", true, false, 44);  // 44 items
    const std::string tail = page.substr(page.size() - 20000);
    while (page.size() < kPageBytes) page.insert(page.size() - 20, tail);
    return page;
}

// Prints the page's figures; false unless it gave its 44 rows.
bool measure(const char* what, const std::string& page) {
    RegexObject regex;
    std::size_t rows = 0, hits = 0;
    const double read =
        MedianTime<std::micro>(kRounds, [&] { rows = ReadSearchPage(regex, page).items.size(); });
    const double scan = MedianTime<std::micro>(kRounds, [&] { hits = scanFieldNames(page); });
    std::printf("%s: %zu bytes, %zu rows, %zu field names\n", what, page.size(), rows, hits);
    std::printf("  page to rows:                            %8.1f us (median of %d)\n", read, kRounds);
    std::printf("  substring scan for the five field names: %8.1f us\n", scan);
    std::printf("  ratio: %.1f (target: at most 2)\n", read / scan);
    return rows == 44;
}

}  // namespace

int main() {
    bool ok = measure("2014 layout", pageIn(sim::PageLayout::Compact2014));
    ok &= measure("2018 layout", pageIn(sim::PageLayout::Compact2018));
    ok &= measure("2015 layout (pretty-printed)", pageIn(sim::PageLayout::Pretty2015));
    std::string gbk = Utf8ToGbk(pageIn(sim::PageLayout::Compact2014));
    const std::string title = "\"title\":\"";
    gbk.insert(gbk.find(title) + title.size(), Utf8ToGbk("運動誠"));
    ok &= measure("2014 layout in GBK, 運 in a title", gbk);

    // Hostile item data: one object of items past the size limit, and nesting a million deep.
    const std::string item = R"({"nid":"11","view_price":"2.00","view_sales":"3人付款"},)";
    std::string huge = "g_page_config = {\"auctions\":[";
    while (huge.size() < 3 * kMaxItemDataBytes) huge += item;
    huge += item.substr(0, item.size() - 1) + "]};";
    const std::string deep =
        "g_page_config = {\"a\":" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "};";
    RegexObject regex;
    auto measureHostile = [&](const char* what, const std::string& page) {
        std::size_t rows = 1;
        const double ms = MedianTime<std::milli>(5, [&] { rows = ReadSearchPage(regex, page).items.size(); });
        std::printf("%s (%zu bytes): %zu rows in %.1f ms (the regex budget: 1500 ms)\n", what, page.size(),
                    rows, ms);
        return rows == 0;
    };
    ok &= measureHostile("far too long", huge);
    ok &= measureHostile("a million deep", deep);
    return ok ? 0 : 1;
}
