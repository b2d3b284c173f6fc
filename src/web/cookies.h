#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shopvane {

// A cookie text is parts separated by ";" (read) or "; " (written), each "name=value" or a name.

// Folds the cookies a response set into the caller's cookie text: new values first, in the order
// the server sent them, then the old cookies no new one replaced; "=deleted" parts and repeated
// parts go, and so does every space. Rewrites both texts and returns the merged one.
std::string MergeCookies(std::string& cookies, std::string& newCookies);

std::string CookieName(std::string_view part);
// The value of the cookie of that name in a cookie text (the last, where the text names it twice);
// empty without one.
std::string CookieValue(std::string_view cookies, std::string_view name);
bool HasCookieNamed(const std::vector<std::string>& parts, std::string_view name);
std::string RemoveDuplicateParts(std::string_view text, std::string_view separator);

}  // namespace shopvane
