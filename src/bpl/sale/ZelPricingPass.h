#pragma once
// One re-pricing of a whole sale (the offers run over every line): the sale-wide inputs of
// the line pricing read once for the pass instead of for every line and step. Carried out
// by the line pricing (ZelSellItem.cpp).
#include <string_view>

#include "bpl/sale/ZelSellItem.h"
#include "common/DateTime.h"

// What every line of a sale is priced against: the customer, the settings, the export flag,
// the money decimals and the date.
struct TSalePricingInputs {
    TSaleCustomer Customer;
    int RaisedLevel = 0;       // the shopper's club level or the OTC level, the higher; INT_MIN: neither
    TSaleSettings Settings;
    int DollarDecimals = 2;
    bool ExportSale = false;
    TDateTime Today;
    bool Surcharged = false;   // the surcharge as CalcLineTotal applies it
    int SurchargeLevel = 1;
    Currency SurchargePercent;
    bool operator==(const TSalePricingInputs&) const = default;
};

// While one lives, the lines priced on this thread take the inputs above as they were at its
// start instead of asking the hooks. Only around work that changes none of them; an inner
// pass uses the outer one's.
class TSalePricingPass {
public:
    TSalePricingPass();
    ~TSalePricingPass();
    TSalePricingPass(const TSalePricingPass&) = delete;
    TSalePricingPass& operator=(const TSalePricingPass&) = delete;
    // Changes whenever the sale-wide inputs (the above and the surcharge) differ from the
    // last pass's on this thread: lines priced under the same number need no new pricing
    // for them.
    uint64_t Generation() const { return FGeneration; }

private:
    TSalePricingInputs FInputs;
    bool FOuter = false;
    uint64_t FGeneration = 0;
};

// The date the pricing uses: the running pass's, else the clock's.
TDateTime SalePricingToday();

// Whether the text holds anything but blanks (the opposite of IsBlank), without a call:
// the pricing asks it of every line.
inline bool SaleHasText(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ') return true;
    return false;
}
