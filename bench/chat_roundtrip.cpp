// Round trips per second of a one-line query through the store-server link against
// storepeer on loopback, beside a bare socket echo of the same request bytes (one
// connection per round trip, as the link opens one per exchange) running in a process of
// its own, the two alternating in paired rounds. Prints "ratio: N", the median of the
// per-round ratios of the link's time over the echo's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bpl/link/ZelChat.h"
#include "bpl/link/ZelProtocol.h"
#include "PairedRatio.h"

extern char** environ;

namespace {

const std::string kQuery = "VERS\xA6" "01.00.00";
int gPeerPort = 0, gEchoPort = 0;

int ListenLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 128);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Answers every connection with the bytes of its first line, then closes.
void EchoServer(int listenFd) {
    for (;;) {
        int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) return;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string got;
        char buf[512];
        ssize_t n;
        while (got.find('\n') == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
        send(fd, got.data(), got.size(), MSG_NOSIGNAL);
        close(fd);
    }
}

// One exchange of the bare echo: connect, send the line, read it back, close.
void EchoOnce() {
    static const std::string bytes = kQuery + "\r\n";
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(gEchoPort));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[512];
    ssize_t n;
    while (got.size() < bytes.size() && (n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    close(fd);
    benchmark::DoNotOptimize(got);
}

bool LinkOnce(TPosChat& link, TRxTx& r) {
    r.Clear();
    r.AddTx(kQuery);
    return link.SendQuery(r, 3);
}

bool ConnectLink(TPosChat& link) {
    link.ServerAddress = "127.0.0.1";
    link.SetClientPort(gPeerPort);
    return link.Connect();
}

void BM_BareEcho(benchmark::State& state) {
    for (auto _ : state) EchoOnce();
}

void BM_LinkRoundTrip(benchmark::State& state) {
    TPosChat link;
    if (!ConnectLink(link)) {
        state.SkipWithError("cannot connect to storepeer");
        return;
    }
    TRxTx r;
    for (auto _ : state)
        if (!LinkOnce(link, r)) {
            state.SkipWithError("exchange failed");
            break;
        }
}

// The ratio: the link and the echo in paired rounds (the side that goes first alternating),
// so that a change of the machine's load falls on both; the median of the per-round ratios.
bool AlternatedRatio(TPairedRatio& out) {
    TPosChat link;
    if (!ConnectLink(link)) return false;
    TRxTx r;
    constexpr int kRounds = 20, kPerRound = 200;
    bool failed = false;
    out = PairedRatio(
        "link round trip",
        [&] {
            for (int i = 0; i < kPerRound && !failed; ++i) failed = !LinkOnce(link, r);
        },
        [&] {
            for (int i = 0; i < kPerRound; ++i) EchoOnce();
        },
        kRounds);
    out.OursMedian /= kPerRound;
    out.FloorMedian /= kPerRound;
    return !failed;
}

BENCHMARK(BM_BareEcho)->MinTime(2.0);
BENCHMARK(BM_LinkRoundTrip)->MinTime(2.0);

pid_t StartPeerOnce(const std::string& folder, int port) {
    std::string program = std::string(POS_BINARY_DIR) + "/servers/storepeer/storepeer";
    std::string portText = std::to_string(port);
    std::vector<char*> args{program.data(), const_cast<char*>("--port"), portText.data(), const_cast<char*>("--dir"),
                            const_cast<char*>(folder.c_str()), nullptr};
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string got;
    char c;
    while (rc == 0 && got.find("ready\n") == std::string::npos && read(out[0], &c, 1) == 1) got += c;
    close(out[0]);
    if (rc != 0) return -1;
    if (got.find("ready\n") != std::string::npos) return pid;
    waitpid(pid, nullptr, 0);
    return -1;
}

// The peer needs two free ports in a row; another program may hold the second one.
pid_t StartPeer(const std::string& folder) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        int port = 0;
        close(ListenLoopback(port));
        if (port >= 65535) continue;
        pid_t pid = StartPeerOnce(folder, port);
        if (pid > 0) {
            gPeerPort = port;
            return pid;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    auto dir = std::filesystem::temp_directory_path() / ("chatbench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("POS_TERMINAL_DIR", dir.c_str(), 1);
    setenv("POS_COMMON_DATA", dir.c_str(), 1);
    pid_t peer = StartPeer(dir.string());
    if (peer < 0) {
        std::fprintf(stderr, "storepeer did not start\n");
        return 1;
    }
    // The echo in a process of its own, as storepeer is: both cross the same process switches.
    const int echoFd = ListenLoopback(gEchoPort);
    const pid_t echo = fork();
    if (echo == 0) {
        EchoServer(echoFd);
        _exit(0);
    }
    close(echoFd);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TPairedRatio ratio;
    const bool measured = AlternatedRatio(ratio);
    for (pid_t p : {peer, echo}) {
        if (p <= 0) continue;
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
    if (!measured) std::printf("the link's exchanges failed; no ratio\n");
    else {
        std::printf("link round trip: %.1f us, bare echo: %.1f us\n", ratio.OursMedian * 1e6, ratio.FloorMedian * 1e6);
        std::printf("ratio: %.2f\n", ratio.Median);
    }
    return 0;
}
