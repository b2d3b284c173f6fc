/*
 * Turns groups of sales counts into scores that damp tiny groups and single huge counts, and
 * scores into ranks. ScoreGroups pools all counts first, because each group's score needs the
 * common cap and mean. CompetitionRanks needs a separate flag per group, as a group without
 * listings has a score too.
 */
#include "analysis/ranking.h"

#include <algorithm>
#include <cmath>

namespace shopvane {
namespace {

// Scores computed the same way from different listings may differ in their last bits.
bool sameScore(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b)); }

}  // namespace

GroupScores ScoreGroups(const std::vector<std::vector<double>>& groups) {
    GroupScores result;
    std::vector<double> all;
    for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
    result.score.assign(groups.size(), 0);
    // Without any count, size() - 1 would wrap around and the mean would divide by zero; all
    // scores stay 0.
    if (all.empty()) return result;
    // The quantile by rank, rounded down: among a few listings the largest counts as the second.
    const auto at =
        static_cast<std::ptrdiff_t>(std::floor(kCountCapShare * static_cast<double>(all.size() - 1)));
    // Only the element at this position needs its sorted place; the sum below doesn't depend on
    // order.
    std::nth_element(all.begin(), all.begin() + at, all.end());
    result.cap = all[static_cast<std::size_t>(at)];
    double cappedTotal = 0;
    for (const double count : all) cappedTotal += std::min(count, result.cap);
    result.mean = cappedTotal / static_cast<double>(all.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        double capped = 0;
        for (const double count : groups[g]) capped += std::min(count, result.cap);
        // Groups {900} and {100, 200, 300}: position floor(0.95 x 3) = 2 gives cap 300 and mean
        // 900 / 4 = 225, so the scores are (300 + 675) / 4 = 243.75 and (600 + 675) / 6 = 212.5.
        result.score[g] = (capped + kPriorListings * result.mean) /
                          (static_cast<double>(groups[g].size()) + kPriorListings);
    }
    return result;
}

std::vector<int> CompetitionRanks(const std::vector<double>& score, const std::vector<bool>& ranked) {
    std::vector<double> taken;
    for (std::size_t i = 0; i < score.size(); ++i)
        if (ranked[i]) taken.push_back(score[i]);
    // Descending order puts the better scores in front, as partition_point requires; their number
    // plus 1 is the rank.
    std::sort(taken.begin(), taken.end(), std::greater<>());
    std::vector<int> rank(score.size(), 0);
    for (std::size_t i = 0; i < score.size(); ++i) {
        if (!ranked[i]) continue;
        // 1 + the groups scoring clearly better.
        const auto better = std::partition_point(
            taken.begin(), taken.end(), [&](double s) { return s > score[i] && !sameScore(s, score[i]); });
        rank[i] = 1 + static_cast<int>(better - taken.begin());
    }
    return rank;
}

}  // namespace shopvane
