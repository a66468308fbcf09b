#pragma once
// The multi-part item builder's change to the sale, without its widgets: the item's lines
// are replaced by the main line followed by one line per chosen part, in the place the
// item had. The new lines are sold before the old ones go, so a failed sale (an item
// gone from the cache, a count-down exhausted) leaves the customer's item as it was.
#include <array>
#include <string>
#include <vector>

#include "common/Currency.h"

class TPosMain;
class TSell;

struct TMultiPartBuild {
    int Layout = 1;                       // 1: types with options per type; 2: plain sections
    int MainLine = 0;                     // 1-based line of the item's main line
    std::string MainCode;
    int Level = 1;                        // the selected price tab + 1
    std::array<std::string, 6> TabCaptions;   // the price tabs, stored as pizza price names
    struct TPart {
        std::string Code;
        bool Type = false;                // layout 1: a type button (a half of a pizza)
    };
    std::vector<TPart> Parts;             // in the order they are sold
    int TypeCount = 0;                    // layout 1: the type tabs
    bool PizzaDearest = false;            // layout 1: every type at the dearest type's price
    Currency DearestPrice;
    int Sections = 0;                     // pending popups the builder stands for
};

// The lines that belong to the item at MainLine: layout 1 its pizza-part lines, layout 2
// its linked lines; the count includes the main line.
int MultiPartLineCount(const TSell& Sale, int MainLine, int Layout);

// Rebuilds the item. False (and Error set, the sale as before) when a line could not be
// sold; the lines already sold for it are deleted and their count-down given back.
bool RebuildMultiPartItem(TPosMain& Main, const TMultiPartBuild& Build, std::string& Error);
