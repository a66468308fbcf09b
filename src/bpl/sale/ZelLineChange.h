#pragma once
// The rules of changing a sold line that the sale line dialog applies, without its
// widgets: quantity steps, the count-down order of a quantity change, the quick lists of
// the price levels and the discount keys, and the shifted item codes.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"

class TSellItem;
class TPosDiscounts;

// Old + Step, but a quantity at or above zero never steps below zero (it stops at 0).
Currency SteppedQuantity(Currency Old, int Step);

enum class TQtyChange {
    Unchanged,       // the new quantity is the old one, or one the line refuses: nothing sent or moved
    Changed,         // the line holds the new quantity
    CountDownShort,  // the server did not take the whole difference: line and stock kept
};
// Moves the line to NewQty. A quantity the line refuses (above its maximum, negative
// without right 14) changes nothing. For a count-down item the server's count-down is
// reduced first; only once it took the whole difference do the size/colour stock
// (UpdateStock, may be unset) and the line change. What a partial grant took is given back.
TQtyChange ChangeLineQuantity(TSellItem& Line, int LineNo, Currency NewQty, bool CountDownItem,
                              const std::function<void(TSellItem& Line, Currency Qty)>& UpdateStock);

// One quick button of a keyboard prompt: Name "=" Value (an empty value shows the name
// only and cannot be pressed); Key is the discount key or level it stands for, 0 for
// the filler entries of a widened list.
struct TQuickChoice {
    std::string Name;
    std::string Value;
    int Key = 0;
};
// The discount keys with names, in key order: the rate as percent text when the key is
// valid on Today, its rate is above 0 and ShowRates (the clerk holds rights 9 and 2).
// Fewer than six named keys widen the list: each entry is followed by "Dummy=0".
std::vector<TQuickChoice> DiscountQuickChoices(TPosDiscounts& Keys, TDateTime Today, bool ShowRates, bool& Wide);
// The key of the entry pressed (0 for a filler or an index outside the list).
int QuickChoiceKey(const std::vector<TQuickChoice>& Choices, int Index);
// The six levels: the level name "=" the price as money text, nothing after "=" when the
// price is not above 0.
std::vector<TQuickChoice> LevelQuickChoices(const std::array<std::string, 6>& Names,
                                            const std::array<Currency, 6>& Prices);
// The level's name, or "Price Level n" when the name is blank.
std::string LevelCaption(const std::string& Name, int n);

// Code + k x Shift for k = -3 .. +3 when the code is a whole number; none otherwise.
std::vector<std::string> ShiftedCodes(const std::string& Code, int64_t Shift);

// Who decides a price change: the signed-on clerk's rights, or a temporary clerk's.
struct TPriceRights {
    bool FreePrice = false;   // rights 9 and 2
    bool LevelList = false;   // rights 9 and 18
};
TPriceRights PriceRightsOf(const std::function<bool(int Right)>& Has);
