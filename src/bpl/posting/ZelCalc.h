#pragma once
// TCalc (the global Calc): posting of finished sales and drawer operations into the
// store's shared tables: the running totals TRSUM<store>, the sales headers POSHEAD and
// lines POSLINE, and the drawer cash in PRNTPORT.
//
// Every addition to the running totals is first collected as a TPostingPlan: a list of
// (row, quantity, amount, tax) increments. ApplyPlan then makes the rows that are
// missing (under the table lock, looking again after locking), locks every row of the
// plan in record order, checks that every sum fits its column and only then writes them
// all, so a plan is either posted whole or not at all. A reversal is the same plan with
// every sign turned (TPostingPlan::Reversed).
//
// The row writers (Cheque, CreditCard, PostGST ...) take an optional plan: with one they
// only add their steps to it, without one they apply their own plan at once to the open
// tTrSum of the data module. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Currency.h"

class TDbfTable;
class TSell;
class TSellItem;
class TDMTable;
class TPosMoney;
struct TSalePosting;
struct TDateTime;

// The per-sale values of the global state that a sale's running totals read; an edited
// layby keeps its earlier version's own, so that its reversal undoes what it posted.
struct TSaleFacts {
    Currency GrossSale, VouchBuy, SurchAmt;
    int Covers = 0;
    std::string SaleType, SaleID, AreaName;
    int AreaIndex = 0;
    // The sale now in the global state.
    static TSaleFacts Current();
};

// The sums of the sold and refunded lines of the sale being posted.
struct TSaleSums {
    Currency GrossValue;   // quantity x unit price of found lines with a quantity above 0
    Currency SoldQty;      // their quantities
    Currency RefundQty;    // quantities of found lines of 0 or below
    Currency RefundValue;  // quantity x unit price of those
    Currency DeptQty;      // quantities of all lines
};

// One increment of the running totals.
struct TTotalStep {
    enum class TKind {
        Add,       // add Qty, Amount, Tax, Disc to the four periods
        Touch,     // make sure the row exists; add nothing
        Declare,   // today's amount := Amount, today's quantity emptied; other periods kept
    };
    TKind Kind = TKind::Add;
    std::string Categ;          // "1" to "9"
    std::string Numbr;          // as given ("01", "124"); padded on the left to 5 in the key
    std::string Descrip;        // written when not empty and the row holds another one
    std::string DescripIfNew;   // given to a row this plan creates when Descrip is empty
    bool MustExist = false;     // a missing row is not made: the step is left out (logged)
    Currency Qty;               // four decimals kept
    Currency Amount;            // rounded to two decimals when added to the plan
    Currency Tax;               // rounded to two decimals; 0 leaves the GST columns untouched
    Currency Disc;              // percentage-discount amount (DISCD columns), two decimals
};

class TPostingPlan {
public:
    // Adds Qty, Amount and Tax to a row (Amount and Tax rounded to two places, halves
    // away from zero). Returns the step for the rare extra (DescripIfNew, MustExist, Disc).
    TTotalStep& Add(std::string_view Categ, std::string_view Numbr, std::string_view Descrip, Currency Qty,
                    Currency Amount, Currency Tax = Currency());
    // The row is found or made; nothing is added.
    TTotalStep& Touch(std::string_view Categ, std::string_view Numbr, std::string_view Descrip);
    // Today's amount of the row set to Amount, today's quantity emptied.
    TTotalStep& Declare(std::string_view Categ, std::string_view Numbr, std::string_view Descrip, Currency Amount);
    // Steps of another plan after these (drawer cash added).
    void Append(const TPostingPlan& Other);
    // The same plan with the sign of every quantity, amount, tax, discount and of the
    // drawer cash turned. A plan holding Declare steps cannot be reversed (EZelGeneralError).
    TPostingPlan Reversed() const;
    void Clear();

    const std::vector<TTotalStep>& Steps() const { return FSteps; }
    bool Empty() const { return FSteps.empty() && DrawerCash == Currency(); }

    // Money put into (+) or taken from (-) the signed-on clerk's drawer: PRNTPORT "cash".
    Currency DrawerCash;

private:
    std::vector<TTotalStep> FSteps;
};

// What posting reads from units built beside it. Unset members fall back to the
// process-wide objects (data module, settings, clerk, card types, custom tenders,
// shopper, debtor, sale controller) where they exist, else to the stated default.
struct TCalcLinks {
    // A new transaction number. Silent: a failure raises the silent abort instead of the
    // business error. Unset: TDM.GetNextTransNo.
    std::function<std::string(bool Silent)> NextTransNo;
    std::function<bool()> IncludeSurcharge;      // Reports:IncludeSurcharge (130); unset: the setting
    std::function<bool()> Training;              // the clerk's option right 1; unset: SaleHooks, the clerk
    std::function<std::string()> ClerkNumber;    // unset: SaleHooks, the clerk
    std::function<std::string()> ClerkDrawer;    // unset: the clerk's drawer
    std::function<std::string()> StoreNumber;    // unset: SaleHooks, the data module
    std::function<std::string(int Card)> CardName;           // 1..6; unset: SaleHooks, Cards
    std::function<std::string(int Tender)> CustomTenderName; // 1..10; unset: SaleHooks, CustomTenders
    std::function<bool()> ExportSale;            // the sale controller's export-sale mode; unset: SaleHooks
    // The selected frequent shopper: account, club text and club number (empty account:
    // none). Unset: the global Shopper.
    std::function<void(std::string& Account, std::string& Club, int& ClubNumber)> Shopper;
    // The sale's debtor account (unset: the global Debtors).
    std::function<std::string()> DebtorAccount;
    // The sale flag for SALE_ID (TPosGlobals.GetSaleFlag without asking); unset: the hub.
    std::function<std::string()> SaleFlag;
};
extern TCalcLinks CalcLinks;

class TCalc {
public:
    static constexpr const char* kUnit = "ZelCalc";

    TCalc();
    ~TCalc();
    TCalc(const TCalc&) = delete;
    TCalc& operator=(const TCalc&) = delete;

    // ---- Running totals (tTrSum of the data module, opened by the caller) ----------------

    // Row key: the category followed by the number padded on the left with blanks to five.
    static std::string TotalKey(std::string_view Categ, std::string_view Numbr);
    // The hour rows' description: 9 gives "9am to 10am ", 23 gives "23pm to 0am".
    static std::string HourSpanText(int Hour);

    // Makes the row the current row, appending it (under the table lock, looking again
    // once locked) when missing. True when found, or made with a description.
    bool FindOrAddTotal(std::string_view Categ, std::string_view Numbr, std::string_view Descrip);
    // The same search and append on any handle of the running totals (Table's active index
    // on CATEG+NUMBR): the row's record, and Created when this call appended it.
    static uint32_t FindOrAppendTotal(TDbfTable& Table, std::string_view Categ, std::string_view Numbr,
                                      std::string_view Descrip, bool& Created);
    // Positions on the row (true) or on the next row in key order (false).
    bool LocateTotal(std::string_view Categ, std::string_view Numbr);
    // Adds to the current row under its record lock; amount and tax rounded to two places.
    // A row still locked after ten tries, or a sum too wide for its column, raises
    // EZelGeneralError and writes nothing.
    void AddToCurrentTotal(std::string_view Descrip, Currency Qty, Currency Amount, Currency Tax);
    void Post(Currency Qty, Currency Amount);
    void PostNamed(std::string_view Descrip, Currency Qty, Currency Amount);
    // One hour row: with a line its own hour (TIME "hhnn"; nothing when that is not two
    // digits), without one the current hour's per-sale row (number "1" + hour).
    void PostSalesByTime(TSellItem* Line, Currency Sign, TPostingPlan* Into = nullptr);

    // Applies a plan to the open tTrSum whole or not at all, then the drawer cash.
    void ApplyPlan(const TPostingPlan& Plan);
    // The running-totals check, open tTrSum, apply, close (also on failure).
    void PostPlan(const TPostingPlan& Plan, const std::string& Caller);

    // ---- Tender and payment row writers (a zero amount writes nothing) ---------------------
    // Without Into they need tTrSum open and post at once; with Into they add to the plan.
    void CashInDrawer(Currency Count, Currency Amount, TPostingPlan* Into = nullptr);
    void CashTaken(Currency Count, Currency Amount, TPostingPlan* Into = nullptr);
    void CreditCard(int Card, Currency Count, Currency Amount, TPostingPlan* Into = nullptr);
    void Cheque(Currency Count, Currency Amount, TPostingPlan* Into = nullptr);
    void RoomCharge(Currency Amount, TPostingPlan* Into = nullptr);
    void FSDollarsUsed(Currency Count, Currency Amount, TPostingPlan* Into = nullptr);
    void VouchersSold(Currency Amount, TPostingPlan* Into = nullptr);
    void VouchersRedeemed(Currency Count, Currency Amount, TPostingPlan* Into = nullptr);
    void CashOut(Currency Amount, TPostingPlan* Into = nullptr);
    void MediaChange(Currency Amount, TPostingPlan* Into = nullptr);
    void GiveAway(Currency Amount, TPostingPlan* Into = nullptr);
    void MiscTender(int Tender, Currency Amount, TPostingPlan* Into = nullptr);
    void LaybyPayment(Currency Amount, TPostingPlan* Into = nullptr);
    void ShopperDeposit(Currency Amount, TPostingPlan* Into = nullptr);
    void PostGST(Currency Count, Currency Collected, Currency ExTax, Currency Untaxed, TPostingPlan* Into = nullptr);
    void ShopperMembership(TPostingPlan* Into = nullptr);
    // The tenders of the sale money, in the fixed order.
    void AddTenders(TPostingPlan& Plan);
    // Open tTrSum themselves.
    void PartPaid(Currency Amount);
    void PostTenders();

    // ---- Drawer and sale-state operations (each opens and closes tTrSum) ------------------
    // With Into the rows go into that plan instead (posted with their POSHEAD record).
    void PaidOut(Currency Amount, TPostingPlan* Into = nullptr);
    void DrawerPickup(Currency Amount, TPostingPlan* Into = nullptr);
    void NoSale(TPostingPlan* Into = nullptr);
    // 3/95 and its "NS" header, as one posting.
    void OpenDrawer();
    void VoidItem(TSellItem& Line);
    void CancelSale(bool LeaveOutResumed);
    // tTrSum opened by the caller, which read Expected from row 2/"04".
    void CashDeclared(Currency Declared, Currency Expected);
    void ToggleRefund();

    // ---- Sales header and line records -----------------------------------------------------
    void WritePosHead(const std::string& Comment, const std::string& LaybyAccount);
    void WritePosLines(bool LeaveOutResumed);
    void WriteTableMove(const std::string& From, const std::string& To);
    // The POSHEAD record of a paid out ("PO"), no sale ("NS") or drawer pickup ("DP").
    void WriteDrawerEvent(const std::string& Type, const std::string& Number, const std::string& Comment,
                          Currency Amount);

    // ---- Finalisation, item postings, charge and layby, reversal ---------------------------
    // (declared below by their own units)
    // A finished sale is built into one TSalePosting (ZelCalcPosting.h) and written
    // through the posting journal, so it is posted whole, once, even across a crash.
    // ZelCalcFinalise.cpp
    void FinaliseSale(int Copies);
    // The receipt, refund docket and layby tax invoice of a stored sale.
    void PrintAfterPosting(int Copies);
    void ProcessTraining();
    // Completes the postings a crash or a locked record left in the journal; at start-up
    // and before every posting. Returns how many were completed. The operator is told of
    // those still unfinished (Except: a transaction the caller tells of itself).
    int ResumePostings(const std::string& Except = {});
    // ZelCalcItems.cpp: the lines of Sale into the posting (accumulators filled).
    void UpdatePurchaseItemHistory(TSell& Sale, TSalePosting& Posting);
    void PostSaleItem(TSellItem& Line, const std::string& Code, Currency Discount, TSalePosting& Posting);
    // ZelCalcCharge.cpp
    void ProcessChargeSale(TSalePosting& Posting);
    void AllocateOpenInvoices(Currency& Amount, const std::string& Account, TSalePosting& Posting);
    void ProcessLayby(TSalePosting& Posting);
    // The layby is the current record of tLaybyHead, its lines the current range of tPosLine.
    // Decided under the row's lock, which the posting (the row's removal its last record
    // step) releases; false, nothing written, when the row is held elsewhere, already gone
    // or paid out.
    bool DeleteLayby();
    // What the last DeleteLayby refunded (cash and shopper dollars), for the slip.
    Currency LaybyRefund() const { return FLaybyRefund; }
    // Of it, the shopper dollars given back to the member.
    Currency LaybyRefundDollars() const { return FLaybyRefundDollars; }
    // An open layby taken back for editing: the current sale, its money and its per-sale
    // values are kept as the earlier version of its transaction (PreviousSale,
    // PreviousMoney), which the next finalisation of that same number reverses once.
    void KeepPreviousVersion();
    void ForgetPreviousVersion();
    bool HasPreviousVersion() const;
    // ZelCalcUndo.cpp: the earlier version of TransNum (PreviousSale, PreviousMoney).
    void UndoPreviousVersion(TSalePosting& Posting);
    void DeleteTransactionRows(TDMTable& Table, const std::string& Tag, TSalePosting& Posting);
    void ReversePreviousSale(TSalePosting& Posting);
    void ReversePreviousItems(TSalePosting& Posting);
    // The sums the line postings fill and the totals read.
    const TSaleSums& Sums() const { return FSums; }

private:
    TDbfTable& TrSum();
    void ApplyOrAdd(TPostingPlan& Local, TPostingPlan* Into);
    // One row of a tender writer: nothing for a zero amount.
    void Row(std::string_view Categ, std::string_view Numbr, std::string_view Descrip, Currency Count,
             Currency Amount, TPostingPlan* Into);
    void ApplyDrawerCash(Currency Amount);
    uint32_t FCurrentRec = 0;   // the row FindOrAddTotal or LocateTotal stood on

    // ---- private state of the finalisation units ---------------------------------------------
    TSaleSums FSums;
    Currency FLaybyRefund;
    Currency FLaybyRefundDollars;
    TSaleFacts FPreviousFacts;
    std::string FPreviousTransNum;
    // The running totals of a sale (finalisation steps 11 to 29) into the posting.
    void AddSaleTotals(TSell& Sale, TPosMoney& Money, TDateTime When, TSalePosting& Posting);
    // Every change of a sale: items, lines, totals, charge or layby, header.
    void BuildSalePosting(TSell& Sale, TPosMoney& Money, TDateTime When, TSalePosting& Posting);
};
