/*
 * Gives RecognisePushBack one answer at a time and checks which kind of push-back it reports and
 * how long a wait it found. The evidence may be the status, a header, the final address or the
 * words of the page, in UTF-8 or GBK. A page that carried data is not push-back, whatever words it
 * contains.
 */
#include <gtest/gtest.h>

#include "text/gbk.h"
#include "web/push_back.h"

using namespace shopvane;

namespace {

// Served in place of a search page this is a login wall, but the same form inside a page with
// items must not count.
const char* kLoginForm =
    "<html><body><form id=\"login-form\" action=\"/member/login.jhtml\" method=\"post\">"
    "<input id=\"fm-login-id\" name=\"fm-login-id\"><input id=\"fm-login-password\" type=\"password\">"
    "<button>登录</button></form></body></html>";
// An ordinary search address that gives no sign of push-back, so the cases using it depend on the
// status, headers or body.
const char* kSearch = "http://s.taobao.com/search?q=x&s=44";
// Holds the slider both as markup and in words; the cases of words only show that the words are
// enough.
const char* kSlider =
    "<html><head><title>验证码拦截</title></head><body><div id=\"nc_1_wrapper\"></div>"
    "<p>亲，请拖动下方滑块完成验证</p></body></html>";

TEST(PushBack, EachKindIsToldApartFromAnEmptyOrBrokenAnswer) {
    const std::string busyGbk = Utf8ToGbk("<html><body>亲，您的访问过于频繁，请稍后再试</body></html>");
    // A retryAfter of -1 means that no number of seconds was given, which includes a wait given as
    // a date. The wait also decides what a 503 means: with "Retry-After: 7" it is a rate limit,
    // without one the host is merely unavailable. A 429 is a rate limit either way.
    const struct {
        const char* what;
        int status;
        std::string headers, finalUrl, body;
        bool hasData;
        PushBack kind;
        int retryAfter;
    } cases[] = {
        {"429 without a wait", 429, "HTTP/1.1 429 Too Many Requests", kSearch, "", false, PushBack::RateLimit,
         -1},
        {"503 with its wait", 503, "Retry-After: 7", kSearch, "", false, PushBack::RateLimit, 7},
        // A host that is down, or a proxy that cannot reach it: not the client's asking too often.
        {"503 without a wait", 503, "Server: nginx", kSearch, "<h1>503 Service Unavailable</h1>", false,
         PushBack::Unavailable, -1},
        {"a proxy's bad gateway", 502, "Via: 1.1 squid", kSearch, "ERR_CONNECT_FAIL", false,
         PushBack::Unavailable, -1},
        {"a proxy's time-out", 504, "", kSearch, "", false, PushBack::Unavailable, -1},
        {"a wait given as a date", 429, "retry-after: Wed, 21 Oct 2026 07:28:00 GMT", kSearch, "", false,
         PushBack::RateLimit, -1},
        {"the too busy page (GBK)", 200, "", kSearch, busyGbk, false, PushBack::RateLimit, -1},
        {"a redirect to the login host, followed", 200, "Content-Type: text/html",
         "https://login.taobao.com/member/login.jhtml?redirectURL=x", "<html></html>", false,
         PushBack::LoginWall, -1},
        {"a redirect to the login page, not followed", 302, "Location: /member/login.jhtml?redirectURL=x",
         kSearch, "", false, PushBack::LoginWall, -1},
        {"a login form served in place", 200, "", kSearch, kLoginForm, false, PushBack::LoginWall, -1},
        {"a redirect to the punish page, followed", 200, "",
         "https://s.taobao.com//search/_____tmd_____/punish?x5secdata=ab", "<html></html>", false,
         PushBack::Verification, -1},
        {"a slider page served in place", 200, "", kSearch, kSlider, false, PushBack::Verification, -1},
        {"a slider page in GBK", 200, "", kSearch, Utf8ToGbk(kSlider), false, PushBack::Verification, -1},
        // The old marketplace's slider pages said only what to do.
        {"a slider page of words only", 200, "", kSearch, "<html><body>亲，请拖动滑块验证</body></html>",
         false, PushBack::Verification, -1},
        {"a slider page of words only (GBK)", 200, "", kSearch, Utf8ToGbk("<p>滑块验证</p>"), false,
         PushBack::Verification, -1},
        {"a verification asked in words", 200, "", kSearch, "<p>为了您的账户安全，请验证身份</p>", false,
         PushBack::Verification, -1},
        // Not push-back: asked again as before.
        {"an empty answer", 200, "", kSearch, "", false, PushBack::None, -1},
        {"a broken connection", 0, "", "", "", false, PushBack::None, -1},
        {"status 500", 500, "", kSearch, "<h1>500</h1>", false, PushBack::None, -1},
        {"a redirect to https", 200, "", "https://s.taobao.com/search?q=x", "", false, PushBack::None, -1},
        // A page of items may mention the login page and the slider's script in its frame.
        {"items with a login link", 200, "", kSearch,
         std::string(kLoginForm) + kSlider + "g_page_config = {\"auctions\":[]}", true, PushBack::None, -1},
        {"items titled with the slider's words", 200, "", kSearch,
         "g_page_config = {\"auctions\":[{\"title\":\"拖动滑块验证玩具 请验证\"}]}", true, PushBack::None,
         -1},
    };
    for (const auto& c : cases) {
        // The last argument settles the two item pages: they contain the login form or the
        // slider's words, and still give None because hasData is true.
        const PushBackAnswer answer = RecognisePushBack(c.status, c.headers, c.finalUrl, c.body, c.hasData);
        EXPECT_EQ(answer.kind, c.kind) << c.what;
        EXPECT_EQ(answer.retryAfterSeconds, c.retryAfter) << c.what;
    }
}

}  // namespace
