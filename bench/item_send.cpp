// The item send's "Send All" of 100,000 items to two store paths against a bare copy of
// PLU__<store>.dbf and .DBT to the same two paths, in paired rounds. Prints the paired
// ratios and "ratio: N" (ours / bare, median; the goal is at most 2).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bpl/setup/ZelExport.h"
#include "bpl/setup/ZelStoreList.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"
#include "PairedRatio.h"

namespace fs = std::filesystem;

namespace {
// Each entry of gPaths ends in a slash, because BareCopy appends the file names directly.
std::string gRoot, gData, gPaths[2];
TExportJobs* gJobs = nullptr;

void Setup() {
    char tmpl[] = "/tmp/bench_item_send.XXXXXX";
    gRoot = mkdtemp(tmpl);
    gData = gRoot + "/data";
    // The last argument, 1, replaces a value inherited from the shell, so the run works in its own
    // folder under gRoot.
    setenv("POS_TERMINAL_DIR", (gRoot + "/term").c_str(), 1);
    setenv("POS_COMMON_DATA", (gRoot + "/common").c_str(), 1);
    fs::create_directories(gRoot + "/term");
    fs::create_directories(gRoot + "/common");
    mkstore::TOptions o;
    o.Items = 100000;
    mkstore::MakeStore(gData, o);
    PosGlobals = new TPosGlobals;
    PosGlobals->CommandLineMode = true;
    PosGlobals->OnBugTrack = [](const std::string&) {};
    DM = new TDM;
    DM->SetDataPath(gData);
    TDBFIni::CreateSettingsTable(JoinPath(TerminalDir(), "TovrinL.dbf"));
    LIni = new TLIni;
    LIni->SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
    TStoreListRecord r;
    r.StoreNum = "100";
    // The two paths end in till2/ and till3/. The same string goes to the store list and to
    // gPaths, so both sides write to the same two folders.
    for (int i = 0; i < 2; ++i) r.Paths[static_cast<size_t>(i)] = gPaths[i] = gRoot + "/till" + std::to_string(i + 2) + "/";
    WriteStoreList(r);
    gJobs = new TExportJobs;
}

// Makes the target folders itself when they are missing, as Setup only names them.
void BareCopy() {
    for (const auto& p : gPaths) {
        fs::create_directories(p);
        // Without overwrite_existing, copy_file would throw from the second round on, when the
        // file is already there.
        fs::copy_file(gData + "/PLU__100.DBF", p + "PLUPD100.dbf", fs::copy_options::overwrite_existing);
        fs::copy_file(gData + "/PLU__100.DBT", p + "PLUPD100.DBT", fs::copy_options::overwrite_existing);
    }
}

void BM_SendAll(benchmark::State& state) {
    for (auto _ : state) gJobs->SendItemUpdates(true);
}
// Registered before main starts, when gJobs is still null; that is harmless only because the body
// runs after Setup. The count is fixed at 3 instead of being left to the library.
BENCHMARK(BM_SendAll)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareCopy(benchmark::State& state) {
    for (auto _ : state) BareCopy();
}
BENCHMARK(BM_BareCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv) {
    Setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Measured afresh in paired rounds; the benchmark runs above feed nothing into this ratio.
    const TPairedRatio r = PairedRatio("Send All of 100,000 items against a bare copy", [] { gJobs->SendItemUpdates(true); },
                                       BareCopy);
    std::printf("ratio: %.2f\n", r.Median);
    fs::remove_all(gRoot);
    return 0;
}
