/*
 * Pins weekday names, date texts, parsing, serials and the current time to known values. Chinese
 * results come back as GBK, so they pass through U before being compared with the UTF-8 literals.
 * The clock tests install a function through SetClockForTesting and must remove it again, because
 * later tests in the process read the same clock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "text/datetime.h"
#include "text/text.h"

using namespace shopvane;

namespace {
std::string U(const std::string& gbk) { return GbkToUtf8(gbk); }
}  // namespace

// Dates before 1970 must work too: 1969-12-28 lies four days before the epoch's Thursday, which
// makes it a Sunday.
TEST(DateTime, WeekdayNames) {
    EXPECT_EQ(U(WeekdayName({2014, 11, 20})), "星期四");
    EXPECT_EQ(U(WeekdayName({2014, 11, 23})), "星期日");
    EXPECT_EQ(U(WeekdayName({2014, 11, 22})), "星期六");
    EXPECT_EQ(U(WeekdayName({1970, 1, 1})), "星期四");
    EXPECT_EQ(U(WeekdayName({1969, 12, 28})), "星期日");
    EXPECT_EQ(U(WeekdayName({100, 1, 1})), "星期五");
}

TEST(DateTime, TimeTextInEveryStyleAndScope) {
    const DateTime t{2014, 1, 5, 7, 8, 9};
    // Rows are scopes 0 to 5, columns are styles 0 to 3. Scope 0 in style 0 leaves month and hour
    // unpadded, while the narrower scopes pad in every style.
    const char* expected[6][4] = {
        {"2014年1月5日7时8分9秒", "2014-01-05 07:08:09", "2014/01/05 07/08/09", "20140105070809"},
        {"2014年01月05日", "2014-01-05", "2014/01/05", "20140105"},
        {"01月05日", "01-05", "01/05", "0105"},
        {"07时08分09秒", "07:08:09", "07/08/09", "070809"},
        {"07时08分", "07:08", "07/08", "0708"},
        {"08分09秒", "08:09", "08/09", "0809"},
    };
    for (int scope = 0; scope < 6; ++scope)
        for (int style = 0; style < 4; ++style)
            EXPECT_EQ(U(时间_到文本(t, style, scope)), expected[scope][style]) << style << "," << scope;
}

// Only zeros at the end go: with 0:00:09 the zero hour and minute stay, because the seconds after
// them are not zero.
TEST(DateTime, DefaultTextDropsTrailingZeroFields) {
    EXPECT_EQ(U(时间_到文本({2014, 1, 5, 7, 8, 0})), "2014年1月5日7时8分");
    EXPECT_EQ(U(时间_到文本({2014, 1, 5, 7, 0, 0})), "2014年1月5日7时");
    EXPECT_EQ(U(时间_到文本({2014, 1, 5, 0, 0, 0})), "2014年1月5日");
    EXPECT_EQ(U(时间_到文本({2014, 1, 5, 0, 0, 9})), "2014年1月5日0时0分9秒");
}

TEST(DateTime, BadStyleOrScopeGivesTheErrorText) {
    const DateTime t{2014, 1, 5};
    // Each pair breaks one limit: 4 and 6 lie one past the last style and scope, -1 one below the
    // first.
    for (auto [style, scope] : {std::pair{4, 0}, {0, 6}, {-1, 0}, {0, -1}})
        EXPECT_EQ(U(时间_到文本(t, style, scope)), "时间_到文本() 命令参数填写有误");
}

TEST(DateTime, TimeFieldsArePadded) {
    const auto f = TimeFields({905, 3, 4, 5, 6, 7});
    EXPECT_EQ(f, (std::array<std::string, 6>{"905", "03", "04", "05", "06", "07"}));
}

// Worked case: 1416477429000 ms is 09:57:09 UTC, and eight hours more give 17:57:09. Milliseconds
// round down, not towards zero, so -1 falls in the second 07:59:59. Empty text counts as 0, but a
// bare sign, trailing letters or a value as large as 9e15 give an empty result.
TEST(DateTime, MillisToLocalTimeText) {
    // Beijing time in whatever zone the test runs (ctest runs it in two).
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "1970-1-1 08:00:00"},
        {"0", "1970-1-1 08:00:00"},
        {"1416477429000", "2014-11-20 17:57:09"},
        {"1335588924000", "2012-4-28 12:55:24"},
        {" 1335588924999 ", "2012-4-28 12:55:24"},
        {"-1000", "1970-1-1 07:59:59"},
        {"-1", "1970-1-1 07:59:59"},
        {"1.5e12", "2017-7-14 10:40:00"},
        {"1416502800000", "2014-11-21 01:00:00"},  // still the 20th in UTC, and in New York
        {"1425798000000", "2015-3-8 15:00:00"},    // the moment New York moves to daylight saving
        {"1446357600000", "2015-11-1 14:00:00"},   // and the moment it moves back
        {"abc", ""},
        {"12ab", ""},
        {"-", ""},
        {"+", ""},
        {"nan", ""},
        {"inf", ""},
        {"9e15", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MillisToTime(c.in), c.out) << c.in;
}

// Both date separators must match, and the time or just its seconds may be left out. Impossible
// values such as 29 February 2015 or hour 24 give kNoDateTime instead of rolling over to the next
// day.
TEST(DateTime, ReadsTheDelistingColumnForms) {
    const struct {
        const char* in;
        DateTime out;
    } cases[] = {
        {"2014/11/27 10:00:00", {2014, 11, 27, 10, 0, 0}},
        {"2014-11-27 10:00:00", {2014, 11, 27, 10, 0, 0}},
        {"2014-1-5 07:08:09", {2014, 1, 5, 7, 8, 9}},
        {"2014/01/05 7:8:9", {2014, 1, 5, 7, 8, 9}},
        {"2014/1/5", {2014, 1, 5, 0, 0, 0}},
        {"2014/1/5 10:30", {2014, 1, 5, 10, 30, 0}},
        {" 2016/2/29 23:59:59 ", {2016, 2, 29, 23, 59, 59}},
        {"2015/2/29 10:00:00", kNoDateTime},
        {"2014/13/1 10:00:00", kNoDateTime},
        {"2014/11/27 24:00:00", kNoDateTime},
        {"2014/11-27 10:00:00", kNoDateTime},
        {"2014/11/27 10:00:00x", kNoDateTime},
        {"连接错误！", kNoDateTime},
        {"", kNoDateTime},
        {"12345/1/1", kNoDateTime},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDateTime(Gbk(c.in)), c.out) << c.in;
}

TEST(DateTime, SerialsAndDayArithmetic) {
    // Serial 0 is 1899-12-30, so 1970-01-01 is day 25569 and noon adds 0.5.
    EXPECT_DOUBLE_EQ(DateTimeSerial({1899, 12, 30}), 0);
    EXPECT_DOUBLE_EQ(DateTimeSerial({1970, 1, 1, 12, 0, 0}), 25569.5);
    EXPECT_LT(DateTimeSerial(kNoDateTime), DateTimeSerial({1900, 1, 1}));
    EXPECT_EQ(AddDays({2014, 12, 28, 5, 6, 7}, 6), (DateTime{2015, 1, 3, 5, 6, 7}));
    EXPECT_EQ(AddDays({2016, 3, 1}, -1), (DateTime{2016, 2, 29}));
    EXPECT_EQ(DatePart({2014, 1, 5, 7, 8, 9}), (DateTime{2014, 1, 5}));
    EXPECT_EQ(DayNumber({2014, 11, 27}) - DayNumber({2014, 11, 20}), 7);
}

// Guards the second zone's run: were the zone not applied, the tests above would prove nothing.
TEST(DateTime, TheMachinesZoneIsTheOneAskedFor) {
    const char* zone = std::getenv("TZ");
    if (!zone || std::string(zone) != "America/New_York") GTEST_SKIP() << "runs in America/New_York";
    const std::time_t instant = 1416477429;
    std::tm local{};
    ASSERT_TRUE(localtime_r(&instant, &local));
    EXPECT_EQ(local.tm_hour, 4);  // 09:57 UTC is 04:57 in New York, 17:57 in Beijing
}

TEST(DateTime, TheClockReadsBeijingTime) {
    SetClockForTesting([]() -> std::time_t { return 1416500000; });  // 2014-11-20 16:13:20 UTC
    // Eight hours carry 16:13:20 UTC past midnight, so the weekday moves on as well, from Thursday
    // to Friday.
    EXPECT_EQ(CurrentDateTime(), (DateTime{2014, 11, 21, 0, 13, 20}));
    EXPECT_EQ(U(WeekdayName()), "星期五");
    SetClockForTesting(nullptr);
}

TEST(DateTime, TheClockCanBeFixed) {
    SetClockForTesting([]() -> std::time_t { return 1416477429; });  // 2014-11-20 17:57:09 in UTC+8
    EXPECT_EQ(CurrentDateTime(), (DateTime{2014, 11, 20, 17, 57, 9}));
    EXPECT_EQ(U(WeekdayName()), "星期四");
    EXPECT_EQ(U(时间_到文本()), "2014年11月20日17时57分9秒");
    SetClockForTesting(nullptr);
    // A year after 2020 shows that nullptr brought the real clock back.
    EXPECT_GT(CurrentDateTime().year, 2020);
}
