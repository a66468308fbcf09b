// The X report of a year of trading: report 2 ("DURING DAY X": every section with the
// ratio column, and the item section by department) over a store of 100,000 items with
// 365 days of 200 sales each posted through the sale engine (mkstore --sales-days),
// against a bare sequential read of the running totals and the item table, the columns the
// report reads, in the same run. The two alternate in rounds (which goes first alternates
// too); prints the minimum, median and maximum of the per-round ratios and "ratio: N", the
// median. The store is built once under the build folder, with the generator's rate
// printed, and reused while the options match.
// Usage: bench_x_report [--items N] [--sales-days N] [--sales-per-day N] [--rounds N]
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

#include "BenchTerminal.h"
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
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

struct TOptions : TYearOptions {
    int Rounds = 7;
};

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
    size_t FSink = 0;
};

} // namespace

int main(int argc, char** argv) {
    TOptions o;
    if (!IntOptions(argc, argv,
                    {{"--items", &o.Items}, {"--sales-days", &o.Days}, {"--sales-per-day", &o.PerDay}, {"--rounds", &o.Rounds}},
                    "bench_x_report [--items N] [--sales-days N] [--sales-per-day N] [--rounds N]"))
        return 2;
    o.Rounds = std::max(o.Rounds, 7);
    const fs::path dir = BenchFolder("x_report");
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
