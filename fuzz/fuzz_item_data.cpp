// A search page's embedded item data read as JSON, and the whole page as the collector reads it.
#include "collect/search_items.h"
#include "fuzz_input.h"

using namespace shopvane;

namespace {

bool digitsOnly(const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; }

void checkItems(const std::vector<SearchItem>& items) {
    for (const SearchItem& item : items) {
        FUZZ_CHECK(digitsOnly(item.nid) && digitsOnly(item.sales));
        // Every cell is short, whatever the page holds.
        for (const std::string* cell : {&item.nid, &item.reservePrice, &item.sales, &item.viewPrice})
            FUZZ_CHECK(cell->size() <= kMaxItemFieldBytes);
        FUZZ_CHECK(item.shop.size() <= kMaxShopBytes && item.place.size() <= kMaxShopBytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const std::vector<SearchItem> items = ReadItemData(page).read.items;
    checkItems(items);
    static RegexObject regex;
    const PageItems read = ReadSearchPage(regex, page);
    checkItems(read.items);
    // Whole means the last item has an ID (a price too, though one too long to be a cell is empty).
    FUZZ_CHECK(!read.complete || !read.items.back().nid.empty());
    return 0;
}
