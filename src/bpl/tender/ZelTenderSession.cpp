/*
 * Runs the tender screen as a state machine without drawing it: rows of payment methods, pages and
 * text boxes are kept here, amounts live in the global SaleMoney, and hooks do the showing and
 * asking. PaySale is the way in; it picks refund, charge or sale, and for a sale repeats SetupSale
 * until ExitCode gives a result. A box and its amount are tied together: SetEditText runs
 * EditChanged, which writes to SaleMoney and calls UpdateSummary, which refreshes the texts and
 * decides whether OK is allowed. OkClick makes the last checks, runs the card terminal and closes
 * with Paid. SaleMoney must exist before a payment starts.
 */
#include "bpl/tender/ZelTenderSession.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/settings/zelCards.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelMainUtil.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/Cents.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"

using zeldata::TrimText;

namespace {

TPosMoney& M() { return *SaleMoney; }

// Without a settings object each of these readers answers with its default, so the defaults in the
// calls below are the behaviour of an unconfigured store.
bool StoreBool(const char* Section, const char* Key, bool Default) {
    return Ini ? Ini->ReadBool(Section, Key, Default) : Default;
}
int StoreInt(const char* Section, const char* Key, int Default) {
    return Ini ? Ini->ReadInteger(Section, Key, Default) : Default;
}
Currency StoreCurrency(const char* Section, const char* Key, Currency Default) {
    return Ini ? Ini->ReadCurrency(Section, Key, Default) : Default;
}
std::string StoreString(const char* Section, const char* Key, const std::string& Default) {
    return Ini ? Ini->ReadString(Section, Key, Default) : Default;
}
// Read from LIni, while the options around it come from Ini.
bool NoCash() { return LIni ? LIni->ReadBool("Options", "NoCash", false) : false; }
bool OverPay() { return StoreBool("Options", "OverPay", false); }
std::string LaybyNaming() { return StoreString("Layby", "Naming", "Layby"); }
// The callers here use 1 for a room charge, 3 for a layby and 5 for a charge to an account.
int NumRcpt(int N) { return StoreInt("Print", ("NumRcpt" + std::to_string(N)).c_str(), 1); }

// With no clerk signed on no right is held. Right 6 leaves the cash box for the clerk to fill, 19
// or 15 allows a charge sale, 23 shows the dollar discount and 24 adds the give-away row.
bool HasRight(int N) { return Clerk && Clerk->HasRight(N); }
// This is the sale's own flag and differs from Mode being Refund: PayRefund also runs for a sale
// whose net is negative while the flag is off. The two tests can't be swapped for each other.
bool IsRefund() { return PosGlobals && PosGlobals->Refund(); }
bool ShopperSelected() { return Shopper && !Shopper->SelectedAccount.empty(); }
bool DebtorSelected() { return Debtors && !Debtors->AccountNum.empty(); }

// Card n has code n + 6 and custom tender n has code n + 19. The subtractions further down turn a
// row's code back into that number.
bool IsCard(int Code) { return Code >= TenderCode::FirstCard && Code <= TenderCode::LastCard; }
bool IsCustom(int Code) { return Code >= TenderCode::FirstCustom && Code <= TenderCode::LastCustom; }

std::string CardName(int N) { return Cards ? Cards->Items(N).Name() : std::string(); }
bool CardCashOut(int N) { return Cards && Cards->Items(N).CashOut(); }
std::string CustomName(int N) { return CustomTenders ? CustomTenders->Items(N).Name() : std::string(); }

std::string Money(Currency v) { return FormatMoney(v, true); }

// The room-charge system named in the store's setup row.
std::string RoomChargeType() {
    // Only the first setup row is read. An empty answer, also given when there is no data module,
    // keeps the room-charge row off the screen.
    if (!DM) return {};
    std::string type;
    DM->tPosSetup.Open();
    try {
        DM->tPosSetup.First();
        if (!DM->tPosSetup.Eof()) type = DM->tPosSetup.FieldByName("ROOMCHTYPE").AsString();
    } catch (...) {
        // The table is closed on the error path as well, before the error travels on.
        DM->tPosSetup.Close();
        throw;
    }
    DM->tPosSetup.Close();
    return TrimText(type);
}

// The shortest decimal text of a percent: 2.5 gives "2.5", 10 gives "10".
std::string ShortPercent(Currency v) {
    std::string s = v.ToString(4);
    // Works on four decimals: "2.5000" loses three zeros, while "10.0000" loses its zeros and then
    // the point. The loop ends there, so the zero that belongs to 10 stays.
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
        const bool dot = s.back() == '.';
        s.pop_back();
        if (dot) break;
    }
    return s;
}

// The shopper's dollars available (no shopper: none).
Currency ShopperDollars() { return Shopper ? Shopper->DollarsAvailable : Currency(); }

// What a refund hands out beyond the refund (negative: short). Cash counts cash-rounded,
// as the change does; other tenders to the cent, never clamped at 0 as the change is.
Currency RefundHandedOut(const TPosMoney& m) {
    if (!m.CashAmt().IsZero()) return m.GetChange();
    const Currency due = RoundCurrency(m.GetTotalDue(), MoneySettings().DollarDecimals);
    // With 20.00 to refund and 15.00 tendered on a card without surcharge this gives -5.00, which
    // keeps UpdateDifference from allowing OK until the refund is handed out in full.
    return RoundCurrency(m.GetTenderTotal() + m.GetCardSurchargeTotal() - due, 2);
}

} // namespace

TTenderSession::TTenderSession() {
    // The values follow the order of TTenderEdit, so a new box needs its length at the same place
    // in this list.
    const int lengths[kTenderEditCount] = {9, 9, 12, 35, 10, 20, 9, 9, 9, 16, 9, 9, 9, 9, 9};
    for (int i = 0; i < kTenderEditCount; ++i) {
        Edits[static_cast<size_t>(i)].MaxLength = lengths[i];
        const auto e = static_cast<TTenderEdit>(i);
        Edits[static_cast<size_t>(i)].Money = !(e == TTenderEdit::ChqNum || e == TTenderEdit::ChqName ||
                                                e == TTenderEdit::ChqBank || e == TTenderEdit::ChqBranch ||
                                                e == TTenderEdit::VouchNum || e == TTenderEdit::CardNum);
        // an amount box holds what the keypad types: "$", its whole dollars, a point, two cents
        if (Edits[static_cast<size_t>(i)].Money) Edits[static_cast<size_t>(i)].MaxLength = kKeypadWholeDigits + 4;
        // Text no column keeps (the cheque's name, bank and branch go on the slip, the card
        // number's last four digits are kept) is held to the box: one line, no separator.
        FTextRules[static_cast<size_t>(i)].Def.Type = 'C';
        // Counts for the text boxes; an amount box is checked by EditComplaint against a numeric
        // rule of its own. LoadTextRules later replaces the rule of the cheque and voucher
        // numbers.
        FTextRules[static_cast<size_t>(i)].Def.Width = lengths[i];
    }
    // A layby deposit is tendered on this screen, in mode 2.
    Hooks.TenderDeposit = [this] {
        SetExitCode(PaymentExit::Layby);
        SetupPartPayment();
        return ExitCode;
    };
}

void TTenderSession::Changed() {
    if (Hooks.Changed) Hooks.Changed();
}

// Answers 0 when no row is chosen, a code that none of the branches in PayClick takes for a page.
int TTenderSession::SelectedCode() const {
    return Selected >= 0 && Selected < static_cast<int>(Rows.size()) ? Rows[static_cast<size_t>(Selected)].Code : 0;
}

int TTenderSession::RowOfCode(int Code) const {
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].Code == Code) return static_cast<int>(i);
    return -1;
}

// On a till without cash the cash row is left out and the first row that is added becomes the
// chosen one at once. PayClick then runs while the list is still being built, so Mode and the
// amount due must be set before rows are added.
void TTenderSession::AddTender(int Code, const std::string& Text) {
    if (NoCash() && Code == TenderCode::Cash) return;
    Rows.push_back({Text, Code});
    if (NoCash() && Selected < 0) {
        Selected = 0;
        PayClick();
    }
}

// ---------------------------------------------------------------- entry fields

Currency TTenderSession::EditValue(TTenderEdit e) const {
    // A refused text reads as zero, so the amount behind a box can't be one that the box's rule
    // rejects.
    return EditComplaint(e).empty() ? StrToMoney(EditState(e).Text) : Currency();   // checked: EditComplaint
}

std::string TTenderSession::EditLabel(TTenderEdit e) const {
    // a card's or custom tender's box is named after the tender it is for
    auto tender = [this](int Count, std::string (*Name)(int), const char* Otherwise) {
        // CurrentTenderIndex serves both cards and custom tenders, so it is checked against the
        // count of the kind asked for. Outside that range the general wording is used.
        const bool known = CurrentTenderIndex >= 1 && CurrentTenderIndex <= Count;
        return known ? TrimText(Name(CurrentTenderIndex)) + " Amount" : std::string(Otherwise);
    };
    switch (e) {
    case TTenderEdit::CashIn: return "Cash Amount";
    case TTenderEdit::Cheque: return "Cheque Amount";
    case TTenderEdit::VouchIn: return "Voucher Amount";
    case TTenderEdit::CreditAmt: return tender(TPosMoney::CardCount, CardName, "Card Amount");
    case TTenderEdit::FreqIn: return "Bonus Dollar Amount";
    case TTenderEdit::FreqRef: return "Bonus Dollars Refund";
    case TTenderEdit::GiveAway: return "GiveAway Amount";
    case TTenderEdit::CustomAmt: return tender(TPosMoney::CustomCount, CustomName, "Custom Amount");
    // The set-ups give this box different captions, such as "Minimum Amount" for a debtor. A part
    // payment clears the caption, and the plain wording then stands in.
    case TTenderEdit::CashOut: return CashLab.empty() ? "Cash Out" : CashLab;
    case TTenderEdit::ChqNum: return "Cheque Number";
    case TTenderEdit::ChqName: return "Cheque Name";
    case TTenderEdit::ChqBank: return "Cheque Bank";
    case TTenderEdit::ChqBranch: return "Cheque Branch";
    case TTenderEdit::VouchNum: return "Voucher Number";
    case TTenderEdit::CardNum: return "Card Number";
    default: return {};
    }
}

std::string TTenderSession::EditComplaint(TTenderEdit e) const {
    if (e == TTenderEdit::None) return {};
    // A complaint stored by RefuseTyped comes first, because the text it belongs to may well pass
    // the column rule below.
    if (!EditState(e).Unheld.empty()) return EditState(e).Unheld;
    if (!EditState(e).Money) return FieldComplaint(EditLabel(e), FTextRules[static_cast<size_t>(e)], EditState(e).Text);
    // The sale header's tender columns: N(12,2), a sign allowed (OK refuses a negative tender).
    TFieldRule rule;
    rule.Def.Type = 'N';
    rule.Def.Width = 12;
    rule.Def.Decimals = 2;
    // The rule is for a bare number, so the currency sign is taken out first: "$12.50" is checked
    // as "12.50".
    std::string bare = EditState(e).Text;
    if (const size_t p = bare.find('$'); p != std::string::npos) bare.erase(p, 1);
    return FieldComplaint(EditLabel(e), rule, bare);
}

void TTenderSession::ShowMoney(TTenderEdit e, Currency v) { SetEditText(e, Money(v)); }

// False means that nothing was shown and the box keeps its old amount, which lets QuickCash stop
// before it changes anything else.
bool TTenderSession::ShowKeypadMoney(TTenderEdit e, Currency v) {
    if (const std::string why = KeypadAmountComplaint(EditLabel(e), v); !why.empty()) {
        Say(why, "Sorry");
        return false;
    }
    ShowMoney(e, v);
    return true;
}

void TTenderSession::SetEditText(TTenderEdit e, const std::string& Text) {
    if (e == TTenderEdit::None) return;
    TTenderEditState& s = Ed(e);
    const std::string& t = Text;   // like a text set by the program, not cut to MaxLength
    // An unchanged text ends here, which stops the circle of change rule, summary and box from
    // running on. It also means the change rule doesn't run for the same text, so a caller that
    // needs it must call EditChanged itself, as the cash-out rule does.
    if (t == s.Text && s.Unheld.empty()) return;
    // Cleared before EditChanged, which asks EditComplaint and would otherwise still count the new
    // text as nothing.
    s.Unheld.clear();
    s.Text = t;
    s.SelStart = std::min(s.SelStart, static_cast<int>(t.size()));
    s.SelLength = std::min(s.SelLength, static_cast<int>(t.size()) - s.SelStart);
    EditChanged(e);
    Changed();
}

void TTenderSession::RefuseTyped(TTenderEdit e, const std::string& Complaint) {
    if (e == TTenderEdit::None) return;
    // Set before the change rule runs: that rule now reads the box as zero, and the summary it
    // asks for shows the complaint and holds OK.
    Ed(e).Unheld = Complaint;
    // The next key replaces a refused amount whole: at the caret from before the paste it
    // would make a new amount of the refused digits ("$12345678" and "25" gave $25125678).
    if (EditState(e).Money) SetSelection(e, 0, static_cast<int>(EditState(e).Text.size()));
    EditChanged(e);
    Changed();
}

std::string TTenderSession::AmountShapeComplaint(TTenderEdit e, const std::string& Text) const {
    if (e == TTenderEdit::None || !EditState(e).Money) return {};
    // the keypad's shape: "$", whole dollars up to MaxLength - 4 digits, a point, two cents
    const int whole = EditState(e).MaxLength - 4;
    std::string bare = Text;
    if (!bare.empty() && bare[0] == '$') bare.erase(0, 1);
    const size_t dot = bare.find('.');
    // Without a point, dot is npos and the whole text is the dollars. With a second point, as in
    // "1.2.3", the rest "2.3" isn't all digits and is refused.
    const std::string dollars = bare.substr(0, dot);
    const std::string cents = dot == std::string::npos ? std::string() : bare.substr(dot + 1);
    const auto digits = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(dollars) || !digits(cents) || cents.size() > 2)   // a space, a comma, a sign
        return EditLabel(e) + " takes dollars and cents as the keypad types them, such as $20.00";
    if (static_cast<int>(dollars.size()) > whole) return KeypadMostComplaint(EditLabel(e));
    return {};
}

// The text goes into the box first and is judged there. The column rule has the first word; the
// keypad's shape is asked about only when that rule has no complaint.
void TTenderSession::TakeText(TTenderEdit e, const std::string& Text) {
    if (e == TTenderEdit::None) return;
    SetEditText(e, Text);
    // A number the column holds but the keypad could not type (a paste of eight digits) is
    // refused as typed text is: the box keeps it, the red line says why, it counts as nothing.
    if (EditComplaint(e).empty())
        if (const std::string why = AmountShapeComplaint(e, Text); !why.empty()) RefuseTyped(e, why);
}

void TTenderSession::KeepOrSet(TTenderEdit e, const std::string& Text) {
    // EditChanged empties the stored value of a refused text, so writing that value back would
    // wipe what the clerk still has to mend.
    if (EditComplaint(e).empty()) SetEditText(e, Text);
}

void TTenderSession::SetSelection(TTenderEdit e, int Start, int Length) {
    if (e == TTenderEdit::None) return;
    TTenderEditState& s = Ed(e);
    const int n = static_cast<int>(s.Text.size());
    // Start is limited first and the length then to what follows it: for "$20", a start of 2 and a
    // length of 9 become 2 and 1.
    s.SelStart = std::clamp(Start, 0, n);
    s.SelLength = std::clamp(Length, 0, n - s.SelStart);
}

// An Entry of 0 makes KeypadInsert keep the money form; 1, used for the card number, takes the
// keys as they come. The whole text is selected, so the first key replaces it.
void TTenderSession::MakeCurrent(TTenderEdit e, int Entry) {
    CurrentEdit = e;
    EntryMode = Entry;
    SetSelection(e, 0, static_cast<int>(EditState(e).Text.size()));
    Changed();
}

void TTenderSession::EditClick(TTenderEdit e) {
    switch (e) {
    case TTenderEdit::CardNum:
        MakeCurrent(e, 1);
        return;
    case TTenderEdit::ChqNum:
    case TTenderEdit::ChqName:
    case TTenderEdit::ChqBank:
    case TTenderEdit::ChqBranch:
    case TTenderEdit::VouchNum: {
        // The hook decides when there is one, otherwise the store setting does. Without a touch
        // screen the click ends here, and CurrentEdit stays on the box the keypad was filling.
        const bool touch = Hooks.TouchScreen ? Hooks.TouchScreen() : (Store && Store->GetTouchScreen());
        if (!touch || !Hooks.EnterText) return;
        // the prompt holds Windows-1252 text: what the box shows could not start it
        if (!EditState(e).Unheld.empty()) {
            Say(EditState(e).Unheld + ": mend it on the keyboard", "Sorry");
            return;
        }
        try {
            std::optional<std::string> answer = Hooks.EnterText(EditState(e).Text, EditState(e).MaxLength, "Enter String");   // held to its box, checked against its column
            if (!answer) return;   // left: the box keeps what it held
            if (e == TTenderEdit::VouchNum) *answer = TrimText(*answer);
            TakeText(e, *answer);   // as a paste or a drop into the box is taken
        } catch (const EAbort&) {
            // Exit in the prompt abandons the click.
        }
        return;
    }
    case TTenderEdit::None:
        return;
    default:
        MakeCurrent(e, 0);
    }
}

// Digits, the point and backspace are taken; other keys are ignored.
void TTenderSession::KeyPress(char Key) {
    if ((Key >= '0' && Key <= '9') || Key == '.')
        KeypadInsert(std::string(1, Key));
    else if (Key == '\b')
        NumDel();
}

void TTenderSession::KeypadInsert(const std::string& Typed) {
    if (CurrentEdit == TTenderEdit::None) return;
    TTenderEditState s = EditState(CurrentEdit);
    std::string t = s.Text;
    // The selection goes first, as in an ordinary edit box, so the rules below see the text as it
    // will stand after the key.
    t.erase(static_cast<size_t>(s.SelStart), static_cast<size_t>(s.SelLength));
    // What is left once the selection went decides the "$": typing over a selected
    // "$20.55" gives "$5", not "5".
    const bool wasMoney = t.empty() || t[0] != '$';
    t.insert(static_cast<size_t>(s.SelStart), Typed);
    int caret = s.SelStart + static_cast<int>(Typed.size());
    if (EntryMode == 0) {
        if (wasMoney) {
            t.insert(0, "$");
            ++caret;
        }
        const size_t dot = t.find('.');
        // A position counted from 1, and one past the end when there is no point. That keeps a
        // text without a point out of the cents rule below.
        const int p = dot == std::string::npos ? static_cast<int>(t.size()) + 1 : static_cast<int>(dot) + 1;
        const int len = static_cast<int>(t.size());
        // One whole digit too many: the digit before the new one gives way. With a MaxLength of
        // 11, typing 8 after "$1234567" gives "$1234568".
        if (p > s.MaxLength - 2)
            t.erase(static_cast<size_t>(s.MaxLength - 4), 1);   // the character at MaxLength - 3
        else if (p < len - 2)
            t.pop_back();
    }
    t = t.substr(0, static_cast<size_t>(s.MaxLength));
    const TTenderEdit e = CurrentEdit;
    Ed(e).SelStart = Ed(e).SelLength = 0;
    SetEditText(e, t);
    // The length is read again from the box, because the change rule may have put another text
    // there, as it does when shopper dollars are capped.
    SetSelection(e, std::min(caret, static_cast<int>(EditState(e).Text.size())), 0);
    Changed();
}

// Deletes the whole text if all of it is selected, else the selection, else the character before
// the caret. With the caret at the start and nothing selected the text stays as it is.
void TTenderSession::NumDel() {
    if (CurrentEdit == TTenderEdit::None) return;
    const TTenderEdit e = CurrentEdit;
    const TTenderEditState s = EditState(e);
    if (s.Text.empty()) return;
    std::string t = s.Text;
    int caret = s.SelStart;
    if (s.SelStart == 0 && s.SelLength == static_cast<int>(t.size())) {
        // An amount keeps its "$", with the caret behind it, so the next digit goes on from there.
        t = EntryMode == 0 ? "$" : "";
        caret = static_cast<int>(t.size());
    } else if (s.SelLength > 0) {
        t.erase(static_cast<size_t>(s.SelStart), static_cast<size_t>(s.SelLength));
    } else if (s.SelStart > 0) {
        t.erase(static_cast<size_t>(s.SelStart - 1), 1);
        caret = s.SelStart - 1;
    }
    Ed(e).SelStart = Ed(e).SelLength = 0;
    SetEditText(e, t);
    SetSelection(e, caret, 0);
    Changed();
}

// The change rule of each field.
void TTenderSession::EditChanged(TTenderEdit e) {
    // Zero when the box is refused, so in each money case a refused amount also takes its tender
    // off the sale.
    const Currency v = EditValue(e);
    TPosMoney& m = M();
    switch (e) {
    case TTenderEdit::CashIn:
        m.SetCashAmt(v);
        break;
    case TTenderEdit::Cheque:
        m.SetCheckAmt(v);
        break;
    // A refused text is kept by its box and said on the under-tender line; like a refused
    // amount it counts as nothing, and OK waits until the box is mended.
    case TTenderEdit::ChqNum:
        if (PosGlobals) PosGlobals->ChequeNo = EditComplaint(e).empty() ? EditState(e).Text : std::string();
        break;
    case TTenderEdit::ChqName:
        if (PosGlobals) PosGlobals->ChequeName = EditComplaint(e).empty() ? EditState(e).Text : std::string();
        break;
    case TTenderEdit::ChqBank:
        if (PosGlobals) PosGlobals->ChequeBank = EditComplaint(e).empty() ? EditState(e).Text : std::string();
        break;
    case TTenderEdit::ChqBranch:
        if (PosGlobals) PosGlobals->ChequeBranch = EditComplaint(e).empty() ? EditState(e).Text : std::string();
        break;
    case TTenderEdit::CreditAmt:
        // The card box belongs to whichever card was chosen last. With no valid card number the
        // text has no card to go to.
        if (CurrentTenderIndex < 1 || CurrentTenderIndex > TPosMoney::CardCount) break;
        // In a sale the clerk types the total with the surcharge in it, in a refund the amount
        // without. PayClick, Due and RowAmount show the same figures, and all of them have to stay
        // in step.
        if (IsRefund())
            m.SetCardAmount(CurrentTenderIndex, v);
        else
            m.SetCardAmountWithSurcharge(CurrentTenderIndex, v);
        break;
    case TTenderEdit::CardNum:
        if (PosGlobals && CurrentTenderIndex >= 1 && CurrentTenderIndex <= TPosMoney::CardCount)
            PosGlobals->CardNo[static_cast<size_t>(CurrentTenderIndex - 1)] =
                EditComplaint(e).empty() ? EditState(e).Text : std::string();
        break;
    case TTenderEdit::VouchNum:
        // The number goes into a server request and VOUCH_NUM: a separator or line break is
        // refused by the column's rule, before the server is asked.
        if (!EditComplaint(e).empty()) {
            if (PosGlobals) PosGlobals->VoucherNo.clear();
            break;
        }
        if (PosGlobals) PosGlobals->VoucherNo = TrimText(EditState(e).Text);
        // Taken from the amount box again, since the check that follows compares the balance of
        // the new number with it.
        m.SetVouchAmt(EditValue(TTenderEdit::VouchIn));
        CheckVoucherBalance();
        break;
    case TTenderEdit::VouchIn:
        m.SetVouchAmt(v);
        CheckVoucherBalance();
        break;
    case TTenderEdit::FreqIn:
        m.SetFSAmt(v);
        // With 12.50 available, a typed 20.00 becomes 12.50. Showing the new text runs this rule
        // once more, and that inner run finds nothing over the limit.
        if (v > ShopperDollars()) {
            // the clerk's amount is replaced: said, never silently
            const std::string typed = EditState(e).Text;
            m.SetFSAmt(ShopperDollars());
            ShowMoney(e, ShopperDollars());
            Say(EditLabel(e) + " is at most the shopper's " + Money(ShopperDollars()) + " available: " + typed +
                    " was made " + Money(ShopperDollars()) + ".",
                "Sorry");
        }
        break;
    case TTenderEdit::FreqRef:
        m.SetFSAmt(v);
        break;
    case TTenderEdit::GiveAway:
        m.SetGiveAwayAmt(v);
        break;
    case TTenderEdit::CustomAmt:
        if (CurrentTenderIndex < 1 || CurrentTenderIndex > TPosMoney::CustomCount) break;
        m.SetCustomAmt(CurrentTenderIndex, v);
        break;
    case TTenderEdit::CashOut: {
        m.SetCashOutAmt(v);   // an illegal amount raises: no summary for it
        const int code = SelectedCode();
        if (Selected >= 0 && Page == TTenderPage::Credit && IsCard(code)) {
            const int card = code - 6;
            // What is still owed (part payments, discount and tip counted); the cash-out goes on top.
            m.SetCardAmount(card, m.GetTotalDue() - m.CashOutAmt());
            const std::string text = Money(m.GetCardTotal(card) + m.CashOutAmt());
            // SetEditText does nothing for an unchanged text, and the card would be left without
            // the cash-out. The rule is therefore run directly.
            if (text == EditState(TTenderEdit::CreditAmt).Text)
                EditChanged(TTenderEdit::CreditAmt);
            else
                SetEditText(TTenderEdit::CreditAmt, text);
        }
        break;
    }
    case TTenderEdit::None:
        return;
    }
    UpdateSummary();
}

// Vouchers kept on the shopper server have their balance asked there. Only the server's
// own "not found" reads as such: an exchange that failed is told as what it is.
void TTenderSession::CheckVoucherBalance() {
    // The balance seen belongs to one number and one check; left over from another voucher it
    // would mislead VoucherStillCovers.
    VoucherBalanceSeen.reset();
    if (StoreBool("Store", "ShopLocal", true) || !PosGlobals || PosGlobals->VoucherNo.empty()) return;
    TPosMoney& m = M();
    const std::string number = PosGlobals->VoucherNo;
    Currency balance;
    const TVoucherCheck check = CheckVoucherOnServer(number, &balance);
    VoucherBalance = balance;
    if (check == TVoucherCheck::Known) VoucherBalanceSeen = balance;
    // A voucher that covers its amount needs no message. An amount of zero passes here as well, so
    // a number typed before its amount doesn't raise the question for an unknown voucher.
    if (VoucherBalance >= m.VouchAmt()) return;
    // The server knows the voucher but it holds too little: with 30.00 left on it, a voucher
    // entered for 50.00 is brought down to 30.00 below.
    if (check == TVoucherCheck::Known && !balance.IsZero()) {
        Say("Amount Remaining - " + Money(balance), "Sorry");
    } else {
        std::string question = "Voucher not found. Continue?";
        if (check == TVoucherCheck::NoAnswer)
            question = "The Frequent Shopper server did not answer, so voucher " + number +
                       " could not be checked.\r\nAccept this voucher anyway?";
        else if (check == TVoucherCheck::Refused)
            question = "The Frequent Shopper server refused voucher " + number + ": " +
                       mainutil::StatusText(LastServerStatus()) + "\r\nAccept this voucher anyway?";
        // A Yes puts the amount due in place of the balance the server did not give;
        // FillSingleTender later uses the same value as its cap.
        if (Yes(question, "Sorry")) VoucherBalance = m.GetTotalDue();
    }
    m.SetVouchAmt(VoucherBalance);
    // Shown without running the field's change rule again: that would ask once more.
    Ed(TTenderEdit::VouchIn).Text = Money(VoucherBalance);
    Ed(TTenderEdit::VouchIn).SelStart = static_cast<int>(EditState(TTenderEdit::VouchIn).Text.size());
    Ed(TTenderEdit::VouchIn).SelLength = 0;
}

// The server takes a redemption without a floor and has no request that checks and takes
// at once: a balance another terminal spent since it was checked is asked again before the
// sale closes, and the voucher takes no more than is left (the clerk tenders the rest).
bool TTenderSession::VoucherStillCovers() {
    TPosMoney& m = M();
    if (!VoucherBalanceSeen || !(m.VouchAmt() > Currency()) || StoreBool("Store", "ShopLocal", true) || !PosGlobals ||
        PosGlobals->VoucherNo.empty())
        return true;
    Currency now;
    if (CheckVoucherOnServer(PosGlobals->VoucherNo, &now) != TVoucherCheck::Known) return true;
    // only a balance that fell since its check: what the clerk accepted then stands
    if (!(now < *VoucherBalanceSeen) || now >= m.VouchAmt()) return true;
    const Currency left = std::max(now, Currency());
    Say("Voucher " + PosGlobals->VoucherNo + " was used elsewhere since it was checked: only " + Money(left) +
            " is left on it, so the voucher now pays " + Money(left) + ".",
        "Sorry");
    VoucherBalanceSeen = now;
    VoucherBalance = left;
    m.SetVouchAmt(left);
    // The text is written directly, since the box's change rule would ask the server yet again.
    // UpdateSummary then shows what is still due.
    Ed(TTenderEdit::VouchIn).Text = Money(left);
    UpdateSummary();
    return false;
}

// The member's dollars likewise: spent at another terminal since the member was loaded,
// they pay no more than is left now (the work of the sale takes them without a floor).
bool TTenderSession::ShopperDollarsStillCover() {
    TPosMoney& m = M();
    // A refund puts dollars on the account instead of taking them, so there is nothing to cover.
    if (IsRefund() || !(m.FSAmt() > Currency()) || !ShopperSelected()) return true;
    Currency now;
    // If the current figure can't be had, the amount stands and the sale goes on.
    if (!Shopper->DollarsNow(now) || now >= m.FSAmt()) return true;
    const Currency left = std::max(now, Currency());
    Say("Frequent shopper " + TrimText(Shopper->AccountNum) + " spent dollars elsewhere since the sale began: only " +
            Money(left) + " is left, so the shopper dollars now pay " + Money(left) + ".",
        "Sorry");
    // Lowered together with the tender, because the box's change rule, Due and FillSingleTender
    // all cap at this figure.
    Shopper->DollarsAvailable = left;
    FreqMax = Money(left);
    m.SetFSAmt(left);
    ShowMoney(TTenderEdit::FreqIn, left);
    UpdateSummary();
    return false;
}

// With no one to ask, the answer is No, so nothing that needs a confirmation goes through unasked.
bool TTenderSession::Yes(const std::string& Text, const std::string& Caption) {
    return Hooks.MessageYesNo && Hooks.MessageYesNo(Text, Caption);
}

void TTenderSession::Say(const std::string& Text, const std::string& Caption) {
    if (Hooks.MessageOk) Hooks.MessageOk(Text, Caption);
}

// ---------------------------------------------------------------- choosing a method

void TTenderSession::SelectRow(int Row) {
    if (Row < 0 || Row >= static_cast<int>(Rows.size())) return;
    // Choosing the current row again is allowed even with a refused box, as it doesn't take the
    // clerk away from it.
    if (Row != Selected && RefusalHoldsPage()) return;
    Selected = Row;
    PayClick();
}

bool TTenderSession::CashOutAllowedFor(int Code) const {
    if (Code == TenderCode::Cheque) return OverPay();
    if (IsCard(Code)) return CardCashOut(Code - 6);
    // Depends on the order of the codes: each one numbered from GiveAway upwards may carry a
    // cash-out, so where a new tender code is placed decides this too.
    return Code >= TenderCode::GiveAway;
}

// Puts the full amount due on one tender and leaves the others alone; PayClick clears them first.
// Layby and account rows have no amount of their own and use the cash amount.
void TTenderSession::FillWhole(int Code) {
    TPosMoney& m = M();
    const Currency due = m.GetTotalDue();
    if (Code == TenderCode::Cash || Code == TenderCode::Layby || Code == TenderCode::Account)
        m.SetCashAmt(due);
    else if (Code == TenderCode::Cheque)
        m.SetCheckAmt(due);
    else if (IsCard(Code)) {
        // In a refund the amount due already holds the surcharge, so the card part is worked out
        // from it. In a sale the surcharge comes on top of the amount due.
        if (IsRefund())
            m.SetCardAmountWithSurcharge(Code - 6, due);
        else
            m.SetCardAmount(Code - 6, due);
    } else if (Code == TenderCode::Voucher)
        m.SetVouchAmt(due);
    else if (Code == TenderCode::FreqShopper)
        m.SetFSAmt(Mode == PaymentMode::Refund ? due : std::min(due, ShopperDollars()));   // as the box takes it
    else if (Code == TenderCode::RoomCharge)
        m.SetRoomAmt(due);
    else if (Code == TenderCode::GiveAway)
        m.SetGiveAwayAmt(due);
    else if (IsCustom(Code))
        m.SetCustomAmt(Code - 19, due);
}

void TTenderSession::PayClick() {
    CurrentEdit = TTenderEdit::None;
    const int code = SelectedCode();
    // AddTender can choose this row while the list is being built. Without the test for a showing
    // screen, that would end the payment before the clerk had seen it.
    if (code == TenderCode::PartPayment && Showing) {
        SetExitCode(PaymentExit::PartPayment);
        Close();
        return;
    }
    TPosMoney& m = M();
    // A cash-out is dropped only with the clerk's consent. On a No, or with no one to ask, the
    // amounts and the page stay as they were.
    if (!m.CashOutAmt().IsZero() && !CashOutAllowedFor(code)) {
        if (!Hooks.MessageYesNo ||
            !Hooks.MessageYesNo("Cash-out is not allowed for tender type.\r\nCancel the cash-out?", "Cancel Cash-out?")) {
            Changed();
            return;
        }
        m.SetCashOutAmt(Currency());
        CashOutVisible = false;
    }
    // True when the tenders settle the sale with no change, as the suggested amount does, so
    // nothing shows yet that the clerk wants to split the payment.
    const bool exact = m.GetChange().IsZero() && CashRound(m.GetTotalDue()) == CashRound(m.GetTenderTotal());
    // Decides between moving the payment and adding to it. With 50.00 due and the suggested 50.00
    // in cash, choosing a card clears the cash and puts 50.00 on the card. With 20.00 typed in
    // cash, that amount stays and Due gives the card the other 30.00.
    if (AlwaysFillTender || CountTenders() == 0 || (exact && (HasRight(6) || CountTenders() < 2))) {
        m.ClearTenders();
        // A clerk with right 6 gets an empty cash box and types what was handed over. In a refund
        // the amount is filled in for this clerk as well.
        if (!(HasRight(6) && code == TenderCode::Cash && !IsRefund())) FillWhole(code);
    }
    TTenderEdit edit = TTenderEdit::None;
    if (code == TenderCode::Cash) {
        Page = TTenderPage::Cash;
        edit = TTenderEdit::CashIn;
        ShowMoney(edit, m.CashAmt());
    } else if (code == TenderCode::Layby) {
        Page = TTenderPage::Layby;
    } else if (code == TenderCode::Account) {
        Page = TTenderPage::Account;
    } else if (code == TenderCode::Cheque) {
        Page = TTenderPage::Cheque;
        if (PosGlobals) {
            // These four go through KeepOrSet so that a refused text stays in its box when the
            // cheque row is chosen again.
            KeepOrSet(TTenderEdit::ChqNum, PosGlobals->ChequeNo);
            KeepOrSet(TTenderEdit::ChqName, PosGlobals->ChequeName);
            KeepOrSet(TTenderEdit::ChqBank, PosGlobals->ChequeBank);
            KeepOrSet(TTenderEdit::ChqBranch, PosGlobals->ChequeBranch);
        }
        edit = TTenderEdit::Cheque;
        ShowMoney(edit, m.CheckAmt());
    } else if (IsCard(code)) {
        // Comes before the boxes are shown: their change rules use it to find the card.
        CurrentTenderIndex = code - 6;
        Page = TTenderPage::Credit;
        CreditCap = CardName(CurrentTenderIndex) + " Amount:";
        CardNumVisible = StoreBool("Credit", "ShowNumber", false);
        edit = TTenderEdit::CreditAmt;
        ShowMoney(edit, IsRefund() ? m.GetCardAmount(CurrentTenderIndex) : m.GetCardTotal(CurrentTenderIndex));
        if (PosGlobals) KeepOrSet(TTenderEdit::CardNum, PosGlobals->CardNo[static_cast<size_t>(CurrentTenderIndex - 1)]);
        CreditMinimum = "Minimum Tender : " + Money(Cards ? Cards->Items(CurrentTenderIndex).Minimum() : Currency());
    } else if (code == TenderCode::Voucher) {
        Page = TTenderPage::Voucher;
        edit = TTenderEdit::VouchIn;
        ShowMoney(edit, m.VouchAmt());
        KeepOrSet(TTenderEdit::VouchNum, PosGlobals ? PosGlobals->VoucherNo : std::string());
    } else if (code == TenderCode::FreqShopper) {
        const bool refund = Mode == PaymentMode::Refund;
        Page = refund ? TTenderPage::FreqShopRefund : TTenderPage::FreqShop;
        edit = refund ? TTenderEdit::FreqRef : TTenderEdit::FreqIn;
        ShowMoney(edit, m.FSAmt());
    } else if (code == TenderCode::RoomCharge) {
        Page = TTenderPage::RoomCharge;
        // OkClick refuses a room amount until the charge has gone through, so each choice of this
        // row starts again from not charged.
        RoomCharged = false;
    } else if (code == TenderCode::GiveAway) {
        Page = TTenderPage::GiveAway;
        edit = TTenderEdit::GiveAway;
        ShowMoney(edit, m.GiveAwayAmt());
    } else if (IsCustom(code)) {
        CurrentTenderIndex = code - 19;
        Page = TTenderPage::Custom;
        edit = TTenderEdit::CustomAmt;
        ShowMoney(edit, m.CustomAmt(CurrentTenderIndex));
    }
    if (edit != TTenderEdit::None) MakeCurrent(edit, 0);
    Due();
    UpdateSummary();
    // Due and the summary may have replaced the text since MakeCurrent selected it. Selecting it
    // again lets the first key replace the suggestion.
    if (CurrentEdit != TTenderEdit::None) SetSelection(CurrentEdit, 0, static_cast<int>(EditState(CurrentEdit).Text.size()));
    Changed();
}

// ---------------------------------------------------------------- Due and quick cash

void TTenderSession::Due() {
    TTenderEdit e = TTenderEdit::None;
    switch (Page) {
    case TTenderPage::Cash:
        // This clerk types the cash received, so nothing is suggested and the box is left as it
        // is.
        if (HasRight(6)) return;
        e = TTenderEdit::CashIn;
        break;
    case TTenderPage::Cheque: e = TTenderEdit::Cheque; break;
    case TTenderPage::Voucher: e = TTenderEdit::VouchIn; break;
    case TTenderPage::Credit: e = TTenderEdit::CreditAmt; break;
    case TTenderPage::FreqShop: e = TTenderEdit::FreqIn; break;
    case TTenderPage::FreqShopRefund: e = TTenderEdit::FreqRef; break;
    default: return;
    }
    CurrentEdit = e;
    EntryMode = 0;
    TPosMoney& m = M();
    // What is still missing, or a negative figure when too much is tendered. Adding it to the
    // box's own amount settles the sale: with 50.00 due, 20.00 in cash and 10.00 in the card box,
    // the rest is 20.00 and the card becomes 30.00.
    const Currency r = RoundCurrency(m.GetTotalDue(), 2) - m.GetTenderTotal();
    const Currency v = EditValue(e);
    if (e == TTenderEdit::CashIn) {
        ShowMoney(e, CashRound(v + r));
    } else if (e == TTenderEdit::CreditAmt) {
        const int d = SelectedCode() - 6;
        if (d >= 1 && d <= TPosMoney::CardCount) {
            if (IsRefund()) {
                // In a refund the rest counts towards the card's total, so it is added to that
                // total before the surcharge is split off again. The box then shows the amount
                // without surcharge.
                m.SetCardAmountWithSurcharge(d, r + m.GetCardTotal(d) - m.GetCardSurchargeTotal());
                ShowMoney(e, m.GetCardAmount(d));
            } else {
                // In a sale the rest is added to the amount before surcharge, and the box shows
                // the total that results.
                m.SetCardAmount(d, r + m.GetCardAmount(d));
                ShowMoney(e, m.GetCardTotal(d));
            }
        }
    } else if (e == TTenderEdit::FreqIn) {
        // the screen's own offer stops at the shopper's dollars: only a clerk's amount is told
        ShowMoney(e, std::min(IsRefund() ? v + r - m.GetCardSurchargeTotal() : v + r, ShopperDollars()));
    } else {
        ShowMoney(e, IsRefund() ? v + r - m.GetCardSurchargeTotal() : v + r);
    }
    SetSelection(e, 0, static_cast<int>(EditState(e).Text.size()));
    Changed();
}

void TTenderSession::QuickCash(int Dollars) {
    if (CurrentEdit == TTenderEdit::None) return;
    const TTenderEdit e = CurrentEdit;
    const Currency t(Dollars);
    // An amount the keypad could not have typed is refused here. The replace flag is then left as
    // it was, and the next key works as this one would have.
    if (!ShowKeypadMoney(e, CashRound(ReplaceOnQuickCash ? t : EditValue(e) + t))) return;
    ReplaceOnQuickCash = false;
    SetSelection(e, 0, static_cast<int>(EditState(e).Text.size()));
    // One tender that covers the sale arms the automatic OK. With 35.00 due, a 50 key can finish
    // the sale at once; UpdateSummary still checks the store's option and whether OK is allowed.
    if (M().GetTenderTotal() >= M().GetTotalDue() && CountTenders() == 1) {
        AutoOkArmed = true;
        UpdateSummary();
    }
    Changed();
}

// ---------------------------------------------------------------- summary

int TTenderSession::CountTenders() const {
    const TPosMoney& m = M();
    int n = 0;
    for (Currency c : {m.CashAmt(), m.CheckAmt(), m.GiveAwayAmt(), m.FSAmt(), m.VouchAmt(), m.RoomAmt()})
        if (!c.IsZero()) ++n;
    for (int i = 1; i <= TPosMoney::CardCount; ++i)
        if (!m.GetCardAmount(i).IsZero()) ++n;
    for (int i = 1; i <= TPosMoney::CustomCount; ++i)
        if (!m.CustomAmt(i).IsZero()) ++n;
    // The callers ask only whether there is none, one or more than one, so 2 stands for any higher
    // count.
    return std::min(n, 2);
}

std::string TTenderSession::FormatSummaryAmount(Currency Value) {
    std::string s = FormatMoney(Value, true);
    while (s.size() < 9) s.insert(1, " ");
    return s;
}

Currency TTenderSession::RowAmount(int Code) const {
    const TPosMoney& m = M();
    if (Code == TenderCode::Cash || Code == TenderCode::Account) return m.CashAmt();
    if (Code == TenderCode::Cheque) return m.CheckAmt();
    // A sale's row includes the surcharge and a refund's row leaves it out, just as the card box
    // does.
    if (IsCard(Code)) return IsRefund() ? m.GetCardAmount(Code - 6) : m.GetCardTotal(Code - 6);
    if (Code == TenderCode::Voucher) return m.VouchAmt();
    if (Code == TenderCode::FreqShopper) return m.FSAmt();
    if (Code == TenderCode::RoomCharge) return m.RoomAmt();
    if (Code == TenderCode::GiveAway) return m.GiveAwayAmt();
    if (IsCustom(Code)) return m.CustomAmt(Code - 19);
    return {};
}

void TTenderSession::SetTenderRow(size_t i) {
    TTenderRow& row = Rows[i];
    if (row.Code == TenderCode::PartPayment) return;
    // The first 13 characters are the name and the rest is the amount. Cutting back to 13 removes
    // the amount of the previous summary, so this can run again and again on the same row.
    std::string t = row.Text.size() > 12 ? row.Text.substr(0, 13) : row.Text + std::string(13 - row.Text.size(), ' ');
    const Currency a = RowAmount(row.Code);
    if (!a.IsZero()) t += FormatSummaryAmount(a);
    row.Text = t;
}

// Decides whether the tenders so far leave room for a cash-out and clears the amount when they
// don't, so a hidden box can't keep money in the amount due.
void TTenderSession::UpdateCashOutField() {
    TPosMoney& m = M();
    if (IsRefund()) {
        CashOutVisible = false;
        m.SetCashOutAmt(Currency());
        OverTendVisible = false;
        return;
    }
    if (Mode == PaymentMode::Sale || Mode == PaymentMode::PartPay || Mode == PaymentMode::CashOut) {
        bool allowed = Page != TTenderPage::Cash && Page != TTenderPage::RoomCharge;
        // Cash, shopper dollars and vouchers rule a cash-out out, and so does a cheque unless
        // overpaying is allowed. One card in use that may not give cash is enough to do the same.
        if (!m.CashAmt().IsZero() || (m.CheckAmt() > Currency() && !OverPay()) || !m.FSAmt().IsZero() ||
            !m.VouchAmt().IsZero())
            allowed = false;
        for (int i = 1; i <= TPosMoney::CardCount; ++i)
            if (m.GetCardAmount(i) > Currency() && !CardCashOut(i)) allowed = false;
        // Acts only when the answer changes; otherwise each summary would write over the box while
        // the clerk types in it.
        if (allowed != CashOutVisible) {
            CashOutVisible = allowed;
            if (allowed) {
                if (CurrentEdit != TTenderEdit::CashOut) ShowMoney(TTenderEdit::CashOut, m.CashOutAmt());
            } else {
                m.SetCashOutAmt(Currency());
            }
        }
    } else {
        CashOutVisible = false;
        m.SetCashOutAmt(Currency());
    }
}

// UpdateSummary calls this while the tenders, at most one, equal the amount due. The exact amount
// is written back to that tender and its box is brought into line with it.
void TTenderSession::FillSingleTender() {
    TPosMoney& m = M();
    const Currency due = m.GetTotalDue();
    // Nothing due and nothing tendered also lands here and counts as cash.
    if (!m.CashAmt().IsZero() || m.GetTenderTotal().IsZero()) {
        m.SetCashAmt(due);
        ShowMoney(TTenderEdit::CashIn, m.CashAmt());
        const int row = RowOfCode(TenderCode::Cash);
        if (row >= 0) Selected = row;
    } else if (!m.CheckAmt().IsZero()) {
        m.SetCheckAmt(due);
        ShowMoney(TTenderEdit::Cheque, m.CheckAmt());
    } else if (!m.FSAmt().IsZero()) {
        // The cap applies to a sale, where the shopper spends dollars. In a refund they are given,
        // and the amount stands.
        if (!IsRefund()) m.SetFSAmt(std::min(due, ShopperDollars()));
        ShowMoney(Mode == PaymentMode::Refund ? TTenderEdit::FreqRef : TTenderEdit::FreqIn, m.FSAmt());
    } else if (!m.VouchAmt().IsZero()) {
        // The balance counts only where it was asked of the shopper server: a local
        // voucher has none, and its amount must not drop to 0 when its number is typed.
        const bool useBalance = PosGlobals && !PosGlobals->VoucherNo.empty() &&
                                StoreInt("Options", "AskVouchers", 0) != 2 && !StoreBool("Store", "ShopLocal", true);
        // Only the box is written; its change rule sets the voucher amount and checks the balance.
        ShowMoney(TTenderEdit::VouchIn, useBalance ? std::min(due, VoucherBalance) : due);
    } else if (!m.RoomAmt().IsZero()) {
        m.SetRoomAmt(due);
    } else if (!m.GiveAwayAmt().IsZero()) {
        m.SetGiveAwayAmt(due);
    } else {
        bool card = false;
        for (int i = 1; i <= TPosMoney::CardCount; ++i)
            if (!m.GetCardAmount(i).IsZero()) {
                card = true;
                m.SetCardAmount(i, due);
                ShowMoney(TTenderEdit::CreditAmt, m.GetCardTotal(i));
            }
        bool custom = false;
        if (!card)
            for (int i = 1; i <= TPosMoney::CustomCount; ++i)
                if (!m.CustomAmt(i).IsZero()) {
                    custom = true;
                    m.SetCustomAmt(i, due);
                    ShowMoney(TTenderEdit::CustomAmt, due);
                }
        if (!card && !custom && Hooks.MessageOk) Hooks.MessageOk("Impossible Tender Condition in Payment.", "Program Bug");
    }
}

void TTenderSession::UpdateDifference(bool& ok) {
    TPosMoney& m = M();
    const bool refund = IsRefund();
    bool changeBranch = false;
    // The difference is rounded as cash before it is judged. If cash rounds to five cents, 10.00
    // tendered for 10.02 leaves -0.02, which rounds to zero and settles the sale.
    if (!refund && CashRound(m.GetTenderTotal() - m.GetTotalDue()) >= Currency())
        changeBranch = true;
    else if (refund && RefundHandedOut(m).IsZero())
        changeBranch = true;   // a refund closes only once what is handed out is the refund
    UnderTenderVisible = false;
    if (!changeBranch) {
        DiffCap = "Amount Due";
        DifferenceRed = true;
        Difference = FormatSummaryAmount(RoundCurrency(m.GetTotalDue(), 2) - m.GetTenderTotal());
        ok = false;
        OverTendVisible = false;
        return;
    }
    const Currency change = std::max(m.GetChange(), Currency());
    DiffCap = "Change";
    DifferenceRed = false;
    Difference = FormatSummaryAmount(change);
    ok = true;
    if (refund) return;
    // Change has to come from somewhere, so an over-tendered sale must also pass the rules on who
    // may give it.
    if (!change.IsZero()) OverTenderRules(change, ok);
    OverTendVisible = !ok;
    if (!ok) return;
    // A card below its minimum is refused whether or not the sale is over-tendered.
    for (int i = 1; i <= TPosMoney::CardCount; ++i) {
        const Currency a = m.GetCardAmount(i);
        // The amount is compared without its surcharge. A card that isn't used is skipped, and so
        // is the check as a whole when over-tendering has already stopped the OK.
        if (a > Currency() && Cards && a < Cards->Items(i).Minimum()) {
            UnderTenderVisible = true;
            UnderTender = "Under Tendered on " + CardName(i);
            ok = false;
        }
    }
}

// First asks whether a tender is in use that can't give change, then whether the other tenders
// alone could pay the change out, and last whether the change stays under the store's limit.
void TTenderSession::OverTenderRules(Currency change, bool& ok) {
    TPosMoney& m = M();
    for (int i = 1; i <= TPosMoney::CardCount; ++i)
        if (m.GetCardAmount(i) > Currency() && !CardCashOut(i)) ok = false;
    for (int i = 1; i <= TPosMoney::CustomCount; ++i)
        if (m.CustomAmt(i) > Currency()) ok = false;
    // Change is paid in cash: a give-away, like a custom tender, never pays any out.
    if (m.GiveAwayAmt() > Currency()) ok = false;
    if (m.CheckAmt() > Currency() && !OverPay()) ok = false;
    if (!ok) {
        Currency s = m.CashAmt() + m.VouchAmt();
        if (OverPay()) s += m.CheckAmt();
        for (int i = 1; i <= TPosMoney::CardCount; ++i)
            if (CardCashOut(i)) s += m.GetCardAmount(i);
        // The tenders that may give change must exceed it. For 45.00, 30.00 on a custom tender and
        // 20.00 in cash leave 5.00 change, which the cash covers. For 50.00, 50.00 on a custom
        // tender and 5.00 in cash are refused, because the cash wasn't needed.
        if (s > change) ok = true;
    }
    const Currency limit = StoreCurrency("Payment", "ChangeLimit", Currency());
    // A limit of zero means none. Change equal to the limit is refused as well: with 100.00 set,
    // 99.99 passes and 100.00 doesn't.
    if (ok && !limit.IsZero() && !(change < limit)) ok = false;
}

// Brings texts, cash-out, a single tender and the OK button into line with SaleMoney. It runs
// after nearly each change and may end by pressing OK, so a caller has to be ready to find the
// screen closed when it returns.
void TTenderSession::UpdateSummary() {
    if (!SaleMoney) return;
    // A field refreshed inside the summary runs its change rule, which asks for the
    // summary again; the inner run does the work.
    ++FSummaryDepth;
    // Counts down in a destructor, so the depth is right again even when a change rule throws.
    struct TDepth {
        int& d;
        ~TDepth() { --d; }
    } depth{FSummaryDepth};
    if (FSummaryDepth > 8) return;
    TPosMoney& m = M();
    for (size_t i = 0; i < Rows.size(); ++i) SetTenderRow(i);
    // Comes before the comparison below, because dropping a cash-out changes the amount due.
    UpdateCashOutField();
    if (CountTenders() < 2 && m.GetTenderTotal() == m.GetTotalDue()) FillSingleTender();

    if (Mode == PaymentMode::Layby) {
        Total = FormatSummaryAmount(m.CalcTotal());
        CashOutValue = FormatSummaryAmount(m.Deposit());
    } else if (IsRefund()) {
        Total = FormatSummaryAmount(m.GetTotalDue() - m.CashOutAmt());
    } else {
        // The cash-out is part of the amount due but not of the sale, so it is taken off. With
        // 70.00 due, 20.00 of it cash-out, and a surcharge of 1.00, the total shows 51.00.
        Total = FormatSummaryAmount(m.GetTotalDue() - m.CashOutAmt() + m.GetCardSurchargeTotal());
    }
    if (CurrentEdit != TTenderEdit::CashOut && EditComplaint(TTenderEdit::CashOut).empty()) {
        TTenderEditState& co = Ed(TTenderEdit::CashOut);
        // Written directly, since the change rule of this box would work out the card amount
        // again. A box being typed in or refused is left alone.
        co.Text = Money(m.CashOutAmt());
    }
    SaleValue = FormatSummaryAmount(m.CalcTotal());
    Tendered = FormatSummaryAmount(m.GetTenderTotal() + m.GetCardSurchargeTotal());
    CardSurcharge = FormatSummaryAmount(m.GetCardSurchargeTotal());
    // With a deposit on the sale both lines show zero, as PayPart keeps tip and discount for the
    // final payment.
    const bool deposit = !m.Deposit().IsZero();
    TipText = FormatSummaryAmount(deposit ? Currency() : m.Tip());
    DolDiscText = FormatSummaryAmount(deposit ? Currency() : m.DollarDiscount());

    if (Hooks.ShowPairs) {
        const Currency sur = m.GetCardSurchargeTotal();
        if (!sur.IsZero())
            Hooks.ShowPairs("Card surcharge", Money(sur), "Total", Money(m.CalcTotal() + sur));
        else
            Hooks.ShowPairs("Total", Money(m.CashAmt().IsZero() ? m.CalcTotal() : CashRound(m.CalcTotal())), "", "");
    }

    bool ok = false;
    // Settles the amounts first; the refused boxes and the missing voucher number after it can
    // only take the OK away again.
    UpdateDifference(ok);
    // A box holding no amount is said in red under the rows; OK waits for it.
    for (int i = 0; i < kTenderEditCount; ++i)
        if (const std::string why = EditComplaint(static_cast<TTenderEdit>(i)); !why.empty()) {
            UnderTenderVisible = true;
            UnderTender = why;
            OverTendVisible = false;
            ok = false;
            break;
        }
    // With AskVouchers at 0, the default, a voucher needs its number before OK is allowed. At 1
    // OkClick asks about it instead.
    if (ok && !m.VouchAmt().IsZero() && PosGlobals && PosGlobals->VoucherNo.empty() &&
        StoreInt("Options", "AskVouchers", 0) == 0)
        ok = false;
    OkEnabled = ok;
    // The armed press is used up by this summary whether or not it fires; a key pressed later
    // can't set it off.
    const bool press = ok && AutoOkArmed && StoreBool("Options", "FastFinalise", false);
    AutoOkArmed = false;
    if (CopiesTag == 0 && Store) Copies = Store->GetReceiptCopies();
    Changed();
    // Stands last because OkClick can close the payment, and nothing after it may touch the
    // screen.
    if (press) OkClick();
}

// ---------------------------------------------------------------- OK and the other buttons

bool TTenderSession::TenderCard() {
    // True means the card part is settled: no card in use, a card handled by hand, a clerk's
    // confirmation or an approval from the terminal. False leaves the screen open with the tenders
    // as they are.
    TPosMoney& m = M();
    int card = 0;
    for (int i = 1; i <= TPosMoney::CardCount; ++i) {
        if (m.GetCardAmount(i).IsZero()) continue;
        if (card != 0) {
            Say("Sorry, the use of multiple cards is not allowed.", "Sorry");
            return false;
        }
        card = i;
    }
    if (card == 0) return true;
    if (!Cards || !Cards->Items(card).GetLinked2Eft()) return true;   // a manual card tender
    const Currency total = m.GetCardTotal(card);
    if (Hooks.ShowPairs) Hooks.ShowPairs(CardName(card), "", "", Money(total));
    const std::string port = LIni ? TrimText(LIni->ReadString("Store", "EFTPOS Port", "")) : std::string();
    const int ingenico = LIni ? LIni->ReadInteger("Options", "EftposIngenico", 0) : 0;
    // No port, or the word "none", means there is no terminal, unless the Ingenico option is 1.
    // The clerk then confirms the card payment by hand.
    if ((port.empty() || strcasecmp(port.c_str(), "none") == 0) && ingenico != 1)
        return Yes("Credit Card Payment is: " + Money(total) + "\r\n\r\nWas the amount received OK?",
                   "Credit Card Confirmation");
    TfEftPos* eft = fEftPos;
    if (!eft) throw EZelGeneralError("No EFTPOS terminal is configured");
    eft->CurrentCard = card;
    // The clerk is not logged off, nor the screen used, while the terminal works.
    const bool timerWas = Hooks.LogonTimer ? Hooks.LogonTimer(false) : false;
    if (Hooks.EnableScreen) Hooks.EnableScreen(false);
    // Runs on each way out, an error from the terminal included; otherwise the screen would stay
    // locked and the logon timer off. The timer goes back to the state it had before.
    struct TRestore {
        TTenderHooks& h;
        bool timer;
        ~TRestore() {
            if (h.EnableScreen) h.EnableScreen(true);
            if (h.LogonTimer) h.LogonTimer(timer);
        }
    } restore{Hooks, timerWas};
    if (Mode == PaymentMode::Refund) return eft->Refund(total);
    // The three parts go to the terminal separately: a total of 70.00 with 20.00 cash-out and a
    // tip of 5.00 is sent as 45.00, 20.00 and 5.00.
    return eft->Purchase(total - m.CashOutAmt() - m.Tip(), m.CashOutAmt(), m.Tip());
}

// The order matters: checks that need no one come first, then the questions, then the server's
// balances, and the card last. A payment that fails an earlier step has then not yet charged the
// card.
void TTenderSession::OkClick() {
    if (!OkEnabled) return;
    TPosMoney& m = M();
    int negatives = 0;
    for (Currency c : {m.CashAmt(), m.CheckAmt(), m.GiveAwayAmt(), m.FSAmt(), m.VouchAmt(), m.RoomAmt()})
        if (c < Currency()) ++negatives;
    for (int i = 1; i <= TPosMoney::CardCount; ++i)
        if (m.GetCardAmount(i) < Currency()) ++negatives;
    for (int i = 1; i <= TPosMoney::CustomCount; ++i)
        if (m.CustomAmt(i) < Currency()) ++negatives;
    auto yes = [this](const std::string& t, const std::string& c) { return Hooks.MessageYesNo && Hooks.MessageYesNo(t, c); };
    if (negatives > 0) {
        if (Hooks.MessageOk) Hooks.MessageOk("No tender can be negative", "Sorry");
        return;
    }
    // The room has to be charged through its own button first; OK does nothing until then.
    if (!m.RoomAmt().IsZero() && !RoomCharged) return;
    if (m.NetSale() < m.VouchAmt() && !yes("Voucher Amount is More than the sale\r\nGive the Excess as CASH ?", "POS"))
        return;
    if (!m.VouchAmt().IsZero() && PosGlobals && PosGlobals->VoucherNo.empty() &&
        StoreInt("Options", "AskVouchers", 0) == 1 && !yes("Voucher number is empty. Proceed?", "Confirm"))
        return;
    // Each of the two lowers its tender and answers false when the balance has dropped. The sale
    // is then short, and the clerk has to tender the rest before trying again.
    if (!VoucherStillCovers() || !ShopperDollarsStillCover()) return;
    if (m.GetCheckSurcharge().IsZero()) {
        if (!TenderCard()) return;
    } else if (CountTenders() == 1) {
        if (Hooks.ShowPairs) Hooks.ShowPairs("Cheque", "", "", Money(m.GetCheckTotal()));
        if (!yes("Was a cheque for " + Money(m.GetCheckTotal()) + " tendered?", "Confirmation")) return;
        // What the cheque pays above the amount due is booked as cash handed out: a cheque of
        // 120.00 for 100.00 due makes 20.00.
        m.SetCashOutAmt(m.CheckAmt() - m.GetTotalDue());
        if (!TenderCard()) return;
    } else {
        if (Hooks.MessageOk) Hooks.MessageOk("No other tender may be used with a cheque.", "Sorry");
        return;
    }
    SetExitCode(PaymentExit::Paid);
    Close();
}

void TTenderSession::CancelClick() {
    M().ClearTenders();
    SetExitCode(PaymentExit::Cancelled);
    Close();
}

void TTenderSession::SplitClick() {
    SetExitCode(PaymentExit::Split);
    Close();
}

// SetupSale also calls this without showing the screen, to go straight to the layby step. The exit
// code brings PaySale there in both cases.
void TTenderSession::LaybyClick() {
    Copies = NumRcpt(3);
    SetExitCode(PaymentExit::Layby);
    Close();
}

void TTenderSession::CopiesClick() {
    CopiesTag = 1;
    // Goes round 1, 2, 3, 0 and back to 1. The tag keeps the next summary from putting the store's
    // number back.
    Copies = Copies >= 1 && Copies <= 2 ? Copies + 1 : Copies == 3 ? 0 : 1;
    Changed();
}

void TTenderSession::RecalcSale() {
    if (MainController) MainController->RecalcTotals();
}

void TTenderSession::VipClick(bool Checked) {
    // The tick is kept in each mode, but prices change only for a sale, a refund or a debtor
    // payment.
    VipChecked = Checked;
    if (Mode != PaymentMode::Sale && Mode != PaymentMode::Refund && Mode != PaymentMode::Debtor) return;
    if (!PosGlobals || Checked == PosGlobals->VIP) return;
    PosGlobals->VIP = Checked;
    // Offers can depend on the VIP flag, so they are applied before the totals are worked out. The
    // amount due is set last, from the new total.
    if (Offers) Offers->ApplyToSale();
    RecalcSale();
    M().SetTotalDue(M().CalcTotal());
    UpdateSummary();
}

void TTenderSession::SurchargeClick(bool Checked) {
    SurchargeChecked = Checked;
    // The recalculation reads this flag, so it is set first; the new total then becomes the amount
    // due.
    if (PosGlobals && PosGlobals->SurchargeInfo) PosGlobals->SurchargeInfo->Apply = Checked;
    RecalcSale();
    M().SetTotalDue(M().CalcTotal());
    UpdateSummary();
}

void TTenderSession::DollarDiscountClick() {
    if (!Hooks.AskMoney) return;
    TPosMoney& m = M();
    const Currency before = m.DollarDiscount();
    // a refused answer is offered again to be mended
    for (Currency start = before;;) {
        const std::optional<Currency> a = Hooks.AskMoney(start, "Enter a dollar discount amount");
        if (a) start = *a;
        // Leaving the prompt, also after a refusal, keeps the discount the sale had before it.
        if (!a) {
            m.SetDollarDiscount(before);
            break;
        }
        if (const std::string why = CentsComplaint("A dollar discount", *a); !why.empty()) {
            m.SetDollarDiscount(before);
            if (Hooks.MessageOk) Hooks.MessageOk(why, "Sorry");
            continue;
        }
        // Set before it is compared with the total, so a refused amount is on the sale while the
        // question is repeated. The next answer replaces it, and leaving the prompt puts back the
        // earlier discount.
        m.SetDollarDiscount(*a);
        if (*a > m.CalcTotal()) {
            if (Hooks.MessageOk) Hooks.MessageOk("Cannot discount more than the sale value!", "Sorry");
            continue;
        }
        if (*a >= Currency()) break;
    }
    RecalcSale();
    UpdateSummary();
    Due();
}

void TTenderSession::TipClick() {
    if (!Hooks.AskTip) return;
    TPosMoney& m = M();
    // The tip prompt is given the bill without the cash-out, so a tip isn't worked out on money
    // handed back to the customer.
    m.SetTip(Hooks.AskTip(m.GetTotalDue() - m.CashOutAmt(), m.Tip()));
    UpdateSummary();
    Due();
}

void TTenderSession::BillClick() {
    if (Hooks.PrintTableBill) Hooks.PrintTableBill();
}

bool TTenderSession::RunRoomCharge() {
    // The hook sets RoomCharged through the reference, which is what OkClick later looks at. With
    // no hook the charge counts as failed.
    const bool ok = Hooks.ChargeRoom && Hooks.ChargeRoom(RoomCharged);
    if (PosGlobals) PosGlobals->RoomChargeFailed = !ok;
    return ok;
}

void TTenderSession::RoomChargeClick() {
    if (!RunRoomCharge()) return;
    // A charged room settles the sale by itself, so this closes as Paid without going through
    // OkClick.
    Copies = NumRcpt(1);
    SetExitCode(PaymentExit::Paid);
    Close();
}

void TTenderSession::ChargeClick() { RunChargeStep(false); }

// The charge account: a button press chooses the account, the program charges the one
// already chosen. Whatever stops the charge ends in the fallback.
void TTenderSession::RunChargeStep(bool ByProgram) {
    // Set before anything can stop the charge. A clerk who may not charge leaves it standing, and
    // a screen already open stays open.
    SetExitCode(PaymentExit::Cancelled);
    if (!ClerkMayCharge()) return;
    bool charged = false;
    try {
        charged = ChargeStep(ByProgram);
    } catch (...) {
        // A screen not showing yet is shown by the fallback: its answer is the outcome, and
        // the prompt's Exit must not throw that away.
        const bool showing = Showing;
        ChargeFallback();
        if (showing) throw;
        return;
    }
    if (!charged) ChargeFallback();
}

namespace {
// Another clerk's code for the right (or the manager's right 15): blank, a code that signs
// on no clerk, a clerk without it, or one with it.
enum class TOtherClerk { Blank, Unknown, Refused, Allowed };
// Signs the code on to a clerk object of its own, so the clerk at the till stays signed on
// whatever the answer. An error other than a failed sign-on passes through to the caller.
TOtherClerk AskOtherClerk(int Right) {
    const std::string code = PosGlobals ? PosGlobals->KeyBoardClerkNumber("", true, "Enter Clerk ID") : "";
    if (IsBlank(code)) return TOtherClerk::Blank;
    TPosClerk other;
    try {
        other.SignOn(code);
    } catch (const EClerk&) {
        return TOtherClerk::Unknown;
    }
    return other.HasRight(Right) || other.HasRight(15) ? TOtherClerk::Allowed : TOtherClerk::Refused;
}
} // namespace

// A clerk without the debtor-sale rights may have another clerk allow it.
bool TTenderSession::ClerkMayCharge() {
    if (HasRight(19) || HasRight(15)) return true;
    switch (AskOtherClerk(19)) {
    case TOtherClerk::Allowed:
        return true;
    case TOtherClerk::Unknown:
        Say("Wrong password", "POS");
        return false;
    case TOtherClerk::Refused:
        Say("Debtor Sale not allowed", "POS");
        return false;
    // A blank code is the clerk backing out, so nothing is said.
    default:
        return false;
    }
}

// A charge beyond the credit limit needs a clerk with the override right.
bool TTenderSession::OverspendAccepted() {
    TPosMoney& m = M();
    if (!Debtors || Mode == PaymentMode::Refund || IsRefund()) return true;
    // Reaching the limit exactly is allowed: with a limit of 500.00 and a balance of 450.00, a
    // sale of 50.00 passes and one of 50.01 needs the override.
    if (Debtors->Limit >= m.CalcTotal() + Debtors->Balance) return true;
    // A wrong code or a clerk without the right brings the question back; a No or a blank code
    // ends it.
    for (;;) {
        if (!Yes("ACCOUNT OVERSPENT\r\nCurrent Limit " + Money(Debtors->Limit) + "\r\nCurrent Balance " +
                     Money(Debtors->Balance) + "\r\nAllow manager override?",
                 "ACCOUNT OVERSPENT"))
            return false;
        switch (AskOtherClerk(7)) {
        case TOtherClerk::Allowed:
            return true;
        case TOtherClerk::Blank:
            return false;
        case TOtherClerk::Unknown:
            Say("Wrong password", "Sorry");
            break;
        case TOtherClerk::Refused:
            Say("Override Limit not allowed", "POS");
            break;
        }
    }
}

// True means the whole sale went to the account and the payment is closed. On false RunChargeStep
// cleans up, so the early returns here may leave tenders cleared or an account chosen.
bool TTenderSession::ChargeStep(bool ByProgram) {
    TPosMoney& m = M();
    if (!ByProgram) {
        m.ClearTenders();
        if (!SelectChargeAccount()) return false;
    }
    if (!Debtors || Debtors->AccountNum.empty()) return false;
    if (!OverspendAccepted()) return false;
    m.ClearTenders();
    // The order of these steps counts: the deposit goes, the amount due becomes the full total,
    // and the charge is read from that. A part payment left in place would make the charge differ
    // from the sale.
    m.SetDeposit(Currency());
    m.SetTotalDue(m.CalcTotal());
    m.SetChargeAmt(m.GetTotalDue());
    if (StoreBool("Debtors", "AskOrderNo", true) && Hooks.EnterText) {
        const std::string name = StoreString("Options", "Debt Chg Name", "customer Purchase Order number");
        // the charge's invoice keeps it (INVHEAD ORDERNO): held to that field, asked again at
        // what was typed when refused
        const TFieldRule rule = TextRuleOf(DM ? &DM->tInvHead : nullptr, "ORDERNO", 20);
        std::string label = name;
        // The label opens a message, so it gets a capital, while the name itself is used as it
        // stands inside the prompt.
        if (!label.empty()) label[0] = static_cast<char>(toupper(static_cast<unsigned char>(label[0])));
        // left: the order number stays as it was
        const std::optional<std::string> order = AskTextUntilTaken(
            label, rule, PosGlobals ? PosGlobals->OrderNo : std::string(),
            [&](const std::string& s) { return Hooks.EnterText(s, rule.Def.Width, "Please enter " + name); },
            [this](const std::string& why) { Say(why, "Sorry"); });
        if (PosGlobals && order) PosGlobals->OrderNo = *order;
    }
    if (CopiesTag == 0) Copies = NumRcpt(5);
    SetExitCode(PaymentExit::Paid);
    Close();
    return true;
}

void TTenderSession::ChargeFallback() {
    // A charge amount set before a prompt's Exit would post a cash sale with a charge in it.
    M().SetChargeAmt(Currency());
    if (PosGlobals) PosGlobals->SetSaleType("PUR");
    SetExitCode(PaymentExit::Cancelled);
    // An open screen returns to the chosen method, and PayClick fills it again, as the charge had
    // cleared the tenders. With no screen yet, the clerk gets the ordinary one to pay another way.
    if (Showing) {
        if (Debtors) Debtors->SelectAccount("");
        PayClick();
    } else {
        ShowModal();
    }
}

bool TTenderSession::SelectChargeAccount() {
    TPosMoney& m = M();
    // A charge pays the sale alone; money handed out can't go on the account.
    if (!m.CashOutAmt().IsZero()) {
        Say("Cash out not allowed against a charge account", "Non-Charge Sale");
        return false;
    }
    if (!Debtors) return false;
    // Remembered so that coming back with the same account counts as leaving the choice and not as
    // a new selection.
    const std::string before = Debtors->AccountNum;
    for (;;) {
        if (SelectDebtor) SelectDebtor(true);
        if (Debtors->AccountNum.empty()) {
            if (PosGlobals) PosGlobals->SetSaleType("PUR");
            // With no account chosen, prices that came with one are reset before the totals are
            // worked out again.
            if (MainController) {
                MainController->ResetAllPrices();
                MainController->RecalcTotals();
            }
            return false;
        }
        if (Debtors->AccountNum == before) return false;
        const TPosDebtors& d = *Debtors;
        // A No opens the list again; leaving it then with the account unchanged since the start,
        // or with none, ends the loop.
        if (!Yes("Code: " + d.ShortName + "\r\n\r\n" + d.CustomerName + (IsBlank(d.CustomerName) ? "" : " ") + d.TradeName,
                 "Select This Debtor?"))
            continue;
        if (d.StopCredit) {
            Say("This customer is on STOP CREDIT. This transaction may NOT continue.", "WARNING - STOP CREDIT");
            return false;
        }
        if (!IsBlank(d.InvoicePrompt)) Say(d.InvoicePrompt, "Operator Message");
        // Totals are worked out for the chosen account before ChargeStep tests the credit limit
        // against them.
        RecalcSale();
        if (PosGlobals) PosGlobals->SetSaleType("CHG");
        return true;
    }
}

// ---------------------------------------------------------------- set-ups

void TTenderSession::Close() {
    Closed = true;
    // ShowModal's caller reads ExitCode after this, so each button sets its code before it calls
    // Close.
    if (Hooks.CloseScreen) Hooks.CloseScreen();
}

// A refused box counted as nothing and went with the screen it was typed on: left there,
// it would hold OK on the next payment, named by a box that payment never showed.
void TTenderSession::DropRefusedBoxes() {
    for (int i = 0; i < kTenderEditCount; ++i) {
        const auto e = static_cast<TTenderEdit>(i);
        if (EditComplaint(e).empty()) continue;
        TTenderEditState& s = Ed(e);
        // Written without the change rules, since the refused text had already been counted as
        // nothing. ShowModal runs this before FormShow builds the first summary.
        s.Text = s.Money ? Money(Currency()) : std::string();
        s.Unheld.clear();
        s.SelStart = s.SelLength = 0;
    }
}

void TTenderSession::LoadTextRules() {
    if (!DM) return;
    // the header's own columns: their width and code page are what the posting can keep
    for (const auto& [e, column] : {std::pair{TTenderEdit::ChqNum, "CHQ_NUM"}, std::pair{TTenderEdit::VouchNum, "VOUCH_NUM"}}) {
        try {
            FTextRules[static_cast<size_t>(e)] = FieldRuleOfClosed(DM->tPosHead, column);
        } catch (const std::exception&) {
            // an older header without the column keeps the box's own rule
        }
    }
}

// The page a box is on (the cash-out box is on the screen itself: Cash stands for it).
TTenderPage TTenderSession::PageOf(TTenderEdit e) {
    switch (e) {
    case TTenderEdit::Cheque:
    case TTenderEdit::ChqNum:
    case TTenderEdit::ChqName:
    case TTenderEdit::ChqBank:
    case TTenderEdit::ChqBranch: return TTenderPage::Cheque;
    case TTenderEdit::VouchIn:
    case TTenderEdit::VouchNum: return TTenderPage::Voucher;
    case TTenderEdit::CreditAmt:
    case TTenderEdit::CardNum: return TTenderPage::Credit;
    case TTenderEdit::FreqIn: return TTenderPage::FreqShop;
    case TTenderEdit::FreqRef: return TTenderPage::FreqShopRefund;
    case TTenderEdit::GiveAway: return TTenderPage::GiveAway;
    case TTenderEdit::CustomAmt: return TTenderPage::Custom;
    default: return TTenderPage::Cash;
    }
}

// Another method would hide the refused box (or, for a card or custom tender, show its
// box for another tender), leaving OK held by text the clerk no longer sees.
bool TTenderSession::RefusalHoldsPage() {
    for (int i = 0; i < kTenderEditCount; ++i) {
        const auto e = static_cast<TTenderEdit>(i);
        // The cash-out box is skipped because it is on the screen with each page, so choosing
        // another method doesn't hide it.
        if (e == TTenderEdit::CashOut || PageOf(e) != Page) continue;
        const std::string why = EditComplaint(e);
        if (why.empty()) continue;
        Say(why + ".\r\nMend it, or clear it, before choosing another payment method.", "Sorry");
        Changed();
        return true;
    }
    return false;
}

void TTenderSession::FormShow() {
    if (PosGlobals) {
        PosGlobals->RoomChargeFailed = false;
        // A voucher number belongs to one payment; kept, it would be checked and redeemed again on
        // the next one.
        PosGlobals->VoucherNo.clear();
    }
    VoucherBalanceSeen.reset();
    // Set-ups that chose a row keep it; otherwise the cash row is taken. On a till without cash
    // AddTender has already made the choice.
    if (Selected < 0) Selected = RowOfCode(TenderCode::Cash);
    const int code = SelectedCode();
    if (code == TenderCode::FreqShopper) {
        const bool refund = Mode == PaymentMode::Refund;
        Page = refund ? TTenderPage::FreqShopRefund : TTenderPage::FreqShop;
        MakeCurrent(refund ? TTenderEdit::FreqRef : TTenderEdit::FreqIn, 0);
    } else if (!IsCard(code) && !NoCash()) {
        Page = TTenderPage::Cash;
        MakeCurrent(TTenderEdit::CashIn, 0);
    }
    UpdateSummary();
    LaybyCaption = LaybyNaming();
    FSVisible = ShopperSelected();
    FSText = Shopper ? Shopper->Message : std::string();
    DolDiscVisible = HasRight(23) && (!PosGlobals || PosGlobals->SaleType() != "LBY");
    Changed();
}

void TTenderSession::ShowModal() {
    Closed = false;
    Showing = true;
    // Clears the flag on each way out, errors included. RunChargeStep, PayClick and ChargeFallback
    // all choose their path by it.
    struct TShown {
        bool& s;
        ~TShown() { s = false; }
    } shown{Showing};
    // Comes before the boxes are tested, because the test uses these rules. The refused boxes go
    // before FormShow, whose summary would hold OK for them.
    LoadTextRules();
    DropRefusedBoxes();
    FormShow();
    if (Hooks.ShowScreen) Hooks.ShowScreen();
}

// Builds the rows in the order they appear and may fill in shopper dollars already. The amount due
// must be set first, and the cash the set-up suggested is cleared when the shopper row takes its
// place.
void TTenderSession::FillRows(bool Refund) {
    Rows.clear();
    Selected = -1;
    TPosMoney& m = M();
    if (!Refund && StoreBool("Options", "AllowPartPay", false)) AddTender(TenderCode::PartPayment, "Part Payment");
    AddTender(TenderCode::Cash, "CASH");
    if (!Refund) LaybyVisible = StoreBool("Options", "Accept Layby", true);
    if (!RoomChargeType().empty()) AddTender(TenderCode::RoomCharge, "Room Charge");
    if (!Refund) ChargeVisible = StoreBool("Options", "AllowCharge", true);
    if (Refund || StoreBool("Options", "Accept Cheques", true)) AddTender(TenderCode::Cheque, "CHEQUE");
    for (int i = 1; i <= TPosMoney::CardCount; ++i)
        if (!IsBlank(CardName(i))) AddTender(TenderCode::FirstCard + i - 1, CardName(i));
    for (int i = 1; i <= TPosMoney::CustomCount; ++i)
        if (!IsBlank(CustomName(i))) AddTender(TenderCode::FirstCustom + i - 1, CustomName(i));
    if (StoreBool("Options", "VouchDoll", true)) AddTender(TenderCode::Voucher, "Voucher");
    if (StoreBool("Options", "FreqDoll", true) && ShopperSelected()) {
        if (!Refund && ShopperDollars() > Currency()) {
            AddTender(TenderCode::FreqShopper, "Freq Shopper");
            FreqMax = Money(ShopperDollars());
            // With 30.00 due and 12.50 available, 12.50 is filled in and cash is cleared; the
            // clerk then tenders the other 17.50 by another method.
            m.SetFSAmt(std::min(m.GetTotalDue(), ShopperDollars()));
            ShowMoney(TTenderEdit::FreqIn, m.FSAmt());
            m.SetCashAmt(Currency());
            ShowMoney(TTenderEdit::CashIn, m.CashAmt());
            Selected = static_cast<int>(Rows.size()) - 1;
        } else if (Refund) {
            AddTender(TenderCode::FreqShopper, "Freq Shopper");
            // By default a refund goes back to the shopper's dollars in full, rounded as cash.
            // With the option off the row is only offered.
            if (StoreBool("FreqShop", "RefundToBalance", true)) {
                m.SetFSAmt(CashRound(m.GetTotalDue()));
                ShowMoney(TTenderEdit::FreqRef, m.FSAmt());
                m.SetCashAmt(Currency());
                ShowMoney(TTenderEdit::CashIn, m.CashAmt());
                Selected = static_cast<int>(Rows.size()) - 1;
            }
        }
    }
    if (HasRight(24)) AddTender(TenderCode::GiveAway, StoreString("UI", "GiveAwayName", "Give Away"));
}

void TTenderSession::SetupSale() {
    ReplaceOnQuickCash = true;
    Mode = PaymentMode::Sale;
    Caption = "Receive Payment";
    PayMethod = "Payment Method";
    PayMethodLeft = 81;
    PaySummary = "Payment Summary";
    DiffCap = "Amount Due";
    CashOutValue = "  N/A";
    CashLab = "Cash Out";
    VipVisible = StoreBool("Options", "VIPSales", true);
    // PaySale sets this from its caller's wish, and the store's option can only take it away.
    SplitVisible = SplitVisible && StoreBool("Options", "SplitSales", true);
    TPosMoney& m = M();
    // An amount chosen before the screen opened comes first. Otherwise the amount due is
    // suggested, except to a clerk with right 6, who starts from zero.
    if (m.QuickPay() > Currency()) {
        m.SetCashAmt(m.QuickPay());
    } else if (!HasRight(6) || IsRefund()) {
        m.SetCashOutAmt(Currency());
        m.SetCashAmt(CashRound(m.GetTotalDue()));
    } else {
        m.SetCashAmt(Currency());
    }
    ShowMoney(TTenderEdit::CashIn, m.CashAmt());
    ShowMoney(TTenderEdit::CashOut, m.CashOutAmt());
    CashOutVisible = false;
    Page = TTenderPage::Cash;
    // A screen closed without a button is a cancel, never the exit of an earlier run.
    SetExitCode(PaymentExit::Cancelled);
    FillRows(false);
    // An account is already chosen, so the sale is charged without showing the screen;
    // RunChargeStep opens it if the charge doesn't go through.
    if (DebtorSelected() && ChargeEnabled) {
        if (PosGlobals) PosGlobals->SetSaleType("CHG");
        RunChargeStep(true);
        return;
    }
    // Goes on to the layby step with no tender screen; PaySale sees the exit code and takes it
    // from there.
    if (LaybyDirect || RedoingLayby())
        LaybyClick();
    else
        ShowModal();
}

bool TTenderSession::RedoingLayby() const {
    return !LaybyRedoTrans.empty() && PosGlobals && PosGlobals->TransNum() == LaybyRedoTrans;
}

// Answers 0 for paid and 1 for not paid, the same numbers PaySale returns.
int TTenderSession::PayRefund() {
    LaybyVisible = false;
    ChargeVisible = StoreBool("Options", "AllowCharge", true);
    Mode = PaymentMode::Refund;
    Caption = "Pay Refund";
    PayMethod = "Refund Method";
    PayMethodLeft = 81;
    PaySummary = "Refund Summary";
    CashOutValue = "  N/A";
    CashLab = "Cash Out";
    VipVisible = StoreBool("Options", "VIPSales", true);
    SplitVisible = false;
    DiffCap = "Difference";
    TPosMoney& m = M();
    m.SetCashOutAmt(Currency());
    ShowMoney(TTenderEdit::CashOut, m.CashOutAmt());
    m.SetCashAmt(!HasRight(6) || IsRefund() ? CashRound(m.GetTotalDue()) : Currency());
    ShowMoney(TTenderEdit::CashIn, m.CashAmt());
    Page = TTenderPage::Cash;
    SetExitCode(PaymentExit::Cancelled);
    FillRows(true);
    DolDiscVisible = true;
    CaptionsRed = true;
    if (DebtorSelected() && ChargeEnabled)
        RunChargeStep(true);
    else
        ShowModal();
    CaptionsRed = false;
    Changed();
    if (ExitCode == PaymentExit::Paid) {
        // The sale's refund flag is switched only after the refund is paid; a cancelled one leaves
        // the sale as it was.
        if (Calc) Calc->ToggleRefund();
        return 0;
    }
    return 1;
}

void TTenderSession::ApplySurchargeBox() {
    TSurchargeInfo* info = PosGlobals ? PosGlobals->SurchargeInfo.get() : nullptr;
    if (info && info->IsActive()) {
        info->Apply = true;
        // An active surcharge starts ticked for each payment; SurchargeClick can take it off
        // again.
        SurchargeVisible = SurchargeChecked = true;
        // A percent below zero takes money off, so the caption gives it as a discount without the
        // sign: -2.5 is shown as 2.5.
        SurchargeCaption = info->Percent >= Currency() ? "Apply " + ShortPercent(info->Percent) + "% Surcharge"
                                                       : "Apply " + ShortPercent(info->Percent.Abs()) + "% Disount";
    } else {
        if (info) info->Apply = false;
        SurchargeVisible = SurchargeChecked = false;
    }
}

// The layby step of a pass: a result, or NextPass set.
int TTenderSession::LaybyStep(bool& NextPass) {
    NextPass = false;
    TPosMoney& m = M();
    if (PosGlobals) PosGlobals->SetSaleType("LBY");
    // A redone layby that is not tendered stays the sale, with what was paid so far.
    const bool redo = RedoingLayby();
    const Currency paidBefore = m.Deposit();
    const std::string naming = LaybyNaming();
    // A deposit already on the sale, as with a redone layby, isn't asked for again.
    if (m.Deposit().IsZero()) {
        // The store's percentage of the total, 20 unless set: a layby of 250.00 suggests 50.00.
        const Currency suggested =
            RoundCurrency(m.CalcTotal().MulDiv(Currency(StoreInt("Decimals", "LaybyDeposit", 20)), Currency(100)), 2);
        const std::string label = naming + " Deposit";
        // a pad left after a refusal opens once more at the suggestion, which leaving takes
        const Currency d =
            AskUntilTaken(
                suggested, [&](Currency s) { return AskPad(s, label); },
                [&](Currency a) { return a < Currency() ? label + " cannot be negative" : CentsComplaint(label, a); },
                [this](const std::string& why) { Say(why, "Sorry"); })
                .value_or(suggested);
        if (d > m.CalcTotal()) {
            if (Hooks.MessageOk) Hooks.MessageOk("Deposit amount greater than the full layby amount", "POS");
            m.SetDeposit(Currency());
            NextPass = true;
            return 1;
        }
        m.SetDeposit(d);
    }
    // A layby needs a shopper to hold it for. Without one a redone layby gets its deposit back and
    // ends, a direct layby is cancelled, and otherwise the clerk returns to the sale screen.
    if (!ShopperSelected()) {
        if (Hooks.SelectShopper) Hooks.SelectShopper();
        if (!ShopperSelected()) {
            if (redo) {
                m.SetDeposit(paidBefore);
                return 1;
            }
            if (LaybyDirect) {
                m.CancelDeposit();
                return 1;
            }
            m.SetDeposit(Currency());
            NextPass = true;
            return 1;
        }
    }
    // The shopper may have been chosen only just now, so the offers are applied once more before
    // the deposit is tendered.
    if (Offers) Offers->ApplyToSale();
    m.ClearTenders();
    m.SetCashOutAmt(Currency());
    m.SetDepositMode(true);
    if (PosGlobals && !redo) PosGlobals->LaybySeq = 1;
    // The deposit hook builds its screen from this mode, so it has to be set first.
    Mode = PaymentMode::Layby;
    // A layby without a deposit has nothing to tender and counts as paid without a screen.
    if (m.Deposit().IsZero())
        SetExitCode(PaymentExit::Paid);
    else
        SetExitCode(Hooks.TenderDeposit ? Hooks.TenderDeposit() : PaymentExit::Cancelled);
    // The deposit was not paid. The same three ways out as for a missing shopper apply, and
    // deposit mode is switched off again where the sale goes on.
    if (ExitCode != PaymentExit::Paid) {
        if (redo) {
            m.SetDeposit(paidBefore);
            m.SetDepositMode(false);
            return 1;
        }
        if (LaybyDirect) {
            m.CancelDeposit();
            if (Shopper) Shopper->SelectAccount("");
            return 1;
        }
        m.SetDeposit(Currency());
        m.SetDepositMode(false);
        NextPass = true;
        return 1;
    }
    double time = 0;
    try {
        time = TimeOf(ParseTime(StoreString("Layby", "DefaultPickupTime", "16:00"))).Value;
    } catch (const EPosError&) {
        // A pickup time that is not a time leaves the day's start.
    }
    // Date values count days, with the time as a fraction: today plus 1 day plus 16/24 is tomorrow
    // at 16:00.
    TDateTime pickup(TClock::Today().Value + StoreInt("Layby", "PickupDate", 1) + time);
    // If the clerk leaves the pickup prompt, the layby is kept with an empty pickup time.
    if (StoreBool("Layby", "AskForPickupDT", false) && Hooks.EditPickup && !Hooks.EditPickup(pickup))
        pickup = TDateTime();
    if (PosGlobals) PosGlobals->PickupTime = pickup;
    return 0;
}

// Answers 0 for paid, 1 for not paid, 2 for a split bill and 3 for a part payment. The caller has
// to carry out a split or a part payment itself; this only reports that one was chosen.
int TTenderSession::PaySale(bool AllowSplit) {
    TPosMoney& m = M();
    AutoOkArmed = false;
    AlwaysFillTender = false;
    TipVisible = StoreBool("Options", "Tipping", false);
    m.ClearTenders();
    SplitVisible = AllowSplit;
    CurrentEdit = TTenderEdit::CashIn;
    EntryMode = 0;
    if (PosGlobals) PosGlobals->SetSaleType("PUR");
    VipChecked = PosGlobals && PosGlobals->VIP;
    CopiesTag = 0;
    Copies = Store ? Store->GetReceiptCopies() : 1;
    ChargeEnabled = Debtors != nullptr;   // no debtor accounts: no charge sales
    ApplySurchargeBox();
    UpdateSummary();

    int result = 1;
    const bool refund = IsRefund();
    // The net and the refund flag disagree, so money goes back: a net of -20.00 with the flag off,
    // or 20.00 with it on. If a debtor is selected, the amount goes to the account instead of the
    // refund screen.
    if ((m.NetSale() < Currency()) != refund) {
        if (DebtorSelected() && ChargeEnabled) {
            if (PosGlobals) PosGlobals->SetSaleType("CHG");
            RunChargeStep(true);
            // Nothing charged and nothing tendered is no payment.
            if (ExitCode == PaymentExit::Paid) {
                if (Calc) Calc->ToggleRefund();
                result = 0;
            } else {
                result = 1;
            }
        } else {
            result = PayRefund();
        }
    } else if (m.NetSale() < Currency() && refund) {
        // A negative net with the flag on has no payment to make, so no screen is shown.
        result = 1;
    } else {
        // Each pass starts the sale afresh, which is how the clerk gets back to the sale screen
        // after a layby that wasn't completed.
        for (;;) {
            if (PosGlobals) PosGlobals->SetSaleType("PUR");
            Mode = PaymentMode::Sale;
            // Set before SetupSale, which suggests its amounts from it. The tenders and cash-out
            // of the last pass go as well, so they can't count twice.
            m.SetTotalDue(m.CalcTotal());
            m.ClearTenders();
            m.SetCashOutAmt(Currency());
            SetupSale();
            const int code = ExitCode;
            if (code == PaymentExit::Cancelled) { result = 1; break; }
            if (code == PaymentExit::Split) { result = 2; break; }
            if (code == PaymentExit::PartPayment) { result = 3; break; }
            if (code == PaymentExit::Paid) { result = 0; break; }
            if (code != PaymentExit::Layby) continue;
            bool next = false;
            result = LaybyStep(next);
            // A finished or abandoned layby ends here with its own result. When another pass is
            // wanted, the value returned with it is replaced by that pass.
            if (!next) break;
        }
    }
    TipVisible = false;
    Changed();
    return result;
}
