#include "collect/search_items.h"

#include <algorithm>
#include <optional>

#include "text/text.h"

namespace shopvane {
namespace {

// Where one item's data starts. A quote is never the second byte of a double-byte character, so
// a plain byte search finds only whole texts.
constexpr std::string_view kItemStart = "\"nid\":\"";
// One item's data is a few KB; the last item's piece ends here rather than at the page's end.
constexpr std::size_t kMaxItemBytes = 64 << 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void bound(SearchItem& item) {
    for (std::string* field : {&item.nid, &item.reservePrice, &item.sales, &item.viewPrice})
        if (field->size() > kMaxItemFieldBytes) field->clear();
}

// The value of "name":"value" in an item's piece, read as the item pattern reads it: up to the
// next quote, or only the leading digits. Empty when the piece has no such field.
std::string fieldValue(std::string_view piece, std::string_view name, bool digitsOnly) {
    const std::string key = std::string(name) + "\":\"";
    const std::size_t at = piece.find(key);
    if (at == std::string_view::npos) return {};
    const std::string_view rest = piece.substr(at + key.size());
    const std::size_t end = digitsOnly ? std::find_if_not(rest.begin(), rest.end(), isDigit) - rest.begin()
                                       : std::min(rest.find('"'), rest.size());
    return std::string(rest.substr(0, end));
}

// An item that lacks one of the fields: what it has, each field on its own. Without a
// promotional price a piece is no item (a "nid" elsewhere on the page, such as an index of IDs).
bool readFieldByField(std::string_view piece, SearchItem& item) {
    item.viewPrice = fieldValue(piece, "view_price", false);
    if (item.viewPrice.empty()) return false;
    const std::string_view digits = piece.substr(kItemStart.size());
    const std::size_t idLength = std::find_if_not(digits.begin(), digits.end(), isDigit) - digits.begin();
    item.nid =
        idLength < digits.size() && digits[idLength] == '"' ? std::string(digits.substr(0, idLength)) : "";
    item.reservePrice = fieldValue(piece, "reserve_price", false);
    item.picUrl = fieldValue(piece, "pic_url", false);
    item.sales = fieldValue(piece, "view_sales", true);
    return true;
}

}  // namespace

std::string SalesCount(std::string_view text) {
    static const std::string kTenThousand = Gbk("万");
    const std::size_t whole = std::find_if_not(text.begin(), text.end(), isDigit) - text.begin();
    std::size_t end = whole;
    if (end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1]))
        end = std::find_if_not(text.begin() + static_cast<std::ptrdiff_t>(end) + 1, text.end(), isDigit) -
              text.begin();
    const std::string_view rest = text.substr(end);
    const bool tenThousands = rest.starts_with(kTenThousand) || rest.starts_with("\xE4\xB8\x87") ||
                              rest.starts_with("\\u4e07") || rest.starts_with("\\u4E07");
    if (whole == 0 || !tenThousands || end > kMaxItemFieldBytes) return std::string(text.substr(0, whole));
    // "2.05万" is 20500: the first four digits after the point, padded with zeros, follow the whole.
    const std::string_view fraction =
        end > whole ? text.substr(whole + 1, end - whole - 1) : std::string_view();
    std::string count(text.substr(0, whole));
    count += fraction.substr(0, 4);
    count.append(4 - std::min<std::size_t>(fraction.size(), 4), '0');
    const std::size_t first = count.find_first_not_of('0');
    return first == std::string::npos ? "0" : count.substr(first);
}

namespace {

bool complete(const SearchItem& item) {
    return !item.nid.empty() && !item.reservePrice.empty() && !item.picUrl.empty() && !item.sales.empty() &&
           !item.viewPrice.empty();
}

// The item pattern over each item's piece (from its "nid" to the next): an item that lacks a field
// cannot take the next item's, which would shift every later item by one. A piece the pattern
// does not match is read field by field; with patternLayoutOnly only on a page where the pattern
// matched some piece, so that another layout is left whole to the item data's reader.
std::vector<SearchItem> readPieces(RegexObject& regex, std::string_view page, bool patternLayoutOnly) {
    std::vector<std::size_t> starts;
    for (std::size_t at = page.find(kItemStart); at != std::string_view::npos;
         at = page.find(kItemStart, at + 1))
        starts.push_back(at);
    std::vector<std::string_view> pieces;
    pieces.reserve(starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end =
            k + 1 < starts.size() ? starts[k + 1] : std::min(page.size(), starts[k] + kMaxItemBytes);
        pieces.push_back(page.substr(starts[k], end - starts[k]));
    }
    std::vector<std::optional<SearchItem>> matched(pieces.size());
    bool anyMatch = false;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (!regex.Search(kItemPattern, pieces[k]) || regex.MatchCount() == 0) continue;
        matched[k] = SearchItem{regex.SubMatchText(1, 1), regex.SubMatchText(1, 2), regex.SubMatchText(1, 3),
                                regex.SubMatchText(1, 4), regex.SubMatchText(1, 5)};
        anyMatch = true;
    }
    if (patternLayoutOnly && !anyMatch) return {};
    std::vector<SearchItem> items;
    items.reserve(pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        SearchItem item;
        if (matched[k])
            item = std::move(*matched[k]);
        else if (!readFieldByField(pieces[k], item))
            continue;
        // The pattern takes the leading digits; "2.0万+人付款" stands for 20000, not 2.
        if (!item.sales.empty()) item.sales = SalesCount(fieldValue(pieces[k], "view_sales", false));
        bound(item);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::vector<SearchItem> ExtractItems(RegexObject& regex, std::string_view page) {
    return readPieces(regex, page, false);
}

PageItems ReadSearchPage(RegexObject& regex, std::string_view page) {
    PageItems read;
    read.items = readPieces(regex, page, true);
    if (!read.items.empty()) {
        read.complete = complete(read.items.back());
        return read;
    }
    read.items = ReadItemData(page);
    read.complete =
        !read.items.empty() && !read.items.back().nid.empty() && !read.items.back().viewPrice.empty();
    return read;
}

}  // namespace shopvane
