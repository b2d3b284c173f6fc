#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/comparison.h"
#include "store/history_store.h"

// What a run of a watched keyword tells: plain C++ on what the store holds.

namespace shopvane {

// What changed between two runs of a keyword.
struct WatchSummary {
    bool first = true;  // nothing to compare with: the keyword's first kept collection
    int items = 0;
    ChangeCounts changes;
    // Items cut by more than the threshold, the deepest cut first: "1234567 59.00→49.00".
    std::vector<std::string> deepCuts;
    double medianBefore = 0, medianAfter = 0;  // of the promotional prices
    std::string bandBefore, bandAfter;         // the best of five price bands, "40-60"
    // Followed items whose price moved since they were last seen, whatever found them.
    std::vector<std::string> followedChanges;
};
// older is empty for a keyword's first collection. cutPercent: a cut deeper than this is named.
WatchSummary Summarise(const std::optional<KeptCollection>& older, const KeptCollection& newer,
                       double cutPercent);
// One line: the deep cuts first, then the counts, the median, the band and the followed items.
std::string SummaryText(const WatchSummary& summary);
// "59.00→49.00" with the cut in per cent: "59.00→49.00（-17%）".
std::string PriceChangeText(const std::string& before, const std::string& after);

// A kept run against the run to compare it with (see HistoryStore::PreviousCollection), and the
// followed items it found at a new price. A run stopped, cut short, with pages given up or rows
// lost is compared with nothing: it is told as what it is.
struct RunSummary {
    WatchSummary summary;
    std::int64_t older = 0;  // what it was compared with; 0 when nothing
    std::string incomplete;  // why it is not compared ("第2页采集失败", "已停止"); empty for a whole run
    std::string text;        // the summary's line, as the watch list and the notification say it
};
RunSummary SummariseRun(HistoryStore& store, std::int64_t kept, double cutPercent);
// The run's line: a whole run's changes, else what happened and what it read.
std::string RunText(const RunSummary& run);

}  // namespace shopvane
