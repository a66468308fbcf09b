/*
 * Holds the decisions behind editing a sold line: the new quantity, the choices offered for
 * discounts and price levels, neighbouring item codes and the rights for a price change.
 * ChangeLineQuantity is the part with side effects; it keeps server count-down, stock, offers and
 * line in step and undoes its moves when the line refuses. The other functions compute results
 * from their arguments.
 */
#include "bpl/sale/ZelLineChange.h"

#include <cctype>

#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/sale/ZelSaleText.h"

// 2 with step -5 gives 0. A quantity already negative is not held: -1 with step -1 gives -2.
Currency SteppedQuantity(Currency Old, int Step) {
    const Currency next = Old + Currency(Step);
    if (Old >= Currency() && next < Currency()) return Currency();
    return next;
}

TQtyChange ChangeLineQuantity(TSellItem& Line, int LineNo, Currency NewQty, bool CountDownItem,
                              const std::function<void(TSellItem& Line, Currency Qty)>& UpdateStock) {
    const Currency diff = NewQty - Line.QTY;
    if (diff.IsZero()) return TQtyChange::Unchanged;
    // A quantity the line refuses sends and moves nothing.
    if (!Line.TakesQty(NewQty, true)) return TQtyChange::Unchanged;
    // More of the line is asked of the count-down; less gives back only what the server
    // granted the line beyond the new quantity.
    const bool more = NewQty.Abs() > Line.QTY.Abs() && (NewQty < Currency()) == (Line.QTY < Currency());
    // Kept from before any count-down call, so that a later refusal can be measured against it.
    const Currency held = Line.CountedDown;
    // "More" means further from zero with the same sign: 2 to 5, or -1 to -3. Going from 2 to -3
    // is not more, so it takes the give-back branch.
    if (more && CountDownItem) {
        Currency taken;
        const bool answered = ReduceCountDownOnServer(Line, diff, taken);
        // With 3 asked and 2 taken, the 2 are returned and the change ends before stock, offers or
        // line are touched.
        if (!answered || taken != diff) {
            // A part taken goes back: the line keeps its old quantity.
            if (answered && !taken.IsZero()) {
                Currency back;
                ReduceCountDownOnServer(Line, -taken, back);
            }
            return TQtyChange::CountDownShort;
        }
        Line.CountedDown += taken;
    } else if (!more) {
        GiveBackCountDown(Line, NewQty);
    }
    if (UpdateStock) UpdateStock(Line, diff);
    // The line leaves the offers while it has its old quantity and rejoins with the new one. A
    // LineNo of 0 or less leaves it out.
    if (Offers) Offers->RemoveLine(Line);
    Line.SetQty(NewQty);
    if (Offers && LineNo > 0) Offers->AddLine(LineNo);
    if (Line.QTY == NewQty) return TQtyChange::Changed;
    // Refused after all: the count-down gets back what the change took, or takes again
    // what it gave back, and the stock its difference.
    if (Line.CountedDown != held) {
        Currency moved;
        if (ReduceCountDownOnServer(Line, held - Line.CountedDown, moved)) Line.CountedDown += moved;
    }
    if (UpdateStock) UpdateStock(Line, -diff);
    return TQtyChange::Unchanged;
}

std::vector<TQuickChoice> DiscountQuickChoices(TPosDiscounts& Keys, TDateTime Today, bool ShowRates, bool& Wide) {
    std::vector<TQuickChoice> named;
    for (int n = 1; n <= 10; ++n) {
        TPosDiscount& key = Keys.Items(n);
        if (SaleTrim(key.Name()).empty()) continue;
        TQuickChoice c{key.Name(), "", n};
        if (key.ValidOn(Today) && key.Rate() > Currency() && ShowRates) c.Value = FormatPercent(key.Rate(), true);
        named.push_back(c);
    }
    // Four named keys give eight entries, the keys at indexes 0, 2, 4 and 6 with fillers between
    // them. Callers map an index back through QuickChoiceKey, not by counting.
    Wide = named.size() < 6;
    if (!Wide) return named;
    std::vector<TQuickChoice> out;
    for (const auto& c : named) {
        out.push_back(c);
        out.push_back({"Dummy", "0", 0});
    }
    return out;
}

int QuickChoiceKey(const std::vector<TQuickChoice>& Choices, int Index) {
    if (Index < 0 || Index >= static_cast<int>(Choices.size())) return 0;
    return Choices[static_cast<size_t>(Index)].Key;
}

std::string LevelCaption(const std::string& Name, int n) {
    return SaleTrim(Name).empty() ? "Price Level " + std::to_string(n) : SaleTrim(Name);
}

std::vector<TQuickChoice> LevelQuickChoices(const std::array<std::string, 6>& Names,
                                            const std::array<Currency, 6>& Prices) {
    std::vector<TQuickChoice> out;
    for (int n = 1; n <= 6; ++n) {
        const Currency p = Prices[static_cast<size_t>(n - 1)];
        out.push_back({SaleTrim(Names[static_cast<size_t>(n - 1)]), p > Currency() ? FormatMoneyDec(p, false) : "", n});
    }
    return out;
}

std::vector<std::string> ShiftedCodes(const std::string& Code, int64_t Shift) {
    const std::string code = SaleTrim(Code);
    // At most 15 digits keeps the conversion within int64_t.
    if (code.empty() || code.size() > 15) return {};
    for (char c : code)
        if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    const int64_t base = std::stoll(code);
    std::vector<std::string> out;
    for (int k = -3; k <= 3; ++k) {
        const int64_t v = base + k * Shift;
        // Code 100 with shift 40 would start at -20; that is dropped and six codes from 20 to 220
        // remain.
        if (v < 0) continue;   // a code is never negative
        out.push_back(std::to_string(v));
    }
    return out;
}

TPriceRights PriceRightsOf(const std::function<bool(int Right)>& Has) {
    TPriceRights r;
    // Right 9 is the gate: without it, or without a function to ask, neither permission is given,
    // even if rights 2 or 18 are held.
    if (!Has || !Has(9)) return r;
    r.FreePrice = Has(2);
    r.LevelList = Has(18);
    return r;
}
