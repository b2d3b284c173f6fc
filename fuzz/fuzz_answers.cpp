// Everything cut out of an outside answer: both time services, the item page (lookup and single
// item query), the release page and a search page.
#include "collect/delisting_lookup.h"
#include "collect/search_items.h"
#include "fuzz_input.h"
#include "text/datetime.h"
#include "tools/item_time_query.h"
#include "tools/update_check.h"

using namespace shopvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    (void)TimeFromService1(page);
    (void)TimeFromService2(page);
    const std::string time = TimeFromItemPage(page);
    FUZZ_CHECK(!time.empty());  // thirteen digits or the epoch-zero text, never nothing
    const std::string result = ItemTimeText(page);
    FUZZ_CHECK(result.empty() || result.find(':') != std::string::npos);
    (void)ReleaseVersion(page);
    static RegexObject regex;  // one object, as the collector keeps one: its pattern compiles once
    for (const SearchItem& item : ExtractItems(regex, page))
        FUZZ_CHECK(item.nid.find_first_not_of("0123456789") == std::string::npos &&
                   item.sales.find_first_not_of("0123456789") == std::string::npos);
    return 0;
}
