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
    // Besides the five, and never part of a page's completeness: the shop (its name, or its
    // seller's nick where the page names no shop), where it ships from, and whether the page lists
    // it as a paid ad. Read from whole item data only: a page's pieces (from one "nid" to the next)
    // hold the next item's shop where the item data names it before the ID, so the pattern's
    // reading leaves them empty rather than give an item another's.
    std::string shop{}, place{};
    bool ad = false;
    friend bool operator==(const SearchItem&, const SearchItem&) = default;
};

// An ID, a price or a sales count is a few characters; a longer value is no value (it would
// become a cell).
inline constexpr std::size_t kMaxItemFieldBytes = 64;
// A shop's name or a place is a few words: 40 Chinese characters at most, as UTF-8.
inline constexpr std::size_t kMaxShopBytes = 120;

// Cuts one item out of the embedded item data: the nearest following fields nid, reserve_price,
// pic_url, view_sales and view_price.
inline constexpr std::string_view kItemPattern =
    R"re(\"nid\":\"(\d*)\"[\S\s]*?reserve_price\":\"([\S\s]*?)\"[\S\s]*?pic_url\":\"([\S\s]*?)\"[\S\s]*?view_sales\":\"(\d*)[\S\s]*?view_price\":\"([\S\s]*?)\")re";

// The count a sales text stands for, as decimal digits: "5326人付款" 5326, "300+人付款" 300,
// "2.0万+人付款" and "2万人付款" 20000 (万, ten thousand, in GBK, in UTF-8 or escaped as \u4e07).
// Otherwise the leading digits; empty without them.
std::string SalesCount(std::string_view text);

// A page lists 36 to 60 items and a few ads; a reading stops after this many items, and the item
// pattern after this many mentions of "nid", whatever else the page holds.
inline constexpr std::size_t kMaxPageItems = 1000;
inline constexpr std::size_t kMaxItemMentions = 4 * kMaxPageItems;

// The fields the item pattern reads, as bits: which of them an item's data carries, and which hold
// text (the ID its digits).
inline constexpr unsigned kNidField = 1, kReservePriceField = 2, kPicUrlField = 4, kSalesField = 8,
                          kPriceField = 16;

// Each field as the page names it (in any case), the cell it fills and its bit.
struct ItemFieldName {
    std::string_view name;
    std::string SearchItem::*cell;
    unsigned bit;
};
inline constexpr ItemFieldName kItemFields[] = {
    {"nid", &SearchItem::nid, kNidField},
    {"reserve_price", &SearchItem::reservePrice, kReservePriceField},
    {"pic_url", &SearchItem::picUrl, kPicUrlField},
    {"view_sales", &SearchItem::sales, kSalesField},
    {"view_price", &SearchItem::viewPrice, kPriceField}};

// A page's items as the collector takes them.
struct PageItems {
    std::vector<SearchItem> items;
    // The page came whole: its last item has an ID, a promotional price and text in every other
    // field that the page's items carry. One rule for both readings: a 2018 page carries no fixed price, and
    // a sales text such as "月销300+" is text, though it counts nothing.
    bool complete = false;
};

// Field marks of a page's items and of its last item, and the rule above.
struct FieldMarks {
    unsigned carried = 0;     // by any item of the page
    unsigned lastFilled = 0;  // by the last item
    bool complete() const {
        return (lastFilled & kNidField) && (lastFilled & kPriceField) && (carried & ~lastFilled) == 0;
    }
};

// The item pattern over each item's piece of the page (from its "nid" to the next, names in any
// case), in page order; a piece the pattern does not match is read field by field. Where it is not
// known where the item data lies, as here, a piece without a promotional price is no item (an index
// of IDs, a script's "nid").
std::vector<SearchItem> ExtractItems(RegexObject& regex, std::string_view page);

// Embedded item data longer than this is not the marketplace's (a page's is a few hundred KB).
inline constexpr std::size_t kMaxItemDataBytes = 8u << 20;
// Nesting deeper than this is not the marketplace's either (its item data is about eight deep),
// nor are more values and names than this (a saved page holds 8,000 to 11,000): past it the reading
// stops, so data of millions of empty objects costs no more than a real page.
inline constexpr int kMaxItemDataDepth = 64;
inline constexpr std::size_t kMaxItemDataValues = 64'000;

// What a reading of the embedded item data found.
struct ItemData {
    PageItems read;
    // The data is whole JSON within the limits above and holds an "auctions" array.
    bool whole = false;
    // The page's bytes from the first "auctions" array's start to its end, or to where the data
    // broke off; empty when the reading reached no such array.
    std::string_view auctions;
};

// The page's embedded item data read as JSON, whatever its spacing, escapes, field order and the
// case of its names: each object of the first "auctions" array that names an ID ("nid") is an
// item, in page order, up to kMaxPageItems. The data is the first object assigned to
// g_page_config that is whole JSON within the limits and holds that array, or a page that is such
// an object alone; without one, no items. Control characters in its texts are taken as spaces,
// and a page that is not UTF-8 is read as GBK. In item_data.cpp.
ItemData ReadItemData(std::string_view page);

// A real search page is under 1 MB (the heaviest saved one, scripts run, 823 KB); a longer answer
// is none.
inline constexpr std::size_t kMaxSearchPageBytes = 4u << 20;

// The item data read as JSON, and where it does not read whole the item pattern over what there
// is of its "auctions" array (each mention of "nid" there an item), or over the page where no such
// array was reached. The pattern's reading gives items only where the pattern matched some piece,
// so a layout it cannot read is left without items.
PageItems ReadSearchPage(RegexObject& regex, std::string_view page);

}  // namespace shopvane
