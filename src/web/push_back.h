#pragma once

#include <string>
#include <string_view>

namespace shopvane {

// The ways the marketplace refuses to answer a search or an item page, apart from an empty or
// broken answer (which is simply asked again).
enum class PushBack {
    None,
    LoginWall,     // a redirect to a login host, or a page that is a login form
    Verification,  // a slider or captcha page, or a redirect to a "punish" address
    RateLimit,     // status 429, a 503 that says when to come back, or the "too busy" page
    Unavailable,   // a 503 that names no time, or a proxy's error (502, 504): the host is down
};

struct PushBackAnswer {
    PushBack kind = PushBack::None;
    int retryAfterSeconds = -1;  // a rate limit's Retry-After in seconds; -1 when it named none
};

// What an answer of the marketplace is. A redirect shows by where the answer came from (finalUrl,
// redirects followed) or, not followed, by the Location among headers. The body's markers count only when
// the page held none of the data asked for (pageHasData false): a page of items may well link
// to the login page. The markers are found in UTF-8 and in GBK bodies alike.
PushBackAnswer RecognisePushBack(int status, std::string_view headers, std::string_view finalUrl,
                                 std::string_view body, bool pageHasData);

// Whether the answer is waited out and asked again (a rate limit, a host that is down).
inline bool WaitedOut(PushBack kind) { return kind == PushBack::RateLimit || kind == PushBack::Unavailable; }

// The status bar's word for it: "需要登录淘宝", "需要验证", "访问太频繁", "服务器暂时不可用"; empty for
// None.
std::string PushBackText(PushBack kind);

}  // namespace shopvane
