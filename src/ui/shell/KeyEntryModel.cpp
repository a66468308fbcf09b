/*
 * Applies single keys to a field's text and selection, and converts between numbers and field text
 * in both directions. Each editing step changes FText and then sets the caret or selection, which
 * the next key starts from. Typed money and percentages lose their sign and go on to NumberResult,
 * so the limits on decimals and size sit in one place. PadComplaint runs those same conversions,
 * so a text it passes in a numeric mode also gives a result.
 */
#include "ui/shell/KeyEntryModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelMoney.h"

namespace {

// A symbol's index is the digit it shares a key with, which lets ShiftKey look it up both ways.
constexpr std::string_view kShiftDigits = ")!@#$%^&*(";

// The unsigned cast matters for bytes above 127: as negative chars they would count as blank. An
// empty text is blank too.
bool IsBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The returned view points into the caller's text and must not outlive it.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

} // namespace

void TKeyEntryModel::Reset(TKeyMode mode, std::string text, int maxLength) {
    FMode = mode;
    FMaxLength = maxLength;
    FText = std::move(text);
    if (FMaxLength > 0 && static_cast<int>(FText.size()) > FMaxLength) FText.resize(static_cast<size_t>(FMaxLength));
    FSelStart = 0;
    FSelLength = static_cast<int>(FText.size());
}

// Clamping keeps later erases and inserts inside the text: start 5 and length 4 on "abc" become 3
// and 0.
void TKeyEntryModel::Sync(std::string text, int selStart, int selLength) {
    FText = std::move(text);
    const int n = static_cast<int>(FText.size());
    FSelStart = std::clamp(selStart, 0, n);
    FSelLength = std::clamp(selLength, 0, n - FSelStart);
}

bool TKeyEntryModel::InsertText(std::string_view text) {
    if (FMaxLength > 0 && static_cast<int>(FText.size()) >= FMaxLength) return false;

    // The edit is made on a copy, so a refusal further down leaves text and selection untouched.
    std::string s = FText;
    int pos = FSelStart;
    s.erase(static_cast<size_t>(pos), static_cast<size_t>(FSelLength));

    int caret = 0;
    switch (FMode) {
    // The caret is counted without the "$", which is taken out and put back in front. With "$12",
    // caret 3 and key "5", pos drops to 2, the text becomes "$125" and the caret 4.
    case TKeyMode::Money: {
        std::string bare;
        for (int i = 0; i < static_cast<int>(s.size()); ++i) {
            if (s[static_cast<size_t>(i)] == '$') {
                if (i < FSelStart) --pos;
            } else {
                bare += s[static_cast<size_t>(i)];
            }
        }
        pos = std::clamp(pos, 0, static_cast<int>(bare.size()));
        bare.insert(static_cast<size_t>(pos), text);
        s = "$" + bare;
        caret = pos + static_cast<int>(text.size()) + 1;
        break;
    }
    // The caret stays before the sign, so digits keep landing there: "5" over a fully selected
    // "10%" gives "5%" with caret 1, and "0" then gives "50%".
    case TKeyMode::Percent:
        if (s.empty() || s.back() != '%') {
            s.insert(static_cast<size_t>(pos), std::string(text) + "%");
        } else {
            s.insert(static_cast<size_t>(pos), text);
        }
        caret = pos + static_cast<int>(text.size());
        break;
    default:
        s.insert(static_cast<size_t>(pos), text);
        caret = pos + static_cast<int>(text.size());
        break;
    }

    // what would not fit is refused whole: "00" with one place left is not taken as "0"
    if (FMaxLength > 0 && static_cast<int>(s.size()) > FMaxLength) return false;
    FText = std::move(s);
    SetCaret(std::min(caret, static_cast<int>(FText.size())));
    return true;
}

// Toggles the sign: a minus already there is removed, otherwise one goes in front, but behind a
// leading "$".
void TKeyEntryModel::Minus() {
    const size_t at = FText.find('-');
    int caret = 0;
    if (at != std::string::npos) {
        FText.erase(at, 1);
        caret = static_cast<int>(at);
    } else {
        const size_t insertAt = (!FText.empty() && FText[0] == '$') ? 1 : 0;
        FText.insert(insertAt, "-");
        caret = static_cast<int>(insertAt) + 1;
    }
    // The rest of the text is selected, so the next key replaces it: "$12" becomes "$-12" with
    // "12" selected.
    FSelStart = caret;
    FSelLength = static_cast<int>(FText.size()) - caret;
}

// Without a selection this works as a backspace and does nothing at the start of the text.
void TKeyEntryModel::Delete() {
    if (FText.empty()) return;
    if (AllSelected()) {
        if (FMode == TKeyMode::Percent) {
            FText = "%";
            SetCaret(0);
        } else if (FMode == TKeyMode::Money) {
            // MoneyResult reads a lone "$" as 0, while an empty text would bring back the starting
            // value.
            FText = "$";
            SetCaret(1);
        } else {
            FText.clear();
            SetCaret(0);
        }
        return;
    }
    if (FSelLength > 0) {
        FText.erase(static_cast<size_t>(FSelStart), static_cast<size_t>(FSelLength));
        SetCaret(FSelStart);
    } else if (FSelStart > 0) {
        FText.erase(static_cast<size_t>(FSelStart - 1), 1);
        SetCaret(FSelStart - 1);
    }
}

void TKeyEntryModel::Left() {
    // A full selection collapses to the start; otherwise the step counts from the selection's
    // start and drops a partial selection.
    if (AllSelected()) SetCaret(0);
    else SetCaret(std::max(0, FSelStart - 1));
}

void TKeyEntryModel::Right() {
    const int n = static_cast<int>(FText.size());
    if (AllSelected()) SetCaret(n);
    else SetCaret(std::min(n, FSelStart + 1));
}

// Unlike Delete on a full selection, this leaves no "$" or "%"; the next InsertText adds it again.
void TKeyEntryModel::Clear() {
    FText.clear();
    SetCaret(0);
}

// Money, Number and Percent pass here whatever they hold; their text is judged by PadComplaint.
bool TKeyEntryModel::CanAccept(bool requireText) const {
    if (FMode == TKeyMode::Text && requireText && IsBlank(FText)) return false;
    if (FMode == TKeyMode::Integer && FText.empty()) return false;
    return true;
}

char ShiftKey(char key) {
    const size_t sym = kShiftDigits.find(key);
    if (key >= '0' && key <= '9') return kShiftDigits[static_cast<size_t>(key - '0')];
    // '$' stands at index 4, so it turns back into '4'.
    if (sym != std::string_view::npos) return static_cast<char>('0' + sym);
    if (key >= 'A' && key <= 'Z') return static_cast<char>(key - 'A' + 'a');
    if (key >= 'a' && key <= 'z') return static_cast<char>(key - 'a' + 'A');
    return key;
}

// Works one way only: the caller passes the unshifted character each time, as '+' is not turned
// back into '='.
char ShiftPunctuation(char unshifted, bool shiftDown) {
    if (!shiftDown) return unshifted;
    switch (unshifted) {
    case '=': return '+';
    case '\\': return '/';
    case '-': return '_';
    case ',': return '<';
    case '.': return '>';
    default: return unshifted;
    }
}

std::string FloatFieldText(Currency value) {
    std::string s = value.ToString(4);
    const size_t dot = s.find('.');
    // Zeros are cut only behind a point, otherwise "100" would shrink to "1". "12.5000" becomes
    // "12.5" and "3.0000" becomes "3".
    if (dot != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// With 2 decimals, 1.2345 differs from its rounded value and is returned as "1.2345"; 1.2 returns
// Shown.
std::string PadAnswerText(Currency Answer, int Decimals, std::string Shown) {
    return Answer.Round(Decimals) == Answer ? Shown : FloatFieldText(Answer);
}

std::string MoneyFieldText(Currency value) {
    if (value.Round(MoneySettings().DollarDecimals) == value) return FormatMoneyDec(value, true);
    // The minus goes before the "$", as in "-$1.2345"; MoneyResult removes the "$" wherever it
    // stands, so this text reads back.
    return (value < Currency() ? "-$" : "$") + FloatFieldText(value.Abs());
}

std::string UnsignedNumberComplaint(const std::string& Label, std::string_view Text, int Decimals) {
    TFieldRule rule;
    rule.Def.Type = 'N';
    rule.Def.Width = 20;
    rule.Def.Decimals = Decimals;
    rule.Unsigned = true;
    return FieldComplaint(Label, rule, Text);
}

std::string TypedMoneyComplaint(const std::string& Label, std::string_view Text, const TFieldRule& Rule) {
    std::string bare(TrimView(Text));
    if (bare.empty()) return {};
    // Only tells whether the text is money at all; the parsed amount is not used afterwards.
    Currency c;
    if (!TryStrToMoney(bare, c)) return Label + " must be an amount of money";
    if (const size_t p = bare.find('$'); p != std::string::npos) bare.erase(p, 1);
    return FieldComplaint(Label, Rule, bare);
}

std::string PercentFieldText(Currency value) {
    // 12.5 survives rounding to one decimal and takes the usual format; 12.34 would become 12.3,
    // so it is written out in full.
    return value.Round(1) == value ? FormatPercent(value, true) : FloatFieldText(value) + "%";
}

std::string IntegerFieldText(int64_t number) {
    // CanAccept refuses an empty Integer field, so a box that starts at 0 needs something typed.
    return number == 0 ? std::string() : std::to_string(number);
}

std::optional<Currency> MoneyResult(std::string_view text, Currency value, std::string& Complaint) {
    Complaint.clear();
    // Must be tested before the "$" is removed, since the blank left over would be refused instead
    // of read as 0.
    if (text == "$") return Currency();
    if (text.empty()) return value;
    std::string bare(text);
    if (const size_t p = bare.find('$'); p != std::string::npos) bare.erase(p, 1);
    if (TrimView(bare).empty()) return std::nullopt;
    return NumberResult(bare, Complaint);   // the pad's one rule: never rounded
}

std::optional<double> FloatResult(std::string_view text) {
    if (text.empty()) return 0.0;
    const std::string_view t = TrimView(text);
    if (t.empty()) return std::nullopt;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars does not accept a leading plus.
    if (*first == '+') ++first;
    double d = 0;
    const auto [end, ec] = std::from_chars(first, last, d, std::chars_format::fixed);
    // Text left over refuses "1e5", because the fixed format stops at the "e"; isfinite refuses
    // "inf" and "nan", which from_chars does read.
    if (ec != std::errc() || end != last || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<Currency> NumberResult(std::string_view text, std::string& Complaint) {
    Complaint.clear();
    if (text.empty()) return Currency();
    const std::string_view t = TrimView(text);
    // digits counts those on both sides of the point, while decimals is the place of the last
    // non-zero one: "1.23000" counts 2 and passes, "1.00001" counts 5 and is refused.
    size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1, digits = 0, decimals = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    if (i < t.size() && t[i] == '.') {
        const size_t from = ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            if (t[i] != '0') decimals = i - from + 1;
        digits += i - from;
    }
    // Refuses a lone sign or point and anything left behind the number; "5." and ".5" pass.
    if (t.empty() || i != t.size() || digits == 0) return std::nullopt;
    if (decimals > 4) {
        Complaint = "A number takes at most 4 decimals";
        return std::nullopt;
    }
    Currency out;
    // The shape is already checked, so a failed parse is reported as a number that is too large.
    if (!Currency::TryParse(t, out)) {
        Complaint = "A number must be at most " + std::to_string(Currency::FromRaw(INT64_MAX).Trunc());
        return std::nullopt;
    }
    return out;
}

std::string PadComplaint(TKeyMode Mode, std::string_view Text) {
    std::string complaint;
    // Stays true in Text and Integer modes, which therefore get no complaint here.
    bool number = true;
    if (Mode == TKeyMode::Number) number = NumberResult(Text, complaint).has_value();
    if (Mode == TKeyMode::Money) number = MoneyResult(Text, Currency(), complaint).has_value();
    if (Mode == TKeyMode::Percent) number = PercentResult(Text, complaint).has_value();
    // a lone point or sign, or letters from a keyboard: said on the pad, never taken as 0
    if (!number && complaint.empty()) complaint = "\"" + std::string(Text) + "\" is not a number";
    return complaint;
}

std::optional<Currency> PercentResult(std::string_view text, std::string& Complaint) {
    Complaint.clear();
    if (text.empty() || text == "%") return Currency();
    std::string_view rest = text;
    // Only one sign is removed, so "5%%" leaves "5%", which NumberResult refuses.
    if (rest.back() == '%') rest.remove_suffix(1);
    return NumberResult(rest, Complaint);
}

int64_t IntegerResult(std::string_view text, int64_t number) {
    const std::string_view t = TrimView(text);
    if (t.empty()) return number;
    const char* first = t.data();
    if (*first == '+') ++first;
    int64_t n = 0;
    const auto [end, ec] = std::from_chars(first, t.data() + t.size(), n);
    // A partly read or overflowing number falls back as a whole: "12a" with number 7 gives 7, not
    // 12.
    if (ec != std::errc() || end != t.data() + t.size()) return number;
    return n;
}

std::string CutClerkCode(std::string_view text, int clerkStart, int clerkLength) {
    // A start or length below 1 switches the cutting off.
    if (clerkStart < 1 || clerkLength < 1) return std::string(text);
    // With start 2 and length 5 a text needs 6 characters: "A12345Z" gives "12345", while a typed
    // "12345" stays as it is.
    if (static_cast<int>(text.size()) < clerkStart + clerkLength - 1) return std::string(text);
    return std::string(TrimView(text.substr(static_cast<size_t>(clerkStart - 1), static_cast<size_t>(clerkLength))));
}

TQuickLayout LayoutQuickButtons(const TQuickList* list, bool wide, bool namesOnly) {
    TQuickLayout out;
    // All ten exist even without a list, hidden by default, so a caller can index them freely.
    out.Buttons.resize(10);
    if (!list) return out;
    out.PanelWidth = 604;
    for (int n = 0; n < 10; ++n) {
        TQuickButton& b = out.Buttons[static_cast<size_t>(n)];
        b.Width = 132;
        if (wide) {
            // Wide buttons use the even slots only, and each still takes the item at its own
            // index, so items at odd places are not shown.
            if (n % 2 == 1) continue;
            b.Width = 268;
        }
        if (n >= static_cast<int>(list->size())) continue;
        const TQuickItem& item = (*list)[static_cast<size_t>(n)];
        b.Visible = true;
        // An item without a value keeps its place and shows its name, but cannot be pressed.
        b.Enabled = !item.Value.empty();
        b.Caption = item.Name + "\r\n";
        if (b.Enabled && !namesOnly) b.Caption += item.Value;
    }
    return out;
}
