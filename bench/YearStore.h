#pragma once
// A year of trading for the benchmarks: a store under the build folder with its sales
// posted through the sale engine (mkstore --sales-days), made once and reused while the
// options match.
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchStore.h"
#include "mkstore/MkSales.h"
#include "mkstore/MkStore.h"

namespace {

struct TYearOptions {
    int Items = 100000, Days = 365, PerDay = 200;
    std::string Stamp() const {
        return "items " + std::to_string(Items) + " days " + std::to_string(Days) + " per-day " + std::to_string(PerDay) +
               " seed 1\n";
    }
};

// The folder name's suffix of a store other than the year's, made to try a benchmark:
// "-DAYSxPERDAY"; none for the year.
inline std::string YearSuffix(const TYearOptions& o) {
    const TYearOptions year;
    return o.Days == year.Days && o.PerDay == year.PerDay ? std::string()
                                                          : "-" + std::to_string(o.Days) + "x" + std::to_string(o.PerDay);
}

// The year store under the build folder: made when missing or made with other options.
std::string YearStore(const std::filesystem::path& dir, const TYearOptions& o) {
    return BenchStore(dir, o.Stamp(), [&o](const std::string& work) {
        mkstore::TOptions store;
        store.Items = o.Items;
        store.AliasFile = "-";
        mkstore::MakeStore(work, store);
        mkstore::TSalesOptions sales;
        sales.Days = o.Days;
        sales.PerDay = o.PerDay;
        sales.Seed = 1;
        sales.TermIds = {"001", "002"};
        sales.Tell = [](const std::string& t) { std::fprintf(stderr, "sale engine: %s\n", t.c_str()); };
        const mkstore::TSalesResult r = mkstore::PostSales(work, sales);
        std::printf("%d sales posted in %.0f s (%.0f sales per second)\n", r.Sales, r.Seconds,
                    r.Seconds > 0 ? r.Sales / r.Seconds : 0.0);
    });
}

} // namespace
