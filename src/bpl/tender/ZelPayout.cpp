/*
 * Holds the state and rules of the dialog that asks for an amount, a reason or both, and records
 * the outcome; the window itself is reached through Hooks. An entry method calls Setup for its
 * kind, then either shows the dialog or prompts for an amount and commits at once. Presses change
 * AmountText and Selected, from which UpdateOk decides whether OkClick may go on to Commit. Commit
 * takes the transaction number, posts, sets Result and prints the docket. The entry methods return
 * Result as soon as Show returns, so the ShowDialog hook has to block until the dialog is closed.
 */
#include "bpl/tender/ZelPayout.h"

#include <algorithm>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Cents.h"
#include "common/Clock.h"
#include "common/Errors.h"

namespace {

struct TKindText {
    const char* Header;
    const char* Caption;
};
// Indexed by Kind without a range check, so the order must follow the PayoutKind values.
const TKindText kKinds[] = {{"Petty Cash Payout", "Cash Out"},
                            {"Reason for Non Sale", "Non Sale"},
                            {"Reason for Cancelled Sale", "Cancel Sale"},
                            {"Reason for Deleted Item", "Deleted Item"},
                            {"Reason for Refund", "Refund"},
                            {"Drawer Pickup", "Drawer Pickup"}};

bool StoreBool(const char* Section, const char* Key, bool Default) {
    return Ini ? Ini->ReadBool(Section, Key, Default) : Default;
}
// Default counts only while Ini is missing; otherwise the answer is whatever ReadBoolSetting
// gives.
bool Setting(TSettingId Id, bool Default) { return Ini ? Ini->ReadBoolSetting(Id) : Default; }

// A clerk with right 1 gets the same dialog, transaction number and docket, but Commit stores no
// reason and posts nothing.
bool Training() { return Clerk && Clerk->HasRight(1); }

// The amount text as money with two decimals, no currency symbol.
std::string MoneyText(Currency v) { return FormatMoney(v, false); }

// Null marks the kinds without a drawer event (cancelled sale, deleted item, refund), for which
// Commit skips the posting.
const char* EventType(int Kind) {
    switch (Kind) {
    case PayoutKind::PaidOut: return "PO";
    case PayoutKind::NoSale: return "NS";
    case PayoutKind::DrawerPickup: return "DP";
    default: return nullptr;
    }
}

}  // namespace

void TPayout::Changed() {
    if (Hooks.Changed) Hooks.Changed();
}

bool TPayout::Say(const std::string& Text, const std::string& Caption) {
    return Hooks.MessageOk && Hooks.MessageOk(Text, Caption);
}

// Reads the reasons whose CODE belongs to the current Kind, so Kind must be set first. Selected
// goes back to -1, which keeps OK disabled until a reason is chosen. A table that was already open
// stays open; one opened here is closed again, also when reading throws.
void TPayout::LoadReasons() {
    Reasons.clear();
    Selected = -1;
    if (!DM) return;
    TDMTable& t = DM->tAutoText;
    const bool opened = !t.Active();
    if (opened) t.Open();
    try {
        const int code = ReasonCode(Kind);
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("CODE").AsInteger() == code)
                Reasons.push_back(zeldata::TrimText(t.FieldByName("REASON").AsString()));
    } catch (...) {
        if (opened) t.Close();
        throw;
    }
    if (opened) t.Close();
}

// Amount, AmountText, Negative and Row are not reset here; PayOut, NoSale and DrawerPickup set the
// amount and its sign after this call.
void TPayout::Setup(int NewKind) {
    Kind = NewKind;
    Header = kKinds[Kind].Header;
    Caption = kKinds[Kind].Caption;
    Result = false;
    Name.clear();
    Phone.clear();
    AmountVisible = KeypadVisible = true;
    NamePhoneVisible = Narrow = false;
    LoadReasons();
}

void TPayout::Show() {
    Showing = true;
    struct TShown {
        bool& s;
        ~TShown() { s = false; }
    } shown{Showing};
    // The whole amount starts selected, so the first key replaces "0.00" instead of being inserted
    // into it.
    SelStart = 0;
    SelLength = static_cast<int>(AmountText.size());
    UpdateOk();
    Changed();
    if (Hooks.ShowDialog) Hooks.ShowDialog();
}

// Result is set before the window closes because the entry method reads it once ShowDialog
// returns.
void TPayout::Close(bool Ok) {
    Result = Ok;
    if (Showing && Hooks.CloseDialog) Hooks.CloseDialog();
}

// Asks again until the amount is acceptable. Zero passes the range checks, and is also the value
// when no EnterMoney hook is set; CommitAtOnce takes it as a cancel.
Currency TPayout::PromptAmount(const std::string& Title) {
    for (;;) {
        const Currency v = Hooks.EnterMoney ? Hooks.EnterMoney(Currency(), Title) : Currency();
        if (Kind == PayoutKind::PaidOut && v.Abs() > Currency(PaidOutLimit)) {
            Say("The amount paid out is limited to be a max of $999 and min of -$999", "Sorry");
            continue;
        }
        // A pickup is taken out of the drawer: never negative, and no wider than the
        // amounts the drawer's records and the cash-up count hold.
        if (Kind == PayoutKind::DrawerPickup && v < Currency()) {
            Say("The drawer pickup cannot be negative", "Sorry");
            continue;
        }
        if (Kind == PayoutKind::DrawerPickup && v > Currency::Parse("99999999.99")) {
            Say("The drawer pickup must be at most 99999999.99", "Sorry");
            continue;
        }
        if (const std::string why = CentsComplaint(v); !why.empty()) {
            Say(why, "Sorry");
            continue;
        }
        return v;
    }
}

std::string TPayout::CentsComplaint(Currency Value) const {
    // The leading :: is needed to reach the shared function, since the member of the same name
    // hides it. An empty text means the value is acceptable.
    return ::CentsComplaint(Kind == PayoutKind::DrawerPickup ? "The drawer pickup" : "The amount paid out", Value);
}

bool TPayout::CommitAtOnce(Currency Value) {
    // Leaving here on zero means a cancelled prompt uses up no transaction number.
    if (Value.IsZero()) return false;
    Amount = Value;
    Commit();
    return Result;
}

bool TPayout::PayOut(bool Refund) {
    Setup(PayoutKind::PaidOut);
    Negative = Refund;
    if (Refund) Caption = "Cash Out - REFUND";
    AmountText = "0.00";
    Amount = Currency();
    // Setting 111 chooses the full dialog with a reason. Without it only the amount is asked,
    // nothing is selected, and the event is posted with an empty reason.
    if (Setting(111, false)) {
        Show();
        return Result;
    }
    return CommitAtOnce(PromptAmount("Pay out amount"));
}

bool TPayout::NoSale(Currency Value) {
    Setup(PayoutKind::NoSale);
    Negative = false;
    Amount = Value;
    AmountText = MoneyText(Value);
    KeypadVisible = false;
    Narrow = true;
    Show();
    return Result;
}

bool TPayout::AskCancelReason(Currency Total) {
    Setup(PayoutKind::CancelledSale);
    Amount = Total;
    AmountText = Total.ToString(2);
    // The amount is hidden but its text still matters, because OkClick parses AmountText back into
    // Amount.
    AmountVisible = KeypadVisible = false;
    NamePhoneVisible = true;
    Show();
    return Result;
}

bool TPayout::AskDeleteReason(int LineRow) {
    Setup(PayoutKind::DeletedItem);
    // Counted from 1; PrintDocket uses it to find the sale line to describe.
    Row = LineRow;
    KeypadVisible = false;
    NamePhoneVisible = true;
    Show();
    return Result;
}

// The lightest kind: Commit takes no transaction number and prints no docket, it only leaves the
// reason in PosGlobals.
bool TPayout::AskRefundReason() {
    Setup(PayoutKind::Refund);
    KeypadVisible = false;
    Narrow = true;
    Show();
    return Result;
}

bool TPayout::DrawerPickup() {
    Setup(PayoutKind::DrawerPickup);
    Negative = false;
    AmountText = "0.00";
    Amount = Currency();
    return CommitAtOnce(PromptAmount("Drawer Pickup Amount"));
}

// Adds to the list in memory and selects the entry, whereas NewReason also writes the table but
// leaves the selection alone.
void TPayout::AddReason(const std::string& Text) {
    Reasons.push_back(Text);
    Selected = static_cast<int>(Reasons.size()) - 1;
    Changed();
}

std::string TPayout::SelectedReason() const {
    return Selected >= 0 && Selected < static_cast<int>(Reasons.size()) ? Reasons[static_cast<size_t>(Selected)]
                                                                         : std::string();
}

// ---------------------------------------------------------------- presses

void TPayout::UpdateOk() {
    Currency v;
    const bool number = TryStrToMoney(AmountText, v);
    // Every kind needs a reason, but only a payout needs a readable amount other than zero. A
    // negative payout such as -5.00 is accepted here.
    OkEnabled = Selected >= 0 && ((number && !v.IsZero()) || Kind != PayoutKind::PaidOut);
}

void TPayout::SelectReason(int Index) {
    if (Index < 0 || Index >= static_cast<int>(Reasons.size())) return;
    Selected = Index;
    UpdateOk();
    Changed();
}

// Works as a selection followed by OK; on a payout still at 0.00 it only selects.
void TPayout::ReasonDoubleClick(int Index) {
    SelectReason(Index);
    if (OkEnabled) OkClick();
}

bool TPayout::NewReason(const std::string& Text) {
    // The comparison is exact, so a different case or an extra space makes a new reason.
    if (std::find(Reasons.begin(), Reasons.end(), Text) != Reasons.end()) {
        Say("This reason already exists", "Sorry");
        return false;
    }
    if (!DM) return false;
    // Refused here with the table's own words: the table's insert rule posts a
    // placeholder record before its post rule could refuse the text.
    if (zeldata::TrimText(Text).empty()) {
        Say("Cannot save IsEmpty message", "Sorry");
        return false;
    }
    // Stored under the code of this Kind, which is how LoadReasons finds it next time. The list
    // grows only after the record is written, so an exception leaves it unchanged.
    DM->AppendRecord(DM->tAutoText, {"CODE", "REASON"}, {TFieldValue(ReasonCode(Kind)), TFieldValue(Text)});
    Reasons.push_back(Text);
    Changed();
    return true;
}

void TPayout::SetAmountText(const std::string& Text) {
    AmountText = Text;
    Currency v;
    AmountValid = TryStrToMoney(Text, v);
    // The start is cut to the new text first because the length is limited by what remains after
    // it. KeypadInsert and NumDel rely on the selection lying inside AmountText.
    SelStart = std::min(SelStart, static_cast<int>(Text.size()));
    SelLength = std::min(SelLength, static_cast<int>(Text.size()) - SelStart);
    UpdateOk();
    Changed();
}

void TPayout::SetAmountSelection(int Start, int Length) {
    const int n = static_cast<int>(AmountText.size());
    SelStart = std::clamp(Start, 0, n);
    SelLength = std::clamp(Length, 0, n - SelStart);
}

void TPayout::AmountClick() {
    if (!AmountValid) SetAmountText("0.00");
}

// Shown again as money; the caret at Caret and the rest of the text selected.
void TPayout::ShowAmount(Currency Value, int Caret) {
    // A zero value loses its minus when formatted, so the sign is taken from the text shown
    // before. That lets "-0.00" stay negative while the digits are still being typed.
    const std::string sign = !AmountText.empty() && AmountText[0] == '-' && Value.IsZero() ? "-" : "";
    SetAmountText(sign + MoneyText(Value));
    const int n = static_cast<int>(AmountText.size());
    SelStart = std::clamp(Caret, 0, n);
    SelLength = n - SelStart;
    Changed();
}

// Replaces the selection with the key and shows the result as money, leaving everything after the
// caret selected for the next key to overwrite. From a selected "0.00", 5 gives "5.00" with ".00"
// selected, and 2 then gives "52.00".
void TPayout::KeypadInsert(const std::string& Typed) {
    std::string t = AmountText;
    t.erase(static_cast<size_t>(SelStart), static_cast<size_t>(SelLength));
    t.insert(static_cast<size_t>(SelStart), Typed);
    int caret = SelStart + static_cast<int>(Typed.size());
    const size_t dot = t.find('.');
    // Position of the point counted from 1, or one past the end without a point; the character
    // before the point is therefore at index p - 2.
    const int p = dot == std::string::npos ? static_cast<int>(t.size()) + 1 : static_cast<int>(dot) + 1;
    if (p > AmountMaxLength - 2) {
        // No room for another whole digit: the one before the point goes.
        t.erase(static_cast<size_t>(p - 2), 1);
        if (p - 2 < caret) --caret;
    } else if (static_cast<int>(t.size()) - p > 2) {
        // Keeps two decimals by dropping the last character: 1 typed at the end of "52.75" makes
        // "52.751", which goes back to "52.75".
        t.pop_back();
    }
    t = t.substr(0, AmountMaxLength);
    Currency v;
    if (!TryStrToMoney(t, v)) v = Currency();
    ShowAmount(v, caret);
}

// Drops the character before the caret and everything after the caret. With the caret after "52"
// in "52.00", what is left is "5", shown as "5.00".
void TPayout::NumDel() {
    std::string t = AmountText.substr(0, static_cast<size_t>(SelStart));
    if (!t.empty()) t.pop_back();
    Currency v;
    if (!TryStrToMoney(t, v)) v = Currency();
    ShowAmount(v, SelStart - 1);
}

void TPayout::NegativeClick() {
    // Read before SetAmountText, which may clamp them. Shifting the start by one keeps the same
    // digits selected: start 2 in "12.00" becomes 3 in "-12.00".
    const int start = SelStart, length = SelLength;
    if (!AmountText.empty() && AmountText[0] == '-') {
        SetAmountText(AmountText.substr(1));
        SetAmountSelection(start - 1, length);
    } else {
        SetAmountText("-" + AmountText);
        SetAmountSelection(start + 1, length);
    }
    Changed();
}

void TPayout::OkClick() {
    if (!OkEnabled) return;
    Currency v;
    const bool number = TryStrToMoney(AmountText, v);
    if (Kind == PayoutKind::PaidOut && number && v.Abs() > Currency(PaidOutLimit)) {
        Say("The amount paid out is limited to be a max of $999 and min of -$999", "Sorry");
        return;
    }
    if (const std::string why = number ? CentsComplaint(v) : std::string(); !why.empty()) {
        Say(why, "Sorry");
        return;
    }
    Result = false;
    // Reached only by kinds other than a payout, as UpdateOk keeps OK disabled for a payout with
    // unreadable text.
    if (!number) {
        v = Currency();
        SetAmountText("0.00");
    }
    Amount = v;
    Commit();
    // Closes through the hook and not through Close, which would overwrite the Result that Commit
    // has just set.
    if (Showing && Hooks.CloseDialog) Hooks.CloseDialog();
}

void TPayout::CancelClick() { Close(false); }

// ---------------------------------------------------------------- the commit

void TPayout::Commit() {
    Result = false;
    const bool money = Kind == PayoutKind::PaidOut || Kind == PayoutKind::DrawerPickup;
    if (money) {
        // Amounts are entered without regard to direction and turned here, so a refunded payout of
        // 20.00 is posted as -20.00. Each Commit flips the sign again, so Amount must be set
        // afresh before it.
        if (Negative) Amount = -Amount;
        if (Amount.IsZero()) return;
    }
    TPosGlobals* g = PosGlobals;
    if (Kind != PayoutKind::Refund) {
        if (!DM) throw EZelGeneralError("No transaction number: the data module is not open");
        std::string number;
        DM->GetNextTransNo(false, number);
        TransNum = number;
        // PrintDocket takes the number from PosGlobals, so it has to be stored there before
        // printing.
        if (g) g->SetTransNum(number);
    }
    if (!Training()) {
        if (g) {
            g->Reason = SelectedReason();
            g->ReasonName = Name;
            g->ReasonPhone = Phone;
        }
        if (const char* type = EventType(Kind)) {
            if (!Calc) throw EZelGeneralError("Posting is not available");
            // The running totals and the POSHEAD record go as one posting of the journal.
            TPostingPlan plan;
            const char* what = "DrawerPickup";
            if (Kind == PayoutKind::PaidOut) {
                Calc->PaidOut(Amount, &plan);
                what = "PaidOut";
            } else if (Kind == PayoutKind::NoSale) {
                Calc->NoSale(&plan);
                what = "NoSale";
            } else {
                Calc->DrawerPickup(Amount, &plan);
            }
            // Totals and drawer event share one TransNum. The cash amounts below are changed only
            // after this returns, so an exception from the posting leaves them as they were.
            PostPlanWithHead(plan, TransNum, what,
                             [&] { Calc->WriteDrawerEvent(type, TransNum, SelectedReason(), Amount); });
            if (Kind == PayoutKind::NoSale) {
                if (g) g->DrawerOverLimit = -Amount;
            } else if (SaleMoney) {
                SaleMoney->SetCashAmt(Amount);
            }
        }
    }
    // Set before printing, because the event is already recorded by then, whatever the printer
    // does.
    Result = true;
    bool docket = false;
    switch (Kind) {
    case PayoutKind::PaidOut: docket = Setting(104, true); break;
    case PayoutKind::NoSale: docket = StoreBool("Options", "NonSale", true); break;
    case PayoutKind::CancelledSale: docket = Setting(101, false); break;
    case PayoutKind::DeletedItem: docket = Setting(102, false); break;
    case PayoutKind::DrawerPickup: docket = true; break;
    default: break;
    }
    if (docket) PrintDocket(false);
}

// Without a printer it returns silently and the event stands. Kind is cast straight to the docket
// kind, so the two sets of values must agree.
void TPayout::PrintDocket(bool Reprint) {
    TPosPrinter* printer = PosGlobals ? PosGlobals->GetPosPrinter() : nullptr;
    if (!printer) return;
    TEventDocketDetails d;
    d.TransNum = PosGlobals->TransNum();
    // a reprint shows when the event happened (the journal loaded it), not the clock
    d.When = Reprint && PosGlobals->When().Value != 0 ? PosGlobals->When() : TClock::Now();
    d.Clerk = Clerk ? Clerk->ClerkNumber() : std::string();
    d.Table = PosGlobals->SaleID();
    // A row outside the current sale leaves the description and line total unset instead of
    // reading past the lines.
    if (Kind == PayoutKind::DeletedItem && CurrentSale && Row >= 1 && Row <= CurrentSale->ItemCount()) {
        const TSellItem& line = CurrentSale->Line(Row);
        d.Description = line.DisplayDescription();
        d.LineTotal = line.LINETOT;
    }
    printer->PrintEventDocket(static_cast<TEventDocketKind>(Kind), Name, Reprint, d, Amount, Phone);
}
