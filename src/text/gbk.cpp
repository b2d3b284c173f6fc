#include "text/gbk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace shopvane {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr unsigned kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr unsigned kTrailFirst = 0x40, kTrailLast = 0xFE;
// One table row per lead byte, 191 slots wide, with a slot for 0x7F although isTrail rejects it.
// The pair A1 A1 is at 32 * 191 + 97 = 6209.
constexpr unsigned kTrailCount = kTrailLast - kTrailFirst + 1;

bool isLead(unsigned char c) { return c >= kLeadFirst && c <= kLeadLast; }
bool isTrail(unsigned char c) { return c >= kTrailFirst && c <= kTrailLast && c != 0x7F; }

#include "text/gbk_table.inc"

// Decoding reads the checked-in table; encoding needs its inverse, made once (where two pairs read
// as one character, the first is written).
struct Tables {
    const char16_t* decode = kGbkPairs;
    std::vector<std::uint16_t>
        encode;  // BMP code point -> GBK bytes (lead << 8 | trail, or one byte), 0 = none
    // 0 means the lone byte 0x80 has no character; nextGbk then reads it as U+FFFD.
    char16_t byte80 = kGbkByte80;

    Tables() : encode(0x10000, 0) {
        // Entered before the pairs, so the single byte wins over a pair that reads as the same
        // character.
        if (byte80) encode[byte80] = 0x80;
        for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead)
            for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                const char16_t u = decode[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
                if (u && !encode[u]) encode[u] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
    }
};

// The static is built by the first call, and C++ makes that safe when several threads arrive
// together.
const Tables& tables() {
    static const Tables t;
    return t;
}

// The character at i, advancing i past it.
char32_t nextGbk(std::string_view gbk, std::size_t& i) {
    const Tables& t = tables();
    const auto c = static_cast<unsigned char>(gbk[i++]);
    if (c < 0x80) return c;
    if (c == 0x80) return t.byte80 ? t.byte80 : kReplacement;
    if (isLead(c) && i < gbk.size() && isTrail(static_cast<unsigned char>(gbk[i]))) {
        const auto trail = static_cast<unsigned char>(gbk[i]);
        const char16_t u = t.decode[(c - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
        // A pair in range but without a character uses up its lead alone; the second byte is then
        // read afresh.
        if (u) {
            ++i;
            return u;
        }
    }
    return kReplacement;  // only the bad byte goes, so a following ASCII byte survives
}

// Calls sink(code point) for each character of the GBK text.
template <typename Sink>
void decodeGbk(std::string_view gbk, Sink&& sink) {
    for (std::size_t i = 0; i < gbk.size();) sink(nextGbk(gbk, i));
}

void appendGbk(std::string& out, char32_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
        return;
    }
    // encode has 0x10000 entries, so larger code points must not index it; they become "?".
    const std::uint16_t g = u < 0x10000 ? tables().encode[u] : 0;
    if (!g) {
        out.push_back('?');
    } else if (g < 0x100) {
        // Only the 0x80 entry is this small, as pairs start at 0x8140.
        out.push_back(static_cast<char>(g));
    } else {
        out.push_back(static_cast<char>(g >> 8));
        out.push_back(static_cast<char>(g & 0xFF));
    }
}

}  // namespace

// u is not checked: above 0x10FFFF or in the surrogate range the bytes are not valid UTF-8. No
// terminating zero is written. U+4E2D gives E4 B8 AD.
std::size_t EncodeUtf8(char32_t u, char out[4]) {
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | u >> 6);
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = static_cast<char>(0xE0 | u >> 12);
        out[1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | u >> 18);
    out[1] = static_cast<char>(0x80 | (u >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (u & 0x3F));
    return 4;
}

namespace {

void appendUtf8(std::string& out, char32_t u) {
    char bytes[4];
    out.append(bytes, EncodeUtf8(u, bytes));
}

// Reads one UTF-8 character at i; an invalid sequence yields U+FFFD and consumes one byte.
char32_t nextUtf8(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = 0;
    // min is the smallest value that needs len bytes; a smaller result means an overlong form,
    // such as C0 80 for 0.
    char32_t u = 0, min = 0;
    if ((c & 0xE0) == 0xC0)
        len = 2, u = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        len = 3, u = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        len = 4, u = c & 0x07, min = 0x10000;
    // len stays 0 for a stray continuation byte or for F8 to FF; the second test catches a
    // character cut off by the end.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        u = u << 6 | (cc & 0x3F);
    }
    if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return u;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    decodeGbk(gbk, [&out](char32_t u) { appendUtf8(out, u); });
    return out;
}

std::u16string GbkToUtf16(std::string_view gbk) {
    std::u16string out;
    out.reserve(gbk.size());
    // The cast loses nothing: nextGbk returns only values that fit one UTF-16 unit.
    decodeGbk(gbk, [&out](char32_t u) { out.push_back(static_cast<char16_t>(u)); });
    return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) appendGbk(out, nextUtf8(utf8, i));
    return out;
}

std::vector<char32_t> CharactersOutsideGbk(std::string_view utf8) {
    std::vector<char32_t> outside;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t u = nextUtf8(utf8, i);
        std::string one;
        appendGbk(one, u);
        // appendGbk also writes "?" for a real question mark, so that one is excluded by its code
        // point.
        if (one == "?" && u != U'?' && std::find(outside.begin(), outside.end(), u) == outside.end())
            outside.push_back(u);
    }
    return outside;
}

std::size_t Utf8ToGbkLength(std::string_view utf8) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t u = nextUtf8(utf8, i);
        // Mirrors the branches of appendGbk without writing; a change to one must be made in the
        // other.
        length += u >= 0x80 && u < 0x10000 && tables().encode[u] >= 0x100 ? 2 : 1;
    }
    return length;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 2);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            ++i;  // a surrogate pair is one character, so one "?"
            // The pair's real value is not needed, because appendGbk treats everything from
            // 0x10000 up alike.
            u = 0x10000;
        }
        appendGbk(out, u);
    }
    return out;
}

char32_t NextGbkChar(std::string_view gbk, std::size_t& pos) { return nextGbk(gbk, pos); }

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // Eight ASCII bytes at a time: most of a page is markup.
        std::uint64_t word = 0;
        // The size test must come first to keep memcpy inside the text. The mask checks the top
        // bit of each byte, so byte order does not matter.
        if (i + sizeof word <= text.size() &&
            (std::memcpy(&word, text.data() + i, sizeof word), (word & 0x8080808080808080ull) == 0)) {
            i += sizeof word;
            continue;
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t at = i;
        // An invalid sequence gives U+FFFD for its first byte alone; a written U+FFFD takes three.
        if (nextUtf8(text, i) == kReplacement && i == at + 1) return false;
    }
    return true;
}

// Tests byte ranges only, not the table: a pair without a character counts as 2 here, while
// nextGbk moves past 1 byte. The result is never 0, so loops that add it to a position always
// advance.
std::size_t GbkCharLength(std::string_view text, std::size_t pos) {
    if (pos + 1 < text.size() && isLead(static_cast<unsigned char>(text[pos])) &&
        isTrail(static_cast<unsigned char>(text[pos + 1])))
        return 2;
    return 1;
}

std::string DecodeUnicodeEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 5 < text.size() && text[i + 1] == 'u') {
            const std::string_view digits = text.substr(i + 2, 4);
            if (digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
                char bytes[4];
                out.append(
                    bytes,
                    EncodeUtf8(static_cast<char32_t>(std::stoul(std::string(digits), nullptr, 16)), bytes));
                i += 5;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace shopvane
