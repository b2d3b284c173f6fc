// The embedded item data of a search page, read as JSON.
#include <algorithm>
#include <type_traits>

#include <rapidjson/reader.h>

#include "collect/search_items.h"
#include "text/text.h"

namespace shopvane {
namespace {

// A picture address is only checked for being there; one longer than this is none.
constexpr std::size_t kMaxAddressBytes = 4096;

// A control character, which pages write raw inside their titles, reaches the JSON reader as a
// space.
char withoutControl(char c) { return static_cast<unsigned char>(c) < 0x20 ? ' ' : c; }

// The item data as the JSON reader takes it, byte by byte. Offsets (Tell) are the page's own.
class ByteStream {
public:
    using Ch = char;

    explicit ByteStream(std::string_view data)
        : m_begin(data.data()), m_at(m_begin), m_end(m_begin + data.size()) {}

    Ch Peek() const { return m_at == m_end ? '\0' : withoutControl(*m_at); }
    Ch Take() { return m_at == m_end ? '\0' : withoutControl(*m_at++); }
    std::size_t Tell() const { return static_cast<std::size_t>(m_at - m_begin); }

    // Only read, never written in place.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    const char* m_begin;
    const char* m_at;
    const char* m_end;
};

// A GBK page's item data handed to the JSON reader as UTF-8, character by character: a second byte
// that is a backslash (運, 誠, 錦, ...) stays inside its character instead of starting an escape.
class GbkStream {
public:
    using Ch = char;

    explicit GbkStream(std::string_view data) : m_data(data) { load(); }

    Ch Peek() const { return m_length ? m_char[m_next] : '\0'; }
    Ch Take() {
        if (!m_length) return '\0';
        const Ch c = m_char[m_next++];
        if (m_next == m_length) load();
        return c;
    }
    std::size_t Tell() const { return m_start; }

    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    void load() {
        m_start = m_at;
        m_next = 0;
        m_length = 0;
        if (m_at == m_data.size()) return;
        if (static_cast<unsigned char>(m_data[m_at]) < 0x80) {
            m_char[m_length++] = withoutControl(m_data[m_at++]);
            return;
        }
        m_length = EncodeUtf8(NextGbkChar(m_data, m_at), m_char);
    }

    std::string_view m_data;
    std::size_t m_at = 0;     // the next byte to load
    std::size_t m_start = 0;  // where the character being handed over starts
    Ch m_char[4] = {};        // the character being handed over, as UTF-8
    std::size_t m_length = 0, m_next = 0;
};

// Collects the items of the first "auctions" array from a SAX parse of the item data. Values of
// the five fields are taken at the item's own level only, so a nested object's "nid" or price
// (an ad's, a tag's) is not the item's. Names are compared as the item pattern compares them,
// ignoring case. One item is built at a time; an object without an ID is none.
template <typename Stream>
class ItemDataHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ItemDataHandler<Stream>> {
public:
    explicit ItemDataHandler(const Stream& stream) : m_stream(stream) {}

    std::vector<SearchItem> items;
    FieldMarks marks;
    std::size_t auctionsBegin = 0, auctionsEnd = 0;  // stream offsets; auctionsEnd 0 while open

    bool foundAuctions() const { return m_auctionsDepth != kNotFound; }

    bool Default() {
        m_field = nullptr;
        m_auctionsNext = m_adNext = false;
        return ++m_values <= kMaxItemDataValues;
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (m_field) {
            const std::string_view value(text, length);
            if (length) m_filled |= m_fieldBit;
            const bool words = m_field == &m_item.shop || m_field == &m_item.place;
            if (m_field == &m_item.sales)
                // The count and the "万" after it are at the start; a longer count is no count.
                m_item.sales = SalesCount(value.substr(0, 4 * kMaxItemFieldBytes));
            else if (length <= (m_field == &m_item.picUrl ? kMaxAddressBytes
                                : words                   ? kMaxShopBytes
                                                          : kMaxItemFieldBytes))
                // The shop and the place are words the window shows: GBK whatever the page's bytes.
                m_field->assign(kGbk || words ? Utf8ToGbk(value) : std::string(value));
        }
        return Default();
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (++m_values > kMaxItemDataValues) return false;
        const std::string_view key(text, length);
        m_auctionsNext = m_auctionsDepth == kNotFound && EqualIgnoringCase(key, "auctions");
        m_field = nullptr;
        if (!m_inItem || m_depth != m_auctionsDepth + 1) return true;
        for (const ItemFieldName& f : kItemFields) {
            if (!EqualIgnoringCase(key, f.name)) continue;
            m_field = &(m_item.*f.cell);
            m_fieldBit = f.bit;
            m_carried |= f.bit;
        }
        // Marks no field of the page's completeness.
        if (EqualIgnoringCase(key, "nick")) m_field = &m_item.shop, m_fieldBit = 0;
        if (EqualIgnoringCase(key, "item_loc")) m_field = &m_item.place, m_fieldBit = 0;
        m_adNext = EqualIgnoringCase(key, "p4p");
        return true;
    }
    // Numbers come as their text, and count as such ("nid":22); an ad says so with "p4p":1.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        if (!m_adNext) return String(text, length, copy);
        return number(std::string_view(text, length).find_first_not_of("0.-") != std::string_view::npos);
    }
    bool StartObject() {
        if (++m_depth > kMaxItemDataDepth) return false;
        if (m_auctionsDepth > 0 && m_depth == m_auctionsDepth + 1) {
            m_item = {};
            m_carried = m_filled = 0;
            m_inItem = true;
        }
        return Default();
    }
    bool EndObject(rapidjson::SizeType) {
        if (m_inItem && m_depth == m_auctionsDepth + 1) {
            m_inItem = false;
            // Past the cap the items are no search page's; the data is still read to its end,
            // within its limits, before any item counts.
            if ((m_carried & kNidField) && items.size() < kMaxPageItems) finishItem();
        }
        --m_depth;
        return true;
    }
    bool StartArray() {
        if (++m_depth > kMaxItemDataDepth) return false;
        if (m_auctionsNext) {
            m_auctionsDepth = m_depth;
            auctionsBegin = m_stream.Tell() - 1;
        }
        return Default();
    }
    bool EndArray(rapidjson::SizeType) {
        if (m_depth == m_auctionsDepth) {
            m_auctionsDepth = kDone;
            auctionsEnd = m_stream.Tell();
        }
        --m_depth;
        return true;
    }

private:
    static constexpr int kNotFound = 0, kDone = -2;

    bool number(bool nonZero) {
        if (m_adNext && nonZero) m_item.ad = true;
        return Default();
    }

    void finishItem() {
        if (m_item.nid.find_first_not_of("0123456789") != std::string::npos) m_item.nid.clear();
        if (m_item.sales.size() > kMaxItemFieldBytes) m_item.sales.clear();
        if (m_item.nid.empty()) m_filled &= ~kNidField;
        marks.carried |= m_carried;
        marks.lastFilled = m_filled;
        items.push_back(std::move(m_item));
    }

    // A GBK page's values come as UTF-8 and go back to the page's own bytes.
    static constexpr bool kGbk = std::is_same_v<Stream, GbkStream>;

    const Stream& m_stream;
    std::size_t m_values = 0;  // values and names read so far
    int m_depth = 0;
    int m_auctionsDepth = kNotFound;  // the array's depth while inside it
    bool m_auctionsNext = false;      // the value that follows is the "auctions" key's
    bool m_inItem = false;
    SearchItem m_item;
    unsigned m_carried = 0, m_filled = 0;  // the item's field marks
    std::string* m_field = nullptr;        // where the value that follows goes
    unsigned m_fieldBit = 0;
    bool m_adNext = false;  // the value that follows is the item's "p4p"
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

// The object at start, up to kMaxItemDataBytes of it, read through the stream of one encoding.
template <typename Stream>
ItemData readObject(std::string_view page, std::size_t start) {
    // Iterative: no recursion however deep the nesting. The data ends where its object does; the
    // script after it is not read. Numbers come as their text, as a quoted value would.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    Stream stream(page.substr(start, kMaxItemDataBytes));
    ItemDataHandler<Stream> handler(stream);
    rapidjson::Reader reader;
    const bool parsed = !reader.Parse<kFlags>(stream, handler).IsError();
    ItemData found;
    if (!handler.foundAuctions()) return found;
    // Where the array did not close, all that follows its start may be items.
    const std::size_t begin = start + handler.auctionsBegin;
    found.auctions = page.substr(
        begin, handler.auctionsEnd ? handler.auctionsEnd - handler.auctionsBegin : std::string_view::npos);
    found.whole = parsed;
    if (parsed) found.read = {std::move(handler.items), handler.marks.complete()};
    return found;
}

}  // namespace

ItemData ReadItemData(std::string_view page) {
    ItemData broken;
    for (const std::size_t start : itemDataStarts(page)) {
        ItemData found = readObject<ByteStream>(page, start);
        // A GBK page parses byte by byte too, unless a character's second byte reads as an escape.
        if (!found.whole && !IsUtf8(page.substr(start, kMaxItemDataBytes)))
            found = readObject<GbkStream>(page, start);
        if (found.whole) return found;
        if (broken.auctions.empty()) broken.auctions = found.auctions;
    }
    return broken;
}

}  // namespace shopvane
