#include "common/CardMask.h"

#include <cctype>
#include <regex>
#include <vector>

namespace {

bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The bytes of the separator that stands at s[k] between groups of a card number (a
// blank, a TAB, a no-break space in either code page, any punctuation); 0 when none.
size_t SeparatorAt(const std::string& s, size_t k) {
    const unsigned char c = static_cast<unsigned char>(s[k]);
    if (c == ' ' || c == '\t' || c == 0xA0 || (c < 0x80 && std::ispunct(c))) return 1;
    if (c == 0xC2 && k + 1 < s.size() && static_cast<unsigned char>(s[k + 1]) == 0xA0) return 2;
    return 0;
}

// The check digit every card number carries; other long numbers (references, stamps)
// mostly fail it and stay readable in the logs.
bool Luhn(const std::string& Run) {
    int sum = 0, n = 0;
    for (size_t k = Run.size(); k-- > 0;) {
        if (!Digit(Run[k])) continue;
        int d = Run[k] - '0';
        if (n++ % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

// Whether some 13 to 19 digits in a row of a longer run pass the check digit: card numbers
// run together, whose borders cannot be told.
bool HoldsCardNumber(const std::string& Run) {
    std::string d;
    for (char c : Run)
        if (Digit(c)) d += c;
    for (size_t len = 13; len <= 19; ++len)
        for (size_t at = 0; at + len <= d.size(); ++at)
            if (Luhn(d.substr(at, len))) return true;
    return false;
}

// Where card numbers stand in s: [begin, end) of runs of 13 or more digits in groups of
// at least three, any run of blanks or punctuation between groups, that pass the card
// check digit (19 at most) or hold a number that does.
std::vector<std::pair<size_t, size_t>> CardRuns(const std::string& s) {
    std::vector<std::pair<size_t, size_t>> runs;
    size_t i = 0;
    while (i < s.size()) {
        if (!Digit(s[i]) || (i > 0 && Digit(s[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < s.size() && Digit(s[end])) ++end;
        size_t digits = end - i;
        // Further groups join only when both sides have three digits or more.
        while (end - i >= 3) {
            size_t k = end;
            for (size_t len; k < s.size() && (len = SeparatorAt(s, k)) > 0;) k += len;
            if (k == end || k >= s.size() || !Digit(s[k])) break;
            size_t g = k;
            while (g < s.size() && Digit(s[g])) ++g;
            size_t before = end;
            while (before > i && Digit(s[before - 1])) --before;
            if (end - before < 3 || g - k < 3) break;
            digits += g - k;
            end = g;
        }
        if (digits >= 13 && (digits <= 19 ? Luhn(s.substr(i, end - i)) : HoldsCardNumber(s.substr(i, end - i))))
            runs.emplace_back(i, end);
        i = end;
    }
    return runs;
}

const std::regex& Track1() {
    static const std::regex r(R"(%B[^?\r\n]*\??)");
    return r;
}
const std::regex& Track2() {
    static const std::regex r(R"(;\d{6,19}=[^?\r\n]*\??)");
    return r;
}
const std::regex& Expiry() {
    static const std::regex r(R"(((?:EXP(?:IRY|IRES|\.)?|DATEEXPIRY)(?: DATE)?\s*[:=]?\s*)(\d{2}\s*/?\s*\d{2}))",
                              std::regex::icase);
    return r;
}

// Whether the text can hold what each expression finds: every log line passes here, and
// the expressions are slow, so they run only where their opening bytes stand.
bool MayHoldTrack1(const std::string& s) { return s.find("%B") != std::string::npos; }
bool MayHoldTrack2(const std::string& s) {
    for (size_t at = s.find(';'); at != std::string::npos; at = s.find(';', at + 1))
        if (at + 1 < s.size() && Digit(s[at + 1])) return true;
    return false;
}
bool MayHoldExpiry(const std::string& s) {
    for (size_t at = 0; at + 3 <= s.size(); ++at)
        if ((s[at] | 0x20) == 'e' && (s[at + 1] | 0x20) == 'x' && (s[at + 2] | 0x20) == 'p') return true;
    return false;
}

// Every character of s that is card data made "*", the length kept.
std::string MaskKeepLength(std::string s) {
    for (const std::regex* r : {&Track1(), &Track2()}) {
        if (!(r == &Track1() ? MayHoldTrack1(s) : MayHoldTrack2(s))) continue;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), *r); it != std::sregex_iterator(); ++it)
            for (size_t k = 0; k < static_cast<size_t>(it->length()); ++k) s[static_cast<size_t>(it->position()) + k] = '*';
    }
    if (MayHoldExpiry(s))
        for (auto it = std::sregex_iterator(s.begin(), s.end(), Expiry()); it != std::sregex_iterator(); ++it)
            for (size_t k = static_cast<size_t>(it->position(2)); k < static_cast<size_t>(it->position(2) + it->length(2)); ++k)
                if (Digit(s[k])) s[k] = '*';
    for (const auto& [b, e] : CardRuns(s)) {
        int keep = 4;
        for (size_t k = e; k-- > b;) {
            if (!Digit(s[k])) continue;
            if (keep > 0) --keep;
            else s[k] = '*';
        }
    }
    return s;
}

} // namespace

std::string LastFour(const std::string& Card) {
    std::string digits;
    for (char c : Card)
        if (Digit(c)) digits += c;
    return digits.size() > 4 ? digits.substr(digits.size() - 4) : digits;
}

std::string MaskPan(const std::string& Card) {
    std::string digits;
    for (char c : Card)
        if (Digit(c)) digits += c;
    if (digits.size() <= 4) return digits;
    return std::string(digits.size() - 4, '*') + digits.substr(digits.size() - 4);
}

std::string MaskCardData(const std::string& Text) {
    std::string s = MayHoldTrack1(Text) ? std::regex_replace(Text, Track1(), "") : Text;
    if (MayHoldTrack2(s)) s = std::regex_replace(s, Track2(), "");
    if (MayHoldExpiry(s)) s = std::regex_replace(s, Expiry(), "$1**/**");
    std::string out;
    size_t at = 0;
    for (const auto& [b, e] : CardRuns(s)) {
        out += s.substr(at, b - at) + MaskPan(s.substr(b, e - b));
        at = e;
    }
    return out + s.substr(at);
}

std::string MaskCardTail(const std::string& Before, const std::string& Chunk) {
    std::string s = MaskKeepLength(Before + Chunk);
    // Digits running into the end may be the first part of a card number.
    for (size_t k = s.size(); k-- > Before.size();) {
        if (Digit(s[k]) || s[k] == '*') {
            if (Digit(s[k])) s[k] = '*';
        } else if (!SeparatorAt(s, k) && !(k > 0 && SeparatorAt(s, k - 1) == 2)) {
            break;
        }
    }
    return s.substr(Before.size());
}
