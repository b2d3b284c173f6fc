#define PCRE2_CODE_UNIT_WIDTH 8
#include "web/regex_object.h"

#include <pcre2.h>

#include <chrono>
#include <vector>

#include "text/gbk.h"
#include "text/text.h"

namespace shopvane {
namespace {

constexpr std::size_t kJitStackStart = 32 << 10;
constexpr std::size_t kJitStackMax = 4 << 20;
// A whole Search (all its matches) stops looking for more after this long.
constexpr auto kSearchBudget = std::chrono::milliseconds(1500);

constexpr PCRE2_SIZE kUnset = PCRE2_UNSET;

std::size_t utf8CharLength(const std::string& s, std::size_t pos) {
    std::size_t n = 1;
    while (pos + n < s.size() && (static_cast<unsigned char>(s[pos + n]) & 0xC0) == 0x80) ++n;
    return n;
}

bool classEscapeAt(std::string_view p, std::size_t at) {
    return at + 1 < p.size() && p[at] == '\\' &&
           std::string_view("dDwWsS").find(p[at + 1]) != std::string_view::npos;
}

// Rewrites the ECMAScript forms PCRE2 reads otherwise (the pattern is UTF-8): "[^]" is any
// character and "[]" none; a "-" beside a class escape ("[\w-.]") is a literal "-"; "[" inside a
// class never opens a POSIX class; and in multiline mode "^" and "$" match at every ECMAScript
// line terminator (LF, CR, U+2028, U+2029), so also between the CR and LF of a CR LF.
std::string translatePattern(std::string_view p, bool multiline) {
    constexpr std::string_view kLineStart = "(?<![^\\n\\r\\u2028\\u2029])";
    constexpr std::string_view kLineEnd = "(?![^\\n\\r\\u2028\\u2029])";
    std::string out;
    out.reserve(p.size() + 16);
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\') {
            out.append(p.substr(i, 2));
            i += 2;
        } else if (c == '^' && multiline) {
            out += kLineStart, ++i;
        } else if (c == '$' && multiline) {
            out += kLineEnd, ++i;
        } else if (c != '[') {
            out += c, ++i;
        } else {
            std::size_t j = i + 1;
            const bool negated = j < p.size() && p[j] == '^';
            if (negated) ++j;
            if (j < p.size() && p[j] == ']') {
                out += negated ? "[\\s\\S]" : "(?!)";
                i = j + 1;
                continue;
            }
            out += negated ? "[^" : "[";
            bool afterClassEscape = false;
            while (j < p.size() && p[j] != ']') {
                if (p[j] == '\\') {
                    afterClassEscape = classEscapeAt(p, j);
                    out.append(p.substr(j, 2));
                    j += 2;
                    continue;
                }
                if (p[j] == '-' && (afterClassEscape || classEscapeAt(p, j + 1)))
                    out += "\\-";
                else if (p[j] == '[')
                    out += "\\[";
                else
                    out += p[j];
                afterClassEscape = false;
                ++j;
            }
            if (j < p.size()) out += ']', ++j;
            i = j;
        }
    }
    return out;
}

}  // namespace

struct RegexObject::State {
    pcre2_code* code = nullptr;
    std::string pattern;  // GBK, as set in the engine
    std::uint32_t options = 0;
    bool multiline = false;
    bool engine = false;  // a Search has set a pattern, valid or not
    std::string subject;  // UTF-8 form of the last subject
    bool global = true;
    bool hasList = false;
    std::uint32_t groups = 0;
    std::vector<std::vector<PCRE2_SIZE>> matches;  // per match: start, end of group 0..groups
    // The last position handed out, in the UTF-8 subject and in GBK: reading the matches in order
    // converts each part of the subject once.
    mutable std::size_t positionUtf8 = 0, positionGbk = 0;

    // Made once per object: one Search per piece of a page must not pay for them each time.
    pcre2_match_context* matchContext = nullptr;
    pcre2_jit_stack* jitStack = nullptr;

    State() {
        matchContext = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(matchContext, kRegexMatchLimit);
        pcre2_set_depth_limit(matchContext, kRegexDepthLimit);
        jitStack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
        if (jitStack) pcre2_jit_stack_assign(matchContext, nullptr, jitStack);
    }
    ~State() {
        forgetPattern();
        if (jitStack) pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(matchContext);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    void forgetMatches() {
        hasList = false;
        matches.clear();
        positionUtf8 = positionGbk = 0;
    }
    void forgetPattern() {
        if (code) pcre2_code_free(code);
        code = nullptr;
        groups = 0;
        pattern.clear();
        forgetMatches();
    }

    // Compiles the pattern unless it is the one compiled last time with the same options: callers
    // that run one pattern over many pieces pay for the compilation once.
    bool compile(std::string text, std::uint32_t newOptions, bool newMultiline) {
        forgetMatches();
        engine = true;
        if (code && text == pattern && newOptions == options && newMultiline == multiline) return true;
        forgetPattern();
        pattern = std::move(text);
        options = newOptions;
        multiline = newMultiline;
        pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
        pcre2_set_compile_extra_options(compileContext, PCRE2_EXTRA_ALT_BSUX);
        const std::string patternUtf8 = translatePattern(GbkToUtf8(pattern), multiline);
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(patternUtf8.data()), patternUtf8.size(), options,
                             &error, &errorOffset, compileContext);
        pcre2_compile_context_free(compileContext);
        if (!code) return false;
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter still runs, within limits
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
        return true;
    }

    // Start and end of a group of a match (match and group as the engine counts them).
    bool span(int match, int group, PCRE2_SIZE& start, PCRE2_SIZE& end) const {
        if (!hasList || match < 0 || static_cast<std::size_t>(match) >= matches.size() || group < 0 ||
            static_cast<std::uint32_t>(group) > groups)
            return false;
        const auto& m = matches[static_cast<std::size_t>(match)];
        start = m[2 * static_cast<std::size_t>(group)];
        end = m[2 * static_cast<std::size_t>(group) + 1];
        return start != kUnset && end != kUnset && end >= start;
    }

    std::string text(int match, int group, int* position) const {
        PCRE2_SIZE start = 0, end = 0;
        if (position) *position = -1;
        if (!span(match, group, start, end)) return {};
        if (position) {
            if (start < positionUtf8) positionUtf8 = positionGbk = 0;
            positionGbk +=
                Utf8ToGbkLength(std::string_view(subject).substr(positionUtf8, start - positionUtf8));
            positionUtf8 = start;
            *position = static_cast<int>(positionGbk);
        }
        return Utf8ToGbk(std::string_view(subject).substr(start, end - start));
    }
};

RegexObject::RegexObject() : m_state(std::make_unique<State>()) {}
RegexObject::~RegexObject() = default;

bool RegexObject::Search(std::string_view pattern, std::string_view subject,
                         std::optional<bool> caseSensitive, bool multiline, bool global, bool quoteMarker) {
    State& s = *m_state;
    s.global = global;
    // ECMAScript flavour: \uhhhh escapes, unset back references match empty, "$" only at the end
    // outside multiline mode (multiline "^" and "$" are rewritten). Single-line mode is always
    // requested, so "." takes line breaks.
    std::uint32_t options =
        PCRE2_UTF | PCRE2_DOTALL | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY;
    if (!caseSensitive.value_or(false)) options |= PCRE2_CASELESS;
    if (!s.compile(quoteMarker ? ReplaceAll(pattern, Gbk("#引号"), "\"") : std::string(pattern), options,
                   multiline)) {
        s.subject.clear();
        return false;
    }
    s.subject = GbkToUtf8(subject);

    pcre2_match_data* data = pcre2_match_data_create_from_pattern(s.code, nullptr);

    const auto deadline = std::chrono::steady_clock::now() + kSearchBudget;
    const auto* text = reinterpret_cast<PCRE2_SPTR>(s.subject.data());
    PCRE2_SIZE offset = 0;
    while (offset <= s.subject.size() && s.matches.size() < kRegexMaxMatches) {
        // The subject is our own conversion, so it is valid UTF-8: no need to check it each time.
        const int rc =
            pcre2_match(s.code, text, s.subject.size(), offset, PCRE2_NO_UTF_CHECK, data, s.matchContext);
        if (rc < 0) break;  // no further match, or a limit: the matches found so far stand
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        s.matches.emplace_back(ovector, ovector + 2 * (s.groups + 1));
        if (!global || std::chrono::steady_clock::now() > deadline) break;
        // An empty match moves on by one character, as ECMAScript's lastIndex does.
        offset = ovector[1] > ovector[0]         ? ovector[1]
                 : ovector[1] < s.subject.size() ? ovector[1] + utf8CharLength(s.subject, ovector[1])
                                                 : s.subject.size() + 1;
    }
    pcre2_match_data_free(data);
    s.hasList = true;
    return true;
}

std::string RegexObject::GetPattern() const { return m_state->engine ? m_state->pattern : std::string(); }

int RegexObject::MatchCount() const {
    return m_state->hasList ? static_cast<int>(m_state->matches.size()) : 0;
}

std::string RegexObject::MatchText(int match, int* position) const {
    return m_state->text(match - 1, 0, position);
}

std::string RegexObject::SubMatchText(int match, int group, int* position) const {
    if (group < 1) {
        if (position) *position = -1;
        return {};
    }
    return m_state->text(match - 1, group, position);
}

int RegexObject::SubMatchCount() const {
    return m_state->hasList && !m_state->matches.empty() ? static_cast<int>(m_state->groups) : 0;
}

std::string RegexObject::Replace(std::string_view replacementGbk) const {
    const State& s = *m_state;
    if (!s.hasList) return {};
    const std::string replacement = GbkToUtf8(replacementGbk);
    const std::string& subject = s.subject;
    const std::size_t bound = kRegexReplaceGrowth * subject.size() + kRegexReplaceSlack;
    std::string out;
    PCRE2_SIZE last = 0;
    for (std::size_t m = 0; m < s.matches.size(); ++m) {
        const auto& ov = s.matches[m];
        out.append(subject, last, ov[0] - last);
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            // "$`" and "$'" copy up to the whole subject for every match: bound the result.
            if (out.size() > bound) return {};
            const char c = replacement[i];
            const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
            if (c != '$' || next == '\0') {
                out.push_back(c);
            } else if (next == '$') {
                out.push_back('$'), ++i;
            } else if (next == '&') {
                out.append(subject, ov[0], ov[1] - ov[0]), ++i;
            } else if (next == '`') {
                out.append(subject, 0, ov[0]), ++i;
            } else if (next == '\'') {
                out.append(subject, ov[1], std::string::npos), ++i;
            } else if (next >= '0' && next <= '9') {
                // Two digits when they name a group, else one; "$0" and unknown groups stay as written.
                std::size_t group = static_cast<std::size_t>(next - '0'), used = 1;
                const char third = i + 2 < replacement.size() ? replacement[i + 2] : '\0';
                if (third >= '0' && third <= '9' &&
                    group * 10 + static_cast<std::size_t>(third - '0') <= s.groups &&
                    group * 10 + static_cast<std::size_t>(third - '0') > 0)
                    group = group * 10 + static_cast<std::size_t>(third - '0'), used = 2;
                if (group == 0 || group > s.groups) {
                    out.push_back(c);
                    continue;
                }
                if (ov[2 * group] != kUnset)
                    out.append(subject, ov[2 * group], ov[2 * group + 1] - ov[2 * group]);
                i += used;
            } else {
                out.push_back(c);
            }
        }
        last = ov[1];
    }
    out.append(subject, last, std::string::npos);
    return out.size() > bound ? std::string() : Utf8ToGbk(out);
}

}  // namespace shopvane
