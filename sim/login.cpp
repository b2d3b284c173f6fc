// The QR login's pages and answers, as the marketplace writes them.
#include "sim/pages.h"

namespace shopvane::sim {

// Builds the texts of the QR login and the user API from fixed JSON, JSONP and HTML with the
// caller's values set in between. Values go in exactly as passed, so they must already be fit to
// stand inside a JSON string. Both user API answers go through userJson.
std::string QrLoginPage(const std::string& csrf) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>淘宝网 - "
           "淘！我喜欢</title></head><body>"
           "<div id=\"root\"></div><script>window.viewData = {\"loginFormData\":{\"_csrf\":\"" +
           csrf +
           "\",\"umidToken\":\"\",\"bizName\":\"taobao\"},\"title\":\"密码登录\"};</script></body></html>";
}

std::string QrGeneratedAnswer(const std::string& t, const std::string& ck, const std::string& content) {
    return R"({"hasError":false,"content":{"data":{"t":)" + t + R"(,"ck":")" + ck + R"(","codeContent":")" +
           content + R"(","resultCode":100,"processFinished":false},"status":0,"success":true}})";
}

std::string QrPollAnswer(const std::string& status, const std::vector<std::string>& asyncUrls,
                         const std::string& redirect) {
    std::string urls;
    // An empty urls marks the first address, which gets no comma before it: a and b become
    // "a","b".
    for (const std::string& url : asyncUrls) urls += (urls.empty() ? "\"" : ",\"") + url + "\"";
    // Empty arguments leave their fields out altogether, so a poll that is not confirmed carries
    // just its status.
    std::string more;
    if (!asyncUrls.empty()) more += R"(,"asyncUrls":[)" + urls + "]";
    if (!redirect.empty()) more += R"(,"iframeRedirectUrl":")" + redirect + "\"";
    return R"({"hasError":false,"content":{"data":{"qrCodeStatus":")" + status + "\"" + more +
           R"(,"resultCode":100},"status":0,"success":true}})";
}

std::string QrUnknownAnswer() { return R"({"hasError":false,"content":{"data":{"state":2,"msg":"ok"}}})"; }

namespace {

// Wraps one answer as JSONP. data must be finished JSON, while ret is bare text and is quoted
// here.
std::string userJson(const std::string& callback, const std::string& data, const std::string& ret) {
    return callback + R"(({"api":"mtop.user.getUserSimple","data":)" + data + R"(,"ret":[")" + ret +
           R"("],"v":"1.0"}))";
}

}  // namespace

std::string UserAnswer(const std::string& callback, const std::string& nick) {
    // An empty nick stands for a login that is gone and gets empty data.
    if (nick.empty()) return userJson(callback, "{}", "FAIL_SYS_SESSION_EXPIRED::Session过期");
    return userJson(callback,
                    R"({"nick":")" + nick + R"(","displayNick":")" + nick + R"(","userNumId":"2200814"})",
                    "SUCCESS::调用成功");
}

std::string UserTokenRefusal(const std::string& callback) {
    return userJson(callback, "{}", "FAIL_SYS_TOKEN_EMPTY::令牌为空");
}

}  // namespace shopvane::sim
