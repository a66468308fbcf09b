#pragma once
// TfJournal's class operations: they copy a recorded sale (the data module's POSHEAD
// record and its POSLINE rows) into the sale state, for a refund of a prior transaction
// and for the reprints. The viewer screen itself is built on top of these.
#include <string>

#include "common/DateTime.h"

class TDbfTable;

class TfJournal {
public:
    // TRN_TIME as a time: the text, else the text without its dots, else 00:00.
    static TDateTime ParseTrnTime(const std::string& Text);
    static std::string FormatTrnTime(const std::string& Text);   // "hh:nn"
    // The header record Head stands on: sale type, id, surcharge, pickup, tenders, the
    // shopper and (charges and payments) the debtor with the invoice, the room account;
    // then the transaction number and time. "Can't find invoice " when the invoice is gone.
    static void LoadSaleHeader(TDbfTable& Head);
    static void LoadSaleTenders(TDbfTable& Head);
    // Clears the sale and loads the rows of Lines from its first: "PP" rows as part
    // payments, the others as lines (Flag 1: at the current prices) counted in NumItems.
    static void LoadSaleLines(TDbfTable& Lines, int Flag);
};
