/*
 * Turns instants and typed text into Beijing calendar times, and those into day numbers, weekdays
 * and display strings. Date arithmetic goes through a day count from 1970-01-01: a date becomes a
 * count, the count is shifted or reduced, and a new date is built from it. Instants arrive as
 * epoch seconds, get the fixed Beijing offset and are split into day and time of day. The one
 * piece of shared state is a replaceable clock, which affects only the functions that ask for the
 * current time.
 */
#include "text/datetime.h"

#include <atomic>
#include <charconv>
#include <cmath>

#include "text/text.h"

namespace shopvane {
namespace {

// Null means the system clock. Atomic, so one thread may swap the clock while others read the
// time.
std::atomic<ClockFunction> g_clock{nullptr};

// Howard Hinnant's civil-date algorithms: days since 1970-01-01 and back, proleptic Gregorian.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted first to land in the era below.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year: 1 March gives 0, 29 February gives 337 + 28 = 365.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DateTime civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on an era's final day:
    // doe 146096 gives 145999 / 365 = 399, where without it the result would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    DateTime out;
    // January and February go back to the calendar year they were taken from.
    out.year = static_cast<int>(y + (m <= 2));
    out.month = static_cast<int>(m);
    out.day = static_cast<int>(d);
    return out;
}

// The month must already be 1 to 12, as it indexes the table.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Marketplace times are Beijing time, whatever zone the machine is set to: UTC+8 all year.
constexpr std::int64_t kBeijingOffsetSeconds = 8 * 3600;

DateTime beijingTime(std::int64_t epochSeconds) {
    const std::int64_t local = epochSeconds + kBeijingOffsetSeconds;
    // Rounds down, so that rest stays within 0 to 86399 before 1970 too: local -1 gives day -1 and
    // rest 86399, which is 23:59:59 on 1969-12-31.
    const std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const std::int64_t rest = local - days * 86400;
    DateTime out = civilFromDays(days);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

std::string pad2(int value) {
    std::string s = std::to_string(value);
    return s.size() < 2 ? "0" + s : s;
}

// Reads an unsigned decimal field of 1..maxDigits digits at pos.
bool readField(std::string_view s, std::size_t& pos, int maxDigits, int& value) {
    const std::size_t start = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' &&
           pos - start < static_cast<std::size_t>(maxDigits))
        value = value * 10 + (s[pos++] - '0');
    // A field longer than maxDigits fails instead of being split: "20261" is no four-digit year.
    return pos > start && !(pos < s.size() && s[pos] >= '0' && s[pos] <= '9');
}

}  // namespace

void SetClockForTesting(ClockFunction clock) { g_clock.store(clock); }

DateTime CurrentDateTime() {
    // Loaded once, so the pointer tested is the one called even if the clock is swapped in
    // between.
    const ClockFunction clock = g_clock.load();
    return beijingTime(clock ? clock() : std::time(nullptr));
}

// Accepts a date with an optional time whose seconds are optional too, such as "2026/1/5" or
// "2026-01-05 9:05". Anything else gives kNoDateTime.
DateTime ReadDateTime(std::string_view raw) {
    const std::string text = Trim(raw);
    const std::string_view s = text;
    std::size_t pos = 0;
    DateTime v;
    if (!readField(s, pos, 4, v.year) || pos >= s.size() || (s[pos] != '/' && s[pos] != '-'))
        return kNoDateTime;
    // The second separator must match the first: "2026-1/5" is refused.
    const char separator = s[pos++];
    if (!readField(s, pos, 2, v.month) || pos >= s.size() || s[pos++] != separator) return kNoDateTime;
    if (!readField(s, pos, 2, v.day)) return kNoDateTime;
    if (pos < s.size()) {
        if (s[pos] != ' ') return kNoDateTime;
        while (pos < s.size() && s[pos] == ' ') ++pos;
        if (!readField(s, pos, 2, v.hour) || pos >= s.size() || s[pos++] != ':') return kNoDateTime;
        if (!readField(s, pos, 2, v.minute)) return kNoDateTime;
        // A colon after the minutes must be followed by seconds, so "9:05:" is refused.
        if (pos < s.size() && (s[pos++] != ':' || !readField(s, pos, 2, v.second))) return kNoDateTime;
        if (pos != s.size()) return kNoDateTime;
    }
    // The month is checked before daysInMonth runs, which keeps its table index in range. Years
    // below 100 are refused, so "26-1-5" is not read as a date.
    if (v.year < 100 || v.month < 1 || v.month > 12 || v.day < 1 || v.day > daysInMonth(v.year, v.month) ||
        v.hour > 23 || v.minute > 59 || v.second > 59)
        return kNoDateTime;
    return v;
}

std::int64_t DayNumber(const DateTime& v) {
    return daysFromCivil(v.year, static_cast<unsigned>(v.month), static_cast<unsigned>(v.day));
}

// Whole days since 1899-12-30 with the time of day as a fraction: 1970-01-01 12:00 gives 25569.5.
double DateTimeSerial(const DateTime& v) {
    constexpr std::int64_t kSerialEpoch = -25569;  // 1899-12-30 as days since 1970-01-01
    const double seconds = v.hour * 3600.0 + v.minute * 60.0 + v.second;
    return static_cast<double>(DayNumber(v) - kSerialEpoch) + seconds / 86400.0;
}

DateTime DatePart(const DateTime& v) { return {v.year, v.month, v.day, 0, 0, 0}; }

// Month and year ends carry through the day number, and the time of day is kept: 2023-12-31 plus 1
// is 2024-01-01.
DateTime AddDays(const DateTime& v, int days) {
    DateTime out = civilFromDays(DayNumber(v) + days);
    out.hour = v.hour;
    out.minute = v.minute;
    out.second = v.second;
    return out;
}

int DayOfWeek(const DateTime& v) {
    const std::int64_t z = DayNumber(v);  // 1970-01-01 was a Thursday
    // 0 is Sunday, 6 Saturday. Days before -4 take the second form because % would go negative: -5
    // gives 0 + 6, a Saturday.
    return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
}

std::string WeekdayName(const DateTime& v) {
    static const std::array<std::string, 7> kNames = {Gbk("星期日"), Gbk("星期一"), Gbk("星期二"),
                                                      Gbk("星期三"), Gbk("星期四"), Gbk("星期五"),
                                                      Gbk("星期六")};
    return kNames[static_cast<std::size_t>(DayOfWeek(v))];
}

std::string WeekdayName() { return WeekdayName(CurrentDateTime()); }

std::array<std::string, 6> TimeFields(const DateTime& v) {
    return {std::to_string(v.year), pad2(v.month), pad2(v.day), pad2(v.hour), pad2(v.minute), pad2(v.second)};
}

std::string DateTimeText(const DateTime& v) {
    const auto [Y, MM, DD, hh, mm, ss] = TimeFields(v);
    return Y + "-" + MM + "-" + DD + " " + hh + ":" + mm + ":" + ss;
}

std::string 时间_到文本(const DateTime& v, int style, int scope) {
    // A bad argument returns this message as the text itself. The check also keeps style within
    // the separator tables below.
    if (style < 0 || style > 3 || scope < 0 || scope > 5) return Gbk("时间_到文本() 命令参数填写有误");
    const auto [Y, MM, DD, hh, mm, ss] = TimeFields(v);
    if (style == 0) {
        static const std::string 年 = Gbk("年"), 月 = Gbk("月"), 日 = Gbk("日"), 时 = Gbk("时"),
                                 分 = Gbk("分"), 秒 = Gbk("秒");
        switch (scope) {
            // Month, day and time are unpadded here, and trailing zero parts are dropped: 09:00:00
            // ends in "9时", 00:05:00 in "0时5分", and midnight leaves the date alone.
            case 0: {
                std::string out = Y + 年 + std::to_string(v.month) + 月 + std::to_string(v.day) + 日;
                const std::string h = std::to_string(v.hour), m = std::to_string(v.minute);
                if (v.second != 0)
                    out += h + 时 + m + 分 + std::to_string(v.second) + 秒;
                else if (v.minute != 0)
                    out += h + 时 + m + 分;
                else if (v.hour != 0)
                    out += h + 时;
                return out;
            }
            case 1:
                return Y + 年 + MM + 月 + DD + 日;
            case 2:
                return MM + 月 + DD + 日;
            case 3:
                return hh + 时 + mm + 分 + ss + 秒;
            case 4:
                return hh + 时 + mm + 分;
            default:
                return mm + 分 + ss + 秒;
        }
    }
    // Indexed by style. Entry 0 only fills the place of the style handled above; style 3 runs the
    // digits together, as in "20260105090507".
    static constexpr const char* kDateSeparator[] = {"", "-", "/", ""};
    static constexpr const char* kTimeSeparator[] = {"", ":", "/", ""};
    static constexpr const char* kMiddle[] = {"", " ", " ", ""};
    const std::string d = kDateSeparator[style], t = kTimeSeparator[style];
    switch (scope) {
        case 0:
            return Y + d + MM + d + DD + kMiddle[style] + hh + t + mm + t + ss;
        case 1:
            return Y + d + MM + d + DD;
        case 2:
            return MM + d + DD;
        case 3:
            return hh + t + mm + t + ss;
        case 4:
            return hh + t + mm;
        default:
            return mm + t + ss;
    }
}

std::string 时间_到文本() { return 时间_到文本(CurrentDateTime()); }

std::string MillisToTime(std::string_view msText) {
    // The text must be a number as a whole (surrounding spaces allowed), like a script engine's
    // conversion of a string to a time value.
    std::size_t begin = 0, end = msText.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && isBlank(msText[begin])) ++begin;
    while (end > begin && isBlank(msText[end - 1])) --end;
    // Empty or blank text keeps this zero and yields "1970-1-1 08:00:00".
    double ms = 0;
    if (begin < end) {
        std::string_view number = msText.substr(begin, end - begin);
        // from_chars takes no leading plus, so one is dropped; "+-5" keeps its plus and fails.
        if (number.size() > 1 && number[0] == '+' && number[1] != '-') number.remove_prefix(1);
        const auto result =
            std::from_chars(number.data(), number.data() + number.size(), ms, std::chars_format::general);
        // The number must use up the whole text: "1e3" passes, "12abc" returns an empty string.
        if (result.ec != std::errc() || result.ptr != number.data() + number.size() || std::isnan(ms))
            return {};
    }
    constexpr double kMaxMillis = 8.64e15;  // the largest time value a calendar date can carry
    // Must come before the cast below, since converting a double outside the integer's range is
    // undefined.
    if (std::fabs(ms) > kMaxMillis || std::isinf(ms)) return {};
    const auto millis = static_cast<std::int64_t>(std::trunc(ms));
    // Rounds down to the second, so -1 ms becomes second -1, shown as 07:59:59, not 08:00:00.
    const std::int64_t seconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
    const DateTime v = beijingTime(seconds);
    // Month and day stay unpadded, unlike in DateTimeText.
    return std::to_string(v.year) + "-" + std::to_string(v.month) + "-" + std::to_string(v.day) + " " +
           pad2(v.hour) + ":" + pad2(v.minute) + ":" + pad2(v.second);
}

}  // namespace shopvane
