// A 10-page collection with delisting-time lookups in the real window (offscreen) against the
// simulator with latency, kept in a history as the product keeps it: wall time from the click to
// "已结束" beside the limit the latency sets, and the GUI thread's longest stall meanwhile.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/application.h"
#include "offscreen_program.h"
#include "sim/market_sim.h"
#include "timed_collection.h"

using namespace shopvane;

int main(int argc, char** argv) {
    constexpr int kPages = 10, kWorkers = 5;
    sim::MarketSim market(5);
    if (!StartTimedMarket(market)) return 1;

    const std::string history = std::filesystem::temp_directory_path() / "shopvane-collection-bench";
    std::filesystem::remove_all(history);
    OffscreenProgram program(argc, argv, market.endpoints(), history);
    const TimedCollection run = RunTimedCollection(*program.app, kPages);
    std::filesystem::remove_all(history);

    const int lookups = market.requestCount(sim::Endpoint::TimeService1);
    // The pages come one after the other; the lookups, five at a time, can start with the first
    // page's rows.
    const double pagesLimit = kPages * kTimedSearchMs / 1000.0;
    const double lookupLimit =
        kTimedSearchMs / 1000.0 + static_cast<double>(run.rows) * kTimedServiceMs / 1000.0 / kWorkers;
    const double limit = std::max(pagesLimit, lookupLimit);
    std::printf("collection of %d pages, kept in the history: %d rows, %d first-service requests\n", kPages,
                run.rows, lookups);
    std::printf(
        "click to 已结束: %.2f s; limit set by the latency: %.2f s (ratio %.3f; target at most 1.05)\n",
        run.seconds, limit, run.seconds / limit);
    std::printf(
        "longest GUI stall during the run: %.1f ms; a bare sleeping thread's longest gap meanwhile, the\n"
        "machine's own scheduling noise: %.1f ms (target: stall at most noise + 10 ms)\n",
        run.longestStallMs, run.noiseMs);
    EndProcess(0);
}
