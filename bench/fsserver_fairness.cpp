// A sale's voucher probe ("voucher¦add" of nothing) on fsserver with 50,000 debtors
// (mkstore --fsserver) while three browses of the whole debtor table are being built,
// against the same probe on the idle server, the two alternating in rounds. Prints
// "ratio: N", the loaded probe's median time over the idle one's (goal: 3 at most).
#include <thread>

#include "FsServerBench.h"
#include "mkstore/MkStore.h"

namespace {

const std::string kProbe = "VOUCHER\xA6" "ADD\xA6V100\xA6\xA6\r\n";
const std::string kBrowse = "DBF\xA6READ\xA6" "debtors\r\n";

// The median of Count probes, in seconds.
double ProbeSeconds(int port, int Count) {
    std::vector<double> t;
    for (int i = 0; i < Count; ++i) t.push_back(SecondsOf([&] { fsbench::Exchange(port, kProbe); }));
    return MedianOf(t);
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const auto dir = std::filesystem::temp_directory_path() / ("fsfair." + std::to_string(getpid()));
    setenv("POS_TERMINAL_DIR", dir.c_str(), 1);
    setenv("POS_COMMON_DATA", dir.c_str(), 1);
    mkstore::MakeFsServerFolder((dir / "fs").string(), 50000);
    static int serverPort = 0;
    const pid_t server = fsbench::StartFsServer((dir / "fs").string(), serverPort);
    if (server < 0) {
        std::fprintf(stderr, "fsserver did not start\n");
        return 1;
    }
    const int port = serverPort + 1;
    benchmark::RegisterBenchmark("BM_IdleProbe", [port](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(fsbench::Exchange(port, kProbe));
    })->MinTime(0.5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    constexpr int kRounds = 7, kProbes = 15;
    std::vector<double> ratios, idle, loaded;
    for (int r = 0; r < kRounds; ++r) {
        const double quiet = ProbeSeconds(port, kProbes);
        std::vector<std::thread> browses;
        for (int i = 0; i < 3; ++i) browses.emplace_back([port] { fsbench::Exchange(port, kBrowse); });
        // the browses are sent before the first probe is
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double busy = ProbeSeconds(port, kProbes);
        for (auto& b : browses) b.join();
        idle.push_back(quiet);
        loaded.push_back(busy);
        ratios.push_back(busy / quiet);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::filesystem::remove_all(dir);
    std::printf("probe while three browses are built: %.1f us, idle %.1f us (medians over %d rounds); ratios: min %.2f, "
                "max %.2f\nratio: %.2f\n",
                MedianOf(loaded) * 1e6, MedianOf(idle) * 1e6, kRounds,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                MedianOf(ratios));
    return 0;
}
