#pragma once
// A sound server for the sound tests: PulseAudio on a private socket, its one output a pipe
// sink whose samples (signed 16-bit mono at 11025 Hz) are read back here.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace postest {

class TPulseSink {
public:
    explicit TPulseSink(const std::string& Dir) : FDir(Dir) {
        std::filesystem::create_directories(FDir);
        FSocket = FDir + "/native";
        const std::string fifo = FDir + "/out";
        const std::string native = "module-native-protocol-unix socket=" + FSocket + " auth-anonymous=1";
        const std::string pipe = "module-pipe-sink file=" + fifo + " sink_name=out format=s16le rate=11025 channels=1";
        FPid = SpawnProgram({"/usr/bin/pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                             "--disable-shm=yes", "--load", native, "--load", pipe},
                            {"XDG_RUNTIME_DIR=" + FDir, "HOME=" + FDir}, kDropOutput);
        // The socket comes up before the sink's pipe does: ready when both are there.
        for (int i = 0; i < 2400 && FFifo < 0; ++i) {
            if (Listening()) FFifo = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (FFifo < 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (FFifo >= 0) FReader = std::thread([this] { Read(); });
    }
    ~TPulseSink() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            int status = 0;
            waitpid(FPid, &status, 0);
        }
        FStop = true;
        if (FReader.joinable()) FReader.join();
        if (FFifo >= 0) close(FFifo);
    }
    bool Running() const { return FFifo >= 0; }
    // The address for PULSE_SERVER.
    std::string Server() const { return "unix:" + FSocket; }
    // Samples heard so far that were not silence.
    int64_t Heard() const { return FHeard; }

private:
    bool Listening() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, FSocket.c_str(), sizeof a.sun_path - 1);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }
    void Read() {
        char buf[4096];
        while (!FStop) {
            const ssize_t n = read(FFifo, buf, sizeof buf);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (ssize_t i = 0; i + 1 < n; i += 2) {
                const auto s = static_cast<int16_t>(static_cast<uint8_t>(buf[i]) | (static_cast<uint8_t>(buf[i + 1]) << 8));
                if (s != 0) ++FHeard;
            }
        }
    }
    std::string FDir, FSocket;
    pid_t FPid = -1;
    int FFifo = -1;
    std::thread FReader;
    std::atomic<bool> FStop{false};
    std::atomic<int64_t> FHeard{0};
};

} // namespace postest
