// How long one search page takes to become its rows, as the collector reads it: the embedded item
// data read as JSON, one item at a time, in every layout the marketplace has used, and in GBK with
// a title whose characters' second bytes are backslashes (read once as bytes, then as GBK).
// Today's API's answer of 48 cards too. Measured beside a plain substring scan for the five field
// names over the same bytes, the least any extraction must do. Then the worst item data the JSON reader
// meets: far too long, or absurdly deep.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "collect/delisting_lookup.h"
#include "collect/search_items.h"
#include "collect/today_search.h"
#include "median_time.h"
#include "sim/market_sim.h"
#include "text/gbk.h"

using namespace shopvane;

// Every allocation is counted, so the heap a reading takes at its peak can be told.
namespace {
std::atomic<std::size_t> g_heapLive{0}, g_heapPeak{0};
}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t live = g_heapLive += malloc_usable_size(p);
    for (std::size_t peak = g_heapPeak; live > peak && !g_heapPeak.compare_exchange_weak(peak, live);) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    g_heapLive -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// The heap work takes at its peak beyond what was held before it.
template <typename Work>
std::size_t peakHeapOf(Work&& work) {
    const std::size_t before = g_heapLive;
    g_heapPeak = before;
    work();
    return g_heapPeak - before;
}

constexpr std::size_t kPageBytes = 500 << 10;
constexpr int kRounds = 200;

// The names of the fields the rows are taken from: the embedded item data's, and today's API's.
const std::vector<std::string_view> kItemDataNames = {"\"nid\":\"", "reserve_price\":\"", "pic_url\":\"",
                                                      "view_sales\":\"", "view_price\":\""};
const std::vector<std::string_view> kTodayNames = {
    "\"item_id\":", "\"price\":", "\"priceShow\":", "\"realSales\":", "\"auctionURL\":"};

std::size_t scanFieldNames(const std::string& page, const std::vector<std::string_view>& names) {
    std::size_t hits = 0;
    for (const std::string_view field : names) {
        const char* at = page.data();
        const char* end = page.data() + page.size();
        while ((at = static_cast<const char*>(
                    memmem(at, static_cast<std::size_t>(end - at), field.data(), field.size())))) {
            ++hits;
            at += field.size();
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

// Prints the page's figures; false unless it gave its rows. today: an answer of today's API.
bool measure(const char* what, const std::string& page, std::size_t expectedRows = 44, bool today = false) {
    RegexObject regex;
    auto readRows = [&] {
        return today ? ReadTodayAnswer(page, false).items.size() : ReadSearchPage(regex, page).items.size();
    };
    std::size_t rows = 0, hits = 0;
    const double read = MedianTime<std::micro>(kRounds, [&] { rows = readRows(); });
    const double scan = MedianTime<std::micro>(
        kRounds, [&] { hits = scanFieldNames(page, today ? kTodayNames : kItemDataNames); });
    const std::size_t heap = peakHeapOf(readRows);
    std::printf("%s: %zu bytes, %zu rows, %zu field names\n", what, page.size(), rows, hits);
    std::printf("  page to rows:                            %8.1f us (median of %d)\n", read, kRounds);
    std::printf("  substring scan for the five field names: %8.1f us\n", scan);
    std::printf(
        "  ratio: %.1f (target: at most 2); heap at its peak beyond the page: %zu KB (%.2f x the page)\n",
        read / scan, heap >> 10, static_cast<double>(heap) / static_cast<double>(page.size()));
    return rows == expectedRows;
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
    // Today's API: an answer of 48 cards, one of them no item.
    ok &= measure("today's API, 48 cards",
                  sim::MarketSim(1).todayAnswer("\xC1\xAC\xD2\xC2\xC8\xB9", false, false, 1), 47, true);

    // Answers as large as a search page may be, made of what costs a reader most.
    std::string nids;
    while (nids.size() < kMaxSearchPageBytes) nids += "\"nid\":\"1\"";
    ok &= measure("a page of \"nid\":\"1\" texts", nids, 0);
    std::string empties = "<script>g_page_config = {\"auctions\":[{}";
    while (empties.size() < kMaxSearchPageBytes - 16) empties += ",{}";
    ok &= measure("item data of empty objects", empties + "]};</script>", 0);

    // An item page as long as it may be, its time at the end, beside a plain search for the marker.
    std::string itemPage = Utf8ToGbk("<p>宝贝描述 &amp; 详情 ends starts &ends= </p>\n");
    while (itemPage.size() < kMaxItemPageBytes - 100) itemPage += itemPage.substr(0, 64);
    itemPage += "&ends=1416477429000&starts=1415872629000";
    std::string time;
    const double find = MedianTime<std::milli>(20, [&] { time = TimeFromItemPage(itemPage); });
    std::size_t markers = 0;  // every "&ends=", as the search pages' scan counts every field name
    const double scan = MedianTime<std::milli>(20, [&] {
        markers = 0;
        for (const char* at = itemPage.data();
             (at = static_cast<const char*>(
                  memmem(at, static_cast<std::size_t>(itemPage.data() + itemPage.size() - at), "&ends=", 6)));
             at += 6)
            ++markers;
    });
    std::printf(
        "item page of %zu bytes, the time at its end after %zu other markers: found in %.1f ms; substring "
        "scan %.1f ms; ratio %.1f (target: at most 2)\n",
        itemPage.size(), markers - 1, find, scan, find / scan);
    ok &= TimeFromItemPage(itemPage) == "2014-11-20 17:57:09";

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
