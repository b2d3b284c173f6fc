#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shopvane {

// Hard limits on what one exchange may take, whatever the server does. Each kind of answer has a
// smaller body cap of its own, beside its reader (HttpArgs::maxBodyBytes); this one holds for all.
constexpr std::size_t kMaxResponseBytes = 64u << 20;
// The headers of all responses of one exchange (redirects included). libcurl refuses header
// blocks of 300 KB and header lines of 100 KB on its own; this cap stays below and holds first.
constexpr std::size_t kMaxResponseHeaderBytes = 256u << 10;
constexpr long kMaxRedirects = 10;
// Each phase of an exchange (resolving the name, connecting, setting up TLS, sending, each wait
// for more of the answer) fails after its time-out without progress, and only then. Against a
// server that sends a byte just before each time-out: after kExchangeTimeFactor time-outs an
// exchange that has moved fewer than kMinAverageBytesPerSecond on average is dropped, and none
// lasts longer than kMaxExchangeSeconds (a steady 2 KB/s page of 512 KB takes 256 s).
constexpr int kExchangeTimeFactor = 4;
constexpr long kMinAverageBytesPerSecond = 256;
constexpr long kMaxExchangeSeconds = 600;

// A request instance that a caller keeps for several calls (connections are reused). Used by one
// thread at a time.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    bool valid() const;

private:
    friend struct HttpExchange;
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

enum class HttpMethod { Get, Post, Head };

// The optional arguments of HttpRequest, in their order. Pointers are the caller's in/out and
// out variables; nullptr leaves the argument out.
struct HttpArgs {
    HttpMethod method = HttpMethod::Get;  // a value outside the three is a GET
    std::string postText;
    std::string* cookies = nullptr;          // in/out
    std::string* newCookies = nullptr;       // out
    std::string* requestHeaders = nullptr;   // in/out: completed with the default headers
    std::string* responseHeaders = nullptr;  // out
    int* statusCode = nullptr;               // out
    std::string* finalUrl = nullptr;         // out: where the answer came from, redirects followed
    bool noRedirect = false;
    std::string postBytes;
    std::string proxyAddress;  // "host:port"
    int timeoutSeconds = 0;    // per phase; 0 or less 15 s; exactly -1 keeps the client's own
    std::string proxyUser;
    std::string proxyPassword;
    std::optional<int> credentialTarget;  // 0 server, 1 proxy; left out means 1
    HttpSession* sharedRequest = nullptr;
    // A body longer than this fails the exchange, refused at once when its announced length is;
    // 0, or more than kMaxResponseBytes, is kMaxResponseBytes.
    std::size_t maxBodyBytes = kMaxResponseBytes;
};

// One synchronous HTTP exchange with the program's default headers and cookie handling. Returns
// the response body; empty bytes when the exchange failed (nothing is reported otherwise).
std::string HttpRequest(const std::string& url, const HttpArgs& args = {});

// What ReadUrl sends besides the address, and what it tells of the answer.
struct UrlReading {
    std::string cookie;    // in: sent as the Cookie header when not empty (never on to another host)
    int status = 0;        // out: the last response's status; 0 when the exchange failed
    std::string headers;   // out: the last response's header lines
    std::string finalUrl;  // out: where the answer came from, redirects followed
    bool tooBig = false;   // out: the answer ran past maxBodyBytes and was dropped
};

// GET of a whole address with no headers or cookies of the program's own; the body, or empty
// bytes on any failure. The same per-phase time-outs (timeoutSeconds as for HttpRequest) and
// limits as HttpRequest apply, maxBodyBytes as HttpArgs::maxBodyBytes.
std::string ReadUrl(const std::string& url, int timeoutSeconds = 0,
                    std::size_t maxBodyBytes = kMaxResponseBytes, UrlReading* reading = nullptr);

// Trusts the certificates in this PEM file instead of the system's (empty: the system's again), so
// that tests can speak TLS to a server of their own.
void SetCertificateAuthorityForTesting(const std::string& pemFile);

// The per-phase time-out HttpRequest uses for a timeoutSeconds argument; nullopt for -1, which
// leaves the client's own time-outs.
std::optional<long> PhaseTimeoutMs(int timeoutSeconds);

// The default header lines appended to requestHeaders, in their order.
std::string CompleteRequestHeaders(std::string requestHeaders, std::string_view url);

// The response side of an exchange, apart from the network: rewrites every "Set-Cookie" (in any
// case) in the response headers as "Set-Cookie", cuts out the new cookies (name=value only) and
// merges them into cookies. Returns the new cookies; headers is rewritten in place.
std::string TakeResponseCookies(std::string& headers, std::string& cookies);

std::string HeaderName(std::string_view line);
std::string HeaderValue(std::string_view line);

// While an instance lives, every request made by the calling thread ends at once (as a failed
// exchange) when the flag becomes true. Lets a forced stop of the worker pool, or the window
// closing, cancel a request. Instances nest: any set flag of the thread cancels.
class ScopedCancelFlag {
public:
    explicit ScopedCancelFlag(const std::atomic<bool>& flag);
    ~ScopedCancelFlag();
    ScopedCancelFlag(const ScopedCancelFlag&) = delete;
    ScopedCancelFlag& operator=(const ScopedCancelFlag&) = delete;

    // True when a flag of the calling thread is set.
    static bool cancelled();

private:
    const std::atomic<bool>* m_flag;
    const ScopedCancelFlag* m_outer;
};

}  // namespace shopvane
