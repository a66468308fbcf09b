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

// A request of several lines as the terminal's link sends it: a block.
std::string Block(const std::vector<std::string>& Lines) {
    std::string body;
    for (const auto& l : Lines) body += l + "\r\n";
    return "B\xA6" + std::to_string(body.size()) + "\xA6" "C\r\n" + body;
}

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
    mkstore::MakeFsServerFolder((dir / "fs").string(), 50000, 1, 60000);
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

    const std::string history = "DBF\xA6READ\xA6tracklog";
    const struct {
        const char* Name;
        std::string Request;
    } loads[] = {
        {"three browses of 50,000 debtors", kBrowse},
        {"three exact matches of 60,000 history rows", Block({history, "FILTER=ALLTRIM(ACCOUNTNUM) == \"1001\""})},
        {"three exact matches with a filter tail",
         Block({history, "FILTER=ALLTRIM(ACCOUNTNUM) == \"1001\" .AND. AMOUNT > 0 .AND. QTY > 0"})},
    };
    constexpr int kRounds = 7, kProbes = 15;
    double worst = 0;
    for (const auto& load : loads) {
        std::vector<double> ratios, idle, loaded;
        for (int r = 0; r < kRounds; ++r) {
            const double quiet = ProbeSeconds(port, kProbes);
            std::vector<std::thread> reads;
            for (int i = 0; i < 3; ++i) reads.emplace_back([port, &load] { fsbench::Exchange(port, load.Request); });
            // the reads are sent before the first probe is
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const double busy = ProbeSeconds(port, kProbes);
            for (auto& b : reads) b.join();
            idle.push_back(quiet);
            loaded.push_back(busy);
            ratios.push_back(busy / quiet);
        }
        std::printf("probe while %s are built: %.1f us, idle %.1f us (medians over %d rounds); ratios: min %.2f, max %.2f, "
                    "median %.2f\n",
                    load.Name, MedianOf(loaded) * 1e6, MedianOf(idle) * 1e6, kRounds,
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                    MedianOf(ratios));
        worst = std::max(worst, MedianOf(ratios));
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::filesystem::remove_all(dir);
    std::printf("ratio: %.2f\n", worst);
    return 0;
}
