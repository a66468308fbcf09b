// The daily Z and the date-to-date report against the bare table work they cannot avoid,
// each in paired rounds on a fresh copy of its store (the copy is not timed):
// (a) the daily Z on 100,000 items after a day of trading (its cost is the item and stock
//     roll) against a bare read of every item with a lock, write and unlock of each sold
//     item and stock record;
// (b) the daily Z on a store holding a year of history (each generated day closed by its
//     Z, then one more day of trading), from RunReport to its last history row, against a
//     bare read of the running totals and the items plus bare appends of as many history
//     rows as the Z writes: the Z must not slow down as the history grows;
// (c) the date-to-date report over that year against a bare read of the same Trssa and
//     Plusa rows.
// Each prints its paired ratios and "ratio: N" (the median). The stores are built once
// under the build folder and reused while the options match.
// Usage: bench_z_close [--items N] [--year-items N] [--year-days N] [--year-per-day N] [--rounds N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchStore.h"
#include "BenchTerminal.h"
#include "PairedRatio.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfAliases.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkSales.h"
#include "mkstore/MkStore.h"

namespace {

namespace fs = std::filesystem;

struct TOptions {
    int Items = 100000, DayPerDay = 200;
    int YearItems = 2000, YearDays = 365, YearPerDay = 100;
    int Rounds = 7;
};

void Posted(const mkstore::TSalesResult& r) {
    std::printf("%d sales posted in %.0f s, %d days closed by a Z\n", r.Sales, r.Seconds, r.Zs);
}

mkstore::TSalesOptions Sales(int Days, int PerDay, unsigned Seed, bool WithZ) {
    mkstore::TSalesOptions s;
    s.Days = Days;
    s.PerDay = PerDay;
    s.Seed = Seed;
    s.WithZ = WithZ;
    s.TermIds = {"001", "002"};
    s.Tell = [](const std::string& t) { std::fprintf(stderr, "sale engine: %s\n", t.c_str()); };
    return s;
}

// Items and one day of trading, not closed.
std::string DayStore(const fs::path& dir, const TOptions& o) {
    const std::string stamp = "items " + std::to_string(o.Items) + " days 1 per-day " + std::to_string(o.DayPerDay) + " seed 1\n";
    return BenchStore(dir, stamp, [&o](const std::string& work) {
        mkstore::TOptions store;
        store.Items = o.Items;
        store.AliasFile = "-";
        mkstore::MakeStore(work, store);
        TDbfAliases::Instance().Set("DEBTORSPATH", work);   // the store's own debtors
        Posted(mkstore::PostSales(work, Sales(1, o.DayPerDay, 1, false)));
    });
}

// A year of trading, each day closed by its Z, and one more day of trading left open.
std::string YearStore(const fs::path& dir, const TOptions& o) {
    const std::string stamp = "items " + std::to_string(o.YearItems) + " days " + std::to_string(o.YearDays) +
                              " per-day " + std::to_string(o.YearPerDay) + " with-z seed 1, then a day open\n";
    return BenchStore(dir, stamp, [&o](const std::string& work) {
        mkstore::TOptions store;
        store.Items = o.YearItems;
        store.AliasFile = "-";
        mkstore::MakeStore(work, store);
        TDbfAliases::Instance().Set("DEBTORSPATH", work);
        Posted(mkstore::PostSales(work, Sales(o.YearDays, o.YearPerDay, 1, true)));
        Posted(mkstore::PostSales(work, Sales(1, o.YearPerDay, 2, false)));
    });
}

class TTerminal : public TBenchTerminal {
public:
    explicit TTerminal(const std::string& Data) : TBenchTerminal(Data) {}
    void DailyZ() {
        TZelEndOfDay run(Printer, false);
        run.RunReport(1);
    }
    void DateToDate(TDateTime From, TDateTime To) {
        TZelEndOfDay run(Printer, false);
        run.DateToDate(From, To);
    }
};

// A fresh copy of the store for each side of a round, with a terminal over it.
struct TFresh {
    std::string From, To;
    std::unique_ptr<TTerminal> Term;
    void operator()() {
        Term.reset();
        std::error_code ec;
        fs::remove_all(To, ec);
        fs::copy(From, To, fs::copy_options::recursive);
        Term = std::make_unique<TTerminal>(To);
    }
};

TDbfTable& Opened(TDbfTable& T, const std::string& Folder, const std::string& Name, bool ReadOnly) {
    T.SetDatabaseName(Folder);
    T.SetTableName(Name);
    T.SetReadOnly(ReadOnly);
    T.Open();
    return T;
}

size_t gSink = 0;

// Every record of a table read, the named columns summed; with Zero, a record with any of
// them not 0 is locked, set to 0 and unlocked.
void ReadAndZero(const std::string& Folder, const std::string& Name, const std::vector<std::string>& Columns,
                 bool Zero) {
    TDbfTable t;
    Opened(t, Folder, Name, !Zero);
    std::vector<TDbfField*> f;
    for (const std::string& c : Columns) f.push_back(&t.FieldByName(c));
    for (t.First(); !t.Eof(); t.Next()) {
        bool any = false;
        for (TDbfField* x : f) any = any || !x->AsCurrency().IsZero();
        gSink += t.RecNo();
        if (!any || !Zero) continue;
        const uint32_t rec = t.RecNo();
        if (!t.RLock(rec, 1, 0)) continue;
        t.Edit();
        for (TDbfField* x : f) x->SetAsCurrency(Currency());
        t.Post();
        t.RUnlock(rec);
    }
    if (Zero) t.Flush();
    t.Close();
}

// Rows appended to a table with its index open, each a copy of its last record.
void AppendRows(const std::string& Folder, const std::string& Name, const std::string& Index, uint32_t Rows) {
    TDbfTable t;
    Opened(t, Folder, Name, false);
    NtxOpenIndex(t, Index);
    std::vector<std::string> values;
    t.Last();
    for (int i = 0; i < t.FieldCount(); ++i) values.push_back(t.Fields(i).AsString());
    for (uint32_t r = 0; r < Rows; ++r) {
        t.Append();
        for (int i = 0; i < static_cast<int>(values.size()); ++i) t.Fields(i).SetAsString(values[i]);
        t.Post();
    }
    t.Flush();
    t.Close();
}

uint32_t Records(const std::string& Folder, const std::string& Name) {
    TDbfTable t;
    Opened(t, Folder, Name, true);
    return t.RecordCount();
}

} // namespace

int main(int argc, char** argv) {
    TOptions o;
    if (!IntOptions(argc, argv,
                    {{"--items", &o.Items}, {"--year-items", &o.YearItems}, {"--year-days", &o.YearDays},
                     {"--year-per-day", &o.YearPerDay}, {"--rounds", &o.Rounds}},
                    "bench_z_close [--items N] [--year-items N] [--year-days N] [--year-per-day N] [--rounds N]"))
        return 2;
    const fs::path dir = BenchFolder("z_close");
    try {
        const std::string day = DayStore(dir / "day", o), year = YearStore(dir / "year", o);
        const std::string work = (dir / "work").string();
        TFresh fresh{day, work, nullptr};

        // (a) the roll of 100,000 items
        const TPairedRatio a = PairedRatio(
            "(a) daily Z on the items against a bare read, lock, write and unlock",
            [&] { fresh.Term->DailyZ(); },
            [&] {
                ReadAndZero(work, "PLU__100.DBF", {"QSALEP_YES", "DSALEP_YES", "DCOSTP_YES"}, true);
                ReadAndZero(work, "STOCK10_.DBF", {"QSALES_YES", "DSALES_YES", "DCOSTS_YES"}, true);
            },
            o.Rounds, [&fresh] { fresh(); });
        std::printf("ratio: %.2f\n", a.Median);

        // (b) the whole daily Z on a year of history: the rows it appends, counted once
        fresh.From = year;
        fresh();
        const uint32_t trssa = Records(work, "Trssa100.dbf"), plusa = Records(work, "Plusa100.dbf"),
                       stlog = Records(work, "Stlog10_.dbf");
        fresh.Term->DailyZ();
        const uint32_t newTrssa = Records(work, "Trssa100.dbf") - trssa, newPlusa = Records(work, "Plusa100.dbf") - plusa,
                       newStlog = Records(work, "Stlog10_.dbf") - stlog;
        std::printf("the Z appends %u running-total, %u item and %u stock history rows to %u, %u and %u\n", newTrssa,
                    newPlusa, newStlog, trssa, plusa, stlog);
        const TPairedRatio b = PairedRatio(
            "(b) daily Z on a year of history against a bare read and the bare appends",
            [&] { fresh.Term->DailyZ(); },
            [&] {
                ReadAndZero(work, "TRSUM100.DBF", {"QYES", "DYES", "GSTYES"}, false);
                ReadAndZero(work, "PLU__100.DBF", {"QSALEP_YES", "DSALEP_YES", "DCOSTP_YES"}, false);
                AppendRows(work, "Trssa100.dbf", "TRSSA100.NTX", newTrssa);
                AppendRows(work, "Plusa100.dbf", "PLUSA100.NTX", newPlusa);
                if (newStlog) AppendRows(work, "Stlog10_.dbf", "STLOG10_.NTX", newStlog);
            },
            o.Rounds, [&fresh] { fresh(); });
        std::printf("ratio: %.2f\n", b.Median);

        // (c) the date-to-date report over the year (it changes only its work tables and
        // one POSHEAD record, so one copy serves every round)
        fresh();
        const TDateTime today = DateOf(TClock::Now());
        const TDateTime from(today.Value - o.YearDays - 1);
        const TPairedRatio c = PairedRatio(
            "(c) date-to-date report over the year against a bare read of its history",
            [&] { fresh.Term->DateToDate(from, today); },
            [&] {
                ReadAndZero(work, "Trssa100.dbf", {"QYES", "DYES"}, false);
                ReadAndZero(work, "Plusa100.dbf", {"QSALEP_YES", "DSALEP_YES"}, false);
            },
            o.Rounds);
        std::printf("ratio: %.2f\n", c.Median);
        fresh.Term.reset();
        std::printf("(%zu)\n", gSink % 10);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_z_close: %s\n", e.what());
        return 1;
    }
    return 0;
}
