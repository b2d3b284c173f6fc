// The embedded item data of a search page, read as JSON.
#include <algorithm>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "collect/search_items.h"

namespace shopvane {
namespace {

// A picture address is only checked for being there; one longer than this is none.
constexpr std::size_t kMaxAddressBytes = 4096;

// Collects the items of the first "auctions" array from a SAX parse of the item data. Values of
// the five fields are taken at the item's own level only, so a nested object's "nid" or price
// (an ad's, a tag's) is not the item's.
class ItemDataHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ItemDataHandler> {
public:
    std::vector<SearchItem> items;

    bool foundAuctions() const { return m_auctionsDepth != kNotFound; }

    bool Default() {
        m_field = nullptr;
        m_auctionsNext = false;
        return true;
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (m_field == &m_item.sales)
            // The count and the "万" after it are at the start; a longer count is no count.
            m_item.sales =
                SalesCount(std::string_view(text, std::min<std::size_t>(length, 4 * kMaxItemFieldBytes)));
        else if (m_field)
            m_field->assign(length <= (m_field == &m_item.picUrl ? kMaxAddressBytes : kMaxItemFieldBytes)
                                ? std::string_view(text, length)
                                : std::string_view());
        return Default();
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view key(text, length);
        m_auctionsNext = m_auctionsDepth == kNotFound && key == "auctions";
        m_field = nullptr;
        if (m_inItem && m_depth == m_auctionsDepth + 1) {
            if (key == "nid")
                m_field = &m_item.nid;
            else if (key == "reserve_price")
                m_field = &m_item.reservePrice;
            else if (key == "pic_url")
                m_field = &m_item.picUrl;
            else if (key == "view_sales")
                m_field = &m_item.sales;
            else if (key == "view_price")
                m_field = &m_item.viewPrice;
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
        if (m_item.nid.find_first_not_of("0123456789") != std::string::npos) m_item.nid.clear();
        if (m_item.sales.size() > kMaxItemFieldBytes) m_item.sales.clear();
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

// Where the embedded item data's object may start: after each "g_page_config =" (the first few;
// one may sit in a script's text, or set an empty placeholder), and at the start of a page that is
// the object alone (after a byte order mark).
std::vector<std::size_t> itemDataStarts(std::string_view page) {
    constexpr std::string_view kName = "g_page_config";
    constexpr std::size_t kMaxCandidates = 4;
    std::vector<std::size_t> starts;
    for (std::size_t at = page.find(kName); at != std::string_view::npos && starts.size() < kMaxCandidates;
         at = page.find(kName, at + 1)) {
        std::size_t k = skipJsonSpace(page, at + kName.size());
        if (k + 1 >= page.size() || page[k] != '=' || page[k + 1] == '=') continue;
        k = skipJsonSpace(page, k + 1);
        if (k < page.size() && page[k] == '{') starts.push_back(k);
    }
    const std::size_t k = skipJsonSpace(page, page.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    if (k < page.size() && page[k] == '{') starts.push_back(k);
    return starts;
}

// The items of the object that starts at start; false unless it is whole JSON within the limits
// and holds an "auctions" array.
bool readObject(std::string_view page, std::size_t start, std::vector<SearchItem>& items) {
    const std::string_view data = page.substr(start, kMaxItemDataBytes);
    // Iterative: no recursion however deep the nesting. The data ends where its object does; the
    // script after it is not read. Numbers come as their text, as a quoted value would.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::MemoryStream stream(data.data(), data.size());
    ItemDataHandler handler;
    rapidjson::Reader reader;
    if (reader.Parse<kFlags>(stream, handler).IsError() || !handler.foundAuctions()) return false;
    items = std::move(handler.items);
    return true;
}

}  // namespace

std::vector<SearchItem> ReadItemData(std::string_view page) {
    std::vector<SearchItem> items;
    for (const std::size_t start : itemDataStarts(page))
        if (readObject(page, start, items)) break;
    return items;
}

}  // namespace shopvane
