// fsserver --port P --dir FOLDER [--log FILE] [--listen ADDR] [--drop-reply N] [--keep-days N]
// The frequent-shopper server: pushed lines on P, one exchange per connection on P + 1,
// on 127.0.0.1 unless --listen names another address. Its state is the folder (written by
// "mkstore --fsserver"), which one instance at a time may serve. Prints "ready" once it
// listens. --drop-reply N applies the next N changes and closes without a reply.
// --keep-days N: the applied change ids of the last N days are kept (30 by default), so a
// terminal's resend within them is taken once.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "FsServer.h"
#include "LineServer.h"
#include "bpl/link/ZelProtocol.h"
#include "common/FileNames.h"

namespace {

int Usage() {
    std::cerr << "usage: fsserver --port P --dir FOLDER [--log FILE] [--listen ADDR] [--drop-reply N] [--keep-days N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    int port = 7522, dropReplies = 0, keepDays = 30;
    std::string dir, logFile, address;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        try {
            if (a == "--port") port = std::stoi(next());
            else if (a == "--dir") dir = next();
            else if (a == "--log") logFile = next();
            else if (a == "--listen") address = next();
            else if (a == "--drop-reply") dropReplies = std::stoi(next());
            else if (a == "--keep-days") keepDays = std::stoi(next());
            else return Usage();
        } catch (...) {
            return Usage();
        }
    }
    if (port <= 0 || port >= 65535 || dir.empty() || dropReplies < 0 || keepDays < 1) return Usage();
    dir = std::filesystem::absolute(dir).lexically_normal().string();

    // one server per folder
    const std::string lockPath = JoinPath(dir, "fsserver.lock");
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        std::cerr << "fsserver: " << dir << " is served by another fsserver (" << lockPath << ")\n";
        return 1;
    }
    std::unique_ptr<TFsServer> server;
    try {
        server = std::make_unique<TFsServer>(dir, keepDays);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::ofstream log;
    if (!logFile.empty()) {
        log.open(logFile, std::ios::binary | std::ios::app);
        if (!log) {
            std::cerr << "fsserver: cannot write " << logFile << "\n";
            return 1;
        }
    }
    const int mainFd = lineserver::Listen(port, address);
    const int exchangeFd = lineserver::Listen(port + 1, address);
    if (mainFd < 0 || exchangeFd < 0) {
        std::cerr << "fsserver: cannot listen on " << (address.empty() ? "127.0.0.1" : address) << " ports " << port
                  << " and " << port + 1 << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    std::cout << "ready" << std::endl;

    lineserver::TLineServer lines;
    lines.OnRequest = [&](int fd, std::vector<std::string> request) {
        if (log.is_open()) {
            for (const auto& l : request) log << l << "\n";
            log.flush();
        }
        TFsReply reply = server->Answer(request);
        if (reply.Changed && dropReplies > 0) {
            --dropReplies;
            close(fd);
            return;
        }
        reply.Lines.push_back("STAT\xA6" + reply.Status);
        const std::string bytes = ZelProtocol::EncodeBlock(reply.Lines);
        lineserver::SendAll(fd, bytes.data(), bytes.size());
        close(fd);
    };
    return lines.Serve(mainFd, exchangeFd);
}
