#include "web/push_back.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "text/gbk.h"
#include "text/text.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

// Where a marker is looked for: the address the answer came from or was redirected to, or its body.
enum class Where { Address, Body };

struct Marker {
    PushBack kind;
    Where where;
    std::string_view text;  // UTF-8; case is ignored
};

// Every sign the marketplace has given of each kind, as pages and redirects showed them.
constexpr std::array kMarkers = {
    Marker{PushBack::LoginWall, Where::Address, "login.taobao.com"},
    Marker{PushBack::LoginWall, Where::Address, "login.tmall.com"},
    Marker{PushBack::LoginWall, Where::Address, "/member/login"},
    Marker{PushBack::Verification, Where::Address, "/punish"},
    Marker{PushBack::Verification, Where::Address, "_____tmd_____"},
    Marker{PushBack::Verification, Where::Address, "sec.taobao.com"},
    // The login form: its password field, by each name the login page gave it over the years.
    Marker{PushBack::LoginWall, Where::Body, "fm-login-password"},
    Marker{PushBack::LoginWall, Where::Body, "TPL_password"},
    Marker{PushBack::LoginWall, Where::Body, "J_LoginForm"},
    // The slider ("nc" for no-captcha), the captcha image and the punish page's own script.
    Marker{PushBack::Verification, Where::Body, "nc_1_wrapper"},
    Marker{PushBack::Verification, Where::Body, "NCAPPKEY"},
    Marker{PushBack::Verification, Where::Body, "_____tmd_____"},
    Marker{PushBack::Verification, Where::Body, "checkcode"},
    Marker{PushBack::Verification, Where::Body, "拖动下方滑块"},
    // The old marketplace's short slider pages carried only their words ("亲，请拖动滑块验证").
    Marker{PushBack::Verification, Where::Body, "拖动滑块"},
    Marker{PushBack::Verification, Where::Body, "滑块验证"},
    Marker{PushBack::Verification, Where::Body, "请验证"},
    Marker{PushBack::RateLimit, Where::Body, "访问过于频繁"},
    Marker{PushBack::RateLimit, Where::Body, "系统繁忙"},
    Marker{PushBack::RateLimit, Where::Body, "访问人数过多"},
};

// The body may be UTF-8 or GBK: a search by GBK characters would misread UTF-8.
bool contains(std::string_view text, std::string_view utf8Marker) {
    if (ContainsBytesIgnoringCase(text, utf8Marker)) return true;
    const std::string gbk = Utf8ToGbk(utf8Marker);
    return gbk != utf8Marker && ContainsBytesIgnoringCase(text, gbk);
}

// Seconds in a Retry-After header (only its seconds form; a date gives -1).
int retryAfter(std::string_view headers) {
    int seconds = -1;
    for (const std::string& line : Split(headers, "\r\n")) {
        if (!EqualIgnoringCase(HeaderName(line), "Retry-After")) continue;
        const std::string value = HeaderValue(line);
        int parsed = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (error == std::errc() && end == value.data() + value.size() && parsed >= 0) seconds = parsed;
    }
    return seconds;
}

}  // namespace

PushBackAnswer RecognisePushBack(int status, std::string_view headers, std::string_view finalUrl,
                                 std::string_view body, bool pageHasData) {
    if (status == 429) return {PushBack::RateLimit, retryAfter(headers)};
    // A server that is down answers 503 for ever, and a proxy that cannot reach it 502 or 504:
    // only a 503 that says when to come back speaks of the client asking too often.
    if (status == 502 || status == 503 || status == 504) {
        const int seconds = status == 503 ? retryAfter(headers) : -1;
        return {seconds >= 0 ? PushBack::RateLimit : PushBack::Unavailable, seconds};
    }
    std::vector<std::string> addresses{std::string(finalUrl)};
    for (const std::string& line : Split(headers, "\r\n"))
        if (EqualIgnoringCase(HeaderName(line), "Location")) addresses.push_back(HeaderValue(line));
    for (const std::string& address : addresses)
        for (const Marker& m : kMarkers)
            if (m.where == Where::Address && contains(address, m.text)) return {m.kind};
    if (pageHasData) return {};
    for (const Marker& m : kMarkers)
        if (m.where == Where::Body && contains(body, m.text)) return {m.kind};
    return {};
}

std::string PushBackText(PushBack kind) {
    switch (kind) {
        case PushBack::LoginWall:
            return Gbk("需要登录淘宝");
        case PushBack::Verification:
            return Gbk("需要验证");
        case PushBack::RateLimit:
            return Gbk("访问太频繁");
        case PushBack::Unavailable:
            return Gbk("服务器暂时不可用");
        case PushBack::None:
            break;
    }
    return {};
}

}  // namespace shopvane
