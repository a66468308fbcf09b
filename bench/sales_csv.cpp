// "sales.csv" over a year of trading (mkstore --sales-days 365 --sales-per-day 200), every
// column of POSHEAD and POSLINE exported, against a bare read of the same POSHEAD and
// POSLINE rows (the sale's lines found by their index, as the export finds them) in the
// same run. Paired rounds; prints "ratio: N", the median.
// Usage: bench_sales_csv [--sales-days N] [--sales-per-day N] [--rounds N]
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "BenchHub.h"
#include "PairedRatio.h"
#include "YearStore.h"
#include "bpl/data/ZelData.h"
#include "bpl/setup/ZelCsvFiles.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(TDbfTable& T) {
    std::vector<std::string> n;
    for (int i = 0; i < T.FieldCount(); ++i) n.push_back(T.Fields(i).FieldName());
    return n;
}

} // namespace

int main(int argc, char** argv) {
    TYearOptions o;
    o.Items = 1000;
    int rounds = 7;
    if (!IntOptions(argc, argv, {{"--sales-days", &o.Days}, {"--sales-per-day", &o.PerDay}, {"--rounds", &rounds}},
                    "bench_sales_csv [--sales-days N] [--sales-per-day N] [--rounds N]"))
        return 2;
    const fs::path dir = BenchFolder("sales_csv");
    try {
        const std::string data = YearStore(dir, o);
        TDbfTable head, lines;
        for (TDbfTable* t : {&head, &lines}) {
            t->SetDatabaseName(data);
            t->SetTranslateASCII(true);
        }
        head.SetTableName("POSHEAD.DBF");
        lines.SetTableName("POSLINE.DBF");
        head.Open();
        lines.Open();
        NtxOpenIndex(lines, "POSNUMLN.NTX");
        NtxSelectTag(lines, "POSNUMLN");
        TExcelColumns columns;
        columns.Load(Names(head), Names(lines), {}, {}, {});
        columns.ExportAll();
        TSalesCsvRange range;
        range.Start = TDateTime(1);
        range.End = TDateTime(1e6);
        size_t written = 0, read = 0;
        const auto ours = [&] {
            written = SalesCsvLines(head, lines, columns.Exported, range, nullptr).size();
        };
        // the floor: the same rows visited, each field's text taken
        const auto floor = [&] {
            read = 0;
            TDbfField& number = head.FieldByName("NUMBER");
            TDbfField& trsnum = lines.FieldByName("TRSNUM");
            for (head.Last(); !head.Bof(); head.Prior()) {
                for (int i = 0; i < head.FieldCount(); ++i) read += head.Fields(i).AsString().size();
                const std::string key = number.AsString();
                if (NtxFindKey(lines, key, false))
                    for (; !lines.Eof() && trsnum.AsString() == key; lines.Next())
                        for (int i = 0; i < lines.FieldCount(); ++i) read += lines.Fields(i).AsString().size();
                if (head.RecNo() <= 1) break;
            }
        };
        ours();
        floor();
        const TPairedRatio r = PairedRatio("sales.csv", ours, floor, rounds);
        std::printf("sales.csv: %zu lines, %.1f ms; bare read: %.1f ms (%zu bytes)\n", written, r.OursMedian * 1e3,
                    r.FloorMedian * 1e3, read);
        std::printf("ratio: %.2f\n", r.Median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sales_csv: %s\n", e.what());
        return 1;
    }
    return 0;
}
