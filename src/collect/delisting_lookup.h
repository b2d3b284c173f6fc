#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/endpoints.h"

namespace shopvane {

// Body caps of the answers a lookup reads, far above real ones: a service's answer is a small
// HTML snippet of a few KB; a real item page is under 400 KB, and one of 20 MiB still gives its
// time. Five lookups at these caps and a search page at its own stay within 200 MB.
constexpr std::size_t kMaxTimeServiceBytes = 64u << 10;
constexpr std::size_t kMaxItemPageBytes = 22u << 20;

// The delisting time as each source gives it (GBK); empty when the answer holds none.
std::string TimeFromService1(std::string_view utf8Body);
std::string TimeFromService2(std::string_view utf8Body);
// The 13 digits after the first "&ends=" (any case) that has them, as a time; wherever it stands.
std::string TimeFromItemPage(std::string_view page);

// An attempt failed when its time is empty or the epoch-zero text (no time was found).
bool TimeFailed(const std::string& timeText);

// The item page's address, as it is read with the seller's cookie (built from the item ID); the
// second service is told it over plain http.
std::string LookupAddress(const Endpoints& endpoints, const std::string& itemId);

class Collection;

// A lookup of the collection's row (from 1): its delisting time through the two services and then
// the item page, or an error text, for the row. A row without an item ID is not looked up. The end
// of the collection is its Collection's to tell. Empty when nothing is to be written.
std::string DelistingTimeTask(Collection& collection, std::int32_t row);

}  // namespace shopvane
