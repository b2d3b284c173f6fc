#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace shopvane {

// Drops every row whose item ID (the cell at idIndex) an earlier row already had; rows without an
// ID all stay. The list keeps an item as often as the pages listed it (an ad listed again, pages
// that overlap when the marketplace's order shifts between fetches), but its sales end in one
// time slot and belong to one price band.
void KeepFirstRowOfEachItem(std::vector<std::vector<std::string>>& rows, std::size_t idIndex);

}  // namespace shopvane
