#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>

#include "app/bar_chart.h"
#include "app/list_model.h"
#include "collect/list_operations.h"
#include "history/watch.h"
#include "sim/market_sim.h"
#include "store/history.h"
#include "support/fixtures.h"
#include "support/store_lock.h"
#include "support/window_fixture.h"
#include "text/datetime.h"

using namespace shopvane;
using namespace shopvane::sim;
using shopvane::testing::LongestStallUntil;
using shopvane::testing::StoreLock;
using shopvane::testing::TempPath;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
constexpr Ctl kList = Ctl::超级列表框1, kWatchList = Ctl::超级列表框6, kFollowedList = Ctl::超级列表框7;

// The clock every part of the program reads, set by the test in Beijing time.
std::atomic<std::time_t> g_now{0};
std::time_t testClock() { return g_now.load(); }
void setBeijingTime(const char* text) {
    const DateTime t = ReadDateTime(text);
    g_now =
        static_cast<std::time_t>(DayNumber(t) * 86400 + t.hour * 3600 + t.minute * 60 + t.second - 8 * 3600);
}

class WatchWindowTest : public WindowTest {
protected:
    void SetUp() override {
        historyFolder = TempPath("watch");
        std::filesystem::remove_all(historyFolder);
        PageQuirks quirks;
        quirks.movingMarket = true;  // each fetch of a page is a later day of the market
        market.setPageQuirks(quirks);
        ASSERT_TRUE(market.start());
        setBeijingTime("2026-12-14 08:00:00");
        SetClockForTesting(&testClock);
        start();
    }
    void TearDown() override {
        app.reset();
        SetClockForTesting(nullptr);
        std::filesystem::remove_all(historyFolder);
    }

    void start() {
        open(market.endpoints());
        app->shell().tuning = {
            .maxPageAttempts = 8, .firstRetryPauseMs = 10, .maxRetryPauseMs = 80, .settleDelayMs = 0};
    }

    Watcher& watcher() { return *app->shell().watcher; }

    void addWatch(const std::string& keyword, int pages, int hour, int everyHours = 24) {
        clickTab(kWatchPage);
        ui().WriteText(Ctl::编辑框监控关键词, keyword);
        ui().WriteText(Ctl::调节器监控页数, std::to_string(pages));
        ui().WriteText(Ctl::调节器监控时, std::to_string(hour));
        ui().WriteText(Ctl::调节器监控间隔, std::to_string(everyHours));
        QTest::mouseClick(widget("按钮监控添加"), Qt::LeftButton);
    }

    // Waits until a watched run has ended and told so (started by the window's own clock tick).
    void waitForRuns(int count) {
        ASSERT_TRUE(WaitFor([&] { return !watcher().Running() && runsTold() >= count; }, 120000))
            << runsTold() << " runs told";
    }
    int runsTold() {
        int n = 0;
        for (const QString& note : window().notifications()) n += note.contains(QStringLiteral("）："));
        return n;
    }
    std::string lastNotification() {
        return window().notifications().empty() ? "" : window().notifications().back().toStdString();
    }

    WatchRecord watchNamed(const std::string& keyword) {
        for (const WatchRecord& w : watcher().Watches())
            if (w.keyword == keyword) return w;
        ADD_FAILURE() << "no watch " << keyword;
        return {};
    }

    // A watched run of three pages meets a login wall at page 2 while the window is hidden.
    void pauseAtALoginWallWhileAway() {
        addWatch(kKeyword, 3, 9);
        window().hide();
        market.setPushBack({.loginAfter = 1});
        setBeijingTime("2026-12-14 09:00:00");
        ASSERT_TRUE(WaitFor(
            [&] { return U(ui().ListGetCell(kWatchList, 0, kWatchState)).starts_with("已暂停"); }, 30000));
    }

    std::string watchState(int row = 0) { return U(ui().ListGetCell(kWatchList, row, kWatchState)); }

    KeptCollection keptWithRows(const CollectionRecord& record) {
        return app->shell().history->Read([&](HistoryStore& store) {
            return KeptCollection{record, store.Rows(record.id)};
        });
    }

    std::vector<CollectionRecord> stored() {
        app->shell().history->recorder().Flush();
        return app->shell().history->Read([](HistoryStore& store) { return store.Collections(); });
    }

    // The keywords of the search requests, in the order the market got them.
    std::vector<std::string> searchedKeywords() {
        std::vector<std::string> keywords;
        for (const RecordedRequest& r : market.requests())
            if (r.endpoint == Endpoint::Search) {
                const auto at = r.target.find("&q=") + 3;
                std::string keyword;  // percent-decoded
                for (auto k = at; k < r.target.size() && r.target[k] != '&'; ++k)
                    if (r.target[k] == '%' && k + 2 < r.target.size()) {
                        keyword += static_cast<char>(std::stoi(r.target.substr(k + 1, 2), nullptr, 16));
                        k += 2;
                    } else {
                        keyword += r.target[k];
                    }
                keywords.push_back(keyword);
            }
        return keywords;
    }

    std::vector<SimItem> marketOn(int day, int pages) {
        std::vector<SimItem> items;
        for (int page = 0; page < pages; ++page) {
            const auto more = market.searchItems(kKeyword, false, false, page * 44, day);
            items.insert(items.end(), more.begin(), more.end());
        }
        return items;
    }

    MarketSim market{11};
};

// What the simulator itself changed between two days: "新增a，消失g，改价r".
std::string changesBetween(const std::vector<SimItem>& before, const std::vector<SimItem>& after) {
    std::map<std::string, std::string> was, now;
    for (const SimItem& item : before) was.emplace(item.nid, item.viewPrice);
    for (const SimItem& item : after) now.emplace(item.nid, item.viewPrice);
    int added = 0, gone = 0, repriced = 0;
    for (const auto& [id, price] : now) {
        const auto old = was.find(id);
        if (old == was.end())
            ++added;
        else
            repriced += std::stod(old->second) != std::stod(price);
    }
    for (const auto& entry : was) gone += !now.count(entry.first);
    return "新增" + std::to_string(added) + "，消失" + std::to_string(gone) + "，改价" +
           std::to_string(repriced);
}

}  // namespace

// Three days of a watched keyword: three kept collections at its hour on each day's clock, two
// summaries that say what the simulator changed, each told; the seller's list is never touched.
TEST_F(WatchWindowTest, ThreeDaysOfAWatchedKeywordGiveThreeCollectionsAndTwoSummaries) {
    addWatch(kKeyword, 2, 9);
    ASSERT_EQ(ui().ListRowCount(kWatchList), 1);
    EXPECT_EQ(U(ui().ListGetCell(kWatchList, 0, kWatchSchedule)), "每天9点");
    setBeijingTime("2026-12-14 08:59:59");
    watcher().Tick();
    EXPECT_FALSE(watcher().Running()) << "not before its hour";
    std::vector<std::string> summaries;
    for (int day = 0; day < 3; ++day) {
        const std::string at = "2026-12-1" + std::to_string(4 + day) + " 09:00:05";
        setBeijingTime(at.c_str());
        waitForRuns(day + 1);
        summaries.push_back(U(watchNamed(kKeyword).lastSummary));
        EXPECT_EQ(U(ui().ListGetCell(kWatchList, 0, kWatchState)), summaries.back());
        EXPECT_NE(lastNotification().find("监控关键词“连衣裙”（全网/人气）：" + summaries.back()),
                  std::string::npos)
            << lastNotification();
    }
    const auto kept = stored();
    ASSERT_EQ(kept.size(), 3u);
    for (int day = 0; day < 3; ++day) {
        const CollectionRecord& r = kept[static_cast<std::size_t>(2 - day)];  // newest first
        EXPECT_EQ(r.keyword, kKeyword);
        EXPECT_EQ(r.started.substr(0, 16), "2026-12-1" + std::to_string(4 + day) + " 09:00");
        EXPECT_EQ(r.rows, 92);
        EXPECT_EQ(U(KeptStateText(r)), "已完成");
    }
    EXPECT_EQ(summaries[0].rfind("首次采集：宝贝92件", 0), 0u) << summaries[0];
    for (int day = 1; day < 3; ++day) {
        const std::string expected = changesBetween(marketOn(day - 1, 2), marketOn(day, 2));
        EXPECT_NE(summaries[static_cast<std::size_t>(day)].find(expected), std::string::npos)
            << summaries[static_cast<std::size_t>(day)] << " lacks " << expected;
    }
    EXPECT_EQ(ui().ListRowCount(kList), 0) << "the seller's list is his";
    EXPECT_EQ(boxesSaying("数据采集完毕!"), 0) << "a watched run's end is its summary";

    // Its comparison opens with one click, in the history tab.
    window().listView(kWatchList)->selectRow(0);
    QTest::mouseClick(widget("按钮监控对比"), Qt::LeftButton);
    EXPECT_EQ(window().tabs()->currentIndex(), kHistoryPage);
    EXPECT_EQ(ui().ReadText(Ctl::标签对比).substr(0, 11), "12-15 09:00");
    EXPECT_GT(ui().ListRowCount(Ctl::超级列表框5), 90);
}

// Two keywords due at the same minute run one after the other, never two at once.
TEST_F(WatchWindowTest, AKeywordThatCannotBeSearchedAsTypedIsNotWatched) {
    clickTab(kWatchPage);
    widget<QLineEdit>("编辑框监控关键词")->setText(QStringLiteral("한국"));
    QTest::mouseClick(widget("按钮监控添加"), Qt::LeftButton);
    ASSERT_FALSE(responder.boxes().empty());
    EXPECT_EQ(responder.boxes().back().text,
              "关键词里有无法搜索的字符（U+D55C、U+AD6D），请删去或换成别的字后再试。");
    EXPECT_TRUE(watcher().Watches().empty());
    EXPECT_EQ(widget<QLineEdit>("编辑框监控关键词")->text(), QStringLiteral("한국"));
}

TEST_F(WatchWindowTest, TwoKeywordsDueTogetherRunOneAfterTheOther) {
    addWatch("a", 3, 9);
    addWatch("b", 3, 9);
    ui().WriteText(Ctl::编辑框Cookie, "t=seller");  // tab 4's cookie goes with watched runs too
    // Each run outlasts a tick or two of the window's clock.
    market.setFaults(Endpoint::Search, {.latencyMs = 500});
    setBeijingTime("2026-12-14 09:00:00");
    waitForRuns(2);
    const auto keywords = searchedKeywords();
    ASSERT_EQ(keywords, (std::vector<std::string>{"a", "a", "a", "b", "b", "b"}));
    for (const RecordedRequest& r : market.requests()) {
        if (r.endpoint == Endpoint::Search) {
            EXPECT_NE(r.cookie.find("t=seller"), std::string::npos) << r.target;
        }
    }
    EXPECT_NE(watchNamed("a").lastCollection, watchNamed("b").lastCollection);
    EXPECT_EQ(stored().size(), 2u);
}

// A seller's collection asked for during a watched run waits for its end, then runs: never two
// at once, and the result list holds only the seller's rows.
TEST_F(WatchWindowTest, ASellersCollectionWaitsForTheWatchedRun) {
    addWatch("a", 3, 9);
    market.setFaults(Endpoint::Search, {.latencyMs = 300});
    setBeijingTime("2026-12-14 09:00:00");
    ASSERT_TRUE(WaitFor([&] { return watcher().Running(); }, 10000));
    clickTab(kCollectPage);
    ui().WriteText(Ctl::编辑框1, "b");
    widget<QSlider>("滑块条1")->setValue(1);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    EXPECT_EQ(U(ui().ReadText(Ctl::按钮采集)), "停止");
    EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kPagesPart)), "监控采集进行中，结束后开始采集");
    EXPECT_FALSE(CollectionBusy(app->shell()));
    // Nothing is deleted under a watched run's feet either.
    clickTab(kHistoryPage);
    QTest::mouseClick(widget("按钮历史全部删除"), Qt::LeftButton);
    ASSERT_FALSE(responder.boxes().empty());
    EXPECT_EQ(responder.boxes().back().text, "监控采集还没有结束，请等结束后再删除！");
    ASSERT_TRUE(WaitFor([&] { return ends() == 1 && !CollectionBusy(app->shell()); }, 60000));
    EXPECT_EQ(searchedKeywords(), (std::vector<std::string>{"a", "a", "a", "b"}));
    EXPECT_EQ(ui().ListRowCount(kList), 48);
    EXPECT_EQ(stored().size(), 2u);

    // A seller who changes his mind while waiting stops only the wait.
    setBeijingTime("2026-12-15 09:00:00");
    ASSERT_TRUE(WaitFor([&] { return watcher().Running(); }, 10000));
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    EXPECT_EQ(U(ui().ReadText(Ctl::按钮采集)), "采集");
    waitForRuns(2);
    QTest::qWait(1500);  // a tick or more
    EXPECT_EQ(ends(), 1) << "the wait was stopped: no collection of the seller's";
    EXPECT_EQ(stored().size(), 3u);
}

// A watch whose hour comes while the seller's collection runs waits for its end: never two at once.
TEST_F(WatchWindowTest, AWatchDueDuringTheSellersCollectionWaitsForItsEnd) {
    addWatch("a", 1, 9);
    market.setFaults(Endpoint::Search, {.latencyMs = 300});
    clickTab(kCollectPage);
    ui().WriteText(Ctl::编辑框1, "b");
    widget<QSlider>("滑块条1")->setValue(3);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(CollectionBusy(app->shell()));
    setBeijingTime("2026-12-14 09:00:00");
    QTest::qWait(1500);  // a tick or more
    EXPECT_FALSE(watcher().Running()) << "a watched run beside the seller's";
    waitForRuns(1);
    EXPECT_EQ(searchedKeywords(), (std::vector<std::string>{"b", "b", "b", "a"}));
    EXPECT_EQ(stored().size(), 2u);
}

// A watch switched off while its run is under way stops the run, which is kept and summed up as
// stopped; it does not run again until switched on.
TEST_F(WatchWindowTest, SwitchingARunningWatchOffStopsItsRun) {
    addWatch(kKeyword, 3, 9);
    market.setFaults(Endpoint::Search, {.latencyMs = 500});
    setBeijingTime("2026-12-14 09:00:00");
    ASSERT_TRUE(WaitFor([&] { return watcher().Running(); }, 10000));
    window().listView(kWatchList)->selectRow(0);
    QTest::mouseClick(widget("按钮监控开关"), Qt::LeftButton);
    waitForRuns(1);
    EXPECT_LT(searchedKeywords().size(), 3u);
    const WatchRecord w = watchNamed(kKeyword);
    EXPECT_FALSE(w.enabled);
    EXPECT_EQ(U(w.lastSummary).rfind("已停止", 0), 0u) << U(w.lastSummary);
    EXPECT_EQ(U(ui().ListGetCell(kWatchList, 0, kWatchEnabled)), "关");
    const auto kept = stored();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].stopped);
    setBeijingTime("2026-12-15 09:00:00");
    QTest::qWait(1500);  // a tick or more
    EXPECT_FALSE(watcher().Running());
    EXPECT_EQ(stored().size(), 1u);
}

// Days the program did not run give one run when it starts, not one per missed day; the same
// hour is no longer due after it.
TEST_F(WatchWindowTest, MissedDaysRunOnceAtStart) {
    addWatch(kKeyword, 1, 9);
    app.reset();
    setBeijingTime("2026-12-18 10:30:00");  // four 9 o'clocks missed
    start();
    waitForRuns(1);
    for (int tick = 0; tick < 3; ++tick) {
        watcher().Tick();
        EXPECT_FALSE(watcher().Running());
    }
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(watchNamed(kKeyword).lastRun, "2026-12-18 10:30:00");
}

// A login wall while nobody is at the window pauses the watched run without a box: the watch list
// and a notification say where and why; the box comes when the window is shown, and its cancel
// stops the run, which is kept as stopped.
TEST_F(WatchWindowTest, ALoginWallPausesAWatchedRunUntilTheSellerIsBack) {
    ASSERT_NO_FATAL_FAILURE(pauseAtALoginWallWhileAway());
    EXPECT_EQ(U(ui().ListGetCell(kWatchList, 0, kWatchState)), "已暂停：需要登录淘宝，采集停在第2页");
    EXPECT_EQ(lastNotification(), "监控关键词“连衣裙”：需要登录淘宝，采集停在第2页");
    EXPECT_GE(window().desktopAlerts(), 1) << "told by the desktop though the tray was not chosen";
    QTest::qWait(600);
    EXPECT_TRUE(responder.boxes().empty()) << "no box waits on nobody";
    EXPECT_TRUE(watcher().Running());

    responder.queueAnswer(kResultCancel);
    window().show();
    ASSERT_TRUE(WaitFor([&] { return !responder.boxes().empty(); }, 10000));
    EXPECT_EQ(responder.boxes()[0].text.rfind(
                  "监控关键词“连衣裙”：\r\n淘宝要求登录后才能继续搜索，采集停在第2页", 0),
              0u)
        << responder.boxes()[0].text;
    waitForRuns(1);
    EXPECT_EQ(U(watchNamed(kKeyword).lastSummary), "已停止，未计入对比；采集到宝贝48件");
    const auto kept = stored();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].stopped);
    EXPECT_EQ(kept[0].rows, 48);
}

// A rate limit during a watched run is waited out by itself, and told once a page.
TEST_F(WatchWindowTest, ARateLimitDuringAWatchedRunIsWaitedOutAndTold) {
    addWatch(kKeyword, 3, 9);
    market.setPushBack({.rateLimit = 1});
    setBeijingTime("2026-12-14 09:00:00");
    waitForRuns(1);
    int waits = 0;
    for (const QString& note : window().notifications())
        waits += note.startsWith(QStringLiteral("监控关键词“连衣裙”：访问太频繁，1秒后继续采集第"));
    EXPECT_GE(waits, 1);
    EXPECT_LE(waits, 2) << "once a page, not once a second";
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_EQ(stored().front().rows, 48 + 2 * 44);
    EXPECT_EQ(U(watchNamed(kKeyword).lastSummary).rfind("首次采集：宝贝136件", 0), 0u);
}

// The window closed while a watched run waits for the seller: the run ends with it, kept as
// unfinished, and nothing waits on.
TEST_F(WatchWindowTest, ClosingTheWindowEndsAPausedWatchedRun) {
    ASSERT_NO_FATAL_FAILURE(pauseAtALoginWallWhileAway());
    window().close();
    ASSERT_TRUE(WaitFor([&] { return app->shell().activeThreads.load() == 0; }, 10000));
    EXPECT_TRUE(responder.boxes().empty());
    app->shell().history->recorder().Flush();
    const auto kept = app->shell().history->Read([](HistoryStore& store) { return store.Collections(); });
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(U(KeptStateText(kept[0])), "未完成");
}

// A followed item (from the result list's menu) whose price a watched run finds cut is named in
// its summary, though the seller's collection that found it is no baseline of the watch; the
// followed list shows its price, its change and its trend.
TEST_F(WatchWindowTest, AFollowedItemsPriceCutIsNamed) {
    // The seller's own collection of page 1 on day 0.
    ui().WriteText(Ctl::编辑框1, kKeyword);
    widget<QSlider>("滑块条1")->setValue(1);
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return U(ui().ReadText(Ctl::标签是否结束)) == "已结束"; }, 60000));
    // An item the market cuts on day 1.
    const auto day0 = marketOn(0, 1), day1 = marketOn(1, 1);
    int cut = -1;
    for (std::size_t k = 0; k < day0.size() && cut < 0; ++k)
        if (day1[k].nid == day0[k].nid && std::stod(day1[k].viewPrice) < std::stod(day0[k].viewPrice))
            cut = static_cast<int>(k);
    ASSERT_GE(cut, 0);
    const std::string id = day0[static_cast<std::size_t>(cut)].nid;
    ASSERT_EQ(ui().ListGetCell(kList, cut, kItemIdColumn), id);
    window().listView(kList)->selectRow(cut);
    responder.queueMenuChoice(1);  // 关注该宝贝
    OnResultRightClicked(app->shell());
    ASSERT_EQ(ui().ListRowCount(kFollowedList), 1);
    EXPECT_EQ(ui().ListGetCell(kFollowedList, 0, kFollowedId), id);

    addWatch(kKeyword, 1, 9);
    widget<QSpinBox>("调节器降价阈值")->setValue(9);  // a cut of a tenth is past it
    setBeijingTime("2026-12-14 09:00:00");
    waitForRuns(1);
    const std::string change =
        day0[static_cast<std::size_t>(cut)].viewPrice + "→" + day1[static_cast<std::size_t>(cut)].viewPrice;
    const std::string summary = U(watchNamed(kKeyword).lastSummary);
    EXPECT_NE(summary.find("关注的宝贝改价：" + id + " " + change + "（-10%）"), std::string::npos)
        << summary;
    // The seller's own collection of the keyword is no run of the watch to compare with.
    EXPECT_EQ(summary.rfind("关注的宝贝改价：", 0), 0u) << summary;
    EXPECT_NE(summary.find("首次采集：宝贝48件"), std::string::npos) << summary;

    clickTab(kWatchPage);
    ASSERT_EQ(ui().ListRowCount(kFollowedList), 1);
    EXPECT_EQ(ui().ListGetCell(kFollowedList, 0, kFollowedPrice),
              day1[static_cast<std::size_t>(cut)].viewPrice);
    EXPECT_EQ(ui().ListGetCell(kFollowedList, 0, kFollowedSeen), "2");
    EXPECT_EQ(U(ui().ListGetCell(kFollowedList, 0, kFollowedChange)), "12-14 " + change + "（-10%）");
    QTableView* followed = window().listView(kFollowedList);
    QTest::mouseClick(followed->viewport(), Qt::LeftButton, {},
                      followed->visualRect(followed->model()->index(0, 0)).center());
    EXPECT_EQ(window().chart(Ctl::柱状图控件3)->barCount(), 2);

    // Unfollowed from the same list.
    QTest::mouseClick(widget("按钮取消关注"), Qt::LeftButton);
    EXPECT_EQ(ui().ListRowCount(kFollowedList), 0);
}

// A day the marketplace cannot be reached is told as failed, kept as not whole, and never compared
// with: the next day is compared with the day before it, not with nothing.
TEST_F(WatchWindowTest, AnOutageDayIsToldAsFailedAndNeverABaseline) {
    addWatch(kKeyword, 3, 9);
    setBeijingTime("2026-12-14 09:00:00");
    waitForRuns(1);
    market.setFaults(Endpoint::Search, {.reset = 1});
    setBeijingTime("2026-12-15 09:00:00");
    waitForRuns(2);
    EXPECT_EQ(U(watchNamed(kKeyword).lastSummary), "采集失败：服务器暂时不可用");
    EXPECT_EQ(watchState(), "采集失败：服务器暂时不可用");
    EXPECT_EQ(lastNotification(), "监控关键词“连衣裙”（全网/人气）：采集失败：服务器暂时不可用");
    market.setFaults(Endpoint::Search, {});
    setBeijingTime("2026-12-16 09:00:00");
    waitForRuns(3);
    const auto kept = stored();  // newest first
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(U(KeptStateText(kept[1])), "采集失败");
    const WatchRecord w = watchNamed(kKeyword);
    EXPECT_EQ(w.previousCollection, kept[2].id) << "compared with Monday, not with the outage";
    const std::string changes =
        U(ChangeCountsText(CountChanges(ComparisonTable(keptWithRows(kept[2]), keptWithRows(kept[0])))));
    EXPECT_NE(U(w.lastSummary).find(changes), std::string::npos) << U(w.lastSummary) << " lacks " << changes;
    EXPECT_EQ(U(w.lastSummary).find("新增136"), std::string::npos);

    // Tab 6 lists the runs with what each told.
    clickTab(kWatchPage);
    QTableView* watches = window().listView(kWatchList);
    QTest::mouseClick(watches->viewport(), Qt::LeftButton, {},
                      watches->visualRect(watches->model()->index(0, 0)).center());
    const std::string runs = U(ui().ReadText(Ctl::编辑框监控摘要));
    EXPECT_NE(runs.find("\r\n12-15 09:00 采集失败：服务器暂时不可用\r\n"), std::string::npos) << runs;
    EXPECT_EQ(runs.rfind("12-16 09:00 已完成：", 0), 0u) << runs;
}

// A clock a day ahead runs the watch at the wrong day; put right, the row says so and the next
// real slot runs, never a day of silence.
TEST_F(WatchWindowTest, AClockPutBackDoesNotSilenceTheWatch) {
    addWatch(kKeyword, 1, 9);
    setBeijingTime("2026-12-15 09:00:00");  // a day ahead
    waitForRuns(1);
    setBeijingTime("2026-12-14 10:00:00");  // put right
    clickTab(kWatchPage);
    EXPECT_TRUE(WaitFor([&] { return watchState() == "电脑时间曾被调回，按现在的时间继续监控"; }, 10000))
        << watchState();
    EXPECT_FALSE(watcher().Running());
    setBeijingTime("2026-12-15 09:00:00");
    waitForRuns(2);
    EXPECT_EQ(stored().size(), 2u);
}

// A run the program's end cut off runs once more at the next start while its slot is the latest;
// a run that ended is not run again.
TEST_F(WatchWindowTest, ARunCutOffRunsOnceMoreAtStart) {
    addWatch(kKeyword, 3, 9);
    market.setFaults(Endpoint::Search, {.latencyMs = 400});
    setBeijingTime("2026-12-14 09:00:00");
    ASSERT_TRUE(WaitFor([&] { return searchedKeywords().size() >= 1; }, 10000));
    app.reset();
    market.setFaults(Endpoint::Search, {});
    setBeijingTime("2026-12-14 09:40:00");
    start();
    waitForRuns(1);
    auto kept = stored();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(U(KeptStateText(kept[0])), "已完成");
    EXPECT_EQ(U(KeptStateText(kept[1])), "未完成");
    app.reset();
    start();
    QTest::qWait(1500);  // a tick or more
    EXPECT_FALSE(watcher().Running());
    EXPECT_EQ(stored().size(), 2u);
}

// Two hourly watches whose runs outlast the hour take turns: the one that waited longest first.
TEST_F(WatchWindowTest, HourlyWatchesOutlastingTheHourTakeTurns) {
    addWatch("a", 2, 9, 1);
    addWatch("b", 2, 9, 1);
    market.setFaults(Endpoint::Search, {.latencyMs = 300});
    setBeijingTime("2026-12-14 09:00:00");
    ASSERT_TRUE(WaitFor([&] { return watcher().Running(); }, 10000));
    setBeijingTime("2026-12-14 10:00:00");  // the run outlasts its hour
    waitForRuns(2);
    EXPECT_EQ(searchedKeywords(), (std::vector<std::string>{"a", "a", "b", "b"}));
}

// The store held by another program at a slot: the row and a notification say so, once, and the
// slot is not tried again and again; the next slot runs. The window never waits for the store
// meanwhile, not at the slot, not at the steps of the price-cut spin box.
TEST_F(WatchWindowTest, ASlotTheStoreRefusesIsToldOnce) {
    addWatch(kKeyword, 1, 9);
    {
        StoreLock held(historyFolder);
        ASSERT_TRUE(held.locked());
        setBeijingTime("2026-12-14 09:00:00");
        QTimer::singleShot(100, [&] {
            for (int step = 0; step < 3; ++step) widget<QSpinBox>("调节器降价阈值")->stepUp();
        });
        const auto stall = LongestStallUntil(
            [&] { return watchState().starts_with("没能开始") && !lastNotification().empty(); }, 20000);
        // The store's own wait is 5 s; a second is far beyond anything the window does itself.
        EXPECT_LT(stall, std::chrono::seconds(1));
        EXPECT_EQ(lastNotification(),
                  "监控关键词“连衣裙”（全网/人气）：没能开始：历史记录写不进去（被其他程序占用或磁盘已满）");
    }
    const auto told = window().notifications().size();
    QTest::qWait(1500);  // a tick or more, with the store free again
    EXPECT_FALSE(watcher().Running());
    EXPECT_EQ(window().notifications().size(), told);
    EXPECT_TRUE(stored().empty());
    setBeijingTime("2026-12-15 09:00:00");
    waitForRuns(1);
}

// A slot that comes while "全部删除" waits for its answer runs after the deletion, whole: no row
// without its collection, no summary of nothing.
TEST_F(WatchWindowTest, ASlotDuringADeletionsBoxRunsAfterIt) {
    addWatch(kKeyword, 1, 9);
    clickTab(kHistoryPage);
    responder.whileBoxOpen([&] {
        setBeijingTime("2026-12-14 09:00:00");
        QTest::qWait(1500);  // a tick or more
    });
    QTest::mouseClick(widget("按钮历史全部删除"), Qt::LeftButton);
    waitForRuns(1);
    const auto kept = stored();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rows, 48);
    EXPECT_EQ(U(watchNamed(kKeyword).lastSummary).rfind("首次采集：宝贝48件", 0), 0u)
        << U(watchNamed(kKeyword).lastSummary);
}

// A login by scanning that has lapsed is found by one check before a slot's run: nothing else goes
// out with it, the watch tells the seller and waits for a new login, and the QR window opens once
// he is back.
TEST_F(WatchWindowTest, ALapsedLoginPausesTheWatchAfterOneCheck) {
    market.setToday({.on = true});
    // The login's own check after the scan is the session's one request.
    market.setLogin(
        {.scanAfterPolls = -1, .confirmAfterPolls = 0, .sessionRequests = 1, .todayNeedsLogin = true});
    QTest::mouseClick(widget("按钮扫码登录"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return U(ui().ReadText(Ctl::标签登录状态)).starts_with("已登录"); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return !widget("窗口扫码登录")->isVisible(); }, 5000));
    addWatch(kKeyword, 1, 9);
    market.clearRecords();
    setBeijingTime("2026-12-14 09:00:00");
    ASSERT_TRUE(WaitFor(
        [&] { return lastNotification() == "监控关键词“连衣裙”（全网/人气）：登录已过期，请扫码登录"; },
        20000))
        << lastNotification();
    EXPECT_EQ(market.requestCount(Endpoint::Login, "user"), 1) << "one check";
    EXPECT_EQ(market.requestCount(Endpoint::Search) + market.requestCount(Endpoint::TodayApi), 0);
    EXPECT_EQ(U(ui().ReadText(Ctl::标签登录状态)), "登录已过期，请扫码登录");
    EXPECT_TRUE(WaitFor([&] { return widget("窗口扫码登录")->isVisible(); }, 5000))
        << "offered to the seller";
    EXPECT_TRUE(stored().empty()) << "no run was made";

    // The next slot waits for a new login, then runs with it.
    setBeijingTime("2026-12-15 09:00:00");
    QTest::qWait(1500);
    EXPECT_EQ(market.requestCount(Endpoint::Login, "user"), 1);
    market.setLogin({.scanAfterPolls = -1, .confirmAfterPolls = 0, .todayNeedsLogin = true});
    ASSERT_TRUE(WaitFor([&] { return U(ui().ReadText(Ctl::标签登录状态)).starts_with("已登录"); }, 20000));
    waitForRuns(2);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_GT(stored().front().rows, 0);
}
