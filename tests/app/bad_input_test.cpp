/*
 * Drives the whole window with input that gives no usable result: odd keywords, item addresses
 * without a page, a silent server and garbage release pages. Each test opens the window on a
 * simulated market, or points it at a small raw server whose handler writes the reply, then acts
 * through the widgets. The outcome is read from the recorded message boxes, the market's requests
 * and the window's own texts.
 */
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <random>

#include "collect/worker_pool.h"
#include "sim/market_sim.h"
#include "support/raw_server.h"
#include "support/window_fixture.h"

using namespace shopvane;
using shopvane::testing::RawServer;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

class BadInputTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(market.start());
        open(market.endpoints());
        // Cleared after the window has opened, so that requests() holds only what the test itself
        // sets off.
        market.clearRecords();
    }
    // The query waits for its page inside the click, so the click returns when the query has ended
    // and callers can check the outcome at once.
    void query(const std::string& address) {
        widget<QLineEdit>("编辑框商品网址")->setText(QString::fromStdString(address));
        QTest::mouseClick(widget("按钮时间查询"), Qt::LeftButton);
    }
    sim::MarketSim market{9};
};

}  // namespace

// Characters GBK lacks are refused before the search (the collection's tests); control characters
// go to the marketplace as they are, encoded.
TEST_F(BadInputTest, KeywordsWithControlCharacters) {
    widget<QRadioButton>("单选框天猫")->click();
    widget<QSlider>("滑块条1")->setValue(1);
    widget<QLineEdit>("编辑框1")->setText(QString::fromUtf8("连衣裙\t\x01"));
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !CollectionBusy(app->shell()); }));
    ASSERT_FALSE(market.requests().empty());
    // The keyword travels as percent-encoded GBK, two bytes for each Chinese character (连 is C1
    // AC), with the tab as %09 and the \x01 as %01.
    EXPECT_NE(market.requests()[0].target.find("&q=%C1%AC%D2%C2%C8%B9%09%01&"), std::string::npos)
        << market.requests()[0].target;
    EXPECT_EQ(ui().ListRowCount(Ctl::超级列表框1), 44);
    EXPECT_FALSE(ui().ListGetCell(Ctl::超级列表框1, 43, 2).empty());
}

TEST_F(BadInputTest, OverlongKeywordIsRefused) {
    widget<QLineEdit>("编辑框1")->setText(QString(10000, QChar(0x88C5)));  // 10,000 × 装
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    ASSERT_EQ(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].text, "关键词太长了，请不要超过100个汉字！");
    EXPECT_TRUE(widget("按钮采集")->isEnabled());
    // No wait is needed before this check: the refusal comes within the click, before a collection
    // starts.
    EXPECT_EQ(market.requests().size(), 0u);
}

TEST_F(BadInputTest, ItemAddressesThatGiveNoPage) {
    RawServer huge([](const std::string&, int socket) {
        // The announced length is exactly the 100 chunks of 1 MiB sent below, so the reply is well
        // formed and merely huge.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n";
        ::send(socket, head.data(), head.size(), MSG_NOSIGNAL);
        const std::string chunk(1 << 20, 'e');  // "eeee...": never "ends="
        // A client that hangs up makes send fail, which ends the loop; MSG_NOSIGNAL keeps that
        // from raising SIGPIPE and killing the test process.
        for (int i = 0; i < 100; ++i)
            if (::send(socket, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
        return std::string();
    });
    // The handler ignores the path, so /again is redirected to itself without end.
    RawServer loop(
        [](const std::string&, int) { return RawServer::response("302 Found", "Location: /again\r\n", ""); });
    for (const std::string& address : {std::string("%%%://\x01garbage"), std::string("ftp://127.0.0.1/x"),
                                       huge.url("/item.htm?id=1"), loop.url("/item.htm?id=1")}) {
        const std::size_t before = responder.boxes().size();
        query(address);
        ASSERT_EQ(responder.boxes().size(), before + 1) << address;
        EXPECT_EQ(responder.boxes().back().text, "请检查网址是否正确");
        EXPECT_EQ(ui().ReadText(Ctl::编辑框上下架时间), "");
    }
}

TEST_F(BadInputTest, ServerThatNeverAnswersLeavesTheWindowUsable) {
    // Set as the test's last step, before the server is destroyed at the end of the scope.
    auto release = std::make_shared<std::atomic<bool>>(false);
    RawServer silent(RawServer::stall(release));
    int ticks = 0;
    QTimer::singleShot(0, [&] {
        // Runs inside the query's wait: the window answers, and closing it ends the query.
        QTimer* timer = new QTimer(&window());
        QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer->start(10);
        QTimer::singleShot(700, [this] { window().close(); });
    });
    const auto started = std::chrono::steady_clock::now();
    query(silent.url("/item.htm?id=1"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));  // not the 15 s time-out
    // About 70 ticks of 10 ms fit into the 700 ms before the close; 20 leaves room for a slow
    // machine.
    EXPECT_GT(ticks, 20);
    *release = true;
}

TEST_F(BadInputTest, ReleasePagesWithGarbage) {
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(3);
    std::string noise(200000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const struct {
        std::string page, latest;
        std::size_t boxes;
    } cases[] = {
        {noise, "检查失败", 0},
        {"<p>版本：nan</p>", "检查失败", 0},
        {"<p>版本：-5</p>", "检查失败", 0},
        // A text longer than any version is none, whatever number it starts with.
        {"<p>版本：" + std::string(100000, '9') + "</p>", "检查失败", 0},
        {"<p>版本：2.0" + noise.substr(0, 50) + "</p>", "检查失败", 0},
        {"<p>版本：2.0 beta</p>", "2.0 beta", 1},
    };
    for (const auto& c : cases) {
        RawServer server(
            [page = c.page](const std::string&, int) { return RawServer::response("200 OK", "", page); });
        Endpoints endpoints = market.endpoints();
        endpoints.releasePage = server.url("/release.html");
        responder.queueAnswer(kResultCancel);
        const std::size_t before = responder.boxes().size();
        // The release page is read when a window opens, so each case needs a new one. The
        // responder outlives it, hence the difference in box counts below.
        app.reset();
        open(endpoints);
        EXPECT_EQ(responder.boxes().size() - before, c.boxes);
        if (!c.latest.empty()) {
            EXPECT_EQ(U(ui().StatusGetText(Ctl::状态条1, kLatestVersionPart)), c.latest);
        }
    }
}
