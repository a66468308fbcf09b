/*
 * Builds text from a Delphi-style pattern and a list of typed arguments. Format walks the pattern
 * once and takes the arguments strictly from left to right, including those for "*" widths and
 * precisions. Decimal values become digit strings in FromCurrency or FromDouble and are then
 * rounded and punctuated by FixedText; money at up to four plain decimals takes the integer route
 * through FixedMoney, which has to give the same text. Separators and the currency symbol come
 * from the global FormatSettings, so changing it affects later calls, and a mismatch between
 * pattern and argument ends in EConvertError.
 */
#include "Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Errors.h"

TFormatSettings FormatSettings;

namespace {

constexpr int kMaxPrecision = 18;

// An unsigned decimal number as its whole digits and fraction digits.
struct TDecimal {
    bool Negative = false;
    std::string Whole;   // at least "0"
    std::string Frac;
};

TDecimal FromCurrency(Currency v) {
    TDecimal d;
    const int64_t raw = v.Raw();
    d.Negative = raw < 0;
    const uint64_t a = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);   // INT64_MIN's too
    d.Whole = std::to_string(a / static_cast<uint64_t>(Currency::Scale));
    unsigned frac = static_cast<unsigned>(a % static_cast<uint64_t>(Currency::Scale));
    d.Frac.assign(4, '0');
    // Filled from the right so that leading zeros stay: a remainder of 50 becomes "0050".
    for (int k = 3; k >= 0; --k, frac /= 10) d.Frac[static_cast<size_t>(k)] = static_cast<char>('0' + frac % 10);
    return d;
}

// The shortest decimal text that reads back as the same double, so 2.675 is taken as
// the 2.675 it was written as, not as 2.67499999999999982.
TDecimal FromDouble(double v) {
    TDecimal d;
    d.Negative = std::signbit(v);
    double a = std::fabs(v);
    char buf[64];
    // Tries 15, 16 and then 17 significant digits. Seventeen are enough for a finite double to
    // read back exactly, so the last try needs no check after the loop.
    for (int p = 14; p <= 16; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p, a);
        if (std::strtod(buf, nullptr) == a) break;
    }
    // buf: "D.DDDDe+XX"
    std::string text(buf);
    size_t e = text.find('e');
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    int exp = std::atoi(text.c_str() + e + 1);
    // The point sits exp + 1 digits in. 2.675 has exponent 0 and splits after the 2; 0.05 has
    // exponent -2, so point is -1 and one zero goes in front of the digits 500..., giving the
    // fraction 0500...
    int point = exp + 1;   // digits before the decimal point
    if (point <= 0) {
        d.Whole.assign(1, '0');   // not = "0": GCC 12 -Wrestrict false positive
        d.Frac = std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point >= static_cast<int>(digits.size())) {
        // 1e20 has 15 digits and its point at 21, so six zeros fill the gap and no fraction is
        // left.
        d.Whole = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        d.Whole = digits.substr(0, static_cast<size_t>(point));
        d.Frac = digits.substr(static_cast<size_t>(point));
    }
    return d;
}

// Rounds to prec fraction digits, halves away from zero (the sign is kept apart, so the
// decimal text decides alone).
void RoundDecimal(TDecimal& d, int prec) {
    if (static_cast<int>(d.Frac.size()) <= prec) {
        d.Frac.append(static_cast<size_t>(prec) - d.Frac.size(), '0');
        return;
    }
    // The first dropped digit decides alone: with halves going away from zero, the digits after it
    // cannot change the outcome.
    bool up = d.Frac[static_cast<size_t>(prec)] >= '5';
    d.Frac.resize(static_cast<size_t>(prec));
    if (!up) return;
    // Whole and fraction are joined so that a carry can cross the point: 9.995 at two places
    // becomes "999", rolls over to "000", gains a leading 1 and is split again into "10" and "00".
    std::string all = d.Whole + d.Frac;
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[static_cast<size_t>(i)] == '9') all[static_cast<size_t>(i--)] = '0';
    if (i < 0) all.insert(all.begin(), '1');
    else ++all[static_cast<size_t>(i)];
    d.Whole = all.substr(0, all.size() - d.Frac.size());
    d.Frac = all.substr(d.Whole.size());
}

std::string Group(const std::string& whole, char sep) {
    std::string out;
    size_t n = whole.size();
    for (size_t i = 0; i < n; ++i) {
        // A separator goes where a multiple of three digits is left: 1234567 gets one before the 2
        // and one before the 5.
        if (i > 0 && (n - i) % 3 == 0) out += sep;
        out += whole[i];
    }
    return out;
}

// The unsigned text and whether it is below zero once rounded ("-0.00" is never shown).
std::string FixedText(TDecimal d, int prec, bool thousands, bool& negative) {
    RoundDecimal(d, prec);
    bool allZero = d.Whole.find_first_not_of('0') == std::string::npos && d.Frac.find_first_not_of('0') == std::string::npos;
    // Judged after rounding, so -0.004 at two places loses its sign while -0.005 gives -0.01.
    negative = d.Negative && !allZero;
    std::string s = thousands ? Group(d.Whole, FormatSettings.ThousandSeparator) : d.Whole;
    if (prec > 0) {
        s += FormatSettings.DecimalSeparator;
        s += d.Frac;
    }
    return s;
}

// A money value at 0 to 4 decimals without grouping, the common case of a report's line,
// worked in whole numbers: the same text as FixedText (halves away from zero, "-0.00" never
// shown) without the decimal strings.
std::string FixedMoney(Currency v, int prec) {
    static constexpr uint64_t kTen[] = {1, 10, 100, 1000, 10000};
    const int64_t raw = v.Raw();
    const uint64_t a = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    // prec must lie within 0 to 4 or the index leaves the table; both callers check this first.
    const uint64_t scale = kTen[4 - prec];
    // 2.675 is 26750 in raw units; at two places that is 267 with 50 left over, which rounds to
    // 268. The test scale > 1 matters at four places, where the remainder 0 >= 0 would otherwise
    // add one to each value.
    const uint64_t rounded = a / scale + (a % scale >= scale / 2 && scale > 1 ? 1 : 0);
    char buf[32];
    char* end = buf + sizeof buf;
    char* at = end;
    uint64_t whole = rounded / kTen[prec], frac = rounded % kTen[prec];
    // Digits come out lowest first, hence the buffer is filled backwards from its end; the fixed
    // count of steps keeps the leading zeros of the fraction.
    for (int k = 0; k < prec; ++k, frac /= 10) *--at = static_cast<char>('0' + frac % 10);
    if (prec > 0) *--at = FormatSettings.DecimalSeparator;
    do {
        *--at = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (raw < 0 && rounded != 0) *--at = '-';
    return std::string(at, end);
}

// Being noreturn, it can stand as the last branch of a type check with nothing to return or assign
// after it.
[[noreturn]] void Invalid(std::string_view fmt) {
    throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

} // namespace

std::string FormatFixed(Currency value, int decimals, bool thousands) {
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxPrecision) decimals = kMaxPrecision;
    if (!thousands && decimals <= 4) return FixedMoney(value, decimals);
    bool neg = false;
    std::string s = FixedText(FromCurrency(value), decimals, thousands, neg);
    return neg ? "-" + s : s;
}

std::string Format(std::string_view fmt, std::initializer_list<TFormatArg> args) {
    std::string out;
    const TFormatArg* next = args.begin();
    auto take = [&]() -> const TFormatArg& {
        if (next == args.end()) throw EConvertError("No argument for format '" + std::string(fmt) + "'");
        return *next++;
    };
    auto takeInt = [&]() -> int {
        const TFormatArg& a = take();
        if (a.Kind() != TFormatArg::TKind::Int) Invalid(fmt);
        return static_cast<int>(a.Int());
    };

    size_t i = 0, n = fmt.size();
    while (i < n) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (++i >= n) Invalid(fmt);
        if (fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool left = false;
        if (fmt[i] == '-') {
            left = true;
            ++i;
        }
        int width = -1;
        if (i < n && fmt[i] == '*') {
            // The width argument is taken before the precision and the value, so "%*.*f" expects
            // them in that order.
            width = takeInt();
            ++i;
        } else {
            while (i < n && fmt[i] >= '0' && fmt[i] <= '9') width = (width < 0 ? 0 : width * 10) + (fmt[i++] - '0');
        }
        int prec = -1;
        if (i < n && fmt[i] == '.') {
            ++i;
            if (i < n && fmt[i] == '*') {
                prec = takeInt();
                ++i;
            } else {
                prec = 0;
                while (i < n && fmt[i] >= '0' && fmt[i] <= '9') prec = prec * 10 + (fmt[i++] - '0');
            }
            // A negative precision from "*" counts as none given, which brings back the default of
            // the type.
            if (prec < 0) prec = -1;
        }
        if (i >= n) Invalid(fmt);
        char type = static_cast<char>(fmt[i] | 0x20);   // Delphi takes either case
        ++i;
        // Bounds the padding that a pattern or a "*" argument can ask for.
        if (width > 4096 || prec > 4096) Invalid(fmt);

        const TFormatArg& a = take();
        std::string text;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            if (a.Kind() != TFormatArg::TKind::Int) Invalid(fmt);
            int64_t v = a.Int();
            if (type == 'u' && v < 0) Invalid(fmt);
            bool neg = v < 0;
            unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            char buf[32];
            std::snprintf(buf, sizeof buf, type == 'x' ? "%llX" : "%llu", mag);
            std::string digits = buf;
            // Precision is a minimum count of digits: 7 with "%.3d" gives "007". The sign is added
            // afterwards and does not count.
            if (prec > static_cast<int>(digits.size())) digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
            text = (neg ? "-" : "") + digits;
            break;
        }
        case 'f':
        case 'n':
        case 'm': {
            if (type == 'f' && a.Kind() == TFormatArg::TKind::Money && prec >= 0 && prec <= 4) {
                text = FixedMoney(a.Money(), prec);
                break;
            }
            TDecimal d;
            if (a.Kind() == TFormatArg::TKind::Money) d = FromCurrency(a.Money());
            else if (a.Kind() == TFormatArg::TKind::Float) {
                // Infinity and NaN have no digits for FromDouble to split, so they get fixed words
                // here; the width still applies to them.
                if (!std::isfinite(a.Float())) {
                    text = std::isnan(a.Float()) ? "NAN" : (a.Float() < 0 ? "-INF" : "INF");
                    break;
                }
                d = FromDouble(a.Float());
            } else Invalid(fmt);
            int p = prec >= 0 ? prec : (type == 'm' ? FormatSettings.CurrencyDecimals : 2);
            if (p > kMaxPrecision) p = kMaxPrecision;
            bool neg = false;
            std::string body = FixedText(d, p, type != 'f', neg);
            if (type == 'm') body = FormatSettings.CurrencyString + body;
            // The sign goes on last, so it stands in front of the currency symbol, as in "-$5.00".
            text = neg ? "-" + body : body;
            break;
        }
        case 'g': {
            // General: the shortest text of the value, without trailing zeros.
            if (a.Kind() == TFormatArg::TKind::Int) text = std::to_string(a.Int());
            else if (a.Kind() == TFormatArg::TKind::Money) {
                bool neg = false;
                text = FixedText(FromCurrency(a.Money()), 4, false, neg);
                if (text.find('.') != std::string::npos) {
                    while (text.back() == '0') text.pop_back();
                    if (text.back() == '.') text.pop_back();
                }
                if (neg && text != "0") text = "-" + text;
            } else if (a.Kind() == TFormatArg::TKind::Float) {
                char buf[64];
                // Fifteen significant digits hide binary noise: the sum of 0.1 and 0.2 prints as
                // 0.3.
                std::snprintf(buf, sizeof buf, "%.15g", a.Float());
                text = buf;
            } else Invalid(fmt);
            break;
        }
        case 's': {
            if (a.Kind() != TFormatArg::TKind::Text) Invalid(fmt);
            std::string_view s = a.Text();
            if (prec >= 0 && static_cast<size_t>(prec) < s.size()) s = s.substr(0, static_cast<size_t>(prec));
            text = s;
            break;
        }
        default:
            Invalid(fmt);
        }
        // Text already as long as the width stays whole. An absent width is -1, so it adds
        // nothing, and neither does a negative one from "*".
        if (width > static_cast<int>(text.size())) {
            std::string pad(static_cast<size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}
