// The best sellers of a date range over a year of trading (mkstore --sales-days 365
// --sales-per-day 200, posted through the sale engine), against a bare read of the same
// POSHEAD range on its date index and each sale's POSLINE rows on the number index, the
// columns the report reads, in the same run, in paired rounds; prints "ratio: N", the
// median of the per-round ratios.
// Usage: bench_bestworst_range [--items N] [--sales-days N] [--sales-per-day N] [--rounds N]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTerminal.h"
#include "PairedRatio.h"
#include "YearStore.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/reports/ZelBestWorst.h"
#include "dbf/NtxDbfIndex.h"

namespace {

namespace fs = std::filesystem;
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
        const TPairedRatio p = PairedRatio(
            "best/worst range", [&] { bench.Report(); }, [&] { bench.Bare(); }, o.Rounds);
        std::printf("%zu rows listed (%zu)\n", rows, bench.Sink() % 10);
        std::printf("ratio: %.2f\n", p.Median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_bestworst_range: %s\n", e.what());
        return 1;
    }
    return 0;
}
