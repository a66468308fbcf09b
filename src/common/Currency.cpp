/*
 * Does the heavier work of Currency: text to raw count and back, rounding, products and quotients.
 * Scaled results come back through RoundDiv128 or, when the product fits in 64 bits, through
 * RoundDivBy; both round the magnitude and restore the sign last, so the two paths agree. Checked
 * narrows wide results and raises when they do not fit. Parse and FromDouble both rely on
 * TryParse, so text and doubles share its rounding.
 */
#include "Currency.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Errors.h"

namespace {

constexpr __int128 kMax = std::numeric_limits<int64_t>::max();
constexpr __int128 kMin = std::numeric_limits<int64_t>::min();

int64_t Checked(__int128 v, const char* what) {
    if (v > kMax || v < kMin) throw EOverflow(std::string("Currency overflow in ") + what);
    return static_cast<int64_t>(v);
}

// Callers pass 4 - decimals, with decimals within 0..4, so the result runs from 1 to 10000.
constexpr int64_t Pow10(int n) {
    int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

// p / d rounded half away from zero, for a positive constant d: the 64-bit form of
// RoundDiv128 for products that fit in 64 bits (prices times quantities almost always do).
template <int64_t d>
int64_t RoundDivBy(int64_t p) {
    const bool neg = p < 0;
    // Unsigned subtraction from zero gives the magnitude of INT64_MIN too, where -p would
    // overflow.
    const uint64_t n = neg ? 0 - static_cast<uint64_t>(p) : static_cast<uint64_t>(p);
    uint64_t q = n / static_cast<uint64_t>(d);
    // With d = 10000, 15000 leaves 5000, which doubled reaches d, so 1 becomes 2; -15000 gives -2.
    if ((n % static_cast<uint64_t>(d)) * 2 >= static_cast<uint64_t>(d)) ++q;
    return neg ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

} // namespace

int64_t RoundDiv128(__int128 num, __int128 den) {
    if (den == 0) throw EConvertError("Division by zero");
    // Both within 64 bits (the least value aside, whose magnitude does not fit): the quotient
    // cannot leave the range, and a 64-bit division is many times cheaper.
    if (num > kMin && num <= kMax && den > kMin && den <= kMax) {
        const bool neg = (num < 0) != (den < 0);
        const uint64_t n = static_cast<uint64_t>(num < 0 ? -num : num);
        const uint64_t d = static_cast<uint64_t>(den < 0 ? -den : den);
        uint64_t q = n / d;
        // d is below 2^63 and the remainder below d, so the doubling fits in 64 unsigned bits.
        if ((n % d) * 2 >= d) ++q;
        return neg ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
    }
    bool neg = (num < 0) != (den < 0);
    __int128 n = num < 0 ? -num : num;
    __int128 d = den < 0 ? -den : den;
    __int128 q = n / d;
    __int128 r = n % d;
    if (r * 2 >= d) ++q;
    // The quotient can still be too large: INT64_MIN over -1 takes this path and raises EOverflow.
    return Checked(neg ? -q : q, "division");
}

Currency Currency::FromUnits(int64_t units) {
    return FromRaw(Checked(static_cast<__int128>(units) * Scale, "conversion"));
}

bool Currency::TryParse(std::string_view text, Currency& out) {
    size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    if (i == n) return false;
    bool neg = false;
    if (text[i] == '+' || text[i] == '-') {
        neg = text[i] == '-';
        ++i;
    }
    __int128 whole = 0;
    int intDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        whole = whole * 10 + (text[i] - '0');
        // Stopping here keeps a long run of digits from overflowing the 128 bits, and leaves room
        // for the multiplication by Scale below.
        if (whole > kMax) return false;
        ++i;
        ++intDigits;
    }
    __int128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (fracDigits < 4) {
                frac = frac * 10 + (text[i] - '0');
            } else if (fracDigits == 4) {
                // Only the fifth decimal decides the rounding; later ones must be digits but
                // change nothing. "2.00005" gives raw 20001.
                roundUp = text[i] >= '5';
            }
            ++fracDigits;
            ++i;
        }
    }
    // Refuses trailing text, a lone sign and a lone "."; ".5" and "5." pass.
    if (i != n || (intDigits == 0 && fracDigits == 0)) return false;
    // Fills up to four decimals: "12.5" has frac 5, which becomes 5000, for a raw 125000.
    for (int k = fracDigits; k < 4; ++k) frac *= 10;
    __int128 v = whole * Scale + frac + (roundUp ? 1 : 0);
    // The sign goes on after rounding, so halves move away from zero, and before the range check,
    // so the lowest raw value is accepted.
    if (neg) v = -v;
    if (v > kMax || v < kMin) return false;
    out = FromRaw(static_cast<int64_t>(v));
    return true;
}

Currency Currency::Parse(std::string_view text) {
    Currency c;
    if (!TryParse(text, c)) throw EConvertError("'" + std::string(text) + "' is not a valid number");
    return c;
}

Currency Currency::FromDouble(double d) {
    // 9.2e14 units are 9.2e18 raw, just inside the 64-bit range.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e14) throw EOverflow("Currency overflow in conversion");
    // Go through the shortest decimal text so 2.675 stays 2.675, not 2.67499999.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    Currency c;
    if (TryParse(buf, c)) return c;
    // For tiny values %.15g switches to exponent form, which TryParse refuses: 0.00001 prints as
    // "1e-05" and comes here to become "0.0000".
    std::snprintf(buf, sizeof buf, "%.4f", d);
    return Parse(buf);
}

std::string Currency::ToString(int decimals) const {
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    // The sign is read after rounding, so -0.004 at two decimals prints "0.00". Rounding a value
    // near the range limits can raise EOverflow.
    const int64_t rounded = Round(decimals).FValue;
    const bool neg = rounded < 0;
    // the magnitude in 64 bits: INT64_MIN's too
    const uint64_t a = neg ? 0 - static_cast<uint64_t>(rounded) : static_cast<uint64_t>(rounded);
    const uint64_t whole = a / static_cast<uint64_t>(Scale);
    const uint64_t frac = a % static_cast<uint64_t>(Scale) / static_cast<uint64_t>(Pow10(4 - decimals));
    char buf[32];
    char* p = buf;
    if (neg) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, whole).ptr;
    if (decimals > 0) {
        *p++ = '.';
        char digits[8];
        const char* end = std::to_chars(digits, digits + sizeof digits, frac).ptr;
        const int n = static_cast<int>(end - digits);
        // to_chars writes no leading zeros: 7.05 at two decimals has frac 5, padded here to "05".
        for (int k = n; k < decimals; ++k) *p++ = '0';
        for (const char* d = digits; d < end; ++d) *p++ = *d;
    }
    return std::string(buf, p);
}

Currency Currency::RoundAway(int decimals) const {
    if (decimals < 0) decimals = 0;
    const int64_t step = Pow10(4 - decimals);
    if (FValue % step == 0) return *this;   // already at those decimals
    // Rounds to a count of steps and scales back: raw 12350 at two decimals has step 100, so 123.5
    // becomes 124 and the result 12400.
    return FromRaw(Checked(static_cast<__int128>(RoundDiv128(FValue, step)) * step, "rounding"));
}

void Currency::Overflow(const char* what) { throw EOverflow(std::string("Currency overflow in ") + what); }

Currency Currency::operator*(Currency o) const {
    int64_t p;
    // Both factors carry Scale, so one must be divided out: 2.5 * 1.5 is 25000 * 15000 / 10000 =
    // 37500.
    if (!__builtin_mul_overflow(FValue, o.FValue, &p)) return FromRaw(RoundDivBy<Scale>(p));
    return FromRaw(RoundDiv128(static_cast<__int128>(FValue) * o.FValue, Scale));
}
Currency Currency::operator/(Currency o) const {
    if (o.FValue == 0) throw EConvertError("Division by zero");
    // Scaling the numerator first keeps four decimals: 1 / 3 is 100000000 / 30000, raw 3333.
    return FromRaw(RoundDiv128(static_cast<__int128>(FValue) * Scale, o.FValue));
}
Currency Currency::operator*(int64_t n) const {
    // n is a plain count without Scale, so nothing is divided out or rounded.
    return FromRaw(Checked(static_cast<__int128>(FValue) * n, "multiplication"));
}
Currency Currency::operator/(int64_t n) const { return FromRaw(RoundDiv128(FValue, n)); }

Currency Currency::MulDiv(Currency num, Currency den) const {
    if (den.FValue == 0) throw EConvertError("Division by zero");
    // Rounds once, at the end: 10 * 2 / 3 gives 6.6667, where rounding 2 / 3 to 0.6667 first would
    // give 6.6670.
    return FromRaw(RoundDiv128(static_cast<__int128>(FValue) * num.FValue, den.FValue));
}

Currency Currency::Percent(Currency pct) const {
    int64_t p;
    // The divisor removes both the percent and the Scale of pct: 10% of 50 is 500000 * 100000 /
    // 1000000, raw 50000.
    if (!__builtin_mul_overflow(FValue, pct.FValue, &p)) return FromRaw(RoundDivBy<100 * Scale>(p));
    return FromRaw(RoundDiv128(static_cast<__int128>(FValue) * pct.FValue, static_cast<__int128>(100) * Scale));
}

std::string to_string(Currency c) { return c.ToString(4); }
