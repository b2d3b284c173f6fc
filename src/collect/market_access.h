#pragma once

#include <string>

#include "ui/shell.h"
#include "web/push_back.h"

namespace shopvane {

// The cookie for a request to the marketplace's search or item pages: what those hosts set, then
// the parts of the seller's cookie (tab 4) they did not replace. No other host ever gets it.
std::string MarketCookie(Shell& shell);
// Keeps what an answer of those hosts set, for the next request.
void KeepMarketCookies(Shell& shell, std::string newCookies);

// Sleeps, but ends early when the calling thread's request would be cancelled (the window
// closes, the seller stops): the waits between a collection's requests.
void PauseUnlessCancelled(int milliseconds);

// Waits out a rate limit or an outage, the seconds counting down in the status bar; ends early
// when the window closes or the seller stops.
void WaitOutPushBack(Shell& shell, PushBack kind, int page, int seconds);

// The longest a rate limit is waited out at once, whatever it asks for, and the last step of the
// backing off (1, 2, 4 ... seconds) when it names no wait.
constexpr int kMaxRateLimitWaitSeconds = 60;
// The seconds to wait for a rate limit: what it asked for (within the bound), else the next step
// of backoff, which doubles.
int RateLimitWaitSeconds(int retryAfterSeconds, int& backoffSeconds);

}  // namespace shopvane
