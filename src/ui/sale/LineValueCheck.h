#pragma once
// A sold line's description, quantity, price, discount or total as a clerk types it (in
// the sale grid's cells or on the pad), checked against the sale line column that keeps
// it before the line takes it: refused with the value's name and its limit, never
// rounded, cut or dropped without a word.
#include <optional>
#include <string>
#include <string_view>

#include "common/Currency.h"

class TSellItem;

enum class TLineValue { Description, Quantity, Price, Discount, Total };

// The value a grid column edits (3 to 6), none for the others.
std::optional<TLineValue> LineValueOfColumn(int Col);
// The decimals Line's unit price is charged at: the store's money decimals, and for a
// metered price (a pump's $1.459/L, charged whole) at least three and at least as many
// as the price it came with.
int LinePriceDecimals(TSellItem& Line);
// Why Text is refused for What on Line, "" when Line may take it: the rule of the sale
// line column that keeps it (width, decimals and sign; a price at LinePriceDecimals with
// the column's whole digits), the line's own limits and the signed-on clerk's.
std::string LineValueComplaint(TLineValue What, TSellItem& Line, std::string_view Text);
// The same of a value given by a pad.
std::string LineAmountComplaint(TLineValue What, TSellItem& Line, Currency Value);
// Why Text is refused as the quantity of the line about to be sold (not a number, more
// decimals than its column keeps, a minus the clerk may not give), "" when taken; the
// sale says itself when it is too big.
std::string EntryQuantityComplaint(std::string_view Text);
// Text, checked first, into Line with its total worked again: "" when taken, else why
// and Line unchanged.
std::string TakeLineValue(TLineValue What, TSellItem& Line, std::string_view Text);
