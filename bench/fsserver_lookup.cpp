// One debtor looked up by its exact number ("dbf¦read¦debtors" with an ALLTRIM(...)==
// filter) on fsserver with 100,000 debtors (mkstore --fsserver), beside a bare loopback
// echo of the same request bytes, one connection per exchange as the terminal's link
// opens them, the two alternating in rounds. Prints "ratio: N", the look-up's time over
// the echo's.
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
#include <thread>
#include <vector>

#include "FsServerBench.h"
#include "mkstore/MkStore.h"

namespace {

const std::string S = "\xA6";
int gServerPort = 0, gEchoPort = 0;
std::string gRequest;

// Sends the request bytes back on every connection, then closes.
void EchoServer(int listenFd) {
    for (;;) {
        int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) return;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string got;
        char buf[4096];
        ssize_t n;
        while (got.size() < gRequest.size() && (n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
        send(fd, got.data(), got.size(), MSG_NOSIGNAL);
        close(fd);
    }
}

size_t Exchange(int port) { return fsbench::Exchange(port, gRequest); }

void BM_BareEcho(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Exchange(gEchoPort));
}
void BM_DebtorLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Exchange(gServerPort + 1));
}
BENCHMARK(BM_BareEcho)->MinTime(1.0);
BENCHMARK(BM_DebtorLookup)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    const auto dir = std::filesystem::temp_directory_path() / ("fsbench." + std::to_string(getpid()));
    setenv("POS_TERMINAL_DIR", dir.c_str(), 1);
    setenv("POS_COMMON_DATA", dir.c_str(), 1);
    mkstore::MakeFsServerFolder((dir / "fs").string(), 100000);
    const pid_t server = fsbench::StartFsServer((dir / "fs").string(), gServerPort);
    if (server < 0) {
        std::fprintf(stderr, "fsserver did not start\n");
        return 1;
    }
    const std::string body = "dbf" + S + "read" + S + "debtors\r\nfilter=ALLTRIM(ACCOUNTNUM)==\"51001\"\r\n";
    gRequest = "B" + S + std::to_string(body.size()) + S + "C\r\n" + body;
    int echoFd = fsbench::ListenLoopback(gEchoPort);
    std::thread(EchoServer, echoFd).detach();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    constexpr int kRounds = 10, kPerRound = 100;
    return fsbench::ReportRatio("look-up", [](int port) { Exchange(port); }, gEchoPort, gServerPort + 1, server, dir,
                                kRounds, kPerRound);
}
