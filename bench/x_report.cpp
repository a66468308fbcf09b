// The X report of a year of trading: report 2 ("DURING DAY X": every section with the
// ratio column, and the item section by department) over a store of 100,000 items with
// 365 days of 200 sales each posted through the sale engine (mkstore --sales-days) and
// 3,000 shoppers with balances, against the bare floor in the same run: the running
// totals, the item table and the shoppers read with pread in 64 KB blocks, the columns the report reads sliced at the header's offsets, the
// same printed bytes written and as many syncs made as the report makes (the posting that
// records it in the journal, counted in the run). Paired rounds (PairedRatio.h); "ratio: N", the median. The store is built once under the build folder, with the generator's rate
// printed, and reused while the options match.
// Usage: bench_x_report [--items N] [--sales-days N] [--sales-per-day N] [--rounds N] [--members N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BareDbf.h"
#include "BenchTerminal.h"
#include "PairedRatio.h"
#include "SyncCount.h"
#include "YearStore.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"
#include "mkstore/MkSales.h"
#include "mkstore/MkStore.h"

namespace {

namespace fs = std::filesystem;


struct TOptions : TYearOptions {
    int Rounds = 7;
    int Members = 3000;
};

// The store's shoppers made up to Count, each with a balance in dollars and points, added
// through the module so their indexes hold them (the report sums every row).
void AddShoppers(int Count) {
    TDMTable& t = DM->tTracker;
    t.Open();
    const int have = static_cast<int>(t.RecordCount());
    for (int i = have; i < Count; ++i)
        DM->AppendRecord(t, {"ACCOUNTNUM", "SURNAME", "CLUB", "DOLLAVAIL", "TTL_PU_AMT"},
                         {std::to_string(5001 + i), std::string("Shopper"), std::string("VIP"),
                          Currency::FromRaw((i % 997) * 100), Currency::FromRaw((i % 331) * 37)});
    t.Close();
}

// A terminal over the year store.
class TBench : public TBenchTerminal {
public:
    explicit TBench(const std::string& data) : TBenchTerminal(data) {}

    size_t Report() {
        Lines.clear();
        TZelEndOfDay run(Printer, false);
        run.RunReport(2);
        return Lines.size();
    }

    // The floor: every record of the running totals and the item table read raw in 64 KB
    // blocks, the columns the report reads sliced at their offsets, and the report's own
    // printed bytes copied out.
    int64_t Bare() {
        int64_t sum = 0;
        {
            TBareDbf t(FTotalsPath);
            const auto &categ = t.Field("CATEG"), &numbr = t.Field("NUMBR"), &descrip = t.Field("DESCRIP");
            const auto &q = t.Field("QYES"), &d = t.Field("DYES"), &g = t.Field("GSTYES");
            t.Scan([&](const char* r, uint32_t) {
                FSink += BareText(r, categ).size() + BareText(r, numbr).size() + BareText(r, descrip).size();
                sum += BareNumber(r, q) + BareNumber(r, d) + BareNumber(r, g);
            });
        }
        {
            TBareDbf t(FTrackerPath);
            const auto &dollars = t.Field("DOLLAVAIL"), &points = t.Field("TTL_PU_AMT");
            t.Scan([&](const char* r, uint32_t) { sum += BareNumber(r, dollars) + BareNumber(r, points); });
        }
        TBareDbf t(FItemsPath);
        const auto &code = t.Field("PLU_NUM"), &caption = t.Field("CAPTION"), &dept = t.Field("DEPT");
        const auto &q = t.Field("QSALEP_YES"), &d = t.Field("DSALEP_YES"), &status = t.Field("PSTATUS");
        t.Scan([&](const char* r, uint32_t) {
            FSink += BareText(r, code).size() + BareText(r, caption).size() + BareText(r, dept).size() +
                     BareText(r, status).size();
            sum += BareNumber(r, q) + BareNumber(r, d);
        });
        std::string out;
        for (const std::string& l : FPrinted) BareWrite(out, l);
        const int fd = ::open(FOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        FSink += ::write(fd, out.data(), out.size());
        for (int i = 0; i < FSyncs; ++i) ::fdatasync(fd);
        ::close(fd);
        return sum;
    }
    // What the report printed, for the floor to write the same bytes.
    void KeepPrinted(int Syncs) {
        FSyncs = Syncs;
        FPrinted = Lines;
        FTotalsPath = DM->tTrSum.FullPath();
        FItemsPath = DM->tPLU_.FullPath();
        FTrackerPath = DM->tTracker.FullPath();
        FOutPath = FItemsPath + ".bare.txt";
    }
    size_t Sink() const { return FSink; }

private:
    size_t FSink = 0;
    int FSyncs = 0;
    std::vector<std::string> FPrinted;
    std::string FTotalsPath, FItemsPath, FTrackerPath, FOutPath;
};

} // namespace

int main(int argc, char** argv) {
    TOptions o;
    if (!IntOptions(argc, argv,
                    {{"--items", &o.Items}, {"--sales-days", &o.Days}, {"--sales-per-day", &o.PerDay}, {"--rounds", &o.Rounds},
                     {"--members", &o.Members}},
                    "bench_x_report [--items N] [--sales-days N] [--sales-per-day N] [--rounds N] [--members N]"))
        return 2;
    o.Rounds = std::max(o.Rounds, 7);
    const fs::path dir = BenchFolder("x_report");
    try {
        const std::string data = YearStore(dir, o);
        TBench bench(data);
        AddShoppers(o.Members);
        gCountingSyncs = true;
        const size_t lines = bench.Report();   // warms the page cache for both sides
        gCountingSyncs = false;
        bench.KeepPrinted(gSyncs);
        bench.Bare();
        const TPairedRatio p = PairedRatio(
            "X report against a bare block read of the running totals and the items, and its printed bytes",
            [&] { bench.Report(); }, [&] { bench.Bare(); }, o.Rounds);
        std::printf("%zu lines printed, %d items, %d shoppers, %d syncs (%zu)\n", lines, o.Items, o.Members, gSyncs,
                    bench.Sink() % 10);
        std::printf("ratio: %.2f\n", p.Median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_x_report: %s\n", e.what());
        return 1;
    }
    return 0;
}
