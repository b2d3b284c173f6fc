#pragma once

#include <algorithm>
#include <chrono>
#include <ratio>
#include <vector>

// The median time of rounds runs of work, in the unit asked for (std::micro, std::milli).
template <typename Unit, typename F>
double MedianTime(int rounds, F&& work) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(
            std::chrono::duration<double, Unit>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[static_cast<std::size_t>(rounds / 2)];
}
