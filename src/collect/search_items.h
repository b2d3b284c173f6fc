#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/regex_object.h"

namespace shopvane {

// One item of a search result page, as the page writes it (GBK).
struct SearchItem {
    std::string nid;           // group 1: digits of "nid"
    std::string reservePrice;  // group 2: the fixed price
    std::string picUrl;        // group 3: only checked by the page retry test
    std::string sales;         // group 4: the count "view_sales" stands for (SalesCount)
    std::string viewPrice;     // group 5: the promotional price
    friend bool operator==(const SearchItem&, const SearchItem&) = default;
};

// An ID, a price or a sales count is a few characters; a longer value is no value (it would
// become a cell).
inline constexpr std::size_t kMaxItemFieldBytes = 64;

// Cuts one item out of the embedded item data: the nearest following fields nid, reserve_price,
// pic_url, view_sales and view_price.
inline constexpr std::string_view kItemPattern =
    R"re(\"nid\":\"(\d*)\"[\S\s]*?reserve_price\":\"([\S\s]*?)\"[\S\s]*?pic_url\":\"([\S\s]*?)\"[\S\s]*?view_sales\":\"(\d*)[\S\s]*?view_price\":\"([\S\s]*?)\")re";

// The count a sales text stands for, as decimal digits: "5326人付款" 5326, "300+人付款" 300,
// "2.0万+人付款" and "2万人付款" 20000 (万, ten thousand, in GBK, in UTF-8 or escaped as \u4e07).
// Otherwise the leading digits; empty without them.
std::string SalesCount(std::string_view text);

// Every item of a page, in page order, searched with the given object: the item pattern over each
// item's piece, field by field where the pattern does not match.
std::vector<SearchItem> ExtractItems(RegexObject& regex, std::string_view page);

// Embedded item data longer than this is not the marketplace's (a page's is a few hundred KB).
inline constexpr std::size_t kMaxItemDataBytes = 8u << 20;
// Nesting deeper than this is not the marketplace's either (its item data is about eight deep).
inline constexpr int kMaxItemDataDepth = 64;

// Every item of the page's embedded item data, read as JSON whatever its spacing, escapes and
// field order: the first "auctions" array's objects, in page order. The data is the first object
// assigned to g_page_config that is whole JSON within the limits above and holds that array, or a
// page that is such an object alone; without one, no items. In item_data.cpp.
std::vector<SearchItem> ReadItemData(std::string_view page);

// A page's items as the collector takes them.
struct PageItems {
    std::vector<SearchItem> items;
    // The last item has what its layout gives: all five fields where the item pattern read the
    // page, an ID and a promotional price where the item data was read as JSON.
    bool complete = false;
};

// The item pattern first, and where it matches no item the embedded item data read as JSON.
PageItems ReadSearchPage(RegexObject& regex, std::string_view page);

}  // namespace shopvane
