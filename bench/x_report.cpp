// The X report of a year of trading: report 2 ("DURING DAY X": every section with the
// ratio column, and the item section by department) over a store of 100,000 items with
// 365 days of 200 sales each posted through the sale engine (mkstore --sales-days),
// against a bare sequential read of the running totals and the item table, the columns the
// report reads, in the same run. The two alternate in rounds (which goes first alternates
// too); prints the minimum, median and maximum of the per-round ratios and "ratio: N", the
// median. The store is built once under the build folder, with the generator's rate
// printed, and reused while the options match.
// Usage: bench_x_report [--items N] [--sales-days N] [--sales-per-day N] [--rounds N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchHub.h"
#include "YearStore.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfTable.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

struct TOptions : TYearStoreOptions {
    int Rounds = 7;
};

// The data module and posting globals of a terminal signed on as clerk 1, with a printer
// whose lines go into a list (the preview's output "S").
class TBench {
public:
    explicit TBench(const std::string& data) {
        FHub = std::make_unique<TPosGlobals>();
        PosGlobals = FHub.get();
        QuietHub(*FHub, data);
        FHub->TerminalID = "001";
        FDM = std::make_unique<TDM>();
        DM = FDM.get();
        DM->OnGetStoreNumber = [] { return std::string("100"); };
        DM->SetDataPath(data);
        FCalc = std::make_unique<TCalc>();
        Calc = FCalc.get();
        CalcLinks.NextTransNo = [this](bool) { return PadLeft(std::to_string(++FNumber), 9); };
        CalcLinks.StoreNumber = [] { return std::string("100"); };
        CalcLinks.ClerkNumber = [] { return std::string("1"); };
        FPrinter.CaptureList = &FLines;
    }
    ~TBench() {
        CalcLinks = TCalcLinks{};
        Calc = nullptr;
        FCalc.reset();
        DM = nullptr;
        FDM.reset();
        PosGlobals = nullptr;
        FHub.reset();
    }

    size_t Report() {
        FLines.clear();
        TZelEndOfDay run(FPrinter, false);
        run.RunReport(2);
        return FLines.size();
    }

    // Every record of the running totals and the item table, the columns the report reads.
    Currency Bare() {
        Currency sum;
        {
            TDbfTable t;
            t.SetDatabaseName(DM->tTrSum.DatabaseName());
            t.SetTableName(DM->tTrSum.TableName());
            t.SetReadOnly(true);
            t.Open();
            TDbfField &categ = t.FieldByName("CATEG"), &numbr = t.FieldByName("NUMBR"), &descrip = t.FieldByName("DESCRIP");
            TDbfField &q = t.FieldByName("QYES"), &d = t.FieldByName("DYES"), &g = t.FieldByName("GSTYES");
            for (t.First(); !t.Eof(); t.Next()) {
                FSink += categ.AsString().size() + numbr.AsString().size() + descrip.AsString().size();
                sum += q.AsCurrency() + d.AsCurrency() + g.AsCurrency();
            }
        }
        TDbfTable t;
        t.SetDatabaseName(DM->tPLU_.DatabaseName());
        t.SetTableName(DM->tPLU_.TableName());
        t.SetReadOnly(true);
        t.Open();
        TDbfField &code = t.FieldByName("PLU_NUM"), &caption = t.FieldByName("CAPTION"), &dept = t.FieldByName("DEPT");
        TDbfField &q = t.FieldByName("QSALEP_YES"), &d = t.FieldByName("DSALEP_YES"), &status = t.FieldByName("PSTATUS");
        for (t.First(); !t.Eof(); t.Next()) {
            FSink += code.AsString().size() + caption.AsString().size() + dept.AsString().size() + status.AsString().size();
            sum += q.AsCurrency() + d.AsCurrency();
        }
        return sum;
    }
    size_t Sink() const { return FSink; }

private:
    std::unique_ptr<TPosGlobals> FHub;
    std::unique_ptr<TDM> FDM;
    std::unique_ptr<TCalc> FCalc;
    TPosPrinter FPrinter;
    TPosPrinter::TLines FLines;
    long FNumber = 900000000;
    size_t FSink = 0;
};

} // namespace

int main(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        auto value = [&](int& into) {
            if (i + 1 < argc) into = std::atoi(argv[++i]);
        };
        if (!std::strcmp(argv[i], "--items")) value(o.Items);
        else if (!std::strcmp(argv[i], "--sales-days")) value(o.Days);
        else if (!std::strcmp(argv[i], "--sales-per-day")) value(o.PerDay);
        else if (!std::strcmp(argv[i], "--rounds")) value(o.Rounds);
        else {
            std::fprintf(stderr, "usage: bench_x_report [--items N] [--sales-days N] [--sales-per-day N] [--rounds N]\n");
            return 2;
        }
    }
    o.Rounds = std::max(o.Rounds, 7);
    const fs::path dir = fs::path(POS_BINARY_DIR) / "bench-stores" / "x_report";
    fs::create_directories(dir / "terminal");
    fs::create_directories(dir / "common");
    ::setenv("POS_TERMINAL_DIR", (dir / "terminal").c_str(), 1);
    ::setenv("POS_COMMON_DATA", (dir / "common").c_str(), 1);
    try {
        const std::string data = YearStore(dir, o);
        TBench bench(data);
        const size_t lines = bench.Report();   // warms the page cache for both sides
        bench.Bare();
        std::vector<double> ratios;
        double report = 0, bare = 0;
        for (int round = 0; round < o.Rounds; ++round) {
            double a = 0, b = 0;
            auto timeReport = [&] {
                const auto t = Clock::now();
                bench.Report();
                a = Seconds(t);
            };
            auto timeBare = [&] {
                const auto t = Clock::now();
                bench.Bare();
                b = Seconds(t);
            };
            if (round % 2 == 0) {
                timeReport();
                timeBare();
            } else {
                timeBare();
                timeReport();
            }
            report += a;
            bare += b;
            ratios.push_back(a / b);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("X report: %.1f ms, bare read: %.1f ms (%zu lines printed, %d rounds, %zu)\n", report / o.Rounds * 1e3,
                    bare / o.Rounds * 1e3, lines, o.Rounds, bench.Sink() % 10);
        std::printf("per-round ratio: min %.2f, median %.2f, max %.2f\n", ratios.front(), ratios[ratios.size() / 2],
                    ratios.back());
        std::printf("ratio: %.2f\n", ratios[ratios.size() / 2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_x_report: %s\n", e.what());
        return 1;
    }
    return 0;
}
