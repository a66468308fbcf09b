#pragma once
// Fuel-pump tickets scanned at the counter: each accepted ticket waits in a pending list
// as "item code;unit price;quantity;total" until the "Total" barcode sells them together.
#include <string>
#include <vector>

#include "common/Currency.h"

// The text with every run of blanks reduced to its first blank.
std::string CollapseSpaces(const std::string& Text);

// A code split at single blanks with more than 4 fields, the first beginning with "P".
bool IsPumpTicket(const std::string& Code);
// The two characters after the "P".
std::string PumpId(const std::string& Ticket);
// The item code the pump list ("01=1234" lines) maps the pump to; empty when none.
std::string PumpItem(const std::vector<std::string>& Pumps, const std::string& Id);

struct TPumpSale {
    std::string Price, Quantity, Total;   // the texts as read
    Currency UnitPrice, Qty, Amount;
    // True when the total is off unit price x quantity by more than 0.01.
    bool TotalDiffers() const;
    std::string PendingLine(const std::string& ItemCode) const;
};
// The "@" part of a ticket ("@$1.459/L 20.00L $29.18"); false when a field is too short
// or not a number.
bool ReadPumpSale(const std::string& Ticket, TPumpSale& Sale);

// A pending line split back into its fields; false when it is not one.
struct TPendingFuel {
    std::string Code, QtyText;
    Currency UnitPrice, Qty;
};
bool ReadPendingFuel(const std::string& Line, TPendingFuel& Fuel);
