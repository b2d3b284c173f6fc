#include "collect/search_items.h"

namespace shopvane {

std::vector<SearchItem> ExtractItems(RegexObject& regex, std::string_view page) {
    regex.Search(kItemPattern, page);
    const int count = regex.MatchCount();
    std::vector<SearchItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int j = 1; j <= count; ++j)
        items.push_back({regex.SubMatchText(j, 1), regex.SubMatchText(j, 2), regex.SubMatchText(j, 3),
                         regex.SubMatchText(j, 4), regex.SubMatchText(j, 5)});
    return items;
}

}  // namespace shopvane
