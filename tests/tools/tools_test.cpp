/*
 * Drives the application's window against a simulated market server and checks the item time query
 * and the update check. Query tests type an address, click and read the result box; update tests
 * set the announced version before the window opens, then read the status bar. Message boxes and
 * opened pages go to the scripted responder, whose records the tests inspect.
 */
#include <QLineEdit>
#include <QTimer>

#include <chrono>

#include "sim/market_sim.h"
#include "support/window_fixture.h"
#include "text/datetime.h"
#include "tools/item_time_query.h"
#include "tools/update_check.h"

using namespace shopvane;
using namespace shopvane::sim;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

// An address nobody answers on.
std::string closedPort() {
    // The URL is taken while the server runs; stopping it afterwards leaves a well-formed address
    // with no listener behind it.
    sim::MarketSim gone;
    gone.start();
    const std::string url = gone.baseUrl();
    gone.stop();
    return url;
}

class ItemQueryTest : public WindowTest {
protected:
    // The market must be up before open(), which waits for the update check against its endpoints.
    // TearDown drops the window before the fixture's members are destroyed, so market outlives the
    // application using it.
    void SetUp() override {
        ASSERT_TRUE(market.start());
        open(market.endpoints());
    }
    void query(const std::string& address) {
        ui().WriteText(Ctl::编辑框商品网址, address);
        // The tests read the result straight after this click, so they rely on the handler
        // returning only when the query is done.
        QTest::mouseClick(widget("按钮时间查询"), Qt::LeftButton);
    }
    std::string result() { return U(ui().ReadText(Ctl::编辑框上下架时间)); }
    MarketSim market{4};
};

}  // namespace

TEST_F(ItemQueryTest, ShowsDelistingAndListingTimes) {
    const std::string id = ItemIdFor(42);
    query(market.baseUrl() + "/item.htm?id=" + id);
    const std::string ends = MillisToTime(std::to_string(market.endsMillis(id)));
    const std::string starts = MillisToTime(std::to_string(market.startsMillis(id)));
    EXPECT_EQ(result(),
              "下架时间：" + U(WeekdayName(ReadDateTime(ends))) + " " + ends + "  上架时间：" + starts);
    EXPECT_TRUE(responder.boxes().empty());
    EXPECT_TRUE(widget("按钮时间查询")->isEnabled());
}

TEST_F(ItemQueryTest, FailuresAskToCheckTheAddress) {
    market.setItemWithoutTime(ItemIdFor(7));
    // A good query first fills the result box, so that the first failure has something to clear.
    query(market.baseUrl() + "/item.htm?id=" + ItemIdFor(1));
    ASSERT_FALSE(result().empty());
    for (const std::string& address :
         {market.baseUrl() + "/item.htm?id=" + ItemIdFor(7), market.baseUrl() + "/item.htm?id=124",
          closedPort() + "/item.htm?id=1", std::string(), std::string("not an address")}) {
        const std::size_t before = responder.boxes().size();
        query(address);
        ASSERT_EQ(responder.boxes().size(), before + 1) << address;
        EXPECT_EQ(responder.boxes().back().text, "请检查网址是否正确");
        EXPECT_EQ(result(), "");  // a failed query leaves the box empty
    }
}

TEST_F(ItemQueryTest, WhiteSpaceAroundTheAddressIsIgnored) {
    const std::string address = market.baseUrl() + "/item.htm?id=" + ItemIdFor(5);
    for (const std::string& typed : {"  " + address + "\r\n", "\t" + address + " ",
                                     "\xA1\xA1" + address + "\xA1\xA1", "\n" + address + "\n\n"}) {
        query(typed);
        // A failed query empties the box, so text here cannot be left over from the previous
        // address.
        EXPECT_NE(result(), "") << typed;
    }
    const std::size_t before = responder.boxes().size();
    // Only the ends are trimmed: a space inside the address stays and makes the query fail.
    query(market.baseUrl() + "/item.htm?id= " + ItemIdFor(5));
    ASSERT_EQ(responder.boxes().size(), before + 1);
    EXPECT_EQ(responder.boxes().back().text, "请检查网址是否正确");
}

TEST_F(ItemQueryTest, ClearEmptiesBothBoxes) {
    query(market.baseUrl() + "/item.htm?id=" + ItemIdFor(3));
    ASSERT_FALSE(result().empty());
    QTest::mouseClick(widget("按钮时间清空"), Qt::LeftButton);
    EXPECT_EQ(ui().ReadText(Ctl::编辑框商品网址), "");
    EXPECT_EQ(result(), "");
    QTest::mouseClick(widget("按钮时间清空"), Qt::LeftButton);
    EXPECT_EQ(result(), "");
}

TEST_F(ItemQueryTest, WindowAnswersWhileThePageLoads) {
    market.setFaults(Endpoint::Item, {.latencyMs = 600});
    // Set on the shell directly, since open() has already copied settleDelayMs. A settle wait that
    // blocked the thread would fail too, as 300 ms is not below the limit.
    app->shell().tuning.settleDelayMs = 300;
    // The longest time the GUI thread went without serving its timer: a wait that blocks it for
    // the 600 ms request shows as one gap of that length, however many ticks come before or after.
    std::vector<std::chrono::steady_clock::time_point> ticks;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout,
                     [&ticks] { ticks.push_back(std::chrono::steady_clock::now()); });
    timer.start(10);
    const auto start = std::chrono::steady_clock::now();
    query(market.baseUrl() + "/item.htm?id=" + ItemIdFor(5));
    // This closing tick counts a stall that lasts until the query returns, and it keeps
    // ticks.front() valid even if the timer never fired.
    ticks.push_back(std::chrono::steady_clock::now());
    auto longest = ticks.front() - start;
    for (std::size_t i = 1; i < ticks.size(); ++i) longest = std::max(longest, ticks[i] - ticks[i - 1]);
    EXPECT_LT(longest, std::chrono::milliseconds(300));
    EXPECT_FALSE(result().empty());
}

namespace {

class UpdateCheckTest : public WindowTest {
protected:
    // Leaves the window closed, because each test must choose the version or the host before the
    // check runs.
    void SetUp() override { ASSERT_TRUE(market.start()); }
    // Opens the window against a release page announcing version; the check runs at once.
    void openWith(const std::string& version) {
        market.setVersion(version);
        open(market.endpoints());
    }
    std::string latest() { return U(ui().StatusGetText(Ctl::状态条1, kLatestVersionPart)); }
    MarketSim market{6};
};

}  // namespace

// A version read and not newer is the latest; no version read is a failed check, said quietly,
// never "the latest".
TEST_F(UpdateCheckTest, SameOrOlderVersionsAreTheLatestAndNoVersionIsAFailedCheck) {
    const std::pair<std::string, const char*> cases[] = {
        {"1.0", "已是最新版"}, {"1.0.1", "已是最新版"}, {"0.9", "已是最新版"},
        {"abc", "检查失败"},   {"", "检查失败"},        {std::string(33, '9'), "检查失败"},
    };
    for (const auto& [version, shown] : cases) {
        openWith(version);
        EXPECT_EQ(latest(), shown) << version;
        EXPECT_TRUE(responder.boxes().empty()) << version;
        // open() would otherwise build the next Application while the old one still lives, as
        // assigning to app destroys the old one last.
        app.reset();
    }
}

TEST_F(UpdateCheckTest, NewerVersionOffersThePage) {
    // Queued before the window opens, because the box appears and is answered inside openWith().
    responder.queueAnswer(kResultOk);
    openWith("1.1");
    EXPECT_EQ(latest(), "1.1");
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "最新版已发布，是否更新");
    EXPECT_EQ(responder.boxes()[0].title, "更新提示");
    EXPECT_EQ(responder.boxes()[0].buttons, kButtonsOkCancel);
    EXPECT_EQ(responder.openedUrls(), std::vector<std::string>{market.endpoints().releasePage});
}

TEST_F(UpdateCheckTest, CancelLeavesThePageClosed) {
    responder.queueAnswer(kResultCancel);
    openWith("2.0");
    EXPECT_EQ(latest(), "2.0");
    EXPECT_EQ(responder.boxes().size(), 1u);
    EXPECT_TRUE(responder.openedUrls().empty());
}

TEST_F(UpdateCheckTest, NoAnswerIsAFailedCheck) {
    open(Endpoints::OnHost(closedPort()));
    EXPECT_EQ(latest(), "检查失败");
    EXPECT_TRUE(responder.boxes().empty());
}

TEST_F(UpdateCheckTest, ComparesWithThePartTheWindowShows) {
    market.setVersion("1.1");
    // Repeats the steps of open() by hand, because the own version has to change between
    // construction and show(). With 1.5 shown in the window, the announced 1.1 is no longer newer,
    // although NewerVersionOffersThePage gets an offer for the same 1.1.
    app = std::make_unique<Application>(market.endpoints(), false);
    app->controls().setResponder(&responder);
    app->shell().tuning.settleDelayMs = 0;
    app->controls().StatusSetText(Ctl::状态条1, kOwnVersionPart,
                                  "1.5");  // the own version is read from the status bar
    app->show();
    ASSERT_TRUE(WaitFor([this] { return app->shell().activeThreads.load() == 0; }));
    EXPECT_EQ(latest(), "已是最新版");
}
