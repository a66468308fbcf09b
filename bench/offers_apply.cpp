// Re-pricing a 200-line sale by 50 promotional offers (TPosOffers.ApplyToSale: every line
// counted, every offer run; the offers tables are looked at once per sale, so the repeated
// re-pricings of the same sale here do not look at them) against a plain loop over the
// same lines that multiplies each line's price by its quantity, in the same run.
// Prints the paired ratios and "ratio: N" (ApplyToSale / plain loop, median; the goal is at
// most 10).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "mkstore/MkStore.h"
#include "PairedRatio.h"

namespace {

constexpr int kLines = 200;
constexpr int kOffers = 50;
constexpr int kMixes = 25;

TSell* gSale = nullptr;
TPosOffers* gOffers = nullptr;

std::string Mix(int i) { return std::string(1, static_cast<char>('A' + i % 26)) + (i >= 26 ? "1" : ""); }

void WriteOffers(const std::string& data) {
    TDbfTable t;
    t.SetDatabaseName(data);
    t.SetTableName("offers.dbf");
    t.Open();
    for (int i = 0; i < kOffers; ++i) {
        int type = i % 10;
        t.Append();
        auto set = [&](const char* f, const std::string& v) { t.FieldByName(f).SetAsString(v); };
        set("TYPE", std::to_string(type));
        set("OFFERNAME", "Offer " + std::to_string(i));
        set("OFFERID", "O" + std::to_string(i));
        set("MIX1", Mix(i % kMixes));
        set("MIX2", Mix((i + 7) % kMixes));
        set("DISC", "10");
        set("DOLLARS", type == 9 ? "5" : "3");
        set("AFTER", "2");
        set("UNTIL", "3");
        set("MAXQTY", "4");
        set("qty2", "4");
        set("dol2", type == 9 ? "10" : "10");
        set("STORE", "100");
        for (const char* d : {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}) set(d, "T");
        t.Post();
    }
    t.Close();
}

void FillSale(TSell& sale) {
    sale.Clear();
    for (int i = 1; i <= kLines; ++i) {
        TSellItem& l = sale.Items(i);
        l.CODE = std::to_string(1000 + i);
        l.DESC = "Item " + l.CODE;
        l.PRICE[0] = Currency(2 + i % 7);
        l.QTY = Currency(1 + i % 3);
        if (i % 8 != 0) l.MIX = Mix(i % kMixes);
    }
}

// The floor: each line's price times its quantity, summed.
Currency PlainTotals(TSell& sale) {
    Currency sum;
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        const TSellItem& l = sale.Line(i);
        sum += l.PRICE[0] * l.QTY;
    }
    return sum;
}

void BM_ApplyToSale(benchmark::State& state) {
    for (auto _ : state) gOffers->ApplyToSale();
}

void BM_PlainLineTotals(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PlainTotals(*gSale));
}

} // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/offers_apply_bench.XXXXXX";
    const std::string root = mkdtemp(tmpl);
    const std::string terminal = JoinPath(root, "terminal");
    const std::string data = JoinPath(root, "data");
    std::filesystem::create_directory(terminal);
    setenv("POS_TERMINAL_DIR", terminal.c_str(), 1);
    setenv("POS_COMMON_DATA", terminal.c_str(), 1);
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
    mkstore::MakeStore(data, {});
    WriteOffers(data);
    // A store's tables were set up well before its sales.
    for (const auto& f : std::filesystem::directory_iterator(data))
        std::filesystem::last_write_time(f.path(), std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));

    TPosGlobals hub;
    PosGlobals = &hub;
    hub.CommandLineMode = true;
    auto dm = std::make_unique<TDM>();
    dm->SetDataPath(data);
    DM = dm.get();

    TSell sale;
    TPosOffers offers;
    offers.Sale = &sale;
    gSale = &sale;
    gOffers = &offers;
    FillSale(sale);
    // The first run splits the lines the offers take; from then on the sale keeps its shape.
    offers.ApplyToSale();
    std::fprintf(stderr, "%d lines after the first re-pricing, %zu offers\n", sale.ItemCount(), offers.List().size());

    benchmark::RegisterBenchmark("offers/ApplyToSale", BM_ApplyToSale)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("offers/plain_price_times_qty", BM_PlainLineTotals)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The ratio: the same lines in turns; the plain loop, far shorter, runs 50 times as
    // often, and both sides are repeated until the floor's side takes at least 20 ms, so
    // that a loaded machine's scheduling does not swamp it.
    constexpr int kFloorTimes = 50;
    int repeat = 50;
    const auto floorSide = [&] {
        for (int k = 0; k < repeat * kFloorTimes; ++k) benchmark::DoNotOptimize(PlainTotals(sale));
    };
    while (SecondsOf(floorSide) < 0.02) repeat *= 2;
    std::printf("ApplyToSale on %d lines with %d offers / a plain price x quantity loop over the same lines, %d "
                "re-pricings a side\n",
                sale.ItemCount(), kOffers, repeat);
    const TPairedRatio r = PairedRatio(
        "offers", [&] { for (int k = 0; k < repeat; ++k) offers.ApplyToSale(); }, floorSide, 9, {}, kFloorTimes);
    std::printf("ratio: %.2f\n", r.Median);

    gOffers = nullptr;
    gSale = nullptr;
    DM = nullptr;
    dm.reset();
    PosGlobals = nullptr;
    std::filesystem::remove_all(root);
    return 0;
}
