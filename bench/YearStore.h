#pragma once
// A store with a year of trading posted through the sale engine (mkstore --sales-days),
// built once under the build folder, with the generator's rate printed, and reused while
// the options match.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mkstore/MkSales.h"
#include "mkstore/MkStore.h"

struct TYearStoreOptions {
    int Items = 100000, Days = 365, PerDay = 200;
    std::string Stamp() const {
        return "items " + std::to_string(Items) + " days " + std::to_string(Days) + " per-day " + std::to_string(PerDay) +
               " seed 1\n";
    }
};

// The store's data folder under dir: made when missing or made with other options. It is
// made in memory when the machine has room there (each sale's posting syncs its files,
// which on a disk costs far more than the posting) and then copied in.
inline std::string YearStore(const std::filesystem::path& dir, const TYearStoreOptions& o) {
    namespace fs = std::filesystem;
    const fs::path data = dir / "data", stamp = dir / "options.txt";
    auto readAll = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    if (fs::exists(stamp) && readAll(stamp) == o.Stamp()) {
        std::printf("reusing the store in %s\n", data.c_str());
        return data.string();
    }
    fs::remove(stamp);
    std::error_code ec;
    fs::remove_all(data, ec);
    const fs::path work =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") / ("yearstore_" + std::to_string(::getpid())) : data;
    std::printf("making the store in %s (%d items, %d days of %d sales) ...\n", data.c_str(), o.Items, o.Days, o.PerDay);
    std::fflush(stdout);
    mkstore::TOptions store;
    store.Items = o.Items;
    store.AliasFile = "-";
    mkstore::MakeStore(work.string(), store);
    mkstore::TSalesOptions sales;
    sales.Days = o.Days;
    sales.PerDay = o.PerDay;
    sales.Seed = 1;
    sales.TermIds = {"001", "002"};
    sales.Tell = [](const std::string& t) { std::fprintf(stderr, "sale engine: %s\n", t.c_str()); };
    const mkstore::TSalesResult r = mkstore::PostSales(work.string(), sales);
    std::printf("%d sales posted in %.0f s (%.0f sales per second)\n", r.Sales, r.Seconds,
                r.Seconds > 0 ? r.Sales / r.Seconds : 0.0);
    if (work != data) {
        fs::copy(work, data, fs::copy_options::recursive);
        fs::remove_all(work, ec);
    }
    std::ofstream(stamp, std::ios::binary) << o.Stamp();
    return data.string();
}
