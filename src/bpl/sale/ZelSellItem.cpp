/*
 * Prices one line of a sale and keeps its data: quantity, price level, discount, surcharge, tax
 * and total, plus time stamps, grid row and loading from a table. Outside facts come through
 * SaleHooks, the settings and PosGlobals, with fallbacks where those are absent. While a
 * TSalePricingPass lives, pricing on its thread reads one snapshot through gPricing instead of
 * asking again. PriceForTotals goes through CalcLineTotalIfChanged, which skips CalcLineTotal once
 * pricing the same fields under the same inputs has proved stable. Modified marks a line whose
 * grid row is out of date, until ShowInGrid has drawn it.
 */
#include "bpl/sale/ZelSellItem.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>

#include "bpl/sale/ZelItemExtras.h"
#include "bpl/sale/ZelPricingPass.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

// Any hook may be empty: each use in this unit tests it first and falls back to a default.
TSaleHooks SaleHooks;

// A Settings hook wins over everything; without it and without Ini the defaults of TSaleSettings
// apply.
TSaleSettings SaleSettings() {
    if (SaleHooks.Settings) return SaleHooks.Settings();
    TSaleSettings s;
    if (!Ini) return s;
    // Read for every line priced: built again only when some setting moved.
    static const TDBFIni* cachedFor = nullptr;
    static uint64_t cachedStamp = 0;
    static TSaleSettings cached;
    if (cachedFor == Ini && cachedStamp == TDBFIni::ChangeStamp()) {
        s = cached;
        // This flag comes from Config, not from Ini, so the Ini stamp says nothing about it and it
        // is read afresh on both paths.
        s.PriceBreakEnabled = Config().PriceBreakEnabled;
        return s;
    }
    // Taken before the reads: a setting that moves while they run leaves the cache under an older
    // stamp, and the next call builds it again.
    const uint64_t stamp = TDBFIni::ChangeStamp();
    s.AddNameToItems = Ini->ReadBoolSetting(201);
    s.RecordVoids = Ini->ReadIntSetting(91);
    s.SpecialDiscount = Ini->ReadBoolSetting(185);
    s.NoGstLevel = Ini->ReadIntSetting(114);
    s.HistoryPriceLevel = Ini->ReadBoolSetting(167);
    s.ReceiptRollup = Ini->ReadBoolSetting(75);
    s.ReceiptRollupItemize = Ini->ReadBoolSetting(78);
    s.ReceiptPrimary = Ini->ReadInteger("Order", "Receipt Primary", 0);
    s.ReceiptSecond = Ini->ReadInteger("Order", "Receipt Second", 0);
    cached = s;
    cachedFor = Ini;
    cachedStamp = stamp;
    s.PriceBreakEnabled = Config().PriceBreakEnabled;
    return s;
}

std::string SaleTrim(std::string_view s) { return std::string(SaleTrimView(s)); }

void SaleMessage(const std::string& Text, const std::string& Caption) {
    if (PosGlobals)
        PosGlobals->MessageOk(Text, Caption);
    else
        PlainDialogs().Information(Text, Caption);
}

namespace {

// Without the hook nothing counts as loading, so quantity changes stamp the sale's last change.
bool Loading() { return SaleHooks.Loading && SaleHooks.Loading(); }

TSaleCustomer Customer() { return SaleHooks.Customer ? SaleHooks.Customer() : TSaleCustomer{}; }

// The inputs of the running pricing pass on this thread, null outside one.
thread_local const TSalePricingInputs* gPricing = nullptr;

// The level the shopper's club and the over-the-counter sale raise a line to (INT_MIN: none).
int RaisedLevel(const TSaleCustomer& c) {
    // INT_MIN loses every std::max against a line's LEVEL, so no raise takes place. A shopper
    // level of 3 with an over-the-counter level of 2 gives 3.
    int level = INT_MIN;
    if (!c.ShopperAccount.empty()) level = c.ShopperPriceLevel;
    if (PosGlobals && PosGlobals->SaleID() == "OTC" && SaleHooks.OTCPriceLevel)
        level = std::max(level, SaleHooks.OTCPriceLevel());
    return level;
}

// The same outside a pass, from the hooks: out of line, so that the unit price, asked in
// loops, keeps no frame for a customer it does not build.
[[gnu::noinline]] int RaisedLevelNow() { return RaisedLevel(Customer()); }

TSaleSettings PricingSettings() { return gPricing ? gPricing->Settings : SaleSettings(); }

// RoundCurrency of a price, without the call for one already at the decimals (most are).
// The steps are constants: a division by a table's entry costs more than the rest here.
Currency RoundedPrice(Currency price, int decimals) {
    // Raw counts ten-thousandths. At 2 decimals 1.45 is raw 14500, divides by 100 and comes back
    // as it is; 1.459 is raw 14590, leaves 90 and goes on to RoundCurrency.
    const int64_t raw = price.Raw();
    switch (decimals) {
    case 0: if (raw % 10000 == 0) return price; break;
    case 1: if (raw % 1000 == 0) return price; break;
    case 2: if (raw % 100 == 0) return price; break;
    case 3: if (raw % 10 == 0) return price; break;
    default: break;
    }
    return RoundCurrency(price, decimals);
}

// Keys of 0 or below mean no discount key: they get the default info without asking the hook.
TDiscountKeyInfo DiscountKeyInfo(int key) {
    return SaleHooks.DiscountKey && key > 0 ? SaleHooks.DiscountKey(key) : TDiscountKeyInfo{};
}

Currency StoreTaxRate(int code) { return SaleHooks.TaxRate ? SaleHooks.TaxRate(code) : Currency(); }

void CheckLevel(int n) { ZelAssert(n >= 1 && n <= TSellItem::LevelCount, "price level out of range", TSellItem::kUnit); }

bool AllDigits(std::string_view s) {
    // all_of is true for an empty range, so empty text has to be refused here.
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "hhnn" (or "hhmm") as a time of day; EConvertError when it is not a number.
TDateTime HHNNToTime(const std::string& text) {
    std::string t = SaleTrim(text);
    if (t.empty()) return TDateTime();
    if (!AllDigits(t)) throw EConvertError("'" + text + "' is not a valid integer value");
    int v = std::stoi(t);
    // "0930" is read as 930: 9 hours of 60 minutes plus 30 make 570 minutes, and 570/1440 is the
    // fraction of a day.
    return TDateTime(static_cast<double>(v / 100 * 60 + v % 100) / 1440.0);
}

// A blank date leaves the bare time of day; a blank time leaves midnight of the date.
TDateTime StampTime(const std::string& date, const std::string& time) {
    TDateTime t = HHNNToTime(time);
    if (SaleTrim(date).empty()) return t;
    return TDateTime(DbfToDate(SaleTrim(date)).Value + t.Value);
}

} // namespace

namespace {
// The last outer pass's inputs on this thread and their number.
thread_local TSalePricingInputs gLastInputs;
// Zero means that no outer pass has run yet on this thread. The first one raises it to 1, which
// leaves 0 free to mean "no kept pricing" in CalcLineTotalIfChanged.
thread_local uint64_t gGeneration = 0;
} // namespace

// Only an outer pass collects inputs. One made inside another shares the outer snapshot and its
// number, so the outer pass must outlive those nested in it.
TSalePricingPass::TSalePricingPass() : FOuter(gPricing == nullptr) {
    if (!FOuter) {
        FGeneration = gGeneration;
        return;
    }
    FInputs.Customer = Customer();
    FInputs.RaisedLevel = RaisedLevel(FInputs.Customer);
    FInputs.Settings = SaleSettings();
    FInputs.DollarDecimals = MoneySettings().DollarDecimals;
    FInputs.ExportSale = SaleHooks.ExportSale && SaleHooks.ExportSale();
    FInputs.Today = TClock::Today();
    if (const TSurchargeInfo* s = PosGlobals ? PosGlobals->SurchargeInfo.get() : nullptr) {
        FInputs.Surcharged = s->Apply;
        FInputs.SurchargeLevel = s->PriceLevel;
        FInputs.SurchargePercent = s->Percent;
    }
    // Equal inputs keep the old number, so lines priced in an earlier pass can still use their
    // kept sums. The test for 0 gives the first pass a number even when its inputs equal the
    // defaults.
    if (gGeneration == 0 || !(FInputs == gLastInputs)) {
        gLastInputs = FInputs;
        ++gGeneration;
    }
    FGeneration = gGeneration;
    // Set last: the reads above still go to the live sources, and if one of them throws, no
    // pointer to a half-built pass stays behind.
    gPricing = &FInputs;
}

TSalePricingPass::~TSalePricingPass() {
    if (FOuter) gPricing = nullptr;
}

// A pass keeps the day it began with, so lines priced across midnight in one pass are judged by
// the same date.
TDateTime SalePricingToday() { return gPricing ? gPricing->Today : TClock::Today(); }

std::string TimeStampHHNN(TDateTime t) { return FormatDateTime("hhnn", t); }
std::string TimeStampDate(TDateTime t) { return FormatDateTime("yyyymmdd", t); }

// Packs three things into 16 bits: bits 0 to 11 of Stat, the discount key in bits 12 to 14 and VIP
// in bit 15. Stat 0x0001 with key 5 and VIP gives 0xD001. Whatever Stat held in its top four bits
// is dropped.
uint16_t EncodeSuspendStatus(uint16_t Stat, int DiscountKey, bool Vip) {
    int key = DiscountKey;
    if (key < 0 || key > 7) {
        // Three bits hold keys 1 to 7; bit 15 belongs to VIP alone.
        GlobalsBugTrack("Discount key " + std::to_string(DiscountKey) + " does not fit the suspended STATUS; kept as 0");
        key = 0;
    }
    return static_cast<uint16_t>((Stat & 0x0FFF) | (key << 12) | (Vip ? 0x8000 : 0));
}

// ---- TIPartPay

void TIPartPay::Clear() {
    CODE.clear();
    DESC.clear();
    CLERK.clear();
    Amount = Currency();
    TIME.clear();
    DATE.clear();
}

TDateTime TIPartPay::SaleTime() const { return StampTime(DATE, TIME); }

// ---- TSellItem

// The member initialisers are the cleared state: LEVEL 1, LDISC true, SEAT two blanks.
TSellItem::TSellItem(TSell* Sale) : FOwner(Sale) { Modified = true; }

void TSellItem::Clear() {
    // The fresh line assigned below has no owner, so the sale is remembered and put back; a
    // cleared line still belongs to its sale.
    TSell* owner = FOwner;
    *this = TSellItem(nullptr);
    FOwner = owner;
    Modified = true;
}

// Takes over the source's data but stays in its own sale. Assigning a line to itself changes
// nothing, not even Modified.
void TSellItem::Assign(const TSellItem* Source) {
    ZelAssert(Source != nullptr, "Source", kUnit);
    if (Source == this) return;
    TSell* owner = FOwner;
    *this = *Source;
    FOwner = owner;
    Modified = true;
}

int TSellItem::Index() const { return FOwner ? FOwner->IndexOf(this) : 0; }

void TSellItem::SetCode(const std::string& Value) {
    // An equal value returns early, so an edit without effect does not mark the row for redrawing.
    if (Value == CODE) return;
    CODE = Value;
    Modified = true;
}

void TSellItem::SetDescription(const std::string& Value) {
    if (Value == DESC) return;
    DESC = Value;
    Modified = true;
}

void TSellItem::SetLevelPrice(int n, Currency Price) {
    CheckLevel(n);
    if (PRICE[static_cast<size_t>(n - 1)] == Price) return;
    PRICE[static_cast<size_t>(n - 1)] = Price;
    Modified = true;
}

Currency TSellItem::LevelPrice(int n) const {
    CheckLevel(n);
    return PRICE[static_cast<size_t>(n - 1)];
}

// Break n leads to price level n + 1. The new value counts from the next ApplyQtyBreakLevel on.
void TSellItem::SetQtyBreak(int n, Currency Qty) {
    ZelAssert(n >= 1 && n <= BreakCount, "quantity break out of range", kUnit);
    QtyBreaks[static_cast<size_t>(n - 1)] = Qty;
}

Currency TSellItem::QtyBreak(int n) const {
    ZelAssert(n >= 1 && n <= BreakCount, "quantity break out of range", kUnit);
    return QtyBreaks[static_cast<size_t>(n - 1)];
}

// Searches from the last break down, so the highest-numbered one reached wins. With breaks of 10
// and 50, a quantity of 60 gives level 3 and 12 gives level 2; 5 reaches neither and leaves LEVEL
// as it was. Breaks of zero are unused.
inline void TSellItem::ApplyQtyBreakLevel() {
    for (int n = BreakCount; n >= 1; --n) {
        Currency b = QtyBreaks[static_cast<size_t>(n - 1)];
        if (b > Currency() && b <= QTY) {
            LEVEL = n + 1;
            return;
        }
    }
}

// A negative quantity outside a refund line needs clerk right 14 and is refused without a message
// here; without the hook it is accepted. Say controls only the message for a quantity above
// MaxQty.
bool TSellItem::TakesQty(Currency q, bool Say) const {
    if (q < Currency() && !RefundLine && SaleHooks.ClerkHasRight && !SaleHooks.ClerkHasRight(14)) return false;
    if (q > MaxQty) {
        if (Say) SaleMessage("Quantity value too big", "Sorry");
        return false;
    }
    return true;
}

// Changes the quantity and carries the change to the linked lines that follow a main line. A
// refused quantity leaves everything as it was.
void TSellItem::SetQty(Currency q) {
    if (q == QTY) return;
    if (!TakesQty(q, true)) return;
    if (!Loading() && FOwner) FOwner->SetLastChange(TClock::Now());
    // Kept for the comparison below, which needs the quantity the linked lines had in common with
    // this one.
    Currency old = QTY;
    QTY = q;
    Modified = true;
    if (FOwner && IsMainLine()) {
        int me = Index();
        // Index is 0 for a line that is not in its owner's list; without the test of me the walk
        // would start at the sale's first line.
        for (int i = me + 1; me > 0 && i <= FOwner->ItemCount(); ++i) {
            TSellItem& linked = FOwner->Line(i);
            if (linked.IsMainLine()) break;
            // Only linked lines that had the old quantity follow. When the main line goes from 1
            // to 3, a linked line at 1 becomes 3 and one at 2 stays. The nested call goes no
            // deeper, because a linked line is not a main line.
            if (linked.QTY == old) linked.SetQty(q);
        }
    }
    if (PricingSettings().PriceBreakEnabled) ApplyQtyBreakLevel();
}

// For a time charge with a start date this recalculates QTY on every call, up to TIME_END or,
// while that is empty, up to now. From 10:00 to 10:30:20 with nothing unused gives 31 minutes. QTY
// is written directly, past the checks and the linked lines of SetQty.
Currency TSellItem::Qty() {
    if (SaleHasText(TIMESALE) && !SaleTrim(DATE).empty()) {
        TDateTime end = TIME_END.IsEmpty() ? TClock::Now() : TIME_END;
        double days = end.Value - SaleTime().Value - TIMEUNUSED.Value;
        // Whole minutes, rounded up; a hair of floating error does not add a minute.
        double minutes = std::ceil(days * 1440.0 - 1e-7);
        QTY = Currency::FromUnits(static_cast<int64_t>(minutes));
    }
    return QTY;
}

// Compares with the present unit price; asking for that may also move LEVEL to the level really
// charged.
void TSellItem::SetPrice(Currency p) { SetPrice(p, UnitPrice()); }

bool TSellItem::TakesPrice(Currency p, bool Say) const {
    if (p <= MaxPrice) return true;
    if (Say) SaleMessage("Price value too big", "Sorry");
    return false;
}

void TSellItem::SetPrice(Currency p, Currency Unit) {
    if (!TakesPrice(p, true)) return;
    // A price equal to the unit price creates no override, so the line goes on following its price
    // level.
    if (p == Unit) return;
    ManualPrice = p;
    // From here on PricedUnit returns ManualPrice ahead of offers and levels.
    PriceOverridden = true;
}

void TSellItem::SetDiscount(Currency d) {
    if (d == DISCOUNT) return;
    // A line that may not be discounted takes a discount only through a key whose
    // IgnoreIfNotDiscountable is set; without a key it takes only zero, which clears one. DISCRATE
    // must therefore be set before the discount.
    if (!LDISC) {
        if (DISCRATE != 0 && !DiscountKeyInfo(DISCRATE).IgnoreIfNotDiscountable) return;
        if (DISCRATE == 0 && !d.IsZero()) return;
    }
    DISCOUNT = d;
    Modified = true;
}

namespace {
// The quantity a calculated line's total gives, when it gives one.
std::optional<Currency> QtyOfLineTotal(TSellItem& line, Currency t) {
    if (!line.LCALC) return std::nullopt;
    const Currency unit = line.UnitPrice();
    if (unit.IsZero() || line.DISCOUNT >= Currency(100)) return std::nullopt;
    const Currency share = Currency(1) - line.DISCOUNT / Currency(100);
    return t / unit / share;
}
} // namespace

// Tells beforehand whether SetLineTotal's quantity would be accepted, without storing the total or
// the quantity. Lines whose total gives no quantity accept any total.
bool TSellItem::TakesLineTotal(Currency t, bool Say) {
    std::optional<Currency> q;
    try {
        q = QtyOfLineTotal(*this, t);
    } catch (const EOverflow&) {
        q = MaxQty + Currency(1);   // beyond any number: too big
    }
    return !q || TakesQty(*q, Say);
}

// On a calculated line (LCALC) the quantity follows the total; on others only the total changes.
void TSellItem::SetLineTotal(Currency t) {
    if (t == LINETOT) return;
    LINETOT = t;
    if (const std::optional<Currency> q = QtyOfLineTotal(*this, t)) SetQty(*q);
    Modified = true;
}

// Keeps at most three characters. "12 " gives the seat list "12,"; a blank seat gives an empty
// list.
void TSellItem::SetSeat(const std::string& s) {
    SEAT = s.substr(0, std::min<size_t>(3, s.size()));
    std::string t = SaleTrim(SEAT);
    SeatList = t.empty() ? std::string() : t + ",";
    Modified = true;
}

// Copies the slot minutes and prices of the first row with this name, compared without surrounding
// blanks. A blank name is stored without opening the table.
void TSellItem::SetTimeSale(const std::string& Name) {
    TIMESALE = Name;
    if (IsBlank(Name)) return;
    std::string folder = SaleHooks.TimeSaleFolder ? SaleHooks.TimeSaleFolder()
                         : PosGlobals            ? PosGlobals->DataPath()
                                                 : TerminalDir();
    TDbfTable t;
    t.SetDatabaseName(folder);
    t.SetTableName("TIMESALE.DBF");
    t.SetTranslateASCII(true);
    t.SetReadOnly(true);
    t.Open();
    bool found = false;
    try {
        std::string want = SaleTrim(Name);
        for (t.First(); !t.Eof(); t.Next()) {
            if (SaleTrim(t.FieldByName("name").AsString()) != want) continue;
            for (int n = 1; n <= SlotCount; ++n) {
                SlotMinutes[static_cast<size_t>(n - 1)] = t.FieldByName("qty" + std::to_string(n)).AsCurrency();
                SlotPrices[static_cast<size_t>(n - 1)] = t.FieldByName("price" + std::to_string(n)).AsCurrency();
            }
            found = true;
            break;
        }
    } catch (...) {
        // The table is closed on the failing path too, before the error goes on to the caller.
        t.Close();
        throw;
    }
    t.Close();
    // With no rates found the name is removed, so CalcLineTotal prices the line as an ordinary
    // one.
    if (!found) TIMESALE.clear();
}

void TSellItem::Negate() {
    // Flipped directly, so neither the clerk's right nor the linked lines come into it. On a
    // calculated line SetLineTotal then finds the same quantity when the division is exact (-10.00
    // / 5.00 = -2), and SetQty returns at once.
    QTY = -QTY;
    SetLineTotal(-LINETOT);
    Modified = true;
}

void TSellItem::ResetPrice() {
    DISCOUNT = Currency();
    // On a line that already has a manual price this replaces it by the first level's price; the
    // override itself stays.
    SetPrice(PRICE[0]);
    LEVEL = 1;
}

void TSellItem::Changed() {
    Modified = true;
    // Happy hour is left out for an export sale, whose level CalcLineTotal takes from NoGstLevel.
    if (!ExportSale()) ApplyHappyHour();
}

void TSellItem::SetPizzaPart(bool Flag) {
    // Clears bits 12 to 15, where EncodeSuspendStatus puts the key and VIP, along with bit 0, then
    // sets bit 0 from Flag: 0x5002 with Flag true becomes 0x0003.
    STAT = static_cast<uint16_t>((STAT & ~0xF001u) | (Flag ? 1u : 0u));
}

TDateTime TSellItem::SaleTime() const { return StampTime(DATE, TIME); }

std::string TSellItem::KitchenPrinterFlags() const {
    std::string s;
    for (bool b : KP) s += b ? '1' : '0';
    return s;
}

// The order of the tests decides. "SP" gives 0 before its S is looked at, and a K wins over LCOND
// and LPREP, which in turn win over an S; "KS" therefore gives 3.
int TSellItem::LineKind() const {
    if (PSTATUS.empty()) return LCOND || LPREP ? 2 : 0;
    if (PSTATUS == "SP") return 0;
    if (PSTATUS.find('K') != std::string::npos) return 3;
    if (LCOND || LPREP) return 2;
    if (PSTATUS.find('S') != std::string::npos) return 1;
    return 0;
}

std::string TSellItem::DisplayDescription() const {
    // LEVEL is clamped for the look-up because settings and happy hour write it without a range
    // check.
    const std::string& name = LevelNames[static_cast<size_t>(std::clamp(LEVEL, 1, LevelCount) - 1)];
    if (LineKind() != 2 && !IsPizzaPart() && !name.empty() && (SaleSettings().AddNameToItems || AskPriceLevel))
        return DESC + " " + name;
    return DESC;
}

// Follows the same rule as DisplayDescription, applied to KPCAPTION; a change to one belongs in
// the other, or screen and kitchen will name the level differently.
std::string TSellItem::KitchenCaption() const {
    const std::string& name = LevelNames[static_cast<size_t>(std::clamp(LEVEL, 1, LevelCount) - 1)];
    if (LineKind() != 2 && !IsPizzaPart() && !name.empty() && (SaleSettings().AddNameToItems || AskPriceLevel))
        return KPCAPTION + " " + name;
    return KPCAPTION;
}

// Replaces List only when there are notes. Carriage returns are dropped and blank lines kept: "a",
// an empty line and "b" give three entries, and a last line needs no line feed.
void TSellItem::GetNotes(std::vector<std::string>& List) const {
    std::string notes = TSell::GetPLUNotes(CODE);
    if (notes.empty()) return;
    List.clear();
    std::string line;
    for (char c : notes) {
        if (c == '\r') continue;
        if (c == '\n') {
            List.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) List.push_back(line);
}

void TSellItem::ShowInGrid() {
    TSaleGridView* grid = SaleHooks.Grid ? SaleHooks.Grid() : nullptr;
    if (!grid) return;
    int row = Index();
    TMoneySettings money = MoneySettings();
    grid->SetCell(0, row, std::to_string(row));
    grid->SetCell(1, row, IsMainLine() ? SaleTrim(SEAT) : std::string());
    grid->SetCell(2, row, CODE);
    grid->SetCell(3, row, DisplayDescription());
    // Qty brings a running time charge up to the present minute before it is shown.
    Currency q = Qty();
    grid->SetCell(4, row, WeighItem ? Format("%0.3f", {q}) : Format("%0.*f", {money.QuantityDecimals, q}));
    grid->SetCell(5, row, FormatMoneyDec(UnitPrice(), false));
    grid->SetCell(6, row, Format("%0.4f", {DISCOUNT}));
    grid->SetCell(7, row, FormatMoneyDec(LINETOT, false));
    // Cleared last, once the row shows the present values.
    Modified = false;
}

// Mode 0 writes no void records, and mode 1 writes them only for resumed lines. Where the mode
// allows a record, the line's own flag decides.
bool TSellItem::NoVoidRecord() const {
    int mode = SaleSettings().RecordVoids;
    if (mode == 0) return true;
    if (mode == 1 && !Resumed) return true;
    return FNoVoidRecord;
}

bool TSellItem::ExportSale() const {
    return gPricing ? gPricing->ExportSale : SaleHooks.ExportSale && SaleHooks.ExportSale();
}

// ---- Pricing
// FindLevel and PricedLevel are inline here, their only unit: the unit price asks them of
// every line at every step of a re-pricing.

inline int TSellItem::FindLevel(int Start, bool Effective) const {
    int level = std::clamp(Start, 1, LevelCount);
    if (Effective && !AllowZeroPrice)
        while (level > 1 && PRICE[static_cast<size_t>(level - 1)].IsZero()) --level;
    return level;
}

Currency TSellItem::EffectiveLevelPrice(int n) const {
    return PRICE[static_cast<size_t>(FindLevel(std::min(n, LevelCount), true) - 1)];
}

// The level of steps 2-4 of the unit price: the line's own, raised to the shopper's
// club level and the over-the-counter level, then stepped down past empty prices.
inline int TSellItem::PricedLevel() const {
    const int raised = gPricing ? gPricing->RaisedLevel : RaisedLevelNow();
    return FindLevel(std::max(LEVEL, raised), true);
}

// Unlike PricedUnit it ignores a manual price and leaves LEVEL alone, so it can be asked for a
// level the line no longer has.
inline Currency TSellItem::BasePriceAt(int Level) const {
    if (PSTATUS == "S") return Currency();
    if (SaleHasText(OfferId)) return OfferPrice;
    const int raised = gPricing ? gPricing->RaisedLevel : RaisedLevelNow();
    return PRICE[static_cast<size_t>(FindLevel(std::max(Level, raised), true) - 1)];
}

Currency TSellItem::BasePrice() { return BasePriceAt(LEVEL); }

// The first source that applies wins: manual price, zero for status "S", offer price, then the
// level price. LEVEL is written back, so a second call finds the same level and price, and
// descriptions name the level charged.
inline Currency TSellItem::PricedUnit() {
    if (PriceOverridden) return ManualPrice;
    if (PSTATUS == "S") return Currency();
    if (SaleHasText(OfferId)) return OfferPrice;
    LEVEL = PricedLevel();
    return PRICE[static_cast<size_t>(LEVEL - 1)];
}

Currency TSellItem::UnitPrice() { return PricedUnit(); }

void TSellItem::ApplyHappyHour() {
    THappyHourState happy = SaleHooks.HappyHour ? SaleHooks.HappyHour() : THappyHourState{};
    TDateTime today = TClock::Today();
    // A line without special dates counts as outside, since today lies after an empty ENDDATE. A
    // line inside its special period gets happy hour only if SpecialDiscount allows both together.
    bool outsideSpecial = today < STARTDATE || today > ENDDATE;
    if ((SaleSettings().SpecialDiscount || outsideSpecial) && happy.Active) {
        LEVEL = happy.Level;
        // The adjustment applies at level 1 only. With an adjustment of zero the price equals the
        // unit price of a line without override, and SetPrice then creates none.
        if (LEVEL == 1) SetPrice(EffectiveLevelPrice(1) + happy.Adjust);
        return;
    }
    LEVEL = 1;
}

inline Currency TSellItem::DiscountValue(Currency unit) const {
    // No discount is nothing off, once the product is known not to overflow.
    int64_t product;
    // If the raw product does overflow, the multiplication below runs as it would for a discounted
    // line and deals with it there.
    if (DISCOUNT.IsZero() && !__builtin_mul_overflow(QTY.Raw(), unit.Raw(), &product)) return Currency();
    return (QTY * unit).Percent(DISCOUNT);
}

Currency TSellItem::DiscountValue() { return DiscountValue(UnitPrice()); }

namespace {

// The debtor's terms on a line: the debtor's level or discount where they are better.
void ApplyDebtorTerms(TSellItem& line, const TSaleCustomer& c) {
    if (!c.DebtorAccount.empty() && line.CODE != "TIP" && line.CODE != "DELIVERY" &&
        (c.DebtorPriceLevel > 0 || c.DebtorDiscount.Abs() >= Currency::FromRaw(100))) {
        // A debtor discount at or below this is a mark-up and takes the last branch; zero and
        // positive discounts take the first.
        const Currency markUp = Currency::FromRaw(-100);   // -0.01 %
        int dl = std::clamp(c.DebtorPriceLevel, 0, TSellItem::LevelCount);
        if (c.DebtorDiscount > markUp) {
            if (line.LDISC) {
                if (dl == 0) {
                    line.DISCOUNT = c.DebtorDiscount;
                } else if (line.DISCOUNT.IsZero()) {
                    // The factor of 100 is on both sides and cancels out. A debtor level price of
                    // 9.00 less 10 % gives 810 against 1000 for 10.00 without discount, so the
                    // debtor's level and discount are both taken. A line with its own discount is
                    // not compared and keeps it.
                    Currency theirs = line.LevelPrice(dl) * (Currency(100) - c.DebtorDiscount);
                    Currency ours = line.UnitPrice() * (Currency(100) - line.DISCOUNT);
                    if (theirs < ours) {
                        line.DISCOUNT = c.DebtorDiscount;
                        line.LEVEL = dl;
                    }
                }
            } else if (dl > 0 && line.LevelPrice(dl) < line.UnitPrice()) {
                line.DISCOUNT = Currency();
                line.LEVEL = dl;
            }
        } else {
            // A mark-up applies without comparing prices; the level is taken only if its price is
            // above 0.005, so an empty level is passed over. At -5 % a line of 20.00 has a
            // discount value of -1.00 and totals 21.00.
            if (dl > 0 && line.LevelPrice(dl) > Currency::FromRaw(50)) line.LEVEL = dl;
            line.DISCOUNT = c.DebtorDiscount;
        }
    }
}

} // namespace

// The order settles which level is charged: debtor terms first, then the export level, the
// surcharge level and the quantity break, each overwriting the one before. PricedUnit then raises
// the result for the customer and steps past empty prices.
void TSellItem::CalcLineTotal() {
    // The running pass, read once: nothing here starts or ends one.
    const TSalePricingInputs* const pass = gPricing;
    // The base price is read at the level the line comes with. In a pass without a debtor
    // nothing before the unit price below can throw or change more than the level, so it is
    // read there: the unit price itself when the level came back unchanged and no manual
    // price stands before it.
    const int level = LEVEL;
    const bool baseLater = pass && pass->Customer.DebtorAccount.empty();
    if (!baseLater) LastBasePrice = BasePrice();
    // A pass's customer without a debtor has no terms to apply.
    if (!pass)
        ApplyDebtorTerms(*this, Customer());
    else if (!baseLater)
        ApplyDebtorTerms(*this, pass->Customer);
    // Holds the settings when no pass runs, so that the reference below has something to refer to
    // until the method ends.
    std::optional<TSaleSettings> own;
    const TSaleSettings& settings = pass ? pass->Settings : own.emplace(SaleSettings());
    if (pass ? pass->ExportSale : ExportSale()) LEVEL = settings.NoGstLevel;
    TSurchargeInfo* surcharge = PosGlobals ? PosGlobals->SurchargeInfo.get() : nullptr;
    if (surcharge && surcharge->Apply && surcharge->PriceLevel > 1) LEVEL = surcharge->PriceLevel;

    if (!SaleHasText(TIMESALE)) {
        if (settings.PriceBreakEnabled) ApplyQtyBreakLevel();
        // Asked once: a second UnitPrice finds the level this one set and the same price.
        const bool baseIsUnit = LEVEL == level && !PriceOverridden;
        const Currency unit = PricedUnit();
        if (baseLater) LastBasePrice = baseIsUnit ? unit : BasePriceAt(level);
        Currency discount = DiscountValue(unit);
        if (DISCRATE != 0 && FOwner) {
            TDiscountKeyInfo key = DiscountKeyInfo(DISCRATE);
            // Earlier lines with the same key use up the limit first. With a limit of 10.00 and
            // earlier discounts of 4.00 and 3.00, 3.00 remain and a discount of 5.00 is cut to
            // 3.00. The result thus depends on the order of the lines.
            if (key.DollarLimit > Currency()) {
                Currency remaining = key.DollarLimit;
                int me = Index();
                for (int i = 1; i < me; ++i) {
                    TSellItem& other = FOwner->Line(i);
                    if (other.DISCRATE != DISCRATE) continue;
                    remaining = std::max(Currency(), remaining - other.DiscountValue());
                }
                discount = std::min(discount, remaining);
            }
        }
        const int decimals = pass ? pass->DollarDecimals : MoneySettings().DollarDecimals;
        // At 2 decimals a metered 1.459 times 40 gives 58.36, where the rounded price of 1.46
        // would give 58.40.
        const Currency price = RoundedPrice(unit, decimals);
        // A metered price finer than the dollar decimals (a pump's $1.459/L) is multiplied
        // whole and the total rounded once, as the pump itself charges; any other price is
        // rounded before it is multiplied.
        Currency total = MeteredPrice && price != unit ? RoundCurrency(unit * QTY, decimals) : price * QTY;
        if (!discount.IsZero()) total -= discount;
        const TDateTime today = pass ? pass->Today : TClock::Today();
        if (SpecialSells(SPECIAL1 * QTY, total, STARTDATE, ENDDATE, today)) {
            // The special becomes the manual price unless it already is the unit price. The
            // discount is removed so that it does not come off the special price as well.
            SetPrice(SPECIAL1);
            DISCOUNT = Currency();
            total = QTY * UnitPrice();
            SpecialPriced = true;
        }
        // Reset first, so a line no longer surcharged loses its old amount. The percentage is
        // taken after the discount: 20.00 at 1.5 % gives 0.30 and a total of 20.30.
        Surcharge = Currency();
        if (surcharge && surcharge->Apply && !surcharge->Percent.IsZero() && !NoSurcharge &&
            PSTATUS.find('N') == std::string::npos && CODE != "TIP") {
            Surcharge = total.Percent(surcharge->Percent);
            total += Surcharge;
        }
        if (total != LINETOT) SetLineTotal(total);
        return;
    }
    if (baseLater) LastBasePrice = BasePriceAt(level);
    // Time-charged: the level price is a start fee, then the slots in turn; the last
    // slot used repeats until the minutes are used up.
    Currency minutes = QTY;
    // Slots of 30 minutes at 10.00 and 60 at 15.00 charge 100 minutes as 10 + 15, leaving 10
    // minutes; the last slot is charged once more, which makes 40.00 before the start fee.
    Currency sum;
    int last = -1;
    for (int s = 0; s < SlotCount && minutes > Currency(); ++s) {
        // A slot without minutes would add its price and use up no time.
        if (SlotMinutes[static_cast<size_t>(s)].IsZero()) continue;
        sum += SlotPrices[static_cast<size_t>(s)];
        minutes = std::max(Currency(), minutes - SlotMinutes[static_cast<size_t>(s)]);
        last = s;
    }
    // The repeat ends only because each round takes minutes away, hence the test for a last slot
    // longer than zero.
    if (last >= 0 && SlotMinutes[static_cast<size_t>(last)] > Currency()) {
        while (minutes > Currency()) {
            sum += SlotPrices[static_cast<size_t>(last)];
            minutes = std::max(Currency(), minutes - SlotMinutes[static_cast<size_t>(last)]);
        }
    }
    // The unit price becomes zero and the whole charge sits in LINETOT. The start fee is read from
    // the level prices themselves, so the manual zero does not reach it.
    SetPrice(Currency());
    LINETOT = LevelPrice(std::clamp(LEVEL, 1, LevelCount)) + sum;
    Modified = true;
}

// The fields in the run are compared as bytes; the strings need their own comparison, since the
// bytes of a string object do not show whether its text is equal.
bool TSellItem::TPriced::Matches(const TSellItem& l) const {
    return std::memcmp(Run.data(), l.PricedRun(), Run.size()) == 0 && PSTATUS == l.PSTATUS && OfferId == l.OfferId &&
           CODE == l.CODE;
}

void TSellItem::TPriced::Take(const TSellItem& l) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The run compared whole holds exactly the fields from QTY to WeighItem, with no gap
    // whose bytes nobody sets.
    static_assert(offsetof(TSellItem, WeighItem) + sizeof(bool) - offsetof(TSellItem, QTY) == kPricedRunBytes,
                  "the priced fields are not one run without gaps");
#pragma GCC diagnostic pop
    // What is stored here must be the same set that Matches compares; a pricing field left out of
    // either would let a stale total pass as current.
    std::memcpy(Run.data(), l.PricedRun(), Run.size());
    PSTATUS = l.PSTATUS;
    OfferId = l.OfferId;
    CODE = l.CODE;
}

// The sums are taken after pricing, when level, price and quantity are final. If nothing needed
// pricing, the kept sums are returned untouched.
const TSellItem::TLineSums& TSellItem::PriceForTotals(uint64_t Inputs, int Decimals) {
    const Currency counted = Qty();   // a running time charge is counted as it stood before the pricing
    if (!CalcLineTotalIfChanged(Inputs)) return FPriced.Sums;
    TLineSums& s = FPriced.Sums;
    s.Gross = UnitPrice() * QTY;
    s.Total = RoundCurrency(LINETOT, Decimals);
    // A weighed item counts as one piece whatever its weight, so 0.350 of it adds 1.
    s.Count = WeighItem ? Currency(1) : counted;
    s.Vouchers = PSTATUS.find('N') != std::string::npos ? LINETOT : Currency();
    s.Surcharge = Surcharge;
    // Linked lines add nothing, calculated and weighed lines add one, and others add their
    // quantity.
    s.MainItems = !IsMainLine() ? Currency() : (LCALC || WeighItem) ? Currency(1) : QTY;
    return s;
}

// Answers without pricing whether CalcLineTotalIfChanged would return false. The two conditions
// must stay alike, or a line due for pricing would be passed over.
bool TSellItem::KeepsItsSums(uint64_t Inputs) const {
    return Inputs != 0 && DISCRATE == 0 && !LCALC && !SaleHasText(TIMESALE) && FPriced.Inputs == Inputs &&
           FPriced.Settled && FPriced.Matches(*this);
}

// Pricing can change its own inputs, such as LEVEL, DISCOUNT and ManualPrice. The first run
// therefore only records the result, the second settles it if nothing moved, and the third is
// skipped. A change to a recorded field or a new Inputs number starts this over.
bool TSellItem::CalcLineTotalIfChanged(uint64_t Inputs) {
    // A discount key's dollar limit reads the lines before this one, a time charge the
    // clock, a calculated line moves its quantity: those are priced every time.
    const bool own = Inputs != 0 && DISCRATE == 0 && !LCALC && !SaleHasText(TIMESALE);
    // Compared before CalcLineTotal, because pricing may change the very fields being compared.
    const bool same = own && FPriced.Inputs == Inputs && FPriced.Matches(*this);
    if (same && FPriced.Settled) return false;
    CalcLineTotal();
    if (!own) {
        // Zero matches no pass, so a record from before the line became one of these kinds cannot
        // be used later.
        FPriced.Inputs = 0;
    } else if (same && FPriced.Matches(*this)) {
        FPriced.Settled = true;   // priced twice alike: a third time is the same
    } else {
        FPriced.Take(*this);
        FPriced.Inputs = Inputs;
        FPriced.Settled = false;
    }
    return true;
}

// Splits a total that includes tax: 110.00 at 10 % gives 10.00 for type 0 and 100.00 for type 1.
// Type 2 is for untaxed lines and gives the whole total, or in an export sale TaxRate percent of
// it. A line that does not belong to a type gives zero.
Currency TSellItem::GetGST(int Type) const {
    bool taxed = TAX != 0 && !TaxRate.IsZero() && !ExportSale();
    Currency hundred(100);
    switch (Type) {
    case 0: return taxed ? LINETOT.MulDiv(TaxRate, hundred + TaxRate) : Currency();
    case 1: return taxed ? LINETOT.MulDiv(hundred, hundred + TaxRate) : Currency();
    case 2:
        if (taxed) return Currency();
        return ExportSale() ? LINETOT.Percent(TaxRate) : LINETOT;
    default: throw EZelGeneralError("Unsupported GST value in TSell.GetGST");
    }
}

void TSellItem::LoadFromDataset(TDbfTable& Table, bool CurrentPrices) {
    Clear();
    CODE = Table.FieldByName("CODE").AsString();
    TItemFacts facts;
    // The item's present facts come first, and the recorded fields are laid over them. An unknown
    // code keeps the cleared values for printers, names and time sale.
    bool found = SaleHooks.LookupItem && SaleHooks.LookupItem(CODE, facts);
    if (found) {
        KP = facts.KP;
        KP_symp = facts.KP_symp;
        PizzaNames = facts.PriceNames;
        KPORDER = facts.Priority;
        SetTimeSale(facts.TimeSale);
    }
    if (CurrentPrices) {
        // For an unknown item all level prices stay as Clear left them.
        if (found) PRICE = facts.Prices;
    } else {
        Currency p = Table.FieldByName("PRICE").AsCurrency();
        // The recorded price is held as a manual price, so neither levels nor offers change what
        // was charged.
        ManualPrice = p;
        PriceOverridden = true;
        PRICE[0] = p;
    }
    // With HistoryPriceLevel set the line keeps level 1 from Clear. A recorded level is clamped
    // before it serves as an index.
    if (!SaleSettings().HistoryPriceLevel) LEVEL = std::clamp(static_cast<int>(Table.FieldByName("LEVEL").AsInteger()), 1, LevelCount);
    PRTPRICE = Table.FieldByName("PRTPRICE").AsBoolean();
    DISCOUNT = Table.FieldByName("DISCOUNT").AsCurrency();
    DESC = Table.FieldByName("DESC").AsString();
    // Keeps later pricing from working the quantity out of the total, so the recorded quantity
    // stands.
    LCALC = false;
    // Stored directly rather than through SetQty, so no clerk's right is asked, no message appears
    // and no quantity break moves the level.
    QTY = Table.FieldByName("QTY").AsCurrency();
    LINETOT = Table.FieldByName("LINETOT").AsCurrency();
    TAX = static_cast<int>(Table.FieldByName("STAX").AsInteger());
    // The code is the recorded one, but the rate is what the hook gives for it now.
    TaxRate = StoreTaxRate(TAX);
    CLERK = Table.FieldByName("CLERK").AsString();
    TIME = Table.FieldByName("TIME").AsString();
    LDISC = Table.FieldByName("LDISC").AsBoolean();
    DISCRATE = static_cast<int>(Table.FieldByName("DISCRATE").AsInteger());
    DISCNAME = Table.FieldByName("DISCNAME").AsString();
    DEPT = static_cast<int>(Table.FieldByName("DEPT").AsInteger());
    GROUP = static_cast<int>(Table.FieldByName("GROUP").AsInteger());
    LCOND = Table.FieldByName("LCOND").AsBoolean();
    LPREP = Table.FieldByName("LPREP").AsBoolean();
    LRED = Table.FieldByName("LRED").AsBoolean();
    // The top four bits, used by EncodeSuspendStatus for the discount key and VIP, are dropped;
    // the key comes from DISCRATE above.
    STAT = static_cast<uint16_t>(Table.FieldByName("STAT").AsInteger() & 0x0FFF);
    Modified = true;
}
