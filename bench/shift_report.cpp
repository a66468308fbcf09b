// The shift X report and the 30-day cash/card report over a year of trading (mkstore
// --sales-days 365 --sales-per-day 200 on two terminals, 100,000 items: the store of
// bench_bestworst_range), the last shift Z of terminal 001
// being its last record of yesterday. The shift X: the journal scan from that record and
// the stat blocks of every drawer, against a bare read of today's journal records (the
// journal found from today by halving, read raw in 64 KB blocks, the columns the scan reads
// sliced at their offsets). The cash/card report against the same bare read of the last
// 30 days' records. Paired rounds (PairedRatio.h); "ratio: N" for each (goal: at most 5).
// The transaction number from the store server and the record appended are left out: they
// do not grow with the journal.
// Usage: bench_shift_report [--sales-days N] [--sales-per-day N] [--rounds N]
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BareDbf.h"
#include "BenchHub.h"
#include "PairedRatio.h"
#include "YearStore.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelClerkReport.h"
#include "bpl/reports/ZelShiftReport.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/zelCards.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> ScanColumns() {
    std::vector<std::string> c = {"TERMINAL", "STORNUM", "NUMBER",  "TR_TYPE", "INVTOTAL", "VOUCHSOLD", "DOL_DISC",
                                  "CASH_AMT", "CHANGE_AMT", "CASHOUT", "CHQ_AMT", "FS_AMT", "VOUCH_AMT", "DRAWER",
                                  "CUSTMA_AMT"};
    for (int n = 1; n <= 6; ++n) c.push_back("CCARD" + std::to_string(n) + "_AMT");
    for (int n = 1; n <= 9; ++n) c.push_back("CUSTM" + std::to_string(n) + "_AMT");
    return c;
}

// The last day of the journal, and the last record of terminal 001 the day before it.
void LastShiftZ(const std::string& Data, TDateTime& Today, std::string& Number) {
    TDbfTable t;
    t.SetDatabaseName(Data);
    t.SetTableName("POSHEAD.DBF");
    t.SetReadOnly(true);
    t.Open();
    Today = TDateTime();
    for (t.First(); !t.Eof(); t.Next()) Today = std::max(Today, DateOf(t.FieldByName("INVDATE").AsDateTime()));
    for (t.First(); !t.Eof(); t.Next())
        if (DateOf(t.FieldByName("INVDATE").AsDateTime()).Value == Today.Value - 1 &&
            dbfvalue::Trim(t.FieldByName("TERMINAL").AsString()) == "001")
            Number = t.FieldByName("NUMBER").AsString();
}

}  // namespace

int main(int argc, char** argv) {
    TYearOptions o;   // the store of best/worst: a year of sales is made once for both
    int rounds = 7;
    if (!IntOptions(argc, argv, {{"--sales-days", &o.Days}, {"--sales-per-day", &o.PerDay}, {"--rounds", &rounds}},
                    "bench_shift_report [--sales-days N] [--sales-per-day N] [--rounds N]"))
        return 2;
    const fs::path dir = BenchFolder("x_report" + YearSuffix(o));
    try {
        const std::string data = YearStore(dir, o);
        TDateTime today;
        std::string lastZ;
        LastShiftZ(data, today, lastZ);
        TClock::SetFixed(TDateTime(today.Value + 23.0 / 24));
        TPosGlobals hub;
        QuietTerminal(hub, data);
        TDM dm;
        UseDataModule(dm, data);
        SetupLinks.StoreNumber = [] { return std::string("100"); };   // the running totals' store
        Ini->WriteString("Reports", TShiftScan::KeyLastTrans(), lastZ);
        Ini->WriteString("Reports", TShiftScan::KeyLastDate(), FormatDateTime("dd/mm/yyyy", TDateTime(today.Value - 1)));

        TPosPrinter printer;
        TPosPrinter::TLines lines;
        printer.CaptureList = &lines;
        size_t drawers = 0;
        auto shiftX = [&] {
            lines.clear();
            TShiftScan scan;
            scan.GatherShiftData(TShiftScan::DrawerIndex, false);
            TShiftReport report(printer);
            for (const TStatInfo& e : scan.Data) report.PrintStatBlock(e);
            drawers = scan.Data.size();
        };
        TBareJournal bare(data, ScanColumns());
        size_t todays = 0;
        const std::string todayStored = DateToDbf(today), monthStored = DateToDbf(TDateTime(today.Value - 29));
        auto bareToday = [&] { todays = bare.ReadFrom(todayStored); };

        size_t cashLines = 0;
        auto cashCards = [&] {
            TClerkReport r;
            cashLines = r.CashCardReport().size();
        };
        std::vector<std::string> cardColumns = {"INVDATE", "CLERK", "CASH_AMT", "CHANGE_AMT"};
        for (int n = 1; n <= 6; ++n) cardColumns.push_back("CCARD" + std::to_string(n) + "_AMT");
        TBareJournal bareCards(data, cardColumns);
        size_t month = 0;
        auto bareMonth = [&] { month = bareCards.ReadFrom(monthStored); };

        std::printf("today %s, the last shift Z %s\n", FormatShortDate(today).c_str(), lastZ.c_str());
        shiftX();
        bareToday();
        const TPairedRatio x = PairedRatio("shift X report against a bare read of today's records", shiftX, bareToday, rounds);
        std::printf("%zu records today, %zu drawers, %zu lines\n", todays, drawers, lines.size());
        const TPairedRatio xCpu = PairedRatio("shift X report, CPU time", shiftX, bareToday, rounds, {}, 1, true);
        std::printf("info: %.2f by CPU time\n", xCpu.Median);
        std::printf("ratio: %.2f\n", x.Median);
        cashCards();
        bareMonth();
        const TPairedRatio c =
            PairedRatio("30-day cash/card report against a bare read of those days", cashCards, bareMonth, rounds);
        std::printf("%zu records in 30 days, %zu lines (%zu)\n", month, cashLines, (bare.Sink() + bareCards.Sink()) % 10);
        const TPairedRatio cCpu = PairedRatio("30-day cash/card report, CPU time", cashCards, bareMonth, rounds, {}, 1, true);
        std::printf("info: %.2f by CPU time\n", cCpu.Median);
        std::printf("ratio: %.2f (the 30-day cash/card report against its floor)\n", c.Median);
        SetupLinks = TSetupLinks{};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_shift_report: %s\n", e.what());
        return 1;
    }
    return 0;
}
