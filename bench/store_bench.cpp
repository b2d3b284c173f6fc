// The history's cost: a 10-page collection with lookups kept in the history against the same
// collection kept nowhere (median of three each, alternating), and what a watched run adds to it
// (its comparison with the run before and its summary); then a history of 1,000 collections of 440
// rows: listing them on the history tab, opening one into the result list, the list of followed
// items seen in every one of them, and the file's size.
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "history/history_tab.h"
#include "history/watch.h"
#include "median_time.h"
#include "offscreen_program.h"
#include "sim/market_sim.h"
#include "store/history.h"
#include "store/history_store.h"
#include "text/text.h"
#include "timed_collection.h"

using namespace shopvane;

namespace {

constexpr int kCollections = 1000, kRowsEach = 440, kRounds = 3;
// Items a seller follows, listed in every collection (each one's first rows), so each has a
// thousand sightings.
constexpr int kFollowed = 20;
constexpr long long kFollowedBase = 610000000000LL;

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// A store of kCollections collections of kRowsEach rows with their delisting times, as a seller's
// months of collecting leave it.
void fillStore(const std::string& folder) {
    auto store = HistoryStore::Open(folder, nullptr, nullptr);
    for (int c = 0; c < kCollections; ++c) {
        CollectionRecord record;
        record.keyword = "\xC1\xAC\xD2\xC2\xC8\xB9";  // 连衣裙
        record.pages = 10;
        record.started = "2026-" + std::to_string(1 + c % 12) + "-10 08:00:00";
        const std::int64_t id = store->BeginCollection(record);
        std::vector<std::pair<int, std::vector<std::string>>> rows;
        std::vector<std::pair<int, std::string>> times;
        for (int r = 1; r <= kRowsEach; ++r) {
            const std::string itemId =
                std::to_string(r <= kFollowed ? kFollowedBase + r : 520000000000LL + c * 7919LL + r);
            rows.push_back(
                {r,
                 {std::to_string(r), std::to_string(1 + (r - 1) / 44), itemId, "259.00", "129.50",
                  std::to_string(r * 37 % 5000), "", "https://item.taobao.com/item.htm?id=" + itemId}});
            times.push_back({r, "2026/12/" + std::to_string(10 + r % 7) + " 12:34:56"});
        }
        store->WriteRows(id, rows);
        store->WriteDelistingTimes(id, times);
        store->EndCollection(id, "2026-12-10 08:10:00");
    }
    for (int r = 1; r <= kFollowed; ++r)
        store->Follow(std::to_string(kFollowedBase + r), "2026-01-01 00:00:00");
}

}  // namespace

int main(int argc, char** argv) {
    constexpr int kPages = 10;
    sim::MarketSim market(5);
    // Each collection finds the market a day on, so the watched run's comparison has news to tell.
    sim::PageQuirks quirks;
    quirks.movingMarket = true;
    market.setPageQuirks(quirks);
    if (!StartTimedMarket(market)) return 1;
    const std::string root = std::filesystem::temp_directory_path() / "shopvane-store-bench";
    std::filesystem::remove_all(root);
    const std::string recorded = root + "/recorded", large = root + "/large";

    OffscreenProgram program(argc, argv, market.endpoints());
    std::vector<double> without, with;
    int rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        program.reopen(market.endpoints(), {});
        without.push_back(RunTimedCollection(*program.app, kPages).seconds);
        program.reopen(market.endpoints(), recorded);
        const TimedCollection run = RunTimedCollection(*program.app, kPages);
        with.push_back(run.seconds);
        rows = run.rows;
    }
    std::printf(
        "a %d-page collection with lookups (%d rows, %d times): kept %.2f s, not kept %.2f s\n"
        "(medians of %d), ratio %.3f (target at most 1.02)\n",
        kPages, rows, rows, median(with), median(without), kRounds, median(with) / median(without));

    // A watched run's own work once its collection has ended: the newest kept run against the one
    // before it, with twenty followed items of its rows looked up in the history.
    program.reopen(market.endpoints(), recorded);
    History& history = *program.app->shell().history;
    const auto kept = history.Read([](HistoryStore& store) { return store.Collections(); });
    history.Read([&](HistoryStore& store) {
        const auto newest = store.Rows(kept.front().id);
        for (std::size_t r = 0; r < newest.size() && r < kFollowed; ++r)
            store.Follow(newest[r][2], "2026-01-01 00:00:00");
        return true;
    });
    RunSummary summary;
    const double summaryMs = MedianTime<std::milli>(5, [&] {
        summary = history.Read([&](HistoryStore& store) { return SummariseRun(store, kept.front().id, 10); });
    });
    std::printf(
        "a watched run's comparison and summary (%d kept collections, %zu followed items): %.1f ms; with the "
        "collection %.3f of it (target at most 1.05)\n  %s\n",
        static_cast<int>(kept.size()), static_cast<std::size_t>(kFollowed), summaryMs,
        (median(with) + summaryMs / 1000) / median(with), GbkToUtf8(summary.text).c_str());

    const auto fillStart = std::chrono::steady_clock::now();
    fillStore(large);
    std::printf("a history of %d collections of %d rows written in %.1f s\n", kCollections, kRowsEach,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStart).count());
    program.reopen(market.endpoints(), large);
    Shell& shell = program.app->shell();
    const double listMs = MedianTime<std::milli>(5, [&] { ShowHistory(shell); });
    std::printf("listing %d kept collections on the history tab: %.1f ms (median of 5; target at most 100)\n",
                program.app->controls().ListRowCount(Ctl::超级列表框4), listMs);
    program.app->window().listView(Ctl::超级列表框4)->selectRow(kCollections / 2);
    const double openMs = MedianTime<std::milli>(5, [&] { OpenKeptCollection(shell); });
    std::printf("opening one into the result list (%d rows): %.1f ms (median of 5; target at most 50)\n",
                program.app->controls().ListRowCount(Ctl::超级列表框1), openMs);
    const double followedMs = MedianTime<std::milli>(5, [&] { ShowFollowedItems(shell); });
    // The same sightings read plainly, as the reference.
    const double plainMs = MedianTime<std::milli>(5, [&] {
        shell.history->Read([](HistoryStore& store) {
            std::size_t seen = 0;
            for (int r = 1; r <= kFollowed; ++r)
                seen += store.Sightings(std::to_string(kFollowedBase + r)).size();
            return seen;
        });
    });
    std::printf(
        "listing %d followed items seen in %s kept collections each: %.1f ms (median of 5; target at most "
        "100); "
        "their sightings read alone %.1f ms, ratio %.2f\n",
        program.app->controls().ListRowCount(Ctl::超级列表框7),
        program.app->controls().ListGetCell(Ctl::超级列表框7, 0, kFollowedSeen).c_str(), followedMs, plainMs,
        followedMs / plainMs);
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(large + "/history.db", ignored) +
                       std::filesystem::file_size(large + "/history.db-wal", ignored);
    std::printf("the history's file: %.1f MB for %d collections (%.0f bytes a row)\n",
                static_cast<double>(bytes) / (1024 * 1024), kCollections,
                static_cast<double>(bytes) / (kCollections * kRowsEach));
    program.app.reset();
    std::filesystem::remove_all(root);
    EndProcess(0);
}
