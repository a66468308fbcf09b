/*
 * Builds, takes apart, reads and prints TDateTime values. Dates pass through a day count from
 * 1970-01-01 shifted by kUnixOffset, and times through the milliseconds of a day. The date readers
 * trim the text, split it into digit groups for ParseInt and check the result with IsValidDate
 * before encoding; the Try forms return false on bad text where their partners raise
 * EConvertError. The printing functions decode first and format the parts.
 */
#include "DateTime.h"

#include <cmath>
#include <cstdio>

#include "Errors.h"

namespace {


// Counts years from March, so that a leap day is the last day of its year and month lengths follow
// one formula. The caller must pass a valid date, as EncodeDate does.
int64_t DaysFromCivil(int y, int m, int d) {
    // Howard Hinnant's algorithm, days since 1970-01-01
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, 1 March being 0; for 1 April it is (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 moves day 0 from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, through the same March-based years and eras.
TDateParts CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365, so the last day of a leap year does not
    // spill into the next.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year.
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// 1899-12-30 is 25569 days before 1970-01-01.
constexpr int64_t kUnixOffset = 25569;

bool ParseInt(std::string_view s, int& out) {
    // Nine digits fit in an int, so v cannot overflow. Signs are refused below like other
    // non-digits.
    if (s.empty() || s.size() > 9) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// A NUL is dropped only at the end; a leading one stays and makes ParseInt fail.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

} // namespace

// Rounds down, unlike DecodeDate and DateOf, which truncate: -1.25 gives -2 here and -1 there.
int TDateTime::Days() const { return static_cast<int>(std::floor(Value)); }
// The sign is dropped because the fraction counts forward even on negative days: -1.25 is 06:00 on
// day -1.
double TDateTime::TimeFraction() const { return std::fabs(Value - std::trunc(Value)); }

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

bool IsValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }

TDateTime EncodeDate(int y, int m, int d) {
    if (!IsValidDate(y, m, d)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Invalid date %04d-%02d-%02d", y, m, d);
        throw EConvertError(buf);
    }
    // 1900-01-01 is -25567 + 25569 = 2.
    const int64_t days = DaysFromCivil(y, m, d) + kUnixOffset;
    // day 0 is a date like any other: -0.0 keeps it apart from the empty TDateTime()
    return TDateTime(days == 0 ? -0.0 : static_cast<double>(days));
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Invalid time %02d:%02d:%02d.%03d", h, n, s, ms);
        throw EConvertError(buf);
    }
    return TDateTime((h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0);
}

TDateTime EncodeDateTime(int y, int m, int d, int h, int n, int s, int ms) {
    const TDateTime date = EncodeDate(y, m, d), time = EncodeTime(h, n, s, ms);
    // At midnight the date is returned untouched, because -0.0 + 0.0 is +0.0 and would turn
    // 1899-12-30 into the empty date.
    return time.Value == 0.0 ? date : TDateTime(date.Value + time.Value);
}

TDateParts DecodeDate(TDateTime dt) {
    // Delphi's TDateTime before 1899-12-30 keeps the time as a positive fraction of a
    // negative day; the date is the truncated value.
    int64_t days = static_cast<int64_t>(std::trunc(dt.Value));
    // The empty value decodes as 1899-12-30 too, so a caller that must tell them apart tests
    // IsEmpty first, as DateToDbf does.
    return CivilFromDays(days - kUnixOffset);
}

TTimeParts DecodeTime(TDateTime dt) {
    // Rounding absorbs the binary error of the fraction, which truncation would show as a
    // millisecond lost.
    int64_t ms = std::llround(dt.TimeFraction() * 86400000.0);
    // A fraction just below 1 can round up to 24:00. The date is decoded separately and cannot
    // take the carry, so the time stops at 23:59:59.999.
    if (ms >= 86400000) ms = 86399999;
    TTimeParts t;
    t.Hour = static_cast<int>(ms / 3600000);
    t.Minute = static_cast<int>(ms / 60000 % 60);
    t.Second = static_cast<int>(ms / 1000 % 60);
    t.MSec = static_cast<int>(ms % 1000);
    return t;
}

int DayOfWeek(TDateTime dt) {
    // 1899-12-30 was a Saturday (7)
    int64_t d = static_cast<int64_t>(std::trunc(dt.Value));
    // d % 7 can be negative, hence the + 7; the + 6 sets the weekday of day 0. Day 0 gives 6,
    // returned as 7, and day 2 gives 1, returned as 2, a Monday.
    int r = static_cast<int>(((d % 7) + 7 + 6) % 7);  // 0 = Sunday
    return r + 1;
}

// trunc keeps the sign of -0.0, so the day 1899-12-30 does not become the empty date.
TDateTime DateOf(TDateTime dt) { return TDateTime(std::trunc(dt.Value)); }
TDateTime TimeOf(TDateTime dt) { return TDateTime(dt.TimeFraction()); }

std::string DateToDbf(TDateTime dt) {
    if (dt.IsEmpty()) return "        ";
    auto p = DecodeDate(dt);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.Year, p.Month, p.Day);
    return buf;
}

bool TryDbfToDate(std::string_view text, TDateTime& out) {
    auto t = Trim(text);
    if (t.empty()) {
        // Blank text succeeds with the empty date, so true does not mean that a date was present.
        out = TDateTime();
        return true;
    }
    int y, m, d;
    // The order matters: y, m and d are set by the ParseInt calls before IsValidDate reads them.
    if (t.size() != 8 || !ParseInt(t.substr(0, 4), y) || !ParseInt(t.substr(4, 2), m) || !ParseInt(t.substr(6, 2), d) ||
        !IsValidDate(y, m, d))
        return false;
    out = EncodeDate(y, m, d);
    return true;
}

TDateTime DbfToDate(std::string_view text) {
    TDateTime dt;
    if (!TryDbfToDate(text, dt)) throw EConvertError("'" + std::string(text) + "' is not a valid date");
    return dt;
}

std::string FormatShortDate(TDateTime dt) {
    auto p = DecodeDate(dt);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.Day, p.Month, p.Year);
    return buf;
}

bool TryParseShortDate(std::string_view text, TDateTime& out) {
    auto t = Trim(text);
    auto p1 = t.find('/');
    if (p1 == std::string_view::npos) return false;
    auto p2 = t.find('/', p1 + 1);
    if (p2 == std::string_view::npos) return false;
    int d, m, y;
    if (!ParseInt(t.substr(0, p1), d) || !ParseInt(t.substr(p1 + 1, p2 - p1 - 1), m) || !ParseInt(t.substr(p2 + 1), y))
        return false;
    auto ylen = t.size() - p2 - 1;
    // The width of the text decides, not its value: "7" and "07" give 2007, "49" 2049 and "50"
    // 1950, while "0007" stays year 7. Three digits are refused.
    if (ylen <= 2) y += y < 50 ? 2000 : 1900;  // Delphi's two-digit year window
    else if (ylen != 4) return false;
    if (!IsValidDate(y, m, d)) return false;
    out = EncodeDate(y, m, d);
    return true;
}

TDateTime ParseShortDate(std::string_view text) {
    TDateTime dt;
    if (!TryParseShortDate(text, dt)) throw EConvertError("'" + std::string(text) + "' is not a valid date");
    return dt;
}

std::string FormatTime(TDateTime dt) { return FormatDateTime("hh:nn:ss", dt); }

TDateTime ParseTime(std::string_view text) {
    auto t = Trim(text);
    // Seconds stay 0 when the text has only hours and minutes.
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t start = 0;
    while (count < 3) {
        auto p = t.find(':', start);
        auto piece = t.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start);
        // A trailing colon leaves an empty piece, which ParseInt refuses, so "9:" raises.
        if (!ParseInt(piece, parts[count])) throw EConvertError("'" + std::string(text) + "' is not a valid time");
        ++count;
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    if (count < 2) throw EConvertError("'" + std::string(text) + "' is not a valid time");
    // ParseInt checks only digits; EncodeTime refuses values out of range, such as hour 24, with
    // its own message.
    return EncodeTime(parts[0], parts[1], parts[2]);
}

std::string FormatDateTime(std::string_view fmt, TDateTime dt) {
    auto d = DecodeDate(dt);
    auto t = DecodeTime(dt);
    std::string out;
    bool afterHour = false;
    char buf[16];
    size_t i = 0;
    // Counts how often the letter c repeats from position i, in either case. The run length
    // chooses the padding, and the caller moves i past it.
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < fmt.size() && (fmt[i + n] | 0x20) == c) ++n;
        return n;
    };
    while (i < fmt.size()) {
        char c = static_cast<char>(fmt[i] | 0x20);
        // Quoted text is copied without its quotes and its letters are not read as fields. An
        // unclosed quote runs to the end of the format.
        if (fmt[i] == '"' || fmt[i] == '\'') {
            char q = fmt[i++];
            while (i < fmt.size() && fmt[i] != q) out += fmt[i++];
            ++i;
            continue;
        }
        size_t n;
        switch (c) {
        case 'y':
            n = run('y');
            if (n <= 2) std::snprintf(buf, sizeof buf, "%02d", d.Year % 100);
            else std::snprintf(buf, sizeof buf, "%04d", d.Year);
            out += buf; i += n; continue;
        case 'm':
            n = run('m');
            // An hour field sets afterHour and the next m run uses it up: in "hh:mm dd/mm" the
            // first mm is minutes, the second the month.
            if (afterHour) std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", t.Minute);
            else std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", d.Month);
            afterHour = false;
            out += buf; i += n; continue;
        case 'd':
            n = run('d');
            std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", d.Day);
            out += buf; i += n; continue;
        case 'h':
            n = run('h');
            std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", t.Hour);
            afterHour = true;
            out += buf; i += n; continue;
        case 'n':
            n = run('n');
            std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", t.Minute);
            out += buf; i += n; continue;
        case 's':
            n = run('s');
            std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", t.Second);
            out += buf; i += n; continue;
        case 'z':
            n = run('z');
            std::snprintf(buf, sizeof buf, n >= 3 ? "%03d" : "%d", t.MSec);
            out += buf; i += n; continue;
        default:
            // Appends the original character, not the case-folded c.
            out += fmt[i++];
        }
    }
    return out;
}

// Second 0 is day 25569.0, and each 86400 seconds add one day.
TDateTime FromUnixSeconds(double secs) { return TDateTime(secs / 86400.0 + kUnixOffset); }
double ToUnixSeconds(TDateTime dt) { return (dt.Value - kUnixOffset) * 86400.0; }
