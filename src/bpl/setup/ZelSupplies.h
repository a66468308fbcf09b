#pragma once
// The supplies order: the store's consumables (printer rolls) from BUYLIST, with the
// quantities entered, as the text printed or mailed to the supplier.
#include <string>
#include <vector>

class TDbfTable;

// Whether a row of the open order list has a quantity.
bool SupplyOrderHasItems(TDbfTable& BuyList);
// The order's lines: the store's receipt message line 1, name, address, phone and fax
// (the blank ones left out), an empty line, then "QTY x ITEM" for each row ordered.
std::vector<std::string> SupplyOrderLines(TDbfTable& BuyList);
