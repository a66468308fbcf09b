#pragma once
// The shift scan: what this terminal took since its last shift Z, read from the sales
// journal (POSHEAD) into one statistics element per drawer, or, for the snapshot, what
// every terminal took today. The shift X and Z reports and the snapshot build on it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bpl/shell/ZelMiscFuncs.h"
#include "common/Currency.h"
#include "common/DateTime.h"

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
    // Maps the current POSHEAD record to an element; may add to Names.
    using TIndexFunction = std::function<size_t(std::vector<std::string>& Names)>;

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
    static size_t DrawerIndex(std::vector<std::string>& Names);

private:
    void Position(bool TodayAllTerminals);
    void AccumulateShiftRecord(const TIndexFunction& IndexFunction, bool TodayAllTerminals);
    void NextShiftRecord(bool TodayAllTerminals);
    void SkipDayReports(bool TodayAllTerminals);
    std::string FStore, FTerminal;   // this store and terminal, trimmed, read once a scan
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
