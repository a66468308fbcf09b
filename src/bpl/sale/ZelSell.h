#pragma once
// TSell: a sale, an ordered list of lines numbered from 1 with the part payments already
// taken on it. It answers totals and tax, reshapes the list for dockets, receipts and
// postings (ordering, consolidation, package spreading, condiment roll-up), splits a
// line for the offers, turns tenders into part-payment records and back, and deletes a
// line with its void record.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bpl/sale/ZelSellItem.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TDbfTable;

class TSell {
public:
    static constexpr const char* kUnit = "ZelSell";
    static constexpr int MaxPartPays = 100;

    TSell();
    ~TSell();
    TSell(const TSell&) = delete;
    TSell& operator=(const TSell&) = delete;

    const std::string& Name() const { return FName; }
    // No other sale has this number: a cleared list takes a new one, so work done once per
    // sale can tell a new sale from the same one.
    uint64_t Serial() const { return FSerial; }

    // --- lines
    void Clear();
    void ClearItems();
    int ItemCount() const { return static_cast<int>(FItems.size()); }
    // Line i (1-based); a shorter list grows with empty lines up to i.
    TSellItem& Items(int i);
    // Line i without growing: EAssertionFailed outside 1..ItemCount.
    TSellItem& Line(int i) const;
    // Line i of 1..ItemCount without the check, for walks that stay inside the sale.
    TSellItem& LineIn(int i) const { return *FItems[static_cast<size_t>(i - 1)]; }
    // The 1-based position of a line of this sale, 0 when it is none of them.
    int IndexOf(const TSellItem* Line) const;
    void SetItem(int i, const TSellItem& Line);
    void DeleteItem(int i);
    void MoveItem(int From, int To);
    void First();
    TSellItem* Next();
    bool Eof() const { return FReadIndex == FAppendIndex; }
    void SetReadIndex(int i) { FReadIndex = i; }
    int Append(const TSellItem& Line);
    void CopyTo(TSell& Dest) const;
    void CopyGroupTo(int i, TSell& Dest) const;
    int NextMainIndex(int i) const;
    Currency LastMainQty(int n) const;
    void SkipLinkedLines(int& i) const;
    Currency GroupPrice(int i);
    bool HasPackageItems() const;
    void AddItemFromDataset(TDbfTable& Table, bool CurrentPrices);
    static std::string GetPLUNotes(const std::string& Code);
    void SetLastChange(TDateTime t) { FLastChange = t; }
    TDateTime LastChange() const { return FItems.empty() ? TDateTime() : FLastChange; }

    // --- totals
    // What the sale's totals take of its lines: the sums of every line's
    // TSellItem::PriceForTotals, in Currency's raw units.
    struct TSaleSums {
        int64_t Gross = 0, Total = 0, Count = 0, Vouchers = 0, Surcharge = 0, MainItems = 0;
        bool operator==(const TSaleSums&) const = default;
        // Each step checked as Currency's own: one that leaves the range raises its overflow.
        void Change(const TSellItem::TLineSums& Old, const TSellItem::TLineSums& New);
    };
    // The sums of PriceForTotals(Inputs, Decimals) over every line, the lines priced in sale
    // order as they need and shown in the grid when modified. Kept between calls: a line
    // still as it was when last counted adds nothing to do but its compare, one that changed
    // (through any reference to it) changes the sums by its difference, a line deleted takes
    // its share with it; every line is added up again when Inputs or Decimals differ.
    const TSaleSums& SumsForTotals(uint64_t Inputs, int Decimals);
    Currency TotalLineTotals(bool SkipResumed) const;
    Currency TotalQuantity(bool SkipResumed) const;
    Currency TotalCost() const;
    Currency GetTotalSaved() const;
    Currency GetGST(int Type) const;   // the sum of LineGST, negated in a refund
    Currency LineGST(int Index, int Type) const;

    // --- part payments
    int MyPartPayLength() const { return static_cast<int>(FPartPays.size()); }
    void SetPartPayCount(int n);   // resizes the array; EZelGeneralError above 100
    TIPartPay& PartPay(int i);     // 1-based; one past the end grows by one
    // Uses the next record: PartPayCount + 1, cleared.
    TIPartPay& AddPartPay();
    void AddPartPayFromDataset(TDbfTable& Table);
    // Records the money's tenders as part payments; Post: their running totals are posted
    // now (the finalisation adds them to its own posting instead).
    void RecordPartPayment(bool Post = true);
    void ApplyPartPaysToMoney();
    int PartPayCount = 0;

    // --- reshaping
    void OrderBy(int KeyType);
    void OrderByKeys(int Primary, int Secondary);
    void Consolidate(int Mode);
    void SpreadPackagePrices();
    void RollupForReceipt();
    int SplitLine(int Index, Currency KeepQty);
    void DeleteAndSave(int i);

    // --- suspended sales
    // Writes every line and part payment into Table, which is open and empty, in time order.
    void SaveToSuspend(TDbfTable& Table);
    // Reads the rows from the current one to the end into the sale.
    void LoadFromSuspend(TDbfTable& Table, bool Append, bool ShowProgress);

private:
    // The next SumsForTotals adds every line up again.
    void ForgetSums() { FKept.Valid = false; }
    // Aborts when the kept sums differ from the lines' own.
    void CheckKeptSums() const;
    bool LinesEqual(TSellItem& a, TSellItem& b, bool CompareSeats, bool CompareLevels);
    bool LinkedLinesEqual(int k, int i);
    void MergeGroup(int k, int i);
    void DoConsolidate(int Mode);

    std::string FName = "Sell";
    std::vector<std::unique_ptr<TSellItem>> FItems;
    std::vector<std::unique_ptr<TIPartPay>> FPartPays;
    int FReadIndex = 1;
    int FAppendIndex = 1;
    TDateTime FLastChange;
    uint64_t FSerial = 0;
    // The sums of SumsForTotals, of the lines as they were counted.
    struct TKept {
        bool Valid = false;
        uint64_t Inputs = 0;
        int Decimals = 0;
        TSaleSums Sums;
    };
    TKept FKept;
};

// The sale on the sales screen, the deleted kitchen lines waiting for their void docket,
// the earlier version of a transaction being finalised again (made by the global state),
// and the work list of the ordering (made with the unit).
extern TSell* CurrentSale;
extern TSell* KitchenVoidSale;
extern TSell* PreviousSale;
extern TSell* OrderScratchSale;

// The part-payment tender codes in look-up order.
extern const char* const PartPayCodes[26];
