// How long 256 KB of response headers take through the whole response path: received over
// loopback, kept line by line, joined, "Set-Cookie" rewritten in any case, the cookies cut out and
// merged. Beside it, the response step alone, and the same exchange with a small header block so
// that the network's share shows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "median_time.h"
#include "support/raw_server.h"
#include "web/http_request.h"

using namespace shopvane;
using shopvane::testing::RawServer;

namespace {

constexpr std::size_t kHeaderBytes = 256'000;  // below the 256 KiB cap
constexpr int kRounds = 21;

// Short lines of the kind real servers send, one in eight a cookie in a case of its own.
std::string headerBlock(std::size_t bytes) {
    static const char* const kCookieNames[] = {"Set-Cookie", "set-cookie", "SET-COOKIE", "Set-cookie"};
    std::string block;
    for (int i = 0; block.size() < bytes; ++i) {
        if (i % 8 == 0)
            block += std::string(kCookieNames[i / 8 % 4]) + ": c" + std::to_string(i % 400) + "=v" +
                     std::to_string(i) + "; path=/; domain=.example.com\r\n";
        else
            block += "X-Header-" + std::to_string(i) + ": value with some length to it " + std::to_string(i) +
                     "\r\n";
    }
    return block;
}

}  // namespace

int main() {
    const std::string big = headerBlock(kHeaderBytes - 200);
    const std::string small = headerBlock(1000);
    RawServer bigServer([&](const std::string&, int) { return RawServer::response("200 OK", big, "body"); });
    RawServer smallServer(
        [&](const std::string&, int) { return RawServer::response("200 OK", small, "body"); });

    std::string headers, cookies, newCookies;
    HttpArgs args;
    args.responseHeaders = &headers;
    args.cookies = &cookies;
    args.newCookies = &newCookies;
    auto fetch = [&](const RawServer& server) {
        cookies.clear();
        if (HttpRequest(server.url("/"), args) != "body") std::fprintf(stderr, "exchange failed\n");
    };
    const double whole = MedianTime<std::milli>(kRounds, [&] { fetch(bigServer); });
    const std::size_t received = headers.size();
    const double baseline = MedianTime<std::milli>(kRounds, [&] { fetch(smallServer); });
    const double step = MedianTime<std::milli>(kRounds, [&] {
        std::string copy = big, jar;
        TakeResponseCookies(copy, jar);
    });
    std::printf("response headers: %zu bytes, median of %d\n", received, kRounds);
    std::printf("  whole exchange:   %.2f ms (with 1 KB of headers: %.2f ms)\n", whole, baseline);
    std::printf("  response step:    %.2f ms (cookie rewriting, cutting, merging)\n", step);
    std::printf("  headers' share:   %.2f ms   target: under 10 ms\n", whole - baseline);
    return 0;
}
