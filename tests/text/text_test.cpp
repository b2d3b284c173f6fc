#include <gtest/gtest.h>

#include <optional>
#include <string>

#if defined(__GLIBC__)
#include <iconv.h>
#endif

#include "text/gbk.h"
#include "text/text.h"

using namespace shopvane;

TEST(Gbk, RoundTripsChineseAndAscii) {
    const std::string gbk = "\xC1\xAC\xD2\xC2\xC8\xB9 dress 29.90";  // 连衣裙
    EXPECT_EQ(GbkToUtf8(gbk), "连衣裙 dress 29.90");
    EXPECT_EQ(Utf8ToGbk("连衣裙 dress 29.90"), gbk);
    EXPECT_EQ(Utf16ToGbk(GbkToUtf16(gbk)), gbk);
    EXPECT_EQ(Gbk("€"), "\x80");
    EXPECT_EQ(Gbk("　"), "\xA1\xA1");
}

#if defined(__GLIBC__)
// The program reads GBK from a checked-in table (Windows has no iconv); here it must read and write
// every character exactly as glibc's converter does.
TEST(Gbk, TheCheckedInTableAgreesWithIconvOnEveryCharacter) {
    auto convert = [](const char* to, const char* from, std::string_view in) -> std::optional<std::string> {
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
        char out[16];
        char* inPtr = const_cast<char*>(in.data());
        char* outPtr = out;
        std::size_t inLeft = in.size(), outLeft = sizeof out;
        const bool done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
        iconv_close(cd);
        if (!done) return std::nullopt;
        return std::string(out, sizeof out - outLeft);
    };
    int pairs = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string ours = GbkToUtf16(pair);
            const auto theirs = convert("UTF-16LE", "GBK", pair);
            if (theirs && theirs->size() == 2) {
                ++pairs;
                const auto u = static_cast<char16_t>(static_cast<unsigned char>((*theirs)[0]) |
                                                     static_cast<unsigned char>((*theirs)[1]) << 8);
                EXPECT_EQ(ours, std::u16string(1, u)) << lead << " " << trail;
            } else {
                EXPECT_EQ(ours.front(), u'\uFFFD') << lead << " " << trail;
            }
        }
    EXPECT_EQ(pairs, 21791);  // every pair of code page 936 that glibc reads
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const std::u16string one(1, static_cast<char16_t>(u));
        const auto theirs = convert("GBK", "UTF-16LE", {reinterpret_cast<const char*>(one.data()), 2});
        EXPECT_EQ(Utf16ToGbk(one), theirs.value_or("?")) << std::hex << static_cast<unsigned>(u);
    }
}
#endif

TEST(Gbk, CharactersCodePage936LacksBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b");
    EXPECT_EQ(Utf16ToGbk(u"a\U0001F600b"), "a?b");  // a surrogate pair is one character
    EXPECT_EQ(Utf8ToGbk("한"), "?");
    EXPECT_EQ(Utf8ToGbk("a\xFF\xC3"), "a??");  // broken UTF-8: one "?" per bad byte
    // Which ones: each once, in order; a question mark typed is no such character.
    const struct {
        const char* text;
        std::vector<char32_t> outside;
    } cases[] = {
        {"😀裙", {0x1F600}}, {"한국 한", {0xD55C, 0xAD6D}}, {"Ω€™", {0x2122}}, {"连衣裙?·", {}}, {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CharactersOutsideGbk(c.text), c.outside) << c.text;
}

TEST(Gbk, DecodingGoesOnPastBytesThatAreNotGbk) {
    // A lone lead byte before a quote must not swallow the quote.
    EXPECT_EQ(GbkToUtf8("\x81\"nid\":\"1\""), "\xEF\xBF\xBD\"nid\":\"1\"");
    EXPECT_EQ(GbkToUtf8("\xFF"
                        "a"
                        "\xC1"),
              "\xEF\xBF\xBD"
              "a"
              "\xEF\xBF\xBD");
    // A UTF-8 page read as GBK keeps every ASCII field intact.
    const std::string utf8 = "{\"view_sales\":\"5326人付款\",\"view_price\":\"29.90\"}";
    const std::string decoded = GbkToUtf8(utf8);
    EXPECT_NE(decoded.find("\"view_price\":\"29.90\""), std::string::npos);
    EXPECT_NE(decoded.find("\"view_sales\":\"5326"), std::string::npos);
}

// Whether a page is UTF-8 decides how its item data is read: a GBK page must never pass, however
// long its ASCII runs, and a UTF-8 one always.
TEST(Gbk, TellsUtf8FromOtherBytes) {
    const std::string ascii(40, 'a');
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {ascii, true},
        {ascii + "连衣裙" + ascii, true},
        {"\xEF\xBF\xBD", true},  // a written U+FFFD
        {ascii + Gbk("運動") + ascii, false},
        {ascii + "\xE8\xBF", false},      // cut off at the end
        {"\xC0\xAF" + ascii, false},      // overlong
        {"\xED\xA0\x80" + ascii, false},  // a surrogate
        {ascii.substr(0, 7) + "\x80" + ascii, false},
    };
    for (const auto& [text, utf8] : cases) EXPECT_EQ(IsUtf8(text), utf8) << GbkToUtf8(text);
}

TEST(Text, TrimRemovesOnlyAsciiAndFullWidthSpaces) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"  a b  ", "a b"},
        {Gbk("　a　"), "a"},
        {"\ta\r\n", "\ta\r\n"},
        {"", ""},
        {"   ", ""},
        // A1 A1 here is the trail of one character and the lead of the next, not a space.
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
        {Gbk(" 啊"), Gbk("啊")},
    };
    for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.out) << c.in;
}

TEST(Text, SplitFollowsTheProgramRule) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Split("", ";"), V{});
    EXPECT_EQ(Split("a;b", ";"), (V{"a", "b"}));
    EXPECT_EQ(Split("a;;b", ";"), (V{"a", "", "b"}));
    EXPECT_EQ(Split("a;b;", ";"), (V{"a", "b"}));
    EXPECT_EQ(Split(";a", ";"), (V{"", "a"}));
    EXPECT_EQ(Split("a\r\nb\r\n", "\r\n"), (V{"a", "b"}));
}

TEST(Text, SearchesMatchOnlyAtCharacterBoundaries) {
    // "啊" is B0 A1; its trail byte followed by A1 A1 must not be found as a full-width space.
    const std::string text = "\xB0\xA1\xA1\xA1";
    EXPECT_EQ(FindText(text, "\xA1\xA1"), 2u);
    EXPECT_EQ(FindText("\xB0\x41"
                       "A",
                       "A"),
              2u);  // 0x41 is the trail of B0 41
    EXPECT_EQ(FindText("abcABC", "abc", 1), kNotFound);
    EXPECT_EQ(FindText("abcABC", "abc", 1, true), 3u);
    EXPECT_EQ(ReplaceAll("Set-Cookie set-cookie SET-COOKIE", "set-cookie", "Set-Cookie", true),
              "Set-Cookie Set-Cookie Set-Cookie");
}

// Ignoring case folds ASCII letters only: B0 41 and B0 61 are two different Chinese characters
// whose second bytes happen to be "A" and "a".
TEST(Text, IgnoringCaseNeverFoldsHalfAChineseCharacter) {
    struct Case {
        std::string text, needle;
        std::size_t found;
    };
    const Case cases[] = {
        {"\xB0\x41", "\xB0\x61", kNotFound},
        {"\xB0\x61", "\xB0\x41", kNotFound},
        {"x\xC4\x5A", "\xC4\x7A", kNotFound},
        {"\xB0\x41"
         "a",
         "A", 2},
        {"A\xB0\x41", "a\xB0\x41", 0},
        {"\xB0\x61"
         "B\xB0\x41"
         "b",
         "\xB0\x41"
         "B",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        EXPECT_EQ(FindText(c.text, c.needle, 0, true), c.found);
        EXPECT_EQ(ReplaceAll(c.text, c.needle, "#", true) != c.text, c.found != kNotFound);
        EXPECT_EQ(TextBetween(c.text + "[v]", c.needle, "]", 1, true) == "[v", c.found != kNotFound);
    }
}

TEST(Text, TextToNumberReadsTheLeadingNumber) {
    const struct {
        std::string in;
        double out;
    } cases[] = {
        {"29.90", 29.9},
        {"2014/11/27 10:00:00", 2014},
        {"", 0},
        {"abc", 0},
        {"-3.5e2x", -350},
        {"+7", 7},
        {".5", 0.5},
        {"5.", 5},
        {"1e", 1},
        {"1e+", 1},
        {"  12", 12},
        {Gbk("１２３．５"), 123.5},
        {Gbk("－８"), -8},
        {"0x1A", 0},
        {"inf", 0},
        {"nan", 0},
        {"-", 0},
        {"1e-400", 0},
        {"1e400", 1.7976931348623157e308},
        {"5326" + Gbk("人付款"), 5326},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToNumber(c.in), c.out) << c.in;
}

TEST(Text, NumberToTextUsesTheShortestGeneralForm) {
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {29.9, "29.9"},
        {3.0, "3"},
        {0.1 + 0.2, "0.3"},
        {-0.0, "0"},
        {1e20, "1e+20"},
        {123456.75, "123456.75"},
        {1.0 / 3, "0.3333333333333"},
        {0.0001, "0.0001"},
        {1234567890123.0, "1234567890123"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberToText(c.in), c.out) << c.in;
    EXPECT_EQ(NumberToText(std::int64_t{-42}), "-42");
    EXPECT_EQ(NumberToText(7), "7");
}

TEST(Text, ToleranceIsOneTenMillionth) {
    EXPECT_TRUE(NearlyEqual(1.0, 1.0 + 0.5e-7));
    EXPECT_TRUE(NearlyEqual(10.0, 10.00000009));
    EXPECT_FALSE(NearlyEqual(1.0, 1.0 + 2e-7));
}

TEST(TextBetween, CutsBetweenTheFirstMarkers) {
    EXPECT_EQ(TextBetween("a(b)c", "(", ")"), "b");
    EXPECT_EQ(TextBetween("a)b(c", "(", ")"), "");
    EXPECT_EQ(TextBetween("a()c", "(", ")"), "");
    EXPECT_EQ(TextBetween("abc", "x", "c"), "");
    EXPECT_EQ(TextBetween("(1)(2)", "(", ")"), "1");
    EXPECT_EQ(TextBetween("(1)(2)", "(", ")", 3), "2");
    EXPECT_EQ(TextBetween("(1)(2)", "(", ")", -5), "1");
    EXPECT_EQ(TextBetween("say \"hello\" now", Gbk("#引号"), Gbk("#引号")), "hello");
    EXPECT_EQ(TextBetween("<P>x</p>", "<p>", "</p>", 1, true), "x");
    EXPECT_EQ(TextBetween("<P>x</p>", "<p>", "</p>"), "");
    EXPECT_EQ(TextBetween(Gbk("版本：1.1</p>"), Gbk("版本："), "</p>"), "1.1");
}
