#include <gtest/gtest.h>

#include <chrono>

#include <fstream>
#include <sstream>

#include "collect/search_items.h"
#include "text/text.h"
#include "web/regex_object.h"

using namespace shopvane;

namespace {

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(SHOPVANE_FIXTURES) + "/real/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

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
    r.Search(R"([\S|\s]*?&ends=(\d{13}))", readFixture("item_2012_htmlunit_page.html"));
    EXPECT_EQ(r.SubMatchText(1, 1), "");
    r.Search(R"([\S|\s]*?&ends=(\d{13}))", readFixture("item_2012_buyerlist_notes.txt"));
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

TEST(ItemPattern, IsTheOneHundredFiftyCharacterPattern) { EXPECT_EQ(kItemPattern.size(), 150u); }

TEST(ItemPattern, ExtractsEveryItemOfTheRealSearchPage) {
    RegexObject r;
    // The page's slashes are escaped ("\/") and its Chinese is \u-escaped; the groups are ASCII.
    const auto items = ExtractItems(r, readFixture("search_2014_gpc_compact.json"));
    ASSERT_EQ(items.size(), 48u);
    for (const SearchItem& item : items) {
        EXPECT_FALSE(item.nid.empty());
        EXPECT_EQ(item.nid.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_GE(TextToNumber(item.reservePrice), TextToNumber(item.viewPrice)) << item.nid;
        EXPECT_TRUE(item.picUrl.starts_with("http:")) << item.picUrl;
        EXPECT_FALSE(item.sales.empty());
    }
    const SearchItem& first = items.front();
    EXPECT_EQ(first.nid, "38208452495");
    EXPECT_EQ(first.reservePrice, "29.90");
    EXPECT_EQ(
        first.picUrl,
        R"(http:\/\/g.search.alicdn.com\/img\/bao\/uploaded\/i4\/i4\/TB1eVpCGFXXXXbkaXXXXXXXXXXX_!!0-item_pic.jpg)");
    EXPECT_EQ(first.sales, "5326");
    EXPECT_EQ(first.viewPrice, "7.80");
    const SearchItem& last = items.back();
    EXPECT_EQ(last.nid, "20414408997");
    EXPECT_EQ(last.reservePrice, "588.00");
    EXPECT_EQ(last.sales, "2");
    EXPECT_EQ(last.viewPrice, "588.00");
}

// The 2018 pages have no reserve_price: each item keeps its own fields (the pattern over the whole
// page would give nothing, or take a later item's fields), checked by hand against the files.
// Sales texts of the later years: "+" after the count, and counts in ten thousands (万).
TEST(ItemPattern, SalesTextsCountWhatTheySay) {
    const std::pair<std::string, std::string> cases[] = {
        {Gbk("5326人付款"), "5326"},
        {Gbk("300+人付款"), "300"},
        {Gbk("2.0万+人付款"), "20000"},
        {Gbk("2万人付款"), "20000"},
        {Gbk("1.25万人收货"), "12500"},
        {Gbk("0.5万"), "5000"},
        {"2.0\\u4e07+\\u4eba", "20000"},
        {Gbk("万人付款"), ""},
        {"", ""},
        {"12.5", "12"},
        {Gbk("2.万"), "2"},
        {"7", "7"},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(SalesCount(text), count) << GbkToUtf8(text);

    // Both readers use it: the pattern (all five fields) and field by field (no reserve_price).
    RegexObject r;
    const std::string page =
        Gbk(R"({"nid":"11","reserve_price":"9","pic_url":"p","view_sales":"2.0万+人付款",)"
            R"("view_price":"5"},{"nid":"12","pic_url":"p","view_price":"6","view_sales":"3万人付款"})");
    const auto items = ExtractItems(r, page);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].sales, "20000");
    EXPECT_EQ(items[1].sales, "30000");
}

TEST(ItemPattern, ItemsLackingAFieldKeepTheirOwnData) {
    RegexObject r;
    const struct {
        const char* file;
        std::size_t count;
        SearchItem first, last;
    } cases[] = {
        {"search_2018_listsrp_page.html",
         60,
         {"571575866125", "", "", "11623", "99.00"},
         {"571272658213", "", "", "3371", "98.00"}},
        {"search_2018_mainsrp_page.html",
         36,
         {"564892185165", "", "", "7318", "138.00"},
         {"567060114563", "", "", "10694", "39.00"}},
        {"search_2018_rendered_dom.html",
         36,
         {"566741234264", "", "", "51601", "2288.00"},
         {"556958778959", "", "", "13", "4698.00"}},
    };
    for (const auto& c : cases) {
        auto items = ExtractItems(r, readFixture(c.file));
        ASSERT_EQ(items.size(), c.count) << c.file;
        for (SearchItem* item : {&items.front(), &items.back()}) {
            EXPECT_FALSE(item->picUrl.empty()) << c.file;
            item->picUrl.clear();
        }
        EXPECT_EQ(items.front(), c.first) << c.file;
        EXPECT_EQ(items.back(), c.last) << c.file;
    }
    // Pretty-printed data ("nid": "1") is another layout the pattern does not read.
    for (const char* name : {"search_2015_gpc_pretty.json", "search_2018_gpc_assign.txt"})
        EXPECT_TRUE(ExtractItems(r, readFixture(name)).empty()) << name;
}

// A field longer than any ID, price or count is no value: it would become a cell of megabytes.
TEST(ItemPattern, OverlongFieldsAreNoValues) {
    const std::string huge(5 << 20, '9');
    const std::string page =
        "{\"nid\":\"" + huge + "\",\"reserve_price\":\"" + huge +
        "\",\"pic_url\":\"//p.jpg\",\"view_sales\":\"" + huge + "人付款\",\"view_price\":\"12.00\"}," +
        "{\"nid\":\"2\",\"reserve_price\":\"3\",\"pic_url\":\"//q.jpg\",\"view_sales\":\"4人付款\"," +
        "\"view_price\":\"" + huge + "\"}";
    RegexObject r;
    const auto items = ExtractItems(r, page);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (SearchItem{"", "", "//p.jpg", "", "12.00"}));
    EXPECT_EQ(items[1], (SearchItem{"2", "3", "//q.jpg", "4", ""}));
}

// A "nid" outside the item data, before it or in an index of IDs after it, is no item; an item
// without a field keeps its own ID and prices instead of taking the next item's.
TEST(ItemPattern, OnlyItemDataMakesItems) {
    auto entry = [](const char* nid, const char* reserve, const char* sales, const char* price) {
        std::string e = std::string("{\"nid\":\"") + nid + "\",";
        if (reserve) e += std::string("\"reserve_price\":\"") + reserve + "\",";
        e += "\"pic_url\":\"//p/" + std::string(nid) + ".jpg\",";
        if (sales) e += std::string("\"view_sales\":\"") + sales + "\",";
        return e + "\"view_price\":\"" + price + "\"}";
    };
    const std::string page =
        "<script>var ad={\"nid\":\"999\",\"title\":\"x\"};</script>g_page_config={\"auctions\":[" +
        entry("11", "20.00", "5人付款", "10.00") + "," + entry("12", nullptr, "6人付款", "11.00") + "," +
        entry("13", "22.00", nullptr, "12.00") + "," + entry("14", "23.00", "月销300+", "13.00") +
        "],\"dynamic\":{\"11\":{\"nid\":\"11\"},\"12\":{\"nid\":\"12\"}}}";
    RegexObject r;
    const auto items = ExtractItems(r, page);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (SearchItem{"11", "20.00", "//p/11.jpg", "5", "10.00"}));
    EXPECT_EQ(items[1], (SearchItem{"12", "", "//p/12.jpg", "6", "11.00"}));
    EXPECT_EQ(items[2], (SearchItem{"13", "22.00", "//p/13.jpg", "", "12.00"}));
    EXPECT_EQ(items[3], (SearchItem{"14", "23.00", "//p/14.jpg", "", "13.00"}));
}
