#include "LineServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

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

bool TAllowList::Add(std::string_view text, std::string& error) {
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '#') {
            at = text.find('\n', at);
            if (at == std::string_view::npos) break;
            continue;
        }
        if (std::string_view(", \t\r\n").find(text[at]) != std::string_view::npos) {
            ++at;
            continue;
        }
        const size_t end = std::min(text.find_first_of(", \t\r\n#", at), text.size());
        const std::string entry(text.substr(at, end - at));
        at = end;
        const size_t slash = entry.find('/');
        const std::string address = entry.substr(0, slash);
        int bits = 32;
        if (slash != std::string::npos) {
            const std::string b = entry.substr(slash + 1);
            if (b.empty() || b.size() > 2 || b.find_first_not_of("0123456789") != std::string::npos ||
                (bits = std::stoi(b)) > 32) {
                error = "bad allowed caller \"" + entry + "\" (want ADDR or ADDR/BITS)";
                return false;
            }
        }
        in_addr a{};
        if (inet_pton(AF_INET, address.c_str(), &a) != 1) {
            error = "bad allowed caller \"" + entry + "\" (want an IPv4 address)";
            return false;
        }
        const uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
        FNets.push_back({ntohl(a.s_addr) & mask, mask});
    }
    return true;
}

bool TAllowList::Allows(uint32_t addr) const {
    const uint32_t a = ntohl(addr);
    if (a == INADDR_LOOPBACK) return true;
    return std::any_of(FNets.begin(), FNets.end(), [a](const TNet& n) { return (a & n.Mask) == n.Addr; });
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

void TLineServer::Log(const std::string& line) {
    if (OnLog) OnLog(line);
    else std::cerr << line << std::endl;
}

void TLineServer::Wake() {
    if (FWake[1] >= 0) {
        const char c = 0;
        (void)!write(FWake[1], &c, 1);
    }
}

void TLineServer::PushToAll(const std::string& line) {
    {
        std::lock_guard<std::mutex> l(FClientsLock);
        const auto now = TClock::now();
        for (auto& [fd, c] : FClients) {
            if (c.Out.Empty()) c.Out.Progress = now;
            c.Out.Bytes += line;
            c.Out.Bytes += "\r\n";
            // written at once when the socket takes it, so a push still goes out before the
            // reply of the exchange that caused it
            Flush(fd, c.Out, now);
        }
    }
    Wake();
}

void TLineServer::Reply(int fd, std::string bytes) {
    FReplies[fd] = std::move(bytes);
}

void TLineServer::Defer(int fd) { FDeferred[fd] = true; }

void TLineServer::Deliver(int fd, std::string bytes) {
    {
        std::lock_guard<std::mutex> l(FDeliveredLock);
        FDelivered[fd] = std::move(bytes);
    }
    Wake();
}

bool TLineServer::Flush(int fd, TOutput& out, TClock::time_point now) const {
    while (!out.Empty()) {
        const ssize_t n = send(fd, out.Bytes.data() + out.At, out.Bytes.size() - out.At, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out.At += static_cast<size_t>(n);
            out.Progress = now;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return false;
        }
    }
    if (out.At > 0 && out.At * 2 >= out.Bytes.size()) {
        out.Bytes.erase(0, out.At);
        out.At = 0;
    }
    return out.Empty() || now - out.Progress <= std::chrono::seconds(SendTimeoutSeconds);
}

int TLineServer::Accept(int listenFd, const std::vector<uint32_t>& addrs, uint32_t& addr) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        // the waiting connection stays, so the listening socket stays readable: rest
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            FAcceptPause = TClock::now() + std::chrono::seconds(1);
            Log(std::string("out of descriptors, not accepting for a second: ") + std::strerror(errno));
        }
        return -1;
    }
    addr = peer.sin_addr.s_addr;
    if (Callers && (peer.sin_family != AF_INET || !Callers->Allows(addr))) {
        char text[INET_ADDRSTRLEN] = "?";
        if (peer.sin_family == AF_INET) inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        close(fd);
        Log(std::string("refused a connection from ") + text + ": not an allowed caller");
        return -1;
    }
    if (std::count(addrs.begin(), addrs.end(), addr) >= MaxPerAddress) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Bytes of a reply the kernel holds for a socket that its caller has not acknowledged; 0
// once the connection is reset.
size_t KernelHolds(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || info.tcpi_state == TCP_CLOSE) return 0;
    int n = 0;
    return ioctl(fd, SIOCOUTQ, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
}

// Closes a connection at once, with what the kernel holds for it dropped (a reset).
void Abort(int fd) {
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
}

} // namespace

// An exchange connection: its request arriving, then its reply leaving.
struct TLineServer::TExchange {
    int Fd = -1;
    uint32_t Addr = 0;
    ZelProtocol::TRequestReader Reader;
    TClock::time_point Since;
    bool Answering = false;
    TOutput Out;
    bool Waiting = false;   // deferred: its reply comes through Deliver
    // With replies bounded, an exchange whose reply the kernel took whole is kept (its
    // sending side shut) until the caller has acknowledged every byte, so that what the
    // kernel holds for a caller that stopped reading still counts against its bound.
    bool Draining = false;
    bool Hup = false;   // the caller shut its side: looked at on the timer only
    size_t Held = 0;    // what the kernel held at the last look
    TClock::time_point NextLook;
    std::chrono::milliseconds Interval{0};
};

// Bytes of replies an exchange has waiting: in the queue and in the kernel.
size_t TLineServer::WaitingBytes(const TExchange& x) const {
    if (!x.Answering && !x.Draining) return 0;
    return (x.Out.Bytes.size() - std::min(x.Out.At, x.Out.Bytes.size())) + KernelHolds(x.Fd);
}

// The reply handed to the kernel whole: closed, or kept to drain while replies are bounded.
// False when the exchange is done with.
bool TLineServer::Sent(TExchange& x, TClock::time_point now) {
    if (MaxReplyBytesPerAddress == 0) {
        close(x.Fd);
        return false;
    }
    shutdown(x.Fd, SHUT_WR);
    x.Answering = false;
    x.Draining = true;
    x.Held = KernelHolds(x.Fd);
    x.Out.Progress = now;
    x.Interval = std::chrono::milliseconds(2);
    x.NextLook = now + x.Interval;
    if (x.Held > 0) return true;
    close(x.Fd);
    return false;
}

// A draining exchange looked at: closed once acknowledged whole or its caller gone, reset
// when its caller took nothing for the send time-out. False when done with. A caller that
// shut its side may still hold its reply unread: it counts on until then.
bool TLineServer::Drain(TExchange& x, short events, TClock::time_point now) {
    if (events & (POLLERR | POLLHUP)) x.Hup = true;
    else if (now < x.NextLook) return true;
    const size_t held = KernelHolds(x.Fd);
    if (held == 0) {
        close(x.Fd);
        return false;
    }
    if (held < x.Held) x.Out.Progress = now;
    x.Held = held;
    if (now - x.Out.Progress > std::chrono::seconds(SendTimeoutSeconds)) {
        Abort(x.Fd);
        return false;
    }
    x.Interval = std::min(x.Interval * 2, std::chrono::milliseconds(1000));
    x.NextLook = now + x.Interval;
    return true;
}

bool TLineServer::ReadExchange(TExchange& x, TClock::time_point now) {
    char buf[16384];
    const ssize_t n = recv(x.Fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
        close(x.Fd);
        return false;
    }
    x.Reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
    std::vector<std::string> lines;
    const auto r = x.Reader.Take(lines);
    if (r == ZelProtocol::TRequestReader::TResult::NeedMore) return true;
    if (r == ZelProtocol::TRequestReader::TResult::Complete) {
        FReplies.erase(x.Fd);
        FDeferred.erase(x.Fd);
        OnRequest(x.Fd, std::move(lines));
        if (FDeferred.erase(x.Fd)) {
            x.Waiting = true;
            return true;
        }
        auto reply = FReplies.find(x.Fd);
        if (reply == FReplies.end()) return false;   // the handler took the connection
        x.Out.Bytes = std::move(reply->second);
        FReplies.erase(reply);
    } else {
        using R = ZelProtocol::TRequestReader::TResult;
        x.Out.Bytes = ZelProtocol::EncodeReplyLines({r == R::TooLong    ? "STAT\xA6" "ERROR\xA6Request line too long"
                                                     : r == R::TooLarge ? "STAT\xA6" "ERROR\xA6Request too large"
                                                                        : "STAT\xA6" "ERROR\xA6Malformed request"});
        // the rest of a refused request is not read
        x.Reader = ZelProtocol::TRequestReader();
    }
    x.Answering = true;
    x.Out.Progress = now;
    if (!Flush(x.Fd, x.Out, now)) {
        close(x.Fd);
        return false;
    }
    return !x.Out.Empty() || Sent(x, now);
}

int TLineServer::Serve(int mainFd, int exchangeFd) {
    if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    // each port may hold half of the descriptors left beside the tables and logs
    constexpr rlim_t kReserve = 64;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    size_t cap = static_cast<size_t>(std::max(1, MaxConnections));
    if (limit.rlim_cur != RLIM_INFINITY)
        cap = std::min(cap, static_cast<size_t>(limit.rlim_cur > 2 * kReserve ? (limit.rlim_cur - kReserve) / 2 : 1));
    std::vector<TExchange> exchanges;
    for (;;) {
        auto now = TClock::now();
        const bool paused = now < FAcceptPause;
        std::vector<pollfd> p{{FWake[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        if (!paused && exchanges.size() < cap) p[2].fd = exchangeFd;
        // a deferred exchange is not watched until its reply comes (a hang-up would wake
        // the loop without end); a draining one only until its caller shuts its side, and
        // is looked at on a timer
        auto looks = std::chrono::milliseconds(1000);
        for (const auto& x : exchanges) {
            const short events = x.Draining ? 0 : x.Answering ? POLLOUT : POLLIN;
            p.push_back({x.Waiting || x.Hup ? -1 : x.Fd, events, 0});
            if (x.Draining)
                looks = std::min(looks, std::max(std::chrono::milliseconds(0),
                                                 std::chrono::duration_cast<std::chrono::milliseconds>(x.NextLook - now)));
        }
        const size_t firstClient = p.size();
        bool timed = paused || !exchanges.empty();
        {
            std::lock_guard<std::mutex> l(FClientsLock);
            if (!paused && FClients.size() < cap) p[1].fd = mainFd;
            for (const auto& [fd, c] : FClients) {
                p.push_back({fd, static_cast<short>(POLLIN | (c.Out.Empty() ? 0 : POLLOUT)), 0});
                timed = timed || IdleTimeoutSeconds > 0 || !c.Out.Empty();
            }
        }
        if (poll(p.data(), p.size(), timed ? static_cast<int>(looks.count()) : -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        now = TClock::now();
        if (p[0].revents) {
            char drain[64];
            while (read(FWake[0], drain, sizeof drain) > 0) {
            }
        }
        if (p[1].revents & POLLIN) {
            std::vector<uint32_t> addrs;
            {
                std::lock_guard<std::mutex> l(FClientsLock);
                for (const auto& [fd, c] : FClients) addrs.push_back(c.Addr);
            }
            uint32_t addr = 0;
            const int fd = Accept(mainFd, addrs, addr);
            if (fd >= 0) {
                std::lock_guard<std::mutex> l(FClientsLock);
                FClients[fd] = TClient{addr, {}, now};
            }
        }
        // exchanges: read as requests arrive, write as replies are taken
        std::map<int, std::string> delivered;
        {
            std::lock_guard<std::mutex> l(FDeliveredLock);
            delivered.swap(FDelivered);
        }
        std::vector<TExchange> still;
        for (size_t i = 0; i < exchanges.size(); ++i) {
            TExchange& x = exchanges[i];
            short ev = p[3 + i].revents;
            bool keep;
            if (x.Waiting) {
                auto d = delivered.find(x.Fd);
                if (d != delivered.end()) {
                    x.Waiting = false;
                    x.Answering = true;
                    if (MaxReplyBytesPerAddress > 0) {
                        // the exchanges before this one are in still by now, the rest still here
                        size_t waiting = d->second.size();
                        auto add = [&](const TExchange& o) {
                            if (o.Addr == x.Addr) waiting += WaitingBytes(o);
                        };
                        for (const auto& o : still) add(o);
                        for (size_t j = i + 1; j < exchanges.size(); ++j) add(exchanges[j]);
                        if (waiting > MaxReplyBytesPerAddress) {
                            Log("a reply of " + std::to_string(d->second.size()) + " bytes refused: the caller has " +
                                std::to_string(waiting - d->second.size()) + " bytes of replies waiting");
                            d->second = ZelProtocol::EncodeReplyLines(
                                {"STAT\xA6" "ERROR\xA6Too many replies are waiting for this caller"});
                        }
                    }
                    x.Out.Bytes = std::move(d->second);
                    x.Out.Progress = now;
                    ev = POLLOUT;
                }
            }
            if (x.Waiting) {
                keep = true;
            } else if (x.Draining) {
                keep = Drain(x, ev, now);
            } else if (x.Answering) {
                keep = ev ? Flush(x.Fd, x.Out, now) : now - x.Out.Progress <= std::chrono::seconds(SendTimeoutSeconds);
                if (!keep) Abort(x.Fd);
                else if (x.Out.Empty()) keep = Sent(x, now);
            } else if (ev) {
                keep = ReadExchange(x, now);
            } else {
                keep = now - x.Since <= std::chrono::seconds(RequestTimeoutSeconds);
                if (!keep) close(x.Fd);
            }
            if (keep) still.push_back(std::move(x));
        }
        exchanges = std::move(still);
        if (p[2].revents & POLLIN) {
            std::vector<uint32_t> addrs;
            for (const auto& x : exchanges) addrs.push_back(x.Addr);
            uint32_t addr = 0;
            const int fd = Accept(exchangeFd, addrs, addr);
            if (fd >= 0 && OnAccept && !OnAccept(fd)) {
                close(fd);
            } else if (fd >= 0) {
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                // with replies bounded, the kernel's share of one stays small (it would grow to
                // megabytes for a caller that does not read); what it holds is counted too
                if (MaxReplyBytesPerAddress > 0) {
                    int buffer = 256 * 1024;
                    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
                }
                TExchange x;
                x.Fd = fd;
                x.Addr = addr;
                x.Since = now;
                if (ReadExchange(x, now)) exchanges.push_back(std::move(x));
            }
        }
        // the main port: terminals send nothing here but keep the socket open
        std::lock_guard<std::mutex> l(FClientsLock);
        for (size_t i = firstClient; i < p.size(); ++i) {
            const int fd = p[i].fd;
            auto c = FClients.find(fd);
            if (c == FClients.end()) continue;
            bool keep = true;
            if (p[i].revents & (POLLIN | POLLERR | POLLHUP)) {
                char buf[512];
                const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) c->second.Active = now;
                else keep = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
            }
            if (keep && !c->second.Out.Empty()) {
                const size_t before = c->second.Out.Bytes.size() - c->second.Out.At;
                keep = (p[i].revents & POLLOUT) ? Flush(fd, c->second.Out, now)
                                                : now - c->second.Out.Progress <= std::chrono::seconds(SendTimeoutSeconds);
                if (c->second.Out.Bytes.size() - c->second.Out.At < before) c->second.Active = now;
                keep = keep && c->second.Out.Bytes.size() - c->second.Out.At <= MaxPushQueueBytes;
            }
            if (keep && IdleTimeoutSeconds > 0 && now - c->second.Active > std::chrono::seconds(IdleTimeoutSeconds))
                keep = false;
            if (!keep) {
                close(fd);
                FClients.erase(c);
            }
        }
    }
}

} // namespace lineserver
