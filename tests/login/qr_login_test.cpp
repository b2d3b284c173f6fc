// Logging in by scanning, against the simulator's login on loopback.

#include <httplib.h>

#include <atomic>
#include <thread>

#include "login/qr_login.h"
#include "sim/market_sim.h"
#include "text/gbk.h"

using namespace shopvane;
using namespace shopvane::sim;

namespace {

// Nicks and state texts come back in GBK, while the literals in this source and the test's output
// are UTF-8. Comparing without this conversion would fail on any Chinese character.
std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }

// Builds the smallest poll answer that carries a status: no asyncUrls and no redirect. The status
// is pasted in unescaped, so it must hold no quote or backslash.
std::string answerWithStatus(const std::string& status) {
    return R"({"content":{"data":{"qrCodeStatus":")" + status + R"("}},"hasError":false})";
}

// Both spellings of the scanned and canceled states must map to one state each. The last row is
// JSON cut off in mid-object, which has to come back as a state rather than as an exception.
TEST(QrLoginAnswers, EveryStateTheServiceWritesAndNothingElse) {
    const struct {
        std::string answer;
        QrState state;
    } cases[] = {
        {answerWithStatus("NEW"), QrState::Waiting},
        {answerWithStatus("SCANED"), QrState::Scanned},
        {answerWithStatus("SCANNED"), QrState::Scanned},
        {answerWithStatus("CONFIRMED"), QrState::Confirmed},
        {answerWithStatus("EXPIRED"), QrState::Expired},
        {answerWithStatus("CANCELED"), QrState::Canceled},
        {answerWithStatus("CANCELLED"), QrState::Canceled},
        // Shapes no form of the login had: told as a changed service, never as a state.
        {answerWithStatus("WAITING"), QrState::ServiceChanged},
        {R"({"content":{"data":{"code":10000}}})", QrState::ServiceChanged},
        {R"({"success":true})", QrState::ServiceChanged},
        {"<html>登录</html>", QrState::ServiceChanged},
        {R"({"content":{"data":{"qrCodeStatus":)", QrState::ServiceChanged},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadPollAnswer(c.answer).state, c.state) << c.answer;

    // A confirmed answer also carries the addresses that finish the login. The two raw strings are
    // adjacent literals and join into one JSON text.
    const PollAnswer confirmed = ReadPollAnswer(
        R"({"content":{"data":{"qrCodeStatus":"CONFIRMED","asyncUrls":["https://pass.tmall.com/add?a=1"],)"
        R"("iframeRedirectUrl":"https://i.taobao.com/my_taobao.htm?nekot=x"}}})");
    EXPECT_EQ(confirmed.asyncUrls, std::vector<std::string>{"https://pass.tmall.com/add?a=1"});
    EXPECT_EQ(confirmed.redirect, "https://i.taobao.com/my_taobao.htm?nekot=x");
}

TEST(QrLoginAnswers, TheCodeThePageAndTheNick) {
    // The service sends t as a JSON number, but it is kept as text. Its 13 digits don't fit 32
    // bits and must come through unchanged, with no exponent or rounding.
    const GeneratedCode code = ReadGeneratedCode(
        R"({"content":{"data":{"t":1767225600000,"ck":"qr_code_sm2_ab","codeContent":"https://login.m.taobao.com/qrcodeCheck.htm?lgToken=0f"}}})");
    EXPECT_TRUE(code.found);
    EXPECT_EQ(code.t, "1767225600000");
    EXPECT_EQ(code.ck, "qr_code_sm2_ab");
    // t and ck alone don't make a code: without codeContent there is nothing to show the seller,
    // so found stays false.
    EXPECT_FALSE(ReadGeneratedCode(R"({"content":{"data":{"t":1,"ck":"x"}}})").found) << "no code to draw";

    // The tokens sit in a JSON object inside a script, not in form fields. The form passed in goes
    // with the page's shape; for this one the token is the value of _csrf.
    const LoginPageTokens page = ReadLoginPage(
        R"(<script>window.viewData = {"loginFormData":{"_csrf":"c5f","umidToken":"u1"}};</script>)",
        kLoginForms[0]);
    EXPECT_TRUE(page.found);
    EXPECT_EQ(page.token, "c5f");
    EXPECT_EQ(page.umidToken, "u1");
    EXPECT_FALSE(ReadLoginPage("<html>no data</html>", kLoginForms[0]).found);

    EXPECT_EQ(U(NickFromCookies("t=1; _nk_=tb_sim%5Cu5E97%5Cu4E3B; cookie2=x")), "tb_sim店主");
    // With no _nk_ cookie the nick is taken from tracknick; with neither, the result is empty.
    EXPECT_EQ(U(NickFromCookies("tracknick=seller01")), "seller01");
    EXPECT_EQ(NickFromCookies("cookie2=x"), "");
}

// Gives a test its own running simulator, so rules set with setLogin don't reach the next test.
// The assertion in SetUp keeps the test body from running if the simulator can't start.
class QrLoginTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(market.start()); }

    // The states the polls read, one poll after another, until one of the ends.
    std::vector<QrState> pollToTheEnd(QrLogin& login) {
        // The bound of 20 polls turns a login that never ends into a failed comparison instead of
        // a hang. The ending state is included, and at least one poll is made, so callers may use
        // back() on the result.
        std::vector<QrState> states;
        for (int k = 0; k < 20; ++k) {
            states.push_back(login.Poll());
            if (states.back() != QrState::Waiting && states.back() != QrState::Scanned) break;
        }
        return states;
    }

    MarketSim market;
};

TEST_F(QrLoginTest, AConfirmedCodeLogsInWithEveryCookieTheLoginSets) {
    QrLogin login(market.endpoints());
    ASSERT_EQ(login.Generate(), QrState::Waiting);
    EXPECT_TRUE(login.Content().starts_with("https://login.m.taobao.com/qrcodeCheck.htm?lgToken="));
    // Under its default rules the simulator advances by the number of polls, so no confirmLogin is
    // needed here: the fourth poll reads the confirmation.
    EXPECT_EQ(pollToTheEnd(login), (std::vector<QrState>{QrState::Waiting, QrState::Scanned, QrState::Scanned,
                                                         QrState::Confirmed}));
    const std::string cookies = login.Cookies();
    EXPECT_NE(cookies.find("cookie2=" + market.sessionCookie()), std::string::npos) << "the session";
    EXPECT_NE(cookies.find("sgcookie="), std::string::npos) << "a SameSite=None cookie";
    EXPECT_NE(cookies.find("csg="), std::string::npos) << "set where the marketplace's asyncUrl leads";
    EXPECT_NE(cookies.find("lgc="), std::string::npos) << "set by the page the confirmation leads to";
    EXPECT_EQ(U(login.Nick()), MarketSim::kSellerNick);
    for (const RecordedRequest& r : market.requests())
        EXPECT_EQ(r.target.find("pass.tmall.com"), std::string::npos);

    // CheckLogin takes the cookies by reference and adds to them, so it gets a copy and the
    // login's own string stays as it was.
    std::string held = cookies;
    const LoginCheck check = CheckLogin(market.endpoints(), held);
    EXPECT_EQ(check.verdict, LoginCheck::LoggedIn);
    EXPECT_EQ(U(check.nick), MarketSim::kSellerNick);
    EXPECT_NE(held.find("_m_h5_tk="), std::string::npos) << "the signing token the check was given is kept";
}

// The confirmation's addresses carry the login in their queries: one on a host outside the
// marketplace gets nothing, not even the request.
TEST_F(QrLoginTest, NothingOfTheLoginGoesToAHostOutsideTheMarketplace) {
    // Stands for the foreign host and counts the GET requests that reach it. The counter is atomic
    // because the handler runs on the server's threads, not the test's.
    httplib::Server outside;
    std::atomic<int> asked{0};
    outside.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        res.set_content("{}", "application/json");
    });
    // Binding comes first so that the port is known before the rules name it. listen_after_bind
    // blocks until stop, hence the thread.
    const int port = outside.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { outside.listen_after_bind(); });
    // By name, not by number: another host than the marketplace's 127.0.0.1.
    market.setLogin({.outsideHost = "http://localhost:" + std::to_string(port)});
    QrLogin login(market.endpoints());
    ASSERT_EQ(login.Generate(), QrState::Waiting);
    market.confirmLogin();
    // The foreign address is skipped without spoiling the login, which still ends confirmed.
    EXPECT_EQ(login.Poll(), QrState::Confirmed);
    // stop has to come before join, or the thread would never return. The count is read after
    // both, when no handler can still raise it.
    outside.stop();
    serving.join();
    EXPECT_EQ(asked.load(), 0);
}

TEST_F(QrLoginTest, AnExpiredCodeIsDrawnAnewAndItsNewCodeLogsIn) {
    // With -1 the polls alone neither scan nor confirm the code, so it can only run out: two polls
    // wait and the third reads Expired.
    market.setLogin({.scanAfterPolls = -1, .confirmAfterPolls = -1, .expireAfterPolls = 2});
    QrLogin login(market.endpoints());
    ASSERT_EQ(login.Generate(), QrState::Waiting);
    const std::string first = login.Content();
    EXPECT_EQ(pollToTheEnd(login),
              (std::vector<QrState>{QrState::Waiting, QrState::Waiting, QrState::Expired}));
    // Replaces the whole set of rules, so expireAfterPolls is back at its default for the second
    // code. The same QrLogin then generates again, as it would for a seller who let the first code
    // lapse.
    market.setLogin({.scanAfterPolls = -1, .confirmAfterPolls = -1});
    ASSERT_EQ(login.Generate(), QrState::Waiting);
    EXPECT_NE(login.Content(), first);
    EXPECT_EQ(login.Poll(), QrState::Waiting);
    market.confirmLogin();  // the seller scans and confirms
    EXPECT_EQ(login.Poll(), QrState::Confirmed);
}

TEST_F(QrLoginTest, EveryOtherEndIsToldAsWhatItIs) {
    const struct {
        LoginRules rules;
        QrState end;
    } cases[] = {
        {{.cancel = true}, QrState::Canceled},
        {{.verifyAfterScan = true}, QrState::Verification},
        {{.unknownShape = true}, QrState::ServiceChanged},
    };
    // The rules are set before Generate, and a new QrLogin per case keeps one ending from
    // affecting the next. Only the last state is compared, as the steps before it may differ.
    for (const auto& c : cases) {
        market.setLogin(c.rules);
        QrLogin login(market.endpoints());
        ASSERT_EQ(login.Generate(), QrState::Waiting);
        EXPECT_EQ(pollToTheEnd(login).back(), c.end) << U(QrStateText(c.end));
    }
    // Stopping the simulator comes last because the cases above need it. With nothing listening,
    // Generate itself reports the failure, before any poll.
    market.stop();
    QrLogin unreachable(market.endpoints());
    EXPECT_EQ(unreachable.Generate(), QrState::Unreachable);
}

TEST_F(QrLoginTest, ALapsedLoginIsToldSo) {
    // The session is good for one request: the first check uses it up, and the second, with the
    // same cookies, finds it lapsed.
    market.setLogin({.sessionRequests = 1});
    QrLogin login(market.endpoints());
    ASSERT_EQ(login.Generate(), QrState::Waiting);
    market.confirmLogin();
    ASSERT_EQ(login.Poll(), QrState::Confirmed);
    std::string cookies = login.Cookies();
    EXPECT_EQ(CheckLogin(market.endpoints(), cookies).verdict, LoginCheck::LoggedIn);
    EXPECT_EQ(CheckLogin(market.endpoints(), cookies).verdict, LoginCheck::Lapsed)
        << "one request was its life";
    // No cookies at all reads as a lapsed login, not as an error. It is a named variable because
    // CheckLogin may write to it.
    std::string none;
    EXPECT_EQ(CheckLogin(market.endpoints(), none).verdict, LoginCheck::Lapsed);
}

}  // namespace
