#include "web/cookies.h"

#include <unordered_set>

#include "text/text.h"

namespace shopvane {

std::string CookieName(std::string_view part) {
    const std::size_t equals = FindText(part, "=");
    return Trim(equals == kNotFound ? part : part.substr(0, equals));
}

std::string CookieValue(std::string_view cookies, std::string_view name) {
    std::string value;
    for (const std::string& part : Split(cookies, ";")) {
        const std::string trimmed = Trim(part);
        if (CookieName(trimmed) != name) continue;
        const std::size_t equals = trimmed.find('=');
        value = equals == std::string::npos ? std::string() : trimmed.substr(equals + 1);
    }
    return value;
}

bool HasCookieNamed(const std::vector<std::string>& parts, std::string_view name) {
    for (const std::string& part : parts)
        if (CookieName(part) == name) return true;
    return false;
}

std::string RemoveDuplicateParts(std::string_view text, std::string_view separator) {
    std::unordered_set<std::string> taken;
    std::string out;
    for (std::string& part : Split(text, separator)) {
        if (taken.contains(part)) continue;
        out += part;
        out += separator;
        taken.insert(std::move(part));
    }
    out.resize(out.size() >= separator.size() ? out.size() - separator.size() : 0);
    return out;
}

std::string MergeCookies(std::string& cookies, std::string& newCookies) {
    cookies = RemoveSpaces(cookies);
    newCookies = RemoveSpaces(newCookies);
    std::vector<std::string> result = Split(newCookies, ";");
    // A set of the names in the list, so long cookie texts stay linear. The list grows while old
    // parts are added, so of several old parts with one name only the first counts.
    std::unordered_set<std::string> names;
    for (const std::string& part : result) names.insert(CookieName(part));
    for (std::string& old : Split(cookies, ";"))
        if (names.insert(CookieName(old)).second) result.push_back(std::move(old));
    std::string merged;
    for (const std::string& part : result) {
        if (part.size() >= 8 && part.compare(part.size() - 8, 8, "=deleted") == 0) continue;
        merged += part;
        merged += "; ";
    }
    if (merged.size() >= 2) merged.resize(merged.size() - 2);
    cookies = RemoveDuplicateParts(merged, "; ");
    return cookies;
}

}  // namespace shopvane
