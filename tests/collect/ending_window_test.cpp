// Every collection ends by itself, however the marketplace answers, and the seller can end one
// at any moment: the real window against the simulator, with a real history store.
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

#include "collect/list_operations.h"
#include "history/history_tab.h"
#include "sim/market_sim.h"
#include "store/history.h"
#include "support/fixtures.h"
#include "support/window_fixture.h"

using namespace shopvane;
using namespace shopvane::sim;
using shopvane::testing::TempPath;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
constexpr Ctl kList = Ctl::超级列表框1;

class EndingTest : public WindowTest {
protected:
    void SetUp() override {
        historyFolder = TempPath("ending-history");
        std::filesystem::remove_all(historyFolder);
        ASSERT_TRUE(market.start());
        open(market.endpoints());
        app->shell().tuning = {8, 10, 80, 0};
        market.clearRecords();
    }

    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(historyFolder);
    }

    // Whole marketplace by popularity.
    void choose(int pages, bool lookups) {
        widget<QRadioButton>(lookups ? "单选框采集" : "单选框不采集")->click();
        widget<QSlider>("滑块条1")->setValue(pages);
        ui().WriteText(Ctl::编辑框1, kKeyword);
    }
    QPushButton* button() { return widget<QPushButton>("按钮采集"); }
    bool ended(int endsBefore) { return !CollectionBusy(app->shell()) && ends() > endsBefore; }
    int searchRequests() {
        int n = 0;
        for (const auto& r : market.requests()) n += r.endpoint == Endpoint::Search;
        return n;
    }
    std::string pagesStatus() { return U(ui().StatusGetText(Ctl::状态条1, kPagesPart)); }

    // The collections kept, newest first, as another program finds them.
    std::vector<CollectionRecord> stored() {
        app->shell().history->recorder().Flush();
        auto store = HistoryStore::Open(historyFolder, nullptr, nullptr);
        return store ? store->Collections() : std::vector<CollectionRecord>{};
    }

    MarketSim market{7};
};

}  // namespace

// A host that refuses every search for ever (down, behind a proxy that cannot reach it, or never
// letting up) costs each page its attempts and no more: the collection ends by itself, each page
// given up with the usual words, the wait counting down in the right words meanwhile.
TEST_F(EndingTest, AHostThatRefusesForEverIsGivenUpWithinTheBound) {
    // Waits of 1 and 2 seconds, then the third attempt is the last.
    constexpr CollectorTuning threeAttempts{
        .maxPageAttempts = 3, .firstRetryPauseMs = 10, .maxRetryPauseMs = 80, .settleDelayMs = 0};
    // Eight attempts, but two seconds of waiting in all: 1 s, then the second cut to 1 s.
    constexpr CollectorTuning twoSecondsOfWaiting{.maxPageAttempts = 8,
                                                  .firstRetryPauseMs = 10,
                                                  .maxRetryPauseMs = 80,
                                                  .settleDelayMs = 0,
                                                  .maxPushBackWaitSeconds = 2};
    const struct {
        const char* what;
        int status;
        CollectorTuning tuning;
        int requestsPerPage;
        const char* countdown;
    } cases[] = {
        {"503, no wait named", 503, threeAttempts, 3, "服务器暂时不可用，2秒后继续采集第1页"},
        {"a proxy's 502", 502, threeAttempts, 3, "服务器暂时不可用，1秒后继续采集第2页"},
        {"429 for ever", 429, threeAttempts, 3, "访问太频繁，2秒后继续采集第2页"},
        {"the bound of waiting", 503, twoSecondsOfWaiting, 3, "服务器暂时不可用，1秒后继续采集第1页"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->shell().tuning = c.tuning;
        market.setPushBack({.refuseWith = c.status});
        market.clearRecords();
        ui().ListDeleteAll(kList);
        choose(2, false);
        std::set<std::string> seen;
        const int endsBefore = ends();
        QTest::mouseClick(button(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return seen.insert(pagesStatus()), ended(endsBefore); }, 60000));
        EXPECT_TRUE(seen.count(c.countdown)) << c.countdown;
        EXPECT_EQ(searchRequests(), 2 * c.requestsPerPage);
        EXPECT_EQ(pagesStatus(), "前2页已采集！第1、2页多次采集失败，已跳过");
        EXPECT_EQ(U(ui().ListGetCell(kList, 0, kDelistingColumn)), "本页采集失败");
        EXPECT_EQ(button()->text(), QStringLiteral("采集"));
        EXPECT_EQ(ends() - endsBefore, 1);
    }
}

// The seller's stop ends a collection at once wherever it waits: on a page that does not come, in
// a rate limit's wait, on lookups that do not come. The rows keep what they have (no error text
// where a lookup was cut off), the status bar says what was collected and what not, the history
// keeps the collection as stopped, and the next collection starts from a clean state.
TEST_F(EndingTest, AStopEndsTheCollectionAtOnceWhereverItWaits) {
    const struct {
        const char* what;
        std::function<void()> market;
        int pages;
        bool lookups;
        std::function<bool()> waiting;  // the collection is in the wait the case is about
        const char* status;
        const char* progress = "";  // the lookups' figure at the end
    } cases[] = {
        {"a page that does not come",
         [&] {
             const FaultRates slow{.latencyMs = 20000};
             market.setFaults(Endpoint::Search, slow);
         },
         3, false, [&] { return searchRequests() == 1; }, "已停止，第1至3页没有采集"},
        {"a rate limit's wait", [&] { market.setPushBack({.refuseWith = 503}); }, 3, false,
         // Waits of 1, 2, then 4 seconds: the third is under way.
         [&] { return searchRequests() == 3; }, "已停止，第1至3页没有采集"},
        {"lookups that do not come", [&] { market.setFaults(Endpoint::TimeService1, {.latencyMs = 20000}); },
         1, true,
         [&] { return pagesStatus() == "前1页已采集！" && market.requestCount(Endpoint::TimeService1) >= 5; },
         "前1页已采集！已停止", "下架时间：0/48，已停止"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        market.setFaults(Endpoint::Search, {});
        market.setPushBack({});
        c.market();
        market.clearRecords();
        ui().ListDeleteAll(kList);
        choose(c.pages, c.lookups);
        const int endsBefore = ends();
        QTest::mouseClick(button(), Qt::LeftButton);
        EXPECT_EQ(button()->text(), QStringLiteral("停止"));
        ASSERT_TRUE(WaitFor(c.waiting, 20000));
        const auto stopped = std::chrono::steady_clock::now();
        QTest::mouseClick(button(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return ended(endsBefore); }, 15000));
        // Everything it waited on would have taken 4 to 20 seconds more.
        const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
        std::printf("%s: ended %.3f s after the stop\n", c.what, took);
        EXPECT_LT(took, 3.0);
        EXPECT_EQ(pagesStatus(), c.status);
        EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kProgressPart)), c.progress);
        EXPECT_EQ(button()->text(), QStringLiteral("采集"));
        // The label follows the end's box: the menu and the analyses answer.
        EXPECT_TRUE(WaitFor([&] { return U(ui().ReadText(Ctl::标签是否结束)) == "已结束"; }, 5000));
        const int searches = searchRequests();
        for (int row = 0; row < ui().ListRowCount(kList); ++row)
            EXPECT_EQ(ui().ListGetCell(kList, row, kDelistingColumn), "") << "row " << row;
        const auto kept = stored();
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(kept[0].stopped);
        EXPECT_EQ(U(KeptStateText(kept[0])), "已停止");
        EXPECT_EQ(kept[0].rows, c.lookups ? 48 : 0);
        QTest::qWait(300);
        EXPECT_EQ(searchRequests(), searches) << "nothing asked after the stop";
    }

    // The next collection, on a market that answers again, runs whole from a clean state.
    market.setFaults(Endpoint::TimeService1, {});
    market.setPushBack({});
    ui().ListDeleteAll(kList);
    choose(2, true);
    const int endsBefore = ends();
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return ended(endsBefore); }, 60000));
    EXPECT_EQ(pagesStatus(), "前2页已采集！");
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kProgressPart)), "下架时间：92/92");
    EXPECT_FALSE(stored()[0].stopped);
    EXPECT_EQ(U(KeptStateText(stored()[0])), "已完成");
}
