#include "web/endpoints.h"

namespace shopvane {

Endpoints Endpoints::Production() {
    return {
        // Encrypted from the first request: each carries the seller's whole login.
        .searchBase = "https://s.taobao.com",
        .itemBase = "https://item.taobao.com",
        .todaySearchApi = std::string("https://h5api.m.taobao.com") + kTodaySearchApiPath,
        .timeService1 = std::string("http://xiajia.shopvane.cn/stock_oper/") + kTimeService1Caller,
        .timeService2 = "http://sj.shopvane.cn/xjsj/taobao_time.php",
        .releasePage = "http://www.shopvane.cn/release.html",
        .loginBase = "https://login.taobao.com",
        .userApi = std::string("https://h5api.m.taobao.com") + kUserApiPath,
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
        .loginBase = base,
        .userApi = base + kUserApiPath,
    };
}

std::string HostOf(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view authority = address.substr(scheme + 3);
    // The authority is cut off before the '@' is looked for, so an '@' in the path or query cannot
    // pass for the end of a user part.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t user = authority.rfind('@'); user != std::string_view::npos)
        authority.remove_prefix(user + 1);
    // "[::1]:80" keeps its brackets; "host:80" loses its port.
    const std::size_t port = authority.rfind(':');
    // In a bare "[::1]" the last colon lies inside the brackets; the ']' after it shows that it
    // starts no port.
    if (port != std::string_view::npos && authority.find(']', port) == std::string_view::npos)
        authority = authority.substr(0, port);
    std::string host(authority);
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return host;
}

bool OnMarketplace(const Endpoints& endpoints, std::string_view address) {
    const std::string host = HostOf(address);
    if (host.empty()) return false;
    for (const std::string* base : {&endpoints.searchBase, &endpoints.itemBase, &endpoints.todaySearchApi}) {
        const std::string own = HostOf(*base);
        if (own.empty()) continue;
        // Tested before the domain rule, so a base that is an IP address or a single-label name
        // still matches itself.
        if (host == own) return true;
        // The domain a named host stands in: its last two labels.
        const bool named = own.find_first_not_of("0123456789.") != std::string::npos && own.front() != '[';
        const std::size_t last = own.rfind('.');
        // last == 0 has to stop here: last - 1 below would wrap round and search the whole text
        // again.
        if (!named || last == std::string::npos || last == 0) continue;
        const std::size_t before = own.rfind('.', last - 1);
        if (before == std::string::npos) continue;      // the host is the domain itself
        // The leading dot stays in the comparison: with "s.taobao.com" as base, "item.taobao.com"
        // matches but "nottaobao.com" does not.
        const std::string domain = own.substr(before);  // ".taobao.com"
        if (host.ends_with(domain) || host == domain.substr(1)) return true;
    }
    return false;
}

std::string PlainHttp(std::string_view address) {
    constexpr std::string_view kSecure = "https://";
    if (!address.starts_with(kSecure)) return std::string(address);
    return "http://" + std::string(address.substr(kSecure.size()));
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
        // A plain char may be negative, and so would be the index taken from it. Byte 0xE4 gives
        // digits 14 and 4, hence "%E4".
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
    // Keeps nothing, so even letters are encoded: "a1" becomes "%61%31".
    return percentEncode(text, [](char) { return false; });
}

std::string UrlComponent(std::string_view text) {
    // '&', '=' and '%' are not kept, so a value cannot end its own query parameter; a space
    // becomes "%20", not "+".
    static constexpr std::string_view kKept = "-_.!~*'()";
    return percentEncode(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kKept.find(c) != std::string_view::npos;
    });
}

}  // namespace shopvane
