#pragma once
// The split-bill and item-transfer lists without widgets: the lines of a snapshot sale
// divided between a left list ("Pay Later" / "Leave on") and a right list ("Pay Now" /
// "Transfer to"), moved whole, in part or by seat, and the sale rebuilt from one list.
#include <string>
#include <vector>

#include "common/Currency.h"

class TSell;

// One list line: "linked<TAB>quantity<TAB>description<TAB>seat<TAB>number".
struct TSplitLine {
    bool Linked = false;   // a condiment, preparation or package part of the main line above
    Currency Qty;
    std::string Descr;
    std::string Seat;
    int Number = 0;        // the line in the snapshot, from 1
    std::string Text() const;
    static bool Parse(const std::string& Text, TSplitLine& Out);
};
using TSplitList = std::vector<TSplitLine>;

// Every line of the snapshot, in its order.
TSplitList SplitLinesOf(TSell& Snapshot);
// The main line a selection at Index stands for: the nearest line at or above it that is
// not linked (or the first).
int SplitMainIndex(const TSplitList& List, int Index);
// Whether moving a line of quantity Q asks how many: a whole quantity above 1, or always.
bool SplitAsksQuantity(Currency Q, bool AlwaysAsk);
// Moves M of the main line at Index (with copies of its linked lines) from one list to the
// other; all of it takes the linked lines along. False, and nothing moved, when M is 0 or
// larger than the line's quantity.
bool MoveSplitLine(TSplitList& From, TSplitList& To, int Index, Currency M);
// Moves every main line of a seat (by the snapshot's seat), with its linked lines, from one
// list to the other, searching the source from its end.
void MoveSplitSeat(TSplitList& From, TSplitList& To, const std::string& Seat, TSell& Snapshot);
// The dialog's result after "Accept": 2 nothing on the right, 3 nothing on the left, 1 both.
int SplitResult(const TSplitList& Left, const TSplitList& Right);
// Rebuilds Target from one list over the snapshot. A line already sent to the kitchen keeps
// as KPQTY at most its own quantity of the sent quantity, the right list's parts served
// first, so an unsent unit is never marked sent.
void LoadSaleFromSplitList(TSell& Snapshot, const TSplitList& List, const TSplitList& Right, bool IsRight, TSell& Target);
// A typed count as a quantity, exactly; false for text that is not a number.
bool ParseSplitQuantity(const std::string& Text, Currency& Out);
