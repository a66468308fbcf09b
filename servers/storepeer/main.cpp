// storepeer --port P --dir FOLDER [--log FILE] [--delay-ms N] [--drop N] [--refuse N]
//           [--split BYTES] [--version VERS] [--print-dir DIR] [--seed FILE]
// The store-server peer for tests and the demo: pushed lines on P, one exchange per
// connection on P + 1, both on loopback. Prints "ready" once it listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "StorePeer.h"
#include "bpl/shell/ZelProtocol.h"

namespace {

std::mutex gClientsLock;
std::vector<int> gClients; // main sockets of the terminals
std::mutex gLogLock;
std::ofstream gLog;

int Listen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void PushToAll(const std::string& line) {
    std::string bytes = line + "\r\n";
    std::lock_guard<std::mutex> l(gClientsLock);
    for (int fd : gClients) SendAll(fd, bytes.data(), bytes.size());
}

void LogRequest(const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> l(gLogLock);
    if (!gLog.is_open()) return;
    for (const auto& line : lines) gLog << line << "\n";
    gLog.flush();
}

// An exchange connection whose request is still arriving.
struct TPending {
    int Fd;
    TPeerFaults Faults;
    ZelProtocol::TRequestReader Reader;
    std::chrono::steady_clock::time_point Since;
};

// Answers a whole request and closes the connection. Runs on the serving loop, or on a
// thread of its own when the reply is to be late, slow or held open.
void Answer(TStorePeer& peer, int fd, const TPeerFaults& faults, const std::vector<std::string>& lines) {
    LogRequest(lines);
    TPeerRequest request;
    request.Lines = lines;
    request.Fields = ZelProtocol::SplitFields(lines.empty() ? std::string() : lines.front());
    TPeerReply reply = peer.Answer(request);
    if (faults.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.DelayMs));
    if (faults.Drop > 0) {
        close(fd);
        return;
    }
    std::vector<std::string> out = reply.Lines;
    if (faults.NoStat == 0) out.push_back("STAT\xA6" + reply.Status);
    std::string bytes =
        reply.Block || faults.AllBlocks ? ZelProtocol::EncodeBlock(out) : ZelProtocol::EncodeReplyLines(out);
    if (faults.Cut > 0) bytes.resize(bytes.size() / 2);
    if (faults.SplitBytes > 0) {
        for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(faults.SplitBytes)) {
            size_t len = std::min(bytes.size() - at, static_cast<size_t>(faults.SplitBytes));
            if (!SendAll(fd, bytes.data() + at, len)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        SendAll(fd, bytes.data(), bytes.size());
    }
    if (faults.NoStat > 0) {
        // hold the socket until the terminal gives up
        char buf[512];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 60000) > 0 && recv(fd, buf, sizeof buf, 0) > 0) {
        }
    }
    close(fd);
}

// Reads what arrived on a pending exchange; true when the connection is done with here.
bool ReadPending(TStorePeer& peer, TPending& x) {
    char buf[16384];
    ssize_t n = recv(x.Fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {
        close(x.Fd);
        return true;
    }
    x.Reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    std::vector<std::string> lines;
    auto r = x.Reader.Take(lines);
    if (r == ZelProtocol::TRequestReader::TResult::NeedMore) return false;
    if (r == ZelProtocol::TRequestReader::TResult::Malformed) {
        std::string bytes = ZelProtocol::EncodeReplyLines({"STAT\xA6" "ERROR\xA6Malformed request"});
        SendAll(x.Fd, bytes.data(), bytes.size());
        close(x.Fd);
        return true;
    }
    const TPeerFaults& f = x.Faults;
    if (f.DelayMs > 0 || f.NoStat > 0 || f.SplitBytes > 0)
        std::thread(Answer, std::ref(peer), x.Fd, f, lines).detach();
    else
        Answer(peer, x.Fd, f, lines);
    return true;
}

int Usage() {
    std::cerr << "usage: storepeer --port P --dir FOLDER [--log FILE] [--delay-ms N] [--drop N] [--refuse N]"
                 " [--split BYTES] [--version VERS] [--print-dir DIR] [--seed FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    int port = 0;
    std::string dir, logFile, version, printDir, seedFile;
    TPeerFaults faults;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        try {
            if (a == "--port") port = std::stoi(next());
            else if (a == "--dir") dir = next();
            else if (a == "--log") logFile = next();
            else if (a == "--delay-ms") faults.DelayMs = std::stoi(next());
            else if (a == "--drop") faults.Drop = std::stoi(next());
            else if (a == "--refuse") faults.Refuse = std::stoi(next());
            else if (a == "--split") faults.SplitBytes = std::stoi(next());
            else if (a == "--version") version = next();
            else if (a == "--print-dir") printDir = next();
            else if (a == "--seed") seedFile = next();
            else return Usage();
        } catch (...) {
            return Usage();
        }
    }
    if (port <= 0 || port >= 65535 || dir.empty()) return Usage();

    TStorePeer peer(dir);
    peer.Faults() = faults;
    if (!version.empty()) peer.Version = version;
    peer.PrintDir = printDir;
    peer.OnPush = PushToAll;
    // Seed request lines (tables of a demo store) are applied before the first terminal.
    if (!seedFile.empty()) {
        std::string failure;
        if (!peer.Seed(seedFile, failure)) {
            std::cerr << "storepeer: seed refused: " << failure << "\n";
            return 1;
        }
    }
    if (!logFile.empty()) {
        gLog.open(logFile, std::ios::binary | std::ios::app);
        if (!gLog) {
            std::cerr << "storepeer: cannot write " << logFile << "\n";
            return 1;
        }
    }
    int mainFd = Listen(port);
    int exchangeFd = Listen(port + 1);
    if (mainFd < 0 || exchangeFd < 0) {
        std::cerr << "storepeer: cannot listen on ports " << port << " and " << port + 1 << ": " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    std::cout << "ready" << std::endl;

    std::vector<TPending> pending;
    for (;;) {
        std::vector<pollfd> p{{mainFd, POLLIN, 0}, {exchangeFd, POLLIN, 0}};
        for (const auto& x : pending) p.push_back({x.Fd, POLLIN, 0});
        const size_t firstClient = p.size();
        {
            std::lock_guard<std::mutex> l(gClientsLock);
            for (int fd : gClients) p.push_back({fd, POLLIN, 0});
        }
        if (poll(p.data(), p.size(), pending.empty() ? -1 : 1000) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (p[0].revents & POLLIN) {
            int fd = accept4(mainFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard<std::mutex> l(gClientsLock);
                gClients.push_back(fd);
            }
        }
        // exchanges: read as requests arrive; answer when whole
        std::vector<TPending> still;
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < pending.size(); ++i) {
            TPending& x = pending[i];
            if (p[2 + i].revents ? ReadPending(peer, x) : false) continue;
            if (now - x.Since > std::chrono::seconds(30)) {
                close(x.Fd);
                continue;
            }
            still.push_back(std::move(x));
        }
        pending = std::move(still);
        if (p[1].revents & POLLIN) {
            int fd = accept4(exchangeFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                TPeerFaults faults = peer.TakeFaults();
                if (faults.Refuse > 0) {
                    close(fd);
                } else {
                    int one = 1;
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    TPending x{fd, faults, {}, std::chrono::steady_clock::now()};
                    if (!ReadPending(peer, x)) pending.push_back(std::move(x));
                }
            }
        }
        for (size_t i = firstClient; i < p.size(); ++i) {
            if (!p[i].revents) continue;
            char buf[512];
            ssize_t n = recv(p[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) continue; // terminals send nothing here
            std::lock_guard<std::mutex> l(gClientsLock);
            gClients.erase(std::remove(gClients.begin(), gClients.end(), p[i].fd), gClients.end());
            close(p[i].fd);
        }
    }
}
