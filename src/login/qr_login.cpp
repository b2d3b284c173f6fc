#include "login/qr_login.h"

#include <rapidjson/document.h>

#include <cctype>
#include <chrono>

#include "text/gbk.h"
#include "text/text.h"
#include "web/cookies.h"
#include "web/http_request.h"
#include "web/mtop.h"

namespace shopvane {
namespace {

using Json = rapidjson::Document;

// Parses one JSON object from the start of text (what follows it is left), iteratively.
bool parseObject(std::string_view text, Json& json) {
    json.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(text.data(), text.size());
    return !json.HasParseError() && json.IsObject();
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// A string or a number of the object as text; empty when it holds neither.
std::string text(const rapidjson::Value* object, const char* name) {
    const rapidjson::Value* value = object ? member(*object, name) : nullptr;
    if (!value) return {};
    if (value->IsString()) return {value->GetString(), value->GetStringLength()};
    if (value->IsInt64()) return std::to_string(value->GetInt64());
    return {};
}

// content.data of an answer, where the login service puts what it says.
const rapidjson::Value* answerData(const Json& json) {
    const rapidjson::Value* content = member(json, "content");
    return content ? member(*content, "data") : nullptr;
}

std::string millisNow() {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2])) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A redirect's target, from its Location header; empty without one.
std::string locationOf(const std::string& headers) {
    for (const std::string& line : Split(headers, "\r\n"))
        if (EqualIgnoringCase(HeaderName(line), "Location")) return HeaderValue(line);
    return {};
}

constexpr int kMaxCheckSigns = 2;  // the first call only sets the signing token

}  // namespace

std::string QrStateText(QrState state, const std::string& nick) {
    switch (state) {
        case QrState::Waiting:
            return Gbk("请用手机淘宝扫码");
        case QrState::Scanned:
            return Gbk("已扫码，请在手机上确认");
        case QrState::Confirmed:
            return Gbk("登录成功：") + nick;
        case QrState::Expired:
            return Gbk("二维码已过期（点击刷新）");
        case QrState::Canceled:
            return Gbk("已在手机上取消");
        case QrState::Verification:
            return Gbk(
                "淘宝要求安全验证，程序无法完成：请在浏览器中登录后，把Cookie粘贴到【4】的“采集设置”中");
        case QrState::ServiceChanged:
            return Gbk("登录服务已变更");
        case QrState::Unreachable:
            return Gbk("连接不上登录服务，请检查网络后点击重试");
    }
    return {};
}

LoginPageTokens ReadLoginPage(std::string_view html, const LoginForm& form) {
    LoginPageTokens tokens;
    const std::size_t at = html.find("window.viewData");
    const std::size_t open = at == std::string_view::npos ? at : html.find('{', at);
    Json json;
    if (open == std::string_view::npos || !parseObject(html.substr(open), json)) return tokens;
    const rapidjson::Value* formData = member(json, "loginFormData");
    const std::string name(form.pageTokenName);
    tokens.token = text(formData, name.c_str());
    tokens.umidToken = text(formData, "umidToken");
    tokens.found = !tokens.token.empty();
    return tokens;
}

GeneratedCode ReadGeneratedCode(std::string_view answer) {
    GeneratedCode code;
    Json json;
    if (!parseObject(answer, json)) return code;
    const rapidjson::Value* data = answerData(json);
    code.t = text(data, "t");
    code.ck = text(data, "ck");
    code.content = text(data, "codeContent");
    code.found = !code.t.empty() && !code.ck.empty() && code.content.starts_with("http");
    return code;
}

PollAnswer ReadPollAnswer(std::string_view answer) {
    PollAnswer poll;
    Json json;
    if (!parseObject(answer, json)) return poll;
    const rapidjson::Value* data = answerData(json);
    const std::string status = text(data, "qrCodeStatus");
    if (status == "NEW")
        poll.state = QrState::Waiting;
    else if (status == "SCANED" || status == "SCANNED")
        poll.state = QrState::Scanned;
    else if (status == "CONFIRMED")
        poll.state = QrState::Confirmed;
    else if (status == "EXPIRED")
        poll.state = QrState::Expired;
    else if (status == "CANCELED" || status == "CANCELLED")
        poll.state = QrState::Canceled;
    if (poll.state != QrState::Confirmed) return poll;
    if (const rapidjson::Value* urls = member(*data, "asyncUrls"); urls && urls->IsArray())
        for (const auto& url : urls->GetArray())
            if (url.IsString()) poll.asyncUrls.emplace_back(url.GetString(), url.GetStringLength());
    poll.redirect = text(data, "iframeRedirectUrl");
    if (poll.redirect.empty()) poll.redirect = text(data, "redirectUrl");
    return poll;
}

std::string NickFromCookies(std::string_view cookies) {
    std::string nick = CookieValue(cookies, "_nk_");
    if (nick.empty()) nick = CookieValue(cookies, "tracknick");
    return Utf8ToGbk(DecodeUnicodeEscapes(percentDecoded(nick)));
}

bool IsSecurityCheck(std::string_view address) {
    for (const std::string_view mark : {"login_unusual", "/durex/", "_____tmd_____", "/punish", "verify"})
        if (address.find(mark) != std::string_view::npos) return true;
    return false;
}

QrLogin::QrLogin(Endpoints endpoints, const LoginForm& form)
    : m_endpoints(std::move(endpoints)), m_form(form) {}

std::string QrLogin::ask(const std::string& address, std::size_t maxBytes, const std::string* form,
                         std::string* location) {
    // The login's cookies go to the marketplace's hosts and nowhere else.
    if (!OnMarketplace(m_endpoints, address)) return {};
    HttpArgs args;
    args.maxBodyBytes = maxBytes;
    args.cookies = &m_cookies;
    args.noRedirect = true;
    std::string headers, responseHeaders;
    if (form) {
        args.method = HttpMethod::Post;
        args.postText = *form;
        headers = "Origin: " + m_endpoints.loginBase + "\r\nReferer: " + m_endpoints.loginBase +
                  std::string(m_form.loginPage) +
                  "\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8";
        args.requestHeaders = &headers;
    }
    args.responseHeaders = &responseHeaders;
    std::string body = HttpRequest(address, args);
    if (location) *location = locationOf(responseHeaders);
    return body;
}

QrState QrLogin::Generate() {
    m_code = {};
    if (!m_form.loginPage.empty()) {
        const std::string page =
            ask(m_endpoints.loginBase + std::string(m_form.loginPage), kMaxLoginPageBytes);
        if (page.empty()) return QrState::Unreachable;
        m_page = ReadLoginPage(page, m_form);
        if (!m_page.found) return QrState::ServiceChanged;
    }
    const std::string answer =
        ask(m_endpoints.loginBase + std::string(m_form.generate) + "&" + std::string(m_form.tokenField) +
                "=" + UrlComponent(m_page.token) + "&umidToken=" + UrlComponent(m_page.umidToken),
            kMaxLoginAnswerBytes);
    if (answer.empty()) return QrState::Unreachable;
    m_code = ReadGeneratedCode(answer);
    return m_code.found ? QrState::Waiting : QrState::ServiceChanged;
}

QrState QrLogin::Poll() {
    if (!m_code.found) return QrState::ServiceChanged;
    const std::string form = "t=" + UrlComponent(m_code.t) + "&ck=" + UrlComponent(m_code.ck) + "&" +
                             std::string(m_form.pollFields) + "&" + std::string(m_form.tokenField) + "=" +
                             UrlComponent(m_page.token) + "&umidToken=" + UrlComponent(m_page.umidToken);
    const std::string answer =
        ask(m_endpoints.loginBase + std::string(m_form.poll), kMaxLoginAnswerBytes, &form);
    if (answer.empty()) return QrState::Unreachable;
    const PollAnswer poll = ReadPollAnswer(answer);
    return poll.state == QrState::Confirmed ? complete(poll) : poll.state;
}

// The confirmation set the session's cookies; its other addresses complete them on the
// marketplace's hosts (any other host gets nothing of the login), and the page it leads to may be a
// security check instead.
QrState QrLogin::complete(const PollAnswer& poll) {
    for (const std::string& url : poll.asyncUrls) ask(url, kMaxLoginAnswerBytes);
    std::string next = poll.redirect;
    for (long hop = 0; hop < kMaxRedirects && !next.empty(); ++hop) {
        if (IsSecurityCheck(next)) return QrState::Verification;
        std::string location;
        ask(next, kMaxLoginPageBytes, nullptr, &location);
        next = location;
    }
    return CookieValue(m_cookies, "cookie2").empty() ? QrState::ServiceChanged : QrState::Confirmed;
}

LoginCheck CheckLogin(const Endpoints& endpoints, std::string& cookies) {
    LoginCheck check;
    if (!OnMarketplace(endpoints, endpoints.userApi)) return check;
    for (int sign = 0; sign < kMaxCheckSigns; ++sign) {
        const std::string data = "{}", t = millisNow();
        const std::string address = MtopRequestAddress(endpoints.userApi, "mtop.user.getUserSimple", "1.0", t,
                                                       TodaySign(TodayToken(cookies), t, data), 1, data);
        HttpArgs args;
        args.maxBodyBytes = kMaxLoginAnswerBytes;
        args.cookies = &cookies;
        args.noRedirect = true;
        const std::string body = HttpRequest(address, args);
        const std::size_t open = body.find('{');
        Json json;
        if (open == std::string::npos || !parseObject(std::string_view(body).substr(open), json))
            return check;
        std::string ret;
        if (const rapidjson::Value* rets = member(json, "ret");
            rets && rets->IsArray() && !rets->Empty() && (*rets)[0].IsString())
            ret = (*rets)[0].GetString();
        if (ret.starts_with("SUCCESS")) {
            check.nick = Utf8ToGbk(text(member(json, "data"), "nick"));
            check.verdict = check.nick.empty() ? LoginCheck::Unknown : LoginCheck::LoggedIn;
            return check;
        }
        if (ret.starts_with("FAIL_SYS_SESSION_EXPIRED")) {
            check.verdict = LoginCheck::Lapsed;
            return check;
        }
        if (!ret.starts_with("FAIL_SYS_TOKEN")) return check;  // anything else says nothing of the login
    }
    return check;
}

}  // namespace shopvane
