#pragma once
// A store server played by the test itself on real loopback sockets: it records the
// exact bytes of every request and answers with scripted bytes, whole or a few bytes
// at a time, so the framing of the link can be checked byte by byte.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "bpl/link/ZelProtocol.h"

class TScriptedServer {
public:
    std::string Reply;       // bytes sent back after each request
    // Changes Reply while exchanges may still be sending the old one.
    void SetReply(const std::string& bytes) {
        std::lock_guard<std::mutex> l(FLock);
        Reply = bytes;
    }
    size_t Chunk = 0;        // 0: all at once, else pieces of this many bytes
    int DelayMs = 0;         // before replying
    bool HoldOpen = false;   // keep the exchange socket open after the reply

    TScriptedServer() : FPort(postest::FreeLoopbackPort()) {
        FMain = Listen(FPort);
        FExchange = Listen(FPort + 1);
        FThread = std::thread([this] { Run(); });
    }
    ~TScriptedServer() {
        FStop = true;
        FThread.join();
        for (auto& t : FWorkers) t.join();
        close(FMain);
        close(FExchange);
        DropMainClients();
    }
    int Port() const { return FPort; }

    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> l(FLock);
        return FRequests;
    }
    int MaxConcurrent() const { return FMaxConcurrent; }
    size_t MainClients() {
        std::lock_guard<std::mutex> l(FLock);
        return FClients.size();
    }
    void Push(const std::string& bytes) {
        std::lock_guard<std::mutex> l(FLock);
        for (int fd : FClients) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void DropMainClients() {
        std::lock_guard<std::mutex> l(FLock);
        for (int fd : FClients) close(fd);
        FClients.clear();
    }

private:
    static int Listen(int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) throw std::runtime_error("listen");
        return fd;
    }

    void Run() {
        while (!FStop) {
            pollfd p[2] = {{FMain, POLLIN, 0}, {FExchange, POLLIN, 0}};
            if (poll(p, 2, 20) <= 0) continue;
            if (p[0].revents & POLLIN) {
                int fd = accept(FMain, nullptr, nullptr);
                std::lock_guard<std::mutex> l(FLock);
                if (fd >= 0) FClients.push_back(fd);
            }
            if (p[1].revents & POLLIN) {
                int fd = accept(FExchange, nullptr, nullptr);
                if (fd >= 0) FWorkers.emplace_back([this, fd] { Serve(fd); });
            }
        }
    }

    void Serve(int fd) {
        int now = ++FConcurrent;
        int seen = FMaxConcurrent;
        while (now > seen && !FMaxConcurrent.compare_exchange_weak(seen, now)) {
        }
        ZelProtocol::TRequestReader reader;
        std::string raw;
        std::vector<std::string> lines;
        char buf[4096];
        while (reader.Take(lines) == ZelProtocol::TRequestReader::TResult::NeedMore) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            raw.append(buf, static_cast<size_t>(n));
            reader.Feed(std::string_view(buf, static_cast<size_t>(n)));
        }
        {
            std::lock_guard<std::mutex> l(FLock);
            FRequests.push_back(raw);
        }
        if (DelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
        --FConcurrent; // before the reply: the client may start its next exchange once it has it
        std::string reply;
        {
            std::lock_guard<std::mutex> l(FLock);
            reply = Reply;
        }
        size_t step = Chunk ? Chunk : std::max<size_t>(reply.size(), 1);
        for (size_t at = 0; at < reply.size(); at += step) {
            send(fd, reply.data() + at, std::min(step, reply.size() - at), MSG_NOSIGNAL);
            if (Chunk) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (HoldOpen) {
            pollfd p{fd, POLLIN, 0};
            while (!FStop && poll(&p, 1, 20) >= 0) {
                if (p.revents && recv(fd, buf, sizeof buf, 0) <= 0) break;
            }
        }
        close(fd);
    }

    int FPort;
    int FMain = -1, FExchange = -1;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConcurrent{0};
    std::atomic<int> FMaxConcurrent{0};
    std::thread FThread;
    std::vector<std::thread> FWorkers;
    std::mutex FLock;
    std::vector<int> FClients;
    std::vector<std::string> FRequests;
};
