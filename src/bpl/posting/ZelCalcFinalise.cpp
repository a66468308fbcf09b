// The finalisation of a sale: a transaction number, the whole posting built in memory
// (items, lines, running totals, charge or layby records, header), written through the
// posting journal, then the shopper-server messages, the receipt and the refund docket.
#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/shell/FailureText.h"
#include "bpl/accounts/ZelDebtorPayment.h"
#include "bpl/accounts/ZelShopperPoints.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPartPay.h"
#include "bpl/posting/ZelHeldPostings.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

namespace {

std::string TwoDigits(int n) { return n <= 9 ? "0" + std::to_string(n) : std::to_string(n); }

Currency Sign(Currency v) { return v >= Currency() ? Currency(1) : Currency(-1); }

void RunFinally(TSalePosting& P) {
    for (auto& f : P.Finally) try {
            f();
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("Posting: ") + e.what());
        }
    P.Finally.clear();
}

// The drawer over its limit after the posting: DrawerOverLimit of the hub.
void CheckDrawerLimit(Currency Added) {
    if (Added.IsZero()) return;
    CheckDrawerLimitOf(CalcClerkDrawer());
}

} // namespace

void CheckDrawerLimitOf(const std::string& drawer) {
    if (!DM || drawer.empty()) return;
    TDMTable& p = DM->tPrntPort;
    const bool opened = !p.Active();
    if (opened) p.Open();
    Currency over;
    if (p.Locate({"filename"}, {drawer})) {
        Currency cash = p.FieldByName("cash").AsCurrency();
        TDbfField* max = p.FindField("maxcash");
        if (max && !max->AsCurrency().IsZero() && cash > max->AsCurrency()) over = cash;
    }
    if (opened) p.Close();
    CalcHub().DrawerOverLimit = over;
}

namespace {

// The sale on the screen: its number, lines and totals (an edited layby finished again
// differs from the version posted).
std::string PostedSaleMark() {
    TPosGlobals& g = CalcHub();
    std::string m = CalcTrim(g.TransNum());
    if (m.empty() || !CurrentSale || !SaleMoney) return {};
    m += "|" + std::to_string(CurrentSale->ItemCount()) + "|" +
         SaleMoney->GetTotalDue().ToString(4) + "|" + SaleMoney->GetTenderTotal().ToString(4);
    for (int i = 1; i <= CurrentSale->ItemCount(); ++i) m += "|" + CurrentSale->Line(i).LINETOT.ToString(4);
    return m;
}

// Work once the sale is stored: a failure is told as "stored, but", never thrown, so the
// sale is not finished (posted) a second time.
void AfterPostingStep(const std::string& What, const std::function<void()>& Work) {
    try {
        Work();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        TPosGlobals& g = CalcHub();
        TDM::BugTrack("After posting " + CalcTrim(g.TransNum()) + ", " + What + ": " + e.what());
        g.MessageOk("The sale is stored, but " + What + " failed: " + FailureReason(e, "After posting, " + What),
                    "Sale posted");
    }
}

// The sale's tax of a kind as the running totals take it: each line rounded to cents as
// its department row is, so the rows add up, and signed by the lines themselves, so a
// refund's tax agrees with its departments whatever the refund mode's state.
Currency SaleTax(const TSell& Sale, const TPosMoney& Money, int Kind) {
    const bool giveAway = !Money.GiveAwayAmt().IsZero();
    Currency sum;
    for (int i = 1; i <= Sale.ItemCount(); ++i) {
        const TSellItem& l = Sale.Line(i);
        if (l.PSTATUS == "N") continue;
        Currency v;
        if (giveAway) v = Kind == 2 ? l.LINETOT : Currency();   // nothing of a give-away is taxed
        else v = l.GetGST(Kind);
        sum += RoundCurrency(v * Money.DiscountRatio(), 2);
    }
    return sum;
}

} // namespace

void PostPlanWithHead(const TPostingPlan& Plan, const std::string& TransNum, const std::string& What,
                      const std::function<void()>& WriteHead, const std::vector<TPostStep>& More) {
    CalcData().CheckTrSum(What);
    std::vector<TPostStep> steps = TotalSteps(Plan);
    CalcAppendCapture = [&steps](TDMTable& t, const std::function<void(TDbfTable&)>& fill) {
        steps.push_back(CaptureAppend(t, "POSNUMHD", "NUMBER", fill));
    };
    try {
        WriteHead();
    } catch (...) {
        CalcAppendCapture = nullptr;
        throw;
    }
    CalcAppendCapture = nullptr;
    steps.insert(steps.end(), More.begin(), More.end());
    TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
    runner.Run(TransNum, What, steps);
    CheckDrawerLimit(Plan.DrawerCash);
}

namespace {
std::vector<THeldPosting>& HeldNow() {
    static std::vector<THeldPosting> held;
    return held;
}
// Why the last resume left each of this terminal's postings unfinished.
std::map<std::string, std::string>& WhyUnfinishedNow() {
    static std::map<std::string, std::string> why;
    return why;
}
}  // namespace

const std::vector<THeldPosting>& HeldPostings() { return HeldNow(); }
bool TellHeldPostings = true;

int TCalc::ResumePostings(const std::string& Except) {
    TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
    int done = runner.Resume();
    // a damaged journal or pending mark: the sale and the file, for a manager to decide
    HeldNow() = runner.Held();
    WhyUnfinishedNow() = runner.WhyUnfinished();
    for (const auto& text : runner.Damaged()) {
        TDM::BugTrack(text);
        if (PosGlobals && TellHeldPostings) PosGlobals->MessageOk(text, "Posting stopped");
    }
    PostWaitingPayRecords();
    TShopperOutbox().Flush();
    // a paid sale whose posting cannot finish must not go unnoticed
    std::string waiting;
    const auto held = [](const TPostingState& p) {
        return std::any_of(HeldNow().begin(), HeldNow().end(), [&](const THeldPosting& h) { return h.Id == p.Id; });
    };
    for (const auto& p : PostingJournal().Unfinished())
        // held ones are told as stopped; a kept debtor payment is no posting a sale completes:
        // the start tells it
        if ((p.TransNum != Except || Except.empty()) && !held(p) && p.What.rfind("Kept", 0) != 0)
            waiting += (waiting.empty() ? "" : ", ") + CalcTrim(p.TransNum);
    if (!waiting.empty() && PosGlobals)
        PosGlobals->MessageOk("These sales are stored but not fully posted yet: " + waiting +
                                  ". They will be completed at the next sale or start; see the Debug status file.",
                              "Posting");
    return done;
}

void DecideHeldPosting(TCalc& Calc, const std::string& Id, THeldDecision Decision) {
    {
        TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
        runner.Decide(Id, Decision);
    }
    TDM::BugTrack("Posting: a manager decided on the held posting " + (Id.empty() ? std::string("journal") : Id));
    const bool tell = TellHeldPostings;
    TellHeldPostings = false;   // what is still held stays on the manager's screen
    try {
        Calc.ResumePostings();
    } catch (...) {
        TellHeldPostings = tell;
        throw;
    }
    TellHeldPostings = tell;
}

int IndexTotalsWhole() {
    TDM& dm = CalcData();
    // a start never fails on it: what cannot be checked now is checked at the next one
    if (dm.tTrSum.Active()) return 0;
    TTableOnTag on(dm.tTrSum, "TRNUM" + CalcStoreNumber());
    TDMTable& t = dm.tTrSum;
    if (!t.FLockWithin(5000)) {   // a Z at another terminal: the next start looks again
        TDM::BugTrack("Start: the running totals are locked by another terminal; their indexes are not checked");
        return 0;
    }
    int added = 0;
    try {
        t.RebuildDirtyIndexes();
        t.EnsureCounted();
        for (uint32_t r = 1; r <= t.RecordCount(); ++r) added += t.EnsureIndexed(r);
        if (added > 0) {
            t.Flush();
            TDM::BugTrack("Start: " + std::to_string(added) + " index entries of " + t.TableName() + " added");
        }
    } catch (...) {
        t.Unlock();
        throw;
    }
    t.Unlock();
    return added;
}

void TCalc::ProcessTraining() {
    TPosGlobals& g = CalcHub();
    g.MessageOk("Draw just opened.", "Training Mode");
    TPostingPlan plan;
    plan.Add("2", "99", "Training Sales", 1, SaleMoney ? SaleMoney->NetSale() : Currency());
    PostPlan(plan, "ProcessTraining");
}

TSaleFacts TSaleFacts::Current() {
    TPosGlobals& g = CalcHub();
    TSaleFacts f;
    f.GrossSale = g.GrossSale;
    f.VouchBuy = g.VouchBuy;
    f.SurchAmt = g.SurchAmt();
    f.Covers = g.Covers;
    f.SaleType = g.SaleType();
    f.SaleID = g.SaleID();
    f.AreaName = g.AreaName;
    f.AreaIndex = g.AreaIndex;
    return f;
}

void TCalc::KeepPreviousVersion() {
    if (!CurrentSale || !PreviousSale || !SaleMoney || !PreviousMoney)
        throw EZelGeneralError("The earlier version of the sale cannot be kept: the sale is not made");
    CurrentSale->CopyTo(*PreviousSale);
    PreviousMoney->Assign(*SaleMoney);
    FPreviousFacts = TSaleFacts::Current();
    FPreviousTransNum = CalcHub().TransNum();
}

void TCalc::ForgetPreviousVersion() {
    if (PreviousSale) PreviousSale->Clear();
    if (PreviousMoney) PreviousMoney->Clear();
    FPreviousFacts = {};
    FPreviousTransNum.clear();
}

bool TCalc::HasPreviousVersion() const {
    return !CalcTrim(FPreviousTransNum).empty() && PosGlobals && PosGlobals->TransNum() == FPreviousTransNum &&
           PreviousSale && PreviousSale->ItemCount() > 0;
}

void TCalc::AddSaleTotals(TSell& Sale, TPosMoney& Money, TDateTime When, TSalePosting& P) {
    TPosGlobals& g = CalcHub();
    const TSaleFacts& f = P.Facts;
    const TFinaliseSettings settings = FinaliseSettings();
    TPostingPlan& plan = P.Totals;
    const Currency S = CalcIncludeSurcharge() ? Money.GetCardSurchargeTotal() : Currency();
    const Currency net = Money.NetSale();
    // 11-12
    plan.Add("2", "01", "Gross Sales", FSums.SoldQty + FSums.RefundQty, f.GrossSale - f.VouchBuy + S);
    if (P.Records && FSums.DeptQty != FSums.SoldQty + FSums.RefundQty)
        g.MessageOk("Internal error while finalising the sale - departments are wrong", "Sorry");
    // 13-14 tax
    const Currency gst0 = SaleTax(Sale, Money, 0);
    // The sale's prices all hold their tax (GetGST kind 1 is the value without it), so no
    // tax was added on top of an ex-tax price: "GST Applied (Ex)" gets nothing.
    if ((f.SaleType != "LBY" || settings.GSTMethod == 1) && !net.IsZero())
        PostGST(1, gst0, Currency(), SaleTax(Sale, Money, 2), &plan);
    if (gst0 < Currency()) plan.Add("2", "111", "GST Returns", 1, -gst0);
    // 15 surcharge
    if (!f.SurchAmt.IsZero()) {
        if (f.SurchAmt >= Currency()) plan.Add("2", "30", "Surcharge", 1, f.SurchAmt);
        else plan.Add("2", "31", "Surcharge Discount", 1, f.SurchAmt);
    }
    // 16 net sales
    const Currency n = net - f.VouchBuy - Money.DollarDiscount() - Money.GiveAwayAmt() - Money.FSAmt() + S;
    plan.Add("2", "02", "Net Sales", Sign(n), n);
    // 17 refunds
    if (!FSums.RefundQty.IsZero()) plan.Add("2", "13", "Refunds", -FSums.RefundQty, -FSums.RefundValue);
    // 18 customers and covers
    plan.Add("2", "03", "Number of Customers", 1, 0);
    plan.Add("3", "72", "Number of Covers", f.Covers, 0);
    // 19 tenders
    RoomCharge(Money.GetRoomTotal(), &plan);
    CashOut(Money.CashOutAmt(), &plan);
    VouchersSold(f.VouchBuy, &plan);
    VouchersRedeemed(1, Money.VouchAmt(), &plan);
    GiveAway(Money.GiveAwayAmt(), &plan);
    FSDollarsUsed(1, Money.FSAmt(), &plan);
    Cheque(1, Money.GetCheckTotal(), &plan);
    for (int c = 1; c <= TPosMoney::CardCount; ++c) CreditCard(c, 1, Money.GetCardTotal(c), &plan);
    for (int t = 1; t <= TPosMoney::CustomCount; ++t) MiscTender(t, Money.CustomAmt(t), &plan);
    // 20 card surcharges; the row is made even without one
    plan.Touch("2", "32", "CCard Surcharge");
    for (int c = 1; c <= TPosMoney::CardCount; ++c)
        if (!Money.GetCardSurcharge(c).IsZero()) plan.Add("2", "32", "CCard Surcharge", 1, Money.GetCardSurcharge(c));
    // 21
    if (!Money.Tip().IsZero()) plan.Add("2", "33", "Tips Received", 1, Money.Tip());
    if (!Money.DollarDiscount().IsZero()) plan.Add("2", "34", "Dollar Discounts", 1, Money.DollarDiscount());
    if (!Sale.TotalCost().IsZero()) plan.Add("2", "35", "Item Cost", 1, Sale.TotalCost());
    // 22 cash
    const Currency change = Money.GetChange();
    CashInDrawer(1, Money.CashAmt() - change - Money.CashOutAmt(), &plan);
    if (f.SaleType == "PUR" || f.SaleType == "LBY") CashTaken(1, Money.CashAmt() - change, &plan);
    // 23 charge sale and layby
    if (f.SaleType == "CHG") ProcessChargeSale(P);
    else if (f.SaleType == "LBY") ProcessLayby(P);
    // 24 rounding
    const Currency rounding = Money.GetRounding();
    if (!rounding.IsZero()) plan.Add("2", "12", "Rounding", rounding > Currency() ? 1 : -1, rounding);
    // 25 area
    if (!f.SaleID.empty())
        plan.Add("3", std::to_string(f.AreaIndex) + "29", f.AreaName, net > Currency() ? 1 : -1, net);
    // 26 the sale's hour
    const int hour = DecodeTime(When).Hour;
    plan.Add("4", "1" + (hour == 23 ? std::string("24") : TwoDigits(hour + 1)), HourSpanText(hour), 1, net);
    // 27 club
    const TCalcShopper shopper = CalcShopper();
    if (!shopper.Account.empty() && !CalcTrim(shopper.Club).empty()) {
        plan.Add("2", "18", "Club Sales", 1, net);
        if (shopper.ClubNumber <= 0) plan.Add("3", "74", "Unknown Club", 1, net);
        else plan.Add("3", std::to_string(shopper.ClubNumber) + "74", "Sales to - " + shopper.Club, 1, net);
    }
    // 28-29 hours and clerks by line
    const int lines = Sale.ItemCount();
    const Currency share = lines > 0 ? S / static_cast<int64_t>(lines) : Currency();
    for (int i = 1; i <= lines; ++i) {
        TSellItem& line = Sale.Line(i);
        if (line.PSTATUS.find('N') != std::string::npos) continue;
        PostSalesByTime(&line, 1, &plan);
    }
    for (int i = 1; i <= lines; ++i) {
        TSellItem& line = Sale.Line(i);
        if (line.PSTATUS.find('N') != std::string::npos) continue;
        const Currency qty = line.Qty();
        TTotalStep& row = plan.Add("5", CalcTrim(line.CLERK), "", qty, line.LINETOT + share);
        if (!line.DISCOUNT.IsZero()) {
            const Currency gross = line.UnitPrice() * qty;
            row.Disc = gross - RoundCurrency(gross * (Currency(100) - line.DISCOUNT) / Currency(100), 2);
        }
    }
}

void TCalc::BuildSalePosting(TSell& Sale, TPosMoney& Money, TDateTime When, TSalePosting& P) {
    P.Sale = &Sale;
    P.Money = &Money;
    P.When = When;
    UpdatePurchaseItemHistory(Sale, P);
    AddSaleTotals(Sale, Money, When, P);
}

void TCalc::FinaliseSale(int Copies) {
    TPosGlobals& g = CalcHub();
    if (!CurrentSale || !SaleMoney) throw EZelGeneralError("No sale to finalise");
    TSell& sale = *CurrentSale;
    TPosMoney& money = *SaleMoney;
    const TFinaliseSettings settings = FinaliseSettings();

    // A sale is stored in a clerk's name or not at all.
    RequirePostingClerk("sale");

    // A sale whose posting ended (its receipt failed, say) is never posted again: its
    // receipt can be printed again instead.
    if (!g.PostedSale().empty() && g.PostedSale() == PostedSaleMark()) {
        if (g.MessageYesNo("Transaction " + CalcTrim(g.TransNum()) + " is already stored. Print its receipt again?",
                           "Sale posted"))
            AfterPostingStep("the receipt", [&] {
                if (TPosPrinter* printer = g.GetPosPrinter()) printer->PrintSale(g.TransNum(), 0, Copies, 0);
            });
        return;
    }

    // Postings an earlier crash or a locked record left unfinished come first. When one
    // of them is this very sale (a posting that failed half way and is tried again), it is
    // completed, never posted a second time.
    const std::string kept = g.TransNum();
    auto pendingHere = [&] {
        for (const auto& p : PostingJournal().Unfinished())
            if (!CalcTrim(kept).empty() && p.TransNum == kept && p.What == "FinaliseSale") return true;
        return false;
    };
    const bool retry = pendingHere();
    ResumePostings(kept);
    if (retry) {
        if (pendingHere()) {
            // a row a damaged posting holds waits for a manager, not for time
            const auto why = WhyUnfinishedNow().find(kept);
            if (why != WhyUnfinishedNow().end() && why->second.rfind("Posting stopped: ", 0) == 0)
                throw EZelGeneralError("Transaction " + CalcTrim(kept) + " is not fully posted yet. " + why->second);
            throw EZelGeneralError("Transaction " + CalcTrim(kept) +
                                   " is not fully posted yet: a record stays locked by another terminal. It will be "
                                   "completed later; try again.");
        }
        g.SetPostedSale(PostedSaleMark());
        AfterPostingStep("the receipt", [&] {
            if (TPosPrinter* printer = g.GetPosPrinter()) printer->PrintSale(g.TransNum(), 0, Copies, 0);
        });
        return;
    }

    // 1-2. A kept number with an earlier version loaded is an edited layby finished again;
    // without one there is nothing to take back.
    g.SetWhen(TClock::Now());
    const bool redo = HasPreviousVersion();
    if (CalcTrim(g.TransNum()).empty()) g.SetTransNum(CalcNextTransNo(false));

    // 3 training: a receipt and the training total only
    if (CalcTraining()) {
        ProcessTraining();
        if (TPosPrinter* printer = g.GetPosPrinter()) printer->PrintSale(g.TransNum(), 0, Copies, 0);
        return;
    }
    // 4 layby shopper
    const TCalcShopper shopper = CalcShopper();
    if (g.SaleType() == "LBY") {
        const std::string text = settings.LaybyName + " payment with no customer details - ZelCalcs";
        if (shopper.Account.empty()) {
            g.MessageOk(text, "Program Logic Error - Contact Supplier");
        } else if (Shopper) {
            try {
                Shopper->LastDocket = Shopper->NextDocketNumber();
            } catch (const EAbort&) {
                g.MessageOk(text, "Sorry!");
            }
        }
    }
    // 5 the points are given once the sale is stored (below)
    // A layby's deposit is what its tenders kept: the balance earns when it is paid.
    Currency accrue;
    if (!shopper.Account.empty())
        accrue = ShopperEarning(g.SaleType() == "LBY"
                                    ? money.GetTenderTotal() - money.GetChange() - money.CashOutAmt()
                                    : money.GetTotalDue() - money.CashOutAmt(),
                                money.FSAmt(), settings.FreqShopCredAccrue);
    TSalePosting P;
    // 6 voucher tender, sent once the sale is stored; the store and transaction name it
    // for the server, which takes each once
    if (!money.VouchAmt().IsZero() && !settings.ShopLocal && !g.VoucherNo.empty())
        P.ShopperLines.push_back(
            RequestLine({"VOUCHER", "ADD", g.VoucherNo, ShopperMoneyText(-money.VouchAmt()),
                         CalcTrim(settings.StoreID) + CalcTrim(g.TransNum())}));
    // the member's work goes with the sale into the outbox, so it is done once
    if (!shopper.Account.empty() && Shopper) {
        try {
            const std::string job = Shopper->SaleJob(accrue);
            if (!job.empty()) P.ShopperLines.push_back(job);
        } catch (const std::exception& e) {
            // never a reason to refuse the sale: ProcessSale queues it afterwards
            TDM::BugTrack("Shopper work of " + CalcTrim(g.TransNum()) + " not queued with the sale: " + e.what());
        }
    }
    // 7 part payments
    const bool partPaid = !money.PartPaid().IsZero();
    // the payments taken before this one, each posted with its own record when it was taken
    const int earlierPayments = sale.PartPayCount;
    if (partPaid) {
        // the tenders of this last payment go into the sale's own posting
        AddPartPayTenders(*this, P.Totals);
        P.Totals.Add("2", "38", "Part paid", 0, money.GetTotalDue());
        sale.RecordPartPayment(false);
        const Currency total = money.CalcTotal();
        money.Clear();
        money.SetTotalDue(total);
        P.Totals.Add("2", "38", "Part paid", 0, -total);
    }
    // 9
    if (!DM) throw EZelGeneralError("The data module is not made");
    DM->CheckTrSum("FinaliseSale");
    try {
        // 2 the earlier version of an edited layby: reversed and removed within this posting
        if (redo) UndoPreviousVersion(P);
        // 8
        FSums = {};
        g.nDiscAmt = Currency();
        // 10-29
        P.Facts = TSaleFacts::Current();
        BuildSalePosting(sale, money, g.When(), P);
        // 31-32 The header carries what this sale took now: each earlier payment's money is
        // on its own record, on the drawer, clerk and day it was taken in. The tip and dollar
        // discount are the whole sale's; INVTOTAL keeps every card's surcharge.
        Currency surcharge;
        if (partPaid) {
            sale.ApplyPartPaysToMoney();
            surcharge = money.GetCardSurchargeTotal();
            money.ClearTenders();
            money.SetCashOutAmt(Currency());
            money.SetTip(Currency());
            money.SetDollarDiscount(Currency());
            ApplyPartPays(sale, earlierPayments + 1, -1, TPartPayKinds::All);
            ApplyPartPays(sale, 1, earlierPayments, TPartPayKinds::SaleFigures);
        }
        CalcAppendCapture = [&P](TDMTable& t, const std::function<void(TDbfTable&)>& fill) {
            P.Head.push_back(CaptureAppend(t, "POSNUMHD", "NUMBER", fill));
        };
        try {
            WriteSaleHead("", "", partPaid ? &surcharge : nullptr);
        } catch (...) {
            CalcAppendCapture = nullptr;
            throw;
        }
        CalcAppendCapture = nullptr;
        // the receipt shows every tender of the sale
        if (partPaid && earlierPayments > 0)
            ApplyPartPays(sale, 1, earlierPayments, TPartPayKinds::Tenders);

        TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
        const int queued = runner.Run(g.TransNum(), "FinaliseSale", P.Steps());
        for (const auto& note : runner.QueuedNotes()) g.MessageOk(note, "POS");
        if (queued > static_cast<int>(runner.QueuedNotes().size()))
            g.MessageOk("Some item or stock records of this sale are in use at another terminal. The sale is "
                        "stored; their figures will be posted with a later sale.",
                        "Sale posted");
    } catch (...) {
        RunFinally(P);
        throw;
    }
    RunFinally(P);
    // the earlier version is reversed now: no later sale may reverse it again
    if (redo) ForgetPreviousVersion();
    // From here on the sale is stored: whatever fails is told as such and never undoes it
    g.SetPostedSale(PostedSaleMark());
    AfterPostingStep("the drawer limit", [&] { CheckDrawerLimit(P.Totals.DrawerCash); });

    // Work outside the tables, once the sale is stored.
    for (auto& f : P.After) try {
            f();
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("After posting ") + CalcTrim(g.TransNum()) + ": " + e.what());
            g.MessageOk("The sale is stored, but: " + FailureReason(e, "After posting"), "Sale posted");
        }
    if (!shopper.Account.empty() && Shopper) {
        try {
            Shopper->ProcessSale(accrue);
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            TDM::BugTrack("Shopper points of " + CalcTrim(g.TransNum()) + " not recorded: " + e.what());
            g.MessageOk("The sale is stored, but the shopper's points could not be recorded: " +
                            FailureReason(e, "Shopper points not recorded"),
                        "Frequent Shopper");
        }
    }
    AfterPostingStep("the frequent-shopper messages", [&] {
        const bool vouchers = std::any_of(P.ShopperLines.begin(), P.ShopperLines.end(),
                                          [](const std::string& l) { return l.rfind("SHOPJOB\xA6", 0) != 0; });
        TShopperOutbox box;
        if (!box.Flush() && vouchers)
            g.MessageOk(std::string(box.Refused() ? "The frequent-shopper server did not take this sale's vouchers."
                                                  : "The frequent-shopper server did not answer about this sale's vouchers.") +
                            " They are kept and will be sent again with the next sale.",
                        "Frequent Shopper");
    });

    // 33-35
    AfterPostingStep("the receipt", [&] { PrintAfterPosting(Copies); });
}

void TCalc::PrintAfterPosting(int Copies) {
    TPosGlobals& g = CalcHub();
    TPosMoney& money = *SaleMoney;
    const TFinaliseSettings settings = FinaliseSettings();
    TPosPrinter* printer = g.GetPosPrinter();
    if (printer) printer->PrintSale(g.TransNum(), 0, Copies, 0);
    if (money.NetSale() < Currency() && settings.PrintRefund && printer) {
        TEventDocketDetails d;
        d.TransNum = g.TransNum();
        d.When = g.When();
        d.Clerk = CalcClerkNumber();
        d.Table = g.SaleID();
        printer->PrintEventDocket(TEventDocketKind::Refund, g.ReasonName, false, d, money.NetSale(), g.ReasonPhone);
    }
    if (g.SaleType() == "LBY" && money.Deposit() == money.NetSale() && g.MessageYesNo("Print tax invoice?", "Layby")) {
        g.SetSaleType("");
        money.SetNetSale(money.GetTotalDue());
        if (printer) printer->PrintSale(g.TransNum(), 0, Copies, 0);
    }
}
