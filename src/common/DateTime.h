#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.
// Helpers for calendar dates, DBF date fields ("yyyymmdd") and the short date "dd/mm/yyyy".
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Value(v) {}

    // The empty date is +0.0; EncodeDate gives the day 1899-12-30 as -0.0, a date.
    bool IsEmpty() const { return Value == 0.0 && !std::signbit(Value); }
    int Days() const;                 // the whole day number (floor)
    double TimeFraction() const;      // 0 <= t < 1

    auto operator<=>(const TDateTime&) const = default;
    bool operator==(const TDateTime&) const = default;
};

struct TDateParts { int Year = 0, Month = 0, Day = 0; };
struct TTimeParts { int Hour = 0, Minute = 0, Second = 0, MSec = 0; };

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);

// Raise EConvertError on an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
TDateParts DecodeDate(TDateTime dt);
TTimeParts DecodeTime(TDateTime dt);   // rounded to the millisecond
int DayOfWeek(TDateTime dt);           // 1 = Sunday .. 7 = Saturday

TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

// DBF date field text. Empty (all blanks or "") is the empty date on read and eight
// blanks on write; "18991230" reads as EncodeDate(1899, 12, 30) and writes back as itself.
std::string DateToDbf(TDateTime dt);
TDateTime DbfToDate(std::string_view text);                 // EConvertError on bad text
bool TryDbfToDate(std::string_view text, TDateTime& out);

// Short date "dd/mm/yyyy" (Australian), and a parser that accepts d/m/yy too.
std::string FormatShortDate(TDateTime dt);
TDateTime ParseShortDate(std::string_view text);            // EConvertError on bad text
bool TryParseShortDate(std::string_view text, TDateTime& out);

// "hh:nn:ss" and a parser for "h:n[:s]".
std::string FormatTime(TDateTime dt);
TDateTime ParseTime(std::string_view text);

// Delphi-style format: yyyy yy mm m dd d hh h nn n ss s zzz, other text kept.
// "mm" after "hh"/"h" means minutes, as Delphi reads it; "nn" always does.
std::string FormatDateTime(std::string_view fmt, TDateTime dt);

// Conversions to and from Unix time (seconds, local time zone not applied: UTC).
TDateTime FromUnixSeconds(double secs);
double ToUnixSeconds(TDateTime dt);
