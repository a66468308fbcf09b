// The stock valuation over a store of 100,000 items, each with a cost and stock on hand
// (mkstore's items given both), against a bare sequential read of the item table, the
// columns the valuation reads, in the same run: paired rounds, "ratio: N" the median.
// The store is built once under the build folder and reused while the options match.
// Usage: bench_stock_value [--items N] [--rounds N]
#include <cstdio>
#include <filesystem>
#include <string>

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

// The columns the valuation reads, every record in file order.
Currency BareRead(const std::string& Data, size_t& Sink) {
    Currency sum;
    TDbfTable t;
    t.SetDatabaseName(Data);
    t.SetTableName("PLU__100.DBF");
    t.SetReadOnly(true);
    t.Open();
    TDbfField &code = t.FieldByName("PLU_NUM"), &caption = t.FieldByName("CAPTION"), &stock = t.FieldByName("STOKCODE");
    TDbfField &dept = t.FieldByName("DEPT"), &qty = t.FieldByName("PQTYONHAND"), &cost = t.FieldByName("COST");
    for (t.First(); !t.Eof(); t.Next()) {
        Sink += code.AsString().size() + caption.AsString().size() + stock.AsString().size() + dept.AsString().size();
        sum += qty.AsCurrency() * cost.AsCurrency();
    }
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
        auto bare = [&] { BareRead(data, sink); };
        valuation();   // warms the page cache for both sides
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
