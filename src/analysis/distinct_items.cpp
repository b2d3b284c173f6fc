#include "analysis/distinct_items.h"

#include <unordered_set>

namespace shopvane {

void KeepFirstRowOfEachItem(std::vector<std::vector<std::string>>& rows, std::size_t idIndex) {
    std::unordered_set<std::string> seen;
    seen.reserve(rows.size());
    std::erase_if(rows, [&](const std::vector<std::string>& row) {
        const std::string& id = row.at(idIndex);
        return !id.empty() && !seen.insert(id).second;
    });
}

}  // namespace shopvane
