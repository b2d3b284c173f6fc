// Logging in by scanning in the real window (offscreen), against the simulator's login.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPixmap>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "collect/today_search.h"
#include "login/qr_login.h"
#include "sim/market_sim.h"
#include "support/fixtures.h"
#include "support/window_fixture.h"

using namespace shopvane;
using namespace shopvane::sim;
using shopvane::testing::TempPath;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace {

// Six bytes for three characters, two each, so this is not UTF-8, which would take nine. WriteText
// is handed the bytes as they stand.
const std::string kKeyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙

// What a decoder reads in the picture: zbarimg on its grab, as a phone's camera would.
std::string decoded(QWidget* picture) {
    const std::string file = TempPath("qr.png");
    // The failure text can't equal a code's content, so a comparison with it fails and shows why.
    if (!picture->grab().save(QString::fromStdString(file))) return "(not saved)";
    std::string text;
    // Errors from zbarimg are dropped. If it can't start or finds no code, the text stays empty.
    if (FILE* out = popen(("zbarimg --raw -q '" + file + "' 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
        pclose(out);
    }
    std::filesystem::remove(file);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Every byte of every file below folder, in one text.
std::string everythingIn(const std::string& folder) {
    std::string all;
    // A missing folder counts as an empty one; the iterator would throw on it.
    if (!std::filesystem::exists(folder)) return all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
    return all;
}

class LoginWindowTest : public WindowTest {
protected:
    void SetUp() override {
        historyFolder = TempPath("login-history");
        std::filesystem::remove_all(historyFolder);
        // The simulator must be running before the window opens on its endpoints. A failed ASSERT
        // here leaves SetUp, and gtest then skips the test's body but still runs TearDown.
        ASSERT_TRUE(market.start());
        market.setToday({.on = true});
        market.setLogin({.todayNeedsLogin = true});
        open(market.endpoints());
        // Short pauses keep retries quick: at most three attempts a page, with waits from 10 ms up
        // to 40 ms.
        app->shell().tuning = {
            .maxPageAttempts = 3, .firstRetryPauseMs = 10, .maxRetryPauseMs = 40, .settleDelayMs = 0};
    }
    void TearDown() override {
        // The window goes before its folder is deleted, and before market is destroyed with the
        // fixture, so it never outlives the simulator it talks to.
        app.reset();
        std::filesystem::remove_all(historyFolder);
    }

    std::string qrState() { return U(ui().ReadText(Ctl::标签扫码状态)); }
    std::string loginState() { return U(ui().ReadText(Ctl::标签登录状态)); }
    // Compares the whole text, so a state must stay on the label long enough for WaitFor to see
    // it.
    bool waitForQrState(const std::string& text) {
        return WaitFor([&] { return qrState() == text; }, 20000);
    }
    void scan() { QTest::mouseClick(widget("按钮扫码登录"), Qt::LeftButton); }

    // Collects a page of today's search; whether it read items (no pause at a login wall).
    int collectOnePage() {
        ui().WriteText(Ctl::编辑框1, kKeyword);
        widget<QSlider>("滑块条1")->setValue(1);
        // Queued before the click, because the pause's box comes up while the wait below is
        // running.
        responder.queueAnswer(kResultCancel);  // a login wall's pause is answered with a stop
        // A test may collect more than once. If one collection has already ended, this is 1 and
        // the wait below needs ends() to reach 2.
        const int before = ends();
        QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
        // Waits for both a new end and an idle collection, so the rows are counted only when
        // nothing can add more. EXPECT rather than ASSERT, since ASSERT can't return from a
        // function with a result.
        EXPECT_TRUE(WaitFor([&] { return ends() > before && !CollectionBusy(app->shell()); }, 60000));
        return ui().ListRowCount(Ctl::超级列表框1);
    }

    MarketSim market;
};

TEST_F(LoginWindowTest, AScannedCodeLogsInAndTodaysSearchAnswersTheLogin) {
    EXPECT_TRUE(loginState().starts_with("未登录")) << loginState();
    EXPECT_EQ(collectOnePage(), 0) << "today's search wants a login";
    EXPECT_EQ(boxesSaying("淘宝要求登录后才能继续搜索"), 1);
    ui().ListDeleteAll(Ctl::超级列表框1);

    // These rules replace the earlier ones whole, so todayNeedsLogin is given again. The gap
    // between poll 1 and poll 3 keeps the "scanned" state on show long enough to be seen.
    market.setLogin({.scanAfterPolls = 1, .confirmAfterPolls = 3, .todayNeedsLogin = true});
    scan();
    ASSERT_TRUE(widget("窗口扫码登录")->isVisible());
    ASSERT_TRUE(waitForQrState("请用手机淘宝扫码"));
    EXPECT_EQ(decoded(widget("图片二维码")), market.loginCodeContent());
    ASSERT_TRUE(waitForQrState("已扫码，请在手机上确认"));
    ASSERT_TRUE(waitForQrState("登录成功：tb_sim店主"));
    EXPECT_TRUE(WaitFor([&] { return loginState().starts_with("已登录：tb_sim店主"); }, 10000))
        << loginState();
    ASSERT_TRUE(WaitFor([&] { return !widget("窗口扫码登录")->isVisible(); }, 5000));

    EXPECT_GT(collectOnePage(), 0) << "the login carries today's search";
    const std::string session = market.sessionCookie();
    // An empty string is found at position 0 of every text, so without this check the searches
    // below would fail for a misleading reason.
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(everythingIn(historyFolder).find(session), std::string::npos) << "the history holds the login";
    if (const char* config = std::getenv("XDG_CONFIG_HOME"))
        EXPECT_EQ(everythingIn(config).find(session), std::string::npos) << "the settings hold the login";
    EXPECT_EQ(ui().ReadText(Ctl::编辑框Cookie).find(session), std::string::npos) << "the cookie box shows it";

    QTest::mouseClick(widget("按钮退出登录"), Qt::LeftButton);
    EXPECT_EQ(loginState(), "未登录");
    // collectOnePage returns the list's total, so rows left from the collection before would be
    // counted as new ones.
    ui().ListDeleteAll(Ctl::超级列表框1);
    EXPECT_EQ(collectOnePage(), 0) << "logged out";
}

// A login wall's pause offers the scan: once logged in, the collection goes on at its page.
TEST_F(LoginWindowTest, ALoginWallsPauseOffersTheScanAndGoesOnOnceLoggedIn) {
    market.setLogin({.scanAfterPolls = 0, .confirmAfterPolls = 1, .todayNeedsLogin = true});
    ui().WriteText(Ctl::编辑框1, kKeyword);
    widget<QSlider>("滑块条1")->setValue(1);
    responder.queueAnswer(kResultYes);  // "扫码登录"
    QTest::mouseClick(widget("按钮采集"), Qt::LeftButton);
    // Exactly one end: the collection that met the wall is the one that finishes, with no second
    // click on the button.
    ASSERT_TRUE(WaitFor([&] { return ends() == 1 && !CollectionBusy(app->shell()); }, 60000));
    // Must hold before boxes()[0] is read.
    ASSERT_GE(responder.boxes().size(), 1u);
    EXPECT_EQ(responder.boxes()[0].buttons, kButtonsScanOkCancel);
    EXPECT_EQ(boxesSaying("淘宝要求登录后才能继续搜索"), 1) << "asked once";
    EXPECT_TRUE(loginState().starts_with("已登录：tb_sim店主")) << loginState();
    EXPECT_GT(ui().ListRowCount(Ctl::超级列表框1), 0) << "collected with the login";
}

TEST_F(LoginWindowTest, AnExpiredCodeIsDrawnAnewOnAClick) {
    market.setLogin({.scanAfterPolls = -1, .confirmAfterPolls = -1, .expireAfterPolls = 1});
    scan();
    ASSERT_TRUE(waitForQrState("二维码已过期（点击刷新）"));
    // Taken before the click, since afterwards the simulator reports the new code's content.
    const std::string expired = market.loginCodeContent();
    // Changed before the click; under the old rules the new code would expire after one poll too.
    market.setLogin({.scanAfterPolls = -1, .confirmAfterPolls = -1});
    QTest::mouseClick(widget("图片二维码"), Qt::LeftButton);
    ASSERT_TRUE(waitForQrState("请用手机淘宝扫码"));
    EXPECT_NE(market.loginCodeContent(), expired);
    EXPECT_EQ(decoded(widget("图片二维码")), market.loginCodeContent());
    // With both counts at -1 no number of polls confirms the code, so the test plays the phone
    // itself.
    market.confirmLogin();
    EXPECT_TRUE(waitForQrState("登录成功：tb_sim店主"));
}

TEST_F(LoginWindowTest, EachEndOfACodeIsSaidAndClosingTheWindowEndsThePolls) {
    // Each row pairs the simulator's rules with the exact text the window must then show; none of
    // them may log in.
    const struct {
        LoginRules rules;
        const char* said;
    } cases[] = {
        {{.scanAfterPolls = -1, .confirmAfterPolls = 0, .cancel = true}, "已在手机上取消"},
        {{.scanAfterPolls = -1, .confirmAfterPolls = 0, .verifyAfterScan = true},
         "淘宝要求安全验证，程序无法完成：请在浏览器中登录后，把Cookie粘贴到【4】的“采集设置”中"},
        {{.unknownShape = true}, "登录服务已变更"},
    };
    for (const auto& c : cases) {
        market.setLogin(c.rules);
        scan();
        EXPECT_TRUE(waitForQrState(c.said)) << qrState();
        EXPECT_TRUE(loginState().starts_with("未登录")) << loginState();
        // Closed so that the next row starts from a newly opened window and its own code.
        widget<QDialog>("窗口扫码登录")->close();
    }
    market.setLogin({.scanAfterPolls = -1, .confirmAfterPolls = -1});
    scan();
    ASSERT_TRUE(waitForQrState("请用手机淘宝扫码"));
    widget<QDialog>("窗口扫码登录")->close();
    // Gives a poll already under way at the close time to arrive before the count is taken.
    QTest::qWait(300);
    const int polls = market.loginPolls();
    // qWait keeps the event loop running, so a timer still alive would fire here, about three
    // times in three intervals.
    QTest::qWait(3 * kQrPollIntervalMs);
    EXPECT_EQ(market.loginPolls(), polls) << "no poll after the window's close";
}

// Where a Secret Service answers (the suite runs once more inside a session with one), a login by
// scanning is there again after a restart, and gone after a logout.
TEST_F(LoginWindowTest, TheLoginIsKeptInTheSecretStoreAcrossARestart) {
    if (qgetenv("SHOPVANE_SECRET_SERVICE").isEmpty()) GTEST_SKIP() << "no Secret Service in this run";
    market.setLogin({.scanAfterPolls = -1, .confirmAfterPolls = 0, .todayNeedsLogin = true});
    scan();
    ASSERT_TRUE(waitForQrState("登录成功：tb_sim店主"));
    ASSERT_TRUE(WaitFor([&] { return loginState() == "已登录：tb_sim店主"; }, 10000)) << loginState();
    // "记住登录" keeps the pasted cookie the same way.
    ui().WriteText(Ctl::编辑框Cookie, "cna=kept; thw=cn");
    widget<QCheckBox>("选择框记住登录")->click();
    // The shell's threads must have run out before the window is destroyed, so work begun by the
    // click isn't cut off by the restart.
    ASSERT_TRUE(WaitFor([&] { return app->shell().activeThreads.load() == 0; }, 10000));
    app.reset();
    open(market.endpoints());
    // Nothing is scanned after the reopening, so this login can only come from what was kept.
    ASSERT_TRUE(WaitFor([&] { return loginState() == "已登录：tb_sim店主"; }, 10000)) << loginState();
    EXPECT_EQ(ui().ReadText(Ctl::编辑框Cookie), "cna=kept; thw=cn");
    EXPECT_TRUE(widget<QCheckBox>("选择框记住登录")->isChecked());
    EXPECT_GT(collectOnePage(), 0) << "the kept login carries today's search";
    QTest::mouseClick(widget("按钮退出登录"), Qt::LeftButton);
    // A click toggles the box: it was found checked above, so this one clears it and the pasted
    // cookie is no longer kept.
    widget<QCheckBox>("选择框记住登录")->click();
    ASSERT_TRUE(WaitFor([&] { return app->shell().activeThreads.load() == 0; }, 10000));
    app.reset();
    open(market.endpoints());
    EXPECT_EQ(loginState(), "未登录") << "the Secret Service answered";
    EXPECT_EQ(ui().ReadText(Ctl::编辑框Cookie), "");
}

}  // namespace
