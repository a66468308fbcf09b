#pragma once
// One line of a sale (TSellItem) and one part payment (TIPartPay). A line prices itself:
// price levels, the shopper's and the over-the-counter levels, happy hours, quantity
// breaks, key discounts with their shared dollar limits, debtor terms, special prices,
// the day's surcharge and time-charged slots. Both carry the time and date used to merge
// them into one stream when a sale is parked.
//
// What a line needs of the settings, the sale controller, the clerk, the discount keys,
// the shopper and debtor, the store, the item cache, the offers and the data module
// reaches it through SaleHooks; those units set the members when they are made and an
// unset member answers with the stated default.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"

class TSell;
class TSellItem;
class TDbfTable;
class TSaleGridView;
enum class TStatMsg;

// Settings the sale engine reads (defaults as the settings tables give them).
struct TSaleSettings {
    bool PriceBreakEnabled = true;    // client configuration General.PriceBreak_Enabled
    bool AddNameToItems = true;       // PriceLevel:AddNameToItems (201)
    int RecordVoids = 2;              // Options:RecordVoids (91)
    bool SpecialDiscount = true;      // Options:SpecialDiscount (185)
    int NoGstLevel = 1;               // Options:NoGstLevel (114)
    bool HistoryPriceLevel = false;   // FreqShop:HistoryPL (167)
    bool ReceiptRollup = false;       // Receipt:Rollup (75)
    bool ReceiptRollupItemize = false;  // Receipt:RollupItemize (78)
    int ReceiptPrimary = 0;           // Order:"Receipt Primary"
    int ReceiptSecond = 0;            // Order:"Receipt Second"
    bool operator==(const TSaleSettings&) const = default;
};

// The sale controller's happy hour in force.
struct THappyHourState {
    bool Active = false;
    int Level = 1;
    Currency Adjust;
};

// What the sale's customers give the pricing: the frequent shopper's account and club
// price level, the debtor's account, price level and discount.
struct TSaleCustomer {
    std::string ShopperAccount;
    int ShopperPriceLevel = 0;
    std::string DebtorAccount;
    int DebtorPriceLevel = 0;
    Currency DebtorDiscount;
    bool operator==(const TSaleCustomer&) const = default;
};

// One discount key (1..10) as the pricing needs it.
struct TDiscountKeyInfo {
    Currency DollarLimit;           // 0: none
    bool IgnoreIfNotDiscountable = false;
};

// The item record fields a line rebuilt from a sales record takes from the item cache.
struct TItemFacts {
    std::array<bool, 8> KP{};
    std::array<bool, 8> KP_symp{};
    std::array<std::string, 6> PriceNames;
    int Priority = 0;
    std::string TimeSale;
    std::array<Currency, 6> Prices{};
};

struct TSaleHooks {
    std::function<TSaleSettings()> Settings;
    // Sale controller (TPosMain).
    std::function<bool()> Loading;          // FLoading
    std::function<bool()> ExportSale;       // FExportSale
    std::function<THappyHourState()> HappyHour;
    std::function<int()> GetDiscountKey;    // FDiscountKey
    std::function<void(int)> SetDiscountKey;
    std::function<TSaleGridView*()> Grid;   // SellGrid; null: no grid
    std::function<void()> RefreshGrid;
    std::function<void(const std::string& Account)> SetFrequentShopper;  // OnSetFrequentShopper
    std::function<void()> DebtorResumed;    // OnDebtorResumed
    std::function<void(int Min, int Pos, int Max)> ShowProgress;        // OnShowProgress
    std::function<void()> HideProgress;                                 // OnHideProgress
    // Clerk.
    std::function<bool(int Right)> ClerkHasRight;   // unset: every right
    std::function<bool()> ClerkTraining;            // right 1; unset: not training
    std::function<std::string()> ClerkNumber;
    // Discount keys.
    std::function<TDiscountKeyInfo(int Key)> DiscountKey;
    // The sale's frequent shopper and debtor.
    std::function<TSaleCustomer()> Customer;
    // Selects the debtor of a resumed sale; true when one is then selected.
    std::function<bool(const std::string& Account)> SelectDebtor;
    // Store.
    std::function<int()> OTCPriceLevel;
    std::function<Currency(int TaxCode)> TaxRate;
    std::function<std::string()> StoreNumber;
    std::function<int()> SuspendTableNo;
    std::function<std::string(int Card)> CardName;        // 1..6
    std::function<std::string(int Tender)> CustomTenderName;  // 1..10
    std::function<int()> CustomTenderCount;
    // Item cache: notes text ("" when not found), and the record of an item.
    std::function<std::string(const std::string& Code)> ItemNotes;
    std::function<bool(const std::string& Code, TItemFacts& Facts)> LookupItem;
    // Offers: a resumed line counted into the mix and offer counts.
    std::function<void(TSellItem& Line)> CountLine;
    // Data module.
    std::function<bool(const std::string& Table)> IsTableOpen;
    std::function<std::string()> NextTransNo;
    std::function<int(const std::string& SaleID, int TableNo)> GetCovers;
    // The folder of TIMESALE.DBF; unset: the global state's data folder.
    std::function<std::string()> TimeSaleFolder;
};
extern TSaleHooks SaleHooks;

// SaleHooks.Settings when set, else the settings tables once they exist, else the defaults.
TSaleSettings SaleSettings();

// Base of lines and part payments: when the record was made.
class TISomething {
public:
    std::string TIME;   // "hhnn"
    std::string DATE;   // "yyyymmdd"
};

class TIPartPay : public TISomething {
public:
    explicit TIPartPay(TSell* Sale) : Owner(Sale) {}
    void Clear();
    // Fills the current row of the local suspended-sale table / reads it.
    void SaveToSuspend(TDbfTable& Table);
    void LoadFromSuspend(TDbfTable& Table);
    // The date and time of the record (TIME alone when DATE is empty).
    TDateTime SaleTime() const;

    TSell* Owner;
    int Index = 0;       // 0-based position in the sale's array
    std::string CODE;
    std::string DESC;
    std::string CLERK;
    Currency Amount;
};

class TSellItem : public TISomething {
public:
    static constexpr const char* kUnit = "ZelSellItem";
    static constexpr int LevelCount = 6;
    static constexpr int BreakCount = 5;
    static constexpr int SlotCount = 12;
    static constexpr int KitchenPrinters = 8;
    static inline const Currency MaxQty = Currency(10000);
    static inline const Currency MaxPrice = Currency(10000);

    explicit TSellItem(TSell* Sale);
    TSellItem(const TSellItem&) = default;
    TSellItem& operator=(const TSellItem&) = default;

    void Clear();
    // Every field of Source except the owner; raises on a null source.
    void Assign(const TSellItem* Source);
    // 1-based position in the owning sale (0 when not in it).
    int Index() const;
    TSellItem* GetSelf() { return this; }
    TSell* Owner() const { return FOwner; }

    // --- setters that mark the line modified when the value changes
    void SetCode(const std::string& Value);
    void SetDescription(const std::string& Value);
    void SetLevelPrice(int n, Currency Price);
    Currency LevelPrice(int n) const;
    // --- setters that only store
    void SetLevel(int Value) { LEVEL = Value; }
    void SetDiscountKey(int Value) { DISCRATE = Value; }
    void SetAllowDiscount(bool Value) { LDISC = Value; }
    void SetTax(int Value) { TAX = Value; }
    void SetTaxRate(Currency Value) { TaxRate = Value; }
    void SetPStatus(const std::string& Value) { PSTATUS = Value; }
    void SetKitchenCaption(const std::string& Value) { KPCAPTION = Value; }
    void SetPriceOverridden(bool Value) { PriceOverridden = Value; }
    void SetNoVoidRecord(bool Value) { FNoVoidRecord = Value; }
    void SetModified(bool Value) { Modified = Value; }
    void SetQtyBreak(int n, Currency Qty);
    Currency QtyBreak(int n) const;

    void SetQty(Currency q);
    // Whether SetQty takes q: not above MaxQty (Say tells "Quantity value too big"), and
    // not negative without right 14.
    bool TakesQty(Currency q, bool Say) const;
    // Whether SetLineTotal takes t: the quantity it gives a calculated line is taken.
    bool TakesLineTotal(Currency t, bool Say);
    // The quantity; a running time-charged line is first recomputed in minutes.
    Currency Qty();
    void SetPrice(Currency p);
    // A line at no price whose item may not be sold for nothing (not a choice or a
    // preparation line).
    bool RefusesZeroPrice() { return UnitPrice().IsZero() && !AllowZeroPrice && !LPREP && !LCOND; }
    // Whether SetPrice takes p: not above MaxPrice (Say tells "Price value too big").
    bool TakesPrice(Currency p, bool Say) const;
    // The same when the unit price is known: Unit is UnitPrice() as the line stands.
    void SetPrice(Currency p, Currency Unit);
    void SetDiscount(Currency d);
    void SetLineTotal(Currency t);
    void SetSeat(const std::string& s);
    void SetTimeSale(const std::string& Name);
    void Negate();
    void ResetPrice();
    void Changed();
    void SetPizzaPart(bool Flag);
    bool IsPizzaPart() const { return StatBit(0); }
    bool StatBit(int n) const { return (STAT >> n) & 1u; }
    TDateTime SaleTime() const;
    std::string KitchenPrinterFlags() const;
    std::string DisplayDescription() const;
    std::string KitchenCaption() const;
    void GetNotes(std::vector<std::string>& List) const;
    void ShowInGrid();
    // Fills this new last line of the sale from the item record the cache found last and
    // runs the item's selling rules (ZelSellPLU.cpp); any result but msOK removed the line.
    TStatMsg SellPLU(bool withMenus, Currency qty);
    bool NoVoidRecord() const;
    // 0 main, 1 package component, 2 condiment or preparation, 3 kitchen-linked.
    int LineKind() const;
    // Without a call for the common line with no package status: asked of every line by the offers.
    bool IsMainLine() const { return PSTATUS.empty() ? !(LCOND || LPREP) : LineKind() == 0; }

    Currency UnitPrice();
    Currency BasePrice();
    Currency EffectiveLevelPrice(int n) const;
    void CalcLineTotal();
    // CalcLineTotal, unless nothing it reads changed since it last left the line as it
    // found it under the same sale-wide inputs (Inputs: TSalePricingPass::Generation);
    // false when it was not needed.
    bool CalcLineTotalIfChanged(uint64_t Inputs);
    // The same, with what the sale's totals take of the line: its unit price times its
    // quantity, its total at the money decimals (part of the inputs), its count (1 for a
    // weighed line, else the quantity before the pricing), its voucher sale, surcharge and
    // main items; kept with the pricing for a line that needed none.
    struct TLineSums {
        Currency Gross, Total, Count, Vouchers, Surcharge, MainItems;
        bool operator==(const TLineSums&) const = default;
    };
    const TLineSums& PriceForTotals(uint64_t Inputs, int Decimals);
    // Whether PriceForTotals under Inputs would give the kept sums again without pricing.
    bool KeepsItsSums(uint64_t Inputs) const;
    void ApplyHappyHour();
    Currency GetGST(int Type) const;

    void SaveToSuspend(TDbfTable& Table);
    void LoadFromSuspend(TDbfTable& Table);
    // Appends the POSLINE record of the line (nothing for a line without CODE).
    void WritePosLine();
    void LoadFromDataset(TDbfTable& Table, bool CurrentPrices);

private:
    // The run of fields from QTY to WeighItem (see the fields).
    static constexpr size_t kPricedRunBytes = 8 * 8 + 8 * (LevelCount + BreakCount) + 2 * 8 + 4 + 9;
    const unsigned char* PricedRun() const { return reinterpret_cast<const unsigned char*>(&QTY); }

    // What CalcLineTotal reads of the line, and writes, as it last left it.
    struct TPriced {
        uint64_t Inputs = 0;    // 0: not kept
        bool Settled = false;   // pricing the line again changed nothing
        std::array<unsigned char, kPricedRunBytes> Run{};   // the line's bytes from QTY to WeighItem
        std::string PSTATUS, OfferId, CODE;
        TLineSums Sums;   // as the line last gave them
        bool Matches(const TSellItem& l) const;
        void Take(const TSellItem& l);
    };

    // What the line's sale holds of it in its kept sums (TSell::SumsForTotals), and whether
    // they are this line's sums as last counted. A copy of a line is in no sale's sums; a
    // line given another's fields is counted again.
    struct TInSale {
        bool Counted = false;
        TLineSums Given;
        TInSale() = default;
        TInSale(const TInSale&) {}
        TInSale& operator=(const TInSale&) {
            Counted = false;
            return *this;
        }
    };

public:
    // --- fields (column names of the sale records)
    // First the ones every re-pricing reads of every line, side by side: the offers walk
    // the lines again and again, and a record spread over many cache lines costs more to
    // walk than to price. Of them, from QTY to WeighItem, what the line's price and its
    // share of the sale's totals are made of besides three texts: one run of bytes without
    // gaps (largest first), compared whole with the line's last pricing at every sold line.
    Currency QTY;
    Currency ManualPrice;
    Currency DISCOUNT;
    Currency LINETOT;
    Currency OfferPrice;
    Currency SPECIAL1;
    Currency Surcharge;
    Currency LastBasePrice;   // the unit price before manual and special prices at the last recalculation
    std::array<Currency, LevelCount> PRICE{};
    std::array<Currency, BreakCount> QtyBreaks{};
    TDateTime STARTDATE, ENDDATE;
    int LEVEL = 1;
    bool PriceOverridden = false;
    bool LDISC = true;
    bool AllowZeroPrice = false, NoSurcharge = false;
    // The price came from a meter (a pump ticket) and is charged at its full precision.
    bool MeteredPrice = false;
    bool SpecialPriced = false;
    bool LCOND = false, LPREP = false;
    bool WeighItem = false;   // the end of the run
    int DISCRATE = 0;
    uint16_t STAT = 0;
    bool LCALC = false;
    bool Modified = false;
    std::string PSTATUS;
    std::string MIX;
    std::string OfferId;
    Currency OfferSaving;
    std::string TIMESALE;
    std::string CODE;

private:
    // The sale's walk of its lines at every sold line compares each line with its last
    // pricing: kept right after the fields compared, the walk reads one run of memory a
    // line, not two a line's length apart.
    TInSale FInSale;
    TPriced FPriced;

public:
    // The rest.
    std::string DESC, MENU, CLERK;
    std::array<Currency, SlotCount> SlotMinutes{};
    std::array<Currency, SlotCount> SlotPrices{};
    std::string DISCNAME;
    int TAX = 0;
    Currency TaxRate;
    int DEPT = 0, GROUP = 0;
    std::string SEAT = "  ";
    std::string SeatList;
    std::string KPCAPTION;
    std::array<bool, KitchenPrinters> KP{};
    std::array<bool, KitchenPrinters> KP_symp{};
    Currency KPQTY;
    int KPORDER = 0;
    // Sold under "Refund Item": its negative quantity needs no right of the clerk.
    bool RefundLine = false;
    TDateTime TIME_END, TIMEUNUSED;
    Currency Cost, QtyPerSale;
    std::string LinkPlu;
    Currency PackageWeight;
    Currency RolledUpValue;
    std::string Picture;
    std::array<std::string, LevelCount> LevelNames;
    std::array<std::string, LevelCount> PizzaNames;
    std::array<std::string, 4> Menus;
    std::string Notes;
    std::string SN;
    bool AskSerial = false;
    std::string VOUCHNUM, STOKCODE, W_USER1, W_USER2, W_PERIOD;
    int MatrixIndex = 0;
    int Stubs = 0;
    bool LDESC = false, LRED = false, LVALD = false;
    bool PRTPRICE = false;
    bool AskPrice = false, AskDesc = false, AskQty = false, AskPriceLevel = false;
    bool DoubleQty = false, WeightKeyed = false;
    bool NegativeItem = false, CheckId = false;
    bool PricePending = false, Resumed = false;
    // What the store server's count-down granted this line, in its units and sign: all
    // it gives back when cancelled, deleted or made smaller, and never more.
    Currency CountedDown;

private:
    friend class TSell;
    int FindLevel(int Start, bool Effective) const;
    int PricedLevel() const;
    // UnitPrice's own body, in line where the line total asks it.
    Currency PricedUnit();
    // BasePrice as it reads with LEVEL at Level.
    Currency BasePriceAt(int Level) const;
    void ApplyQtyBreakLevel();
    Currency DiscountValue();   // QTY x unit price x DISCOUNT / 100
    Currency DiscountValue(Currency Unit) const;   // the same at a unit price already asked
    bool ExportSale() const;

    TSell* FOwner;
    bool FNoVoidRecord = false;
};

// The bits of the STATUS column of a suspended row: bits 0-11 the line state, 12-14 the
// running discount key, 15 VIP. A key that does not fit the three bits is kept as 0.
// Bit 11 of a suspended row only: the count-down granted the line its whole quantity.
inline constexpr uint16_t kCountedDownBit = 1u << 11;
uint16_t EncodeSuspendStatus(uint16_t Stat, int DiscountKey, bool Vip);
// Bit 10 of a suspended row only: the line's price is metered (no line state uses it).
inline constexpr uint16_t kSuspendMeteredBit = 1u << 10;

// "hhnn" and "yyyymmdd" of a date-time.
std::string TimeStampHHNN(TDateTime t);
std::string TimeStampDate(TDateTime t);
