// storepeer --port P --dir FOLDER [--log FILE] [--delay-ms N] [--drop N] [--refuse N]
//           [--split BYTES] [--version VERS]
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

// One exchange: read a whole request, answer it, close.
void Serve(TStorePeer& peer, int fd) {
    TPeerFaults faults = peer.TakeFaults();
    if (faults.Refuse > 0) {
        close(fd);
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ZelProtocol::TRequestReader reader;
    TPeerRequest request;
    std::vector<std::string> lines;
    char buf[16384];
    for (;;) {
        auto r = reader.Take(lines);
        if (r == ZelProtocol::TRequestReader::TResult::Complete) break;
        if (r == ZelProtocol::TRequestReader::TResult::Malformed) {
            std::string bytes = ZelProtocol::EncodeReplyLines({"STAT\xA6" "ERROR\xA6Malformed request"});
            SendAll(fd, bytes.data(), bytes.size());
            close(fd);
            return;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) {
            close(fd);
            return;
        }
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return;
        }
        reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
    LogRequest(lines);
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
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 60000) > 0 && recv(fd, buf, sizeof buf, 0) > 0) {
        }
    }
    close(fd);
}

int Usage() {
    std::cerr << "usage: storepeer --port P --dir FOLDER [--log FILE] [--delay-ms N] [--drop N] [--refuse N]"
                 " [--split BYTES] [--version VERS]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    int port = 0;
    std::string dir, logFile, version;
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
            else return Usage();
        } catch (...) {
            return Usage();
        }
    }
    if (port <= 0 || port >= 65535 || dir.empty()) return Usage();

    TStorePeer peer(dir);
    peer.Faults() = faults;
    if (!version.empty()) peer.Version = version;
    peer.OnPush = PushToAll;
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

    for (;;) {
        std::vector<pollfd> p{{mainFd, POLLIN, 0}, {exchangeFd, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> l(gClientsLock);
            for (int fd : gClients) p.push_back({fd, POLLIN, 0});
        }
        if (poll(p.data(), p.size(), -1) < 0) {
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
        if (p[1].revents & POLLIN) {
            int fd = accept4(exchangeFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) std::thread(Serve, std::ref(peer), fd).detach();
        }
        for (size_t i = 2; i < p.size(); ++i) {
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
