#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace shopvane {

// The machine's own scheduling noise from its start until Stop(): how late, at the longest, a bare
// thread sleeping 1 ms at a time wakes. What a GUI thread's stall is held against.
class SchedulingNoise {
public:
    SchedulingNoise()
        : m_sleeper([this] {
              auto last = std::chrono::steady_clock::now();
              while (m_running) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  const auto now = std::chrono::steady_clock::now();
                  m_longestMs =
                      std::max(m_longestMs, std::chrono::duration<double, std::milli>(now - last).count());
                  last = now;
              }
          }) {}
    ~SchedulingNoise() { Stop(); }
    SchedulingNoise(const SchedulingNoise&) = delete;
    SchedulingNoise& operator=(const SchedulingNoise&) = delete;

    // The longest gap, in milliseconds.
    double Stop() {
        m_running = false;
        if (m_sleeper.joinable()) m_sleeper.join();
        return m_longestMs;
    }

private:
    std::atomic<bool> m_running{true};
    double m_longestMs = 0;  // the sleeper's until it is joined
    std::thread m_sleeper;   // last: it starts once the rest exists
};

}  // namespace shopvane
