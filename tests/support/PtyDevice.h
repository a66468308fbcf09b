#pragma once
// A serial device played on the master side of a pseudo-terminal: the program opens
// Path() as its port; a thread answers what the program sends through Answer, and
// Received() holds everything it sent. Send() writes unasked bytes (a scan).
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace postest {

class TPtyDevice {
public:
    // Called with each byte the program sent; what it returns is sent back.
    using TAnswer = std::function<std::string(char Byte)>;

    explicit TPtyDevice(TAnswer Answer = nullptr) : FAnswer(std::move(Answer)) {
        int slave = -1;
        char name[128] = {};
        if (openpty(&FMaster, &slave, name, nullptr, nullptr) == 0) {
            FPath = name;
            ::close(slave);   // the program opens its own end
        }
        FThread = std::thread([this] { Run(); });
    }
    ~TPtyDevice() {
        FStop = true;
        FThread.join();
        if (FMaster >= 0) ::close(FMaster);
    }
    TPtyDevice(const TPtyDevice&) = delete;
    TPtyDevice& operator=(const TPtyDevice&) = delete;

    const std::string& Path() const { return FPath; }
    bool Ok() const { return FMaster >= 0; }
    void Send(const std::string& Bytes) {
        if (!Bytes.empty()) (void)!::write(FMaster, Bytes.data(), Bytes.size());
    }
    std::string Received() {
        std::lock_guard<std::mutex> l(FMutex);
        return FReceived;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(FMutex);
        FReceived.clear();
    }
    // Waits up to Ms for at least Count bytes received.
    std::string WaitReceived(size_t Count, int Ms = 3000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (Received().size() < Count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Received();
    }

private:
    void Run() {
        char buf[256];
        while (!FStop) {
            pollfd p{FMaster, POLLIN, 0};
            if (FMaster < 0 || ::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
            const ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));   // no program on the line yet
                continue;
            }
            for (ssize_t i = 0; i < n; ++i) {
                {
                    std::lock_guard<std::mutex> l(FMutex);
                    FReceived += buf[i];
                }
                if (FAnswer) Send(FAnswer(buf[i]));
            }
        }
    }

    int FMaster = -1;
    std::string FPath;
    TAnswer FAnswer;
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::string FReceived;
    std::thread FThread;
};

}  // namespace postest
