#include "common/CardMask.h"

#include <vector>

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
unsigned char Byte(const std::string& s, size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The bytes of the digit at s[k]: 1 for 0-9, 3 for a fullwidth digit (U+FF10-U+FF19) in
// UTF-8; 0 when none stands there.
size_t DigitAt(const std::string& s, size_t k) {
    const unsigned char c = Byte(s, k);
    if (c >= '0' && c <= '9') return 1;
    if (c == 0xEF && Byte(s, k + 1) == 0xBC && Byte(s, k + 2) >= 0x90 && Byte(s, k + 2) <= 0x99) return 3;
    return 0;
}
int DigitValue(const std::string& s, size_t k) { return Byte(s, k) < 0x80 ? s[k] - '0' : Byte(s, k + 2) - 0x90; }
// Whether a digit ends at s[k] (its last byte).
bool DigitEndsAt(const std::string& s, size_t k) { return Digit(s[k]) || (k >= 2 && DigitAt(s, k - 2) == 3); }
// The digit of n bytes at s[k] made "*" (a fullwidth digit a fullwidth "*"): the length kept.
void MaskDigit(std::string& s, size_t k, size_t n) {
    if (n == 1) s[k] = '*';
    else s.replace(k, 3, "\xEF\xBC\x8A");
}
// The digits of s in ASCII, fullwidth ones too.
std::string DigitsOf(const std::string& s) {
    std::string digits;
    for (size_t k = 0, n; k < s.size(); k += n ? n : 1)
        if ((n = DigitAt(s, k)) > 0) digits += static_cast<char>('0' + DigitValue(s, k));
    return digits;
}

// Whether s holds Word (small letters) at k, in any case.
bool WordAt(const std::string& s, size_t k, const char* Word) {
    for (; *Word; ++Word, ++k)
        if (k >= s.size() || Lower(s[k]) != *Word) return false;
    return true;
}

// The bytes of the separator that stands at s[k] between groups of a card number; 0 when
// none. Blanks, line breaks and ASCII punctuation; the no-break space (0xA0), dashes (0x96,
// 0x97), soft hyphen (0xAD), bullet (0x95), ellipsis (0x85, next line in Latin-1), middle
// dot (0xB7) and the protocol's 0xA6 of cp1252; cp437's no-break space (0xFF) and dots
// (0xF9, 0xFA); and in UTF-8 the no-break space, soft hyphen, middle dot and next line, the
// spaces, dashes, bullets, dot leaders, ellipsis and line breaks of U+2000-U+202F, the minus
// sign and the dot operators, the ideographic space, comma, full stop and middle dots, the
// small and halfwidth dashes, stops and commas, the byte-order mark and the fullwidth forms
// of ASCII punctuation.
size_t SeparatorAt(const std::string& s, size_t k) {
    const unsigned char c = Byte(s, k);
    if (Blank(static_cast<char>(c)) || (c > ' ' && c < 0x7F && !Digit(static_cast<char>(c)) &&
                                        !((c | 0x20) >= 'a' && (c | 0x20) <= 'z')))
        return 1;
    const unsigned char c1 = Byte(s, k + 1), c2 = Byte(s, k + 2);
    if (c == 0xC2 && (c1 == 0xA0 || c1 == 0xAD || c1 == 0xB7 || c1 == 0x85)) return 2;
    if (c == 0xE2 && c1 == 0x80 &&
        ((c2 >= 0x80 && c2 <= 0x95) || c2 == 0xA2 || (c2 >= 0xA4 && c2 <= 0xA9) || c2 == 0xAF))
        return 3;
    if (c == 0xE2 && ((c1 == 0x81 && (c2 == 0x9F || c2 == 0xA0)) || (c1 == 0x88 && (c2 == 0x92 || c2 == 0x99)) ||
                      (c1 == 0x8B && c2 == 0x85)))
        return 3;
    if (c == 0xE3 && ((c1 == 0x80 && c2 >= 0x80 && c2 <= 0x82) || (c1 == 0x83 && c2 == 0xBB))) return 3;
    if (c == 0xEF && ((c1 == 0xBB && c2 == 0xBF) || (c1 == 0xBD && (c2 == 0xA1 || c2 == 0xA4 || c2 == 0xA5)) ||
                      (c1 == 0xB9 && (c2 == 0x98 || c2 == 0xA3))))
        return 3;
    // fullwidth ! to /, : to @, [ to ` and { to ~
    if (c == 0xEF && ((c1 == 0xBC && ((c2 >= 0x81 && c2 <= 0x8F) || (c2 >= 0x9A && c2 <= 0xA0) || c2 >= 0xBB)) ||
                      (c1 == 0xBD && (c2 == 0x80 || (c2 >= 0x9B && c2 <= 0x9E)))))
        return 3;
    if (c == 0x85 || c == 0xA0 || c == 0xA6 || c == 0x95 || c == 0x96 || c == 0x97 || c == 0xAD || c == 0xB7 || c == 0xF9 ||
        c == 0xFA || c == 0xFF)
        return 1;
    return 0;
}

// Whether s[k] is the last byte of a separator.
bool SeparatorEndsAt(const std::string& s, size_t k) {
    return SeparatorAt(s, k) == 1 || (k >= 1 && SeparatorAt(s, k - 1) == 2) || (k >= 2 && SeparatorAt(s, k - 2) == 3);
}

// The check digit every card number carries over the digits v[b, e); other long numbers
// (references, stamps) mostly fail it and stay readable in the logs.
bool Luhn(const std::vector<int>& v, size_t b, size_t e) {
    int sum = 0, n = 0;
    for (size_t k = e; k-- > b;) {
        int d = v[k];
        if (n++ % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

// Whether some 13 to 19 digits in a row of v[b, e) pass the check digit: card numbers run
// together, whose borders cannot be told.
bool HoldsCardNumber(const std::vector<int>& v, size_t b, size_t e) {
    // sums of the digits as they count at an even and at an odd place from a window's
    // right end, by the parity of their own place: each window is then checked at once
    std::vector<int> plain[2], doubled[2];
    for (auto* x : {&plain[0], &plain[1], &doubled[0], &doubled[1]}) x->push_back(0);
    size_t n = 0;
    for (size_t k = b; k < e; ++k) {
        const int d = v[k], dd = d * 2 > 9 ? d * 2 - 9 : d * 2;
        for (int p = 0; p < 2; ++p) {
            plain[p].push_back(plain[p].back() + (static_cast<int>(n % 2) == p ? d : 0));
            doubled[p].push_back(doubled[p].back() + (static_cast<int>(n % 2) == p ? dd : 0));
        }
        ++n;
    }
    for (size_t len = 13; len <= 19; ++len)
        for (size_t at = 0; at + len <= n; ++at) {
            // the last digit of the window counts plain, so do those of its place's parity
            const int p = static_cast<int>((at + len - 1) % 2);
            const int sum = plain[p][at + len] - plain[p][at] + doubled[1 - p][at + len] - doubled[1 - p][at];
            if (sum % 10 == 0) return true;
        }
    return false;
}

// A group of digits: its bytes [Begin, End) and its digits' values v[First, Last).
struct TGroup {
    size_t Begin, End, First, Last;
    bool Card = false;
    size_t Digits() const { return Last - First; }
};

// Where card numbers stand in s: [begin, end) of each stretch of groups to be masked.
std::vector<std::pair<size_t, size_t>> CardRuns(const std::string& s) {
    std::vector<std::pair<size_t, size_t>> runs;
    std::vector<TGroup> g;
    std::vector<int> v;   // the values of the run's digits
    const auto group = [&](size_t k) {
        TGroup x{k, k, v.size(), v.size()};
        for (size_t n; (n = DigitAt(s, x.End)) > 0; x.End += n) v.push_back(DigitValue(s, x.End));
        x.Last = v.size();
        return x;
    };
    size_t i = 0;
    while (i < s.size()) {
        if (!DigitAt(s, i)) {
            ++i;
            continue;
        }
        // the groups of one run: further groups join only when both sides have three
        // digits or more
        g.clear();
        v.clear();
        g.push_back(group(i));
        while (g.back().Digits() >= 3) {
            size_t k = g.back().End;
            for (size_t len; (len = SeparatorAt(s, k)) > 0;) k += len;
            if (k == g.back().End || !DigitAt(s, k)) break;
            const TGroup next = group(k);
            if (next.Digits() < 3) {
                v.resize(next.First);
                break;
            }
            g.push_back(next);
        }
        // every stretch of whole groups of 13 to 19 digits that passes the check digit
        for (size_t a = 0; a < g.size(); ++a) {
            size_t digits = 0;
            for (size_t b = a; b < g.size() && (digits += g[b].Digits()) <= 19; ++b)
                if (digits >= 13 && Luhn(v, g[a].First, g[b].Last))
                    for (size_t m = a; m <= b; ++m) g[m].Card = true;
        }
        // groups left between them, longer than a card number, that hold one anywhere
        for (size_t a = 0; a < g.size();) {
            if (g[a].Card) {
                ++a;
                continue;
            }
            size_t b = a, digits = 0;
            for (; b < g.size() && !g[b].Card; ++b) digits += g[b].Digits();
            if (digits > 19 && HoldsCardNumber(v, g[a].First, g[b - 1].Last))
                for (size_t m = a; m < b; ++m) g[m].Card = true;
            a = b;
        }
        for (size_t a = 0; a < g.size();) {
            if (!g[a].Card) {
                ++a;
                continue;
            }
            size_t b = a;
            while (b + 1 < g.size() && g[b + 1].Card) ++b;
            runs.emplace_back(g[a].Begin, g[b].End);
            a = b + 1;
        }
        i = g.back().End;
    }
    return runs;
}

// Stretches of track data, [begin, end): "%B" up to "?" (with it) or a line break, and
// ";" with 6 to 19 digits and "=" likewise. InTrack: s begins inside track data opened
// before it. Open: where the track data still open at the end of s began (-1: before s),
// or s.size() when none is open.
std::vector<std::pair<size_t, size_t>> TrackRuns(const std::string& s, bool InTrack, long& Open) {
    std::vector<std::pair<size_t, size_t>> runs;
    Open = static_cast<long>(s.size());
    auto close = [&](size_t from, size_t begin, long open) {
        const size_t e = s.find_first_of("?\r\n", from);
        if (e == std::string::npos) {
            runs.emplace_back(begin, s.size());
            Open = open;
            return s.size();
        }
        const size_t stop = s[e] == '?' ? e + 1 : e;
        runs.emplace_back(begin, stop);
        return stop;
    };
    size_t k = InTrack ? close(0, 0, -1) : 0;
    while (k < s.size()) {
        if (s[k] == '%' && Byte(s, k + 1) == 'B') {
            k = close(k + 2, k, static_cast<long>(k));
            continue;
        }
        if (s[k] == ';') {
            size_t e = k + 1;
            while (e < s.size() && Digit(s[e])) ++e;
            if (e - k - 1 >= 6 && e - k - 1 <= 19 && Byte(s, e) == '=') {
                k = close(e + 1, k, static_cast<long>(k));
                continue;
            }
            k = e > k + 1 ? e : k + 1;
            continue;
        }
        ++k;
    }
    return runs;
}

// The dates after an expiry label: [begin, end) of "12/25" in "EXPIRY: 12/25" (labels EXP,
// EXP., EXPIRY, EXPIRES, DATEEXPIRY, each optionally followed by " DATE", any case).
std::vector<std::pair<size_t, size_t>> ExpiryDates(const std::string& s) {
    std::vector<std::pair<size_t, size_t>> dates;
    for (size_t k = 0; k + 3 <= s.size();) {
        if (!WordAt(s, k, "exp")) {
            ++k;
            continue;
        }
        size_t p = k + 3;
        if (WordAt(s, p, "iry")) p += 3;
        else if (WordAt(s, p, "ires")) p += 4;
        else if (Byte(s, p) == '.') p += 1;
        if (Byte(s, p) == ' ' && WordAt(s, p + 1, "date")) p += 5;
        while (p < s.size() && Blank(s[p])) ++p;
        if (Byte(s, p) == ':' || Byte(s, p) == '=') ++p;
        while (p < s.size() && Blank(s[p])) ++p;
        const size_t begin = p;
        bool date = Digit(static_cast<char>(Byte(s, p))) && Digit(static_cast<char>(Byte(s, p + 1)));
        if (date) {
            p += 2;
            while (p < s.size() && Blank(s[p])) ++p;
            if (Byte(s, p) == '/') ++p;
            while (p < s.size() && Blank(s[p])) ++p;
            date = Digit(static_cast<char>(Byte(s, p))) && Digit(static_cast<char>(Byte(s, p + 1)));
        }
        if (!date) {
            k += 3;
            continue;
        }
        dates.emplace_back(begin, p + 2);
        k = p + 2;
    }
    return dates;
}

// Every character of s that is card data made "*", the length kept; Open as TrackRuns.
std::string MaskKeepLength(std::string s, bool InTrack, long& Open) {
    for (const auto& [b, e] : TrackRuns(s, InTrack, Open))
        for (size_t k = b; k < e; ++k) s[k] = '*';
    for (const auto& [b, e] : ExpiryDates(s))
        for (size_t k = b; k < e; ++k)
            if (Digit(s[k])) s[k] = '*';
    std::vector<std::pair<size_t, size_t>> digits;   // where each digit of a run stands, its bytes
    for (const auto& [b, e] : CardRuns(s)) {
        digits.clear();
        for (size_t k = b, n; k < e; k += n ? n : 1)
            if ((n = DigitAt(s, k)) > 0) digits.emplace_back(k, n);
        for (size_t d = 0; d + 4 < digits.size(); ++d) MaskDigit(s, digits[d].first, digits[d].second);
    }
    return s;
}

// s without the stretches given (in order, not overlapping).
std::string Without(const std::string& s, const std::vector<std::pair<size_t, size_t>>& runs) {
    if (runs.empty()) return s;
    std::string out;
    size_t at = 0;
    for (const auto& [b, e] : runs) {
        out.append(s, at, b - at);
        at = e;
    }
    return out.append(s, at, std::string::npos);
}

constexpr size_t kStreamContext = 256;

} // namespace

std::string LastFour(const std::string& Card) {
    const std::string digits = DigitsOf(Card);
    return digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
}

std::string MaskPan(const std::string& Card) {
    const std::string digits = DigitsOf(Card);
    if (digits.size() <= 4) return digits;
    return std::string(digits.size() - 4, '*') + digits.substr(digits.size() - 4);
}

std::string MaskCardData(const std::string& Text) {
    long open = 0;
    const std::string t = Without(Text, TrackRuns(Text, false, open));
    // the label stays, the date and what stands between its parts becomes "**/**"
    std::string s;
    size_t from = 0;
    for (const auto& [b, e] : ExpiryDates(t)) {
        s.append(t, from, b - from);
        s += "**/**";
        from = e;
    }
    s.append(t, from, std::string::npos);
    std::string out;
    size_t at = 0;
    for (const auto& [b, e] : CardRuns(s)) {
        out.append(s, at, b - at);
        out += MaskPan(s.substr(b, e - b));
        at = e;
    }
    return out.append(s, at, std::string::npos);
}

std::string MaskCardTail(const std::string& Before, const std::string& Chunk) {
    TCardMaskStream stream;
    stream.Next(Before);
    return stream.Next(Chunk);
}

std::string TCardMaskStream::Next(const std::string& Chunk) {
    const std::string s = FContext + Chunk;
    const size_t before = FContext.size();
    long open = 0;
    std::string m = MaskKeepLength(s, FInTrack, open);
    // the context begins inside a run of digits longer than it keeps: the rest of the run
    // cannot be told from a card number and is masked whole
    if (FCutRun)
        for (size_t k = 0, n; k < m.size(); k += n) {
            if ((n = DigitAt(m, k)) > 0) MaskDigit(m, k, n);
            else if ((n = SeparatorAt(m, k)) == 0) break;
        }
    // Digits running into the end may be the first part of a card number. A byte above
    // 0x7F is passed over as part of a separator: of several bytes, or cut by the piece's end.
    for (size_t k = m.size(); k-- > before;) {
        if (Digit(m[k])) {
            m[k] = '*';
        } else if (k >= 2 && DigitAt(m, k - 2) == 3) {
            MaskDigit(m, k - 2, 3);
            k -= 2;
        } else if (m[k] != '*' && Byte(m, k) < 0x80 && !SeparatorEndsAt(m, k)) {
            break;
        }
    }
    size_t cut = s.size() > kStreamContext ? s.size() - kStreamContext : 0;
    while (cut > 0 && (Byte(s, cut) & 0xC0) == 0x80 && s.size() - cut < kStreamContext + 3) --cut;   // whole characters
    FInTrack = open < 0 || static_cast<size_t>(open) < cut;
    if (cut > 0) {
        const bool runBefore = DigitEndsAt(s, cut - 1) || SeparatorEndsAt(s, cut - 1);
        FCutRun = runBefore && (DigitAt(s, cut) > 0 || SeparatorAt(s, cut) > 0);
        FContext = s.substr(cut);
    } else {
        FContext = s;
    }
    return m.substr(before);
}

void TCardMaskStream::Reset() {
    FContext.clear();
    FInTrack = FCutRun = false;
}

std::string BoundedLogText(const std::string& Text, size_t Most) {
    std::string masked = MaskCardData(Text);
    if (masked.size() <= Most) return masked;
    return masked.substr(0, Most) + "... (" + std::to_string(Text.size()) + " bytes)";
}
