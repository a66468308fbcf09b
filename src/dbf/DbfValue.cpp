/*
 * Converts between the raw bytes of a record's fields and C++ values, keeping no state of its own.
 * Number reading trims the padding, takes empty text or text with a star as zero, and returns
 * whether the rest parsed. Number writing makes text, rounds or pads its decimals and hands it to
 * Place, which right-aligns it or refuses it whole. Doubles pass through ShortestText and
 * RoundDecimalText, so rounding works on decimal digits and not on binary fractions.
 */
#include "DbfValue.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace dbfvalue {

// NUL bytes count as padding on the right. The result points into the caller's buffer and lives no
// longer than that.
std::string_view TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return s.substr(0, n);
}

std::string_view Trim(std::string_view s) {
    s = TrimRight(s);
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

bool IsBlank(std::string_view raw) {
    for (char c : raw)
        if (c != ' ' && c != '\0') return false;
    return true;
}

bool IsEmptyDate(std::string_view raw) {
    for (char c : raw)
        if (c != ' ' && c != '\0' && c != '0') return false;
    return true;
}

static bool IsOverflowMark(std::string_view t) { return !t.empty() && t.find('*') != std::string_view::npos; }

bool TryParseCurrency(std::string_view raw, Currency& out) {
    // The form numeric fields are written in first: leading blanks, an optional minus, up to
    // 14 whole digits, a point and up to 4 decimals, nothing after. Anything else (trailing
    // blanks, more decimals, stars) takes the full road below.
    {
        const char *p = raw.data(), *e = p + raw.size();
        for (uint64_t w; e - p >= 8 && (std::memcpy(&w, p, 8), w == 0x2020202020202020ull);) p += 8;   // 8 blanks a step
        while (p < e && *p == ' ') ++p;
        const bool neg = p < e && *p == '-';
        p += neg;
        int64_t v = 0;
        int whole = 0, decimals = 0;
        for (; p < e && static_cast<unsigned>(*p - '0') < 10 && whole < 14; ++p, ++whole) v = v * 10 + (*p - '0');
        if (p < e && *p == '.')
            for (++p; p < e && static_cast<unsigned>(*p - '0') < 10 && decimals < 4; ++p, ++decimals)
                v = v * 10 + (*p - '0');
        // Digits left over, such as a fifth decimal or a fifteenth whole digit, keep p short of e
        // and send the text to the slower path with out still unset.
        if (p == e && whole + decimals > 0) {
            static constexpr int64_t kScaleUp[5] = {10000, 1000, 100, 10, 1};
            // v holds the digits without their point, so the factor depends on the decimals read:
            // "12.5" gives 125, times 1000 is 125000, or 12.5 in ten-thousandths. At most 18
            // digits result, which fit in 64 bits.
            v *= kScaleUp[decimals];
            out = Currency::FromRaw(neg ? -v : v);
            return true;
        }
    }
    std::string_view t = Trim(raw);
    // a number too wide for its field, written as stars, reads as 0 (a star is no digit, so
    // only text that does not parse is looked at for one)
    auto notNumber = [&] {
        if (!IsOverflowMark(t)) return false;
        out = Currency();
        return true;
    };
    if (t.empty()) {
        out = Currency();
        return true;
    }
    size_t i = 0;
    bool neg = false;
    if (t[i] == '-' || t[i] == '+') {
        neg = t[i] == '-';
        ++i;
        while (i < t.size() && t[i] == ' ') ++i;  // "- 5" as some writers pad
    }
    // The first 14 whole digits fit in 64 bits with the fraction's scale: no 128-bit steps
    // or overflow checks for them.
    int64_t head = 0;
    int headDigits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9' && headDigits < 14; ++i, ++headDigits) head = head * 10 + (t[i] - '0');
    __int128 whole = head;
    int64_t frac = 0;
    int fracDigits = 0;
    bool roundUp = false, any = headDigits > 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        whole = whole * 10 + (t[i] - '0');
        // Tested after each digit, so whole cannot outgrow 128 bits however long the text is.
        if (whole > static_cast<__int128>(INT64_MAX / Currency::Scale)) return notNumber();
        any = true;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, any = true) {
            // Four decimals are kept and the fifth alone decides the rounding; later digits are
            // passed over. "1.23456" leaves frac 2345 and roundUp set, which gives 1.2346.
            if (fracDigits < 4) {
                frac = frac * 10 + (t[i] - '0');
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = t[i] >= '5';
                ++fracDigits;
            }
        }
    }
    if (!any || i != t.size()) return notNumber();
    for (int k = std::min(fracDigits, 4); k < 4; ++k) frac *= 10;
    // The sum is made on the magnitude and the sign put on last, so halves move away from zero on
    // both sides. The fraction can still push a whole part at its limit past INT64_MAX.
    __int128 raw128 = whole * Currency::Scale + frac + (roundUp ? 1 : 0);
    if (raw128 > INT64_MAX) return false;
    int64_t v = static_cast<int64_t>(raw128);
    out = Currency::FromRaw(neg ? -v : v);
    return true;
}

bool TryParseDouble(std::string_view raw, double& out) {
    std::string_view t = Trim(raw);
    if (t.empty() || IsOverflowMark(t)) {
        out = 0;
        return true;
    }
    if (t[0] == '+') t.remove_prefix(1);
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    // Stopping early, as at the second point of "1.2.3", is a failure even though out already
    // holds the 1.2 read so far.
    return ec == std::errc() && p == t.data() + t.size();
}

bool ParseLogical(std::string_view raw) {
    if (raw.empty()) return false;
    char c = raw[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// Right-aligns text into a field; false when it does not fit.
static bool Place(std::string_view text, int width, char* dst) {
    if (static_cast<int>(text.size()) > width) return false;
    size_t pad = static_cast<size_t>(width) - text.size();
    std::memset(dst, ' ', pad);
    std::memcpy(dst + pad, text.data(), text.size());
    return true;
}

std::string RoundDecimalText(std::string_view text, int decimals) {
    bool neg = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        neg = text[0] == '-';
        text.remove_prefix(1);
    }
    std::string intPart, fracPart;
    size_t dot = text.find('.');
    intPart = std::string(text.substr(0, dot));
    if (dot != std::string_view::npos) fracPart = std::string(text.substr(dot + 1));
    if (intPart.empty()) intPart = "0";
    // Needs decimals of zero or more. The first dropped digit decides: "-1.005" to 2 decimals
    // drops a 5, so the digits 100 become 101 and the result is -1.01.
    bool up = static_cast<int>(fracPart.size()) > decimals && fracPart[decimals] >= '5';
    fracPart.resize(decimals, '0');
    std::string digits = intPart + fracPart;
    if (up) {
        // The carry runs left through nines and may add a digit at the front: "9.995" to 2
        // decimals goes 999, 000, 1000, and since intLen is counted from the end this reads 10.00.
        int k = static_cast<int>(digits.size()) - 1;
        while (k >= 0 && digits[k] == '9') digits[k--] = '0';
        if (k < 0) digits.insert(digits.begin(), '1');
        else ++digits[k];
    }
    size_t intLen = digits.size() - decimals;
    size_t firstNonZero = 0;
    while (firstNonZero + 1 < intLen && digits[firstNonZero] == '0') ++firstNonZero;
    std::string out = digits.substr(firstNonZero, intLen - firstNonZero);
    if (decimals > 0) out += "." + digits.substr(intLen);
    // Tested after rounding, so "-0.004" to 2 decimals loses its sign along with its digits.
    bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (neg && !zero) out.insert(out.begin(), '-');
    return out;
}

std::string ShortestText(double v) {
    char buf[400];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buf, p);
}

bool FormatCurrency(Currency v, int width, int decimals, char* dst) {
    std::string text;
    if (decimals <= 4) {
        text = v.ToString(decimals);
    } else {
        text = v.ToString(4);
        text.append(static_cast<size_t>(decimals - 4), '0');
    }
    return Place(text, width, dst);
}

bool FormatDouble(double v, int width, int decimals, char* dst) {
    if (!std::isfinite(v)) return false;
    if (std::fabs(v) >= 1e21) return false;  // wider than any field
    // The double nearest 1.005 lies a little below it, but its shortest text is "1.005", so two
    // decimals give 1.01.
    return Place(RoundDecimalText(ShortestText(v), decimals), width, dst);
}

bool FormatInteger(int64_t v, int width, int decimals, char* dst) {
    char buf[48];
    auto [p, ec] = std::to_chars(buf, buf + 24, v);
    (void)ec;
    if (decimals > 0) {
        *p++ = '.';
        for (int i = 0; i < decimals && p < buf + sizeof buf; ++i) *p++ = '0';
    }
    return Place(std::string_view(buf, static_cast<size_t>(p - buf)), width, dst);
}

} // namespace dbfvalue
