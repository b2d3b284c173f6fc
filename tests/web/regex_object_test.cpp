#include <gtest/gtest.h>

#include <chrono>

#include "support/fixtures.h"
#include "text/text.h"
#include "web/regex_object.h"

using namespace shopvane;
using shopvane::testing::ReadRealFixture;

TEST(RegexObject, CaseIsIgnoredUnlessAskedFor) {
    RegexObject r;
    EXPECT_TRUE(r.Search("abc", "ABC"));
    EXPECT_EQ(r.MatchCount(), 1);
    EXPECT_TRUE(r.Search("abc", "ABC", true));
    EXPECT_EQ(r.MatchCount(), 0);
    EXPECT_TRUE(r.Search("abc", "ABC", false));
    EXPECT_EQ(r.MatchCount(), 1);
}

TEST(RegexObject, GlobalMultilineAndNumbering) {
    RegexObject r;
    r.Search("(\\d)(x)?", "1 2x 3");
    EXPECT_EQ(r.MatchCount(), 3);
    EXPECT_EQ(r.MatchText(2), "2x");
    EXPECT_EQ(r.SubMatchText(2, 2), "x");
    EXPECT_EQ(r.SubMatchText(1, 2), "");  // the optional group took no part
    EXPECT_EQ(r.SubMatchText(0, 1), "");
    EXPECT_EQ(r.SubMatchText(4, 1), "");
    EXPECT_EQ(r.SubMatchText(1, 3), "");
    EXPECT_EQ(r.SubMatchText(1, 0), "");
    EXPECT_EQ(r.SubMatchCount(), 2);
    r.Search("(\\d)", "1 2 3", std::nullopt, true, false);
    EXPECT_EQ(r.MatchCount(), 1);
    r.Search("^b$", "a\nb\nc");
    EXPECT_EQ(r.MatchCount(), 1);
    r.Search("^b$", "a\nb\nc", std::nullopt, false);
    EXPECT_EQ(r.MatchCount(), 0);
    r.Search("a.c", "a\nc");  // single-line mode: "." takes a line break
    EXPECT_EQ(r.MatchCount(), 1);
    r.Search("x*", "ab");  // empty matches move on by one character
    EXPECT_EQ(r.MatchCount(), 3);
}

TEST(RegexObject, ChineseCountsAsOneCharacterAndComesBackAsGbk) {
    RegexObject r;
    const std::string subject = Gbk("价格：连衣裙¥128元");
    r.Search(Gbk("：(..)(.)"), subject);
    EXPECT_EQ(r.SubMatchText(1, 1), Gbk("连衣"));
    EXPECT_EQ(r.SubMatchText(1, 2), Gbk("裙"));
    int position = 0;
    EXPECT_EQ(r.MatchText(1, &position), Gbk("：连衣裙"));
    EXPECT_EQ(position, 4);  // byte offset in the GBK subject
    r.SubMatchText(1, 2, &position);
    EXPECT_EQ(position, 10);
    r.Search("a", Gbk("甲a乙a丙a"));
    for (const auto& [match, offset] : {std::pair{3, 8}, {1, 2}, {2, 5}, {3, 8}}) {
        r.MatchText(match, &position);
        EXPECT_EQ(position, offset) << "match " << match;
    }
}

TEST(RegexObject, QuoteMarker) {
    RegexObject r;
    const std::string subject = "say \"hi\" and #" + Gbk("引号") + "x";
    r.Search(Gbk("#引号(\\w+)#引号"), subject, std::nullopt, true, true, true);
    EXPECT_EQ(r.SubMatchText(1, 1), "hi");
    EXPECT_EQ(r.GetPattern(), "\"(\\w+)\"");
    r.Search(Gbk("#引号(\\w)"), subject);
    EXPECT_EQ(r.SubMatchText(1, 1), "x");
}

TEST(RegexObject, SecondSearchForgetsTheFirst) {
    RegexObject r;
    r.Search("(a)", "aaa");
    EXPECT_EQ(r.MatchCount(), 3);
    r.Search("(b)", "b");
    EXPECT_EQ(r.MatchCount(), 1);
    EXPECT_EQ(r.MatchText(2), "");
    EXPECT_EQ(r.SubMatchText(1, 1), "b");
}

TEST(RegexObject, InvalidPatternAndEmptyObject) {
    RegexObject r;
    EXPECT_EQ(r.MatchCount(), 0);
    EXPECT_EQ(r.MatchText(1), "");
    EXPECT_EQ(r.GetPattern(), "");
    EXPECT_EQ(r.SubMatchCount(), 0);
    r.Search("(a)", "a");
    EXPECT_FALSE(r.Search("(unclosed", "unclosed"));
    EXPECT_EQ(r.MatchCount(), 0);
    EXPECT_EQ(r.SubMatchText(1, 1), "");
    EXPECT_EQ(r.GetPattern(), "(unclosed");  // the engine holds the pattern it rejected
}

// Forms whose meaning in ECMAScript differs from PCRE2's, each with the first match ECMAScript
// gives and the number of matches.
TEST(RegexObject, EcmaScriptLineEndsAndClasses) {
    struct Case {
        const char* pattern;
        std::string subject;
        bool multiline;
        int count;
        std::string first;
    };
    const Case cases[] = {
        {"^b$", "a\r\nb\r\nc", true, 1, "b"},
        {"^b$", "a\rb\rc", true, 1, "b"},
        {"^b$", "a\nb\nc", true, 1, "b"},
        {"^$", "a\r\n\r\nb", true, 3, ""},  // CR and LF are each a line end
        {"^b$", "a\r\nb\r\nc", false, 0, ""},
        {"^a", "a\na", false, 1, "a"},
        {"b$", "b\n", false, 0, ""},
        {"b$", "b\n", true, 1, "b"},
        {"[^]+", "a\nb", true, 1, "a\nb"},
        {"a[]b", "ab", true, 0, ""},
        {"[\\w-.]+", "a-b.c d", true, 2, "a-b.c"},
        {"[\\d-z]+", "1-z", true, 1, "1-z"},
        {"[.-\\s]+", "- .", true, 1, "- ."},
        {"[[:a]]", "a]", true, 1, "a]"},  // no POSIX class in ECMAScript
        {"[$^]+", "^$", true, 1, "^$"},
        {"\\^\\$", "^$", true, 1, "^$"},
    };
    for (const Case& c : cases) {
        RegexObject r;
        SCOPED_TRACE(std::string(c.pattern) + (c.multiline ? " multiline" : ""));
        EXPECT_TRUE(r.Search(c.pattern, c.subject, std::nullopt, c.multiline));
        EXPECT_EQ(r.MatchCount(), c.count);
        EXPECT_EQ(r.MatchText(1), c.first);
        EXPECT_EQ(r.GetPattern(), c.pattern);
    }
}

TEST(RegexObject, ReplaceFollowsEcmaScriptRules) {
    RegexObject r;
    r.Search("(\\d+)-(\\d+)", "1-2 and 30-40");
    EXPECT_EQ(r.Replace("$2/$1"), "2/1 and 40/30");
    EXPECT_EQ(r.Replace("[$&]$$"), "[1-2]$ and [30-40]$");
    EXPECT_EQ(r.Replace("$9"), "$9 and $9");
    r.Search("o", "foo", std::nullopt, true, false);
    EXPECT_EQ(r.Replace("0"), "f0o");
    r.Search("b", "abc");
    EXPECT_EQ(r.Replace("[$`|$']"), "a[a|c]c");
}

// "$`" copies the subject's start for every match: an empty pattern over 8 KB makes 32 MB, over a
// page of megabytes terabytes. A result beyond four times the subject and a megabyte is refused.
TEST(RegexObject, ReplaceThatWouldGrowWithoutBoundGivesNothing) {
    RegexObject r;
    const std::string subject(8 << 10, 'x');
    ASSERT_TRUE(r.Search("", subject));
    EXPECT_EQ(r.Replace("$`").size(), 0u);
    EXPECT_EQ(r.Replace("-").size(), 2 * subject.size() + 1);  // a result within the bound stands
}

TEST(RegexObject, DelistingPatternFindsTheTimestamp) {
    RegexObject r;
    r.Search(R"([\S|\s]*?&ends=(\d{13}))", "x\n<script>a=1&ends=1335588924000&starts=1334984124000");
    EXPECT_EQ(r.SubMatchText(1, 1), "1335588924000");
    // The real item page was re-serialised: "&ends=" became "&amp;ends=", so no time is found.
    r.Search(R"([\S|\s]*?&ends=(\d{13}))", ReadRealFixture("item_2012_htmlunit_page.html"));
    EXPECT_EQ(r.SubMatchText(1, 1), "");
    r.Search(R"([\S|\s]*?&ends=(\d{13}))", ReadRealFixture("item_2012_buyerlist_notes.txt"));
    EXPECT_EQ(r.SubMatchText(1, 1), "1335588924000");
}

TEST(RegexObject, LargePagesWithoutAMatchEndQuickly) {
    // Without JIT and limits the lazy prefix makes this quadratic; it must stay bounded.
    std::string page;
    for (int i = 0; i < 100000; ++i) page += "&end=" + std::to_string(i % 10);
    RegexObject r;
    // Bounds far above the work a search may take (its limits end it in well under two seconds)
    // and far below what an unbounded one takes (minutes).
    auto searchTime = [&r](std::string_view pattern, const std::string& subject) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(r.Search(pattern, subject));
        EXPECT_EQ(r.MatchCount(), 0);
        return std::chrono::steady_clock::now() - start;
    };
    EXPECT_LT(searchTime(R"([\S|\s]*?&ends=(\d{13}))", page), std::chrono::seconds(10));
    std::string huge(5 << 20, 'a');
    EXPECT_LT(searchTime(R"(\"nid\":\"(\d*)\"[\S\s]*?x)", "\"nid\":\"1\"" + huge), std::chrono::seconds(10));
}
