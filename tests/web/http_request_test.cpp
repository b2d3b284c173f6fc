/*
 * Runs HttpRequest and ReadUrl against local RawServer objects and checks both what the server
 * received and what the caller gets back. A responder is given the raw request and the socket; it
 * either returns a whole response or sends the pieces itself and returns an empty string. HttpArgs
 * holds pointers to the caller's variables, so cookies, headers and status are read from the
 * test's own locals after the call. An exchange that fails gives an empty body, and status 0 where
 * the status is checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/raw_server.h"
#include "text/text.h"
#include "web/http_request.h"

using namespace shopvane;
using shopvane::testing::RawServer;
using shopvane::testing::RawSocket;
using shopvane::testing::SendRaw;

namespace {

const std::string kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The strings are captured by value, so the responder stays valid after this call. It ignores the
// request and gives the same answer each time.
RawServer::Responder answer(const std::string& status, const std::string& headers, const std::string& body) {
    return [=](const std::string&, RawSocket) { return RawServer::response(status, headers, body); };
}

// The request's header lines, without the request line and the lines the client adds itself.
std::vector<std::string> ourHeaderLines(const std::string& request) {
    // The text is cut at the blank line first, so that nothing in a body can pass for a header.
    std::vector<std::string> lines = Split(request.substr(0, request.find("\r\n\r\n")), "\r\n");
    std::vector<std::string> out;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (!lines[i].starts_with("Host:") && !lines[i].starts_with("Content-Length:"))
            out.push_back(lines[i]);
    return out;
}

std::string requestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

// A responder that sends the pieces one after another with a pause between them.
RawServer::Responder paced(std::vector<std::string> pieces, std::chrono::milliseconds gap) {
    return [pieces = std::move(pieces), gap](const std::string&, RawSocket socket) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // There is no pause before the first piece, so n pieces take n - 1 gaps.
            if (i > 0) std::this_thread::sleep_for(gap);
            if (SendRaw(socket, pieces[i].data(), pieces[i].size()) <= 0) break;
        }
        // The pieces are already sent, so nothing is left to return.
        return std::string();
    };
}
// Needs a request that has its blank line; the 4 steps over the two line breaks that form it.
std::string requestBody(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

}  // namespace

TEST(HttpRequest, SendsTheDefaultHeadersInOrderAfterTheCookie) {
    RawServer server(answer("200 OK", "", "hello"));
    const std::string url = server.url("/page?x=1");
    std::string cookies = "sid=7; t=1", headers;
    HttpArgs args;
    args.cookies = &cookies;
    // This string works both ways: it goes in empty, meaning no headers from the caller, and comes
    // back as the header block that was sent, without the Cookie line and without a final line
    // break.
    args.requestHeaders = &headers;
    EXPECT_EQ(HttpRequest(url, args), "hello");
    const std::vector<std::string> expected = {
        "Cookie: sid=7; t=1",     "Accept: */*", "Referer: " + url,
        "Accept-Language: zh-cn", kUserAgent,    "Content-Type: application/x-www-form-urlencoded"};
    EXPECT_EQ(ourHeaderLines(server.requests().at(0)), expected);
    EXPECT_EQ(requestLine(server.requests().at(0)), "GET /page?x=1 HTTP/1.1");
    EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n" + kUserAgent +
                           "\r\nContent-Type: application/x-www-form-urlencoded");
}

TEST(HttpRequest, CallerHeadersComeFirstAndReplaceDefaults) {
    RawServer server(answer("200 OK", "", ""));
    const std::string url = server.url("/");
    const struct {
        std::string given;
        std::vector<std::string> sent;
        HttpMethod method = HttpMethod::Get;
    } cases[] = {
        {"User-Agent: X",
         {"User-Agent: X", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
          "Content-Type: application/x-www-form-urlencoded"}},
        // The test for a default is case-sensitive, so both lines go out.
        {"accept: text/html",
         {"accept: text/html", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent,
          "Content-Type: application/x-www-form-urlencoded"}},
        // A final line break leaves an empty line, which is skipped; a line without ":" adds nothing.
        {"X-A: 1\r\nno colon here\r\n",
         {"X-A: 1", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent,
          "Content-Type: application/x-www-form-urlencoded"}},
        // A name mentioned inside another header's value leaves that default out, and then no
        // header of that name goes out at all: the client adds none of its own.
        {"X-Note: Accept: none",
         {"X-Note: Accept: none", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent,
          "Content-Type: application/x-www-form-urlencoded"}},
        {"X-Note: Content-Type: none",
         {"X-Note: Content-Type: none", "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
          kUserAgent},
         HttpMethod::Post},
    };
    for (const auto& c : cases) {
        // A copy, since HttpRequest writes the full header block back into the string and the next
        // comparison needs the case unchanged.
        std::string headers = c.given;
        HttpArgs args;
        args.requestHeaders = &headers;
        args.method = c.method;
        // The last case needs a POST with a body, because that is when libcurl would add a
        // Content-Type of its own.
        args.postText = c.method == HttpMethod::Post ? "a=1" : "";
        HttpRequest(url, args);
        // The requests run one after another on one server, so back() is the one just made.
        EXPECT_EQ(ourHeaderLines(server.requests().back()), c.sent) << c.given;
    }
}

TEST(HttpRequest, HeaderValuesCannotSmuggleLines) {
    RawServer server(answer("200 OK", "", ""));
    std::string headers = "X-A: 1\nInjected: yes";
    std::string cookies = "a=1\r\nEvil: 1";
    HttpArgs args;
    args.requestHeaders = &headers;
    args.cookies = &cookies;
    HttpRequest(server.url("/"), args);
    const std::string request = server.requests().at(0);
    // The search includes the line feed, so the words may still stand inside the value of X-A or
    // of the cookie, but may not begin a line of their own.
    EXPECT_EQ(request.find("\nInjected"), std::string::npos);
    EXPECT_EQ(request.find("\nEvil"), std::string::npos);
}

TEST(HttpRequest, MethodsAndBodies) {
    RawServer server(answer("200 OK", "", "body"));
    // Method values outside the enumeration, here 5 and -1, go out as GET. When both bodies are
    // given, postBytes is sent and postText is not; its explicit length 3 keeps the zero byte.
    // HEAD returns nothing although the server is set to answer "body", as such a response carries
    // no content.
    const struct {
        HttpMethod method;
        std::string postText, postBytes, line, body;
        std::string result;
    } cases[] = {
        {HttpMethod::Get, "", "", "GET / HTTP/1.1", "", "body"},
        {static_cast<HttpMethod>(5), "", "", "GET / HTTP/1.1", "", "body"},
        {static_cast<HttpMethod>(-1), "", "", "GET / HTTP/1.1", "", "body"},
        {HttpMethod::Post, "item_id=42", "", "POST / HTTP/1.1", "item_id=42", "body"},
        {HttpMethod::Post, "text", std::string("\x00\x01\xFF", 3), "POST / HTTP/1.1",
         std::string("\x00\x01\xFF", 3), "body"},
        {HttpMethod::Post, "", "", "POST / HTTP/1.1", "", "body"},
        {HttpMethod::Head, "", "", "HEAD / HTTP/1.1", "", ""},
    };
    for (const auto& c : cases) {
        HttpArgs args;
        args.method = c.method;
        args.postText = c.postText;
        args.postBytes = c.postBytes;
        EXPECT_EQ(HttpRequest(server.url("/"), args), c.result) << static_cast<int>(c.method);
        const std::string request = server.requests().back();
        EXPECT_EQ(requestLine(request), c.line);
        EXPECT_EQ(requestBody(request), c.body);
    }
}

TEST(HttpRequest, ResponseCookiesAreNormalisedAndMerged) {
    RawServer server(
        answer("200 OK", "set-cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nSET-COOKIE: c=3; HttpOnly\r\n", "x"));
    std::string cookies, newCookies, responseHeaders;
    // No response has the status -1, so the 200 below shows that the value was written.
    int status = -1;
    HttpArgs args;
    args.cookies = &cookies;
    args.newCookies = &newCookies;
    args.responseHeaders = &responseHeaders;
    args.statusCode = &status;
    EXPECT_EQ(HttpRequest(server.url("/"), args), "x");
    EXPECT_EQ(status, 200);
    EXPECT_NE(responseHeaders.find("Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nSet-Cookie: c=3; HttpOnly"),
              std::string::npos);
    // All three spellings of the name must have been rewritten, so that one case-sensitive search
    // finds every cookie.
    EXPECT_EQ(responseHeaders.find("set-cookie"), std::string::npos);
    // The attributes path and HttpOnly are dropped. The new cookies are joined by a bare
    // semicolon, the merged ones by a semicolon and a space.
    EXPECT_EQ(newCookies, "a=1;b=2;c=3");
    EXPECT_EQ(cookies, "a=1; b=2; c=3");
}

TEST(HttpRequest, NoCookieHeaderStillTidiesTheCallersCookies) {
    RawServer server(answer("404 Not Found", "X-Thing: 1\r\n", "gone"));
    // "stale" must be cleared although the response sets no cookie. In the caller's own cookies
    // the spaces go and the first of two equal names wins, so "a = 1;a=2;b=3" becomes "a=1; b=3".
    std::string cookies = "a = 1;a=2;b=3", newCookies = "stale";
    int status = 0;
    HttpArgs args;
    args.cookies = &cookies;
    args.newCookies = &newCookies;
    args.statusCode = &status;
    EXPECT_EQ(HttpRequest(server.url("/"), args), "gone");  // a body is a body, whatever the status
    EXPECT_EQ(status, 404);
    EXPECT_EQ(newCookies, "");
    EXPECT_EQ(cookies, "a=1; b=3");
}

TEST(HttpRequest, UnreachableHostGivesEmptyResults) {
    int port;
    {
        // This server only supplies a port number. It is destroyed at the end of the block, before
        // the request is made, so that nothing should be listening there.
        RawServer closed(answer("200 OK", "", ""));
        port = std::stoi(closed.url().substr(17));
    }
    std::string cookies = "a=1 ;a=2", responseHeaders = "old";
    // The 99 here and the "old" above are filled in so that the checks below can tell a reset
    // value from an untouched one.
    int status = 99;
    HttpArgs args;
    args.cookies = &cookies;
    args.responseHeaders = &responseHeaders;
    args.statusCode = &status;
    EXPECT_EQ(HttpRequest("http://127.0.0.1:" + std::to_string(port) + "/", args), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(responseHeaders, "");
    EXPECT_EQ(cookies, "a=1");  // the merge still runs
    EXPECT_EQ(HttpRequest("not a url at all"), "");
    EXPECT_EQ(HttpRequest("file:///etc/passwd"), "");  // only http and https are spoken
}

TEST(HttpRequest, RedirectsFollowedUnlessTurnedOff) {
    // The path tells the hops apart: /old gets the redirect and a cookie, and any other path gets
    // the final page.
    RawServer server([](const std::string& request, int) {
        if (request.starts_with("GET /old"))
            return RawServer::response("302 Found", "Location: /new\r\nSet-Cookie: hop=1\r\n", "moved");
        return RawServer::response("200 OK", "X-Final: yes\r\n", "arrived");
    });
    std::string headers;
    int status = 0;
    HttpArgs args;
    args.responseHeaders = &headers;
    args.statusCode = &status;
    EXPECT_EQ(HttpRequest(server.url("/old"), args), "arrived");
    EXPECT_EQ(status, 200);
    EXPECT_NE(headers.find("X-Final: yes"), std::string::npos);
    EXPECT_EQ(headers.find("hop=1"), std::string::npos);  // only the final response's headers

    // The same args serve again, so headers and status are overwritten. Now the 302 itself is the
    // result, with its own body.
    args.noRedirect = true;
    EXPECT_EQ(HttpRequest(server.url("/old"), args), "moved");
    EXPECT_EQ(status, 302);
}

TEST(HttpRequest, RedirectLoopEndsAsAFailure) {
    RawServer server(answer("302 Found", "Location: /again\r\n", ""));
    int status = -1;
    HttpArgs args;
    args.statusCode = &status;
    EXPECT_EQ(HttpRequest(server.url("/"), args), "");
    EXPECT_EQ(status, 0);
    // The first request is not a redirect, hence the + 1. Each answer points to another redirect,
    // so the limit is what ends the chain.
    EXPECT_LE(server.requests().size(), static_cast<std::size_t>(kMaxRedirects + 1));
}

TEST(HttpRequest, PhaseTimeouts) {
    // Positive values are seconds and come back as milliseconds. Zero and -5 fall back to 15 s,
    // while -1 gives no limit at all, so the two negative values must not be treated alike.
    EXPECT_EQ(PhaseTimeoutMs(0), 15000);
    EXPECT_EQ(PhaseTimeoutMs(-5), 15000);
    EXPECT_EQ(PhaseTimeoutMs(20), 20000);
    EXPECT_EQ(PhaseTimeoutMs(-1), std::nullopt);
}

TEST(HttpRequest, ServerThatNeverAnswersTimesOut) {
    // Shared with the stalled responder, and set at the end of the test so that the responder can
    // finish before the server is destroyed.
    auto release = std::make_shared<std::atomic<bool>>(false);
    RawServer server(RawServer::stall(release));
    HttpArgs args;
    args.timeoutSeconds = 1;
    int status = -1;
    args.statusCode = &status;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpRequest(server.url("/"), args), "");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status, 0);
    // Given up after the one-second wait for the answer, not at some other limit.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    // Five seconds leaves room for a slow machine and still lies far below the 15 s default, so a
    // time-out setting that was ignored would show.
    EXPECT_LT(took, std::chrono::seconds(5));
    *release = true;
}

// A phase ends after its time-out without progress, not at an average speed or a fixed total:
// each of these answers has gaps shorter than the time-out and must arrive whole.
TEST(HttpRequest, SlowAnswersWithoutLongGapsComplete) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows keeps no byte counts below libcurl; not yet passing under Wine";
#endif
    struct Case {
        const char* what;
        int timeoutSeconds;
        std::vector<std::string> pieces;
        std::chrono::milliseconds gap;
        std::string body;
    };
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: ";
    std::vector<std::string> steady{head + "12288\r\n\r\n"};  // 2 KB/s for 6 s
    // 48 pieces of 256 bytes make the 12288 bytes announced, and 48 gaps of 125 ms make 6 s. That
    // is longer than four time-outs of 1 s, so the exchange may go on only because enough data has
    // moved.
    for (int i = 0; i < 48; ++i) steady.push_back(std::string(256, 'x'));
    // The whole answers outlast their time-outs: 3 gaps of 0.9 s make 2.7 s against 2, 4 gaps of
    // 2.2 s make 8.8 s against 3, and 4 gaps of 0.7 s make 2.8 s against 1. A limit on the total
    // time would therefore cut them off.
    const Case cases[] = {
        {"three bytes 0.9 s apart, t = 2",
         2,
         {head + "3\r\n\r\n", "a", "b", "c"},
         std::chrono::milliseconds(900),
         "abc"},
        {"four bytes 2.2 s apart, t = 3",
         3,
         {head + "4\r\n\r\n", "a", "b", "c", "d"},
         std::chrono::milliseconds(2200),
         "abcd"},
        {"a header line a byte at a time, t = 1",
         1,
         {"HTTP/1.1 200 OK\r\nX-Slow: ", "a", "b", "c", "\r\nContent-Length: 2\r\n\r\nok"},
         std::chrono::milliseconds(700),
         "ok"},
        {"a steady 2 KB/s past four time-outs, t = 1", 1, steady, std::chrono::milliseconds(125),
         std::string(12288, 'x')},
    };
    // The cases run side by side, each against its own server.
    std::vector<std::unique_ptr<RawServer>> servers;
    std::vector<std::thread> clients;
    // Sized before any thread starts, because growing it later would move strings that threads are
    // writing. Each thread writes only its own element, so no lock is needed.
    std::vector<std::string> bodies(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        servers.push_back(std::make_unique<RawServer>(paced(cases[i].pieces, cases[i].gap)));
        // The index and the address are copied, since i changes with the loop and servers may move
        // its elements while it grows. What is captured by reference outlives the threads, which
        // are joined below.
        clients.emplace_back([&, i, url = servers.back()->url("/")] {
            HttpArgs args;
            args.timeoutSeconds = cases[i].timeoutSeconds;
            bodies[i] = HttpRequest(url, args);
        });
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        clients[i].join();
        // Compared as a plain truth value, so a mismatch prints a byte count and not up to 12288
        // characters.
        EXPECT_TRUE(bodies[i] == cases[i].body) << cases[i].what << ": " << bodies[i].size() << " bytes";
    }
}

// A server that keeps sending a byte just before each time-out is dropped once the exchange has
// lasted four time-outs and moved next to nothing.
TEST(HttpRequest, DripBeforeEachTimeoutIsDroppedInBoundedTime) {
    RawServer server([](const std::string&, RawSocket socket) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
        SendRaw(socket, head.data(), head.size());
        // At most 100 of the 1000 promised bytes are sent, one every 0.8 s. No gap reaches the 1 s
        // time-out and the body is never complete, so the cap on the whole exchange has to end it.
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            if (SendRaw(socket, "x", 1) != 1) break;
        }
        return std::string();
    });
    HttpArgs args;
    args.timeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpRequest(server.url("/"), args), "");
    const auto took = std::chrono::steady_clock::now() - start;
    // Four time-outs of 1 s give the lower bound. The upper one is far below the 80 s that the
    // drip could last.
    EXPECT_GE(took, std::chrono::seconds(4));
    EXPECT_LT(took, std::chrono::seconds(8));
}

// The documented cap on response headers is the one that holds: libcurl's own limits lie above it.
TEST(HttpRequest, ResponseHeadersUpToTheCapAreTaken) {
    auto withHeaders = [](std::size_t bytes) {
        return [bytes](const std::string&, RawSocket) {
            std::string headers;
            const std::string line = "X-Filler: " + std::string(8 << 10, 'h') + "\r\n";
            while (headers.size() + line.size() <= bytes) headers += line;
            // This line fills the block up to exactly the size asked for. Its name, colon, space
            // and line break take 10 bytes, so at least 10 must be left after the filler lines.
            headers += "X-Rest: " + std::string(bytes - headers.size() - 10, 'r') + "\r\n";
            return RawServer::response("200 OK", headers, "body");
        };
    };
    // The 4 KB on either side of the cap keep the lines that the response adds itself, such as the
    // status line, from deciding the outcome.
    RawServer under(withHeaders(kMaxResponseHeaderBytes - (4 << 10)));
    RawServer over(withHeaders(kMaxResponseHeaderBytes + (4 << 10)));
    std::string headers;
    HttpArgs args;
    args.responseHeaders = &headers;
    EXPECT_EQ(HttpRequest(under.url("/"), args), "body");
    // The headers must also reach the caller nearly whole; a call that succeeded but cut them
    // short would fail here.
    EXPECT_GT(headers.size(), kMaxResponseHeaderBytes - (8 << 10));
    EXPECT_EQ(HttpRequest(over.url("/"), args), "");
    // The same string still held the first answer's headers, so the failed call must have cleared
    // it.
    EXPECT_EQ(headers, "");
}

TEST(HttpRequest, OversizedBodyIsAFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "under Wine the test server's send never ends once the client has gone";
#endif
    RawServer server([](const std::string&, RawSocket socket) {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxResponseBytes + 1) + "\r\n\r\n";
        SendRaw(socket, head.data(), head.size());
        const std::string chunk(1 << 20, 'x');
        // The announced length is one byte over the cap, and the loop would send more than the cap
        // as well. A failed send is the expected way out once the client has given up.
        for (std::size_t sent = 0; sent <= kMaxResponseBytes; sent += chunk.size())
            if (SendRaw(socket, chunk.data(), chunk.size()) <= 0) break;
        return std::string();
    });
    int status = -1;
    HttpArgs args;
    args.statusCode = &status;
    EXPECT_EQ(HttpRequest(server.url("/"), args), "");
    EXPECT_EQ(status, 0);
}

TEST(HttpRequest, CancelFlagEndsARunningRequest) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    RawServer server(RawServer::stall(release));
    std::atomic<bool> cancel{false};
    std::string body = "unset";
    const auto started = std::chrono::steady_clock::now();
    std::thread worker([&] {
        // The flag is not part of the arguments. The scope object is created on the thread that
        // makes the request and lives until the call is over.
        ScopedCancelFlag scope(cancel);
        body = HttpRequest(server.url("/"));
    });
    // Gives the request time to reach the server, so that the cancel meets a running exchange and
    // not one that has yet to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
    // The body may be read only after the join, as the worker writes it without a lock.
    worker.join();
    EXPECT_EQ(body, "");
    // Without the cancel the request would wait for the 15 s time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    *release = true;
}

TEST(HttpRequest, SharedSessionStaysUsable) {
    RawServer server(answer("200 OK", "", "again"));
    HttpSession session;
    HttpArgs args;
    // Both requests go through this one session, which must still be valid afterwards.
    args.sharedRequest = &session;
    EXPECT_EQ(HttpRequest(server.url("/1"), args), "again");
    EXPECT_EQ(HttpRequest(server.url("/2"), args), "again");
    EXPECT_TRUE(session.valid());
}

TEST(HttpRequest, ReadUrlSendsNoProgramHeaders) {
    // These two bytes are one GBK character and must come back as they are, without conversion to
    // UTF-8.
    RawServer server(answer("200 OK", "", std::string("\xB0\xA1", 2)));
    EXPECT_EQ(ReadUrl(server.url("/item.htm?&id=1")), std::string("\xB0\xA1", 2));
    const std::string request = server.requests().at(0);
    // The odd "?&" has to reach the server as written, without being tidied.
    EXPECT_EQ(requestLine(request), "GET /item.htm?&id=1 HTTP/1.1");
    EXPECT_EQ(request.find("Referer"), std::string::npos);
    EXPECT_EQ(request.find("Cookie"), std::string::npos);
}

TEST(HeaderLines, NameAndValue) {
    EXPECT_EQ(HeaderName(" Content-Type : text/html "), "Content-Type");
    EXPECT_EQ(HeaderValue(" Content-Type : text/html "), "text/html");
    // Only the first colon separates name and value, so those inside the address are kept.
    EXPECT_EQ(HeaderValue("Referer: http://a/b?c=d:e"), "http://a/b?c=d:e");
    EXPECT_EQ(HeaderName("no colon"), "");
    EXPECT_EQ(HeaderValue("no colon"), "");
    EXPECT_EQ(HeaderValue("X:"), "");
}

// The plain URL reader (the lookup's item pages) keeps the same per-phase waits and the same cap
// on the whole exchange as HttpRequest: a silent server and a drip each end in bounded time.
TEST(ReadUrl, GivesUpOnSilentAndDrippingServers) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    RawServer silent(RawServer::stall(release));
    RawServer drip([](const std::string&, RawSocket socket) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
        SendRaw(socket, head.data(), head.size());
        for (int i = 0; i < 100; ++i) {  // a byte every 300 ms: never idle for a second, never done
            if (SendRaw(socket, "x", 1) != 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return std::string();
    });
    // Checks that the read gave nothing and returns how long it took, so that each caller can set
    // its own bounds.
    auto timed = [](const std::string& url, int timeoutSeconds) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadUrl(url, timeoutSeconds), "");
        return std::chrono::steady_clock::now() - start;
    };
    const auto silentTook = timed(silent.url("/item.htm"), 1);
    EXPECT_GE(silentTook, std::chrono::milliseconds(900));
    EXPECT_LT(silentTook, std::chrono::seconds(5));
    EXPECT_LT(timed(drip.url("/item.htm"), 1), std::chrono::seconds(6));  // the whole exchange: 4 s
    // Left to its defaults it waits 15 s for an answer, as HttpRequest does.
    const auto defaultTook = timed(silent.url("/item.htm"), 0);
    // A time-out of 0 selects the default, so this step alone takes about 15 s.
    EXPECT_GE(defaultTook, std::chrono::seconds(14));
    EXPECT_LT(defaultTook, std::chrono::seconds(25));
    *release = true;
}
