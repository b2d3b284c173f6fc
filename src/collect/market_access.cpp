#include "collect/market_access.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "text/text.h"
#include "web/cookies.h"
#include "web/http_request.h"

namespace shopvane {

std::string MarketCookie(Shell& shell) {
    std::string cookie = shell.ui.ReadText(Ctl::编辑框Cookie);
    std::string set;
    {
        std::lock_guard lock(shell.marketCookies.mutex);
        set = shell.marketCookies.set;
    }
    if (!set.empty()) MergeCookies(cookie, set);
    return cookie;
}

void KeepMarketCookies(Shell& shell, std::string newCookies) {
    if (newCookies.empty()) return;
    std::lock_guard lock(shell.marketCookies.mutex);
    MergeCookies(shell.marketCookies.set, newCookies);
}

void PauseUnlessCancelled(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!ScopedCancelFlag::cancelled() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void WaitOutPushBack(Shell& shell, PushBack kind, int page, int seconds) {
    for (int left = seconds; left > 0 && !ScopedCancelFlag::cancelled(); --left) {
        shell.ui.StatusSetText(Ctl::状态条1, kPagesPart,
                               PushBackText(kind) + Gbk("，") + NumberToText(left) + Gbk("秒后继续采集第") +
                                   NumberToText(page) + Gbk("页"));
        PauseUnlessCancelled(1000);
    }
}

int RateLimitWaitSeconds(int retryAfterSeconds, int& backoffSeconds) {
    if (retryAfterSeconds > 0) return std::min(retryAfterSeconds, kMaxRateLimitWaitSeconds);
    const int wait = backoffSeconds;
    backoffSeconds = std::min(backoffSeconds * 2, kMaxRateLimitWaitSeconds);
    return wait;
}

}  // namespace shopvane
