#include "collect/search_items.h"

#include <algorithm>
#include <optional>

#include "text/text.h"

namespace shopvane {
namespace {

// Where one item's data starts.
constexpr std::string_view kItemStart = "\"nid\":\"";
// One item's data is a few KB; the last item's piece ends here rather than at the page's end.
constexpr std::size_t kMaxItemBytes = 64 << 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The next mention of a quoted name (needle starts with its quote), ASCII letters in any case, as
// the item pattern finds it. A quote is never the second byte of a double-byte character, so
// a byte search finds only whole texts.
std::size_t findName(std::string_view text, std::string_view needle, std::size_t from = 0) {
    for (std::size_t at = text.find('"', from); at != std::string_view::npos; at = text.find('"', at + 1))
        if (EqualIgnoringCase(text.substr(at, needle.size()), needle)) return at;
    return std::string_view::npos;
}

// The text of "name":"text" in an item's piece, up to the next quote; nullopt when the piece has
// no such field.
std::optional<std::string_view> fieldText(std::string_view piece, std::string_view name) {
    const std::string key = "\"" + std::string(name) + "\":\"";
    const std::size_t at = findName(piece, key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = piece.substr(at + key.size());
    return rest.substr(0, std::min(rest.find('"'), rest.size()));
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

// One item's piece, read by the item pattern or, where the pattern does not match, field by field.
// carried and filled receive the piece's field marks.
SearchItem readPiece(RegexObject& regex, std::string_view piece, bool& matched, unsigned& carried,
                     unsigned& filled) {
    SearchItem item;
    const std::optional<std::string_view> sales = fieldText(piece, "view_sales");
    matched = regex.Search(kItemPattern, piece) && regex.MatchCount() > 0;
    if (matched) {
        item = {regex.SubMatchText(1, 1), regex.SubMatchText(1, 2), regex.SubMatchText(1, 3),
                regex.SubMatchText(1, 4), regex.SubMatchText(1, 5)};
        carried = kNidField | kReservePriceField | kPicUrlField | kSalesField | kPriceField;
    } else {
        // The ID's digits must end at its quote, as in the pattern.
        const std::string_view digits = piece.substr(kItemStart.size());
        const std::size_t idLength = std::find_if_not(digits.begin(), digits.end(), isDigit) - digits.begin();
        if (idLength < digits.size() && digits[idLength] == '"') item.nid = digits.substr(0, idLength);
        carried = kNidField;
        for (const ItemFieldName& f : kItemFields) {
            if (f.bit == kNidField || f.bit == kSalesField) continue;  // read above
            if (const auto text = fieldText(piece, f.name)) {
                item.*f.cell = *text;
                carried |= f.bit;
            }
        }
        if (sales) carried |= kSalesField;
    }
    filled = (item.nid.empty() ? 0 : kNidField) | (item.reservePrice.empty() ? 0 : kReservePriceField) |
             (item.picUrl.empty() ? 0 : kPicUrlField) | (sales && !sales->empty() ? kSalesField : 0) |
             (item.viewPrice.empty() ? 0 : kPriceField);
    // The pattern takes the leading digits; "2.0万+人付款" stands for 20000, not 2.
    item.sales = sales ? SalesCount(*sales) : "";
    for (std::string* field : {&item.nid, &item.reservePrice, &item.sales, &item.viewPrice})
        if (field->size() > kMaxItemFieldBytes) field->clear();
    return item;
}

// The item pattern over each item's piece (from its "nid" to the next): an item that lacks a field
// cannot take the next item's, which would shift every later item by one. Inside the item data
// every piece is an item; elsewhere one without a promotional price is none. With
// patternLayoutOnly there are items only where the pattern matched some piece, so that another
// layout is left whole to the item data's reader. One piece is looked at at a time.
PageItems readPieces(RegexObject& regex, std::string_view text, bool insideItemData, bool patternLayoutOnly) {
    PageItems read;
    FieldMarks marks;
    bool anyMatch = false;
    std::size_t at = findName(text, kItemStart);
    for (std::size_t mentions = 0;
         at != std::string_view::npos && mentions < kMaxItemMentions && read.items.size() < kMaxPageItems;
         ++mentions) {
        // The mention's closing quote may open the next one ("nid":"nid":"): not within it.
        const std::size_t next = findName(text, kItemStart, at + kItemStart.size());
        const std::size_t end =
            next != std::string_view::npos ? next : std::min(text.size(), at + kMaxItemBytes);
        bool matched = false;
        unsigned carried = 0, filled = 0;
        SearchItem item = readPiece(regex, text.substr(at, end - at), matched, carried, filled);
        at = next;
        anyMatch |= matched;
        if (!(filled & kPriceField) && !insideItemData) continue;
        marks.carried |= carried;
        marks.lastFilled = filled;
        read.items.push_back(std::move(item));
    }
    if (patternLayoutOnly && !anyMatch) return {};
    read.complete = !read.items.empty() && marks.complete();
    return read;
}

}  // namespace

std::vector<SearchItem> ExtractItems(RegexObject& regex, std::string_view page) {
    return readPieces(regex, page, false, false).items;
}

PageItems ReadSearchPage(RegexObject& regex, std::string_view page) {
    ItemData data = ReadItemData(page);
    if (data.whole) return std::move(data.read);
    // Item data cut off or not JSON: what the pattern finds of it.
    const bool inside = !data.auctions.empty();
    return readPieces(regex, inside ? data.auctions : page, inside, true);
}

}  // namespace shopvane
