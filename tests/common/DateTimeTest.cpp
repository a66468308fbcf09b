/*
 * Checks calendar arithmetic, the date texts used in DBF fields and on screen, and a clock that
 * can be held still. Dates are day counts in a double with 30 December 1899 as day 0, and each
 * text conversion is compared with a date built by EncodeDate or EncodeDateTime.
 */
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"

namespace {

TEST(DateTime, CalendarRoundTrips) {
    struct TCase { int y, m, d; double serial; };
    // Serials run on below zero for dates before day 0, down to 1 January of year 1. Each row is
    // checked in both directions.
    const TCase cases[] = {
        {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 2, 29, 36585}, {2026, 12, 14, 46370},
        {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).Value, c.serial);
        auto p = DecodeDate(TDateTime(c.serial));
        EXPECT_EQ(p.Year, c.y);
        EXPECT_EQ(p.Month, c.m);
        EXPECT_EQ(p.Day, c.d);
    }
    // Decoding must bring back the last millisecond without carrying into the next second or day.
    auto t = DecodeTime(EncodeDateTime(2026, 12, 14, 23, 59, 58, 999));
    EXPECT_EQ(t.Hour, 23);
    EXPECT_EQ(t.Minute, 59);
    EXPECT_EQ(t.Second, 58);
    EXPECT_EQ(t.MSec, 999);
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 14)), 2);  // a Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 13)), 1);  // a Sunday
}

TEST(DateTime, DbfDates) {
    EXPECT_EQ(DateToDbf(EncodeDate(2024, 2, 29)), "20240229");
    // An empty date is written as eight blanks, and both blanks and an empty text read back as
    // empty.
    EXPECT_EQ(DateToDbf(TDateTime()), "        ");
    EXPECT_EQ(DbfToDate("20240229"), EncodeDate(2024, 2, 29));
    EXPECT_TRUE(DbfToDate("        ").IsEmpty());
    EXPECT_TRUE(DbfToDate("").IsEmpty());
    // Eight zeros are an error, not another spelling of the empty date. 20230229 fails because
    // 2023 is no leap year.
    for (const char* bad : {"20230229", "2024022", "2024-2-1", "abcdefgh", "20241301", "00000000"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DbfToDate(bad), EConvertError);
    }
}

TEST(DateTime, ShortDatesAndFormats) {
    auto dt = EncodeDateTime(2026, 3, 7, 9, 5, 4, 12);
    EXPECT_EQ(FormatShortDate(dt), "07/03/2026");
    EXPECT_EQ(ParseShortDate("7/3/2026"), EncodeDate(2026, 3, 7));
    // A two-digit year is taken into this century: 26 becomes 2026.
    EXPECT_EQ(ParseShortDate("07/03/26"), EncodeDate(2026, 3, 7));
    EXPECT_EQ(FormatDateTime("dd/mm/yy hh:nn:ss:zzz", dt), "07/03/26 09:05:04:012");
    EXPECT_EQ(FormatDateTime("yyyymmdd", dt), "20260307");
    // After hh, mm stands for minutes: the result is 09:05, although the month is 3.
    EXPECT_EQ(FormatDateTime("hh:mm", dt), "09:05");
    EXPECT_EQ(FormatTime(dt), "09:05:04");
    EXPECT_EQ(ParseTime("9:05"), EncodeTime(9, 5, 0));
    // Years of three digits are refused, as are days the month does not have.
    for (const char* bad : {"", "31/02/2026", "1/1", "a/b/c", "1/1/123"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseShortDate(bad), EConvertError);
    }
    EXPECT_THROW(ParseTime("25:00"), EConvertError);
    EXPECT_THROW(ParseTime("noon"), EConvertError);
}

TEST(Clock, FixedTimeForTests) {
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 0, 0));
    EXPECT_EQ(FormatDateTime("hh:nn", TClock::Now()), "10:00");
    // Advance counts in seconds, so 90 moves 10:00:00 to 10:01:30.
    TClock::Advance(90);
    EXPECT_EQ(FormatDateTime("hh:nn:ss", TClock::Now()), "10:01:30");
    // The fixed time is shared by the whole process and would otherwise stay in force for later
    // tests.
    TClock::UseRealClock();
    EXPECT_FALSE(TClock::IsFixed());
    EXPECT_GT(TClock::Now().Value, EncodeDate(2020, 1, 1).Value);
}

} // namespace
