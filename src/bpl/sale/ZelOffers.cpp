/*
 * Prices a sale with the offers read from the offer table. Load builds one object per usable
 * record and gives each mix name an index into FMixes, where the units not yet used by an offer
 * are counted. ApplyToSale takes the old offers off the lines, counts and lists the lines by mix,
 * then runs the offers in list order. Run calls Evaluate to collect the lines that qualify and the
 * kind's Apply to price them. The mix counts and the marks in STAT are shared by the offers, so
 * what one offer takes is gone for most kinds that run after it.
 */
#include "bpl/sale/ZelOffers.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/sale/ZelPricingPass.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelTypes.h"
#include "common/DateTime.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

namespace {

// ApplyPercent sets the priced bit, SetLinePrice sets both, and a line that is used up toward an
// offer at its own price gets the held bit. The two are cleared together.
constexpr uint16_t kOfferBits = kOfferPricedBit | kOfferHeldBit;

// Offers work in whole units: a quantity of 2.5 counts as 2 and one of 0.5 as 0.
int Units(const TSellItem& Line) { return static_cast<int>(Line.QTY.Trunc()); }

bool Marked(const TSellItem& Line) { return (Line.STAT & kOfferBits) != 0; }

// a - b without the call where it cannot overflow; the operator, which raises, where it can.
// Asked for every line an offer prices.
inline Currency Less(Currency a, Currency b) {
    int64_t d;
    if (!__builtin_sub_overflow(a.Raw(), b.Raw(), &d)) return Currency::FromRaw(d);
    return a - b;
}

// A column the table lacks reads as empty text here, and as zero or false in the helpers below, so
// a table without an optional column still loads.
std::string FieldText(TDbfTable& t, const char* name) {
    TDbfField* f = t.FindField(name);
    return f ? SaleTrim(f->AsString()) : std::string();
}
Currency FieldMoney(TDbfTable& t, const char* name) {
    TDbfField* f = t.FindField(name);
    return f ? f->AsCurrency() : Currency();
}
int FieldInt(TDbfTable& t, const char* name) {
    TDbfField* f = t.FindField(name);
    return f ? static_cast<int>(f->AsInteger()) : 0;
}
bool FieldBool(TDbfTable& t, const char* name) {
    TDbfField* f = t.FindField(name);
    return f && f->AsBoolean();
}

// Each unusable record is logged once per run, not at every sale.
void LogSkipped(const std::string& Text) {
    static std::mutex m;
    static std::set<std::string> logged;
    {
        // The lock covers the set alone and is released before the logging call.
        std::lock_guard<std::mutex> lock(m);
        if (!logged.insert(Text).second) return;
    }
    GlobalsBugTrack(Text);
}

// Kinds that divide by or count up to AFTER.
bool UsesAfter(int Type) { return Type == 1 || Type == 2 || Type == 8 || Type == 9; }

// A table of the data module, opened for the call when it was closed.
class TOpenFor {
public:
    // Whether the table was closed has to be noted before Open, since the destructor closes it on
    // that flag. A table that was already open stays open, but its record position is not
    // restored.
    explicit TOpenFor(TDbfTable& t) : FTable(t), FOpened(!t.Active()) {
        if (FOpened) FTable.Open();
    }
    ~TOpenFor() {
        if (FOpened && FTable.Active()) FTable.Close();
    }
    TOpenFor(const TOpenFor&) = delete;
    TOpenFor& operator=(const TOpenFor&) = delete;

private:
    TDbfTable& FTable;
    bool FOpened;
};

} // namespace

// ------------------------------------------------------------------ TPosOffer

inline TSell& TPosOffer::Sale() const { return FOwner->FPassSale ? *FOwner->FPassSale : FOwner->CurrentSaleRef(); }

// A negative id stands for a mix that was not given; it counts as 0 here and is ignored by AddMix.
int TPosOffer::MixCount(int MixId) const { return MixId < 0 ? 0 : FOwner->FMixes[static_cast<size_t>(MixId)].Count; }

inline void TPosOffer::AddMix(int MixId, int Delta) {
    if (MixId >= 0) FOwner->FMixes[static_cast<size_t>(MixId)].Count += Delta;
}

// Lines by mix while the whole sale is re-priced. In line, with the rare top-up out of it:
// every evaluation asks for one or two.
inline const std::vector<TOfferLine>* TPosOffers::LinesOfMix(int Id) {
    // Null tells Evaluate that no whole-sale pass is running and that it must search the sale
    // itself. A negative id gives an empty list instead, so the two cases stay apart.
    if (!FPassSale) return nullptr;
    if (FGroupedUpTo < FPassSale->ItemCount()) GroupNewLines();
    return Id < 0 ? &FNoLines : &FMixes[static_cast<size_t>(Id)].Lines;
}

inline void TPosOffer::ClearLists() {
    FMix1Lines.clear();
    FMix2Lines.clear();
    FPricedLines.clear();
}

// The shopper's own club offer is not limited by MAXQTY. FClubOffer is set by Evaluate, so this
// holds only after it has run.
int TPosOffer::MaxQty() const { return FClubOffer ? INT32_MAX : MAXQTY; }

// Decides whether the offer can price anything now and leaves the result in Count, Count2 and the
// line lists for Apply. The checks on day, mix count and club come first because they need no walk
// over the lines. Count starts from what earlier offers left in the mix.
bool TPosOffer::Evaluate() {
    ClearLists();
    FClubOffer = false;
    const int day = FOwner->FPassSale ? FOwner->FPassDay : DayOfWeek(SalePricingToday());
    // The day number runs from 1 for Sunday, matching the order in which MakeOffer fills Days: day
    // 1 reads Days[0], day 7 reads Days[6].
    if (!Days[static_cast<size_t>(day - 1)]) return false;
    if (Mix1Id < 0) return false;
    Count = FOwner->FMixes[static_cast<size_t>(Mix1Id)].Count;
    if (Count == 0) return false;
    Count2 = 0;
    const TKind kind = Kind();
    const bool combo = kind == TKind::Combo;
    if (combo) {
        if (Mix2Id < 0) return false;
        Count2 = FOwner->FMixes[static_cast<size_t>(Mix2Id)].Count;
        if (Count2 == 0) return false;
    }
    // The offer chosen by the current shopper skips the VIP test. An offer on the club list that
    // is not this shopper's choice is refused, so club offers do not reach other customers.
    if ((FOwner->FPassSale ? FOwner->FPassClub : FOwner->ClubOffer()) == this) {
        FClubOffer = true;
    } else {
        if (FOwner->IsClubListed(OFFERID)) return false;
        if (VIP && !(PosGlobals && PosGlobals->VIP)) return false;
    }
    const bool keepsMarked = kind == TKind::Bngtr || kind == TKind::QtyDisc;
    // which: the line's mix is MIX1 (1) or, in a combo, MIX2 (2).
    auto visit = [&](TOfferLine l, int which) {
        TSellItem& line = *l.Line;
        if (!line.IsMainLine()) return;
        const bool marked = Marked(line);
        // The other kinds never take a marked line. Its unit price is asked only where the
        // asking sets its level: not for a manual or an offer's price.
        if (marked && !keepsMarked && (line.PriceOverridden || SaleHasText(line.OfferId))) return;
        // A line without a price has nothing to discount and stays off the lists.
        if (line.UnitPrice().IsZero()) return;
        if (marked) {
            // A taken line's units already left the mix count. Only the tiered kinds, whose
            // counts keep every unit, set it off here and add the priced lines back.
            if (!keepsMarked) return;
            if (which == 1) {
                // The line also goes on to FMix1Lines below, so a tiered offer may price it again.
                // With a mix count of 5 and one marked line, Count becomes 4 and FPricedLines
                // holds 1; Apply adds them back to 5.
                FPricedLines.push_back(l);
                --Count;
            }
        }
        if (which == 1) FMix1Lines.push_back(l);
        else FMix2Lines.push_back(l);
    };
    if (const std::vector<TOfferLine>* lines1 = FOwner->LinesOfMix(Mix1Id)) {
        // Re-pricing the whole sale: only the lines of the offer's mixes, in sale order.
        for (TOfferLine l : *lines1) visit(l, 1);
        // When both mixes of a combo are the same, the lines go to the first list alone. The
        // second stays empty and the combo does not qualify, just as in the search below, which
        // tests MIX1 first.
        if (combo && Mix2Id != Mix1Id)
            if (const std::vector<TOfferLine>* lines2 = FOwner->LinesOfMix(Mix2Id))
                for (TOfferLine l : *lines2) visit(l, 2);
    } else {
        // Outside ApplyToSale, as when AddLine runs an offer, there are no lists by mix, so every
        // line of the sale is compared by name.
        TSell& sale = Sale();
        for (int i = 1; i <= sale.ItemCount(); ++i) {
            TSellItem& line = sale.Line(i);
            const std::string_view mix = SaleTrimView(line.MIX);
            if (mix.empty()) continue;
            if (mix == MIX1) visit({i, &line}, 1);
            else if (combo && mix == MIX2) visit({i, &line}, 2);
        }
    }
    return !FMix1Lines.empty() && (!combo || !FMix2Lines.empty());
}

// The lists hold pointers to lines of the sale, so they are emptied on the normal way out and on
// an exception alike; none may survive until a line is removed.
void TPosOffer::Run() {
    try {
        if (Evaluate()) Apply();
    } catch (...) {
        ClearLists();
        throw;
    }
    ClearLists();
}

// Discounts a main line and the linked lines that follow it, up to the next main line. Used grows
// by the main line's units alone, so linked items do not use up the offer's limit.
void TPosOffer::ApplyPercent(TOfferLine Main, Currency Percent) {
    TSell& sale = Sale();
    Used += Units(*Main.Line);
    for (int j = Main.No; j <= sale.ItemCount(); ++j) {
        TSellItem& line = j == Main.No ? *Main.Line : sale.LineIn(j);
        if (j != Main.No && line.IsMainLine()) break;
        // The percentage is taken from the first price level, not from the current unit price, so
        // a second discount replaces the first instead of adding to it. At 10.00 and 15 percent
        // the saving is 1.50 and the offer price 8.50.
        Currency level1 = line.PRICE[0];
        line.OfferSaving = level1.Percent(Percent);
        line.OfferPrice = Less(level1, line.OfferSaving);
        line.STAT |= kOfferPricedBit;
        // A line marked as priced takes its offer price: without the offer's id it would
        // keep its own.
        line.OfferId = OFFERID;
        line.Modified = true;
    }
}

// Gives a main line a fixed offer price and adds its units to Used. Its linked lines become free,
// except for the Bngtr kind, which leaves them as they are.
void TPosOffer::SetLinePrice(TOfferLine Main, Currency Price) {
    TSell& sale = Sale();
    TSellItem& main = *Main.Line;
    Used += Units(main);
    auto price = [&](TSellItem& line, Currency p) {
        // Read before SetPrice replaces it, because the saving is the difference: from 10.00 to
        // 7.00 it is 3.00.
        const Currency unit = line.UnitPrice();
        line.OfferSaving = Less(unit, p);
        line.SetPrice(p, unit);
        line.OfferPrice = p;
        line.STAT |= kOfferBits;
        line.OfferId = OFFERID;
        line.Modified = true;
    };
    price(main, Price);
    if (Kind() == TKind::Bngtr) return;
    for (int j = Main.No + 1; j <= sale.ItemCount(); ++j) {
        TSellItem& linked = sale.LineIn(j);
        if (linked.IsMainLine()) break;
        price(linked, Currency());
    }
}

// Out of line: lines are taken whole far more often than split, and the split's frame
// would be paid at every take.
[[gnu::noinline]] void TPosOffer::SplitOff(TOfferLines& List, TOfferLine Taken, int Wanted) {
    // The units left over become a new line at the end of the sale and of List, where a later step
    // can still take them. The caller goes on using its pointer to the taken line, so SplitLine
    // must not move existing lines in memory.
    TSell& sale = Sale();
    int rest = sale.SplitLine(Taken.No, Currency(Wanted));
    List.push_back({rest, &sale.Line(rest)});
}

// Removes a line from the list and cuts it down when it has more units than wanted. A line of 5
// with Wanted 2 keeps 2, the other 3 go back on the list as a new line, and TakenUnits is 2. A
// smaller line is taken whole, so callers loop, subtracting TakenUnits until they have enough.
inline TOfferLine TPosOffer::TakeLine(TOfferLines& List, size_t Pos, int Wanted, int& TakenUnits) {
    const TOfferLine taken = List.Take(Pos);
    TakenUnits = Units(*taken.Line);
    if (TakenUnits > Wanted && Wanted > 0) {
        SplitOff(List, taken, Wanted);
        TakenUnits = Wanted;
    }
    return taken;
}

// Returns the highest numbered tier whose quantity is reached, or 0 for none; a tier with quantity
// zero is not in use. With qty[2] = 3 and qty[3] = 6, a reach of 7 gives tier 3 and a reach of 4
// gives tier 2. Quantities are expected to rise with the tier number, since the search runs from 5
// down and stops at the first match.
int TPosOffer::TierFor(int Reach) const {
    for (int n = 5; n >= 2; --n) {
        Currency q = qty[static_cast<size_t>(n)];
        if (!q.IsZero() && q <= Currency(Reach)) return n;
    }
    return 0;
}

// ---- kinds

void TPosDowOffer::Apply() {
    for (TOfferLine line : FMix1Lines) ApplyPercent(line, DISC);
    // Count is still the whole mix count read by Evaluate, so this brings the mix to zero and
    // offers that need its units find none.
    AddMix(Mix1Id, -Count);
}

void TPosBogoOffer::Reward(TOfferLine Line) { SetLinePrice(Line, TYPE == 1 ? Currency() : DOLLARS); }

// A set is AFTER units at their own price plus one rewarded unit. With AFTER 2 and 7 units there
// are 2 sets: 6 units leave the mix count and 1 stays for later offers. ReadOffers refuses records
// of these types with AFTER below 1, so the divisor is at least 2.
void TPosBogoOffer::Apply() {
    int sets = Count / (AFTER + 1);
    // MAXQTY limits the rewarded units, one per set, including those already in Used: a limit of 3
    // with 2 used leaves room for one set.
    int left = MaxQty() - (FClubOffer ? 0 : Used);
    sets = std::min(sets, left);
    Count = sets;
    if (sets <= 0) return;
    AddMix(Mix1Id, -sets * (AFTER + 1));
    TSell& sale = Sale();
    int units = 0;
    // Marks units as used up without changing their price, so that they cannot earn a second
    // reward. A line of zero units does not lower paid, but it leaves the list, so the loop still
    // ends.
    auto hold = [&](int paid) {
        while (paid > 0 && !FMix1Lines.empty()) {
            TakeLine(FMix1Lines, 0, paid, units).Line->STAT |= kOfferHeldBit;
            paid -= units;
        }
    };
    // The rewards are given before anything is held, otherwise the cheapest lines could be used up
    // as paid units. With AFTER 2, three units at 5.00 and three at 9.00 make 2 sets: two of the
    // 5.00 units are rewarded, then the remaining four are held. Among equal prices the earlier
    // line in the list wins.
    if (CHEAPEST) {
        int paid = sets * AFTER;
        while (sets > 0 && !FMix1Lines.empty()) {
            size_t best = 0;
            Currency bestPrice = sale.GroupPrice(FMix1Lines[0].No);
            for (size_t k = 1; k < FMix1Lines.size(); ++k) {
                Currency p = sale.GroupPrice(FMix1Lines[k].No);
                if (p < bestPrice) {
                    bestPrice = p;
                    best = k;
                }
            }
            Reward(TakeLine(FMix1Lines, best, sets, units));
            sets -= units;
        }
        hold(paid);
        return;
    }
    // The shopper's stored count of the club offer stands in for units bought before,
    // once: only the first set needs fewer units in this sale.
    int stored = FClubOffer && Shopper ? Shopper->OfferItems : 0;
    for (int s = 0; s < Count; ++s) {
        // With AFTER 2 and a stored count of 1, the first set holds one unit and the next set two.
        // When the stored count reaches AFTER, the amount is zero or less and the first set holds
        // nothing.
        hold(AFTER - (s == 0 ? stored : 0));
        if (FMix1Lines.empty()) break;
        Reward(TakeLine(FMix1Lines, 0, 1, units));
    }
}

// True when the units left are exactly the paid part of one set, so a single further unit would
// earn the reward. With AFTER 2 that is a Count of 2. Nothing is priced or taken from the mix
// count.
bool TPosBogoOffer::NeedsOneMore() {
    bool needs = Evaluate() && Count == AFTER;
    ClearLists();
    return needs;
}

void TPosBaitOffer::Apply() {
    // The offer price is good for the first UNTIL units. With UNTIL 4, 1 already used and a line
    // of 5, three units get DOLLARS and two are split off at their own price.
    Count = UNTIL - Used;
    int units = 0;
    while (Count > 0 && !FMix1Lines.empty()) {
        SetLinePrice(TakeLine(FMix1Lines, 0, Count, units), DOLLARS);
        Count -= units;
        AddMix(Mix1Id, -units);
    }
}

// Pairs units of the two mixes: 3 of MIX1 and 2 of MIX2 make 2 pairs, and the third unit is left
// alone. Type 4 holds the first and sells the second at DOLLARS, 5 sells the first at DOLLARS and
// gives the second free, 6 holds the first and discounts the second by DISC, and 7 discounts both.
void TPosComboOffer::Apply() {
    Count = Count2 = std::min(Count, Count2);
    int units = 0;
    while (Count > 0 && !FMix1Lines.empty()) {
        const TOfferLine line = TakeLine(FMix1Lines, 0, Count, units);
        switch (TYPE) {
        case 5: SetLinePrice(line, DOLLARS); break;
        case 7: ApplyPercent(line, DISC); break;
        default: line.Line->STAT |= kOfferHeldBit; break;
        }
        Count -= units;
        AddMix(Mix1Id, -units);
    }
    while (Count2 > 0 && !FMix2Lines.empty()) {
        const TOfferLine line = TakeLine(FMix2Lines, 0, Count2, units);
        switch (TYPE) {
        case 4: SetLinePrice(line, DOLLARS); break;
        case 5: SetLinePrice(line, Currency()); break;
        default: ApplyPercent(line, DISC); break;
        }
        Count2 -= units;
        AddMix(Mix2Id, -units);
    }
}

// Sells every unit of the mix at a price worked out from a bundle, not just full bundles. A
// reached tier goes before the basic AFTER and DOLLARS pair. The mix count is left unchanged, so
// later offers on the same mix still see these units.
void TPosBngtrOffer::Apply() {
    int priced = static_cast<int>(FPricedLines.size());
    Currency unit;
    if (int n = TierFor(Count + priced)) {
        unit = dol[static_cast<size_t>(n)] / qty[static_cast<size_t>(n)];
    } else {
        // With CHEAPEST set, lines that earlier offers marked do not help to reach AFTER, although
        // they did count toward a tier above.
        int reach = Count + (CHEAPEST ? 0 : priced);
        if (reach < AFTER) return;
        unit = DOLLARS / Currency(AFTER);
    }
    // Three for 10.00 gives 3.3333 each.
    unit = unit.Round(4);
    // The units still in the mix count limit how many are priced. Lines met after that number is
    // used up lose any offer they carry and go back to the first price level.
    int remaining = MixCount(Mix1Id);
    for (TOfferLine l : FMix1Lines) {
        TSellItem& line = *l.Line;
        if (remaining <= 0) {
            line.OfferId.clear();
            line.OfferSaving = Currency();
            // The held bit must be tested before the next statement clears it. A line without that
            // bit keeps its PriceOverridden.
            if (line.STAT & kOfferHeldBit) line.PriceOverridden = false;
            line.STAT &= static_cast<uint16_t>(~kOfferBits);
            line.SetPrice(line.LevelPrice(1));
            line.Modified = true;
            continue;
        }
        SetLinePrice(l, unit);
        remaining -= Units(line);
    }
}

// The amounts are percentages here: dol for a reached tier, otherwise DOLLARS once AFTER is
// reached. The discount goes to every collected line, including those an earlier offer marked, and
// the mix count is not reduced.
void TPosQtyDiscOffer::Apply() {
    int priced = static_cast<int>(FPricedLines.size());
    Currency percent;
    if (int n = TierFor(Count + priced)) {
        percent = dol[static_cast<size_t>(n)];
    } else {
        if (Count + priced < AFTER) return;
        percent = DOLLARS;
    }
    for (TOfferLine line : FMix1Lines) ApplyPercent(line, percent);
}

bool TPosQtyDiscOffer::NeedsOneMore() {
    bool needs = Evaluate() && Count == AFTER;
    ClearLists();
    return needs;
}

// ------------------------------------------------------------------ TPosOffers

namespace {
// The offers object whose CountLine the sale lines call.
TPosOffers* gCountLineOwner = nullptr;
} // namespace

TPosOffers::TPosOffers() {
    // The hook captures this object's address, so it must be taken away before the object goes. A
    // later TPosOffers replaces the hook and the owner; the destructor of the earlier one then
    // leaves both alone.
    SaleHooks.CountLine = [this](TSellItem& Line) { CountLine(Line); };
    gCountLineOwner = this;
}

TPosOffers::~TPosOffers() {
    if (gCountLineOwner != this) return;
    SaleHooks.CountLine = nullptr;
    gCountLineOwner = nullptr;
}

TSell& TPosOffers::CurrentSaleRef() const {
    TSell* sale = Sale ? Sale : CurrentSale;
    ZelAssert(sale != nullptr, "no current sale", kUnit);
    return *sale;
}

// These go together: offers and the cached ids in FMixSeen refer to FMixes by index, so keeping
// one after clearing another would point to the wrong mix.
void TPosOffers::Clear() {
    FOffers.clear();
    FMixIds.Clear();
    FMixes.clear();
    FMixSeen.clear();
}

// Remembers the mix id found at each sale position, so re-pricing an unchanged line needs no
// lookup by name. Texts of up to 8 characters fit in one 64-bit word and are compared by that and
// their size; longer ones are looked up each time. FMixSeen must already reach Pos, which
// ApplyToSale sees to.
inline int TPosOffers::MixIdAt(size_t Pos, const std::string& Mix) {
    if (Mix.size() > 8) return MixId(SaleTrimView(Mix));
    TMixSeen& seen = FMixSeen[Pos];
    const uint64_t text = PackedText(Mix);
    if (seen.Text == text && seen.Size == Mix.size()) return seen.Id;
    seen = TMixSeen{text, Mix.size(), MixId(SaleTrimView(Mix))};
    return seen.Id;
}

// Builds the object for the current record. The caller must have checked the type, because the
// default branch takes whatever is not listed as type 9.
std::unique_ptr<TPosOffer> TPosOffers::MakeOffer(TDbfTable& t, int Type) {
    std::unique_ptr<TPosOffer> o;
    switch (Type) {
    case 0: o = std::make_unique<TPosDowOffer>(this); break;
    case 1:
    case 2: o = std::make_unique<TPosBogoOffer>(this); break;
    case 3: o = std::make_unique<TPosBaitOffer>(this); break;
    case 4:
    case 5:
    case 6:
    case 7: o = std::make_unique<TPosComboOffer>(this); break;
    case 8: o = std::make_unique<TPosBngtrOffer>(this); break;
    default: o = std::make_unique<TPosQtyDiscOffer>(this); break;
    }
    o->TYPE = Type;
    o->OFFERNAME = FieldText(t, "OFFERNAME");
    o->OFFERID = FieldText(t, "OFFERID");
    o->MIX1 = FieldText(t, "MIX1");
    // Other kinds keep MIX2 empty even when the record has one, so AddLine does not run them for
    // that mix.
    o->MIX2 = Type >= 4 && Type <= 7 ? FieldText(t, "MIX2") : std::string();
    o->DISC = FieldMoney(t, "DISC");
    o->DOLLARS = FieldMoney(t, "DOLLARS");
    o->AFTER = FieldInt(t, "AFTER");
    o->UNTIL = FieldInt(t, "UNTIL");
    o->MAXQTY = FieldInt(t, "MAXQTY");
    o->CHEAPEST = FieldBool(t, "CHEAPEST");
    o->noprompt = FieldBool(t, "NOPROMPT");
    o->VIP = FieldBool(t, "VIP");
    static const char* const days[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    for (size_t d = 0; d < 7; ++d) o->Days[d] = FieldBool(t, days[d]);
    for (int n = 2; n <= 5; ++n) {
        o->qty[static_cast<size_t>(n)] = FieldMoney(t, ("qty" + std::to_string(n)).c_str());
        o->dol[static_cast<size_t>(n)] = FieldMoney(t, ("dol" + std::to_string(n)).c_str());
    }
    o->Used = 0;
    for (auto [mix, id] : {std::pair{&o->MIX1, &o->Mix1Id}, std::pair{&o->MIX2, &o->Mix2Id}}) {
        if (mix->empty()) continue;
        // The id of a mix is its index in FMixes. If the first offer uses mixes A and B they get 0
        // and 1; a second offer on B gets 1 back, which is not next, so no counter is added and
        // both offers share one.
        const int next = static_cast<int>(FMixes.size());
        *id = FMixIds.Add(*mix, next);
        if (*id == next) FMixes.emplace_back();
    }
    return o;
}

// Adds a name to an open hash table, or returns the id it already has. The table stays at most
// half full, so the search for a free slot ends, and its size is a power of two, as the mask
// requires. The ninth name turns 16 slots into 32.
int TPosOffers::TMixNames::Add(const std::string& Name, int Next) {
    if (const int id = Find(Name); id >= 0) return id;
    if ((FCount + 1) * 2 > FSlots.size()) {
        std::vector<TSlot> old = std::move(FSlots);
        FSlots.assign(std::max<size_t>(16, old.size() * 2), TSlot{});
        // The names are added again one by one below, and each of those calls counts itself.
        FCount = 0;
        for (TSlot& slot : old)
            if (slot.Id >= 0) Add(slot.Name, slot.Id);
    }
    const size_t mask = FSlots.size() - 1;
    const uint64_t key = PackedText(Name);
    size_t i = Hash(Name, key) & mask;
    while (FSlots[i].Id >= 0) i = (i + 1) & mask;
    FSlots[i] = TSlot{key, Name.size(), Next, Name};
    ++FCount;
    return Next;
}

// Tries A to Z, then A1 to Z1, A2 and so on, until an id is not used by a loaded offer. Each offer
// must be on the list before the next id is asked for, or two would get the same one.
std::string TPosOffers::FreeId() const {
    for (int i = 0;; ++i) {
        std::string id(1, static_cast<char>('A' + i % 26));
        if (i >= 26) id += std::to_string(i / 26);
        if (!FindOffer(id)) return id;
    }
}

// Reads in two passes. The first loads the records with an id of their own; those with an empty or
// repeated id wait until the others are known, so that a new id does not clash with an offer
// further down. The waiting ones join the end of the list and so run last. With Repair the new ids
// are written to the table, which the caller must have locked. Returns whether any record lacked a
// usable id.
bool TPosOffers::ReadOffers(TDbfTable& t, bool Repair) {
    bool needsIds = false;
    std::vector<uint32_t> pending;
    // Refusing AFTER below 1 here is what lets the Apply methods divide by it.
    auto sound = [&](int type) {
        if (type < 0 || type > 9) {
            LogSkipped("Offer record " + std::to_string(t.RecNo()) + " skipped: unknown TYPE " + std::to_string(type));
            return false;
        }
        if (UsesAfter(type) && FieldInt(t, "AFTER") <= 0) {
            LogSkipped("Offer record " + std::to_string(t.RecNo()) + " skipped: AFTER " +
                       std::to_string(FieldInt(t, "AFTER")) + " for TYPE " + std::to_string(type));
            return false;
        }
        return true;
    };
    for (t.First(); !t.Eof(); t.Next()) {
        std::string id = FieldText(t, "OFFERID");
        int type = FieldInt(t, "TYPE");
        if (id.empty() || FindOffer(id)) {
            needsIds = true;
            if (!id.empty() && Repair) {
                t.Edit();
                t.FieldByName("OFFERID").SetAsString("");
                t.Post();
            }
            pending.push_back(t.RecNo());
            continue;
        }
        if (sound(type)) FOffers.push_back(MakeOffer(t, type));
    }
    for (uint32_t rec : pending) {
        t.GoTo(rec);
        int type = FieldInt(t, "TYPE");
        if (!sound(type)) continue;
        std::string id = FreeId();
        if (Repair) {
            t.Edit();
            t.FieldByName("OFFERID").SetAsString(id);
            t.Post();
        }
        auto offer = MakeOffer(t, type);
        offer->OFFERID = id;
        FOffers.push_back(std::move(offer));
    }
    return needsIds;
}

void TPosOffers::Load() {
    Clear();
    FClubOffers.clear();
    // Stays null until the load has ended well, so a load that throws is repeated at the next
    // LoadIfChanged.
    FLoadedFor = nullptr;
    if (!DM) return;
    FLoadedNames = NamesNow();
    FOffersPath = PathOf(DM->tOffers);
    FClubPath = PathOf(DM->tClub);
    // Taken before the tables are read: a change made during the read then differs from the stamp
    // and causes another load.
    TFileStamp offersStamp = StampOf(FOffersPath), clubStamp = StampOf(FClubPath);
    bool settled = true;
    {
        TDbfTable& t = DM->tOffers;
        TOpenFor open(t);
        if (ReadOffers(t, false)) {
            settled = false;  // the ids given may still want writing
            // Ids are written by one terminal at a time, under the table lock and on a
            // fresh read; when another terminal holds the lock the ids given above stay
            // in memory only, and the next load repairs the table.
            if (t.TryFLock()) {
                try {
                    // Without this, each id from the first read would be found again, taken for a
                    // repeat and blanked in the table.
                    Clear();
                    ReadOffers(t, true);
                } catch (...) {
                    t.Unlock();
                    throw;
                }
                t.Unlock();
            }
        }
    }
    LoadClubOffers();
    if (settled) {
        FLoadedFor = DM;
        FLoadedOffers = offersStamp;
        FLoadedClub = clubStamp;
        FStampedSale = SaleSerial();
    }
}

void TPosOffers::LoadClubOffers() {
    TDbfTable& t = DM->tClub;
    try {
        TOpenFor open(t);
        for (t.First(); !t.Eof(); t.Next()) {
            std::string id = FieldText(t, "OFFER");
            if (!id.empty()) FClubOffers.insert(id);
        }
    } catch (const std::exception& e) {
        LogSkipped(std::string("Club offers not read: ") + e.what());
    }
}

TPosOffer* TPosOffers::FindOffer(const std::string& OfferId) const {
    for (const auto& o : FOffers)
        if (o->OFFERID == OfferId) return o.get();
    return nullptr;
}

std::string TPosOffers::GetOfferName(const std::string& OfferId) const {
    TPosOffer* o = FindOffer(SaleTrim(OfferId));
    return o ? o->OFFERNAME : std::string();
}

bool TPosOffers::HasMix(const std::string& Mix) const { return MixId(Mix) >= 0; }

// Returns the count after the change, so a Delta of 0 simply reads it. An unknown mix gives 0.
int TPosOffers::AddMixCount(const std::string& Mix, int Delta) {
    const int id = MixId(Mix);
    if (id < 0) return 0;
    return FMixes[static_cast<size_t>(id)].Count += Delta;
}

// Null unless an account is selected, it names a club offer and that offer was loaded. A result
// therefore also means that Shopper is set, which GetShopperOfferInfo relies on.
TPosOffer* TPosOffers::ClubOffer() const {
    if (!Shopper || Shopper->SelectedAccount.empty()) return nullptr;
    std::string id = SaleTrim(Shopper->ClubOffer);
    return id.empty() ? nullptr : FindOffer(id);
}

// A held line counts nowhere, a line with the priced bit alone goes to its offer's Used, and an
// unmarked line goes to its mix.
void TPosOffers::CountLine(TSellItem& Line) {
    std::string mix = SaleTrim(Line.MIX);
    if (mix.empty() || (Line.STAT & kOfferHeldBit)) return;
    int units = Units(Line);
    if (Line.STAT & kOfferPricedBit) {
        if (TPosOffer* o = FindOffer(SaleTrim(Line.OfferId))) o->Used += units;
        return;
    }
    AddMixCount(mix, units);
}

void TPosOffers::RemoveLine(TSellItem& Line) { AddMixCount(SaleTrim(Line.MIX), -Units(Line)); }

// Splits add lines at the end only: the lists are topped up from the lines added since.
void TPosOffers::GroupNewLines() {
    TSell& sale = *FPassSale;
    for (int i = FGroupedUpTo + 1; i <= sale.ItemCount(); ++i) {
        TSellItem& line = sale.Line(i);
        if (const int id = MixId(SaleTrimView(line.MIX)); id >= 0) FMixes[static_cast<size_t>(id)].Lines.push_back({i, &line});
    }
    FGroupedUpTo = sale.ItemCount();
}

// The folders and names the two tables are opened by, to see the data module move.
std::array<std::string, 4> TPosOffers::NamesNow() const {
    const TDbfTable &o = DM->tOffers, &c = DM->tClub;
    return {o.DatabaseName(), o.TableName(), c.DatabaseName(), c.TableName()};
}

// NamesNow() == FLoadedNames without the copies: asked at every re-pricing.
bool TPosOffers::NamesAsLoaded() const {
    const TDbfTable &o = DM->tOffers, &c = DM->tClub;
    return o.DatabaseName() == FLoadedNames[0] && o.TableName() == FLoadedNames[1] &&
           c.DatabaseName() == FLoadedNames[2] && c.TableName() == FLoadedNames[3];
}

std::string TPosOffers::PathOf(TDbfTable& Table) {
    try {
        return Table.FullPath();
    } catch (const std::exception&) {
        // An empty path is treated by StampOf like a missing file.
        return {};
    }
}

TPosOffers::TFileStamp TPosOffers::StampOf(const std::string& Path) {
    TFileStamp st;
    st.Settled = true;  // a missing table stays missing until one is made
    struct stat info{};
    if (Path.empty() || ::stat(Path.c_str(), &info) != 0) return st;
    st.Known = true;
    st.Inode = info.st_ino;
    st.Size = info.st_size;
    st.Changed = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // A change within the file system's time granularity of the load may not move the
    // time: such a file is read again at the next call.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A file changed at second 100 counts as settled from second 103.
    st.Settled = info.st_mtim.tv_sec + 2 < now.tv_sec;
    return st;
}

uint64_t TPosOffers::SaleSerial() const {
    const TSell* sale = Sale ? Sale : CurrentSale;
    return sale ? sale->Serial() : 0;
}

// The offers as last loaded while neither table moved; Used and the mix counts start
// again from zero as after a load. The tables are looked at once per sale: a sale is
// re-priced many times and keeps the offers it was first priced with.
void TPosOffers::LoadIfChanged() {
    // The shortcut needs the same data module, settled stamps and the same table names. A sale
    // already checked skips the look at the files; without a sale the serial is 0 and they are
    // looked at each time.
    if (DM && FLoadedFor == DM && FLoadedOffers.Settled && FLoadedClub.Settled && NamesAsLoaded()) {
        const uint64_t sale = SaleSerial();
        // The files found at the load: a table moved or renamed since reads as changed.
        if ((sale != 0 && sale == FStampedSale) ||
            (StampOf(FOffersPath) == FLoadedOffers && StampOf(FClubPath) == FLoadedClub)) {
            FStampedSale = sale;
            for (auto& m : FMixes) m.Count = 0;
            for (auto& o : FOffers) o->Used = 0;
            return;
        }
    }
    Load();
}

// Re-prices the whole sale from the start, so repeated calls do not pile offers on each other.
// Lines are first stripped, counted and grouped, then the offers run, and last the changed lines
// get new totals.
void TPosOffers::ApplyToSale() {
    LoadIfChanged();
    TSell& sale = CurrentSaleRef();
    Currency shopperDiscount = Shopper && !Shopper->SelectedAccount.empty() ? Shopper->ClubDiscount : Currency();
    // The lists still hold line pointers from the previous call, perhaps from another sale.
    for (auto& m : FMixes) m.Lines.clear();
    const bool shopperDiscounts = !shopperDiscount.IsZero();
    if (FMixSeen.size() < static_cast<size_t>(sale.ItemCount())) FMixSeen.resize(static_cast<size_t>(sale.ItemCount()));
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        TSellItem& line = sale.LineIn(i);
        // A line that already has its own discount keeps it.
        if (shopperDiscounts && line.DISCOUNT.IsZero()) line.SetDiscount(shopperDiscount);
        // Linked lines carry the offer of their main line and lose it with it.
        if (Marked(line) || SaleHasText(line.OfferId)) line.Modified = true;
        line.OfferId.clear();
        line.OfferSaving = Currency();
        // Has to come before the bits are cleared below. A price override on a line that no offer
        // held is kept.
        if (line.STAT & kOfferHeldBit) {
            line.OfferPrice = Currency();
            line.PriceOverridden = false;
        }
        line.STAT &= static_cast<uint16_t>(~kOfferBits);
        // Counted as CountLine counts an unmarked line, and listed by mix for the offers.
        const int id = MixIdAt(static_cast<size_t>(i - 1), line.MIX);
        if (id < 0) continue;
        TMix& count = FMixes[static_cast<size_t>(id)];
        // Linked lines are listed but not counted; Evaluate drops them when it visits the list.
        if (line.IsMainLine()) count.Count += Units(line);
        count.Lines.push_back({i, &line});
    }
    FGroupedUpTo = sale.ItemCount();
    if (Shopper) Shopper->Reload();
    // From here on nothing changes the customer, the settings or the day: the lines are
    // priced against them as read once.
    TSalePricingPass pass;
    FPassDay = DayOfWeek(SalePricingToday());
    FPassClub = ClubOffer();
    // From here Evaluate uses the lists by mix and the day and club offer read above. The pointer
    // is reset on both ways out, so that a later AddLine does not work with the values of a
    // finished pass.
    FPassSale = &sale;
    try {
        for (const auto& offer : FOffers) offer->Run();
    } catch (...) {
        FPassSale = nullptr;
        throw;
    }
    FPassSale = nullptr;
    // Every line, with those the offers split off at the end. ShowInGrid does nothing
    // without a grid: asked once here rather than for each line.
    const bool grid = static_cast<bool>(SaleHooks.Grid);
    for (int i = 1, n = sale.ItemCount(); i <= n; ++i) {
        TSellItem* line = &sale.LineIn(i);
        if (!line->Modified) continue;
        line->CalcLineTotal();
        if (grid) line->ShowInGrid();
    }
    if (SaleHooks.RefreshGrid) SaleHooks.RefreshGrid();
}

// Prices a newly added line without redoing the sale. Its units must be in the mix count before an
// offer runs, since Evaluate starts from that count. The first offer that marks the line ends the
// search.
void TPosOffers::AddLine(int LineNo) {
    TSellItem& line = CurrentSaleRef().Line(LineNo);
    line.STAT &= static_cast<uint16_t>(~kOfferBits);
    std::string mix = SaleTrim(line.MIX);
    if (line.UnitPrice().IsZero() || !HasMix(mix)) return;
    AddMixCount(mix, Units(line));
    for (const auto& offer : FOffers) {
        if (offer->MIX1 != mix && offer->MIX2 != mix) continue;
        offer->Run();
        if (Marked(line)) break;
    }
}

// Asks about the first offer that is one unit short and no other. Returns 0 for yes, and 1 for no
// or when there is nothing to ask.
int TPosOffers::AskBuyOneMore() {
    for (const auto& offer : FOffers) {
        if (offer->noprompt || !offer->NeedsOneMore()) continue;
        std::string mixName;
        if (DM) {
            TDbfTable& t = DM->tOfferNames;
            TOpenFor open(t);
            for (t.First(); !t.Eof(); t.Next())
                if (FieldText(t, "MIXID") == offer->MIX1) {
                    mixName = FieldText(t, "OFFERNAME");
                    break;
                }
        }
        std::string question = "Buy one more " + mixName + "\r\nand get " + offer->OFFERNAME + "?";
        bool yes = PosGlobals ? PosGlobals->MessageYesNo(question, "One off an offer")
                              : PlainDialogs().Confirm(question, "One off an offer");
        return yes ? 0 : 1;
    }
    return 1;
}

int TPosOffers::ShopperOfferCount() {
    TPosOffer* club = ClubOffer();
    return club ? AddMixCount(club->MIX1, 0) : 0;
}

// Shifts the count of the club offer's first mix by N, so units from outside the sale can count
// toward a set.
void TPosOffers::AddShopperOfferCount(int N) {
    TPosOffer* club = ClubOffer();
    if (!club || club->Mix1Id < 0) return;
    FMixes[static_cast<size_t>(club->Mix1Id)].Count += N;
}

void TPosOffers::GetShopperOfferInfo(TFsOfferInfo& Info) {
    Info = TFsOfferInfo{};
    TPosOffer* club = ClubOffer();
    if (!club) return;
    Info.ShopperCount = Shopper->OfferItems;
    Info.OfferTarget = club->AFTER;
    Info.OfferName = club->OFFERNAME;
}

// Gives 0 while there is no offers object, the same as for an unknown mix.
int AddMixCount(const std::string& Mix, int Delta) { return Offers ? Offers->AddMixCount(Mix, Delta) : 0; }
