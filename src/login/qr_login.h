#pragma once

// Logging in by scanning: the marketplace's login draws no picture of its own for us, it gives the
// text of a QR code, which the seller scans and confirms in the marketplace's phone app while the
// program polls; the poll that sees the confirmation sets the login's cookies.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "web/endpoints.h"

namespace shopvane {

// The login page is a full HTML page (150-400 KB seen); the other answers are small JSON.
constexpr std::size_t kMaxLoginPageBytes = 4u << 20;
constexpr std::size_t kMaxLoginAnswerBytes = 256u << 10;
// The pause between two polls, as the marketplace's own page polls.
constexpr int kQrPollIntervalMs = 1500;

// One form the QR login has had: where its steps live on the login host and what they name. The
// current form is the first row; a move of the entry point is a new first row.
struct LoginForm {
    std::string_view name;
    std::string_view loginPage;      // path and query of the page that gives the token; empty: none
    std::string_view generate;       // path and fixed query of the code's generation
    std::string_view poll;           // path and fixed query of the poll (a form POST)
    std::string_view pollFields;     // the poll form's fixed fields
    std::string_view tokenField;     // how generate and poll name the page's token
    std::string_view pageTokenName;  // how the page's loginFormData names it
};
inline constexpr std::array<LoginForm, 2> kLoginForms{{
    {"havanaone",
     "/havanaone/login/login.htm?bizName=taobao&f=top&redirectURL=https%3A%2F%2Fwww.taobao.com%2F",
     "/havanaone/loginLegacy/qrCode/generate.do?bizEntrance=taobao_pc&bizName=taobao&hitRSA2048Gray=true"
     "&lang=zh_CN&umidTag=NOT_INIT&returnUrl=https%3A%2F%2Fwww.taobao.com%2F",
     "/havanaone/loginLegacy/qrCode/query.do?bizEntrance=taobao_pc&bizName=taobao",
     "ua=&hitRSA2048Gray=true&bizEntrance=taobao_pc&bizName=taobao&lang=zh_CN&umidTag=NOT_INIT"
     "&navPlatform=Win32&isIframe=false&defaultView=password&deviceId=",
     "_csrf", "_csrf"},
    // 2025-01 to 2025-09.
    {"newlogin", "/member/login.jhtml?redirectURL=https%3A%2F%2Fwww.taobao.com%2F",
     "/newlogin/qrcode/generate.do?appName=taobao&fromSite=0&appEntrance=taobao_pc",
     "/newlogin/qrcode/query.do?appName=taobao&fromSite=0", "appName=taobao&fromSite=0&appEntrance=taobao_pc",
     "_csrf_token", "_csrf_token"},
}};

// Where a login by scanning stands.
enum class QrState {
    Waiting,         // a code is shown, not scanned yet
    Scanned,         // scanned: the seller confirms on the phone
    Confirmed,       // logged in
    Expired,         // the code is too old: a new one is drawn on a click
    Canceled,        // the seller cancelled on the phone
    Verification,    // the marketplace asks for a security check the program cannot pass
    ServiceChanged,  // an answer of a shape the program does not know
    Unreachable,     // no answer at all
};
// What the QR window says of a state (GBK); nick, the seller's name once logged in.
std::string QrStateText(QrState state, const std::string& nick = {});

// What the login page holds for the steps after it.
struct LoginPageTokens {
    std::string token, umidToken;
    bool found = false;
};
LoginPageTokens ReadLoginPage(std::string_view html, const LoginForm& form);

// A generated code: what the QR code holds, and what its polls name it by.
struct GeneratedCode {
    std::string t, ck, content;
    bool found = false;
};
GeneratedCode ReadGeneratedCode(std::string_view json);

// One poll's answer: the state, and after the confirmation where else the login is to be completed.
struct PollAnswer {
    QrState state = QrState::ServiceChanged;
    std::vector<std::string> asyncUrls;  // credentials in their queries: never written anywhere
    std::string redirect;                // the page the browser would open next
};
PollAnswer ReadPollAnswer(std::string_view json);

// The seller's name as the login's cookies carry it (_nk_, else tracknick: percent-encoded,
// "\uXXXX" escapes inside), in GBK; empty without one.
std::string NickFromCookies(std::string_view cookies);

// Whether an address is a page of the marketplace's security check (a slider, an unusual login).
bool IsSecurityCheck(std::string_view address);

// One login by scanning, on one thread: a code generated, polled until it is confirmed, expired or
// cancelled, and a new code for an expired one. Speaks only to the marketplace's hosts, and keeps
// only the cookies they set.
class QrLogin {
public:
    explicit QrLogin(Endpoints endpoints, const LoginForm& form = kLoginForms[0]);

    // Opens the login page and asks for a code (again, for a new code): Waiting, with its Content().
    QrState Generate();
    const std::string& Content() const { return m_code.content; }
    // Asks once where the code stands. On the confirmation the login is completed where the
    // answer says; a security check on the way makes it Verification.
    QrState Poll();
    // The login's cookies once Confirmed ("name=value; ..."); a credential.
    const std::string& Cookies() const { return m_cookies; }
    std::string Nick() const { return NickFromCookies(m_cookies); }

private:
    // One request to the marketplace with the cookies so far; empty when it failed or went
    // elsewhere. location: where a redirect points.
    std::string ask(const std::string& address, std::size_t maxBytes, const std::string* form = nullptr,
                    std::string* location = nullptr);
    QrState complete(const PollAnswer& answer);

    const Endpoints m_endpoints;
    const LoginForm& m_form;
    LoginPageTokens m_page;
    GeneratedCode m_code;
    std::string m_cookies;
};

// What the marketplace says of a login: the seller's name when it holds, or that it has lapsed.
struct LoginCheck {
    enum Verdict { LoggedIn, Lapsed, Unknown } verdict = Unknown;
    std::string nick;  // GBK
};
// Asks the marketplace who the cookies log in (the signing token it sets on the way is kept in
// cookies).
LoginCheck CheckLogin(const Endpoints& endpoints, std::string& cookies);

}  // namespace shopvane
