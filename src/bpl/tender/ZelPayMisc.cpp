/*
 * Decides whether a clerk may run a payment operation that is not a sale, posts two of those
 * operations, and answers questions about vouchers. Both postings take their amounts from
 * SaleMoney, collect the running totals in a plan and hand it over together with the POSHEAD
 * record, so SaleMoney and the transaction number must be set beforehand. The voucher functions
 * post nothing: the balance comes from the shopper server, the history from the local sales
 * headers.
 */
#include "bpl/tender/ZelPayMisc.h"

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "bpl/data/ZelDataUtil.h"

namespace {

// Indexed by TPayMiscOp, so the rows must keep the order of that enum, as must the names in
// PayMiscAllowed. A new operation needs an entry in both.
const TPayMiscRight kRights[] = {
    {16, false, "The clerk that is logged on is not allowed to open the drawer using this method."},
    {5, true, "The clerk that is logged on is not allowed to pay cash out of the drawer."},
    {5, true, "The clerk that is logged on is not allowed to pick up money"},
    {20, true, nullptr},
};

TPosGlobals& Hub() {
    if (!PosGlobals) throw EZelGeneralError("The global state is not made");
    return *PosGlobals;
}

// Checks DM and SaleMoney as well as Calc, so the posting functions call it first and then use
// SaleMoney without a test of their own.
TCalc& Poster() {
    if (!Calc || !DM || !SaleMoney) throw EZelGeneralError("Posting is not available");
    return *Calc;
}

// Runs the plan, the sale's POSHEAD record and More as one posting of the journal.
void PostWithHead(TPostingPlan& Plan, const std::string& What, const std::vector<TPostStep>& More = {}) {
    PostPlanWithHead(Plan, Hub().TransNum(), What, [] { Calc->WritePosHead("", ""); }, More);
}

}  // namespace

const TPayMiscRight& PayMiscRight(TPayMiscOp Op) { return kRights[static_cast<int>(Op)]; }

bool PayMiscAllowed(TPayMiscOp Op) {
    const TPayMiscRight& r = PayMiscRight(Op);
    static const char* const kWhat[] = {"the open drawer right", "the paid out right", "the drawer pickup right",
                                        "the debtor payment right"};
    // The name is looked up only for rows that permit the skip; opening the drawer does not, so it
    // goes straight to the clerk's right.
    if (r.DevModeSkips && DevModeSkips(kWhat[static_cast<int>(Op)])) return true;
    if (Clerk && Clerk->RequireRights({static_cast<uint8_t>(r.Right)})) return true;
    // A debtor payment has no refusal text, so it returns false without a message.
    if (r.Refusal && PosGlobals) PosGlobals->MessageOk(r.Refusal, "Contact Store Manager");
    return false;
}

void PostEftposCashOut() {
    TCalc& c = Poster();
    const TPosMoney& m = *SaleMoney;
    TPostingPlan plan;
    c.CashOut(m.CashOutAmt(), &plan);
    // The cash handed out leaves the drawer, hence the minus: a cash-out of 50.00 is planned as
    // -50.00.
    c.CashInDrawer(Currency(1), -m.CashOutAmt(), &plan);
    for (int i = 1; i <= TPosMoney::CardCount; ++i) c.CreditCard(i, Currency(1), m.GetCardTotal(i), &plan);
    PostWithHead(plan, "btnEftposCashoutClick");
}

// SaleMoney must be set. Tenders of 60.00 with 10.00 change give a credit of 50.00.
Currency ShopperDepositCredit() {
    const TPosMoney& m = *SaleMoney;
    return m.GetTenderTotal() - m.GetChange();
}

void PostShopperDeposit(Currency Credited) {
    TCalc& c = Poster();
    TPostingPlan plan;
    c.AddTenders(plan);
    c.ShopperDeposit(Credited, &plan);
    std::vector<TPostStep> credit;
    if (Shopper) Shopper->DepositDollars(Credited, credit);
    // The credit steps travel with the tenders and POSHEAD in the same posting; with no Shopper
    // the list is empty.
    PostWithHead(plan, "CM_ShopperDollarsClick", credit);
    // A credit the shopper server refuses or misses stays in the outbox and is sent again.
    TShopperOutbox().Flush();
}

TVoucherAnswer AskVoucherBalance(const std::string& Number, std::string& Balance) {
    Balance.clear();
    TPosChat* link = PosGlobals ? PosGlobals->GetPosShopper() : nullptr;
    if (!link || !IsSafeRequestField(Number)) return TVoucherAnswer::Failed;
    TRxTx rx;
    rx.AddTxFields({"VOUCHER", "ADD", Number, ""});
    if (!link->SendQuery(rx, 3)) return TVoucherAnswer::Failed;
    Balance = zeldata::TrimText(rx.GetValue("BALANCE"));
    // A blank balance means the voucher was not found, while a reply of "0.00" still counts as
    // found.
    return Balance.empty() ? TVoucherAnswer::NotFound : TVoucherAnswer::Found;
}

std::vector<std::string> VoucherHistoryLines(const std::string& Number) {
    std::vector<std::string> lines;
    // The literal is split because a hex escape takes every hex digit after it: unsplit, B1 would
    // become part of the character code.
    lines.push_back("\xA6" "B1Voucher Transactions\xA6" "B1");
    lines.push_back("Voucher No: " + Number);
    lines.push_back("\r\n" + Format("%10s%10s%10s%10s", {"Date", "Time", "Number", "Value"}));
    lines.push_back(std::string(40, '-'));
    if (!DM) throw EZelGeneralError("The sales records cannot be read: the data module is not open");
    const TDateTime first = EncodeDate(2010, 12, 1);
    int count = 0;
    {
        TTableOnTag head(DM->tPosHead, "");
        TDMTable& t = DM->tPosHead;
        for (t.Last(); !t.Bof(); t.Prior()) {
            const TDateTime date = t.FieldByName("INVDATE").AsDateTime();
            // Stops the whole walk instead of skipping the record, which relies on the table
            // running in date order. A sale dated 1 December 2010 itself is still listed.
            if (date.Value < first.Value) break;
            if (zeldata::TrimText(t.FieldByName("VOUCH_NUM").AsString()) != zeldata::TrimText(Number)) continue;
            lines.push_back(Format("%10s%10s%10s%10.2f",
                                   {FormatDateTime("dd/mm/yyyy", date), zeldata::TrimText(t.FieldByName("TRN_TIME").AsString()),
                                    zeldata::TrimText(t.FieldByName("NUMBER").AsString()), t.FieldByName("VOUCH_AMT").AsCurrency()}));
            ++count;
        }
    }
    lines.push_back(std::string(26, ' ') + std::string(14, '-'));
    lines.push_back(Format("%35s%5d", {"Sales:", count}));
    return lines;
}
