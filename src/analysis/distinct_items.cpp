#include "analysis/distinct_items.h"

#include <string_view>
#include <unordered_set>

namespace shopvane {

void KeepFirstRowOfEachItem(std::vector<std::vector<std::string>>& rows, std::size_t idIndex) {
    // The IDs are looked at where they lie (no copies), so every row is marked before any moves.
    std::unordered_set<std::string_view> seen;
    seen.reserve(rows.size());
    std::vector<bool> repeated(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string& id = rows[r].at(idIndex);
        repeated[r] = !id.empty() && !seen.insert(id).second;
    }
    // A row is tested where it stands: only rows already tested move.
    std::erase_if(rows, [&](const std::vector<std::string>& row) {
        return repeated[static_cast<std::size_t>(&row - rows.data())];
    });
}

}  // namespace shopvane
