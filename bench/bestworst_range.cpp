// The best sellers of a date range over a year of trading (mkstore --sales-days 365
// --sales-per-day 200, posted through the sale engine), against a bare read of the same
// POSHEAD range on its date index and each sale's POSLINE rows on the number index, the
// columns the report reads, in the same run. The two alternate in rounds (which goes
// first alternates too); prints the minimum, median and maximum of the per-round ratios
// and "ratio: N", the median.
// Usage: bench_bestworst_range [--items N] [--sales-days N] [--sales-per-day N] [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTerminal.h"
#include "YearStore.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/reports/ZelBestWorst.h"
#include "dbf/NtxDbfIndex.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

struct TOptions : TYearOptions {
    int Rounds = 7;
};

const TDateTime kFrom = EncodeDate(2000, 1, 1), kTo = EncodeDate(2100, 1, 1);

class TBench : public TBenchTerminal {
public:
    explicit TBench(const std::string& data) : TBenchTerminal(data) {}

    size_t Report() {
        TBestWorstReport r;
        r.Options.Start = kFrom;
        r.Options.End = kTo;
        r.Options.Number = "10";
        return r.Rows().size();
    }

    // The header range and its lines, read as the report reads them, without the counting.
    Currency Bare() {
        Currency sum;
        TTableOnTag head(DM->tPosHead, "POSDATE1");
        TTableOnTag lines(DM->tPosLine, "POSNUMLN");
        TDbfTable& h = DM->tPosHead;
        TDbfTable& l = DM->tPosLine;
        NtxSetRange(h, FormatDateTime("yyyymmdd", kFrom), FormatDateTime("yyyymmdd", kTo));
        TDbfField &number = h.FieldByName("NUMBER"), &type = h.FieldByName("TR_TYPE");
        TDbfField &trsnum = l.FieldByName("TRSNUM"), &code = l.FieldByName("CODE"), &desc = l.FieldByName("DESC");
        TDbfField &qty = l.FieldByName("QTY"), &total = l.FieldByName("LINETOT");
        for (h.First(); !h.Eof(); h.Next()) {
            FSink += type.AsString().size();
            const std::string n = number.AsString();
            if (!NtxFindKey(l, n, false)) continue;
            for (; !l.Eof() && trsnum.AsString() == n; l.Next()) {
                FSink += code.AsString().size() + desc.AsString().size();
                sum += qty.AsCurrency() + total.AsCurrency();
            }
        }
        NtxClearRange(h);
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
                    "bench_bestworst_range [--items N] [--sales-days N] [--sales-per-day N] [--rounds N]"))
        return 2;
    o.Rounds = std::max(o.Rounds, 7);
    const fs::path dir = BenchFolder("x_report");   // the same year store as the X report
    try {
        const std::string data = YearStore(dir, o);
        TBench bench(data);
        const size_t rows = bench.Report();   // warms the page cache for both sides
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
        std::printf("best/worst range: %.1f ms, bare read: %.1f ms (%zu rows listed, %d rounds, %zu)\n",
                    report / o.Rounds * 1e3, bare / o.Rounds * 1e3, rows, o.Rounds, bench.Sink() % 10);
        std::printf("per-round ratio: min %.2f, median %.2f, max %.2f\n", ratios.front(), ratios[ratios.size() / 2],
                    ratios.back());
        std::printf("ratio: %.2f\n", ratios[ratios.size() / 2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_bestworst_range: %s\n", e.what());
        return 1;
    }
    return 0;
}
