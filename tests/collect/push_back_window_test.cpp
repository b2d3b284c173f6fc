#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "collect/list_operations.h"
#include "sim/market_sim.h"
#include "support/raw_server.h"
#include "support/window_fixture.h"

using namespace shopvane;
using namespace shopvane::sim;
using shopvane::testing::RawServer;
using shopvane::testing::RawSocket;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
constexpr Ctl kList = Ctl::超级列表框1;

class PushBackTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(market.start());
        open(market.endpoints());
        app->shell().tuning = {8, 10, 80, 0};
        market.clearRecords();
    }

    // Starts a collection of the keyword, whole marketplace by popularity, and serves the window
    // until its end has been announced (the collection stops counting as busy just before).
    void collect(int pages, bool lookups) {
        widget<QRadioButton>(lookups ? "单选框采集" : "单选框不采集")->click();
        widget<QSlider>("滑块条1")->setValue(pages);
        ui().WriteText(Ctl::编辑框1, kKeyword);
        const int before = ends();
        QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !CollectionBusy(app->shell()) && ends() > before; }, 120000));
    }

    int searchRequests() {
        int n = 0;
        for (const auto& r : market.requests()) n += r.endpoint == Endpoint::Search;
        return n;
    }

    // Each page's items in their rows, each page fetched (given items) once.
    void expectEveryPageOnce(int pages) {
        ASSERT_EQ(ui().ListRowCount(kList), 48 + (pages - 1) * 44);
        int row = 0;
        for (int page = 1; page <= pages; ++page) {
            const int offset = (page - 1) * 44;
            EXPECT_EQ(market.requestCount(Endpoint::Search, std::to_string(offset)), 1) << "page " << page;
            for (const SimItem& item : market.searchItems(kKeyword, false, false, offset))
                EXPECT_EQ(ui().ListGetCell(kList, row++, kItemIdColumn), item.nid) << "page " << page;
        }
    }

    MarketSim market{3};
};

}  // namespace

TEST_F(PushBackTest, ALoginWallOrAVerificationPausesAtItsPageUntilTheSellerGoesOn) {
    const struct {
        const char* what;
        PushBackRules rules;
        int pauses;
        const char* box;
        const char* status;
    } cases[] = {
        {"a login wall after page 3",
         {.loginAfter = 3},
         1,
         "淘宝要求登录后才能继续搜索，采集停在第4页。",
         "需要登录淘宝，采集停在第4页"},
        {"a verification every 5th request",
         {.verifyEvery = 5},
         2,
         "淘宝要求验证（拖动滑块）后才能继续搜索，采集停在第5页。",
         "需要验证，采集停在第5页"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui().ListDeleteAll(kList);
        ui().WriteText(Ctl::编辑框Cookie, "");
        market.setPushBack(c.rules);
        market.clearRecords();
        const int endsBefore = ends(), pausesBefore = boxesSaying("淘宝要求");
        const std::size_t boxesBefore = responder.boxes().size();
        int searchesWhilePaused = -1;
        std::string statusWhilePaused;
        std::function<void()> seller = [&] {
            // While the box is open nothing goes to the search host: the seller logs in meanwhile.
            const int before = searchRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            searchesWhilePaused = std::max(searchesWhilePaused, searchRequests() - before);
            if (statusWhilePaused.empty())
                statusWhilePaused = U(ui().StatusGetText(Ctl::状态条1, kPagesPart));
            ui().WriteText(Ctl::编辑框Cookie, "cna=abc; " + market.loginCookie());
            responder.whileBoxOpen(seller);  // and again for the next pause
        };
        responder.whileBoxOpen(seller);
        collect(10, false);
        responder.whileBoxOpen({});
        EXPECT_EQ(boxesSaying("淘宝要求") - pausesBefore, c.pauses);
        const auto first = responder.boxes().at(boxesBefore);  // the first pause's box
        EXPECT_EQ(first.text.rfind(c.box, 0), 0u) << first.text;
        EXPECT_NE(first.text.find("粘贴到【4】小工具合集的“采集设置”中"), std::string::npos);
        EXPECT_EQ(first.title, "采集暂停");
        EXPECT_EQ(statusWhilePaused, c.status);
        EXPECT_EQ(searchesWhilePaused, 0);
        expectEveryPageOnce(10);
        EXPECT_EQ(searchRequests(), 10 + c.pauses);  // each page, and each pushed back once
        EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前10页已采集！");
        EXPECT_EQ(ends() - endsBefore, 1);
    }
}

TEST_F(PushBackTest, APageWithoutItemsIsAskedAgainNeverTakenForTodaysSearch) {
    // The old marketplace answered a page now and then with nothing, or with a slider page of words
    // only, before the page itself.
    const struct {
        const char* what;
        std::vector<Fault> page2;
        int pauses;
    } cases[] = {
        {"an empty body, then a slider page", {Fault::Empty, Fault::Slider}, 1},
        {"whole pages of nothing", {Fault::Blank, Fault::Blank}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui().ListDeleteAll(kList);
        market.clearRecords();
        market.planFaults(Endpoint::Search, "44", c.page2);
        const int pausesBefore = boxesSaying("淘宝要求验证（拖动滑块）后才能继续搜索，采集停在第2页。");
        collect(3, false);
        EXPECT_EQ(boxesSaying("淘宝要求验证（拖动滑块）后才能继续搜索，采集停在第2页。") - pausesBefore,
                  c.pauses);
        EXPECT_EQ(market.requestCount(Endpoint::TodayApi), 0);
        EXPECT_EQ(market.requestCount(Endpoint::Search, "44"), 3);
        ASSERT_EQ(ui().ListRowCount(kList), 48 + 2 * 44);
        int row = 0;
        for (const int offset : {0, 44, 88})
            for (const SimItem& item : market.searchItems(kKeyword, false, false, offset))
                EXPECT_EQ(ui().ListGetCell(kList, row++, kItemIdColumn), item.nid) << "offset " << offset;
        EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前3页已采集！");
    }
}

TEST_F(PushBackTest, StoppingNamesThePagesNotFetched) {
    market.setPushBack({.loginAfter = 3});
    responder.queueAnswer(kResultCancel);
    collect(10, true);
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前3页已采集！已停止，第4至10页没有采集");
    EXPECT_EQ(ends(), 1);
    // The rows of pages 4 on, never filled, are gone.
    ASSERT_EQ(ui().ListRowCount(kList), 48 + 2 * 44);
    EXPECT_FALSE(ui().ListGetCell(kList, 48 + 2 * 44 - 1, kItemIdColumn).empty());
    EXPECT_EQ(searchRequests(), 4);
    // The lookups of the pages taken went on.
    EXPECT_FALSE(ui().ListGetCell(kList, 0, kDelistingColumn).empty());
}

TEST_F(PushBackTest, ARateLimitIsWaitedOutWithoutTheSeller) {
    // One request a second: page 2 comes within the second of page 1 however slow the machine.
    market.setPushBack({.rateLimit = 1});
    std::set<std::string> waits;
    widget<QRadioButton>("单选框不采集")->click();
    widget<QSlider>("滑块条1")->setValue(4);
    ui().WriteText(Ctl::编辑框1, kKeyword);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string status = U(ui().StatusGetText(Ctl::状态条1, kPagesPart));
            if (status.rfind("访问太频繁", 0) == 0) waits.insert(status);
            return !CollectionBusy(app->shell()) && ends() > 0;  // the test's only collection
        },
        60000));
    // Which page meets the limit first depends on how fast the machine is; its wait counts down
    // from a second.
    EXPECT_TRUE(std::any_of(waits.begin(), waits.end(), [](const std::string& wait) {
        return wait.find("，1秒后继续采集第") != std::string::npos;
    })) << waits.size();
    EXPECT_EQ(boxesSaying("淘宝要求"), 0);
    expectEveryPageOnce(4);
    EXPECT_GT(searchRequests(), 4);  // the refused ones
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前4页已采集！");
}

TEST_F(PushBackTest, TheSellersCookieGoesToTheMarketplacesPagesAndNowhereElse) {
    // Every lookup reaches the item page: both services answer nothing.
    const FaultRates silent{.empty = 1.0};
    market.setFaults(Endpoint::TimeService1, silent);
    market.setFaults(Endpoint::TimeService2, silent);
    auto* field = widget<QLineEdit>("编辑框Cookie");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    ui().WriteText(Ctl::编辑框Cookie, "tracknick=seller; cookie2=c0ffee");
    collect(1, true);
    std::set<Endpoint> withCookie, without;
    for (const RecordedRequest& r : market.requests()) {
        const bool sent = r.cookie.find("cookie2=c0ffee") != std::string::npos &&
                          r.cookie.find("tracknick=seller") != std::string::npos;
        (sent ? withCookie : without).insert(r.endpoint);
        if (r.endpoint == Endpoint::Search || r.endpoint == Endpoint::Item)
            EXPECT_TRUE(sent) << EndpointName(r.endpoint) << " "
                              << r.target;  // the cookie itself never printed
        else
            EXPECT_TRUE(r.cookie.find("c0ffee") == std::string::npos) << EndpointName(r.endpoint);
    }
    EXPECT_EQ(withCookie, (std::set<Endpoint>{Endpoint::Search, Endpoint::Item}));
    EXPECT_TRUE(without.count(Endpoint::TimeService1) && without.count(Endpoint::TimeService2));
    // Nothing the program shows or writes holds it.
    for (const auto& box : responder.boxes()) EXPECT_EQ(box.text.find("c0ffee"), std::string::npos);
    for (int part = 0; part < kStatusPartCount; ++part)
        EXPECT_EQ(ui().StatusGetText(Ctl::状态条1, static_cast<StatusPart>(part)).find("c0ffee"),
                  std::string::npos);

    QTest::mouseClick(widget("按钮Cookie清空"), Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(PushBackTest, AnAnswerFromAnotherHostIsNoPageAndSetsNothing) {
    // Something in front of the marketplace sends every search page to another host, which sets a
    // token and a session of its own and serves a page of items.
    const std::string page = market.searchPage(kKeyword, false, false, 0);
    RawServer elsewhere([&](const std::string&, RawSocket) {
        return RawServer::response("200 OK",
                                   "Content-Type: text/html; charset=utf-8\r\n"
                                   "Set-Cookie: _m_h5_tk=planted_1; Path=/\r\n"
                                   "Set-Cookie: cookie2=planted; Path=/\r\n",
                                   page);
    });
    // "localhost" is another host than the marketplace's 127.0.0.1 to the client and its cookies.
    const std::string away = "http://localhost:" + elsewhere.url("").substr(elsewhere.url("").rfind(':') + 1);
    RawServer front([&](const std::string& request, RawSocket) {
        const std::string target = request.substr(4, request.find(' ', 4) - 4);
        return RawServer::response("302 Found", "Location: " + away + target + "\r\n", "");
    });
    Endpoints endpoints = market.endpoints();
    endpoints.searchBase = front.url("");
    open(endpoints);
    app->shell().tuning = {3, 10, 80, 0};
    ui().WriteText(Ctl::编辑框Cookie, "cookie2=c0ffee");
    collect(2, false);
    ASSERT_FALSE(elsewhere.requests().empty());
    for (const std::string& request : elsewhere.requests())
        EXPECT_EQ(request.find("c0ffee"), std::string::npos);
    ASSERT_EQ(front.requests().size(), 6u);  // three attempts a page, each given up
    for (const std::string& request : front.requests()) {
        EXPECT_EQ(request.find("planted"), std::string::npos);
        EXPECT_NE(request.find("cookie2=c0ffee"), std::string::npos);
    }
    for (int row = 0; row < ui().ListRowCount(kList); ++row) {
        EXPECT_EQ(ui().ListGetCell(kList, row, kItemIdColumn), "") << row;
        EXPECT_EQ(U(ui().ListGetCell(kList, row, kDelistingColumn)), "本页采集失败") << row;
    }
}

TEST_F(PushBackTest, AHostDownForEverEndsTheCollectionAfterTwoPages) {
    const struct {
        const char* what;
        PushBackRules rules;
        std::string searchBase;  // empty: the simulator's
        int requests;            // at the simulator's search pages
    } cases[] = {
        // Each page: an attempt, the second's wait, one more attempt, and no wait left.
        {"status 503 for ever", {.refuseWith = 503}, "", 2 * 2},
        {"a proxy's 502 for ever", {.refuseWith = 502}, "", 2 * 2},
        {"connections refused", {}, "http://127.0.0.1:9", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Endpoints endpoints = market.endpoints();
        if (!c.searchBase.empty()) endpoints.searchBase = c.searchBase;
        open(endpoints);
        // Three attempts a page, and a second of waiting for an outage in all.
        app->shell().tuning = {.maxPageAttempts = 3,
                               .firstRetryPauseMs = 10,
                               .maxRetryPauseMs = 80,
                               .settleDelayMs = 0,
                               .maxPushBackWaitSeconds = 1};
        market.setPushBack(c.rules);
        market.clearRecords();
        const int endsBefore = ends();
        collect(10, true);
        EXPECT_EQ(ends() - endsBefore, 1);
        EXPECT_EQ(searchRequests(), c.requests);
        EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)),
                  "服务器暂时不可用，已停止采集：前2页已采集！第1、2页多次采集失败");
        EXPECT_EQ(ui().ListRowCount(kList), 48 + 44);  // the pages given up say so, row by row
    }
    // A page that fails alone is given up as ever, and the next one is asked.
    open(market.endpoints());
    app->shell().tuning = {3, 10, 80, 0};
    market.setPushBack({});
    market.clearRecords();
    market.planFaults(Endpoint::Search, "44", {Fault::Status500, Fault::Status500, Fault::Status500});
    collect(3, false);
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "前3页已采集！第2页多次采集失败，已跳过");
}

TEST_F(PushBackTest, ThePauseBetweenPagesSpacesThem) {
    widget<QSpinBox>("调节器翻页间隔")->setValue(1);
    EXPECT_EQ(ui().SliderPosition(Ctl::调节器翻页间隔), 1);
    const auto started = std::chrono::steady_clock::now();
    collect(3, false);
    // Two pauses of a second: at least that long, however slow the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    expectEveryPageOnce(3);
}
