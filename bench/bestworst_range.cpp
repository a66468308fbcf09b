// The best sellers of a date range over a year of trading (mkstore --sales-days 365
// --sales-per-day 200, posted through the sale engine), against its bare floor in the same
// run: the POSHEAD range (found by halving, the journal being in date order) and POSLINE
// read with pread in 64 KB blocks, the lines joined to the range's sales by TRSNUM, the
// columns the report reads sliced at their offsets. Paired rounds; "ratio: N", the median.
// Usage: bench_bestworst_range [--items N] [--sales-days N] [--sales-per-day N] [--rounds N]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "BareDbf.h"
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
    explicit TBench(const std::string& data)
        : TBenchTerminal(data), FHead(DM->tPosHead.FullPath()), FLines(DM->tPosLine.FullPath()),
          FFrom(FormatDateTime("yyyymmdd", kFrom)), FTo(FormatDateTime("yyyymmdd", kTo)) {}

    size_t Report() {
        TBestWorstReport r;
        r.Options.Start = kFrom;
        r.Options.End = kTo;
        r.Options.Number = "10";
        return r.Rows().size();
    }

    // The floor: POSHEAD (kept in date order) found from the range's start by halving and
    // read raw in 64 KB blocks to its end, then POSLINE read raw, each line of a sale in the
    // range taken: the columns the report reads sliced at their offsets.
    int64_t Bare() {
        int64_t sum = 0;
        TBareDbf h(FHead), l(FLines);
        const auto &date = h.Field("INVDATE"), &number = h.Field("NUMBER"), &type = h.Field("TR_TYPE");
        const auto &trsnum = l.Field("TRSNUM"), &code = l.Field("CODE"), &desc = l.Field("DESC");
        const auto &qty = l.Field("QTY"), &total = l.Field("LINETOT");
        std::unordered_set<std::string> sales;
        h.Scan(
            [&](const char* r, uint32_t) {
                if (std::string_view(r + date.Offset, date.Width) > FTo) return;
                FSink += BareText(r, type).size();
                sales.emplace(BareText(r, number));
            },
            h.FirstFrom(date, FFrom));
        l.Scan([&](const char* r, uint32_t) {
            if (!sales.count(std::string(BareText(r, trsnum)))) return;
            FSink += BareText(r, code).size() + BareText(r, desc).size();
            sum += BareNumber(r, qty) + BareNumber(r, total);
        });
        return sum;
    }
    size_t Sink() const { return FSink; }

private:
    // the paths and the range's stored dates, taken before the rounds: no project code in the floor
    const std::string FHead, FLines, FFrom, FTo;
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
    // the same store as the X report and the shift reports; one of other days under its own name
    const fs::path dir = BenchFolder("x_report" + YearSuffix(o));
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
