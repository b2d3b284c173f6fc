#include "collect/market_access.h"

#include <algorithm>

#include "collect/collection.h"
#include "text/text.h"
#include "web/cookies.h"
#include "web/endpoints.h"
#include "web/http_request.h"

namespace shopvane {

std::string MarketCookie(Workbench& bench, const std::string& pasted) {
    std::string cookie = pasted;
    std::string set;
    {
        MarketCookies& jar = bench.marketCookies;
        std::lock_guard lock(jar.mutex);
        // A cookie the seller pastes (after logging in again) is newer than anything the jar holds
        // under its names: those go, and the marketplace's next answers set them anew.
        if (cookie != jar.pasted) {
            const std::vector<std::string> parts = Split(cookie, ";");
            std::string kept;
            for (const std::string& part : Split(jar.set, ";")) {
                const std::string name = CookieName(part);
                if (name.empty() || HasCookieNamed(parts, name)) continue;
                kept += (kept.empty() ? "" : "; ") + Trim(part);
            }
            jar.set = std::move(kept);
            jar.pasted = cookie;
        }
        set = jar.set;
    }
    if (!set.empty()) MergeCookies(cookie, set);
    return cookie;
}

std::string MarketCookie(Collection& collection) {
    return MarketCookie(collection.Bench(), collection.Choices().cookie);
}

void KeepMarketCookies(Workbench& bench, std::string newCookies) {
    if (newCookies.empty()) return;
    std::lock_guard lock(bench.marketCookies.mutex);
    MergeCookies(bench.marketCookies.set, newCookies);
}

MarketAnswer AskMarket(Collection& collection, const std::string& url, std::size_t maxBodyBytes,
                       std::string requestHeaders) {
    Workbench& bench = collection.Bench();
    std::string cookies = MarketCookie(collection), newCookies;
    MarketAnswer answer;
    HttpArgs args;
    args.maxBodyBytes = maxBodyBytes;
    args.cookies = &cookies;
    args.newCookies = &newCookies;
    if (!requestHeaders.empty()) args.requestHeaders = &requestHeaders;
    args.responseHeaders = &answer.headers;
    args.statusCode = &answer.status;
    args.finalUrl = &answer.finalUrl;
    answer.body = HttpRequest(url, args);
    // A redirect may end on a host outside the marketplace: what it sets is not the marketplace's
    // to send back, and what it serves is no page of the marketplace's. Where it came from still
    // tells a login wall or a verification.
    if (!answer.finalUrl.empty() && !OnMarketplace(bench.endpoints, answer.finalUrl)) {
        answer.body.clear();
        answer.headers.clear();
        answer.status = 0;
        return answer;
    }
    KeepMarketCookies(bench, std::move(newCookies));
    return answer;
}

PageAttempts::PageAttempts(Collection& collection, int page)
    : m_collection(collection), m_page(page), m_retryPauseMs(collection.Request().tuning.firstRetryPauseMs) {}

bool PageAttempts::next() {
    const CollectorTuning& tuning = m_collection.Request().tuning;
    if (m_attempt == tuning.maxPageAttempts || ScopedCancelFlag::cancelled()) return false;
    if (m_attempt > 0 && !m_waitedOut) {
        m_collection.Pause(m_retryPauseMs);
        m_retryPauseMs = std::min(m_retryPauseMs * 2, tuning.maxRetryPauseMs);
    }
    m_waitedOut = false;
    ++m_attempt;
    return !ScopedCancelFlag::cancelled();
}

bool PageAttempts::waitOut(const PushBackAnswer& pushBack) {
    const CollectorTuning& tuning = m_collection.Request().tuning;
    const int seconds = std::min(RateLimitWaitSeconds(pushBack.retryAfterSeconds, m_backoffSeconds),
                                 tuning.maxPushBackWaitSeconds - m_waitedSeconds);
    if (m_attempt == tuning.maxPageAttempts || seconds <= 0) return false;
    for (int left = seconds; left > 0 && !ScopedCancelFlag::cancelled(); --left) {
        const std::string text = PushBackText(pushBack.kind) + Gbk("，") + NumberToText(left) +
                                 Gbk("秒后继续采集第") + NumberToText(m_page) + Gbk("页");
        m_collection.View().Say(kPagesPart, text);
        // Once a page: the countdown itself is no news.
        if (left == seconds && m_waitedSeconds == 0) m_collection.View().Tell(text);
        m_collection.Pause(1000);
    }
    m_waitedSeconds += seconds;
    m_waitedOut = true;
    return true;
}

int RateLimitWaitSeconds(int retryAfterSeconds, int& backoffSeconds) {
    if (retryAfterSeconds > 0) return std::min(retryAfterSeconds, kMaxRateLimitWaitSeconds);
    const int wait = backoffSeconds;
    backoffSeconds = std::min(backoffSeconds * 2, kMaxRateLimitWaitSeconds);
    return wait;
}

}  // namespace shopvane
