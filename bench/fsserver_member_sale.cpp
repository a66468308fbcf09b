// The shopper-server side of a 5-line member sale: "SHOPPER¦OFFER¦SINGLE", "SHOPPER¦DOLLARS"
// and the "DBF¦APPEND¦TRACKLOG" of its six history rows, each with the sale's own key, on
// fsserver with 100,000 members and 1,000,000 history rows (mkstore --fsserver), beside a
// bare loopback echo of the same request bytes in a process of its own, one connection
// per exchange as the terminal's link opens them, the two alternating in paired rounds.
// The echo syncs a file once per change, as a durable answer needs. Prints "ratio: N", the
// sale's three exchanges over the echo's (the median of the per-round ratios).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FsServerBench.h"
#include "mkstore/MkStore.h"

namespace {

const std::string S = "\xA6";
int gServerPort = 0, gEchoPort = 0;
int gSale = 0;

std::string Block(const std::vector<std::string>& lines) {
    std::string body;
    for (const auto& l : lines) body += l + "\r\n";
    return lines.size() == 1 ? body : "B" + S + std::to_string(body.size()) + S + "C\r\n" + body;
}

// The three requests of one sale of member 51001 (a new key every sale).
std::vector<std::string> SaleRequests(int sale) {
    const std::string key = "001" + std::to_string(900000 + sale), account = "51001";
    std::vector<std::string> rows = {"DBF" + S + "APPEND" + S + "TRACKLOG" + S + key, "INDEX=TRACKLOG,TRAKHIST", "DATA",
                                     "ACCOUNTNUM" + S + "SALEDATE" + S + "DOCKET" + S + "PRODCODE" + S + "GROUP" + S +
                                         "DESCRIPTIO" + S + "AMOUNT" + S + "QTY"};
    const std::string prefix = account + S + "14/12/2026" + S + key + S;
    for (int i = 1; i <= 5; ++i) rows.push_back(prefix + std::to_string(i) + S + "1" + S + "Item " + std::to_string(i) + S + "4.50" + S + "1");
    rows.push_back(prefix + "BALANCE" + S + "99" + S + "Shopper Balance $0.00" + S + "0.00" + S + "0");
    rows.push_back(S + "DATA");
    return {Block({"SHOPPER" + S + "OFFER" + S + "SINGLE" + S + account + S + "0" + S + key}),
            Block({"SHOPPER" + S + "DOLLARS" + S + account + S + "22.50" + S + "0.00" + S + "22.50" + S + key}),
            Block(rows)};
}

size_t Sale(int port) {
    size_t n = 0;
    for (const auto& r : SaleRequests(++gSale)) n += fsbench::Exchange(port, r);
    return n;
}

void BM_BareEcho(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Sale(gEchoPort));
}
void BM_MemberSale(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Sale(gServerPort + 1));
}
BENCHMARK(BM_BareEcho)->MinTime(1.0);
BENCHMARK(BM_MemberSale)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const auto dir = std::filesystem::temp_directory_path() / ("fsmember." + std::to_string(getpid()));
    setenv("POS_TERMINAL_DIR", dir.c_str(), 1);
    setenv("POS_COMMON_DATA", dir.c_str(), 1);
    mkstore::MakeFsServerFolder((dir / "fs").string(), 1, 100000, 1000000);
    const pid_t server = fsbench::StartFsServer((dir / "fs").string(), gServerPort);
    if (server < 0) {
        std::fprintf(stderr, "fsserver did not start\n");
        return 1;
    }
    if (Sale(gServerPort + 1) == 0) std::fprintf(stderr, "fsserver did not answer\n");
    // The floor: the echo syncs once for each request that changes something (the dollars
    // and the history rows; an offer count of 0 changes nothing), the fewest syncs a server
    // answering each change only once it is durable can make.
    const int syncFd = ::open((dir / "floor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t echo = fsbench::StartEcho(fsbench::ListenLoopback(gEchoPort), syncFd, +[](const std::string& request) {
        return request.find("DOLLARS") != std::string::npos || request.find("APPEND") != std::string::npos;
    });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    constexpr int kRounds = 10, kPerRound = 50;
    return fsbench::ReportRatio("member sale", [](int port) { Sale(port); }, gEchoPort, gServerPort + 1, server, echo, dir,
                                kRounds, kPerRound);
}
