#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace shopvane {

// A calendar date and time of day in Beijing time (UTC+8, no daylight saving), to the second.
struct DateTime {
    int year = 100, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// What a text that is not a date-time reads as: earlier than any real date.
constexpr DateTime kNoDateTime{};

// The current Beijing time, whatever the machine's zone. Tests may replace the clock (nullptr restores the
// real one).
using ClockFunction = std::time_t (*)();
void SetClockForTesting(ClockFunction clock);
DateTime CurrentDateTime();

// Reads "Y/M/D h:m:s" or "Y-M-D h:m:s" (month and day with or without a leading zero; the time
// may be h:m or missing); anything else gives kNoDateTime.
DateTime ReadDateTime(std::string_view text);

// Days since 1899-12-30 with the time of day as a fraction, for comparing date-times as numbers.
double DateTimeSerial(const DateTime& value);
std::int64_t DayNumber(const DateTime& value);  // whole days since 1970-01-01
DateTime DatePart(const DateTime& value);
DateTime AddDays(const DateTime& value, int days);
int DayOfWeek(const DateTime& value);  // 0 = Sunday

// "星期日" .. "星期六".
std::string WeekdayName(const DateTime& value);
std::string WeekdayName();

std::array<std::string, 6> TimeFields(const DateTime& value);
// "2026-12-13 08:05:00": sorts as it reads.
std::string DateTimeText(const DateTime& value);

// The fixed text styles; a style outside 0..3 or a scope outside 0..5 gives the error text.
std::string 时间_到文本(const DateTime& value, int style = 0, int scope = 0);
std::string 时间_到文本();

// Epoch milliseconds as Beijing time "Y-M-D hh:mm:ss"; empty text counts as 0; a text that is not a
// number, or a time no calendar can show, gives empty text.
std::string MillisToTime(std::string_view msText);

}  // namespace shopvane
