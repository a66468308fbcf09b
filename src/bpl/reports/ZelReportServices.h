#pragma once
// The report screens the start menu opens. The reports area implements them; each is made
// for one command and freed afterwards.
#include "common/Currency.h"
#include "common/DateTime.h"

#include <string>

// The period report run (X and Z reports, the date-to-date report): it writes through the
// print form's receipt printer and, with the Crystal flag, fills the report tables.
class TEndOfDay {
public:
    virtual ~TEndOfDay() = default;
    virtual void RunReport(int ReportNo) = 0;
    virtual void DateToDate(TDateTime Start, TDateTime End) = 0;
};

class TfBestWorst {
public:
    virtual ~TfBestWorst() = default;
    virtual void ShowBestWorst() = 0;        // both dates today, modal
    virtual void ShowPrintJournal() = 0;     // journal page, modal
    virtual void ShowTender() = 0;           // sales by tender page, modal
    // Unused vouchers from the frequent-shopper server; refused in local shopper mode.
    virtual void PrintUnusedVouchers() = 0;
    // Invoices with money owing for one account (blank: every account); closes the form.
    virtual void PrintInvoicesOwing(const std::string& Account) = 0;
};

class TfPayoutRep {
public:
    virtual ~TfPayoutRep() = default;
    // Kind 0 "Payout Report", 1 "Cancelled Sales Report"; modal.
    virtual void ShowForm(int Kind) = 0;
};

class TfPluReport {
public:
    virtual ~TfPluReport() = default;
    // Page 0 item list, 1 reorder, 2 count-down, 3 stock valuation; modal.
    virtual void ShowReport(int Page) = 0;
};

class TfClerkReport {
public:
    virtual ~TfClerkReport() = default;
    // The cash and card report of the last 30 days per clerk.
    virtual void btnCashCardsClick() = 0;
};

class TfCashup {
public:
    virtual ~TfCashup() = default;
    // Modal cash-up count; true on OK with the counted cash-from-sales figure.
    virtual bool Execute(Currency& Counted) = 0;
};
