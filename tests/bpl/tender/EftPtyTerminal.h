#pragma once
// A serial EFTPOS terminal played on the master side of a pseudo-terminal: it reads the
// frames the program sends and answers each request with the chunks its script gives,
// a short pause between chunks so that the reader sees them apart.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Clock.h"

namespace efttest {

class TPtyTerminal {
public:
    // Given a request's text (the frame's payload), the chunks to answer with.
    std::function<std::vector<std::string>(const std::string& Request)> Script;
    // Seconds of TClock to add each 20 ms while the terminal runs (0: real time).
    std::atomic<double> FastClock{0};

    TPtyTerminal() {
        int slave = -1;
        if (openpty(&FMaster, &slave, FName, nullptr, nullptr) != 0) FMaster = -1;
        if (slave >= 0) ::close(slave);
        FThread = std::thread([this] { Run(); });
    }
    ~TPtyTerminal() {
        FStop = true;
        FThread.join();
        if (FMaster >= 0) ::close(FMaster);
    }
    std::string Name() const { return FName; }
    bool Ok() const { return FMaster >= 0; }
    // Every byte the program sent so far.
    std::string Received() const {
        std::lock_guard<std::mutex> l(FLock);
        return FReceived;
    }
    // The payloads of the frames received so far, in order ("\x06" for a lone ACK).
    std::vector<std::string> Frames() const {
        std::lock_guard<std::mutex> l(FLock);
        return FFrames;
    }
    void Send(const std::string& Bytes) {
        if (::write(FMaster, Bytes.data(), Bytes.size()) < 0) {
        }
    }

private:
    void Run() {
        char buf[256];
        std::string pending;
        auto last = std::chrono::steady_clock::now();
        while (!FStop) {
            if (FastClock > 0 && std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(20)) {
                TClock::Advance(FastClock);
                last = std::chrono::steady_clock::now();
            }
            pollfd p{FMaster, POLLIN, 0};
            if (FMaster < 0 || ::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
            const ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n <= 0) continue;
            pending.append(buf, static_cast<size_t>(n));
            {
                std::lock_guard<std::mutex> l(FLock);
                FReceived.append(buf, static_cast<size_t>(n));
            }
            std::string text;
            while (NextFrame(pending, text)) {
                {
                    std::lock_guard<std::mutex> l(FLock);
                    FFrames.push_back(text);
                }
                if (text == "\x06" || !Script) continue;
                for (const std::string& chunk : Script(text)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    Send(chunk);
                }
            }
        }
    }
    // Takes one whole frame off the front of Bytes.
    static bool NextFrame(std::string& Bytes, std::string& Text) {
        while (!Bytes.empty() && Bytes[0] != '\x02' && Bytes[0] != 'V' && Bytes[0] != '\x06') Bytes.erase(0, 1);
        if (Bytes.empty()) return false;
        if (Bytes[0] == '\x06') {
            Text = "\x06";
            Bytes.erase(0, 1);
            return true;
        }
        if (Bytes[0] == '\x02') {
            const size_t etx = Bytes.find('\x03');
            if (etx == std::string::npos || etx + 1 >= Bytes.size()) return false;
            Text = Bytes.substr(1, etx - 1);
            Bytes.erase(0, etx + 2);
            return true;
        }
        if (Bytes.size() < 4) return false;
        const size_t len = (static_cast<uint8_t>(Bytes[2]) << 8) | static_cast<uint8_t>(Bytes[3]);
        if (Bytes.size() < 4 + len + 1) return false;
        Text = Bytes.substr(4, len);
        Bytes.erase(0, 5 + len);
        return true;
    }

    int FMaster = -1;
    char FName[128] = {};
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::string FReceived;
    std::vector<std::string> FFrames;
    std::thread FThread;
};

} // namespace efttest
