/*
 * Runs a Python mail server as a child process and reads back what it stored. The constructor
 * picks a port, forks the server and polls the port until a connection succeeds. Messages() reads
 * the maildir from disk on each call, so it also works after Stop(), which ends and reaps the
 * child.
 */
#pragma once
// A local SMTP sink for the mail tests: aiosmtpd's mailbox handler on a free loopback port,
// writing a maildir (which must not exist before), with the messages it received.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace postest {

class TSmtpSink {
public:
    explicit TSmtpSink(std::string Maildir) : FMaildir(std::move(Maildir)) {
        FPort = postest::FreeLoopbackPort();
        // Built before the fork, so the child has nothing to allocate between fork and exec.
        const std::string listen = "127.0.0.1:" + std::to_string(FPort);
        FPid = fork();
        if (FPid == 0) {
            execl("/usr/bin/python3", "python3", "-m", "aiosmtpd", "-n", "-l", listen.c_str(), "-c",
                  "aiosmtpd.handlers.Mailbox", FMaildir.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails; _exit skips the exit handlers and stdio buffers
            // copied from the test process.
            _exit(127);
        }
        // Up to 200 probes, 25 ms apart: about 5 s of sleeping at most.
        for (int i = 0; i < 200 && !Listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~TSmtpSink() { Stop(); }
    void Stop() {
        if (FPid <= 0) return;
        kill(FPid, SIGTERM);
        int status = 0;
        waitpid(FPid, &status, 0);
        // Makes a second Stop(), such as the destructor's, a no-op.
        FPid = -1;
    }
    int Port() const { return FPort; }
    // The messages delivered, oldest first.
    std::vector<std::string> Messages() const {
        std::vector<std::filesystem::path> files;
        const std::string dir = FMaildir + "/new";
        if (std::filesystem::exists(dir))
            for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
        // Directory iteration has no specified order.
        std::sort(files.begin(), files.end());
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(postest::ReadFile(f.string()));
        return out;
    }

private:
    bool Listening() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(FPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return ok;
    }
    std::string FMaildir;
    int FPort = 0;
    pid_t FPid = -1;
};

} // namespace postest
