#pragma once
// The small back-office reports of the report options form (TfBestWorst): best and worst
// selling items, the journal print, sales by tender, unused vouchers and owing invoices.
// Each builds its lines (or its A4 feed tables) from the data module's tables; the form
// only gathers the choices and hands the result to the print form.
#include <string>
#include <vector>

#include "common/Currency.h"
#include "common/DateTime.h"

// ------------------------------------------------------------------ best and worst sellers

struct TBestWorstOptions {
    bool Worst = false;
    bool ByDollar = false;
    bool Range = true;      // a date range; else the item running totals
    int Period = 0;         // running totals: 0 week, 1 month, 2 year
    TDateTime Start, End;   // whole days, both included
    bool ExcludePrep = false;
    std::string Number = "10";
};

struct TBestWorstRow {
    std::string Code, Name;
    Currency Qty, Dollar;
};

class TBestWorstReport {
public:
    TBestWorstOptions Options;

    // The number of items to list: a whole number from 1 to 999999, else EZelGeneralError
    // naming the box and that range.
    static int ItemCount(const std::string& Text);
    // The listed rows, best (or worst) first; empty when the range has no sales. The
    // tables are put back (range, tag, filter) also after an error.
    std::vector<TBestWorstRow> Rows();
    // The receipt text: heading, one line per row, the end rule.
    std::vector<std::string> TextLines(const std::vector<TBestWorstRow>& Rows) const;
    // "report.dbf" beside the program for the A4 template, one row per listed item.
    void WriteReportTable(const std::vector<TBestWorstRow>& Rows) const;
    // The period the A4 page shows: "Week", "Month", "Year" or "dd/mm/yy - dd/mm/yy".
    std::string ShownPeriod() const;

private:
    std::vector<TBestWorstRow> TotalsRows(int Count);
    std::vector<TBestWorstRow> RangeRows(int Count);
    Currency Value(const TBestWorstRow& Row) const { return Options.ByDollar ? Row.Dollar : Row.Qty; }
};

// ------------------------------------------------------------------------- journal print

struct TJournalPrintOptions {
    TDateTime Start, End;           // whole days
    bool WithHours = false;         // "Date & Time"
    int StartHour = 0, EndHour = 24;
    bool Items = false;
};

// The 25 entries of the hour lists: "Start of Day", "1:00 AM" ... "Noon" ... "End of Day".
std::vector<std::string> JournalHourNames();
// This terminal's sales between the dates (and within the hours), one block each.
std::vector<std::string> JournalPrintLines(const TJournalPrintOptions& Options);

// ------------------------------------------------------------------------ sales by tender

struct TTenderFigures {
    std::string Number, Name;
    Currency Total, Cash, Cheque, Qty;
    Currency Cards[6];
};

struct TTenderOptions {
    TDateTime Start, End;
    bool Groups = false;             // else departments
    bool AllClerks = true;
    std::string ClerkEntry;          // "number=name" when filtering
};

class TTenderReport {
public:
    TTenderOptions Options;
    std::vector<TTenderFigures> Entries;   // in list order

    // Reads the sales of the range and shares each one's tenders over its lines.
    void Collect();
    // "Card k" for a card type without a name.
    static std::string CardLabel(int K);
    std::vector<std::string> TextLines() const;
    // REPORT1.DBF (one row) and "report.dbf" (a row per listed entry) beside the program.
    // The running totals are only read.
    void WriteA4Tables() const;
    // One sale's amount shared over its lines by their totals; the last line takes what is
    // left, so the shares add up to Amount to the cent.
    static std::vector<Currency> Shares(Currency Amount, const std::vector<Currency>& LineTotals);
};

// ------------------------------------------------------------------------ vouchers, owing

// The unused-voucher list from the reply lines of VOUCHER¦UNUSED; EZelGeneralError
// "Malformed server response" without a data block.
std::vector<std::string> UnusedVoucherLines(const std::vector<std::string>& Reply);

struct TOwingOptions {
    std::string Customer;   // blank: every customer
    bool Itemise = false;
    bool A4 = false;        // "report.dbf" rows instead of the text
};

// The owing invoices as text lines; with A4, the rows are written to "report.dbf" and the
// returned lines are empty.
std::vector<std::string> InvoicesOwingLines(const TOwingOptions& Options);
