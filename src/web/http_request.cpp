#include "web/http_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <tuple>
#include <vector>

#include "platform/sockets.h"
#include "text/text.h"
#include "web/cookies.h"

namespace shopvane {
namespace {

thread_local const ScopedCancelFlag* t_cancelFlags = nullptr;  // innermost first

using Clock = std::chrono::steady_clock;

constexpr long kDefaultPhaseMs = 15000;
// What the platform's own client waits when the caller keeps its time-outs (-1).
constexpr long kClientConnectMs = 60000;
constexpr long kClientReceiveMs = 30000;
// How often a running exchange looks at the cancel flag.
constexpr int kCancelPollMs = 20;

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::mutex g_authorityMutex;
std::string g_authority;  // a test's own certificate authority; empty: the system's

std::string certificateAuthority() {
    std::lock_guard lock(g_authorityMutex);
    return g_authority;
}

bool startsSecure(std::string_view url) { return EqualIgnoringCase(url.substr(0, 8), "https://"); }

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
    }
};

// What an exchange has moved so far: the phases reached (their times change when reached, and
// again on a redirect) and the bytes through the socket either way, so that a header line
// arriving a byte at a time counts as progress too. Equal snapshots mean nothing happened between.
struct Snapshot {
    curl_off_t resolved = 0, connected = 0, secured = 0;  // phase times, 0 until reached
    curl_off_t uploaded = 0, taken = 0;                   // request body sent; headers and body handed to us
    curl_off_t received = 0, acknowledged = 0;            // at the socket
    bool operator==(const Snapshot&) const = default;
};

// A header line must not carry a line break: it would smuggle in a header or a request of its own.
std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
    return out;
}

}  // namespace

struct HttpSession::Handles {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    // The sockets libcurl holds open for this session, so that an exchange can see bytes arrive
    // before libcurl hands on a whole header line.
    std::vector<curl_socket_t> sockets;
    ~Handles() {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
    }

    static curl_socket_t onOpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
        const curl_socket_t socket =
            platform::OpenSocket(address->family, address->socktype, address->protocol);
        if (socket != CURL_SOCKET_BAD) static_cast<Handles*>(self)->sockets.push_back(socket);
        return socket;
    }

    static int onCloseSocket(void* self, curl_socket_t socket) {
        auto& sockets = static_cast<Handles*>(self)->sockets;
        sockets.erase(std::remove(sockets.begin(), sockets.end(), socket), sockets.end());
        return platform::CloseSocket(socket);
    }

    // Bytes received and bytes the peer acknowledged, over every open socket.
    std::pair<curl_off_t, curl_off_t> socketBytes() const {
        std::pair<curl_off_t, curl_off_t> bytes{0, 0};
        for (const curl_socket_t socket : sockets) {
            const platform::SocketBytes counts = platform::SocketByteCounts(socket);
            bytes.first += counts.received;
            bytes.second += counts.acknowledged;
        }
        return bytes;
    }
};

HttpSession::HttpSession() : m_handles(std::make_unique<Handles>()) {
    initCurlOnce();
    m_handles->easy = curl_easy_init();
    m_handles->multi = curl_multi_init();
}

HttpSession::~HttpSession() = default;

bool HttpSession::valid() const { return m_handles->easy && m_handles->multi; }

// One exchange on a session's handles: options set, transfer driven, results collected.
struct HttpExchange {
    HttpSession::Handles& h;
    std::string body;
    std::vector<std::string> headerLines;
    std::size_t headerBytes = 0;
    bool tooBig = false;
    std::size_t maxBody = kMaxResponseBytes;
    std::chrono::milliseconds connectWait{0}, receiveWait{0};
    Clock::time_point started, lastProgress;
    Snapshot last;

    explicit HttpExchange(HttpSession& session) : h(*session.m_handles) { curl_easy_reset(h.easy); }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* x = static_cast<HttpExchange*>(self);
        const std::size_t n = size * count;
        if (x->body.size() + n > x->maxBody) {
            x->tooBig = true;
            return 0;  // aborts the transfer
        }
        // No exception may cross libcurl: a body there is no memory for fails the exchange.
        try {
            if (x->body.empty()) {
                // A body of known length gets its room at once: growing by doubling would hold up
                // to three times its size for a moment.
                curl_off_t length = -1;
                if (curl_easy_getinfo(x->h.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                    length > 0)
                    x->body.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, x->maxBody)));
            }
            x->body.append(data, n);
        } catch (const std::bad_alloc&) {
            std::string().swap(x->body);
            return 0;  // aborts the transfer
        }
        return n;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* x = static_cast<HttpExchange*>(self);
        const std::size_t n = size * count;
        x->headerBytes += n;
        if (x->headerBytes > kMaxResponseHeaderBytes) return 0;
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        // Each response (a redirect, a 100 Continue) starts with its status line: keep only the last.
        try {
            if (line.starts_with("HTTP/"))
                x->headerLines.clear();
            else if (!line.empty())
                x->headerLines.emplace_back(line);
        } catch (const std::bad_alloc&) {
            return 0;  // no exception may cross libcurl
        }
        return n;
    }

    static int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return ScopedCancelFlag::cancelled() ? 1 : 0;
    }

    void setCommon(const std::string& url, std::optional<long> phaseMs, std::size_t maxBodyBytes) {
        maxBody = maxBodyBytes == 0 ? kMaxResponseBytes : std::min(maxBodyBytes, kMaxResponseBytes);
        curl_easy_setopt(h.easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h.easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h.easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // An exchange that starts encrypted stays so: a redirect to plain http would hand the
        // answer to anyone on the path.
        curl_easy_setopt(h.easy, CURLOPT_REDIR_PROTOCOLS_STR, startsSecure(url) ? "https" : "http,https");
        if (const std::string authority = certificateAuthority(); !authority.empty())
            curl_easy_setopt(h.easy, CURLOPT_CAINFO, authority.c_str());
        curl_easy_setopt(h.easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(h.easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody));
        curl_easy_setopt(h.easy, CURLOPT_PROXY, "");  // no proxy from the environment
        curl_easy_setopt(h.easy, CURLOPT_WRITEFUNCTION, &HttpExchange::onBody);
        curl_easy_setopt(h.easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h.easy, CURLOPT_HEADERFUNCTION, &HttpExchange::onHeader);
        curl_easy_setopt(h.easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(h.easy, CURLOPT_OPENSOCKETFUNCTION, &HttpSession::Handles::onOpenSocket);
        curl_easy_setopt(h.easy, CURLOPT_OPENSOCKETDATA, &h);
        curl_easy_setopt(h.easy, CURLOPT_CLOSESOCKETFUNCTION, &HttpSession::Handles::onCloseSocket);
        curl_easy_setopt(h.easy, CURLOPT_CLOSESOCKETDATA, &h);
        curl_easy_setopt(h.easy, CURLOPT_XFERINFOFUNCTION, &HttpExchange::onProgress);
        curl_easy_setopt(h.easy, CURLOPT_NOPROGRESS, 0L);
        // perform() watches the phases; libcurl's own caps only back it up.
        connectWait = std::chrono::milliseconds(phaseMs ? *phaseMs : kClientConnectMs);
        receiveWait = std::chrono::milliseconds(phaseMs ? *phaseMs : kClientReceiveMs);
        curl_easy_setopt(h.easy, CURLOPT_TIMEOUT_MS, kMaxExchangeSeconds * 1000);
    }

    Snapshot snapshot() const {
        Snapshot s;
        curl_easy_getinfo(h.easy, CURLINFO_NAMELOOKUP_TIME_T, &s.resolved);
        curl_easy_getinfo(h.easy, CURLINFO_CONNECT_TIME_T, &s.connected);
        curl_easy_getinfo(h.easy, CURLINFO_APPCONNECT_TIME_T, &s.secured);
        curl_easy_getinfo(h.easy, CURLINFO_SIZE_UPLOAD_T, &s.uploaded);
        s.taken = static_cast<curl_off_t>(headerBytes + body.size());
        std::tie(s.received, s.acknowledged) = h.socketBytes();
        return s;
    }

    // True while the exchange may go on: no phase has waited out its time-out, and past the grace
    // of kExchangeTimeFactor time-outs it moves enough on average.
    bool withinLimits(Clock::time_point now) {
        const Snapshot current = snapshot();
        if (current != last) {
            last = current;
            lastProgress = now;
        }
        // A reused connection has no connect time of its own, but its peer has taken bytes.
        const bool connected = current.connected > 0 || current.acknowledged > 0;
        if (now - lastProgress > (connected ? receiveWait : connectWait)) return false;
        const auto elapsed = now - started;
        const auto grace = kExchangeTimeFactor * std::max(connectWait, receiveWait);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
        if (elapsed > grace && current.uploaded + current.taken < kMinAverageBytesPerSecond * seconds)
            return false;
        return elapsed < std::chrono::seconds(kMaxExchangeSeconds);
    }

    // Runs the transfer through the multi handle so that the cancel flag is seen within
    // kCancelPollMs even while the server sends nothing. True when the exchange completed.
    bool perform() {
        if (ScopedCancelFlag::cancelled()) return false;
        if (curl_multi_add_handle(h.multi, h.easy) != CURLM_OK) return false;
        CURLcode result = CURLE_ABORTED_BY_CALLBACK;
        started = lastProgress = Clock::now();
        for (;;) {
            int running = 0;
            if (curl_multi_perform(h.multi, &running) != CURLM_OK) break;
            int queued = 0;
            bool done = false;
            while (CURLMsg* msg = curl_multi_info_read(h.multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done || running == 0) break;
            if (ScopedCancelFlag::cancelled() || !withinLimits(Clock::now())) break;
            if (curl_multi_poll(h.multi, nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) break;
        }
        curl_multi_remove_handle(h.multi, h.easy);
        // A length announced past the cap ends the exchange before any of the body comes.
        if (result == CURLE_FILESIZE_EXCEEDED) tooBig = true;
        return result == CURLE_OK && !tooBig;
    }

    long status() const {
        long code = 0;
        curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
    // The address the last response came from, redirects followed.
    std::string finalUrl() const {
        char* url = nullptr;
        curl_easy_getinfo(h.easy, CURLINFO_EFFECTIVE_URL, &url);
        return url ? url : "";
    }
};

void SetCertificateAuthorityForTesting(const std::string& pemFile) {
    std::lock_guard lock(g_authorityMutex);
    g_authority = pemFile;
}

std::optional<long> PhaseTimeoutMs(int timeoutSeconds) {
    if (timeoutSeconds == -1) return std::nullopt;
    if (timeoutSeconds < 1) return kDefaultPhaseMs;
    return static_cast<long>(timeoutSeconds) * 1000;
}

std::string HeaderName(std::string_view line) {
    const std::size_t colon = FindText(line, ":");
    return colon == kNotFound ? std::string() : Trim(line.substr(0, colon));
}

std::string HeaderValue(std::string_view line) {
    const std::size_t colon = FindText(line, ":");
    return colon == kNotFound ? std::string() : Trim(line.substr(colon + 1));
}

std::string CompleteRequestHeaders(std::string headers, std::string_view url) {
    // Each test looks for the name with its colon anywhere in the text, case-sensitively.
    if (headers.empty())
        headers = "Accept: */*";
    else if (!ContainsText(headers, "Accept:"))
        headers += "\r\nAccept: */*";
    if (!ContainsText(headers, "Referer:")) (headers += "\r\nReferer: ") += url;
    if (!ContainsText(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
    if (!ContainsText(headers, "User-Agent:")) (headers += "\r\nUser-Agent: ") += kUserAgent;
    if (!ContainsText(headers, "Content-Type:"))
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    return headers;
}

std::string TakeResponseCookies(std::string& headers, std::string& cookies) {
    headers = ReplaceAll(headers, "Set-Cookie", "Set-Cookie", true);
    std::string newCookies;
    for (const std::string& line : Split(headers, "\r\n")) {
        if (!ContainsText(line, "Set-Cookie")) continue;
        if (!ContainsText(line, ";"))
            newCookies += Trim(ReplaceAll(line, "Set-Cookie:", "", true));
        else
            newCookies += Trim(TextBetween(line, "Set-Cookie:", ";"));
        newCookies += "; ";
    }
    if (newCookies.size() >= 2) newCookies.resize(newCookies.size() - 2);
    MergeCookies(cookies, newCookies);
    return newCookies;
}

std::string HttpRequest(const std::string& url, const HttpArgs& args) {
    std::optional<HttpSession> ownSession;
    HttpSession* session = args.sharedRequest;
    if (!session) session = &ownSession.emplace();
    if (!session->valid()) return {};

    HttpExchange x(*session);
    CURL* easy = x.h.easy;
    x.setCommon(url, PhaseTimeoutMs(args.timeoutSeconds), args.maxBodyBytes);

    const HttpMethod method =
        args.method == HttpMethod::Post || args.method == HttpMethod::Head ? args.method : HttpMethod::Get;
    if (!args.proxyAddress.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, args.proxyAddress.c_str());
        if (!args.proxyUser.empty()) {
            const bool forProxy = args.credentialTarget.value_or(1) != 0;
            curl_easy_setopt(easy, forProxy ? CURLOPT_PROXYUSERNAME : CURLOPT_USERNAME,
                             args.proxyUser.c_str());
            curl_easy_setopt(easy, forProxy ? CURLOPT_PROXYPASSWORD : CURLOPT_PASSWORD,
                             args.proxyPassword.c_str());
            curl_easy_setopt(easy, forProxy ? CURLOPT_PROXYAUTH : CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        }
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, args.noRedirect ? 0L : 1L);

    std::string headersText =
        CompleteRequestHeaders(args.requestHeaders ? *args.requestHeaders : std::string(), url);
    if (args.requestHeaders) *args.requestHeaders = headersText;

    HeaderList headers;
    std::string cookies = args.cookies ? *args.cookies : std::string();
    if (!cookies.empty()) headers.add("Cookie: " + withoutLineBreaks(cookies));
    // Headers libcurl would add by itself unless the list names them; "Expect" goes on large bodies.
    std::vector<std::string> unnamed{"Accept", "Content-Type", "Expect"};
    for (const std::string& line : Split(headersText, "\r\n")) {
        if (line.empty()) continue;
        const std::string name = withoutLineBreaks(HeaderName(line));
        const std::string value = withoutLineBreaks(HeaderValue(line));
        if (name.empty()) continue;
        // "Name;" is how the client is told to send a header with an empty value.
        headers.add(value.empty() ? name + ";" : name + ": " + value);
        std::erase_if(unnamed, [&name](const std::string& own) { return EqualIgnoringCase(name, own); });
    }
    // "Name:" keeps libcurl from sending its own: the program sends only the headers it lists.
    for (const std::string& own : unnamed) headers.add(own + ":");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);

    const std::string& payload = args.postBytes.empty() ? args.postText : args.postBytes;
    if (method == HttpMethod::Head) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == HttpMethod::Post || !payload.empty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, payload.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        if (method == HttpMethod::Get) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    }

    std::string body, responseHeaders;
    long status = 0;
    if (x.perform()) {
        body = std::move(x.body);
        for (const std::string& line : x.headerLines) {
            if (!responseHeaders.empty()) responseHeaders += "\r\n";
            responseHeaders += line;
        }
        status = x.status();
        if (args.finalUrl) *args.finalUrl = x.finalUrl();
    }
    const std::string newCookies = TakeResponseCookies(responseHeaders, cookies);

    if (args.cookies) *args.cookies = cookies;
    if (args.newCookies) *args.newCookies = newCookies;
    if (args.responseHeaders) *args.responseHeaders = responseHeaders;
    if (args.statusCode) *args.statusCode = static_cast<int>(status);
    return body;
}

std::string ReadUrl(const std::string& url, int timeoutSeconds, std::size_t maxBodyBytes,
                    UrlReading* reading) {
    HttpSession session;
    if (!session.valid()) return {};
    HttpExchange x(session);
    x.setCommon(url, PhaseTimeoutMs(timeoutSeconds), maxBodyBytes);
    curl_easy_setopt(x.h.easy, CURLOPT_FOLLOWLOCATION, 1L);
    // A header of the caller's own: libcurl drops it when a redirect leads to another host.
    HeaderList headers;
    if (reading && !reading->cookie.empty()) {
        headers.add("Cookie: " + withoutLineBreaks(reading->cookie));
        curl_easy_setopt(x.h.easy, CURLOPT_HTTPHEADER, headers.list);
    }
    const bool done = x.perform();
    if (reading) {
        reading->status = done ? static_cast<int>(x.status()) : 0;
        reading->finalUrl = done ? x.finalUrl() : std::string();
        reading->tooBig = x.tooBig;
        reading->headers.clear();
        for (const std::string& line : x.headerLines) {
            if (!reading->headers.empty()) reading->headers += "\r\n";
            reading->headers += line;
        }
    }
    return done ? std::move(x.body) : std::string();
}

ScopedCancelFlag::ScopedCancelFlag(const std::atomic<bool>& flag) : m_flag(&flag), m_outer(t_cancelFlags) {
    t_cancelFlags = this;
}

ScopedCancelFlag::~ScopedCancelFlag() { t_cancelFlags = m_outer; }

bool ScopedCancelFlag::cancelled() {
    for (const ScopedCancelFlag* f = t_cancelFlags; f; f = f->m_outer)
        if (f->m_flag->load()) return true;
    return false;
}

}  // namespace shopvane
