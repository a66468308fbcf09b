#pragma once
// What the fsserver benchmarks share: a loopback listener on a free port, one exchange
// per connection as the terminal's link opens them, and fsserver started on a folder.
#include <arpa/inet.h>
#include <fcntl.h>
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
#include "PairedRatio.h"
#include <vector>

extern char** environ;

namespace fsbench {

inline int ListenLoopback(int& port) {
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

// One exchange: connect, send the request, read until the other side closes.
inline size_t Exchange(int port, const std::string& request) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    size_t total = 0;
    char buf[65536];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) total += static_cast<size_t>(n);
    close(fd);
    return total;
}

// Sends the request bytes back on every connection, then closes. With SyncFd, a request
// for which Syncs says so first writes a line to that file and syncs it, as a server must
// make a change durable before it answers.
inline void EchoServer(int listenFd, int SyncFd = -1, bool (*Syncs)(const std::string&) = nullptr) {
    const std::string S = "\xA6";
    for (;;) {
        int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) return;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string got;
        char buf[4096];
        ssize_t n;
        // a request ends with its block's byte count or its one line
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
            got.append(buf, static_cast<size_t>(n));
            if (got.rfind("B" + S, 0) == 0) {
                const size_t head = got.find("\r\n");
                if (head != std::string::npos && got.size() >= head + 2 + std::stoul(got.substr(2, got.find(S, 2) - 2)))
                    break;
            } else if (got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0) {
                break;
            }
        }
        if (SyncFd >= 0 && Syncs && Syncs(got)) {
            const std::string line = got.substr(0, 64) + "\n";
            if (write(SyncFd, line.data(), line.size()) < 0 || fdatasync(SyncFd) != 0) std::perror("echo sync");
        }
        send(fd, got.data(), got.size(), MSG_NOSIGNAL);
        close(fd);
    }
}

// The echo in a process of its own, as fsserver is, so that both cross the same process
// switches; started before the bench starts any thread, stopped by ReportRatio. Its pid.
inline pid_t StartEcho(int listenFd, int SyncFd = -1, bool (*Syncs)(const std::string&) = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        EchoServer(listenFd, SyncFd, Syncs);
        _exit(0);
    }
    close(listenFd);
    return pid;
}

// fsserver of the build on a free port pair; its pid (and port), or -1.
inline pid_t StartFsServer(const std::string& folder, int& serverPort) {
    const std::string program = std::string(POS_BINARY_DIR) + "/servers/fsserver/fsserver";
    for (int attempt = 0; attempt < 20; ++attempt) {
        int port = 0;
        close(ListenLoopback(port));
        std::string portText = std::to_string(port);
        std::vector<char*> args{const_cast<char*>(program.c_str()), const_cast<char*>("--port"), portText.data(),
                                const_cast<char*>("--dir"), const_cast<char*>(folder.c_str()), nullptr};
        int out[2];
        if (pipe(out) != 0) return -1;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        std::string got;
        char c;
        while (rc == 0 && got.find("ready\n") == std::string::npos && read(out[0], &c, 1) == 1) got += c;
        close(out[0]);
        if (rc == 0 && got.find("ready\n") != std::string::npos) {
            serverPort = port;
            return pid;
        }
        if (rc == 0) waitpid(pid, nullptr, 0);
    }
    return -1;
}


// Times the same exchange against the echo and against fsserver in paired rounds (the side
// that goes first alternating), then stops both, removes the folder and prints the
// per-exchange times and the median of the per-round ratios.
template <class TExchange>
int ReportRatio(const char* What, TExchange Run, int echoPort, int serverPort, pid_t server, pid_t echo,
                const std::filesystem::path& dir, int rounds, int perRound) {
    const TPairedRatio r = PairedRatio(
        What, [&] { for (int i = 0; i < perRound; ++i) Run(serverPort); },
        [&] { for (int i = 0; i < perRound; ++i) Run(echoPort); }, rounds);
    for (pid_t p : {server, echo}) {
        if (p <= 0) continue;
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
    std::printf("%s %.1f us, echo %.1f us\nratio: %.2f\n", What, r.OursMedian / perRound * 1e6,
                r.FloorMedian / perRound * 1e6, r.Median);
    return 0;
}

} // namespace fsbench

namespace fsbench {

// One read request (block Body) timed against fsserver on the folder MakeFolder writes and
// against the echo: Google Benchmark's two runs, then the alternating rounds and the ratio.
template <class TMakeFolder>
int RunReadBench(int argc, char** argv, const char* What, const char* DirPrefix, TMakeFolder MakeFolder,
                 const std::string& Body) {
    signal(SIGPIPE, SIG_IGN);
    const auto dir = std::filesystem::temp_directory_path() / (DirPrefix + std::to_string(getpid()));
    setenv("POS_TERMINAL_DIR", dir.c_str(), 1);
    setenv("POS_COMMON_DATA", dir.c_str(), 1);
    MakeFolder((dir / "fs").string());
    static int serverPort = 0, echoPort = 0;
    static std::string request;
    const pid_t server = StartFsServer((dir / "fs").string(), serverPort);
    if (server < 0) {
        std::fprintf(stderr, "fsserver did not start\n");
        return 1;
    }
    request = "B\xA6" + std::to_string(Body.size()) + "\xA6" "C\r\n" + Body;
    const pid_t echo = StartEcho(ListenLoopback(echoPort));
    auto exchange = [](int port) { return Exchange(port, request); };
    benchmark::RegisterBenchmark("BM_BareEcho", [exchange](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(exchange(echoPort));
    })->MinTime(1.0);
    benchmark::RegisterBenchmark(What, [exchange](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(exchange(serverPort + 1));
    })->MinTime(1.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    constexpr int kRounds = 10, kPerRound = 100;
    return ReportRatio(What, exchange, echoPort, serverPort + 1, server, echo, dir, kRounds, kPerRound);
}

} // namespace fsbench
