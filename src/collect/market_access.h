#pragma once

#include <string>

#include "ui/shell.h"
#include "web/push_back.h"

namespace shopvane {

class Collection;

// The cookie for a request to the marketplace's search or item pages: what those hosts set, then
// the parts of the seller's cookie (pasted) they did not replace. No other host ever gets it.
std::string MarketCookie(Workbench& bench, const std::string& pasted);
// The same for a request of the collection's, with the seller's cookie as it stands now.
std::string MarketCookie(Collection& collection);
// Keeps what an answer of those hosts set, for the next request.
void KeepMarketCookies(Workbench& bench, std::string newCookies);

// An answer of the marketplace's search or item pages, or of today's search API.
struct MarketAnswer {
    std::string body;  // empty when the exchange failed or ran past its cap
    int status = 0;
    std::string headers, finalUrl;
};
// One request there with the market cookie; the cookies the answer sets are kept. An answer that
// comes from a host outside the marketplace (a redirect) keeps nothing and has no body.
MarketAnswer AskMarket(Collection& collection, const std::string& url, std::size_t maxBodyBytes,
                       std::string requestHeaders = {});

// The answer came from no host at all, or from one that is down (a 503 that names no wait, a
// proxy's error): what a page given up for such answers alone was given up for.
inline bool HostDown(const MarketAnswer& answer, PushBack kind) {
    return answer.status == 0 || kind == PushBack::Unavailable;
}

// The attempts at one search page: a growing pause after each, and the rate limits and outages
// waited out (the seconds counting down in the pages' text) within the page's bound of waiting in
// all. Every wait ends early when the window closes or the collection stops.
class PageAttempts {
public:
    PageAttempts(Collection& collection, int page);
    // The next attempt may be made, after its pause; false when none is left or the collection
    // stopped.
    bool next();
    // The answer was a rate limit or an outage: waits it out before the next attempt. False, with
    // no wait for nothing, after the last attempt or when the page has waited all it may.
    bool waitOut(const PushBackAnswer& pushBack);

private:
    Collection& m_collection;
    const int m_page;
    int m_attempt = 0, m_retryPauseMs, m_backoffSeconds = 1, m_waitedSeconds = 0;
    bool m_waitedOut = false;  // the last attempt was a wait, not a failure: no pause after it
};

// The longest a rate limit is waited out at once, whatever it asks for, and the last step of the
// backing off (1, 2, 4 ... seconds) when it names no wait.
constexpr int kMaxRateLimitWaitSeconds = 60;
// The seconds to wait for a rate limit: what it asked for (within the bound), else the next step
// of backoff, which doubles.
int RateLimitWaitSeconds(int retryAfterSeconds, int& backoffSeconds);

}  // namespace shopvane
