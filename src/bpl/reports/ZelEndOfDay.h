#pragma once
// TZelEndOfDay: the X report of a report definition (REPORTS.DBF record n) from the
// store's running totals (TRSUM<store>) and the item table, printed through the print
// form's receipt printer or written into the Crystal feed tables (REPORT1.DBF, one
// header row; REPORT.DBF, the section lines). A report whose XORZ is not "X" closes its
// period once the operator confirms the print (ZelZClose.cpp).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bpl/posting/ZelPostJournal.h"
#include "bpl/reports/ZelReportDefs.h"
#include "bpl/reports/ZelReportServices.h"
#include "common/Currency.h"
#include "common/DateTime.h"
#include "dbf/DbfTable.h"

class TPosPrinter;

// One history row of a daily Z (appended to TRSSA<store> by the Z close).
struct TtrssaItem {
    std::string CATEG, NUMBR, DESCRIP, TR_TIME, STORE, TERMINAL;
    Currency QYES, DYES;
    TDateTime TR_DATE;
};

class TZelEndOfDay : public TEndOfDay {
public:
    static constexpr const char* kRule = "----------------------------------------";   // 40

    TZelEndOfDay(TPosPrinter& Printer, bool Crystal);
    ~TZelEndOfDay() override;

    // Report n (1..5), X or Z. A record missing from REPORTS.DBF, or a Z without the row of
    // the report counters (RPCONSEC), is refused with a message and the silent abort.
    void RunReport(int ReportNo) override;
    void DateToDate(TDateTime Start, TDateTime End) override;

    // The text printed so far (the print form's preview), mailed at the end of the run.
    std::function<std::string()> PrintedText;
    // The start menu's backup, taken after a Z as Reports:WeeklyBackups says; its failures
    // (and its silent abort) are the backup's own and never the report's.
    std::function<void()> Backup;
    // The export page on its first tab, after a daily Z wrote its export file; the page
    // sends the file on by itself.
    std::function<void()> ShowExport;

    // --- the run state the sections use (set by RunReport; tests set it directly) ---
    TReportDef Def;
    bool Crystal = false;
    bool DailyZ = false;
    Currency Base;                          // period dollars of row 2/01
    std::vector<TtrssaItem> History;
    std::vector<std::string> GroupNames, GroupNumbers;   // departments or groups (ORDERBY 1, 2)
    int ReportNumber = 0;                   // this report's consecutive number
    // The lines of the sections cleared but not printed (a daily Z), and the items whose
    // record was in use elsewhere, closed by a later posting.
    std::vector<std::string> ClearedNotPrinted, ItemsClosedLater;
    // A record as the walk read it. The close takes off exactly these values, so a sale
    // another terminal posts after the walk stays in the period for the next Z.
    struct TSeenRow {
        uint32_t RecNo = 0;
        std::string Key;                    // the key field as stored
        std::string Categ, Descrip;         // running totals only
        std::vector<std::pair<std::string, Currency>> Values;
        Currency Value(const std::string& Column) const;
    };
    struct TWalked {
        std::vector<TSeenRow> Totals, Items, Stock, Ports;
        // What postings still under way (another terminal stopped between its steps) had
        // written to the running totals: left out with the rest of each such posting.
        std::vector<TSeenRow> HeldTotals;
        bool Taken = false, ItemsTaken = false;
    } Walked;
    // A running-total column of a Z's walk: the row's value without the postings under way.
    Currency PeriodValue(TDbfTable& T, const std::string& Column) const;
    // The period's item, stock and drawer-cash values of the walk, and the running totals'
    // amounts of postings under way (a Z only): read while no posting can end, every posting
    // under way left out of each table whole.
    void TakeItemValues();
    // The item record as the walk read it (no values: all 0 then); none before the walk
    // took the items.
    const TSeenRow* SeenItem(uint32_t RecNo) const;
    // The item columns the report's period zeroes.
    std::vector<std::string> ItemColumns() const;
    // The export file's lines of a daily Z (Options:Export; "|ZNO|" stands for the report
    // number until it is written), and its layout (Options:UseCsvReports).
    std::vector<std::string> ExportLines;
    bool Export = false, ExportCsv = false;

    // --- the Z close (ZelZClose.cpp) ---
    // The number of report n: CONSEC<n> of RPCONSEC + 1, or 1 after 99999; false (and 0)
    // when the table has no row.
    bool NextReportNumber(int ReportNo);
    // Asks whether the report printed; on Yes numbers it and closes its period as one
    // posting of the journal. 1 when confirmed, 0 when declared failed.
    int FinishZReport(int ReportNo, const std::string& TransNo);
    // The steps taking the period's columns of one category off (printed or always-cleared
    // sections only), and the cleared-not-printed lines.
    void ClearCategory(char Categ, bool Printed, bool AlwaysClear, std::vector<TPostStep>& Steps);
    // Whether the time section shows this row: the hour rows, or with timed sales the
    // per-sale rows (100 + the hour); the section holds both.
    static bool ShowsTimeRow(const std::string& Numbr);
    // The item and stock steps of the period, with the item history of a daily Z.
    void RollItemTotals(std::vector<TPostStep>& Steps);
    // The export file: its header, a running-total row, a section start, an item line.
    void StartExport();
    void ExportTotalRow();
    void ExportItem(const std::string& Code, const std::string& Caption, Currency Qty, Currency Dollars);
    // The export file's text: the lines with the report's number, and the fixed layout's end.
    std::string ExportText() const;
    // The export of the Z journalled beside the posting journal, before its close runs.
    void JournalExport(const std::string& TransNo);
    // "sales.ecr" of the data folder written (appended under its lock in the fixed layout),
    // copied into the journal folder; returns the copy's path.
    std::string WriteExport(const std::string& TransNo);
    // The export of a Z that a stop cut off, written once at the next start (after the
    // posting journal's resume); an export whose report never became a "Z" is dropped.
    static void ResumeExport();
    // The running-total columns the report's period zeroes.
    std::vector<std::string> PeriodColumns() const;

    // --- the date-to-date report (ZelDateToDate.cpp) ---
    // The running totals (RepTrSum) and item sales (RepPLU) of the daily Zs' history over
    // the range, printed as an X report; nothing is closed.
    void BuildWorkTables();
    // Positions the running-total work table on the row; false when it has none.
    bool FindWorkRow(const std::string& Categ, const std::string& Numbr);
    // Positions on the row, made when missing; a non-blank description replaces its own.
    bool OpenSection(const std::string& Categ, const std::string& Numbr, const std::string& Descrip);
    void PrintDateToDate();
    TDateTime RangeStart, RangeEnd;         // whole days

    // --- lines and sections ---
    // The row's description part and figures; adds to the section totals unless the
    // no-accumulate flag is set. No quantity: an amount line.
    std::string FormatLine(const std::string& Descrip, Currency Dollars, std::optional<Currency> Qty);
    // The ratio column's text and value.
    std::pair<std::string, Currency> RatioText(Currency Dollars, std::optional<Currency> Qty);
    void PrintLine(const std::string& Descrip, const std::string& ItemCode, Currency Dollars,
                   std::optional<Currency> Qty);
    void PrintAmountLine(const std::string& Descrip, Currency Dollars) { PrintLine(Descrip, "", Dollars, std::nullopt); }
    void PrintQtyLine(const std::string& Descrip, Currency Qty, Currency Dollars) { PrintLine(Descrip, "", Dollars, Qty); }
    // Reads the current TRSUM row with the columns of the suffix (YES, WTD, MTD, YTD).
    void LoadTotalRow(const std::string& Suffix);
    void LoadTotalRowForPeriod() { LoadTotalRow(Def.PeriodSuffix()); }
    void PrintTotalRow();
    // The rows of category Categ under the section's flags (Prefix: DPT, SALES ...).
    void PrintSection(char Categ, const std::string& Prefix, bool WithTotal);
    // Average sale and head spend, the shoppers' outstanding points and dollars.
    void PrintSalesExtras();
    void PrintItemSales();
    void PrintGroupHeading();
    // The negatives of every clerk since the previous Z (a daily Z only).
    void PrintClerkMinus();
    // Every section of a run in the report's order (TRSUM open and locked).
    void PrintSections();
    void PrintReportHeading(const std::string& TransNo, int ReportNo);
    // One line through the printer, only while the current section is printed.
    void WriteLine(const std::string& Text);

    // A read-only handle of the report's own on the module's table (the same file, code
    // page and folder), so a walk in record order leaves the module's cursor, index and
    // filter as the screens set them.
    static void OpenBeside(TDbfTable& Own, const TDbfTable& Of);

    // The current row.
    struct TRow {
        char Categ = 0;
        std::string Numbr, Descrip;
        Currency SaleCount, Qty, Dollars, Gst, Discount, Tip;
    } Row;

private:
    void ReadDefinition(int ReportNo);
    // The departments' or groups' names (ORDERBY 1, 2); OnOpenTotals: from the running totals
    // the run holds open.
    void LoadGroupNames(bool OnOpenTotals = false);
    void PrintGroupTotal();
    void PrintWorkSalesExtras();
    void AddWorkRows(TDbfTable& History, uint32_t From);
    void AddWorkItems(TDbfTable& History, uint32_t From);
    void AddCrystalRow(const std::string& Descrip, const std::string& ItemCode, Currency Dollars,
                       std::optional<Currency> Qty, Currency Ratio);
    void CloseTables();
    int QtyDecimals() const;
    int PluRatio() const;

    TPosPrinter& FPrinter;
    // An item line of the item section, read in file order and printed in key order.
    struct TItemLine {
        std::string Key, Code, RawCode, Caption, Group, OnHandText;
        uint32_t RecNo = 0;
        Currency Dollars, Qty, Cost, OnHand;
        bool Countdown = false, Export = false;
    };
    const TItemLine* FItem = nullptr;       // the item being printed (not the history's)
    bool FItemLines = false;                // quantities with their decimals
    int FItemDecimals = 2, FItemRatio = 0;  // the item section's settings (QtyDecimals, PluRatio)
    bool FPrinted = true, FSkipZero = false, FRatio = false, FNoAccumulate = false;
    Currency FSectionDollars, FSectionQty, FCostTotal, FGrandDollars, FGrandQty, FGrandProfit;
    std::string FHeading;                   // the item section's department or group
    std::string FCrystalGroup;
    TDbfTable FCrysHeader, FCrysLine;
    void CloseFeedTables();
    // The date-to-date work tables while that report runs (the sections read them).
    TDbfTable* FWork = nullptr;
    TDbfTable* FWorkItems = nullptr;
};

// The work table's file of the terminal folder made a fresh copy of the data folder's
// template; without a template the previous work table stays in use.
void PrepareWorkTable(const std::string& Name, const std::string& DataFolder, const std::string& TerminalFolder);
// The first record (natural order) dated on or after Start by a halving search over a
// table kept in date order; 0 when every row is older.
uint32_t FirstRecordFrom(TDbfTable& Table, const std::string& DateField, TDateTime Start);
