#pragma once
// The entry rules of the on-screen keyboard, free of Qt so they can be checked as
// tables of key sequences. The form copies its field into the model before a key,
// lets the model apply the key, and copies the result back.
// Text is Windows-1252 bytes; positions are byte positions (one byte = one character).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Currency.h"

struct TFieldRule;

enum class TKeyMode : uint8_t { Money = 0, Number = 1, Text = 2, Percent = 3, Integer = 4 };

// One Name=Value line behind a quick-value button.
struct TQuickItem {
    std::string Name;
    std::string Value;
};
using TQuickList = std::vector<TQuickItem>;

class TKeyEntryModel {
public:
    // New field contents; the whole text is selected so the first key replaces it.
    void Reset(TKeyMode mode, std::string text, int maxLength);
    // Mirrors the widget after the operator typed or clicked in it directly.
    void Sync(std::string text, int selStart, int selLength);

    TKeyMode Mode() const { return FMode; }
    void SetMode(TKeyMode m) { FMode = m; }
    int MaxLength() const { return FMaxLength; }     // 0 = no limit
    void SetMaxLength(int n) { FMaxLength = n; }
    const std::string& Text() const { return FText; }
    int SelStart() const { return FSelStart; }       // the caret when nothing is selected
    int SelLength() const { return FSelLength; }
    bool AllSelected() const { return !FText.empty() && FSelStart == 0 && FSelLength == static_cast<int>(FText.size()); }

    // Character keys, "00", the scanner and the memory keys. False when the field is
    // full: nothing changes and the caller sounds the error beep.
    bool InsertText(std::string_view text);
    void Minus();
    void Delete();
    void Left();
    void Right();
    void Clear();
    // Accept/Enter: refused while a required text is blank, or an integer field is blank.
    bool CanAccept(bool requireText) const;

private:
    void SetCaret(int pos) { FSelStart = pos; FSelLength = 0; }

    TKeyMode FMode = TKeyMode::Money;
    std::string FText;
    int FSelStart = 0;
    int FSelLength = 0;
    int FMaxLength = 20;
};

// Shift on the alphabetic page. ShiftKey toggles one key: a digit becomes its symbol
// of ")!@#$%^&*(" and back, a letter flips case, anything else stays.
char ShiftKey(char key);
// The punctuation keys that change only while Shift is down: = \ - , . <-> + / _ < >.
char ShiftPunctuation(char unshifted, bool shiftDown);

// Field texts and results of the numeric prompts (money and percent fields are
// written with FormatMoneyDec and FormatPercent).
std::string FloatFieldText(Currency value);                  // "12.5", "3"
std::string IntegerFieldText(int64_t number);                // "" for 0
// A percent box's text: "12.5%", or every decimal the value has ("12.34%"), never rounded.
std::string PercentFieldText(Currency value);
// A money pad's start: the store's money decimals, or every decimal the value has (a
// refused answer shown again to be mended), never rounded.
std::string MoneyFieldText(Currency value);
// Why Text (a number as typed, its "$" or "%" taken off) is refused for the box Label
// that keeps at most Decimals places and no sign, or empty: never rounded to fit.
std::string UnsignedNumberComplaint(const std::string& Label, std::string_view Text, int Decimals);
// Why an amount as typed ("$12.50", "12.5") is refused for the box Label whose value is
// stored by Rule, or empty (an empty box too). The typed digits are checked, never the
// amount they round to: "1.23001" in a box of cents is refused, not taken as 1.23.
std::string TypedMoneyComplaint(const std::string& Label, std::string_view Text, const TFieldRule& Rule);
// A pad's answer put in a box that shows Decimals places: Shown when the answer has no
// more, else the digits as typed, so the box's own check refuses them, never rounded.
std::string PadAnswerText(Currency Answer, int Decimals, std::string Shown);
// Money: "$" -> 0, "" -> value, else the number after the first "$" removed, taken as
// NumberResult takes it; nullopt when that is not a number (the prompt repeats) or, with
// Complaint, when it cannot be held without rounding.
std::optional<Currency> MoneyResult(std::string_view text, Currency value, std::string& Complaint);
// Float: "" -> 0, a number, or nullopt (repeat).
std::optional<double> FloatResult(std::string_view text);
// A number typed on the pad, digit for digit: "" -> 0; nullopt when it is no number
// (asked again); a number the result cannot hold (a fifth decimal, past the largest)
// gives nullopt with Complaint saying so, never a rounded value.
std::optional<Currency> NumberResult(std::string_view text, std::string& Complaint);
// Why the pad in Mode refuses Text as its result (no number, a fifth decimal, past the
// largest), or empty: the pad's Accept keeps it open and says so.
std::string PadComplaint(TKeyMode Mode, std::string_view Text);
// Percent: "%" or "" -> 0, a trailing "%" removed, the rest taken as NumberResult takes it.
std::optional<Currency> PercentResult(std::string_view text, std::string& Complaint);
// Integer: the text as a 64-bit number, number when it is not one.
int64_t IntegerResult(std::string_view text, int64_t number);

// Takes the clerk code out of a swiped card's text: a text of at least
// start + length - 1 characters becomes its trimmed part of length characters from
// position start (1-based). Typed short numbers and reader codes stay as they are.
std::string CutClerkCode(std::string_view text, int clerkStart, int clerkLength);

// How the ten quick-value buttons are laid out for a list.
struct TQuickButton {
    bool Visible = false;
    bool Enabled = false;
    int Width = 132;
    std::string Caption;   // "Name\r\nValue", or "Name\r\n" when disabled or names only
};
struct TQuickLayout {
    int PanelWidth = 308;                  // 604 with a list
    std::vector<TQuickButton> Buttons;     // always ten
};
TQuickLayout LayoutQuickButtons(const TQuickList* list, bool wide, bool namesOnly);

// Font size for the quick buttons: from 18 down one point at a time while the widest
// name does not fit (fits(size) false) and the size is above 7.
template <class Fits>
int FitQuickFont(Fits fits) {
    int size = 18;
    while (size > 7 && !fits(size)) --size;
    return size;
}
