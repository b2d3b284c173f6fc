#pragma once

#include <vector>

namespace shopvane {

// The guard every ranked answer uses against tiny samples. A group (a listing slot, a price band)
// scores the mean count of its listings, pulled towards the market's mean as if it also held
// kPriorListings listings selling exactly that mean, and no single listing counts for more than
// what the best-selling twentieth of the market's listings sell. A group of one listing, however huge
// its count, then scores at most (cap + 3 x mean) / 4, while a group of many good listings keeps
// about its own mean.
constexpr double kPriorListings = 3;
constexpr double kCountCapShare = 0.95;  // the cap is this quantile of all listings' counts

struct GroupScores {
    std::vector<double> score;  // per group; the market's mean for a group without listings
    double cap = 0;             // no listing counted for more than this
    double mean = 0;            // the market's mean of capped counts
};

// groups: the counts of each group's listings.
GroupScores ScoreGroups(const std::vector<std::vector<double>>& groups);

// 1 for the best score; groups with equal scores share a rank and the next rank skips as many
// (1, 1, 3). Groups that are not ranked (ranked[i] false) get 0.
std::vector<int> CompetitionRanks(const std::vector<double>& score, const std::vector<bool>& ranked);

}  // namespace shopvane
