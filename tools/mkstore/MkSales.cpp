/*
 * Drives the sale engine through past trading days so that a store's tables fill up as they would
 * from a till. PostSales checks the options, reads the priced items, and swaps the process-wide
 * globals for its own through TTerminal. For each day it then hands TSaleMaker one kind of sale at
 * a time, with the clock fixed to that sale's moment, and CloseDay may follow. Terminal, maker and
 * day close share one TSell, one SaleMoney and one hub, so Post resets them before each sale. A
 * single seeded generator feeds every choice, so the order of draws is part of the result.
 */
#include "mkstore/MkSales.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>

#include "bpl/accounts/ZelShopper.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfAliases.h"
#include "dbf/DbfTable.h"
#include "mkstore/MkStore.h"

namespace mkstore {

namespace {

// The values index SaleKinds() and fill each shuffled round, so a new kind goes before kKindCount,
// with its name at the same position in SaleKinds().
enum TKind { kCash, kCard, kCheque, kRefund, kCharge, kLayby, kPaidOut, kNoSale, kCancelled, kDeletedLine, kMember, kKindCount };

struct TItem {
    std::string Code, Caption;
    Currency Price;
    int Dept = 0, Group = 0;
};

// The store's items as the sale engine prices them (level 1).
std::vector<TItem> ReadItems(const std::string& Folder, const std::string& Store) {
    TDbfTable t;
    t.SetDatabaseName(Folder);
    t.SetTableName(NameForStore("PLU__100.DBF", TStoreCode::Store, Store));
    t.Open();
    std::vector<TItem> items;
    for (t.First(); !t.Eof(); t.Next()) {
        TItem i;
        // FillStore right-aligns PLU_NUM in 16 characters, so the code is trimmed here to its bare
        // digits.
        i.Code = zeldata::TrimText(t.FieldByName("PLU_NUM").AsString());
        i.Caption = zeldata::TrimText(t.FieldByName("CAPTION").AsString());
        i.Price = t.FieldByName("PRICE1").AsCurrency();
        i.Dept = static_cast<int>(t.FieldByName("DEPT").AsInteger());
        i.Group = static_cast<int>(t.FieldByName("GROUP").AsInteger());
        // Zero-priced rows are dropped. With choice menus, "Full Cream" at 0.00 is left out while
        // "Soy Milk" at 0.60 can be sold as an item of its own.
        if (!i.Code.empty() && i.Price > Currency()) items.push_back(i);
    }
    t.Close();
    // AddLine takes a random number modulo the item count, so an empty list must not get past this
    // point.
    if (items.empty()) throw EPosError("The store has no priced items to sell");
    return items;
}

// The globals a terminal holds while it trades, set up for this process and taken down
// again, so that a caller of PostSales keeps its own.
class TTerminal {
public:
    TTerminal(const std::string& Folder, const TSalesOptions& O, std::vector<std::string>& Messages)
        : FMessages(Messages) {
        // Each global is saved just before it is replaced, and the destructor puts them back.
        // Several callbacks below capture this, so the object has to stay in place while they are
        // installed.
        FSavedHub = PosGlobals;
        FHub = std::make_unique<TPosGlobals>();
        PosGlobals = FHub.get();
        FHub->CommandLineMode = true;
        FHub->OnBugTrack = [](const std::string&) {};
        FHub->OnSplashMessage = [](const std::string&) {};
        // Messages are recorded as "Caption: Text" and answered false, so nothing waits for an
        // operator.
        auto told = [this](const std::string& Text, const std::string& Caption) {
            FMessages.push_back(Caption + ": " + Text);
            return false;
        };
        FHub->OnMessageOk = told;
        FHub->OnMessageESC = told;
        // the daily Z's question is answered as an operator whose report printed
        FHub->OnMessageYesNo = [told](const std::string& Text, const std::string& Caption) {
            return Text == "Did the Report Print Correctly?" || told(Text, Caption);
        };
        FHub->OnGetPosPrinter = []() -> TPosPrinter* { return nullptr; };
        auto& aliases = TDbfAliases::Instance();
        aliases.Set("POSPATH", Folder);
        // A debtors folder that is already configured is kept; the store folder stands in only
        // when the alias is blank.
        if (zeldata::TrimText(aliases.Get("DEBTORSPATH")).empty()) aliases.Set("DEBTORSPATH", Folder);
        FSavedDM = DM;
        FDM = std::make_unique<TDM>();
        DM = FDM.get();
        const std::string store = O.Store;
        DM->OnGetStoreNumber = [store] { return store; };
        DM->SetDataPath(Folder);
        // the store's own member tables: the store's setting keeps its shoppers local
        FSavedShopper = Shopper;
        FShopper = MakePosShopper();
        Shopper = FShopper.get();
        FSavedCalc = Calc;
        FCalc = std::make_unique<TCalc>();
        Calc = FCalc.get();
        FSavedSale = CurrentSale;
        CurrentSale = &Sale;
        // SaleMoney is itself an owning pointer, so the caller's object is moved out and held here
        // instead of being remembered by address.
        FSavedMoney = std::move(SaleMoney);
        SaleMoney = std::make_unique<TPosMoney>();
        FSavedCalcLinks = CalcLinks;
        FSavedFinaliseLinks = FinaliseLinks;
        FSavedSaleHooks = SaleHooks;
        CalcLinks = TCalcLinks{};
        // This link and SaleHooks.NextTransNo count up the same LastTrans, so numbers from either
        // route cannot collide within a run. The first is 1, padded to nine like the NUMBER field
        // of POSHEAD.
        CalcLinks.NextTransNo = [this](bool) { return PadLeft(std::to_string(++LastTrans), 9); };
        CalcLinks.StoreNumber = [store] { return store; };
        CalcLinks.ClerkNumber = [] { return std::string("1"); };
        CalcLinks.Training = [] { return false; };
        CalcLinks.IncludeSurcharge = [] { return false; };
        CalcLinks.CardName = [](int Card) { return "Card " + std::to_string(Card); };
        CalcLinks.CustomTenderName = [](int Tender) { return "Tender " + std::to_string(Tender); };
        CalcLinks.ExportSale = [] { return false; };
        CalcLinks.SaleFlag = [] { return std::string(); };
        CalcLinks.DebtorAccount = [this] { return DebtorAccount; };
        FinaliseLinks = TFinaliseLinks{};
        FinaliseLinks.JournalPath = O.JournalPath.empty() ? JoinPath(Folder, "POSTJRNL.DAT") : O.JournalPath;
        FinaliseLinks.ExportSale = [](TSell&) { return std::vector<TPostStep>(); };
        SaleHooks = TSaleHooks{};
        SaleHooks.ClerkNumber = [] { return std::string("1"); };
        SaleHooks.StoreNumber = [store] { return store; };
        SaleHooks.NextTransNo = [this] { return PadLeft(std::to_string(++LastTrans), 9); };
        SaleHooks.ClerkTraining = [] { return false; };
        SaleHooks.IsTableOpen = [](const std::string&) { return false; };
    }
    // Undoes the constructor in reverse. Each global points back at the caller's object before the
    // one owned here is freed, so no global is left on a dead object in between.
    ~TTerminal() {
        SaleHooks = FSavedSaleHooks;
        FinaliseLinks = FSavedFinaliseLinks;
        CalcLinks = FSavedCalcLinks;
        SaleMoney = std::move(FSavedMoney);
        CurrentSale = FSavedSale;
        Calc = FSavedCalc;
        FCalc.reset();
        Shopper = FSavedShopper;
        FShopper.reset();
        DM = FSavedDM;
        FDM.reset();
        PosGlobals = FSavedHub;
        FHub.reset();
    }

    TPosGlobals& Hub() { return *FHub; }
    TSell Sale;
    long LastTrans = 0;
    std::string DebtorAccount;

private:
    std::vector<std::string>& FMessages;
    std::unique_ptr<TPosGlobals> FHub;
    std::unique_ptr<TDM> FDM;
    std::unique_ptr<TCalc> FCalc;
    std::unique_ptr<TPosShopper> FShopper;
    TPosShopper* FSavedShopper = nullptr;
    TPosGlobals* FSavedHub = nullptr;
    TDM* FSavedDM = nullptr;
    TCalc* FSavedCalc = nullptr;
    TSell* FSavedSale = nullptr;
    std::unique_ptr<TPosMoney> FSavedMoney;
    TCalcLinks FSavedCalcLinks;
    TFinaliseLinks FSavedFinaliseLinks;
    TSaleHooks FSavedSaleHooks;
};

// The clock as the caller had it, given back however the posting ends.
struct TClockKept {
    // Both values are read on construction, so the object must exist before the first SetFixed;
    // otherwise a generated sale time would be given back to the caller.
    const bool Fixed = TClock::IsFixed();
    const TDateTime Now = TClock::Now();
    ~TClockKept() {
        if (Fixed) TClock::SetFixed(Now);
        else TClock::UseRealClock();
    }
};

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// One sale of the mix, posted as the sales screen and the drawer dialogs post it.
class TSaleMaker {
public:
    TSaleMaker(TTerminal& T, const std::vector<TItem>& Items, std::mt19937& Random)
        : FT(T), FItems(Items), FRandom(Random) {}

    void Post(TKind Kind, TDateTime When, const std::string& TermId) {
        // The clock is set first, then everything the previous sale may have left is cleared.
        // Without that, a cash sale after a layby would still carry type "LBY", its deposit and
        // the selected member.
        TClock::SetFixed(When);
        TPosGlobals& g = FT.Hub();
        g.TerminalID = TermId;
        FT.Sale.Clear();
        SaleMoney->Clear();
        g.SetTransNum("");
        g.SetPostedSale("");
        g.SetRefund(false);
        g.SetSaleType("PUR");
        g.GrossSale = Currency();
        g.Reason = g.ReasonName = g.ReasonPhone = "";
        FT.DebtorAccount = "";
        Shopper->SelectAccount("");
        // AddLine stamps its lines from FWhen, so this has to be set before any line is added.
        FWhen = When;

        switch (Kind) {
        case kPaidOut:
        case kNoSale: {
            const bool paidOut = Kind == kPaidOut;
            const Currency amount = paidOut ? Currency(static_cast<int64_t>(5 + Pick(20))) : Currency();
            // These two kinds return without reaching FinaliseSale, so the number is drawn here;
            // the hub, the posting and the drawer event all get the same one. A paid-out amount is
            // 5 to 24 in whole units.
            const std::string number = CalcLinks.NextTransNo(false);
            g.SetTransNum(number);
            g.Reason = paidOut ? "Milk" : "Change";
            TPostingPlan plan;
            if (paidOut) Calc->PaidOut(amount, &plan);
            else Calc->NoSale(&plan);
            PostPlanWithHead(plan, number, paidOut ? "PaidOut" : "NoSale",
                             [&] { Calc->WriteDrawerEvent(paidOut ? "PO" : "NS", number, g.Reason, amount); });
            return;
        }
        case kCancelled: {
            AddLines(1 + Pick(3), false);
            SaleMoney->ResetTotal(FT.Sale.TotalLineTotals(false));
            g.Reason = "Changed mind";
            Calc->CancelSale(false);
            return;
        }
        default: break;
        }

        AddLines(1 + Pick(4), Kind == kRefund);
        if (Kind == kDeletedLine) {
            // a line rung up and deleted again before the sale is paid
            TSellItem& gone = AddLine(false);
            g.Reason = "Wrong item";
            Calc->VoidItem(gone);
            FT.Sale.DeleteAndSave(FT.Sale.ItemCount());
            g.Reason = "";
        }
        // Taken after the deletion, so the removed line is not paid for.
        const Currency total = FT.Sale.TotalLineTotals(false);
        SaleMoney->ResetTotal(total);
        SaleMoney->SetNetSale(total);
        g.GrossSale = total;
        switch (Kind) {
        case kCard: SaleMoney->SetCardAmount(1, total); break;
        case kCheque: SaleMoney->SetCheckAmt(total); break;
        case kRefund: SaleMoney->SetCashAmt(total); break;
        case kCharge:
            g.SetSaleType("CHG");
            FT.DebtorAccount = "1001";
            SaleMoney->SetChargeAmt(total);
            break;
        case kLayby: {
            g.SetSaleType("LBY");
            Shopper->SelectAccount("1001");
            // A fifth of the total, rounded to cents: 23.60 gives a deposit of 4.72, and the same
            // sum is taken as cash.
            const Currency deposit = RoundCurrency(total / 5, 2);
            SaleMoney->SetDeposit(deposit);
            SaleMoney->SetCashAmt(deposit);
            break;
        }
        case kMember:
            Shopper->SelectAccount("1001");
            SaleMoney->SetCashAmt(total);
            break;
        default:   // cash, handed over as the next note up so that change is given
            // Raw() counts ten-thousandths. 13.50 becomes 13, then 1, then 20; an exact 20.00
            // becomes 30, so there is change in that case too. The deleted-line kind also pays
            // this way.
            SaleMoney->SetCashAmt(Currency(static_cast<int64_t>((total.Raw() / 10000 / 10 + 1) * 10)));
            break;
        }
        Calc->FinaliseSale(1);
    }

private:
    // Gives 0 to n - 1, and n must not be zero. The plain remainder keeps results the same across
    // standard libraries, which a library distribution would not promise.
    unsigned Pick(unsigned n) { return static_cast<unsigned>(FRandom() % n); }

    TSellItem& AddLine(bool Refund) {
        // The item is drawn before the quantity. An added, removed or reordered draw changes the
        // later sales of the same seed.
        const TItem& item = FItems[FRandom() % FItems.size()];
        TSellItem& l = FT.Sale.Items(FT.Sale.ItemCount() + 1);
        l.CODE = item.Code;
        l.DESC = item.Caption;
        l.PRICE[0] = item.Price;
        l.QTY = Currency(static_cast<int64_t>((1 + Pick(3)) * (Refund ? -1 : 1)));
        l.LINETOT = RoundCurrency(l.PRICE[0] * l.QTY, 2);
        l.DEPT = item.Dept;
        l.GROUP = item.Group;
        const TDateParts d = DecodeDate(FWhen);
        const TTimeParts t = DecodeTime(FWhen);
        l.TIME = TwoDigits(t.Hour) + TwoDigits(t.Minute);
        l.DATE = std::to_string(d.Year) + TwoDigits(d.Month) + TwoDigits(d.Day);
        l.CLERK = "1";
        // Tax code 1 at 10 agrees with the TAX1 rate that FillStore writes to K7SETUP.
        l.TAX = 1;
        l.TaxRate = Currency(10);
        return l;
    }
    void AddLines(unsigned Count, bool Refund) {
        for (unsigned i = 0; i < Count; ++i) AddLine(Refund);
    }

    TTerminal& FT;
    const std::vector<TItem>& FItems;
    std::mt19937& FRandom;
    TDateTime FWhen;
};

// The day's daily Z on the first terminal, its print captured and dropped. False when
// the day has nothing to close (the report says so and stops).
bool CloseDay(TTerminal& T, TDateTime When, const std::string& TermId) {
    TClock::SetFixed(When);
    T.Hub().TerminalID = TermId;
    TPosPrinter printer;
    TPosPrinter::TLines lines;
    printer.CaptureList = &lines;
    // a generated store has no cash drawer to open after the report
    const auto told = T.Hub().OnMessageOk;
    // The wrapper holds a copy of the earlier handler, as OnMessageOk itself is being replaced.
    // The handler is put back on each way out: normal end, EAbort and any other exception.
    T.Hub().OnMessageOk = [told](const std::string& Text, const std::string& Caption) {
        return Text.rfind("No cash drawer", 0) == 0 ? false : told(Text, Caption);
    };
    bool closed = true;
    try {
        TZelEndOfDay z(printer, false);
        z.RunReport(1);
    } catch (const EAbort&) {
        closed = false;
    } catch (...) {
        T.Hub().OnMessageOk = told;
        throw;
    }
    T.Hub().OnMessageOk = told;
    return closed;
}

} // namespace

const std::vector<std::string>& SaleKinds() {
    static const std::vector<std::string> names{"cash", "card", "cheque", "refund", "charge", "layby",
                                                "paid-out", "no-sale", "cancelled", "deleted-line", "member"};
    return names;
}

TSalesResult PostSales(const std::string& Folder, const TSalesOptions& O) {
    if (O.Days < 0 || O.PerDay < 0) throw EPosError("The days and sales per day cannot be negative");
    if (O.TermIds.empty()) throw EPosError("No terminal ids to post sales on");
    for (const std::string& id : O.TermIds)
        if (id.size() != 3 || id.find_first_not_of("0123456789") != std::string::npos)
            throw EPosError("A terminal id is three digits: \"" + id + "\"");
    TSalesResult result;
    // Returns before the items are read or the clock is touched, so with no sales there is no
    // daily Z either.
    if (O.Days == 0 || O.PerDay == 0) return result;
    const std::vector<TItem> items = ReadItems(Folder, O.Store);
    // Declared outside the block below, so the clock is given back after the terminal is gone. Its
    // Now also fixes "today" before any sale moves the clock.
    const TClockKept kept;
    const TDateTime today = DateOf(kept.Now);
    std::vector<std::string> messages;
    std::mt19937 random(O.Seed);
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block ends the terminal's life before O.Tell runs, so the callback sees the
        // caller's own globals.
        TTerminal terminal(Folder, O, messages);
        TSaleMaker maker(terminal, items, random);
        // Kinds come in shuffled rounds of the whole mix, so a few sales hold every kind.
        std::vector<int> round;
        size_t next = 0;
        for (int day = O.Days; day >= 1; --day) {
            const TDateTime date = DateOf(TDateTime(today.Value - day));
            for (int i = 0; i < O.PerDay; ++i) {
                // True on the first pass as well, since both are 0. Rounds run on across days:
                // with 4 sales a day, a round of 11 kinds ends on the third day.
                if (next == round.size()) {
                    round.resize(kKindCount);
                    for (int k = 0; k < kKindCount; ++k) round[static_cast<size_t>(k)] = k;
                    // A hand-written Fisher-Yates shuffle, because std::shuffle may use the
                    // generator differently from one library to another.
                    for (size_t k = round.size() - 1; k > 0; --k) std::swap(round[k], round[random() % (k + 1)]);
                    next = 0;
                }
                const TKind kind = static_cast<TKind>(round[next++]);
                // 08:00 to 20:00, in order through the day
                const int64_t seconds = 8 * 3600 + (12 * 3600 * static_cast<int64_t>(i)) / O.PerDay;
                const TDateTime when(date.Value + static_cast<double>(seconds) / 86400.0);
                // Sales counts on across days, so terminals take turns through the whole run.
                maker.Post(kind, when, O.TermIds[static_cast<size_t>(result.Sales) % O.TermIds.size()]);
                ++result.Kinds[SaleKinds()[static_cast<size_t>(kind)]];
                ++result.Sales;
            }
            // At 21:00 the last sale, which falls before 20:00, is already posted. The first
            // terminal closes the day for the others too.
            if (O.WithZ && CloseDay(terminal, TDateTime(date.Value + 21.0 / 24.0), O.TermIds.front())) ++result.Zs;
        }
    }
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // each message once, with how often it came (a year of sales brings the member's bonus often)
    if (O.Tell) {
        std::map<std::string, int> counted;
        std::vector<std::string> order;
        // The map counts, while order keeps the sequence in which the messages first appeared.
        for (const std::string& m : messages)
            if (counted[m]++ == 0) order.push_back(m);
        for (const std::string& m : order)
            O.Tell(counted[m] == 1 ? m : m + " (" + std::to_string(counted[m]) + " times)");
    }
    return result;
}

} // namespace mkstore
