#include "text/text.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "text/gbk.h"

namespace shopvane {
namespace {

constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// pos is a character boundary of text. Only letters that stand alone are folded: the second byte
// of a Chinese character may look like an ASCII letter, and folding it would match another
// character. Matching byte for byte up to k keeps text and needle on the same boundaries.
bool equalAt(std::string_view text, std::size_t pos, std::string_view needle, bool ignoreCase) {
    if (!ignoreCase) return text.compare(pos, needle.size(), needle) == 0;
    for (std::size_t k = 0; k < needle.size();) {
        const std::size_t n = GbkCharLength(needle, k);
        if (n == 2 ? text.compare(pos + k, 2, needle.substr(k, 2)) != 0
                   : lowerAscii(text[pos + k]) != lowerAscii(needle[k]))
            return false;
        k += n;
    }
    return true;
}

bool isSpaceAt(std::string_view text, std::size_t pos, std::size_t& length, bool anyWhiteSpace = false) {
    if (text[pos] == ' ' ||
        (anyWhiteSpace && std::string_view("\t\r\n\v\f").find(text[pos]) != std::string_view::npos)) {
        length = 1;
        return true;
    }
    if (text.substr(pos, 2) == kFullWidthSpace) {
        length = 2;
        return true;
    }
    return false;
}

// The first match at or after boundary, which must be a character boundary: scanning on from a
// boundary already known keeps repeated searches (Split, ReplaceAll) linear.
std::size_t findFromBoundary(std::string_view text, std::string_view needle, std::size_t boundary,
                             bool ignoreCase) {
    if (needle.size() > text.size()) return kNotFound;
    const std::size_t last = text.size() - needle.size();
    for (std::size_t pos = boundary; pos <= last; pos += GbkCharLength(text, pos))
        if (equalAt(text, pos, needle, ignoreCase)) return pos;
    return kNotFound;
}

// The first character boundary at or after hit + length, walking from the boundary hit: where
// the next search starts after a match (the match's last byte may lead a character of the text).
std::size_t boundaryAfter(std::string_view text, std::size_t hit, std::size_t length) {
    std::size_t pos = hit;
    while (pos < hit + length && pos < text.size()) pos += GbkCharLength(text, pos);
    return std::max(pos, hit + length);
}

std::string trimmed(std::string_view text, bool anyWhiteSpace) {
    std::size_t begin = 0, length = 0;
    while (begin < text.size() && isSpaceAt(text, begin, length, anyWhiteSpace)) begin += length;
    // The end is found by walking characters, since A1 is also a valid trail byte.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        if (isSpaceAt(text, pos, length, anyWhiteSpace)) {
            pos += length;
        } else {
            pos += GbkCharLength(text, pos);
            end = pos;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::string Trim(std::string_view text) { return trimmed(text, false); }

std::string TrimWhiteSpace(std::string_view text) { return trimmed(text, true); }

std::string RemoveSpaces(std::string_view text) {
    std::string out(text);
    // Dropping a space can join two stray A1 bytes into a new full-width space: repeat until none
    // is left, so the result is free of spaces however broken the input.
    for (std::size_t before = out.size() + 1; out.size() < before;) {
        before = out.size();
        std::string next;
        next.reserve(out.size());
        std::size_t length = 0;
        for (std::size_t pos = 0; pos < out.size();) {
            if (isSpaceAt(out, pos, length)) {
                pos += length;
            } else {
                const std::size_t n = GbkCharLength(out, pos);
                next.append(out, pos, n);
                pos += n;
            }
        }
        out.swap(next);
    }
    return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t start = 0;  // the part's first byte; the search goes on from boundary
    std::size_t boundary = 0;
    while (start < text.size()) {
        const std::size_t hit = findFromBoundary(text, separator, boundary, false);
        if (hit == kNotFound) {
            parts.emplace_back(text.substr(start));
            break;
        }
        parts.emplace_back(text.substr(start, hit - start));
        start = hit + separator.size();
        boundary = boundaryAfter(text, hit, separator.size());
    }
    return parts;
}

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase) {
    if (needle.size() > text.size()) return kNotFound;
    const std::size_t last = text.size() - needle.size();
    // Walk character boundaries from the start: a boundary cannot be known by looking backwards.
    std::size_t pos = 0;
    while (pos < from && pos < text.size()) pos += GbkCharLength(text, pos);
    return pos <= last ? findFromBoundary(text, needle, pos, ignoreCase) : kNotFound;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && equalAt(a, 0, b, true);
}

bool ContainsText(std::string_view text, std::string_view needle) {
    return FindText(text, needle) != kNotFound;
}

bool ContainsBytesIgnoringCase(std::string_view text, std::string_view needle) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0, boundary = 0;
    for (;;) {
        const std::size_t hit = findFromBoundary(text, from, boundary, ignoreCase);
        if (hit == kNotFound) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
        boundary = boundaryAfter(text, hit, from.size());
    }
    out.append(text.substr(pos));
    return out;
}

std::string FoldFullWidth(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t n = GbkCharLength(text, pos);
        const auto lead = static_cast<unsigned char>(text[pos]);
        const auto trail = n == 2 ? static_cast<unsigned char>(text[pos + 1]) : 0;
        if (n == 2 && lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE)
            out.push_back(static_cast<char>(trail - 0xA1 + 0x21));
        else if (n == 2 && lead == 0xA1 && trail == 0xA1)
            out.push_back(' ');
        else
            out.append(text.substr(pos, n));
        pos += n;
    }
    return out;
}

double TextToNumber(std::string_view raw) {
    const std::string text = FoldFullWidth(raw);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    auto digits = [&text, &i] {
        std::size_t n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++n;
        return n;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return 0;
    std::size_t end = i;
    bool exponentNegative = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponentNegative = text[i++] == '-';
        if (digits() > 0)
            end = i;
        else
            exponentNegative = false;
    }
    // from_chars ignores the locale (a GUI may switch the decimal point) but takes no "+".
    const std::size_t first = text[start] == '+' ? start + 1 : start;
    double value = 0;
    const auto result = std::from_chars(text.data() + first, text.data() + end, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small reads as zero, too large as the largest finite number, so sums stay finite.
        if (exponentNegative) return 0;
        return text[start] == '-' ? -DBL_MAX : DBL_MAX;
    }
    return value;
}

std::optional<double> PriceOf(std::string_view raw) {
    // The full-width yuan sign folds to "$".
    const std::string text = FoldFullWidth(raw);
    std::size_t i = text.find_first_not_of(" \t");
    if (i != std::string::npos && text[i] == '$') i = text.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos) return std::nullopt;
    const bool point = text[i] == '.' && i + 1 < text.size();
    const char first = point ? text[i + 1] : text[i];
    if (first < '0' || first > '9') return std::nullopt;
    return TextToNumber(std::string_view(text).substr(i));
}

bool IsWholeNumber(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.' && (++i, !digits())) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

std::string NumberToText(double value) {
    if (std::isnan(value)) return "0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    const std::string_view out(buffer, static_cast<std::size_t>(result.ptr - buffer));
    return out == "-0" ? std::string("0") : std::string(out);
}

std::string NumberToText(std::int64_t value) { return std::to_string(value); }

std::string OneDecimalText(double value) { return NumberToText(std::round(value * 10) / 10); }

bool NearlyEqual(double a, double b) { return std::fabs(a - b) <= kTolerance; }

}  // namespace shopvane

namespace shopvane {

std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                        int startPosition, bool ignoreCase) {
    static const std::string quoteMarker = Gbk("#引号");
    const std::string start = ReplaceAll(startMarker, quoteMarker, "\"");
    const std::string end = ReplaceAll(endMarker, quoteMarker, "\"");
    const std::size_t from = startPosition <= 1 ? 0 : static_cast<std::size_t>(startPosition) - 1;
    const std::size_t hit = FindText(text, start, from, ignoreCase);
    if (hit == kNotFound) return {};
    const std::size_t cut = hit + start.size();
    const std::size_t stop = findFromBoundary(text, end, boundaryAfter(text, hit, start.size()), ignoreCase);
    if (stop == kNotFound) return {};
    return std::string(text.substr(cut, stop - cut));
}

std::string Utf8TextBetween(std::string_view utf8, std::string_view startMarker, std::string_view endMarker,
                            std::size_t maxBytes) {
    const std::size_t at = utf8.find(startMarker);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + startMarker.size(), to = utf8.find(endMarker, from);
    // A GBK byte pair is at most three UTF-8 bytes.
    if (to == std::string_view::npos || to - from > maxBytes * 3 / 2) return {};
    std::string text = Utf8ToGbk(utf8.substr(from, to - from));
    return text.size() > maxBytes ? std::string() : text;
}

}  // namespace shopvane
