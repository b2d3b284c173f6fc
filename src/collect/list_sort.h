#pragma once

#include <string>
#include <vector>

namespace shopvane {

// How a list's keys compare: as numbers, as GBK texts, as Beijing date-times, or as truth values.
enum class SortKind { Numeric, Text, DateTime, Logical };

// The program's insertion sort of a list's keys: each key in list order is inserted at
// SortedInsertPosition of the keys before it (Logical: at the front unless it reads "假", then
// at the end). Returns the row indexes (from 0) in ascending order. Ties land where that
// insertion puts them, so the order is not stable; it is reproduced exactly, in O(n (log² n + √n)).
std::vector<int> InsertionSortOrder(const std::vector<std::string>& keys, SortKind kind, bool caseSensitive);

// The position (from 1) at which key goes into the ascending keys.
int SortedInsertPosition(const std::vector<std::string>& keys, const std::string& key, SortKind kind,
                         bool caseSensitive);

// Three-way comparison of two GBK texts, character by character; ASCII letters folded when not
// caseSensitive.
int CompareText(const std::string& a, const std::string& b, bool caseSensitive);

}  // namespace shopvane
