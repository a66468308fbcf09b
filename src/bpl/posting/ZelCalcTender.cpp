// The tender and payment rows of the running totals, the drawer operations that are not
// sales, and the drawer cash kept in PRNTPORT.
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPartPay.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Errors.h"
#include "dbf/DbfValue.h"

using namespace dbfvalue;

namespace {

// Turns money movements into steps on fixed rows of the running totals, which either join a
// caller's plan or are applied at once. AddTenders gathers the tenders of a sale, and the part
// payment and drawer operations build their plans from the same small methods. Cash that passes
// through the drawer also travels in the plan's DrawerCash. TDrawerCash turns that sum into a new
// balance in two stages: its constructor locks the record and checks the result, and Write stores
// it, so a balance that does not fit is refused before the totals change.
const Currency kOne(1);

bool Zero(Currency c) { return c == Currency(); }

}  // namespace

void TCalc::Row(std::string_view Categ, std::string_view Numbr, std::string_view Descrip, Currency Count,
                Currency Amount, TPostingPlan* Into) {
    // A zero amount adds no step at all, so the row's count does not rise either. Without Into the
    // step is applied at once, which needs the totals table to be open.
    if (Zero(Amount)) return;
    TPostingPlan p;
    p.Add(Categ, Numbr, Descrip, Count, Amount);
    ApplyOrAdd(p, Into);
}

void TCalc::CashInDrawer(Currency Count, Currency Amount, TPostingPlan* Into) {
    if (Zero(Amount)) return;
    TPostingPlan p;
    p.Add("2", "04", "Cash in Drawer", Count, Amount);
    // The amount goes two ways: to the totals row and to the drawer's own balance. Append sums
    // DrawerCash, so 50.00 taken and 20.00 handed out in one plan change the balance once, by
    // 30.00.
    p.DrawerCash = Amount;
    ApplyOrAdd(p, Into);
}

void TCalc::CashTaken(Currency Count, Currency Amount, TPostingPlan* Into) {
    Row("3", "80", "Cash Taken", Count, Amount, Into);
}

void TCalc::CreditCard(int Card, Currency Count, Currency Amount, TPostingPlan* Into) {
    if (Zero(Amount)) return;
    // Checked before the summary row, so a bad index posts nothing.
    if (Card < 1 || Card > TPosMoney::CardCount)
        ZelAssert(false, "CCard index out of range: " + std::to_string(Card), kUnit);
    // Indexed by Card - 1, so card 4 posts to row 82. The numbers are not consecutive and cannot
    // be calculated; the table needs an entry for every card up to CardCount.
    static constexpr const char* kRows[] = {"76", "77", "78", "82", "83", "84"};
    TPostingPlan p;
    p.Add("2", "06", "Credit Cards", Count, Amount);
    p.Add("3", kRows[Card - 1], CalcCardName(Card), Count, Amount);
    ApplyOrAdd(p, Into);
}

void TCalc::Cheque(Currency Count, Currency Amount, TPostingPlan* Into) {
    if (Zero(Amount)) return;
    TPostingPlan p;
    p.Add("2", "14", "Chq in Drawer", Count, Amount);
    p.Add("3", "69", "Chq Sale", Count, Amount);
    ApplyOrAdd(p, Into);
}

void TCalc::RoomCharge(Currency Amount, TPostingPlan* Into) {
    Row("2", "19", "Room Charge", kOne, Amount, Into);
}

void TCalc::FSDollarsUsed(Currency Count, Currency Amount, TPostingPlan* Into) {
    Row("2", "27", "FS Dollars Used", Count, Amount, Into);
}

void TCalc::VouchersSold(Currency Amount, TPostingPlan* Into) {
    Row("2", "126", "Vouchers Sold", kOne, Amount, Into);
}

void TCalc::VouchersRedeemed(Currency Count, Currency Amount, TPostingPlan* Into) {
    Row("2", "26", "Vouchers Redeemed", Count, Amount, Into);
}

void TCalc::CashOut(Currency Amount, TPostingPlan* Into) {
    Row("3", "65", "Cash Out (EFTPOS)", kOne, Amount, Into);
}

void TCalc::MediaChange(Currency Amount, TPostingPlan* Into) {
    Row("2", "28", "Media Change", kOne, Amount, Into);
}

void TCalc::GiveAway(Currency Amount, TPostingPlan* Into) {
    Row("2", "25", "Give Aways", kOne, Amount, Into);
}

void TCalc::MiscTender(int Tender, Currency Amount, TPostingPlan* Into) {
    if (Zero(Amount)) return;
    if (Tender < 1 || Tender > TPosMoney::CustomCount)
        ZelAssert(false, "Custom tender index out of range: " + std::to_string(Tender), kUnit);
    TPostingPlan p;
    p.Add("2", "09", "Misc Tender", kOne, Amount);
    // Tender 1 posts to row 102 and tender 2 to row 103. The Misc Tender row above takes the sum
    // over the custom tenders.
    p.Add("3", std::to_string(100 + Tender + 1), CalcCustomTenderName(Tender), kOne, Amount);
    ApplyOrAdd(p, Into);
}

void TCalc::LaybyPayment(Currency Amount, TPostingPlan* Into) {
    Row("3", "91", "Layby Payments", kOne, Amount, Into);
}

void TCalc::ShopperDeposit(Currency Amount, TPostingPlan* Into) {
    Row("3", "64", "Shopper Deposits", kOne, Amount, Into);
}

void TCalc::PostGST(Currency Count, Currency Collected, Currency ExTax, Currency Untaxed, TPostingPlan* Into) {
    TPostingPlan p;
    if (!Zero(Collected)) p.Add("2", "11", "GST Collected", Count, Collected);
    if (!Zero(ExTax)) p.Add("2", "10", "GST Applied (Ex)", Count, ExTax);
    // The count follows the sign of the untaxed amount: a count of 1 with -5.00 posts -1. This
    // step is added even when the amount is zero, unlike the two tax rows above.
    const Currency q = Untaxed >= Currency() ? Count : -Count;
    if (CalcExportSale())
        p.Add("2", "17", "GST Excluded", q, Untaxed);
    else
        p.Add("2", "15", "GST Exempt", q, Untaxed);
    ApplyOrAdd(p, Into);
}

void TCalc::ShopperMembership(TPostingPlan* Into) {
    // Only the type FSS sells a membership. For other types nothing is added, so AddTenders can
    // call this for any sale.
    if (!PosGlobals || PosGlobals->SaleType() != "FSS" || !SaleMoney) return;
    const Currency amount = SaleMoney->CalcTotal();
    if (Zero(amount)) return;
    const TCalcShopper s = CalcShopper();
    TPostingPlan p;
    // "91" alone is the layby payments row: a club without a number has its own row.
    if (s.ClubNumber <= 0)
        p.Add("3", "091", "Membership - Unknown Club", kOne, amount);
    else
        p.Add("3", std::to_string(s.ClubNumber) + "91", "Membership - " + s.Club, kOne, amount);
    ApplyOrAdd(p, Into);
}

void TCalc::AddTenders(TPostingPlan& Plan) {
    if (!SaleMoney) return;
    const TPosMoney& m = *SaleMoney;
    // Only the cash that stays counts: 50.00 tendered with 7.50 change posts 42.50. The result is
    // negative when more change is given than cash taken.
    const Currency cash = m.CashAmt() - m.GetChange();
    CashInDrawer(kOne, cash, &Plan);
    CashTaken(kOne, cash, &Plan);
    Cheque(kOne, m.CheckAmt(), &Plan);
    for (int i = 1; i <= TPosMoney::CardCount; ++i) CreditCard(i, kOne, m.GetCardAmount(i), &Plan);
    for (int i = 1; i <= TPosMoney::CustomCount; ++i) MiscTender(i, m.CustomAmt(i), &Plan);
    VouchersRedeemed(kOne, m.VouchAmt(), &Plan);
    FSDollarsUsed(kOne, m.FSAmt(), &Plan);
    ShopperMembership(&Plan);
}

void TCalc::PostTenders() {
    // Collecting the tenders in one plan opens the totals once and checks all their rows together
    // before one is changed.
    TPostingPlan p;
    AddTenders(p);
    PostPlan(p, "PostTenders");
}

void AddPartPayTenders(TCalc& Calc, TPostingPlan& Plan) {
    Calc.AddTenders(Plan);
    const Currency out = SaleMoney ? SaleMoney->CashOutAmt() : Currency();
    Calc.CashOut(out, &Plan);
    // The count is zero because handing out cash is not another cash tender. With 20.00 cash out,
    // row 65 rises by 20.00, and Cash in Drawer and the drawer balance fall by 20.00.
    Calc.CashInDrawer(Currency(), -out, &Plan);
}

void PostPartPayment(TCalc& Calc, Currency TotalDue) {
    // Its own number: the sale's header is written when the sale ends, maybe on another
    // drawer or day.
    const std::string number = CalcNextTransNo(false);
    TPostingPlan p;
    AddPartPayTenders(Calc, p);
    // Quantity zero: the amount grows without counting a sale. The callback below reads the sale
    // money, which must still hold this payment when it runs.
    p.Add("2", "38", "Part paid", Currency(), TotalDue);
    PostPlanWithHead(p, number, "PartPayment", [&] { WritePartPayHead(number); });
}

void TCalc::PartPaid(Currency Amount) {
    TPostingPlan p;
    p.Add("2", "38", "Part paid", Currency(), Amount);
    PostPlan(p, "PartPaid");
}

// ---- The drawer cash

TDrawerCash::TDrawerCash(Currency Amount) {
    const std::string drawer = CalcClerkDrawer();
    // With no drawer or no amount the object stays without a table, and Write then does nothing.
    // Plans that move no cash can therefore use it freely.
    if (Trim(drawer).empty() || Amount == Currency()) return;
    if (!DM) throw EZelGeneralError("The drawer cash cannot be kept: the data module is not open");
    FTable = &DM->tPrntPort;
    // Remembers whether the table was opened here, so that Release leaves a table opened by others
    // as it was.
    FOpened = !FTable->Active();
    if (FOpened) FTable->Open();
    try {
        // A drawer without its record keeps no cash.
        if (!FTable->Locate({"FILENAME"}, {drawer})) return;
        FRec = FTable->RecNo();
        if (!DM->RLock(*FTable))
            throw EZelGeneralError("The drawer " + drawer + " is in use by another terminal; nothing was posted");
        FLocked = true;
        // Positioned again once the lock is held, so the balance below is read under it.
        FTable->GoTo(FRec);
        // Steps left by an interrupted posting may still belong in this record. They are settled
        // before CASH is read, as the new balance is built on that value.
        SettlePendingSteps(*FTable, FRec, [](const std::string& text) { TDM::BugTrack(text); });
        // The sum is worked out now and stored later by Write. It stays right only because the
        // record lock is held in between.
        const Currency cash = FTable->FieldByName("CASH").AsCurrency() + Amount;
        FMax = FTable->FieldByName("MAXCASH").AsCurrency();
        const TDbfFieldDef& d = FTable->FieldByName("CASH").Def();
        char buf[64];
        // The balance is formatted into a scratch buffer just to learn whether it fits the column.
        // The width is tested first, so a wide column cannot overrun the buffer.
        if (d.Width > static_cast<int>(sizeof buf) || !FormatCurrency(cash, d.Width, d.Decimals, buf)) {
            const std::string why = "The drawer cash of " + drawer + " cannot hold " + cash.ToString(2) +
                                    "; nothing was posted";
            TDM::BugTrack(why);
            throw EZelGeneralError(why);
        }
        FCash = cash;
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the lock and the table have
        // to be given up here.
        Release();
        throw;
    }
}

TDrawerCash::~TDrawerCash() {
    // An exception leaving a destructor would end the program, so a failure is only logged. After
    // a completed Write there is nothing left to release.
    try {
        Release();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Closing PRNTPORT failed: ") + e.what());
    }
}

void TDrawerCash::Release() {
    if (!FTable) return;
    // An unfinished edit is cancelled first, then the lock goes, then the table. Clearing FTable
    // at the end makes a second call do nothing.
    if (FTable->State() != TDataSetState::Browse && FTable->State() != TDataSetState::Inactive) FTable->Cancel();
    if (FLocked) FTable->RUnlock(FRec);
    FLocked = false;
    if (FOpened) FTable->Close();
    FTable = nullptr;
}

void TDrawerCash::Write() {
    if (!FTable || !FLocked) return;
    // Other tables and rows may have been worked on since the constructor ran, so the record is
    // sought again by its number.
    FTable->GoTo(FRec);
    FTable->Edit();
    try {
        FTable->FieldByName("CASH").SetAsCurrency(FCash);
        FTable->Post();
    } catch (...) {
        if (FTable->State() == TDataSetState::Edit) FTable->Cancel();
        throw;
    }
    // Holds the balance while it is above the limit and zero otherwise; a MAXCASH of zero means no
    // limit. With a limit of 500.00, a balance of 520.00 gives 520.00 and exactly 500.00 gives
    // zero.
    if (PosGlobals) PosGlobals->DrawerOverLimit = FMax != Currency() && FCash > FMax ? FCash : Currency();
    Release();
}

void TCalc::ApplyDrawerCash(Currency Amount) {
    TDrawerCash drawer(Amount);
    drawer.Write();
}

// ---- Drawer operations

void TCalc::PaidOut(Currency Amount, TPostingPlan* Into) {
    TPostingPlan p;
    // The drawer falls while the operation's own row rises: paying out 20.00 posts -20.00 to the
    // drawer and 20.00 to row 90.
    CashInDrawer(kOne, -Amount, &p);
    p.Add("3", "90", "Paid Out", kOne, Amount);
    if (Into) Into->Append(p);
    else PostPlan(p, "PaidOut");
}

void TCalc::DrawerPickup(Currency Amount, TPostingPlan* Into) {
    TPostingPlan p;
    CashInDrawer(kOne, -Amount, &p);
    p.Add("3", "92", "Drawer Pickup", kOne, Amount);
    if (Into) Into->Append(p);
    else PostPlan(p, "DrawerPickup");
}

void TCalc::NoSale(TPostingPlan* Into) {
    TPostingPlan p;
    // Added directly and not through Row, which would drop the step because its amount is zero.
    p.Add("3", "79", "No Sale", kOne, Currency());
    if (Into) Into->Append(p);
    else PostPlan(p, "NoSale");
}

void TCalc::VoidItem(TSellItem& Line) {
    if (Line.NoVoidRecord()) return;
    TPostingPlan p;
    // Counts one void at the unit price, whatever quantity the line holds.
    p.Add("3", "97", "Void Item", kOne, Line.UnitPrice());
    PostPlan(p, "VoidItem");
}

void TCalc::CashDeclared(Currency Declared, Currency Expected) {
    TPostingPlan p;
    p.Declare("2", "36", "Cash Declared", Declared);
    // A shortage is negative: 480.00 declared against 500.00 expected gives -20.00. Both values
    // replace what was declared before, so a second count does not add to the first.
    p.Declare("2", "37", "Cash Variance", Declared - Expected);
    // The start menu's count comes with the totals closed: the plan opens them itself.
    if (DM && !DM->tTrSum.Active()) PostPlan(p, "CashDeclared");
    else ApplyPlan(p);
}

void TCalc::ToggleRefund() {
    TDM::BugTrack("TCalc.ToggleRefund");
    if (!PosGlobals) return;
    // The flag, the lines, the gross sale and the sale money change sign together. Leaving one out
    // would make the sale disagree with itself.
    PosGlobals->SetRefund(!PosGlobals->Refund());
    if (CurrentSale)
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) CurrentSale->Line(i).Negate();
    PosGlobals->GrossSale = -PosGlobals->GrossSale;
    if (SaleMoney) SaleMoney->Negate();
}
