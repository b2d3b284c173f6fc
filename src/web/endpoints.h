#pragma once

#include <string>
#include <string_view>

namespace shopvane {

// Where the marketplace, the two delisting-time services and the release page live. The product
// uses the production value; the demo, tests and benchmarks point everything at the simulator.
struct Endpoints {
    std::string searchBase;      // scheme and host of the search pages, e.g. "https://s.taobao.com"
    std::string itemBase;        // scheme and host of the item pages
    std::string todaySearchApi;  // the whole address of today's search API (2023 on)
    std::string timeService1;    // the whole address of the first delisting-time service
    std::string timeService2;    // the whole address of the second delisting-time service
    std::string releasePage;     // the maker's release page
    std::string loginBase;       // scheme and host of the marketplace's login (QR codes and their polls)
    std::string userApi;         // the whole address of the API that names the logged-in seller

    static Endpoints Production();
    // Every endpoint on one host, with the paths the simulator serves.
    static Endpoints OnHost(const std::string& base);
};

// The host of an address, in lower case, without its port or user; empty when it names none.
std::string HostOf(std::string_view address);
// Whether the address lies on the marketplace: the host of its search pages, its item pages or
// today's search API, or a host of the domain they stand in ("login.taobao.com" for
// "s.taobao.com"; an address by number is only itself). Cookies are taken from these alone.
bool OnMarketplace(const Endpoints& endpoints, std::string_view address);

// The address over plain http: the item address a seller reads in the list and the second service
// is told, which carry no cookie. Addresses fetched with the seller's cookie keep their https.
std::string PlainHttp(std::string_view address);

// Every byte as "%" and two uppercase hex digits, letters and digits included: the keyword of a
// search page's address and the item address sent to the second service.
std::string PercentEncode(std::string_view text);
// A text as a URL component, as a browser's script writes it: every byte but letters, digits and
// -_.!~*'() as %XX (today's search API's data and keyword).
std::string UrlComponent(std::string_view text);

// Where today's search API lives on its host.
inline constexpr const char* kTodaySearchApiPath =
    "/h5/mtop.relationrecommend.wirelessrecommend.recommend/2.0/";

// Where the API that names the logged-in seller lives on its host.
inline constexpr const char* kUserApiPath = "/h5/mtop.user.getusersimple/1.0/";

// The first service identifies its caller by this fixed path segment.
inline constexpr const char* kTimeService1Caller = "5f3c9a0d2b7e41c8a6d4e0b19f2c7a35";

}  // namespace shopvane
