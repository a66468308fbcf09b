#include "LineServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "bpl/link/ZelProtocol.h"

namespace lineserver {

int Listen(int port, const std::string& address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (address.empty()) a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    else if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return -1;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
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

void TLineServer::PushToAll(const std::string& line) {
    std::string bytes = line + "\r\n";
    std::lock_guard<std::mutex> l(FClientsLock);
    for (int fd : FClients) SendAll(fd, bytes.data(), bytes.size());
}

namespace {

// An exchange connection whose request is still arriving.
struct TPending {
    int Fd;
    ZelProtocol::TRequestReader Reader;
    std::chrono::steady_clock::time_point Since;
};

// Reads what arrived; true when the connection is done with here.
bool ReadPending(TLineServer& server, TPending& x) {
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
    server.OnRequest(x.Fd, std::move(lines));
    return true;
}

} // namespace

int TLineServer::Serve(int mainFd, int exchangeFd) {
    std::vector<TPending> pending;
    for (;;) {
        std::vector<pollfd> p{{mainFd, POLLIN, 0}, {exchangeFd, POLLIN, 0}};
        for (const auto& x : pending) p.push_back({x.Fd, POLLIN, 0});
        const size_t firstClient = p.size();
        {
            std::lock_guard<std::mutex> l(FClientsLock);
            for (int fd : FClients) p.push_back({fd, POLLIN, 0});
        }
        if (poll(p.data(), p.size(), pending.empty() ? -1 : 1000) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (p[0].revents & POLLIN) {
            int fd = accept4(mainFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard<std::mutex> l(FClientsLock);
                FClients.push_back(fd);
            }
        }
        // exchanges: read as requests arrive; answer when whole
        std::vector<TPending> still;
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < pending.size(); ++i) {
            TPending& x = pending[i];
            if (p[2 + i].revents ? ReadPending(*this, x) : false) continue;
            if (now - x.Since > std::chrono::seconds(RequestTimeoutSeconds)) {
                close(x.Fd);
                continue;
            }
            still.push_back(std::move(x));
        }
        pending = std::move(still);
        if (p[1].revents & POLLIN) {
            int fd = accept4(exchangeFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                if (OnAccept && !OnAccept(fd)) {
                    close(fd);
                } else {
                    int one = 1;
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    TPending x{fd, {}, std::chrono::steady_clock::now()};
                    if (!ReadPending(*this, x)) pending.push_back(std::move(x));
                }
            }
        }
        for (size_t i = firstClient; i < p.size(); ++i) {
            if (!p[i].revents) continue;
            char buf[512];
            ssize_t n = recv(p[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) continue; // terminals send nothing here
            std::lock_guard<std::mutex> l(FClientsLock);
            FClients.erase(std::remove(FClients.begin(), FClients.end(), p[i].fd), FClients.end());
            close(p[i].fd);
        }
    }
}

} // namespace lineserver
