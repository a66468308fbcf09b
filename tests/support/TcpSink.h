#pragma once
// A network printer for tests: a listener on a free loopback port that keeps what each
// connection sent; it can also cut the first connection after a few bytes, or accept and
// never read (with a small receive buffer), to play a printer that fails or stalls.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace postest {

// A listening socket on a free loopback port (Port); ReceiveBuffer, when set, is the
// receive buffer its connections start with.
inline int ListenLoopback(int& Port, int ReceiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (ReceiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &ReceiveBuffer, sizeof ReceiveBuffer);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
    ::listen(fd, 8);
    return fd;
}

// Accepts connections and keeps what each sent.
class TTcpSink {
public:
    enum TMode { Normal, CloseOnce, NeverRead };
    explicit TTcpSink(TMode mode = Normal) : FMode(mode) {
        FListen = ListenLoopback(Port, mode == NeverRead ? 4096 : 0);
        FThread = std::thread([this] { Run(); });
    }
    ~TTcpSink() {
        FStop = true;
        FThread.join();
        ::close(FListen);
        for (int fd : FIdle) ::close(fd);
    }
    int Port = 0;
    // What each connection sent, in order.
    std::vector<std::string> Connections() {
        std::lock_guard<std::mutex> l(FLock);
        return FGot;
    }
    // How much each connection sent so far: a cheap look while megabytes arrive.
    std::vector<size_t> Sizes() {
        std::lock_guard<std::mutex> l(FLock);
        std::vector<size_t> sizes;
        for (const auto& c : FGot) sizes.push_back(c.size());
        return sizes;
    }
    std::string All() {
        std::string all;
        for (const auto& c : Connections()) all += c;
        return all;
    }

private:
    void Run() {
        std::vector<int> open;
        while (!FStop) {
            std::vector<pollfd> p {{FListen, POLLIN, 0}};
            for (int fd : open) p.push_back({fd, POLLIN, 0});
            if (::poll(p.data(), p.size(), 20) <= 0) continue;
            if (p[0].revents & POLLIN) {
                const int c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    std::lock_guard<std::mutex> l(FLock);
                    FGot.emplace_back();
                    if (FMode == NeverRead) FIdle.push_back(c);
                    else open.push_back(c);
                    FIndex[c] = FGot.size() - 1;
                }
            }
            for (size_t i = 1; i < p.size(); ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const int fd = p[i].fd;
                char buf[65536];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                std::lock_guard<std::mutex> l(FLock);
                std::string& got = FGot[FIndex[fd]];
                if (n > 0) got.append(buf, static_cast<size_t>(n));
                const bool cut = FMode == CloseOnce && FIndex[fd] == 0 && got.size() >= 10;
                if (n <= 0 || cut) {
                    ::close(fd);
                    open.erase(std::find(open.begin(), open.end(), fd));
                }
            }
        }
        for (int fd : open) ::close(fd);
    }
    TMode FMode;
    int FListen = -1;
    std::thread FThread;
    std::atomic<bool> FStop {false};
    std::mutex FLock;
    std::vector<std::string> FGot;
    std::map<int, size_t> FIndex;
    std::vector<int> FIdle;
};

} // namespace postest
