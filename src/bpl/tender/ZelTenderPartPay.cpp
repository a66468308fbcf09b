// The tender screen for amounts that are not a sale's total: a part payment of a bill, a
// layby payment, a frequent-shopper deposit, an EFTPOS cash-out without a sale and a
// payment received on a debtor account.
#include "bpl/tender/ZelTenderSession.h"

#include <tuple>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/settings/zelCards.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Cents.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"

namespace {

constexpr const char* kUnit = "Payment";

// SaleMoney is dereferenced without a test, so it has to exist before PayPart or PayDebtor is
// called. The helpers below do test their globals and answer with a default, an empty text or no.
TPosMoney& M() { return *SaleMoney; }

bool StoreBool(const char* Section, const char* Key, bool Default) {
    return Ini ? Ini->ReadBool(Section, Key, Default) : Default;
}
std::string LaybyNaming() { return Ini ? Ini->ReadString("Layby", "Naming", "Layby") : std::string("Layby"); }
bool HasRight(int N) { return Clerk && Clerk->HasRight(N); }
bool ShopperSelected() { return Shopper && !Shopper->SelectedAccount.empty(); }
std::string ShopperName() { return Shopper ? Shopper->DisplayName : std::string(); }
// Cards are numbered from 1. An empty name marks an unused card slot, and the row loops below skip
// it; with no Cards object each slot reads as unused.
std::string CardName(int N) { return Cards ? Cards->Items(N).Name() : std::string(); }
bool CardCashOut(int N) { return Cards && Cards->Items(N).CashOut(); }
std::string CustomName(int N) { return CustomTenders ? CustomTenders->Items(N).Name() : std::string(); }
std::string Money(Currency v) { return FormatMoney(v, true); }

}  // namespace

// What every part-amount mode starts from; a part payment keeps the sale's surcharge day.
void TTenderSession::StartPartMode(int NewMode, bool FillWhole) {
    TPosMoney& m = M();
    // An automatic OK armed by a quick-cash key on an earlier payment would otherwise be pressed
    // by this payment's first summary that allows OK.
    AutoOkArmed = false;
    Mode = NewMode;
    // While this is set, PayClick clears the tenders and puts the whole amount on the method just
    // chosen. PayDebtor asks for that; PayPart does not, so its payment can be split over several
    // methods.
    AlwaysFillTender = FillWhole;
    // Amounts left from an earlier attempt would count in the tender total and leave too little to
    // pay here.
    m.ClearTenders();
    m.SetCashOutAmt(Currency());
    SplitVisible = false;
    CurrentEdit = TTenderEdit::CashIn;
    EntryMode = 0;
    VipChecked = false;
    // With the tag at 0, UpdateSummary keeps taking the number of copies from the store settings;
    // CopiesClick sets it to 1 and so keeps the clerk's choice.
    CopiesTag = 0;
    Copies = Store ? Store->GetReceiptCopies() : 1;
    if (NewMode != PaymentMode::PartPay) {
        if (PosGlobals && PosGlobals->SurchargeInfo) PosGlobals->SurchargeInfo->Apply = false;
        SurchargeVisible = SurchargeChecked = false;
    }
}

// What is paid is taken in cents, while the pad answers up to 4 decimals.
std::optional<Currency> TTenderSession::AskPad(Currency Start, const std::string& Title) {
    // With no pad hooked up the start amount counts as the answer. An empty result means the pad
    // was left without one.
    return Hooks.EnterMoney ? Hooks.EnterMoney(Start, Title) : Start;
}

// No limit is checked beyond what AskCentsUntilTaken itself refuses, so SetupPartPayment tests the
// cash-out for a positive value afterwards.
Currency TTenderSession::AskCents(Currency Start, const std::string& Title, const std::string& Label) {
    return AskCentsUntilTaken(
        Label, Start, [&](Currency s) { return AskPad(s, Title); },
        [this](const std::string& why) { Say(why, "Sorry"); });
}

// Checks the sign, then whole cents, then the caller's own limit, and asks again until no reason
// to refuse is left. If the pad is left without an answer, Start is returned: a part payment
// started at 80.00 then pays 80.00, while a shopper deposit started at zero ends as no payment.
Currency TTenderSession::AskAmount(Currency Start, const std::string& Title, const std::string& Label,
                                   const TPadLimit& Limit) {
    // Shared by the two callbacks: the check writes the caption and the message shows it. It is
    // set back on each check, so a caption from the caller's limit doesn't stay on a later
    // complaint about sign or cents.
    std::string caption = "Sorry";
    return AskUntilTaken(
               Start, [&](Currency s) { return AskPad(s, Title); },
               [&](Currency a) {
                   caption = "Sorry";
                   if (a < Currency()) return Label + " cannot be negative";
                   if (std::string why = CentsComplaint(Label, a); !why.empty()) return why;
                   std::string why;
                   // Limit answers with a text and a caption, which tie stores in both variables
                   // at once. An empty text accepts the amount.
                   std::tie(why, caption) = Limit(a);
                   return why;
               },
               [&](const std::string& why) { Say(why, caption); })
        .value_or(Start);
}

// Asks for the amount, puts it on the sale as its deposit and runs the screen through
// SetupPartPayment. True means the payment was tendered; a cancel, or an amount of zero, gives
// false.
bool TTenderSession::PayPart(int Kind) {
    // A debtor payment has its own entry, PayDebtor, which is handed its amount instead of asking
    // for it.
    if (Kind == PaymentMode::Debtor) throw EZelGeneralError("Unknown PaymentMode = " + std::to_string(Kind));
    if (Kind < PaymentMode::PartPay || Kind > PaymentMode::CashOut) ZelAssert(false, "Assertion failure", kUnit);
    TPosMoney& m = M();
    StartPartMode(Kind, false);
    // This code means that no button has answered yet. OK and Cancel replace it; if it is still
    // there after the screen, the assertion at the end reports it.
    SetExitCode(PaymentExit::Layby);
    switch (Kind) {
    case PaymentMode::PartPay: {
        // Both are dropped before the amount due is read, so the limit below is measured without
        // them.
        if (!m.Tip().IsZero() || !m.DollarDiscount().IsZero()) {
            m.SetTip(Currency());
            m.SetDollarDiscount(Currency());
            Say("A tip and dollar discount can only be included as part of the final payment. The existing "
                "tip/dollar discount has been cancelled.",
                "Sorry");
        }
        m.SetDeposit(Currency());
        // Read after the deposit is cleared, so a deposit from an earlier try plays no part in it.
        // It serves as both the suggestion and the limit: with 80.00 due, 80.00 is taken and 80.01
        // is refused.
        const Currency due = m.GetTotalDue();
        // More than is due would leave the bill's balance below nothing.
        const Currency d = AskAmount(due, "Part Pay: How Much?", "The part payment", [&](Currency a) {
            return TPadRefusal{a > due ? "The part payment is more than the amount due (" + Money(due) + ")." : "",
                               "Sorry"};
        });
        if (d.IsZero()) return false;
        m.SetDeposit(d);
        break;
    }
    case PaymentMode::Layby: {
        const std::string naming = LaybyNaming();
        const Currency d = AskAmount(m.CalcTotal(), naming + " Payment", naming + " Payment", [&](Currency a) {
            return TPadRefusal{a > m.CalcTotal() ? "You can not overpay a " + naming : "", "Overpayment"};
        });
        if (d.IsZero()) return false;
        m.SetDeposit(d);
        // The payment stands in for the sale's net while it is tendered. OkClick compares this
        // value with the voucher, so a voucher of 60.00 on a layby payment of 50.00 raises the
        // question about giving the excess as cash.
        m.SetNetSale(d);
        m.SetDepositMode(true);
        break;
    }
    case PaymentMode::ShopperDeposit: {
        // A limit of zero switches the check off. Otherwise an amount equal to the limit is
        // refused too: with the default of 1000, 999.99 passes and 1000.00 does not.
        const Currency limit = Ini ? Ini->ReadCurrency("Shopper", "Deposit Limit", Currency(1000)) : Currency(1000);
        m.SetDeposit(Currency());
        const Currency d = AskAmount(Currency(), "Shopper Deposit", "Shopper Deposit", [&](Currency a) {
            const bool over = !limit.IsZero() && !(a < limit);
            return TPadRefusal{over ? "Frequent shopper deposit is limited to " + Money(limit) : "", "Sorry!"};
        });
        if (d.IsZero()) return false;
        m.SetDeposit(d);
        break;
    }
    // A cash-out asks for its amount in SetupPartPayment, once a card that may give cash is known.
    default:
        break;
    }
    UpdateSummary();
    SetupPartPayment();
    if (ExitCode == PaymentExit::Cancelled) return false;
    if (ExitCode == PaymentExit::Paid) return true;
    ZelAssert(false, "Unexpected payment termination = " + std::to_string(ExitCode), kUnit);
    return false;
}

// Builds the screen for the current Mode and shows it, leaving the outcome in ExitCode. The caller
// sets Mode, ExitCode and any deposit first; besides PayPart, the TenderDeposit hook comes here
// for the deposit of a new layby. A cash-out that has no card or no amount ends as Cancelled
// without a screen.
void TTenderSession::SetupPartPayment() {
    TPosMoney& m = M();
    // The first quick-cash key replaces the suggested amount and later ones add to it: with $35.00
    // shown, a 20 key gives $20.00 and a second one $40.00.
    ReplaceOnQuickCash = true;
    LaybyVisible = ChargeVisible = false;
    CashLab.clear();
    const std::string naming = LaybyNaming();
    switch (Mode) {
    case PaymentMode::PartPay:
        Caption = "Receive Part Payment";
        PayMethod = "Part Payment";
        PaySummary = "Part Payment Summary";
        break;
    case PaymentMode::Layby:
        Caption = "Receive " + naming + " Deposit";
        PayMethod = naming + ": " + ShopperName();
        PaySummary = naming + " Summary";
        CashLab = "Minimum Amount";
        break;
    case PaymentMode::ShopperDeposit:
        Caption = "Receive Shopper Deposit";
        PayMethod = "Shopper : " + ShopperName();
        PaySummary = "Deposit Summary";
        break;
    case PaymentMode::CashOut:
        Caption = "Receive CashOut";
        PayMethod = "CashOut";
        PaySummary = "CashOut Summary";
        CashLab = "Cash Out";
        break;
    default:
        throw EZelGeneralError("Unknown PaymentMode = " + std::to_string(Mode));
    }
    PayMethodLeft = 81;
    CashOutValue = "  N/A";
    DiffCap = "Amount Due";
    VipVisible = SplitVisible = false;
    ShowMoney(TTenderEdit::CashIn, m.CashAmt());
    DolDiscVisible = false;
    Page = TTenderPage::Cash;

    const bool cashOut = Mode == PaymentMode::CashOut;
    Rows.clear();
    // AddTender relies on -1 to see that nothing is chosen yet; on a till without cash it then
    // picks the first row it adds.
    Selected = -1;
    if (!cashOut) {
        AddTender(TenderCode::Cash, "CASH");
        AddTender(TenderCode::Cheque, "CHEQUE");
    }
    // Card i gets the code FirstCard + i - 1, and other methods get the card back with code - 6.
    // The two agree only while FirstCard is 7.
    for (int i = 1; i <= TPosMoney::CardCount; ++i)
        if (!IsBlank(CardName(i)) && (!cashOut || CardCashOut(i))) AddTender(TenderCode::FirstCard + i - 1, CardName(i));
    if (!cashOut) {
        for (int i = 1; i <= TPosMoney::CustomCount; ++i)
            if (!IsBlank(CustomName(i))) AddTender(TenderCode::FirstCustom + i - 1, CustomName(i));
        if (StoreBool("Options", "VouchDoll", true)) AddTender(TenderCode::Voucher, "Voucher");
    }
    const Currency dollars = Shopper ? Shopper->DollarsAvailable : Currency();
    // Shopper dollars are offered for a part payment and a layby, up to what is due: 30.00 due
    // with 12.50 available puts 12.50 here. The cash set further down then takes the other 17.50,
    // unless the clerk holds right 6.
    if ((Mode == PaymentMode::PartPay || Mode == PaymentMode::Layby) && StoreBool("Options", "FreqDoll", true) &&
        ShopperSelected() && dollars > Currency()) {
        AddTender(TenderCode::FreqShopper, "Freq Shopper");
        FreqMax = Money(dollars);
        m.SetFSAmt(std::min(m.GetTotalDue(), dollars));
        ShowMoney(TTenderEdit::FreqIn, m.FSAmt());
        m.SetCashAmt(Currency());
        ShowMoney(TTenderEdit::CashIn, m.CashAmt());
        // The row was just added, so it is the last one. FormShow sees its code and opens the
        // shopper page instead of the cash page.
        Selected = static_cast<int>(Rows.size()) - 1;
    }

    if (cashOut) {
        // The row of the first card that may give cash out (only those are listed).
        int card = 0;
        for (int i = 1; i <= TPosMoney::CardCount && card == 0; ++i)
            if (!IsBlank(CardName(i)) && CardCashOut(i)) card = i;
        if (card == 0) {
            Say("None of Eftpos card are configured to allow CashOut", "Sorry");
            SetExitCode(PaymentExit::Cancelled);
            return;
        }
        // Set directly, because SelectRow would run PayClick, which fills the chosen tender before
        // the cash-out amount has been asked.
        Selected = RowOfCode(TenderCode::FirstCard + card - 1);
        m.SetCashOutAmt(AskCents(Currency(), "Cash out amount", "Cash out amount"));
        Page = TTenderPage::Credit;
        if (!(m.CashOutAmt() > Currency())) {
            Say("Cash out amount must be a positive value", "Sorry");
            m.SetCashOutAmt(Currency());
            SetExitCode(PaymentExit::Cancelled);
            return;
        }
        m.SetCardAmount(card, m.CashOutAmt());
        // Has to be set before the card box is shown below: that box's change rule writes its
        // amount to the card with this number.
        CurrentTenderIndex = card;
        CreditCap = CardName(card) + " Amount:";
        CardNumVisible = StoreBool("Credit", "ShowNumber", false);
        CreditMinimum = "Minimum Tender : " + Money(Cards ? Cards->Items(card).Minimum() : Currency());
    } else {
        m.SetCashOutAmt(Currency());
    }
    CashOutVisible = false;
    // A clerk with right 6 starts from an empty cash amount and types what was received. Others
    // are offered what the tenders so far leave unpaid, rounded for cash.
    if (HasRight(6) || cashOut)
        m.SetCashAmt(Currency());
    else
        m.SetCashAmt(CashRound(m.GetTotalDue() - m.GetTenderTotal()));
    ShowMoney(TTenderEdit::CashIn, m.CashAmt());
    UpdateSummary();
    if (cashOut) {
        ShowMoney(TTenderEdit::CreditAmt, m.GetCardTotal(CurrentTenderIndex));
        MakeCurrent(TTenderEdit::CreditAmt, 0);
    }
    ShowModal();
}

// Takes Amount as the total due and runs the debtor screen on it. DebtorPending is the code for no
// answer yet, as Layby is in PayPart, and anything but Cancelled or Paid afterwards is reported by
// the assertion.
bool TTenderSession::PayDebtor(Currency Amount) {
    TPosMoney& m = M();
    ReplaceOnQuickCash = true;
    StartPartMode(PaymentMode::Debtor, true);
    SetExitCode(PaymentExit::DebtorPending);
    m.SetDeposit(Currency());
    m.SetTotalDue(Amount);
    m.SetCashAmt(Amount);
    UpdateSummary();
    SetupDebtorPayment();
    // Put back so that the next payment can again be split over several methods.
    AlwaysFillTender = false;
    if (ExitCode == PaymentExit::Cancelled) return false;
    if (ExitCode == PaymentExit::Paid) return true;
    ZelAssert(false, "Unexpected payment termination = " + std::to_string(ExitCode), kUnit);
    return false;
}

void TTenderSession::SetupDebtorPayment() {
    TPosMoney& m = M();
    LaybyVisible = ChargeVisible = false;
    Caption = "Receive Debtor Payment";
    PayMethod = Debtors ? Debtors->Contact : std::string();
    PayMethodLeft = 16;
    PaySummary = "Payment Summary";
    CashLab = "Minimum Amount";
    CashOutValue = "  N/A";
    DiffCap = "Amount Due";
    VipVisible = SplitVisible = false;
    m.SetCashOutAmt(Currency());
    // Replaces the full amount PayDebtor put in cash: nothing for a clerk with right 6, the
    // rounded amount due for others.
    m.SetCashAmt(HasRight(6) ? Currency() : CashRound(m.GetTotalDue()));
    ShowMoney(TTenderEdit::CashIn, m.CashAmt());
    ShowMoney(TTenderEdit::CashOut, m.CashOutAmt());
    CashOutVisible = false;
    Page = TTenderPage::Cash;
    Rows.clear();
    Selected = -1;
    AddTender(TenderCode::Cash, "CASH");
    // Cheques follow the store's option here, while SetupPartPayment lists them for each mode
    // except a cash-out.
    if (StoreBool("Options", "Accept Cheques", true)) AddTender(TenderCode::Cheque, "CHEQUE");
    for (int i = 1; i <= TPosMoney::CardCount; ++i)
        if (!IsBlank(CardName(i))) AddTender(TenderCode::FirstCard + i - 1, CardName(i));
    for (int i = 1; i <= TPosMoney::CustomCount; ++i)
        if (!IsBlank(CustomName(i))) AddTender(TenderCode::FirstCustom + i - 1, CustomName(i));
    if (StoreBool("Options", "VouchDoll", true)) AddTender(TenderCode::Voucher, "Voucher");
    DolDiscVisible = false;
    UpdateSummary();
    ShowModal();
}
