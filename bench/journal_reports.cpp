// Three back-office reports over the sales journal of 45 days of trading (mkstore
// --sales-days 45 on two terminals, on 1,000 items: a store of its own), each
// against a bare read of the records it must look at:
// (a) the payout report over the last 30 days (every record of the journal looked at: it
//     has no date index to narrow it) against the whole journal read raw in 64 KB blocks,
//     the columns the report reads sliced at their offsets;
// (b) the clerk tender month chart of the last day's month against that month's records,
//     found by halving, read raw in blocks, their columns sliced;
// (c) the journal print of the last day (no items) against that day's records, likewise.
// Paired rounds (PairedRatio.h); "ratio: N" for each (goal: at most 5), the same pairs by
// CPU time as info.
// Usage: bench_journal_reports [--sales-days N] [--sales-per-day N] [--rounds N]
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BareDbf.h"
#include "BenchHub.h"
#include "PairedRatio.h"
#include "YearStore.h"
#include "bpl/reports/ZelBestWorst.h"
#include "bpl/reports/ZelPayoutReport.h"
#include "bpl/reports/ZelShiftSnapshot.h"
#include "bpl/settings/zelCards.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"

namespace {

namespace fs = std::filesystem;

TDateTime LastDay(const std::string& Data) {
    TDbfTable t;
    t.SetDatabaseName(Data);
    t.SetTableName("POSHEAD.DBF");
    t.SetReadOnly(true);
    t.Open();
    TDateTime last;
    for (t.First(); !t.Eof(); t.Next()) last = std::max(last, DateOf(t.FieldByName("INVDATE").AsDateTime()));
    return last;
}

void Measure(const char* What, const std::function<void()>& Report, const std::function<void()>& Bare, int Rounds) {
    Report();
    Bare();
    const TPairedRatio wall = PairedRatio(What, Report, Bare, Rounds);
    const TPairedRatio cpu = PairedRatio((std::string(What) + ", CPU time").c_str(), Report, Bare, Rounds, {}, 1, true);
    std::printf("info: %.2f by CPU time\n", cpu.Median);
    std::printf("ratio: %.2f (%s)\n", wall.Median, What);
}

}  // namespace

int main(int argc, char** argv) {
    TYearOptions o;
    o.Items = 1000;   // the journal is what is measured; the items only feed the sales
    o.Days = 45;
    int rounds = 7;
    if (!IntOptions(argc, argv, {{"--sales-days", &o.Days}, {"--sales-per-day", &o.PerDay}, {"--rounds", &rounds}},
                    "bench_journal_reports [--sales-days N] [--sales-per-day N] [--rounds N]"))
        return 2;
    const fs::path dir = BenchFolder("shift_report" + YearSuffix(o));
    try {
        const std::string data = YearStore(dir, o);
        const TDateTime today = LastDay(data);
        TClock::SetFixed(TDateTime(today.Value + 23.0 / 24));
        TPosGlobals hub;
        QuietTerminal(hub, data);
        hub.OnSendQuery = [](TRxTx&, int) { return false; };   // no store server: the clerks' names are read here
        TDM dm;
        UseDataModule(dm, data);
        SetupLinks.StoreNumber = [] { return std::string("100"); };   // the journal's store
        const std::string day = FormatDateTime("yyyymmdd", today);
        std::printf("the last day %s\n", FormatShortDate(today).c_str());

        size_t payoutLines = 0;
        auto payout = [&] {
            TPayoutReport r;
            r.FromDate = TDateTime(today.Value - 29);
            r.ToDate = today;
            payoutLines = r.Build().size();
        };
        TBareJournal barePayout(data, {"TR_TYPE", "INVDATE", "CLERK", "COMMENT", "CASH_AMT", "TRN_TIME"});
        size_t all = 0;
        Measure("(a) payout report over 30 days against a bare read of the journal", payout,
                [&] { all = barePayout.ReadFrom(""); }, rounds);
        std::printf("%zu records, %zu lines\n", all, payoutLines);

        TClerkTender chart;
        chart.ShowMonth(today);
        std::vector<std::string> chartColumns = {"INVDATE", "CLERK", "TR_TYPE", "CASH_AMT", "CHANGE_AMT", "CASHOUT"};
        for (int n = 1; n <= 6; ++n) chartColumns.push_back("CCARD" + std::to_string(n) + "_AMT");
        TBareJournal bareChart(data, chartColumns);
        const std::string monthStart = FormatDateTime("yyyymmdd", chart.First);
        size_t month = 0;
        Measure("(b) clerk tender month chart against a bare read of the month", [&] { chart.Load("1"); },
                [&] { month = bareChart.ReadFrom(monthStart); }, rounds);
        std::printf("%zu records in the month\n", month);

        TJournalPrintOptions print;
        print.Start = print.End = today;
        size_t printLines = 0;
        std::vector<std::string> printColumns = {"TERMINAL", "INVDATE", "TRN_TIME", "NUMBER", "CLERK", "SALE_ID",
                                                 "TR_TYPE",  "STORNUM", "CASH_AMT", "CHQ_AMT", "FS_AMT",  "VOUCH_AMT"};
        for (int n = 1; n <= 6; ++n) printColumns.push_back("CCARD" + std::to_string(n) + "_AMT");
        TBareJournal barePrint(data, printColumns);
        size_t todays = 0;
        Measure("(c) journal print of a day against a bare read of the day", [&] { printLines = JournalPrintLines(print).size(); },
                [&] { todays = barePrint.ReadFrom(day); }, rounds);
        std::printf("%zu records today, %zu lines (%zu)\n", todays, printLines,
                    (barePayout.Sink() + bareChart.Sink() + barePrint.Sink()) % 10);
        SetupLinks = TSetupLinks{};
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_journal_reports: %s\n", e.what());
        return 1;
    }
    return 0;
}
