// Collections from today's search, through the simulator's signed API, in the real window.
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <set>
#include <thread>

#include "collect/today_search.h"
#include "sim/market_sim.h"
#include "support/table_reader.h"
#include "support/window_fixture.h"

using namespace shopvane;
using namespace shopvane::sim;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
constexpr Ctl kList = Ctl::超级列表框1;

class TodayTest : public WindowTest {
protected:
    void SetUp() override {
        market.setToday({.on = true});
        ASSERT_TRUE(market.start());
        open(market.endpoints());
        app->shell().tuning = {
            .maxPageAttempts = 8, .firstRetryPauseMs = 10, .maxRetryPauseMs = 80, .settleDelayMs = 0};
    }

    void collect(int pages, bool tmall = false, bool sales = false) {
        widget<QRadioButton>(tmall ? "单选框天猫" : "单选框全网")->click();
        widget<QRadioButton>(sales ? "单选框销量" : "单选框人气")->click();
        widget<QSlider>("滑块条1")->setValue(pages);
        ui().WriteText(Ctl::编辑框1, kKeyword);
        const int before = ends();
        QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !CollectionBusy(app->shell()) && ends() > before; }, 120000));
    }

    std::string status(StatusPart part) { return U(ui().StatusGetText(Ctl::状态条1, part)); }

    // Every item of the pages once, in page order from the list's first row, each column as a
    // seller reads the card; no row after them.
    void expectEveryItemOnce(int pages, bool tmall, bool sales) {
        std::set<std::string> listed;
        int row = 0;
        for (int page = 1; page <= pages; ++page)
            for (const TodayCard& card : market.todayCards(kKeyword, tmall, sales, page)) {
                if (card.id.empty() || (tmall && !card.tmall) || !listed.insert(card.id).second) continue;
                SCOPED_TRACE("page " + std::to_string(page) + " row " + std::to_string(row));
                const std::vector<std::string> expected = {
                    std::to_string(row + 1),
                    std::to_string(page),
                    card.id,
                    card.price,
                    card.shownPrice.empty() ? card.price : card.shownPrice,
                    card.salesCount,
                    "未公开",
                    market.endpoints().itemBase + "/item.htm?id=" + card.id};
                for (std::size_t column = 0; column < expected.size(); ++column)
                    EXPECT_EQ(U(ui().ListGetCell(kList, row, static_cast<int>(column))), expected[column])
                        << column;
                // The card's shop and place.
                EXPECT_TRUE(U(ui().ListGetCell(kList, row, kShopColumn)).ends_with("旗舰店"));
                EXPECT_EQ(U(ui().ListGetCell(kList, row, kPlaceColumn)), "浙江 杭州");
                ++row;
            }
        EXPECT_EQ(ui().ListRowCount(kList), row);
    }

    MarketSim market{5};
};

}  // namespace

TEST_F(TodayTest, TenPagesOfEachSourceAndOrderListEveryItemOnceWithoutLookups) {
    for (const bool tmall : {false, true})
        for (const bool sales : {false, true}) {
            SCOPED_TRACE(std::string(tmall ? "天猫" : "全网") + (sales ? " 销量" : " 人气"));
            ui().ListDeleteAll(kList);
            market.clearRecords();
            collect(10, tmall, sales);
            expectEveryItemOnce(10, tmall, sales);
            EXPECT_EQ(market.requestCount(Endpoint::Search), 1);  // the shell, once
            EXPECT_EQ(market.requestCount(Endpoint::Item) + market.requestCount(Endpoint::TimeService1) +
                          market.requestCount(Endpoint::TimeService2),
                      0);
            EXPECT_EQ(status(kPagesPart), "前10页已采集！");
            EXPECT_EQ(status(kProgressPart), "新版搜索：下架时间未公开");
            for (const RecordedRequest& r : market.requests()) {
                if (r.endpoint != Endpoint::TodayApi) continue;
                EXPECT_NE(r.target.find(tmall ? "%5C%22service%5C%22%3A%5C%22mall"
                                              : "%5C%22service%5C%22%3A%5C%22%5C%22"),
                          std::string::npos);
            }
        }
    // The price bands work on these rows; the listing-time tab says why it has nothing to show.
    clickTab(2);
    ASSERT_TRUE(WaitFor([&] { return !ui().ReadText(Ctl::编辑框数据展示).empty(); }, 20000));
    const std::size_t before = responder.boxes().size();
    clickTab(1);
    ASSERT_TRUE(WaitFor([&] { return responder.boxes().size() > before; }, 20000));
    EXPECT_EQ(responder.boxes().back().text, "新版搜索不提供下架时间");

    // What the list holds after Tmall's search is what an export writes: every row an item.
    SHOPVANE_NEEDS_TABLE_READER();
    const std::string csv = shopvane::testing::TempPath("today.csv");
    responder.queuePath(csv, FileType::CsvUtf8);
    QTest::mouseClick(widget("按钮导出"), Qt::LeftButton);
    const shopvane::testing::ReadTable table = shopvane::testing::ReadBackTable("csv-utf8", csv);
    EXPECT_EQ(table.rows, ui().ListRowCount(kList) + 1);
    for (int r = 2; r <= table.rows; ++r) EXPECT_FALSE(table.at(r, 3).value.empty()) << r;
}

TEST_F(TodayTest, TheTokenIsTakenWhenSetAndRenewedWhenRefused) {
    // The first request carries no token and is refused with one; each page is asked once more.
    // The seller's login goes with every request, beside the token.
    ui().WriteText(Ctl::编辑框Cookie, "cookie2=c0ffee");
    collect(3);
    std::vector<RecordedRequest> api;
    for (const RecordedRequest& r : market.requests())
        if (r.endpoint == Endpoint::TodayApi) api.push_back(r);
    ASSERT_EQ(api.size(), 4u);
    EXPECT_EQ(api[0].cookie.find("_m_h5_tk="), std::string::npos);
    for (std::size_t k = 1; k < api.size(); ++k)
        EXPECT_NE(api[k].cookie.find("_m_h5_tk="), std::string::npos);
    for (const RecordedRequest& r : api) EXPECT_NE(r.cookie.find("cookie2=c0ffee"), std::string::npos);
    EXPECT_NE(api[0].target.find("callback=mtopjsonp1&"), std::string::npos);
    EXPECT_NE(api[3].target.find("callback=mtopjsonp4&"), std::string::npos);
    expectEveryItemOnce(3, false, false);

    // An expired token and a refused sign are each renewed once, within the page.
    ui().ListDeleteAll(kList);
    market.clearRecords();
    market.planTodayReplies(1, {TodayReply::TokenExpired});
    market.planTodayReplies(2, {TodayReply::IllegalAccess});
    collect(3);
    EXPECT_EQ(market.requestCount(Endpoint::TodayApi), 5);
    expectEveryItemOnce(3, false, false);
    EXPECT_EQ(boxesSaying("淘宝要求"), 0);
}

TEST_F(TodayTest, ASigningRefusedForEverEndsTheCollectionAtOnce) {
    collect(1);  // a token held from here on
    const std::vector<TodayReply> forEver(100, TodayReply::IllegalAccess);
    // A token the marketplace never set is refused as none, with a fresh one. The seller pastes it
    // anew each time: a cookie pasted again as it was changes nothing.
    const std::string unknownToken = "cookie2=c0ffee; _m_h5_tk=0123abcd_1";
    const struct {
        const char* what;
        std::string cookie;
        std::vector<TodayReply> page1, page2;
        std::int64_t tokenLifeMs;
        int requests;  // to the API in all
        const char* pages;
    } cases[] = {
        {"every sign refused, with the token held", "", forEver, {}, 0, 3, "新版搜索拒绝了签名，已停止采集"},
        {"from page 2 on", "", {}, forEver, 0, 1 + 3, "新版搜索拒绝了签名，已停止采集：前1页已采集！"},
        {"every sign refused after a fresh token",
         unknownToken,
         forEver,
         {},
         0,
         2,
         "新版搜索拒绝了签名，已停止采集"},
        {"every token expired as soon as set",
         unknownToken + "; t=2",
         {},
         {},
         -1,
         2,
         "新版搜索拒绝了签名，已停止采集"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui().ListDeleteAll(kList);
        ui().WriteText(Ctl::编辑框Cookie, c.cookie);
        market.clearRecords();
        market.planTodayReplies(1, c.page1);
        market.planTodayReplies(2, c.page2);
        market.setToday({.on = true, .tokenLifeMs = c.tokenLifeMs});
        collect(3);
        EXPECT_EQ(market.requestCount(Endpoint::TodayApi), c.requests);
        EXPECT_EQ(status(kPagesPart), c.pages);
        EXPECT_EQ(responder.boxes().back().text, "数据采集完毕!");
    }
}

TEST_F(TodayTest, ASearchThatFindsNothingEndsWithoutAskingAgain) {
    collect(1);  // a token held from here on
    const struct {
        const char* what;
        int page;
        TodayReply answer;
        int requests;
        const char* pages;
        int pagesListed;
    } cases[] = {
        {"nothing at all", 1, TodayReply::NothingFound, 1, "没有找到相关宝贝", 0},
        {"nothing after page 2", 3, TodayReply::NothingFound, 3, "前2页已采集！搜索结果只有2页", 2},
        {"page 1 without an item list, once", 1, TodayReply::NoItemList, 4, "前3页已采集！", 3},
        {"no item list after page 2", 3, TodayReply::NoItemList, 3, "前2页已采集！搜索结果只有2页", 2},
        {"page 2 under another request's callback, once", 2, TodayReply::OtherCallback, 4, "前3页已采集！",
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui().ListDeleteAll(kList);
        market.clearRecords();
        market.planTodayReplies(c.page, {c.answer});
        collect(3);
        EXPECT_EQ(market.requestCount(Endpoint::TodayApi), c.requests);
        EXPECT_EQ(status(kPagesPart), c.pages);
        expectEveryItemOnce(c.pagesListed, false, false);
        market.planTodayReplies(c.page, {});
    }
}

TEST_F(TodayTest, ExpiringTokensAreRenewedPageByPage) {
    market.setToday({.on = true, .tokenLifeMs = 300});
    widget<QSpinBox>("调节器翻页间隔")->setValue(1);  // a second between pages: each token has expired
    collect(3);
    EXPECT_EQ(market.requestCount(Endpoint::TodayApi),
              3 * 2);  // each page refused once: no token, then expired ones
    expectEveryItemOnce(3, false, false);
}

TEST_F(TodayTest, EachRefusalLeadsWhereItShould) {
    market.setHugeTextBytes(1 << 20);  // a flood the reader reads to its end
    collect(1);                        // the token
    const struct {
        TodayReply answer;
        const char* box;  // the pause box's start; none: asked again without the seller
    } cases[] = {
        {TodayReply::SessionExpired, "淘宝要求登录后才能继续搜索，采集停在第2页。"},
        {TodayReply::LoginAddress, "淘宝要求登录后才能继续搜索，采集停在第2页。"},
        {TodayReply::Crowded, "淘宝要求验证（拖动滑块）后才能继续搜索，采集停在第2页。"},
        {TodayReply::UserValidate, "淘宝要求验证（拖动滑块）后才能继续搜索，采集停在第2页。"},
        {TodayReply::OldDeny, "淘宝要求验证（拖动滑块）后才能继续搜索，采集停在第2页。"},
        {TodayReply::TimedOut, nullptr},
        {TodayReply::Cut, nullptr},
        {TodayReply::NothingFlood, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        ui().ListDeleteAll(kList);
        market.clearRecords();
        market.planTodayReplies(2, {c.answer});
        const std::size_t boxes = responder.boxes().size();
        collect(3);
        const auto box = responder.boxes().at(boxes);
        if (c.box) {
            EXPECT_EQ(box.text.rfind(c.box, 0), 0u) << box.text;
            EXPECT_EQ(box.title, "采集暂停");
        } else {
            EXPECT_EQ(box.text, "数据采集完毕!");
        }
        // Each page's items once, page 2 asked once more.
        EXPECT_EQ(market.requestCount(Endpoint::TodayApi), 3 + 1);
        expectEveryItemOnce(3, false, false);
        EXPECT_EQ(status(kPagesPart), "前3页已采集！");
    }
    // A slider page instead of an answer pauses the same.
    ui().ListDeleteAll(kList);
    market.clearRecords();
    market.planFaults(Endpoint::TodayApi, "2", {Fault::Verification});
    const std::size_t before = responder.boxes().size();
    collect(3);
    EXPECT_EQ(
        responder.boxes().at(before).text.rfind("淘宝要求验证（拖动滑块）后才能继续搜索，采集停在第2页。", 0),
        0u);
    expectEveryItemOnce(3, false, false);

    // The seller stops at the pause: the pages after it are not asked.
    ui().ListDeleteAll(kList);
    market.clearRecords();
    market.planTodayReplies(2, {TodayReply::SessionExpired});
    responder.queueAnswer(kResultCancel);
    collect(3);
    EXPECT_EQ(status(kPagesPart), "前1页已采集！已停止，第2至3页没有采集");
    EXPECT_EQ(market.requestCount(Endpoint::TodayApi), 2);
}

TEST_F(TodayTest, ASearchOfFewerPagesEndsWithItsLast) {
    market.setToday({.on = true, .totalPages = 2});
    collect(5);
    EXPECT_EQ(market.requestCount(Endpoint::TodayApi), 1 + 2);
    expectEveryItemOnce(2, false, false);
    EXPECT_EQ(status(kPagesPart), "前2页已采集！搜索结果只有2页");
    EXPECT_EQ(ends(), 1);
}

TEST_F(TodayTest, AFloodOfCardsListsThePagesItemsOnce) {
    market.setHugeTextBytes(kMaxTodayAnswerBytes - (64 << 10));
    market.planTodayReplies(1, {TodayReply::CardFlood});
    collect(2);
    EXPECT_EQ(market.requestCount(Endpoint::TodayApi), 1 + 2);
    expectEveryItemOnce(2, false, false);
    // Past the answer's cap it is no answer: asked again.
    ui().ListDeleteAll(kList);
    market.clearRecords();
    market.setHugeTextBytes(kMaxTodayAnswerBytes + 1);
    market.planTodayReplies(1, {TodayReply::CardFlood});
    collect(1);
    EXPECT_EQ(market.requestCount(Endpoint::TodayApi), 2);
    expectEveryItemOnce(1, false, false);
}
