#pragma once

#include <functional>

namespace shopvane {

// Serves the calling thread's event loop until the condition holds or the time is up; returns
// whether it holds. A real loop, not a sleeping poll: work handed over by background threads is
// served as soon as it arrives.
bool ServeEventsUntil(const std::function<bool()>& condition, int timeoutMs);

}  // namespace shopvane
