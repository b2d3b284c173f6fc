/*
 * Checks the percent-encoding of raw bytes and the test for marketplace addresses. OnMarketplace
 * goes by the host alone: the production set also takes hosts under taobao.com, while a set made
 * by OnHost from a numeric address takes just that host.
 */
#include <gtest/gtest.h>

#include "web/endpoints.h"

using namespace shopvane;

TEST(PercentEncode, EncodesEveryByte) {
    EXPECT_EQ(PercentEncode("\xC1\xAC\xD2\xC2\xC8\xB9"), "%C1%AC%D2%C2%C8%B9");
    // Plain letters are encoded too: "a" is 0x61 and becomes %61.
    EXPECT_EQ(PercentEncode("ab c"), "%61%62%20%63");
    EXPECT_EQ(PercentEncode(""), "");
    // The length 2 keeps the leading zero byte, which would otherwise end the literal.
    EXPECT_EQ(PercentEncode(std::string("\x00\x0f", 2)), "%00%0F");
    EXPECT_EQ(PercentEncode("h"), "%68");
}

TEST(Endpoints, EveryAddressThatCarriesTheLoginIsEncrypted) {
    const Endpoints production = Endpoints::Production();
    for (const std::string& address : {production.searchBase, production.itemBase, production.todaySearchApi})
        EXPECT_TRUE(address.starts_with("https://")) << address;
    // What the list shows and the second service is told carries no cookie: plain http, as ever.
    EXPECT_EQ(PlainHttp(production.itemBase) + "/item.htm?id=1", "http://item.taobao.com/item.htm?id=1");
    EXPECT_EQ(PlainHttp("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
}

TEST(Endpoints, TheMarketplaceIsItsHostsAndTheirDomain) {
    const Endpoints production = Endpoints::Production();
    const Endpoints local = Endpoints::OnHost("http://127.0.0.1:8080");
    const struct {
        const Endpoints& where;
        const char* address;
        bool on;
    } cases[] = {
        {production, "https://s.taobao.com/search?q=1", true},
        {production, "https://login.taobao.com/member/login.jhtml", true},
        {production, "https://taobao.com/", true},
        {production, "https://H5API.m.taobao.com:443/h5/x", true},
        {production, "https://user:pw@item.taobao.com/item.htm?id=1", true},
        {production, "https://evil.example/?taobao.com", false},
        {production, "https://taobao.com.evil.example/", false},
        {production, "https://eviltaobao.com/", false},
        {production, "https://detail.tmall.com/item.htm?id=1", false},
        {production, "", false},
        {local, "http://127.0.0.1:9/anything", true},  // ports are no matter to cookies
        {local, "http://localhost:8080/search", false},
        {local, "http://127.0.0.2:8080/search", false},
        {local, "http://0.0.1:8080/", false},
    };
    // "eviltaobao.com" fails because a subdomain must end at a dot, and "0.0.1" because a numeric
    // host has no parent domain.
    for (const auto& c : cases) EXPECT_EQ(OnMarketplace(c.where, c.address), c.on) << c.address;
    // The colons inside the brackets are not taken for the start of a port.
    EXPECT_EQ(HostOf("http://[::1]:8080/x"), "[::1]");
}
