#pragma once

// The marketplace's signed h5 API (mtop), as its pages' script calls it: today's search and the
// user API stand on it.

#include <string>
#include <string_view>

namespace shopvane {

inline constexpr std::string_view kTodayAppKey = "12574478";

// md5 of token, t, the app key and data, joined by "&": the sign over the data as sent, before
// its URL encoding.
std::string TodaySign(std::string_view token, std::string_view t, std::string_view data);
// The "_m_h5_tk" cookie's value up to its first "_" (after it stands its expiry); empty without one.
std::string TodayToken(std::string_view cookies);
// The whole address of one JSONP request to the marketplace's signed API at api, named apiName
// ("mtop.user.getUserSimple") in its version.
std::string MtopRequestAddress(std::string_view api, std::string_view apiName, std::string_view version,
                               std::string_view t, std::string_view sign, int callback,
                               std::string_view data);

}  // namespace shopvane
