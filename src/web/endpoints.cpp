#include "web/endpoints.h"

namespace shopvane {

Endpoints Endpoints::Production() {
    return {
        .searchBase = "http://s.taobao.com",
        .itemBase = "http://item.taobao.com",
        .todaySearchApi = std::string("https://h5api.m.taobao.com") + kTodaySearchApiPath,
        .timeService1 = std::string("http://xiajia.shopvane.cn/stock_oper/") + kTimeService1Caller,
        .timeService2 = "http://sj.shopvane.cn/xjsj/taobao_time.php",
        .releasePage = "http://www.shopvane.cn/release.html",
    };
}

Endpoints Endpoints::OnHost(const std::string& base) {
    return {
        .searchBase = base,
        .itemBase = base,
        .todaySearchApi = base + kTodaySearchApiPath,
        .timeService1 = base + "/stock_oper/" + kTimeService1Caller,
        .timeService2 = base + "/xjsj/taobao_time.php",
        .releasePage = base + "/release.html",
    };
}

namespace {

// Every byte as "%" and two uppercase hex digits, but those kept as they are.
template <typename Kept>
std::string percentEncode(std::string_view text, Kept kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        if (kept(c)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
    return percentEncode(text, [](char) { return false; });
}

std::string UrlComponent(std::string_view text) {
    static constexpr std::string_view kKept = "-_.!~*'()";
    return percentEncode(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kKept.find(c) != std::string_view::npos;
    });
}

}  // namespace shopvane
