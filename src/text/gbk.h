#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shopvane {

// All text inside the program is GBK (code page 936). These are the only places where it
// meets Unicode: the widgets, UTF-8 web answers and the regex engine.
//
// Decoding never stops: a byte sequence that is not GBK becomes one U+FFFD per offending byte,
// so that a UTF-8 page or a page with stray bytes still yields every plain ASCII field.
// Encoding writes "?" for every character code page 936 lacks.

std::string GbkToUtf8(std::string_view gbk);
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// Utf8ToGbk(utf8).size() without building the text.
std::size_t Utf8ToGbkLength(std::string_view utf8);
std::string Utf16ToGbk(std::u16string_view utf16);

// The characters of a UTF-8 text that code page 936 lacks (each once, in order of appearance):
// Utf8ToGbk would write "?" for them.
std::vector<char32_t> CharactersOutsideGbk(std::string_view utf8);

// The code point as UTF-8 into out; how many bytes that took (1 to 4).
std::size_t EncodeUtf8(char32_t u, char out[4]);

// The text with its "\uXXXX" escapes (as JSON writes them) decoded to UTF-8; every other byte as it
// stands.
std::string DecodeUnicodeEscapes(std::string_view text);

// The character that starts at pos, as GbkToUtf8 decodes it; pos moves past it.
char32_t NextGbkChar(std::string_view gbk, std::size_t& pos);

// True when the text is well-formed UTF-8 (pure ASCII included).
bool IsUtf8(std::string_view text);

// Length in bytes (1 or 2) of the GBK character that starts at pos; 1 past the end.
std::size_t GbkCharLength(std::string_view text, std::size_t pos);

}  // namespace shopvane
