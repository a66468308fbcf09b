#pragma once
// The cash a sales-journal (POSHEAD) record leaves in the drawer, as the drawer's own
// figure (running total 2/04) counts it: a sale's or payment's cash less its change and
// cash-out; a paid-out or drawer pickup takes out the cash it records; a layby refund
// records what it paid back as negative cash. Every report and export that states the
// drawer's cash reads records through this one rule.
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
