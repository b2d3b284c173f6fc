/*
 * Checks a simulated marketplace, a local HTTP server, against the program's own HTTP client, page
 * readers and push-back recogniser. Most tests fetch a page over HTTP, parse it as the program
 * would, and compare the result with what the simulator reports when asked directly for the same
 * items or times. Each test gets its own simulator, started before the test body, so request
 * records, quirks and planned faults do not carry over. Settings must be made before the request
 * they are meant to affect, and checks that index the request records depend on the order in which
 * the test sent them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "collect/search_items.h"
#include "sim/market_sim.h"
#include "text/datetime.h"
#include "text/text.h"
#include "web/http_request.h"
#include "web/push_back.h"

using namespace shopvane;
using namespace shopvane::sim;

namespace {

const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙 in GBK
// The same six bytes as kKeyword, percent-encoded two per character. Change both together: the
// URLs carry this one, while the expected items are looked up with kKeyword.
const std::string kEncoded = "%C1%AC%D2%C2%C8%B9";

// A failed start is an ASSERT in SetUp, so the test body is then skipped rather than run against a
// server that isn't there.
class MarketSimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    // The offset counts items, not pages: a step of 44 is one page, so 396 asks for the tenth.
    std::string searchUrl(const std::string& tab, const std::string& sort, int offset) const {
        return sim.baseUrl() + "/search?&promote=0&sort=" + sort + "&tab=" + tab + "&q=" + kEncoded +
               "&apassall=1&bcoffset=1&s=" + std::to_string(offset);
    }
    HttpArgs post(const std::string& body) const {
        HttpArgs a;
        a.method = HttpMethod::Post;
        a.postText = body;
        return a;
    }
    // The seed decides what the pages hold. Tests that build a second simulator to compare with
    // this one must pass 7 as well.
    MarketSim sim{7};
};

}  // namespace

TEST_F(MarketSimTest, SearchPagesCarryTheirItemsForTheItemPattern) {
    RegexObject r;
    // The first page of the "all" tab in renqi-desc order holds 48 items; the other combinations
    // here hold 44. Offset 396 checks that a late page is still full.
    const struct {
        const char* tab;
        const char* sort;
        int offset;
        std::size_t count;
    } cases[] = {{"all", "renqi-desc", 0, 48},
                 {"all", "renqi-desc", 44, 44},
                 {"all", "sale-desc", 0, 44},
                 {"mall", "renqi-desc", 0, 44},
                 {"mall", "sale-desc", 396, 44}};
    for (const auto& c : cases) {
        const std::string page = HttpRequest(searchUrl(c.tab, c.sort, c.offset));
        EXPECT_GT(page.size(), 200u << 10) << "pages are a few hundred KB";
        // Asked of the simulator directly, not over HTTP, so it adds nothing to the request count
        // checked after the loop.
        const auto expected = sim.searchItems(kKeyword, std::string(c.tab) == "mall",
                                              std::string(c.sort) == "sale-desc", c.offset);
        const auto found = ExtractItems(r, page);  // the page is UTF-8, taken as GBK bytes
        // Both sizes are asserted before the loop because it indexes the two lists with one
        // counter; a shorter list would be read past its end.
        ASSERT_EQ(found.size(), c.count) << c.tab << c.sort << c.offset;
        ASSERT_EQ(expected.size(), c.count);
        for (std::size_t j = 0; j < found.size(); ++j) {
            EXPECT_EQ(found[j].nid, expected[j].nid);
            EXPECT_EQ(found[j].reservePrice, expected[j].reservePrice);
            EXPECT_EQ(found[j].picUrl, expected[j].picUrl);
            // The page's sales text has a suffix starting at 人, and the reader keeps only what
            // stands before it.
            EXPECT_EQ(found[j].sales, TextBetween(expected[j].viewSales, "", "人"));
            EXPECT_EQ(found[j].viewPrice, expected[j].viewPrice);
            // Compared as numbers, since as text "99.00" would sort above "128.00".
            EXPECT_GE(TextToNumber(expected[j].reservePrice), TextToNumber(expected[j].viewPrice));
        }
    }
    EXPECT_EQ(sim.requestCount(Endpoint::Search), 5);
    // The second case's request, as the server received it: the keyword must arrive still
    // percent-encoded, with the parameters in the order they were written.
    EXPECT_EQ(sim.requests()[1].target,
              "/search?&promote=0&sort=renqi-desc&tab=all&q=" + kEncoded + "&apassall=1&bcoffset=1&s=44");
}

// Page by page in the marketplace's layouts: compact with every field, pretty-printed, and 2018's
// without the fixed price, in another field order and with an ad listed twice.
TEST_F(MarketSimTest, EachLayoutIsWrittenAsItsYearWroteIt) {
    PageQuirks quirks;
    quirks.layouts = kEveryLayout;
    sim.setPageQuirks(quirks);
    RegexObject r;
    for (int offset : {0, 44, 88, 132}) {
        // Layouts rotate by page: offsets 0, 44 and 88 take indexes 0, 1 and 2, and 132 is page 3,
        // which wraps round to index 0.
        const PageLayout layout = quirks.layouts[static_cast<std::size_t>(offset / 44) % 3];
        const std::string page = HttpRequest(searchUrl("mall", "sale-desc", offset));
        const auto expected = sim.searchItems(kKeyword, true, true, offset);
        // ReadSearchPage has to cope with each of the layouts, whereas ExtractItems below is
        // expected to find items in the 2014 one and none in the pretty-printed one.
        const PageItems read = ReadSearchPage(r, page);
        ASSERT_EQ(read.items.size(), 44u) << LayoutName(layout);
        EXPECT_TRUE(read.complete);
        for (std::size_t j = 0; j < expected.size(); ++j) {
            EXPECT_EQ(read.items[j].nid, expected[j].nid);
            EXPECT_EQ(read.items[j].reservePrice, expected[j].reservePrice);
            EXPECT_EQ(read.items[j].sales, TextBetween(expected[j].viewSales, "", "人"));
            EXPECT_EQ(read.items[j].viewPrice, expected[j].viewPrice);
        }
        // A window starting at the first item's id, so the order of its fields can be checked
        // without searching the whole page.
        const std::string first = page.substr(page.find("\"nid\""), 2000);
        switch (layout) {
            case PageLayout::Compact2014:
                EXPECT_EQ(ExtractItems(r, page).size(), 44u);
                break;
            case PageLayout::Pretty2015:
                EXPECT_NE(page.find("\n                        \"nid\": \""), std::string::npos);
                EXPECT_TRUE(ExtractItems(r, page).empty());
                break;
            case PageLayout::Compact2018:
                EXPECT_EQ(page.find("reserve_price"), std::string::npos);
                EXPECT_LT(first.find("pic_url"), first.find("view_price"));
                EXPECT_LT(first.find("view_price"), first.find("view_sales"));
                // The ad's second listing is at index 10 and repeats index 0. It counts towards
                // the 44, so a reader that dropped duplicates would fail the size check above.
                EXPECT_EQ(expected[10].nid, expected[0].nid);
                EXPECT_TRUE(expected[0].reservePrice.empty());
                break;
        }
    }
}

TEST_F(MarketSimTest, PagesAreTheSameForTheSameSeed) {
    // Neither is started: pages and items are generated without the server running.
    MarketSim other(7), different(8);
    EXPECT_EQ(sim.searchPage(kKeyword, false, false, 0), other.searchPage(kKeyword, false, false, 0));
    EXPECT_NE(sim.searchItems(kKeyword, false, false, 0)[0].nid,
              different.searchItems(kKeyword, false, false, 0)[0].nid);
    EXPECT_NE(sim.searchItems(kKeyword, false, false, 0)[0].nid,
              sim.searchItems(kKeyword, false, false, 44)[0].nid);
}

// Pages share no item unless asked: then each page from the second on lists the previous page's
// last four items first, as the marketplace does when its order shifts.
TEST_F(MarketSimTest, PagesShareItemsOnlyWhenAsked) {
    // Filled while sharing is off and used again at the end of the test, so it must not be cleared
    // in between.
    std::set<std::string> ids;
    for (int offset = 0; offset < 440; offset += 44)
        for (const SimItem& item : sim.searchItems(kKeyword, false, false, offset))
            EXPECT_TRUE(ids.insert(item.nid).second) << item.nid << " at offset " << offset;
    PageQuirks quirks;
    quirks.sharedItems = true;
    sim.setPageQuirks(quirks);
    for (int offset = 44; offset < 440; offset += 44) {
        const auto previous = sim.searchItems(kKeyword, false, false, offset - 44);
        const auto page = sim.searchItems(kKeyword, false, false, offset);
        ASSERT_EQ(page.size(), 44u);
        // Counted from the previous page's end because its length can vary: with 48 items these
        // are indexes 44 to 47, with 44 items 40 to 43.
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_EQ(page[j].nid, previous[previous.size() - 4 + j].nid) << offset;
        // A failed insert is the wanted result here: the item after the four shared ones was
        // already on a page before sharing was switched on.
        EXPECT_FALSE(ids.insert(page[4].nid).second) << "the rest is the page's own";
    }
}

TEST_F(MarketSimTest, ItemPagesAndBothTimeServicesAgree) {
    const std::string id = sim.searchItems(kKeyword, false, false, 0)[3].nid;
    const std::int64_t ends = sim.endsMillis(id);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;  // within the week from the start of today
    EXPECT_GT(ends, now - kDayMs);
    EXPECT_LT(ends, now + 7 * kDayMs);

    const std::string page = ReadUrl(sim.baseUrl() + "/item.htm?&id=" + id);
    EXPECT_EQ(TextBetween(page, "&ends=", "&"), std::to_string(ends));
    EXPECT_EQ(TextBetween(page, "starts=", "&"), std::to_string(sim.startsMillis(id)));
    // The two services write the date in different forms, so both are parsed and compared with
    // this value instead of comparing their texts.
    const DateTime local = ReadDateTime(MillisToTime(std::to_string(ends)));

    const std::string first = Utf8ToGbk(HttpRequest(sim.endpoints().timeService1, post("item_id=" + id)));
    const std::string firstText = TextBetween(
        first, "<td width=\"150px\"  style=\" width:150px; overflow:hidden\" class=\"text_align_center\">",
        "</td>");
    EXPECT_EQ(ReadDateTime(firstText), local) << firstText;

    std::string encoded;
    // Encodes each byte, letters included: 'h' becomes %68 and ':' becomes %3A. The unsigned type
    // matters, as a negative char would be widened and print more than two hex digits; piece has
    // room for just the three characters and the terminator.
    for (unsigned char c : sim.baseUrl() + "/item.htm?&id=" + id) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%%%02X", c);
        encoded += piece;
    }
    const std::string second =
        Utf8ToGbk(HttpRequest(sim.endpoints().timeService2, post("message=" + encoded)));
    std::string secondText = Trim(TextBetween(second, Gbk("宝贝下架时间：</span>"), "</li>"));
    // Turns the Chinese date into the slashed form ReadDateTime is given elsewhere: 2014年11月27日
    // becomes 2014/11/27.
    secondText =
        ReplaceAll(ReplaceAll(ReplaceAll(secondText, Gbk("年"), "/"), Gbk("月"), "/"), Gbk("日"), "");
    EXPECT_EQ(ReadDateTime(secondText), local) << secondText;

    EXPECT_EQ(sim.requestCount(Endpoint::Item, id), 1);
    EXPECT_EQ(sim.requestCount(Endpoint::TimeService1, id), 1);
    // This service got the id only inside the percent-encoded URL, so the count also shows that
    // the simulator decoded the message to find it.
    EXPECT_EQ(sim.requestCount(Endpoint::TimeService2, id), 1);
    // Index 1 because the item page was fetched first; another request added before this one would
    // shift it.
    EXPECT_EQ(sim.requests()[1].body, "item_id=" + id);
}

TEST_F(MarketSimTest, ItemWithoutTimeAndCustomSales) {
    const auto items = sim.searchItems(kKeyword, true, true, 0);
    sim.setItemWithoutTime(items[0].nid);
    sim.setSalesText(items[1].nid, "月销300+");
    const std::string page = ReadUrl(sim.baseUrl() + "/item.htm?id=" + items[0].nid);
    EXPECT_FALSE(page.empty());
    EXPECT_EQ(page.find("ends="), std::string::npos);
    // Asked again because items was taken before the sales text was set.
    EXPECT_EQ(sim.searchItems(kKeyword, true, true, 0)[1].viewSales, "月销300+");
    const std::string first = HttpRequest(sim.endpoints().timeService1, post("item_id=" + items[0].nid));
    EXPECT_EQ(first.find("text_align_center"), std::string::npos);
}

TEST_F(MarketSimTest, PlannedFaultsComeInOrder) {
    const std::string id = ItemIdFor(123456);
    // One planned fault is used up per request for this item, in the listed order. The five are
    // followed by a sixth request, which must be answered normally.
    sim.planFaults(Endpoint::Item, id,
                   {Fault::Empty, Fault::Reset, Fault::Status500, Fault::Verification, Fault::Drip});
    sim.setFaults(Endpoint::Item, {.dripMs = 200});
    const std::string url = sim.baseUrl() + "/item.htm?id=" + id;
    // Starts at a value no answer gives. The status is also what tells the first two faults apart,
    // as both return an empty body: 200 for the empty answer, 0 for the broken connection.
    int status = -1;
    HttpArgs args;
    args.statusCode = &status;
    EXPECT_EQ(HttpRequest(url, args), "");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(HttpRequest(url, args), "");  // broken off: a failed exchange
    EXPECT_EQ(status, 0);
    EXPECT_NE(HttpRequest(url, args).find("500"), std::string::npos);
    EXPECT_EQ(status, 500);
    const std::string verification = HttpRequest(url, args);
    EXPECT_NE(verification.find("nc_1_wrapper"), std::string::npos);
    EXPECT_EQ(verification.find("ends="), std::string::npos);
    EXPECT_EQ(HttpRequest(url, args), sim.itemPage(id));  // dripped, but whole
    EXPECT_EQ(HttpRequest(url, args), sim.itemPage(id));
    EXPECT_EQ(sim.requestCount(Endpoint::Item, id), 6);
}

TEST_F(MarketSimTest, FaultRatesAreDeterministicPerRequest) {
    const FaultRates rates{.empty = 0.5};
    sim.setFaults(Endpoint::TimeService1, rates);
    int empty = 0;
    std::string pattern;
    for (int i = 0; i < 40; ++i) {
        const bool isEmpty =
            HttpRequest(sim.endpoints().timeService1, post("item_id=" + std::to_string(i))).empty();
        empty += isEmpty;
        pattern += isEmpty ? '0' : '1';
    }
    // Half of 40 is 20, and the bounds accept 9 to 31. The seed fixes the outcome, so this cannot
    // pass on one run and fail on the next.
    EXPECT_GT(empty, 8);
    EXPECT_LT(empty, 32);
    // The same seed and the same requests in the same order, on a server of its own, must fail at
    // the same places.
    MarketSim again(7);
    ASSERT_TRUE(again.start());
    again.setFaults(Endpoint::TimeService1, rates);
    std::string repeat;
    for (int i = 0; i < 40; ++i)
        repeat += HttpRequest(again.endpoints().timeService1, post("item_id=" + std::to_string(i))).empty()
                      ? '0'
                      : '1';
    EXPECT_EQ(pattern, repeat);
}

TEST_F(MarketSimTest, ReleasePageAnnouncesTheVersion) {
    sim.setVersion("1.1");
    // The page is converted to GBK first because the marker searched for is GBK too.
    const std::string page = Utf8ToGbk(HttpRequest(sim.endpoints().releasePage));
    EXPECT_EQ(TextBetween(page, Gbk("<p>版本："), "</p>"), "1.1");
}

TEST_F(MarketSimTest, StopsPromptlyWhileAnswersAreDelayed) {
    sim.setFaults(Endpoint::Release, {.latencyMs = 60000});
    std::thread client([this] { HttpRequest(sim.endpoints().releasePage); });
    // Gives the client time to send its request, so that stop() meets an answer already being held
    // back.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto stopping = std::chrono::steady_clock::now();
    sim.stop();
    // Joined before the time is taken, so the limit covers the client's release as well as the
    // server's stop.
    client.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5)) << "waited for the delay";
}

// Each way of pushing back, as the program meets it: recognised by the program's own recogniser.
TEST_F(MarketSimTest, PushesBackWithALoginWallAVerificationAndARateLimit) {
    // Fetches one search page and classifies the answer. Each call starts with only the cookies it
    // is given and drops whatever comes back, so calls without a cookie are separate visitors who
    // are not logged in. The last argument tells the recogniser whether the body holds real
    // results.
    auto fetch = [&](int offset, const std::string& cookie = {}) {
        std::string cookies = cookie, headers, finalUrl;
        int status = 0;
        HttpArgs args;
        args.cookies = &cookies;
        args.responseHeaders = &headers;
        args.statusCode = &status;
        args.finalUrl = &finalUrl;
        const std::string body = HttpRequest(searchUrl("all", "renqi-desc", offset), args);
        return RecognisePushBack(status, headers, finalUrl, body, ContainsText(body, "g_page_config"));
    };
    sim.setPushBack({.loginAfter = 2});
    EXPECT_EQ(fetch(0).kind, PushBack::None);
    EXPECT_EQ(fetch(44).kind, PushBack::None);
    EXPECT_EQ(fetch(88).kind, PushBack::LoginWall);
    EXPECT_EQ(fetch(88).kind, PushBack::LoginWall) << "following the redirect logs nobody in";
    // The seller logs in with a browser: the login page's cookie lets every page through.
    std::string browser, set;
    HttpArgs login = post("fm-login-id=seller");
    // The cookie string works both ways: sent with the request and filled from the answer, which
    // is how the login cookie gets into browser.
    login.cookies = &browser;
    HttpRequest(sim.baseUrl() + "/member/login.jhtml", login);
    EXPECT_EQ(browser, sim.loginCookie());
    // The login cookie must be found among others, not only when it is sent alone.
    EXPECT_EQ(fetch(88, "t=1; " + browser).kind, PushBack::None);
    EXPECT_EQ(fetch(132, browser).kind, PushBack::None);

    // Replaces the whole setting, so loginAfter falls back to its default and the login wall is
    // gone for the requests below.
    sim.setPushBack({.verifyEvery = 3});
    sim.clearRecords();
    std::vector<PushBack> kinds;
    for (int k = 0; k < 6; ++k) kinds.push_back(fetch(0).kind);
    EXPECT_EQ(kinds, (std::vector<PushBack>{PushBack::None, PushBack::None, PushBack::Verification,
                                            PushBack::None, PushBack::None, PushBack::Verification}));

    sim.setPushBack({.rateLimit = 3});
    // Keeps the earlier fetches out of the second being counted. Of the five that follow, three
    // pass and two are refused, provided they all fall within one second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a second of its own
    int limited = 0;
    for (int k = 0; k < 5; ++k) {
        const PushBackAnswer answer = fetch(0);
        if (answer.kind == PushBack::RateLimit) {
            ++limited;
            EXPECT_EQ(answer.retryAfterSeconds, 1);
        }
    }
    EXPECT_EQ(limited, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(fetch(0).kind, PushBack::None) << "the limit clears by itself";
}
