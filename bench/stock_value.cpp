// The stock valuation over a store of 100,000 items, each with a cost and stock on hand
// (mkstore's items given both), against its bare floor in the same run: the item table read
// with pread in 64 KB blocks, the columns the valuation reads sliced at the header's
// offsets, and the same lines written. Paired rounds, "ratio: N" the median.
// The store is built once under the build folder and reused while the options match.
// Usage: bench_stock_value [--items N] [--rounds N]
#include <cstdio>
#include <filesystem>
#include <string>

#include "BareDbf.h"
#include "BenchStore.h"
#include "BenchTerminal.h"
#include "PairedRatio.h"
#include "bpl/reports/ZelPluReport.h"
#include "common/Clock.h"
#include "dbf/DbfTable.h"
#include "mkstore/MkStore.h"

namespace {

// mkstore's store with every item given a cost and stock on hand.
std::string ValuedStore(const std::filesystem::path& dir, int Items) {
    return BenchStore(dir, "items " + std::to_string(Items) + " valued\n", [Items](const std::string& work) {
        mkstore::TOptions store;
        store.Items = Items;
        store.AliasFile = "-";
        mkstore::MakeStore(work, store);
        TDbfTable t;
        t.SetDatabaseName(work);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        int i = 0;
        for (t.First(); !t.Eof(); t.Next(), ++i) {
            t.Edit();
            t.FieldByName("COST").SetAsCurrency(Currency::FromUnits(10000 + (i % 500) * 100));
            t.FieldByName("PQTYONHAND").SetAsCurrency(Currency::FromUnits((i % 40) * 10000));
            t.Post();
        }
    });
}

// The floor: the item table read raw in 64 KB blocks, the columns the valuation reads
// sliced at their offsets, and the valuation's own lines written out.
int64_t BareRead(const std::string& Path, const std::vector<std::string>& Lines, size_t& Sink) {
    int64_t sum = 0;
    TBareDbf t(Path);
    const auto &code = t.Field("PLU_NUM"), &caption = t.Field("CAPTION"), &stock = t.Field("STOKCODE");
    const auto &dept = t.Field("DEPT"), &qty = t.Field("PQTYONHAND"), &cost = t.Field("COST");
    t.Scan([&](const char* r, uint32_t) {
        Sink += BareText(r, code).size() + BareText(r, caption).size() + BareText(r, stock).size() +
                BareText(r, dept).size();
        sum += BareNumber(r, qty) / 100 * (BareNumber(r, cost) / 100);
    });
    std::string out;
    for (const std::string& l : Lines) BareWrite(out, l);
    Sink += out.size();
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    int items = 100000, rounds = 7;
    if (!IntOptions(argc, argv, {{"--items", &items}, {"--rounds", &rounds}},
                    "bench_stock_value [--items N] [--rounds N]"))
        return 2;
    try {
        const std::string data = ValuedStore(BenchFolder("stock_value"), items);
        TBenchTerminal terminal(data);
        size_t sink = 0, lines = 0;
        TPluReport report;
        report.Options.Page = TPluPage::StockValue;
        auto valuation = [&] { lines = report.Build(TClock::Now()).size(); };
        const std::vector<std::string> text = report.Build(TClock::Now());   // warms the page cache
        const std::string path = data + "/PLU__100.DBF";
        auto bare = [&] { BareRead(path, text, sink); };
        valuation();
        bare();
        const TPairedRatio p = PairedRatio("stock valuation", valuation, bare, rounds);
        std::printf("%zu lines, %d items listed (%zu)\n", lines, report.Listed, sink % 10);
        std::printf("ratio: %.2f\n", p.Median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stock_value: %s\n", e.what());
        return 1;
    }
    return 0;
}
