#pragma once
// The cash a sales-journal (POSHEAD) record leaves in the drawer, as the drawer's own
// figure (running total 2/04) counts it: a sale's or payment's cash less its change and
// cash-out; a paid-out or drawer pickup takes out the cash it records; a layby refund
// records what it paid back as negative cash. Every report and export that states the
// drawer's cash reads records through this one rule.
#include <string>
#include <string_view>

#include "common/Currency.h"

class TDbfRecord;
class TDbfTable;

Currency CashKept(TDbfTable& Head);   // on the record it stands on
// The same over a walk of the journal's records, the columns looked up once for the walk.
struct TCashColumns {
    explicit TCashColumns(const TDbfTable& Head);
    int Cash, Type, Change, CashOut;   // CHANGE_AMT, CASHOUT: -1 when the journal has none
};
Currency CashKept(const TDbfRecord& Head, const TCashColumns& Columns);

// A part-paid sale's tenders are its part-payment rows (POSLINE PSTATUS "PP"): its own
// record holds what it took when it ended, each earlier payment is on a record of its own.
// The POSHEAD column (upper case) a part-payment code adds to; empty for a code no column
// holds (a part charged to an account or a room).
std::string PartPayHeadColumn(std::string_view Code);
// Whether a POSHEAD column is one of those (any case).
bool IsPartPayHeadColumn(std::string_view Column);
