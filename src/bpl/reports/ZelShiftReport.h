#pragma once
// The shift scan: what this terminal took since its last shift Z, read from the sales
// journal (POSHEAD) into one statistics element per drawer, or, for the snapshot, what
// every terminal took today. The shift X and Z reports and the snapshot build on it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bpl/data/ZelCashKept.h"
#include "bpl/shell/ZelMiscFuncs.h"
#include "common/Currency.h"
#include "common/DateTime.h"

class TDbfRecord;
class TPosPrinter;

// The amounts of TStatInfo::A the scan fills.
enum TShiftAmount : size_t {
    saNetSales,
    saCash,
    saCharge,
    saCheque,
    saCancelled,
    saVoided,
    saFSSales,
    saVouchers,
    saCashOut,
    saPaidOut,
    saFSDeposits,
    saDebtorPayments,
};

class TShiftScan {
public:
    // Maps a POSHEAD record to an element; may add to Names.
    using TIndexFunction = std::function<size_t(std::vector<std::string>& Names, const TDbfRecord& Record)>;

    std::vector<TStatInfo> Data;
    std::vector<std::string> Names;
    // The first and last transaction numbers the scan covered, and the date of the last
    // shift Z ("N/A" when none).
    std::string FromNumber, ToNumber, LastDate;
    // The print form's date page, asked when the last shift Z is no longer in the
    // journal; a zero date: none chosen.
    std::function<TDateTime()> AskDate;

    // The per-terminal keys of the "Reports" section.
    static std::string KeyLastTrans();
    static std::string KeyLastDate();
    static std::string KeyShiftNo();

    void GatherShiftData(const TIndexFunction& IndexFunction, bool TodayAllTerminals);
    // The element of a record is the position of its DRAWER text, added when new.
    static size_t DrawerIndex(std::vector<std::string>& Names, const TDbfRecord& Record);

private:
    // Where the scan starts: in record order from a record (read in blocks), or in the
    // number index's order from where the journal stands (a day's start found on it).
    struct TStart {
        bool InRecordOrder = true;
        uint32_t From = 0;   // 0: nothing to scan
        bool Seeking = false;
        // Set: the records dated on or after it, found by their date, in record order. A
        // record's number says when it was first taken, not when it was written (a
        // redone layby keeps its number), so no walk by number finds a day's records.
        TDateTime Since;
    };
    TStart Position(bool TodayAllTerminals);
    // DrawerIndex with the DRAWER column already found.
    static size_t DrawerAt(std::vector<std::string>& Names, const TDbfRecord& Record, int Column);
    // One record of the scan's order: a shift record of this terminal and store is added
    // up; after one, the scan looks for this terminal's next record and passes over day
    // reports, their numbers still extending the range.
    void Feed(const TIndexFunction& IndexFunction, bool TodayAllTerminals, const TDbfRecord& Record);
    std::string FStore, FTerminal;   // this store and terminal, trimmed, read once a scan
    bool FSeeking = false;
    std::vector<int> FColumns;       // the scan's columns on the journal, looked up once a scan
    std::optional<TCashColumns> FCash;
};

// What the shift report asks of the screens.
struct TShiftReportLinks {
    // The cash-up count (modal); false when cancelled.
    std::function<bool(Currency& Counted)> Cashup;
    // The names of the open sales or tables (the tables screen's list).
    std::function<std::vector<std::string>()> OpenSaleNames;
    // The print form's date page.
    std::function<TDateTime()> AskDate;
};

// The shift X or Z report of this terminal on the receipt printer, and its SHX or SHZ
// journal record. A shift Z moves the start of the next shift; neither touches the
// running totals.
class TShiftReport {
public:
    explicit TShiftReport(TPosPrinter& Printer) : FPrinter(Printer) {}
    TShiftReportLinks Links;

    // EAbort when the count is cancelled or no transaction number is to be had: then
    // nothing is printed or written.
    void PrintShiftReport();
    void PrintStatBlock(const TStatInfo& Info);
    void PrintShiftAmount(const std::string& Label, Currency Amount);

private:
    void PrintOpenSales();
    TPosPrinter& FPrinter;
    std::optional<bool> FZeroSkip;   // zero amounts left out: read once a run
};
