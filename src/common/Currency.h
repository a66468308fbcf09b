#pragma once
// Money, quantities and percentages: a signed 64-bit count of 1/10000 units.
// Products and quotients use 128-bit intermediates (64-bit ones when the product fits)
// and round half away from zero;
// anything that leaves the 64-bit range raises EOverflow instead of wrapping.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    // Whole units (Currency(12) is 12.0000).
    constexpr Currency(int units) : FValue(static_cast<int64_t>(units) * Scale) {}

    static constexpr Currency FromRaw(int64_t raw) { Currency c; c.FValue = raw; return c; }
    static Currency FromUnits(int64_t units);          // checked
    // Exact decimal text: "12.5", "-0.0001", "+3", " 7.25 ". More than four decimals
    // are rounded half away from zero. Anything else raises EConvertError.
    static Currency Parse(std::string_view text);
    static bool TryParse(std::string_view text, Currency& out);
    // From a double (DBF numbers that arrive as floating point, a scale reading):
    // rounded to the nearest 1/10000, half away from zero on the decimal text.
    static Currency FromDouble(double d);

    constexpr int64_t Raw() const { return FValue; }
    double ToDouble() const { return static_cast<double>(FValue) / Scale; }
    // Whole units, truncated toward zero.
    constexpr int64_t Trunc() const { return FValue / Scale; }

    // Text with the given number of decimals (0..4), rounded half away from zero, "." as
    // the decimal point, "-" for negatives and never "-0.00".
    std::string ToString(int decimals = 4) const;

    // Rounded to n decimals (0..4), halves away from zero.
    Currency Round(int decimals) const { return AtDecimals(decimals) ? *this : RoundAway(decimals); }

    // Sums and negation are inline (a report adds up every row of a history); what leaves
    // the range still raises.
    Currency operator-() const {
        if (FValue == INT64_MIN) Overflow("negation");
        return FromRaw(-FValue);
    }
    Currency operator+(Currency o) const {
        int64_t r;
        if (__builtin_add_overflow(FValue, o.FValue, &r)) Overflow("addition");
        return FromRaw(r);
    }
    Currency operator-(Currency o) const {
        int64_t r;
        if (__builtin_sub_overflow(FValue, o.FValue, &r)) Overflow("subtraction");
        return FromRaw(r);
    }
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    // Money times a quantity or rate held as Currency: (a * b) / 10000, rounded.
    Currency operator*(Currency o) const;
    // Money divided by a quantity or rate: (a * 10000) / b, rounded. Division by zero raises.
    Currency operator/(Currency o) const;
    Currency operator*(int64_t n) const;
    Currency operator/(int64_t n) const;   // rounded
    Currency& operator*=(Currency o) { return *this = *this * o; }
    Currency& operator/=(Currency o) { return *this = *this / o; }

    // value * num / den in one step with a 128-bit intermediate, rounded.
    Currency MulDiv(Currency num, Currency den) const;
    // Percent of this value: this * pct / 100, rounded.
    Currency Percent(Currency pct) const;

    constexpr bool IsZero() const { return FValue == 0; }
    constexpr Currency Abs() const { return FValue < 0 ? FromRaw(-FValue) : *this; }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;

private:
    // Whether the value has no digit past n decimals; each divisor a constant, so no division.
    constexpr bool AtDecimals(int decimals) const {
        switch (decimals) {
        case 0: return FValue % 10000 == 0;
        case 1: return FValue % 1000 == 0;
        case 2: return FValue % 100 == 0;
        case 3: return FValue % 10 == 0;
        default: return decimals > 3;
        }
    }
    Currency RoundAway(int decimals) const;
    [[noreturn]] static void Overflow(const char* what);
    int64_t FValue = 0;
};

// Rounds a 128-bit numerator over a positive or negative denominator, half away from zero.
int64_t RoundDiv128(__int128 num, __int128 den);

std::string to_string(Currency c);
