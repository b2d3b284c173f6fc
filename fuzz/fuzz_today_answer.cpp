// An answer of today's search API, as the collector reads it, for the whole market and for Tmall.
#include "collect/today_search.h"
#include "fuzz_input.h"

using namespace shopvane;

namespace {

bool digitsOnly(const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const TodayAnswer all = ReadTodayAnswer(body, false);
    FUZZ_CHECK(all.items.size() <= kMaxPageItems);
    FUZZ_CHECK(all.verdict == TodayVerdict::Items || all.items.empty());
    for (const SearchItem& item : all.items) {
        FUZZ_CHECK(!item.nid.empty() && digitsOnly(item.nid) && digitsOnly(item.sales));
        // Every cell is short, whatever the answer holds (GBK may be shorter than UTF-8, never longer).
        for (const std::string* cell : {&item.nid, &item.reservePrice, &item.sales, &item.viewPrice})
            FUZZ_CHECK(cell->size() <= kMaxItemFieldBytes);
        FUZZ_CHECK(item.shop.size() <= kMaxShopBytes && item.place.size() <= kMaxShopBytes);
    }
    for (const std::string* state : {&all.next.sourceS, &all.next.bcoffset, &all.next.ntoffset})
        FUZZ_CHECK(state->size() <= kMaxItemFieldBytes);
    // Tmall's items are some of all the items, in the same order.
    const TodayAnswer tmall = ReadTodayAnswer(body, true);
    FUZZ_CHECK(tmall.verdict == all.verdict && tmall.items.size() <= all.items.size());
    FUZZ_CHECK(RealSalesCount(body.substr(0, 256)).size() <= 256 + 8);
    return 0;
}
