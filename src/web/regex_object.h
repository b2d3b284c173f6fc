#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shopvane {

// Limits for one pcre2 match attempt and for one whole Search, so that no page, however large
// or hostile, holds a thread for long. Matches found before a limit is hit stand.
constexpr std::uint32_t kRegexMatchLimit = 20'000'000;
constexpr std::uint32_t kRegexDepthLimit = 100'000;
constexpr std::size_t kRegexMaxMatches = 1'000'000;
// Replace gives empty text rather than a result larger than kRegexReplaceGrowth times the subject
// plus kRegexReplaceSlack (each "$`" of a replacement copies the subject's start once per match,
// which would grow with the square of the subject).
constexpr std::size_t kRegexReplaceGrowth = 4;
constexpr std::size_t kRegexReplaceSlack = 1u << 20;

// Runs one ECMAScript-style pattern over one GBK subject and hands out the matches. The engine
// works on Unicode, so a Chinese character is one character; texts come back as GBK. Matches
// and groups are numbered from 1; bad numbers give empty text.
class RegexObject {
public:
    RegexObject();
    ~RegexObject();
    RegexObject(const RegexObject&) = delete;
    RegexObject& operator=(const RegexObject&) = delete;

    // caseSensitive left out (nullopt) ignores case. With quoteMarker, "#引号" in the pattern
    // stands for '"'. True when the engine ran and produced a match list (an empty one too).
    bool Search(std::string_view pattern, std::string_view subject, std::optional<bool> caseSensitive = {},
                bool multiline = true, bool global = true, bool quoteMarker = false);
    std::string GetPattern() const;
    // Subject of the last Search with its matches replaced ($&, $1.., $$ as in ECMAScript); empty
    // text when the result would outgrow the bound above.
    std::string Replace(std::string_view replacement) const;
    int MatchCount() const;
    // position receives the byte offset of the text in the GBK subject (-1 when there is none).
    std::string MatchText(int match, int* position = nullptr) const;
    std::string SubMatchText(int match, int group, int* position = nullptr) const;
    int SubMatchCount() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace shopvane
