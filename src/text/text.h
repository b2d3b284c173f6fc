#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/gbk.h"

namespace shopvane {

// Text helpers shared by every part of the program. Texts are GBK: searches move from character
// to character, so a marker never matches across the two bytes of a Chinese character.

constexpr std::size_t kNotFound = std::string::npos;

// Two numbers read from texts are equal when they differ by at most this much.
constexpr double kTolerance = 1e-7;

// Removes ASCII spaces and full-width spaces (A1 A1) at both ends; tabs and line breaks stay.
std::string Trim(std::string_view text);

// Trim that also removes tabs, line breaks, vertical tabs and form feeds at both ends: for what a
// user pastes into a box.
std::string TrimWhiteSpace(std::string_view text);

// Removes every ASCII and full-width space, wherever it stands.
std::string RemoveSpaces(std::string_view text);

// Empty text: no part; adjacent separators: an empty part; a final separator: no trailing part.
std::vector<std::string> Split(std::string_view text, std::string_view separator);

// Byte offset of the first occurrence of needle at or after from, at a character boundary;
// kNotFound when there is none. ignoreCase folds ASCII letters only.
std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from = 0,
                     bool ignoreCase = false);
bool ContainsText(std::string_view text, std::string_view needle);
// A byte search, ASCII letters of any case, for text of any encoding (UTF-8 or GBK): the needle's
// bytes wherever they stand.
bool ContainsBytesIgnoringCase(std::string_view text, std::string_view needle);
// Equal texts but for the case of ASCII letters that stand alone, as the searches compare them.
bool EqualIgnoringCase(std::string_view a, std::string_view b);
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                       bool ignoreCase = false);

// Full-width ASCII forms (A3 A1 .. A3 FE) and the full-width space become their ASCII twins.
std::string FoldFullWidth(std::string_view text);

// The leading decimal number of the text (sign, digits, point, exponent), after full-width
// folding and leading spaces; 0 when there is none.
double TextToNumber(std::string_view text);

// The price a cell states: its leading number, after spaces and a currency sign ("￥59.00", "$5");
// none when the cell is empty or does not start with a number. Such a cell tells no price, and so
// no change of price either.
std::optional<double> PriceOf(std::string_view text);

// True when the whole text is one decimal number: sign, digits, an optional fraction and
// exponent ("-5", "-0.5", "1e3"); no spaces.
bool IsWholeNumber(std::string_view text);

// At most 13 significant digits, shortest general form ("29.9", "3", "1e+20").
std::string NumberToText(double value);
std::string NumberToText(std::int64_t value);
inline std::string NumberToText(int value) { return NumberToText(static_cast<std::int64_t>(value)); }

// The number rounded to one decimal, as NumberToText writes it ("77.5", "3"): counts per item
// as the analyses show them.
std::string OneDecimalText(double value);

bool NearlyEqual(double a, double b);

// The text between the first startMarker (searched from startPosition, counted from 1) and the
// next endMarker after it; empty when either is missing. "#引号" in a marker stands for '"'.
std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                        int startPosition = 1, bool ignoreCase = false);

// The text between the first startMarker and the next endMarker of a UTF-8 answer, as GBK; empty
// when a marker is missing or the text is longer than maxBytes (in GBK). It is cut before it is
// converted, so an answer of megabytes is never copied whole. (UTF-8 needs no care for character
// boundaries: no character's bytes hold another's.)
std::string Utf8TextBetween(std::string_view utf8, std::string_view startMarker, std::string_view endMarker,
                            std::size_t maxBytes);

// The GBK form of a UTF-8 literal in the source, for the program's fixed Chinese texts.
inline std::string Gbk(std::string_view utf8) { return Utf8ToGbk(utf8); }

}  // namespace shopvane
