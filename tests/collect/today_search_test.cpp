// Today's search: the request, its sign and token, and the reading of the API's answers.
#include <gtest/gtest.h>

#include "collect/today_search.h"
#include "sim/market_sim.h"
#include "text/gbk.h"
#include "web/md5.h"

using namespace shopvane;

namespace {

// Wraps a JSON text as the callback script the API sends. The prefix up to the bracket is 11
// characters long, and a later case cuts it off by that number to put another callback in its
// place, so a change of name here must be matched there.
std::string jsonp(const std::string& json) { return "mtopjsonp3(" + json + ")"; }

// The cards go in unchecked, so a caller passes objects with commas between them and none at the
// end; an empty text gives an empty list. The total of pages is a number here while the offsets
// are texts, and the reader has to take both kinds.
std::string answerOf(const std::string& cards, const std::string& ret = "SUCCESS::调用成功") {
    return jsonp(R"({"api":"mtop.relationrecommend.wirelessrecommend.recommend","data":{"itemsArray":[)" +
                 cards +
                 R"(],"mainInfo":{"totalPage":100,"sourceS":"48","bcoffset":"3","ntoffset":"6"}},"ret":[")" +
                 ret + R"("],"v":"2.0"})");
}

}  // namespace

TEST(TodaySign, MatchesTheKnownRequestAndMd5sOwnVectors) {
    // The sign is a digest of the text as it stands, so one changed space, quote or order of keys
    // here gives another sign and fails the comparison.
    const std::string data =
        R"({"q":"鞋架","sst":"1","n":20,"buying":"buyitnow","m":"api4h5","token4h5":"","abtest":"35","wlsort":"35","page":1})";
    EXPECT_EQ(TodaySign("f8346f2bf8f4185ce0b5963a6c3f8599", "1574413784519", data),
              "1dc8e43d5bb520d9f281af040aff10a4");
    // The padding's edges: 55 and 56 bytes, a whole block, several.
    const struct {
        // MD5 adds one marker byte and eight bytes of length. With 55 bytes that makes 64, just
        // one block; with 56 it no longer fits and a second block begins. A text of 64 bytes needs
        // a block of padding alone, and the last one, of 80 bytes, spreads its own text over two.
        std::string text, md5;
    } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors) EXPECT_EQ(Md5Hex(v.text), v.md5) << v.text.size();
}

// The name has to match as a whole: _m_h5_tk_enc starts with the same letters and stands first in
// the second case, where a search for the bare prefix would take 9a1b instead of abc. A missing
// cookie and an empty value both give an empty token.
TEST(TodaySign, TheTokenIsTheCookiesValueUpToItsFirstUnderscore) {
    const struct {
        const char* cookies;
        const char* token;
    } cases[] = {
        {"_m_h5_tk=f8346f2bf8f4185ce0b5963a6c3f8599_1574421344519; _m_h5_tk_enc=9a1b",
         "f8346f2bf8f4185ce0b5963a6c3f8599"},
        {"_m_h5_tk_enc=9a1b;cna=x;_m_h5_tk=abc_1", "abc"},
        {"cna=x; t=1", ""},
        {"", ""},
        {"_m_h5_tk=", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TodayToken(c.cookies), c.token) << c.cookies;
}

TEST(TodayRequest, DataIsCompactWithTheKeywordEncodedInsideAndThePagingEchoed) {
    // The query holds its keyword in GBK, but the request carries the UTF-8 bytes percent-encoded:
    // 手 goes out as %E6%89%8B.
    TodayQuery query{Utf8ToGbk("手机"), false, false, 1};
    const std::string first = TodayRequestData(query);
    // The value of params is itself a JSON text inside a JSON string, which is why the quotes in
    // these expectations have a backslash before them.
    EXPECT_TRUE(first.starts_with(R"({"appId":"34385","params":"{\"device\":\"HMA-AL00\",)")) << first;
    EXPECT_NE(first.find(R"(\"q\":\"%E6%89%8B%E6%9C%BA\")"), std::string::npos);
    EXPECT_NE(first.find(R"(\"page\":1,\"n\":48,)"), std::string::npos);
    EXPECT_NE(first.find(R"(\"sort\":\"_coefp\")"), std::string::npos);
    // No answer has been read before page 1, so the paging values are still at their start and
    // sourceS goes out as 0.
    EXPECT_NE(first.find(R"(\"sourceS\":\"0\")"), std::string::npos);
    EXPECT_NE(first.find(R"(\"filterTag\":\"\",\"service\":\"\")"), std::string::npos);
    EXPECT_EQ(first.find(' '), std::string::npos);

    query.page = 2;
    query.bySales = query.tmall = true;
    // These stand for what page 1's answer gave, in the order the reader fills them: the third
    // comes back as sourceS and the fifth as ntoffset.
    query.paging = {"100", "4800", "48", "3", "a\"b"};
    const std::string second = TodayRequestData(query);
    EXPECT_NE(second.find(R"(\"sort\":\"_sale\")"), std::string::npos);
    EXPECT_NE(second.find(R"(\"filterTag\":\"mall\",\"service\":\"mall\")"), std::string::npos);
    EXPECT_NE(second.find(R"(\"sourceS\":\"48\",)"), std::string::npos);
    // A quote from the answer stays inside its text, escaped twice over.
    EXPECT_NE(second.find(R"(\"ntoffset\":\"a\\\"b\")"), std::string::npos) << second;

    EXPECT_EQ(Endpoints::Production().todaySearchApi,
              "https://h5api.m.taobao.com/h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/");
    // The counter 4 becomes the callback's name, mtopjsonp4, and the braces, quotes and colon of
    // the data are percent-encoded so that they cannot disturb the query.
    const std::string address =
        TodayRequestAddress("https://h5api.m.taobao.com/h5/x/2.0/", "17", "ab", 4, "{\"a\":1}");
    // Comparing the whole address also fixes the order of the parameters. The path here ends in x,
    // yet api= still has the full name: it is not taken from the path.
    EXPECT_EQ(address,
              "https://h5api.m.taobao.com/h5/x/2.0/?jsv=2.7.4&appKey=12574478&t=17&sign=ab"
              "&api=mtop.relationrecommend.wirelessrecommend.recommend&v=2.0&timeout=10000&type=jsonp"
              "&dataType=jsonp&callback=mtopjsonp4&data=%7B%22a%22%3A1%7D");
}

// Words before the number and the plus sign after it are dropped, and 万 multiplies by ten
// thousand, decimals included: 2.05万 is 20500. A text without digits gives an empty count, not 0,
// so that unknown sales stay apart from the real zero of 0人付款.
TEST(TodayAnswerReading, RealSalesAsTheNumberASellerReads) {
    const struct {
        const char* text;
        const char* count;
    } cases[] = {
        {"0人付款", "0"},
        {"300+人付款", "300"},
        {"全网6000+人付款", "6000"},
        {"1万+人付款", "10000"},
        {"1.5万+人付款", "15000"},
        {"已售5万+件", "50000"},
        {"100+人收货", "100"},
        {"月销2.05万", "20500"},
        {"5326人付款", "5326"},
        {"", ""},
        {"人付款", ""},
        {"月销", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RealSalesCount(c.text), c.count) << c.text;
}

// The code in ret decides first, but an address in data can settle or change the verdict.
// FAIL_SYS_USER_VALIDATE means a login when the address is the login page and a verification when
// there is none; an unknown FAIL_BIZ code is a plain failure unless its address leads to a
// captcha. Both spellings of the expired token must lead to a new sign.
TEST(TodayAnswerReading, EachAnswerComesToItsVerdict) {
    const struct {
        // Spaces and line breaks around the call, a space before its bracket and a closing
        // semicolon are accepted. A stray x after the call, a missing end or a callback not named
        // mtopjsonp with a number makes the answer a failure, even if the JSON inside reports
        // success.
        std::string body;
        TodayVerdict verdict;
    } cases[] = {
        {answerOf(R"({"item_id":"1"})"), TodayVerdict::Items},
        {"  \n" + answerOf("") + " ;\n", TodayVerdict::Items},
        {"mtopjsonp12 ( " + std::string(R"({"ret":["SUCCESS::ok"],"data":{}})") + " )", TodayVerdict::Items},
        {jsonp(R"({"ret":["FAIL_SYS_TOKEN_EMPTY::令牌为空"]})"), TodayVerdict::Resign},
        {jsonp(R"({"ret":["FAIL_SYS_TOKEN_EXOIRED::令牌过期"]})"), TodayVerdict::Resign},
        {jsonp(R"({"ret":["FAIL_SYS_TOKEN_EXPIRED::令牌过期"]})"), TodayVerdict::Resign},
        {jsonp(R"({"ret":["FAIL_SYS_ILLEGAL_ACCESS::非法请求"]})"), TodayVerdict::Resign},
        {jsonp(R"({"ret":["FAIL_SYS_SESSION_EXPIRED::Session过期"]})"), TodayVerdict::LoginWall},
        {jsonp(
             R"({"ret":["RGV587_ERROR::SM::哎哟喂,被挤爆啦"],"data":{"url":"https://x/_____tmd_____/punish?x5secdata=1"}})"),
         TodayVerdict::Verification},
        {jsonp(
             R"({"ret":["FAIL_SYS_USER_VALIDATE"],"data":{"url":"https://login.taobao.com/member/login.jhtml"}})"),
         TodayVerdict::LoginWall},
        {jsonp(R"({"ret":["FAIL_SYS_USER_VALIDATE"]})"), TodayVerdict::Verification},
        {jsonp(R"({"ret":["FAIL_BIZ_X"],"data":{"url":"https://x/captcha?a=1"}})"),
         TodayVerdict::Verification},
        {R"({"rgv587_flag":"sm","url":"https://h5api.m.taobao.com/deny_h5.html?x=1"})",
         TodayVerdict::Verification},
        {R"({"rgv587_flag":"sm","url":"https://h5api.m.taobao.com/x.html"})", TodayVerdict::Verification},
        {jsonp(R"({"ret":["SOLUTION_EXECUTE_TIMEOUT::TPP RPC Timeout"]})"), TodayVerdict::TimedOut},
        {jsonp(R"({"ret":["FAIL_BIZ_SOMETHING::别的"]})"), TodayVerdict::Failed},
        {answerOf(R"({"item_id":"1"})").substr(0, 60), TodayVerdict::Failed},  // cut off
        {answerOf(R"({"item_id":"1"})") + "x", TodayVerdict::Failed},
        {"callback(" + std::string(R"({"ret":["SUCCESS"]})") + ")", TodayVerdict::Failed},
        {"<html>502</html>", TodayVerdict::Failed},
        {"", TodayVerdict::Failed},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadTodayAnswer(c.body, false).verdict, c.verdict) << c.body;
}

TEST(TodayAnswerReading, ASuccessTellsWhetherTheSearchFoundAnything) {
    // The nid sits inside cardData, not on the card itself. A reader that looked for IDs at every
    // depth would take this advertisement for an item.
    const std::string brand = R"({"customCardType":"brandRecommend","cardData":{"items":[{"nid":"1"}]}})";
    const struct {
        const char* what;
        std::string body;
        TodayVerdict verdict;
        // An empty list alone does not prove that nothing was found, since a page past the last
        // one looks the same. It takes a total of 0, or cards of which none is an item. Without
        // itemsArray, listed is false although the verdict is still Items.
        bool listed, nothingFound;
        // The name is handed back so that a caller can tell an answer to another request from its
        // own; a bare object has none and gives an empty text.
        const char* callback;
    } cases[] = {
        {"items", answerOf(R"({"item_id":"1"})"), TodayVerdict::Items, true, false, "mtopjsonp3"},
        {"an empty list past the last page", answerOf(""), TodayVerdict::Items, true, false, "mtopjsonp3"},
        {"cards of which none is an item", answerOf(brand + "," + brand), TodayVerdict::Items, true, true,
         "mtopjsonp3"},
        {"a count of none",
         jsonp(R"({"data":{"itemsArray":[],"mainInfo":{"totalResults":"0"}},"ret":["SUCCESS"]})"),
         TodayVerdict::Items, true, true, "mtopjsonp3"},
        {"no item list at all", jsonp(R"({"data":{"mainInfo":{"totalPage":100}},"ret":["SUCCESS"]})"),
         TodayVerdict::Items, false, false, "mtopjsonp3"},
        {"another callback's", "mtopjsonp999(" + answerOf("").substr(11), TodayVerdict::Items, true, false,
         "mtopjsonp999"},
        {"a bare object", R"({"ret":["SUCCESS"],"data":{"itemsArray":[]}})", TodayVerdict::Items, true, false,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TodayAnswer read = ReadTodayAnswer(c.body, false);
        EXPECT_EQ(read.verdict, c.verdict);
        EXPECT_EQ(read.listed, c.listed);
        EXPECT_EQ(read.nothingFound, c.nothingFound);
        EXPECT_EQ(read.callback, c.callback);
    }
}

// Each card's shop (its shop's title, else its seller's nick), its place and whether it is an ad
// (marked by isP4p, as text or as true, or by its p4p icon alone).
TEST(TodayAnswerReading, EachCardsShopPlaceAndAdMark) {
    const std::string cards =
        R"({"item_id":"1","price":"1","procity":"浙江 杭州","nick":"店主1","shopInfo":{"title":"好物1旗舰店","url":"//s"}},)"
        R"({"item_id":"2","price":"1","nick":"tb_seller2","shopInfo":{"url":"//s"}},)"
        R"({"item_id":"3","price":"1","isP4p":true,"moreInfo":{"nick":"not the card's"}},)"
        R"({"item_id":"4","price":"1","iconList":[{"iconKey":"p4p","text":"广告"}]},)"
        R"({"item_id":"5","price":"1","isP4p":"false","shopInfo":{"title":")" +
        std::string(200, 'x') + R"("}})";
    const TodayAnswer read = ReadTodayAnswer(answerOf(cards), false);
    ASSERT_EQ(read.items.size(), 5u);
    const struct {
        const char* shop;
        const char* place;
        bool ad;
    } expected[] = {{"好物1旗舰店", "浙江 杭州", false},
                    {"tb_seller2", "", false},
                    {"", "", true},
                    {"", "", true},
                    {"", "", false}};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(GbkToUtf8(read.items[k].shop), expected[k].shop) << k;
        EXPECT_EQ(GbkToUtf8(read.items[k].place), expected[k].place) << k;
        EXPECT_EQ(read.items[k].ad, expected[k].ad) << k;
    }
}

TEST(TodayAnswerReading, CardsBecomeRowsByTheirOwnFields) {
    const std::string cards =
        R"({"item_id":"101","price":"59.00","priceShow":{"price":"7.90"},"realSales":"1.5万+人付款","auctionURL":"//detail.tmall.com/item.htm?id=101&amp;ns=1"},)"
        R"({"itemId":202,"price":"20.00","priceShowWithIcon":{"price":"18.00"},"iconList":[{"iconKey":"icon_service_tmall"}]},)"
        R"({"nid":"303","price":"9.00","isP4p":"true","iconList":[{"iconKey":"p4p"}],"moreInfo":{"item_id":"999","price":"1"}},)"
        R"({"customCardType":"brand","item_id":"404"},)"
        R"({"title":"no ID","price":"1.00"},)"
        R"({"item_id":"50x5","price":"1.00"},)"
        R"({"item_id":"606","price":")" +
        std::string(100, '9') + R"(","priceShow":{"price":"３元"}})";
    const TodayAnswer all = ReadTodayAnswer(answerOf(cards), false);
    ASSERT_EQ(all.verdict, TodayVerdict::Items);
    ASSERT_EQ(all.items.size(), 4u);
    EXPECT_EQ(all.items[0], (SearchItem{"101", "59.00", "", "15000", "7.90"}));
    EXPECT_EQ(all.items[1], (SearchItem{"202", "20.00", "", "", "18.00"}));
    SearchItem ad{"303", "9.00", "", "", "9.00"};  // an ad: no sales
    ad.ad = true;
    EXPECT_EQ(all.items[2], ad);
    EXPECT_EQ(all.items[3].reservePrice, "");  // past the value cap
    EXPECT_EQ(all.items[3].viewPrice, Utf8ToGbk("３元"));
    EXPECT_EQ(all.next, (TodayPaging{"100", "4800", "48", "3", "6"}));

    const TodayAnswer tmall = ReadTodayAnswer(answerOf(cards), true);
    ASSERT_EQ(tmall.items.size(), 2u);
    EXPECT_EQ(tmall.items[0].nid, "101");
    EXPECT_EQ(tmall.items[1].nid, "202");
}

TEST(TodayAnswerReading, HostileAnswersStayBounded) {
    std::string many, nothing;
    // Every copy has the same ID, so the full count expected below also shows that the reader does
    // not drop repeats itself; its limit on items ends the list. The loops stop 4096 bytes below
    // the cap to leave room for the last card and the wrapping.
    const std::string card = R"({"item_id":"12345","price":"1.00","realSales":"3人付款","title":")" +
                             std::string(300, 'x') + R"("},)";
    while (many.size() < kMaxTodayAnswerBytes - 4096) many += card;
    // JSON allows no comma before the closing bracket; left in, it would make the answer fail for
    // the wrong reason.
    many.pop_back();
    while (nothing.size() < kMaxTodayAnswerBytes - 4096) nothing += "{},";
    nothing.pop_back();
    EXPECT_EQ(ReadTodayAnswer(answerOf(many), false).items.size(), kMaxPageItems);
    // Empty objects give no row, so the limit on items never ends this list; the reader has to get
    // through all of them.
    const TodayAnswer empty = ReadTodayAnswer(answerOf(nothing), false);
    EXPECT_TRUE(empty.items.empty());
    // Nesting without end, and an answer past its cap, are no answers.
    EXPECT_EQ(ReadTodayAnswer(jsonp(std::string(100000, '[') + std::string(100000, ']')), false).verdict,
              TodayVerdict::Failed);
    // Two texts that each nearly fill the cap exceed it together, although the JSON is well
    // formed.
    EXPECT_EQ(ReadTodayAnswer(answerOf(many + "," + many), false).verdict, TodayVerdict::Failed);
}

TEST(TodaysSearchShell, IsAWholePageOfTheApplicationWithoutAnyItemData) {
    const std::string mount = "<!DOCTYPE html><html><body><div id=\"ice-container\"></div>";
    const std::string app = "<script src=\"//g.alicdn.com/tb-search/3.6.2/index.js\"></script>";
    const std::string mtop = "<script src=\"//g.alicdn.com/mtb/lib-mtop/2.7.2/mtop.js\"></script>";
    // The cut-off case drops the last 9 bytes: the line break, the closing html tag and the final
    // bracket of the body tag. The page's start is untouched, so only the missing end can give it
    // away.
    const std::string end = "</body></html>\n";
    // The mount point needs a script beside it, the application's or the mtop library's; the last
    // two cases show that neither half is enough alone. Status 200 and a complete end are required
    // too, though a comment may follow that end.
    const std::string shell = mount + app + end;
    const struct {
        const char* what;
        int status;
        std::string body;
        bool today;
    } cases[] = {
        {"the application", 200, shell, true},
        {"the mtop library beside the mount point", 200, mount + mtop + end, true},
        {"a server's comment after the end", 200, shell + "<!-- 0b1a2c3d -->\n", true},
        {"a page of items", 200, sim::MarketSim().searchPage("a", false, false, 0), false},
        {"cut off", 200, shell.substr(0, shell.size() - 9), false},
        {"status 500", 500, shell, false},
        {"empty", 200, "", false},
        {"JSON", 200, "{\"ret\":[]}", false},
        {"item data", 200, "<html><script>var g_page_config = {};</script></html>", false},
        // Without items is no proof: only the application's own frame is.
        {"a whole page of nothing", 200, "<!DOCTYPE html><html><body><div id=\"root\"></div></body></html>",
         false},
        {"a slider page", 200, "<html><body>亲，请拖动滑块验证</body></html>", false},
        {"the mount point alone", 200, mount + end, false},
        {"the script alone", 200, "<html><body>" + app + end, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTodaysSearchShell(c.status, c.body), c.today) << c.what;
}
