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

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

}  // namespace shopvane
