// "sales.csv" over a year of trading (mkstore --sales-days 365 --sales-per-day 200), every
// column of POSHEAD and POSLINE exported, against its bare floor in the same run: both
// tables read with pread in 64 KB blocks, the lines joined to their sale by TRSNUM, every
// field sliced at the header's offsets and the CSV text written. Paired rounds; prints
// "ratio: N", the median.
// Usage: bench_sales_csv [--sales-days N] [--sales-per-day N] [--rounds N]
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BareDbf.h"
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
        // the floor: POSLINE and POSHEAD read raw in 64 KB blocks, the lines joined to their
        // sale by TRSNUM, every field sliced at its offset and the same CSV text written
        const std::string headPath = head.FullPath(), linePath = lines.FullPath();
        std::string csv;
        const auto floor = [&] {
            TBareDbf h(headPath), l(linePath);
            const auto& trsnum = l.Field("TRSNUM");
            const auto& number = h.Field("NUMBER");
            std::string lineBytes;
            std::unordered_map<std::string_view, std::vector<size_t>> bySale;
            l.Scan([&](const char* r, uint32_t) { lineBytes.append(r, l.RecordLength()); });
            for (size_t at = 0; at < lineBytes.size(); at += l.RecordLength())
                bySale[BareText(lineBytes.data() + at, trsnum)].push_back(at);
            csv.clear();
            h.Scan([&](const char* r, uint32_t) {
                const auto found = bySale.find(BareText(r, number));
                if (found == bySale.end()) return;
                for (size_t at : found->second) {
                    for (const auto& f : h.Fields()) csv.append(BareText(r, f)).push_back(',');
                    for (const auto& f : l.Fields()) csv.append(BareText(lineBytes.data() + at, f)).push_back(',');
                    csv.back() = '\n';
                }
            });
            read = csv.size();
        };
        ours();
        floor();
        const TPairedRatio r = PairedRatio("sales.csv", ours, floor, rounds);
        std::printf("sales.csv: %zu lines, %.1f ms; bare floor: %.1f ms (%zu bytes of CSV)\n", written, r.OursMedian * 1e3,
                    r.FloorMedian * 1e3, read);
        std::printf("ratio: %.2f\n", r.Median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sales_csv: %s\n", e.what());
        return 1;
    }
    return 0;
}
