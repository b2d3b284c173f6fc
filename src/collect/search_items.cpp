#include "collect/search_items.h"

#include <algorithm>
#include <optional>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "text/text.h"

namespace shopvane {
namespace {

// Where one item's data starts. A quote is never the second byte of a double-byte character, so
// a plain byte search finds only whole texts.
constexpr std::string_view kItemStart = "\"nid\":\"";
// One item's data is a few KB; the last item's piece ends here rather than at the page's end.
constexpr std::size_t kMaxItemBytes = 64 << 10;

// An ID, a price or a sales count is a few characters; a longer value is no value (it would
// become a cell).
constexpr std::size_t kMaxFieldBytes = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void bound(SearchItem& item) {
    for (std::string* field : {&item.nid, &item.reservePrice, &item.sales, &item.viewPrice})
        if (field->size() > kMaxFieldBytes) field->clear();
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
    if (whole == 0 || !tenThousands || end > kMaxFieldBytes) return std::string(text.substr(0, whole));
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

// Collects the items of the first "auctions" array from a SAX parse of the item data. Values of
// the five fields are taken at the item's own level only, so a nested object's "nid" or price
// (an ad's, a tag's) is not the item's.
class ItemDataHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ItemDataHandler> {
public:
    std::vector<SearchItem> items;

    bool Default() {
        m_field = nullptr;
        m_auctionsNext = false;
        return true;
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (m_field && m_depth == m_auctionsDepth + 1) {
            // An ID or price is a few bytes; a sales text needs its count and the "万" after it.
            const std::size_t keep = m_field == &m_item.sales ? 4 * kMaxFieldBytes : kMaxFieldBytes + 1;
            m_field->assign(text, std::min<std::size_t>(length, keep));
        }
        return Default();
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view key(text, length);
        m_auctionsNext = m_auctionsDepth == kNotFound && key == "auctions";
        m_field = nullptr;
        if (m_inItem && m_depth == m_auctionsDepth + 1) {
            if (key == "nid") m_field = &m_item.nid;
            else if (key == "reserve_price") m_field = &m_item.reservePrice;
            else if (key == "pic_url") m_field = &m_item.picUrl;
            else if (key == "view_sales") m_field = &m_item.sales;
            else if (key == "view_price") m_field = &m_item.viewPrice;
        }
        return true;
    }
    bool StartObject() {
        if (++m_depth > kMaxItemDataDepth) return false;
        if (m_auctionsDepth > 0 && m_depth == m_auctionsDepth + 1) {
            m_item = {};
            m_inItem = true;
        }
        return Default();
    }
    bool EndObject(rapidjson::SizeType) {
        if (m_inItem && m_depth == m_auctionsDepth + 1) {
            m_inItem = false;
            finishItem();
        }
        --m_depth;
        return true;
    }
    bool StartArray() {
        if (++m_depth > kMaxItemDataDepth) return false;
        if (m_auctionsNext) m_auctionsDepth = m_depth;
        return Default();
    }
    bool EndArray(rapidjson::SizeType) {
        if (m_depth == m_auctionsDepth) m_auctionsDepth = kDone;
        --m_depth;
        return true;
    }

private:
    static constexpr int kNotFound = 0, kDone = -2;

    void finishItem() {
        if (m_item.nid.empty() || !std::all_of(m_item.nid.begin(), m_item.nid.end(), isDigit)) m_item.nid.clear();
        m_item.sales = SalesCount(m_item.sales);
        bound(m_item);
        items.push_back(std::move(m_item));
    }

    int m_depth = 0;
    int m_auctionsDepth = kNotFound;  // the array's depth while inside it
    bool m_auctionsNext = false;      // the value that follows is the "auctions" key's
    bool m_inItem = false;
    SearchItem m_item;
    std::string* m_field = nullptr;  // where the value that follows goes
};

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipJsonSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isJsonSpace(text[at])) ++at;
    return at;
}

// Where the embedded item data's object starts: after "g_page_config =", or at the start of a
// page that is the object alone (after a byte order mark). npos when there is none.
std::size_t itemDataStart(std::string_view page) {
    constexpr std::string_view kName = "g_page_config";
    for (std::size_t at = page.find(kName); at != std::string_view::npos; at = page.find(kName, at + 1)) {
        std::size_t k = skipJsonSpace(page, at + kName.size());
        if (k + 1 >= page.size() || page[k] != '=' || page[k + 1] == '=') continue;
        k = skipJsonSpace(page, k + 1);
        if (k < page.size() && page[k] == '{') return k;
    }
    const std::size_t k = skipJsonSpace(page, page.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    return k < page.size() && page[k] == '{' ? k : std::string_view::npos;
}

}  // namespace

std::vector<SearchItem> ExtractItems(RegexObject& regex, std::string_view page) {
    return readPieces(regex, page, false);
}

std::vector<SearchItem> ReadItemData(std::string_view page) {
    const std::size_t start = itemDataStart(page);
    if (start == std::string_view::npos) return {};
    const std::string_view data = page.substr(start, kMaxItemDataBytes);
    // Iterative: no recursion however deep the nesting. The data ends where its object does; the
    // script after it is not read. Numbers come as their text, as a quoted value would.
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::MemoryStream stream(data.data(), data.size());
    ItemDataHandler handler;
    rapidjson::Reader reader;
    if (reader.Parse<kFlags>(stream, handler).IsError()) return {};
    return std::move(handler.items);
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
