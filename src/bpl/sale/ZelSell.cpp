/*
 * Keeps the lines and part payments of one sale in memory and works out its totals, tax, order,
 * merged lines and splits. A group is a main line followed by its linked lines, and the copying,
 * sorting, merging and splitting code finds its extent by walking to the next main line, so the
 * order of lines carries meaning. Line positions count from 1. Money tendered lives outside the
 * sale in SaleMoney: RecordPartPayment turns those amounts into part-pay records, and
 * ApplyPartPays adds such records back. Sums for the totals are kept between calls, and code that
 * adds, drops or reprices lines has to leave them matching the lines.
 */
#include "bpl/sale/ZelSell.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelPartPay.h"
#include "bpl/sale/ZelSaleGridView.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

namespace {

// A function-local static is built on the first call, so the pointer below receives a finished
// sale even during static initialisation.
TSell& ScratchInstance() {
    static TSell scratch;
    return scratch;
}

} // namespace

TSell* OrderScratchSale = &ScratchInstance();

// The position of a code is its meaning: ApplyPartPays switches on the index, taking 2 to 7 as
// cards 1 to 6 and 16 to 25 as custom tenders 1 to 10. Inserting or reordering codes without
// changing that switch would credit payments to the wrong tender.
const char* const PartPayCodes[26] = {
    "PPCASH",  "PPCHEQUE", "PPCARD1",  "PPCARD2",  "PPCARD3",   "PPCARD4",    "PPCARD5",    "PPCARD6",   "PPCHARGE",
    "PPVOUCHER", "PPFREQSHOP", "PPROOMCHG", "PPCASHOUT", "PPTIP", "PPDOLDISC", "PPGIVEAWAY", "PPCUST1", "PPCUST2",
    "PPCUST3", "PPCUST4",  "PPCUST5",  "PPCUST6",  "PPCUST7",   "PPCUST8",    "PPCUST9",    "PPCUST10"};

namespace {

int Sign(Currency c) { return c > Currency() ? 1 : (c < Currency() ? -1 : 0); }

TPosMoney& Money() {
    ZelAssert(SaleMoney != nullptr, "SaleMoney", TSell::kUnit);
    return *SaleMoney;
}

} // namespace

TSell::TSell() { Clear(); }

TSell::~TSell() {
    FPartPays.clear();
    FItems.clear();
}

// The part-pay records themselves stay allocated when the count returns to 0; AddPartPay reuses
// them and clears each one as it hands it out.
void TSell::Clear() {
    ClearItems();
    PartPayCount = 0;
}

// Every clearing takes a new number from a counter shared by all sales, so FSerial never repeats
// between two sales or two fillings of one sale. The kept sums go with the lines, since they still
// contain the shares of lines that no longer exist.
void TSell::ClearItems() {
    static std::atomic<uint64_t> serials{0};
    FSerial = ++serials;
    FReadIndex = 1;
    FAppendIndex = 1;
    FItems.clear();
    FKept = TKept{};
}

// Asking for a position past the end creates blank lines up to it: Items(5) on a sale of 3 lines
// leaves 5. Use Line to read without growing the sale. Lines are held by pointer, so growth does
// not move those already referenced.
TSellItem& TSell::Items(int i) {
    ZelAssert(i > 0, "idx <= 0", kUnit);
    while (ItemCount() < i) FItems.push_back(std::make_unique<TSellItem>(this));
    return *FItems[static_cast<size_t>(i - 1)];
}

TSellItem& TSell::Line(int i) const {
    // Checked without a call: the offers and the pricing ask for lines by the thousand.
    if (i <= 0 || i > ItemCount()) [[unlikely]] {
        ZelAssert(i > 0, "idx <= 0", kUnit);
        ZelAssert(false, "idx > ItemCount", kUnit);
    }
    return *FItems[static_cast<size_t>(i - 1)];
}

// Compares addresses, not contents, so an equal copy of a line is not found; 0 means the line is
// not in this sale.
int TSell::IndexOf(const TSellItem* Line) const {
    // From the end: the line asked for is mostly the one just sold.
    for (size_t i = FItems.size(); i > 0; --i)
        if (FItems[i - 1].get() == Line) return static_cast<int>(i);
    return 0;
}

void TSell::SetItem(int i, const TSellItem& Line) { Items(i).Assign(&Line); }

// Frees the line, so references to it end here, and the lines after it move up one position.
void TSell::DeleteItem(int i) {
    ZelAssert(i > 0, "idx <= 0", kUnit);
    ZelAssert(i <= ItemCount(), "idx > ItemCount", kUnit);
    if (FKept.Valid) {
        // the line's share leaves the kept sums with it
        try {
            FKept.Sums.Change(FItems[static_cast<size_t>(i - 1)]->FInSale.Given, TSellItem::TLineSums{});
        } catch (...) {
            // Taking the share out can raise part way through the sums. Forgetting them lets the
            // deletion go on without half-changed totals.
            ForgetSums();
        }
    }
    FItems.erase(FItems.begin() + (i - 1));
    // Without this cap Append could point beyond the end and Items would fill the gap with blank
    // lines. After deleting one of 3 lines, an index of 4 becomes 3.
    FAppendIndex = std::min(FAppendIndex, ItemCount() + 1);
}

// To is the position the line has afterwards: moving 1 to 3 in A, B, C gives B, C, A. It moves a
// single line, not its group, and the kept sums stand because the same lines remain.
void TSell::MoveItem(int From, int To) {
    ZelAssert(From > 0 && From <= ItemCount() && To > 0 && To <= ItemCount(), "MoveItem", kUnit);
    auto line = std::move(FItems[static_cast<size_t>(From - 1)]);
    FItems.erase(FItems.begin() + (From - 1));
    FItems.insert(FItems.begin() + (To - 1), std::move(line));
}

// Starts a walk with Next and also sets Append to add after the last line. After ClearItems alone,
// Append starts at position 1.
void TSell::First() {
    FReadIndex = 1;
    FAppendIndex = ItemCount() + 1;
}

// The cursor moves on before the caller sees the line, and DeleteItem does not adjust it. Deleting
// the line just returned therefore makes the walk pass over the one that slides into its place.
TSellItem* TSell::Next() {
    if (FReadIndex < 1 || FReadIndex > ItemCount()) return nullptr;
    return &Line(FReadIndex++);
}

// Writes at FAppendIndex, which may be an existing line; that line is then assigned over rather
// than pushed down. The index advances after the assignment, so a raise leaves it where it was.
int TSell::Append(const TSellItem& Line) {
    int at = FAppendIndex;
    Items(at).Assign(&Line);
    ++FAppendIndex;
    return at;
}

// Replaces the lines of Dest but leaves its part payments alone. Copying to itself must stop here,
// because ClearItems would destroy the source. Each copy is built with Dest as its sale, not this
// one.
void TSell::CopyTo(TSell& Dest) const {
    if (&Dest == this) return;
    Dest.ClearItems();
    for (const auto& line : FItems) {
        auto copy = std::make_unique<TSellItem>(&Dest);
        copy->Assign(line.get());
        Dest.FItems.push_back(std::move(copy));
    }
    Dest.FAppendIndex = Dest.ItemCount() + 1;
}

// Adds to what Dest already holds, unlike CopyTo. The line at i is taken whatever its kind, then
// the linked lines up to the next main line.
void TSell::CopyGroupTo(int i, TSell& Dest) const {
    int end = i + 1;
    while (end <= ItemCount() && !Line(end).IsMainLine()) ++end;
    for (int j = i; j < end; ++j) {
        auto copy = std::make_unique<TSellItem>(&Dest);
        copy->Assign(&Line(j));
        Dest.FItems.push_back(std::move(copy));
    }
    Dest.FAppendIndex = Dest.ItemCount() + 1;
}

// The search includes i itself, so a loop must ask for i + 1 to move on. A position of 0 or less
// gives -1, as does running out of lines.
int TSell::NextMainIndex(int i) const {
    if (i <= 0) return -1;
    for (int j = i; j <= ItemCount(); ++j)
        if (Line(j).IsMainLine()) return j;
    return -1;
}

// Walks back from a linked line to the main line it belongs to. A position outside the sale, or no
// main line before it, gives 1.
Currency TSell::LastMainQty(int n) const {
    if (n < 1 || n > ItemCount()) return Currency(1);
    for (int j = n; j >= 1; --j)
        if (Line(j).IsMainLine()) return Line(j).QTY;
    return Currency(1);
}

// Moves at least one line, and leaves i at ItemCount() + 1 when the group is the last.
void TSell::SkipLinkedLines(int& i) const {
    ++i;
    while (i <= ItemCount() && !Line(i).IsMainLine()) ++i;
}

// Adds unit prices without multiplying by quantities, so a linked line counts once however many of
// it there are.
Currency TSell::GroupPrice(int i) {
    Currency sum = Line(i).UnitPrice();
    for (int j = i + 1; j <= ItemCount() && !Line(j).IsMainLine(); ++j) sum += Line(j).UnitPrice();
    return sum;
}

bool TSell::HasPackageItems() const {
    return std::any_of(FItems.begin(), FItems.end(), [](const auto& l) { return l->PSTATUS == "SP"; });
}

// Grows the sale at its end without moving FAppendIndex; call First before using Append to add
// after the loaded lines.
void TSell::AddItemFromDataset(TDbfTable& Table, bool CurrentPrices) {
    Items(ItemCount() + 1).LoadFromDataset(Table, CurrentPrices);
}

std::string TSell::GetPLUNotes(const std::string& Code) {
    return SaleHooks.ItemNotes ? SaleHooks.ItemNotes(Code) : std::string();
}

// ---- Totals

Currency TSell::TotalLineTotals(bool SkipResumed) const {
    Currency sum;
    for (const auto& l : FItems)
        if (!(SkipResumed && l->Resumed)) sum += l->LINETOT;
    return sum;
}

Currency TSell::TotalQuantity(bool SkipResumed) const {
    Currency sum;
    // A weighed line counts as one item whatever its weight: 0.350 of a weighed item and 2 of
    // another make 3.
    for (const auto& l : FItems)
        if (!(SkipResumed && l->Resumed)) sum += l->WeighItem ? Currency(1) : l->Qty();
    return sum;
}

Currency TSell::TotalCost() const {
    Currency sum;
    for (const auto& l : FItems) sum += l->Qty() * l->Cost;
    return sum;
}

// Two savings are added: the offer's saving per unit, and the gap between the first price and the
// price charged on a specially priced line. Three units at 8.00 instead of 10.00 save 6.00.
Currency TSell::GetTotalSaved() const {
    Currency sum;
    for (const auto& l : FItems) {
        if (!SaleTrim(l->OfferId).empty()) sum += l->Qty() * l->OfferSaving;
        if (l->SpecialPriced) sum += (l->PRICE[0] - l->UnitPrice()) * l->Qty();
    }
    return sum;
}

// One line's tax of a kind as the running totals post it: scaled by the discount ratio and
// rounded to cents on its own, so the sale's tax is the sum of its lines' and the receipt,
// the invoices and the books show one figure.
Currency TSell::LineGST(int Index, int Type) const {
    if (Type < 0 || Type > 2) throw EZelGeneralError("Unsupported GST value in TSell.GetGST");
    const TSellItem& l = Line(Index);
    // These lines give zero for all three types, so they appear neither as taxed nor as untaxed
    // value.
    if (l.PSTATUS == "N") return Currency();
    const bool exportSale = SaleHooks.ExportSale && SaleHooks.ExportSale();
    const bool giveAway = SaleMoney && !SaleMoney->GiveAwayAmt().IsZero();
    const Currency hundred(100);
    const Currency rate = l.TaxRate;
    // An export sale or any give-away amount makes every line untaxed, which moves its value from
    // types 0 and 1 to type 2.
    const bool taxed = l.TAX != 0 && !rate.IsZero() && !exportSale && !giveAway;
    Currency v;
    // Line totals include the tax. With a total of 110.00 and a rate of 10, type 0 gives 110 x 10
    // / 110 = 10.00 and type 1 gives 110 x 100 / 110 = 100.00. A discount ratio of 0.9 then turns
    // these into 9.00 and 90.00.
    if (Type == 0 && taxed) v = l.LINETOT.MulDiv(rate, hundred + rate);
    if (Type == 1 && taxed) v = l.LINETOT.MulDiv(hundred, hundred + rate);
    if (Type == 2 && !taxed) v = exportSale ? l.LINETOT.Percent(rate) : l.LINETOT;
    if (SaleMoney) v = v * SaleMoney->DiscountRatio();
    return RoundCurrency(v, 2);
}

Currency TSell::GetGST(int Type) const {
    if (Type < 0 || Type > 2) throw EZelGeneralError("Unsupported GST value in TSell.GetGST");
    Currency sum;
    for (int i = 1; i <= ItemCount(); ++i) sum += LineGST(i, Type);
    // The sign is turned after adding, so LineGST itself gives unturned figures even in a refund.
    if (PosGlobals && PosGlobals->Refund()) sum = -sum;
    return sum;
}

namespace {

// Works on the raw integers for speed and hands the case to Currency's own arithmetic when they
// would overflow, instead of letting the sum wrap. To is written last, so a raise leaves it
// unchanged.
void ChangeSum(int64_t& To, Currency Old, Currency New) {
    int64_t sum;
    if (__builtin_sub_overflow(To, Old.Raw(), &sum) || __builtin_add_overflow(sum, New.Raw(), &sum))
        sum = (Currency::FromRaw(To) - Old + New).Raw();
    To = sum;
}

} // namespace

// Swaps one line's old share for its new one. The fields change one after another, so a raise can
// leave the first ones changed and the rest not; callers must then discard the sums.
void TSell::TSaleSums::Change(const TSellItem::TLineSums& Old, const TSellItem::TLineSums& New) {
    ChangeSum(Gross, Old.Gross, New.Gross);
    ChangeSum(Total, Old.Total, New.Total);
    ChangeSum(Count, Old.Count, New.Count);
    ChangeSum(Vouchers, Old.Vouchers, New.Vouchers);
    ChangeSum(Surcharge, Old.Surcharge, New.Surcharge);
    ChangeSum(MainItems, Old.MainItems, New.MainItems);
}

// Returns the sums of all lines while repricing just those that changed since the last call. A
// line that gave 5.00 and now gives 4.00 moves the total by -1.00 without the others being added
// again. The result refers to the kept sums, so later changes to the sale alter it.
const TSell::TSaleSums& TSell::SumsForTotals(uint64_t Inputs, int Decimals) {
    TKept& kept = FKept;
    // Other inputs or decimals make every earlier share useless. The sums and the lines' shares
    // are zeroed together, because Change subtracts a line's old share, and that share must really
    // be in the sums.
    if (!kept.Valid || kept.Inputs != Inputs || kept.Decimals != Decimals) {
        kept = TKept{};
        kept.Inputs = Inputs;
        kept.Decimals = Decimals;
        for (const auto& line : FItems) {
            line->FInSale.Counted = false;
            line->FInSale.Given = TSellItem::TLineSums{};
        }
    }
    kept.Valid = false;   // until every line is counted: a pricing that raises leaves them to a new count
    // In sale order, as a line's pricing may read the lines before it (a discount key's
    // dollar limit) and change those after it (its linked lines' quantity). A line counted
    // and still as it was then gives the sums it gave, as PriceForTotals would.
    for (const auto& ptr : FItems) {
        TSellItem& line = *ptr;
        TSellItem::TInSale& in = line.FInSale;
        if (!in.Counted || !line.KeepsItsSums(Inputs)) {
            const TSellItem::TLineSums& sums = line.PriceForTotals(Inputs, Decimals);
            // The sums change before the share is noted on the line, with Valid still false. If
            // either the pricing or the adding raises, the next call starts a full count.
            kept.Sums.Change(in.Given, sums);
            in.Given = sums;
            in.Counted = true;
        }
        // Outside the pricing branch, so a line marked as modified is shown even when its sums
        // could be kept.
        if (line.Modified) line.ShowInGrid();
    }
    kept.Valid = true;
#ifndef NDEBUG
    CheckKeptSums();
#endif
    return kept.Sums;
}

void TSell::CheckKeptSums() const {
    // A line that left the list without taking its share, or sums changed outside PriceForTotals,
    // would leave the totals wrong without a word: every test that sells finds them here.
    TSaleSums walked;
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TSellItem& line = *FItems[i];
        if (!line.FInSale.Counted || !(line.FInSale.Given == line.FPriced.Sums)) {
            std::fprintf(stderr, "sale totals: line %zu is not counted as it was priced\n", i + 1);
            std::abort();
        }
        walked.Change(TSellItem::TLineSums{}, line.FInSale.Given);
    }
    if (!(walked == FKept.Sums)) {
        std::fprintf(stderr, "sale totals: the kept sums differ from the lines' sums\n");
        std::abort();
    }
}

// ---- Part payments

void TSell::SetPartPayCount(int n) {
    // The count here is the number of allocated records, not PartPayCount, which holds how many
    // are in use. Going over the limit raises before anything changes.
    if (n > MaxPartPays) throw EZelGeneralError("MyPartPay is out of control");
    if (n < 0) n = 0;
    if (n < MyPartPayLength()) {
        FPartPays.resize(static_cast<size_t>(n));
        return;
    }
    while (MyPartPayLength() < n) {
        auto p = std::make_unique<TIPartPay>(this);
        p->Index = MyPartPayLength();
        FPartPays.push_back(std::move(p));
    }
}

// Positions count from 1, and asking for the one just past the end creates it. The record's own
// Index counts from 0 and is set again on every access.
TIPartPay& TSell::PartPay(int i) {
    ZelAssert(i >= 1, "PartPay < 0", kUnit);
    ZelAssert(i <= MyPartPayLength() + 1, "PartPay > MyPartPayLength", kUnit);
    if (i == MyPartPayLength() + 1) SetPartPayCount(i);
    TIPartPay& p = *FPartPays[static_cast<size_t>(i - 1)];
    p.Index = i - 1;
    return p;
}

// The count rises after the record has been obtained, so hitting the limit leaves it unchanged.
// Clearing matters because the record may still hold a payment from before the last Clear.
TIPartPay& TSell::AddPartPay() {
    TIPartPay& p = PartPay(PartPayCount + 1);
    ++PartPayCount;
    p.Clear();
    return p;
}

void TSell::AddPartPayFromDataset(TDbfTable& Table) {
    TIPartPay& p = AddPartPay();
    p.TIME = Table.FieldByName("TIME").AsString();
    p.Amount = Table.FieldByName("Price").AsCurrency();
    p.CODE = Table.FieldByName("CODE").AsString();
    p.DESC = Table.FieldByName("DESC").AsString();
    p.CLERK = Table.FieldByName("CLERK").AsString();
    p.DATE = "20060101";
}

// Moves the current tenders into part-pay records and raises the amount part paid. Posting comes
// first, while the total due has not yet been altered by the steps below; if it raises, no payment
// is recorded.
void TSell::RecordPartPayment(bool Post) {
    TPosMoney& money = Money();
    TDateTime now = TClock::Now();
    std::string time = TimeStampHHNN(now), date = TimeStampDate(now);
    if (Post) {
        if (!Calc) throw EZelGeneralError("The part payment cannot be posted: no posting object");
        PostPartPayment(*Calc, money.GetTotalDue());
    }
    std::string clerk = SaleHooks.ClerkNumber ? SaleHooks.ClerkNumber() : std::string();
    Currency handled;
    // Zero amounts leave no record. The running sum is what the check below compares with the
    // tender total.
    auto add = [&](const std::string& code, const std::string& desc, Currency amount) {
        if (amount.IsZero()) return;
        TIPartPay& p = AddPartPay();
        p.TIME = time;
        p.DATE = date;
        p.Amount = amount;
        p.CODE = code;
        p.DESC = desc;
        p.CLERK = clerk;
        handled += amount;
    };
    // A short cash tender gives no change; a negative change would record more cash
    // than was handed over.
    Currency change = std::max(Currency(), money.GetChange());
    // With 50.00 handed over and 8.00 change, 42.00 is recorded: what stays in the drawer.
    add("PPCASH", "Cash", money.CashAmt() - change);
    add("PPCHEQUE", "Cheque", money.CheckAmt());
    for (int n = 1; n <= TPosMoney::CardCount; ++n)
        add("PPCARD" + std::to_string(n), SaleHooks.CardName ? SaleHooks.CardName(n) : std::string(),
            money.GetCardAmount(n));
    int customs = SaleHooks.CustomTenderCount ? std::min(SaleHooks.CustomTenderCount(), TPosMoney::CustomCount)
                                              : TPosMoney::CustomCount;
    for (int n = 1; n <= customs; ++n)
        add("PPCUST" + std::to_string(n), SaleHooks.CustomTenderName ? SaleHooks.CustomTenderName(n) : std::string(),
            money.CustomAmt(n));
    add("PPCHARGE", "Account Charge", money.ChargeAmt());
    add("PPVOUCHER", "Voucher", money.VouchAmt());
    add("PPFREQSHOP", "Frequent Shopper", money.FSAmt());
    add("PPROOMCHG", "Room Charge", money.RoomAmt());
    add("PPGIVEAWAY", "Give Away", money.GiveAwayAmt());
    // Catches a tender kind that counts in the total but is not listed above. For 50.00 cash and
    // 20.00 by card with 8.00 change, both sides must be 62.00. Tips, cash out and dollar discount
    // are recorded after this check because they are not part of it.
    Currency expected = money.GetTenderTotal() - change;
    if (handled != expected)
        throw EAssertionFailed(Format("Unhandled tender type. Handled %s, total %s (cashout, tips, $disc not incl.).",
                                      {FormatMoney(handled, true), FormatMoney(expected, true)}));
    Currency cashOut = money.CashOutAmt();
    add("PPCASHOUT", "Cash Out Amount", cashOut);
    // The add above has put the cash out into handled, so it is taken off twice: once to undo that
    // and once because it pays nothing off the sale. With 80.00 tendered and 30.00 cash out,
    // handled is 110.00 and the part payment grows by 110 - 60 = 50.00.
    money.SetPartPaid(money.PartPaid() + handled - cashOut * int64_t{2});
    money.SetCashOutAmt(Currency());
    // Recorded after PartPaid is set, so neither figure counts as money paid. Both are then
    // zeroed, as the records now carry them.
    add("PPTIP", "Tip Amount", money.Tip());
    add("PPDOLDISC", "Dollar Discount", money.DollarDiscount());
    money.SetTip(Currency());
    money.SetDollarDiscount(Currency());
    money.SetDeposit(Currency());
}

void TSell::ApplyPartPaysToMoney() { ApplyPartPays(*this, 1, -1, TPartPayKinds::All); }

// Adds the records First to Last to whatever SaleMoney already holds, so applying the same range
// twice doubles it. A negative Last, or one past the end, means up to the last record in use.
void ApplyPartPays(TSell& Sale, int First, int Last, TPartPayKinds Kinds) {
    TPosMoney& money = Money();
    if (Last < 0 || Last > Sale.PartPayCount) Last = Sale.PartPayCount;
    for (int i = std::max(First, 1); i <= Last; ++i) {
        TIPartPay& p = Sale.PartPay(i);
        int code = IndexOfText(SaleTrim(p.CODE), {PartPayCodes[0], PartPayCodes[1], PartPayCodes[2], PartPayCodes[3],
                                              PartPayCodes[4], PartPayCodes[5], PartPayCodes[6], PartPayCodes[7],
                                              PartPayCodes[8], PartPayCodes[9], PartPayCodes[10], PartPayCodes[11],
                                              PartPayCodes[12], PartPayCodes[13], PartPayCodes[14], PartPayCodes[15],
                                              PartPayCodes[16], PartPayCodes[17], PartPayCodes[18], PartPayCodes[19],
                                              PartPayCodes[20], PartPayCodes[21], PartPayCodes[22], PartPayCodes[23],
                                              PartPayCodes[24], PartPayCodes[25]});
        Currency a = p.Amount;
        const bool saleFigure = code == 13 || code == 14;   // PPTIP, PPDOLDISC
        // A code missing from the table skips this filter whatever Kinds is, so it reaches the
        // raise at the end of the switch instead of being dropped silently.
        if (code >= 0 && (Kinds == TPartPayKinds::Tenders ? saleFigure : Kinds == TPartPayKinds::SaleFigures && !saleFigure))
            continue;
        switch (code) {
        case 0: money.SetCashAmt(money.CashAmt() + a); break;
        case 1: money.SetCheckAmt(money.CheckAmt() + a); break;
        case 2: case 3: case 4: case 5: case 6: case 7:
            money.SetCardAmount(code - 1, money.GetCardAmount(code - 1) + a);
            break;
        case 8: money.SetChargeAmt(money.ChargeAmt() + a); break;
        case 9: money.SetVouchAmt(money.VouchAmt() + a); break;
        case 10: money.SetFSAmt(money.FSAmt() + a); break;
        case 11: money.SetRoomAmt(money.RoomAmt() + a); break;
        case 12: money.SetCashOutAmt(money.CashOutAmt() + a); break;
        case 13: money.SetTip(money.Tip() + a); break;
        case 14: money.SetDollarDiscount(money.DollarDiscount() + a); break;
        case 15: money.SetGiveAwayAmt(money.GiveAwayAmt() + a); break;
        default:
            if (code >= 16 && code <= 25) {
                money.SetCustomAmt(code - 15, money.CustomAmt(code - 15) + a);
                break;
            }
            throw EZelGeneralError("Unhandled Payment Type");
        }
    }
}

// ---- Ordering

namespace {

// Keys compared with each other come from one key type, so IsText is the same on both sides and
// the unused field does not matter.
struct TOrderKey {
    std::string Text;
    int Number = 0;
    bool IsText = true;
    bool operator<(const TOrderKey& o) const { return IsText ? Text < o.Text : Number < o.Number; }
};

TOrderKey KeyOf(const TSellItem& l, int keyType) {
    switch (keyType) {
    case 1: return {l.SEAT, 0, true};
    // Padding to one width makes numeric codes sort by value: as plain text "10" would come before
    // "9".
    case 2: return {PadLeft(SaleTrim(l.CODE), 16), 0, true};
    case 3: return {{}, l.DEPT, false};
    default: return {{}, l.GROUP, false};
    }
}

int GroupLength(const TSell& s, int i) {
    int end = i + 1;
    while (end <= s.ItemCount() && !s.Line(end).IsMainLine()) ++end;
    return end - i;
}

// The group is copied and its original deleted, so pointers to the old lines do not survive.
// Deleting at i each time is right because the next line slides into that position.
void MoveGroup(TSell& from, int i, TSell& to) {
    int n = GroupLength(from, i);
    from.CopyGroupTo(i, to);
    for (int k = 0; k < n; ++k) from.DeleteItem(i);
}

} // namespace

// Sorts whole groups by their main line's key, picking the smallest from the scratch sale again
// and again. Seats 2, 1, 2, 1 become 1, 1, 2, 2. The lines are new objects afterwards, so pointers
// taken before are no longer valid.
void TSell::OrderBy(int KeyType) {
    if (KeyType == 0 || ItemCount() == 0) return;
    if (KeyType < 1 || KeyType > 4) {
        SaleMessage("Internal error in TSell.OrderBy.", "Program Error");
        return;
    }
    TSell local;
    // The shared scratch sale cannot serve to sort itself, as CopyTo would do nothing and
    // ClearItems would then empty it.
    TSell& scratch = this == OrderScratchSale ? local : *OrderScratchSale;
    CopyTo(scratch);
    ClearItems();
    // Linked lines at the top with no main line before them stay first. From here on the scratch
    // sale begins with a main line.
    if (!scratch.Line(1).IsMainLine()) MoveGroup(scratch, 1, *this);
    while (scratch.ItemCount() > 0) {
        int smallest = 1;
        TOrderKey best = KeyOf(scratch.Line(1), KeyType);
        for (int i = scratch.NextMainIndex(2); i != -1; i = scratch.NextMainIndex(i + 1)) {
            TOrderKey k = KeyOf(scratch.Line(i), KeyType);
            // The strict comparison keeps groups with equal keys in their former order, which
            // OrderByKeys depends on.
            if (k < best) {
                best = k;
                smallest = i;
            }
        }
        MoveGroup(scratch, smallest, *this);
    }
    scratch.ClearItems();
    FAppendIndex = ItemCount() + 1;
}

// The secondary key goes first: the second sort keeps equal primary keys in the order the first
// one gave them. A key of 0 leaves that step out.
void TSell::OrderByKeys(int Primary, int Secondary) {
    OrderBy(Secondary);
    OrderBy(Primary);
}

// ---- Consolidation

bool TSell::LinesEqual(TSellItem& a, TSellItem& b, bool CompareSeats, bool CompareLevels) {
    if (a.CODE != b.CODE || a.DESC != b.DESC) return false;
    if (a.UnitPrice() != b.UnitPrice()) return false;
    // A sold line and a returned one are kept apart; a zero quantity matches either sign.
    int sa = Sign(a.QTY), sb = Sign(b.QTY);
    if (sa != 0 && sb != 0 && sa != sb) return false;
    if (a.DISCOUNT != b.DISCOUNT) return false;
    if (CompareSeats && a.SEAT != b.SEAT) return false;
    if (a.KPORDER != b.KPORDER) return false;
    if (CompareLevels && a.LEVEL != b.LEVEL) return false;
    return true;
}

bool TSell::LinkedLinesEqual(int k, int i) {
    TSellItem& mk = Line(k);
    TSellItem& mi = Line(i);
    // With zero in both main quantities the products compared below would all be equal, and unlike
    // groups would pass as the same.
    if (mk.QTY.IsZero() || mi.QTY.IsZero()) return false;
    int a = k + 1, b = i + 1;
    auto linkedAt = [this](int p) { return p <= ItemCount() && !Line(p).IsMainLine(); };
    while (linkedAt(a) && linkedAt(b)) {
        TSellItem& la = Line(a);
        TSellItem& lb = Line(b);
        if (la.CODE != lb.CODE || la.DESC != lb.DESC) return false;
        // The same share of the main line's quantity, compared without rounding.
        if (static_cast<__int128>(la.QTY.Raw()) * mi.QTY.Raw() != static_cast<__int128>(lb.QTY.Raw()) * mk.QTY.Raw())
            return false;
        if (la.UnitPrice() != lb.UnitPrice() || la.DISCOUNT != lb.DISCOUNT) return false;
        ++a;
        ++b;
    }
    // Both groups must end together; otherwise one has a linked line the other lacks.
    return !linkedAt(a) && !linkedAt(b);
}

// Needs k before i and groups that LinkedLinesEqual has matched. Deleting at i brings the next
// source line there and does not shift the target group. Totals are added, not worked out from the
// new quantity, so amounts already rounded stay as they were.
void TSell::MergeGroup(int k, int i) {
    int n = GroupLength(*this, i);
    for (int j = 0; j < n; ++j) {
        TSellItem& into = Line(k + j);
        TSellItem& from = Line(i);
        into.QTY += from.QTY;
        into.KPQTY += from.KPQTY;
        into.SetLineTotal(into.LINETOT + from.LINETOT);
        into.SeatList += from.SeatList;
        DeleteItem(i);
    }
}

void TSell::DoConsolidate(int Mode) {
    bool seats, levels;
    if (Mode == 0) {
        seats = false;
        levels = true;
    } else if (Mode == 1) {
        seats = true;
        levels = false;
    } else {
        TSaleSettings s = SaleSettings();
        seats = s.ReceiptPrimary == 1 || s.ReceiptSecond == 1;
        levels = false;
    }
    // Each list starts from the line's own seat, so seats 1 and 2 merge into "1,2,". Starting
    // afresh keeps a second run from repeating earlier entries.
    for (auto& l : FItems) {
        std::string t = SaleTrim(l->SEAT);
        l->SeatList = t.empty() ? std::string() : t + ",";
    }
    int k = 1;
    while (k <= ItemCount()) {
        k = NextMainIndex(k);
        if (k == -1) break;
        bool merged = false;
        for (int i = ItemCount(); i >= k + 1; --i) {
            if (!Line(i).IsMainLine()) continue;
            if (!LinesEqual(Line(k), Line(i), seats, levels) || !LinkedLinesEqual(k, i)) continue;
            MergeGroup(k, i);
            merged = true;
            // The merge has shortened the list, so the search starts again from the new end with
            // the same k. The loop moves past k when nothing more matches it.
            break;
        }
        if (!merged) ++k;
    }
}

// A failure is logged and shown but not passed on. Groups merged before it stay merged.
void TSell::Consolidate(int Mode) {
    try {
        DoConsolidate(Mode);
    } catch (const std::exception& e) {
        GlobalsBugTrack(std::string("Consolidation failed: ") + e.what());
        SaleMessage("Consolidation failed", "Sorry");
    }
}

// ---- Packages and receipts

void TSell::SpreadPackagePrices() {
    // Shares the price of each "SP" head among the "S" lines that follow, in proportion to their
    // prices at the head's level, then sets the head to zero so the package is not charged twice.
    for (int h = 1; h <= ItemCount(); ++h) {
        TSellItem& head = Line(h);
        if (head.PSTATUS != "SP") continue;
        int first = h + 1, end = h + 1;
        while (end <= ItemCount() && Line(end).PSTATUS == "S") ++end;
        if (end == first) continue;   // a head without components keeps its price
        Currency weight;
        std::vector<Currency> shares;
        for (int c = first; c < end; ++c) {
            shares.push_back(Line(c).EffectiveLevelPrice(head.LEVEL));
            weight += shares.back();
        }
        Currency headPrice = head.UnitPrice();
        if (!weight.IsZero()) {
            for (int c = first; c < end; ++c) {
                TSellItem& comp = Line(c);
                comp.LDISC = true;
                comp.PSTATUS.clear();
                comp.DISCOUNT = head.DISCOUNT;
                comp.LEVEL = head.LEVEL;
                comp.SetPrice(RoundCurrency(headPrice.MulDiv(shares[static_cast<size_t>(c - first)], weight), 2));
                comp.CalcLineTotal();
            }
        }
        Currency sum;
        for (int c = first; c < end; ++c) sum += Line(c).UnitPrice();
        // Rounding differences go to the first component. A head at 10.00 with three equal
        // components gives 3.33 each, 9.99 in all, so the first becomes 3.34. When the weight is
        // zero, this step alone brings the components to the head's price.
        if (sum != headPrice) {
            TSellItem& comp = Line(first);
            comp.SetPrice(comp.UnitPrice() + (headPrice - sum));
            comp.CalcLineTotal();
        }
        head.SetPrice(Currency());
        head.CalcLineTotal();
        // The loop's own increment then lands on the first line after the components.
        h = end - 1;
    }
}

void TSell::RollupForReceipt() {
    // Runs from the end so that a deletion does not shift lines still to be checked. This method
    // deletes and reprices the sale's lines in place.
    for (int i = ItemCount(); i >= 1; --i)
        if (Line(i).LPREP && Line(i).UnitPrice().IsZero()) DeleteItem(i);
    TSaleSettings s = SaleSettings();
    // Rolling up adds to the line before, so a first line of kind 2 would have nowhere to put its
    // value.
    if (!s.ReceiptRollup || ItemCount() == 0 || Line(1).LineKind() == 2) return;
    for (int b = ItemCount(); b >= 2; --b) {
        TSellItem& line = Line(b);
        if (line.LineKind() != 2) continue;
        // Going backwards passes values along a chain. If a main line is followed by 1 x 0.50 and
        // 2 x 0.30, the last puts 0.60 on the middle line, which then passes 1.10 to the main
        // line.
        Line(b - 1).RolledUpValue = line.QTY * line.UnitPrice() + line.RolledUpValue;
        if (s.ReceiptRollupItemize) {
            // The value has already moved to the line before, so the line stays visible as one
            // unit at a price of zero.
            line.QTY = Currency(1);
            line.ManualPrice = Currency();
            line.PriceOverridden = true;
            line.Modified = true;
        } else {
            DeleteItem(b);
        }
    }
}

// ---- Splitting and deleting

int TSell::SplitLine(int Index, Currency KeepQty) {
    // Keeps KeepQty at Index, puts the rest in a new group at the end and returns that group's
    // main position. Splitting 3 with 2 kept leaves 1 in the copy. KeepQty is not checked against
    // the quantity, so the caller must pass a sensible part of it.
    TSellItem& main = Line(Index);
    Currency mainQty = main.QTY;
    // Taken before copies are added, so the loop stays within the original group.
    int n = GroupLength(*this, Index);
    int copyMain = 0;
    for (int j = Index; j < Index + n; ++j) {
        TSellItem& line = Line(j);
        // Linked lines with a quantity of their own stay whole with the kept group. The main line
        // equals itself, so copyMain is set on the first pass.
        if (line.QTY != mainQty) continue;
        auto copy = std::make_unique<TSellItem>(this);
        copy->Assign(&line);
        // With 3 sent to the kitchen and 2 kept, the kept line has 2 and the copy 1.
        if (line.KPQTY > KeepQty) {
            copy->KPQTY = line.KPQTY - KeepQty;
            line.KPQTY = KeepQty;
        } else {
            // Every unit sent to the kitchen stays with the kept group.
            copy->KPQTY = Currency();
        }
        FItems.push_back(std::move(copy));
        if (j == Index) copyMain = ItemCount();
    }
    FAppendIndex = ItemCount() + 1;
    Line(Index).SetQty(KeepQty);
    TSellItem& copied = Line(copyMain);
    // The copy was made before the kept line was reduced, so it still holds the full quantity to
    // subtract from.
    copied.SetQty(copied.QTY - KeepQty);
    if (SaleHooks.RefreshGrid) SaleHooks.RefreshGrid();
    if (TSaleGridView* grid = SaleHooks.Grid ? SaleHooks.Grid() : nullptr) grid->SetRow(ItemCount() + 1);
    return copyMain;
}

// Writes a "DEL" record of the line before removing it, so a failed write raises and leaves the
// line in the sale. Lines that need no void record, and a clerk in training, skip straight to the
// removal.
void TSell::DeleteAndSave(int i) {
    TSellItem& line = Line(i);
    bool training = SaleHooks.ClerkTraining && SaleHooks.ClerkTraining();
    if (!line.NoVoidRecord() && !training) {
        bool open = SaleHooks.IsTableOpen && (SaleHooks.IsTableOpen("POSHEAD") || SaleHooks.IsTableOpen("POSLINE"));
        ZelAssert(!open, "TSell.DeleteAndSave", kUnit);
        TPosGlobals* g = PosGlobals;
        ZelAssert(g != nullptr, "TSell.DeleteAndSave without the global state", kUnit);
        try {
            // Such a sale sets its own number aside, and the emptied one makes the next step fetch
            // a fresh number for the void record. Both the normal path and the catch put the saved
            // number back.
            if (g->SaleType() == "LBY") {
                g->SavedTransNum = g->TransNum();
                g->SetTransNum("");
            }
            if (IsBlank(g->TransNum()) && SaleHooks.NextTransNo) g->SetTransNum(SaleHooks.NextTransNo());
            std::string store = SaleHooks.StoreNumber ? SaleHooks.StoreNumber() : std::string();
            std::string clerk = SaleHooks.ClerkNumber ? SaleHooks.ClerkNumber() : std::string();
            const std::string drawer = CalcClerkDrawer();
            TDateTime now = TClock::Now();
            // Captures locals by reference, so it must run before this block ends;
            // SaleAppendRecords is given it within that time.
            auto fill = [&](TDbfTable& t) {
                t.FieldByName("TR_TYPE").SetAsString("DEL");
                t.FieldByName("INVDATE").SetAsDateTime(DateOf(now));
                t.FieldByName("STORNUM").SetAsString(store);
                t.FieldByName("TERMINAL").SetAsString(g->TerminalID);
                t.FieldByName("TRN_TIME").SetAsString(FormatTime(now));
                t.FieldByName("NUMBER").SetAsString(g->TransNum());
                t.FieldByName("CLERK").SetAsString(clerk);
                // a shift report per drawer counts the void in the clerk's drawer
                if (TDbfField* f = t.FindField("DRAWER")) f->SetAsString(drawer);
                t.FieldByName("COMMENT").SetAsString(g->Reason);
                t.FieldByName("NAME").SetAsString(g->ReasonName);
                t.FieldByName("PHONE").SetAsString(g->ReasonPhone);
                // The record carries the line's value: the shift's voided items add it up.
                if (TDbfField* total = t.FindField("INVTOTAL")) total->SetAsCurrency(RoundCurrency(line.LINETOT, 2));
            };
            std::vector<TSaleRecord> records{{"POSHEAD", fill}};
            // A line without a code leaves a head record alone. The capture refers to the line
            // itself, another reason for deleting it last.
            if (!line.CODE.empty()) records.push_back({"POSLINE", [&line](TDbfTable& t) { WritePosLine(line, t); }});
            SaleAppendRecords(g->TransNum(), records);
        } catch (...) {
            g->SetTransNum(g->SavedTransNum);
            throw;
        }
        g->SetTransNum(g->SavedTransNum);
    }
    DeleteItem(i);
}
