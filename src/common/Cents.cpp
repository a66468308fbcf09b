/*
 * Checks amounts and counts entered by hand, and asks for an amount again until it is acceptable.
 * The complaint functions that take a value return an empty string when it is good, otherwise the
 * text to show. AskUntilTaken is the shared loop: its caller supplies the pad, the test and the
 * way to tell a refusal, and AskCentsUntilTaken runs it with CentsComplaint as the test.
 * TypedCount reads its text once and leaves asking again to its caller.
 */
#include "common/Cents.h"

std::string CentsComplaint(const std::string& Label, Currency Value) {
    if (Value.Round(2) == Value) return {};
    return Label + " takes at most 2 decimals";
}

Currency KeypadMostAmount() { return Currency::Parse(std::string(kKeypadWholeDigits, '9') + ".99"); }

std::string KeypadMostComplaint(const std::string& Label) {
    return Label + " takes at most $" + std::string(kKeypadWholeDigits, '9') + ".99";
}

// Decimals are tested first, so 100000.005 is refused for its decimals; 99999.99 itself passes.
std::string KeypadAmountComplaint(const std::string& Label, Currency Value) {
    if (std::string why = CentsComplaint(Label, Value); !why.empty()) return why;
    return Value > KeypadMostAmount() ? KeypadMostComplaint(Label) : std::string();
}

std::optional<Currency> AskUntilTaken(Currency Start, const std::function<std::optional<Currency>(Currency)>& Ask,
                                      const std::function<std::string(Currency)>& Refusal,
                                      const std::function<void(const std::string&)>& Say) {
    for (Currency start = Start;;) {
        const std::optional<Currency> a = Ask(start);
        if (!a) return std::nullopt;
        const std::string why = Refusal(*a);
        if (why.empty()) return a;
        Say(why);
        // The same refused answer back (the pad left, or taken unmended): the pad opens at the
        // first start, so that leaving it again gives that, never a trap.
        start = *a == start && start != Start ? Start : *a;
    }
}

Currency AskCentsUntilTaken(const std::string& Label, Currency Start,
                            const std::function<std::optional<Currency>(Currency)>& Ask,
                            const std::function<void(const std::string&)>& Say) {
    return AskUntilTaken(Start, Ask, [&](Currency a) { return CentsComplaint(Label, a); }, Say).value_or(Start);
}

std::optional<int64_t> TypedCount(const std::string& Label, std::string_view Text, int64_t Least, int64_t Most,
                                  std::string& Complaint) {
    size_t i = 0, n = Text.size();
    while (i < n && Text[i] == ' ') ++i;
    while (n > i && Text[n - 1] == ' ') --n;
    bool negative = false;
    if (i < n && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
    int64_t v = 0;
    bool digits = false, tooBig = false;
    for (; i < n && Text[i] >= '0' && Text[i] <= '9'; ++i) {
        digits = true;
        // Tested before multiplying, so that v * 10 plus a digit cannot overflow; the loop still
        // runs on to the end of the digits.
        if (v > (INT64_MAX - 9) / 10) tooBig = true;
        else v = v * 10 + (Text[i] - '0');
    }
    // "3.00" is three; "2.5" or "3.00001" is no count
    if (i < n && Text[i] == '.')
        for (++i; i < n && Text[i] == '0'; ++i) {
        }
    if (negative) v = -v;
    // Text left over, such as the 5 of "2.5", leaves i short of n, and a lone "." has no digits.
    if (i != n || !digits || tooBig || v < Least || v > Most) {
        Complaint = Label + " must be a whole number from " + std::to_string(Least) + " to " + std::to_string(Most);
        return std::nullopt;
    }
    Complaint.clear();
    return v;
}
