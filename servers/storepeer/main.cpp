// storepeer --port P --dir FOLDER [--log FILE] [--delay-ms N] [--drop N] [--refuse N]
//           [--split BYTES] [--version VERS] [--print-dir DIR] [--seed FILE] [--data STOREFOLDER]
//           [--today yyyymmdd]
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
#include <map>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LineServer.h"
#include "StorePeer.h"
#include "bpl/link/ZelProtocol.h"
#include "common/DateTime.h"

namespace {

lineserver::TLineServer gServer;
// Guards gLog, since delayed or split exchanges call LogRequest from their own threads while the
// serving loop may be logging another request.
std::mutex gLogLock;
std::ofstream gLog;

using lineserver::SendAll;

// Writes one request under a single lock, so its lines stay together, and flushes so a test can
// read them while the peer still runs. Does nothing without --log.
void LogRequest(const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> l(gLogLock);
    if (!gLog.is_open()) return;
    for (const auto& line : lines) gLog << line << "\n";
    gLog.flush();
}

// Answers a whole request and closes the connection. Runs on the serving loop, or on a
// thread of its own when the reply is to be late, slow or held open.
void Answer(TStorePeer& peer, int fd, const TPeerFaults& faults, const std::vector<std::string>& lines) {
    // Logged ahead of the verb faults, so a request that is then closed or loses its reply still
    // shows in the log. A connection refused in OnAccept never gets here.
    LogRequest(lines);
    const std::string first = lines.empty() ? std::string() : lines.front();
    // Checked before peer.Answer, so a refused request leaves the peer's state untouched.
    if (peer.TakeVerbFault(first, true)) {
        close(fd);
        return;
    }
    TPeerRequest request;
    request.Lines = lines;
    request.Fields = ZelProtocol::SplitFields(lines.empty() ? std::string() : lines.front());
    TPeerReply reply = peer.Answer(request);
    // The request has already taken effect when the wait starts; only the reply is late.
    if (faults.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.DelayMs));
    // The terminal sees a closed connection although the request was carried out, which is what a
    // retry has to cope with. When faults.Drop applies, the verb's own drop count is not used up.
    if (faults.Drop > 0 || peer.TakeVerbFault(first, false)) {
        close(fd);
        return;
    }
    std::vector<std::string> out = reply.Lines;
    // A default reply ends with STAT¦OK¦; after Fail("X", "text") it ends with STAT¦X¦text.
    if (faults.NoStat == 0) out.push_back("STAT\xA6" + reply.Status);
    std::string bytes =
        reply.Block || faults.AllBlocks ? ZelProtocol::EncodeBlock(out) : ZelProtocol::EncodeReplyLines(out);
    // Works on the encoded bytes, so the break can fall inside a line: 101 bytes become 50.
    if (faults.Cut > 0) bytes.resize(bytes.size() / 2);
    if (faults.SplitBytes > 0) {
        // With SplitBytes 4, a 10-byte reply goes out as 4, 4 and 2 bytes.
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
        char buf[512];
        pollfd p{fd, POLLIN, 0};
        // Input is discarded. The wait ends when the other side closes, on an error, or after 60
        // seconds without data; data that arrives starts the minute again.
        while (poll(&p, 1, 60000) > 0 && recv(fd, buf, sizeof buf, 0) > 0) {
        }
    }
    close(fd);
}

// Bad arguments exit with 2, start-up failures with 1.
int Usage() {
    std::cerr << "usage: storepeer --port P --dir FOLDER [--log FILE] [--delay-ms N] [--drop N] [--refuse N]"
                 " [--split BYTES] [--version VERS] [--print-dir DIR] [--seed FILE] [--data STOREFOLDER]"
                 " [--today yyyymmdd]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Terminals may close before the reply is written; without this the signal would end the whole
    // peer.
    signal(SIGPIPE, SIG_IGN);
    int port = 0;
    std::string dir, logFile, version, printDir, seedFile, dataDir, today;
    TPeerFaults faults;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i past the value so it is not read as an option. A missing last value gives an
        // empty string, on which std::stoi throws, leading to the usage text.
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
            else if (a == "--print-dir") printDir = next();
            else if (a == "--seed") seedFile = next();
            else if (a == "--data") dataDir = next();
            else if (a == "--today") {
                today = next();
                if (today.size() != 8 || today.find_first_not_of("0123456789") != std::string::npos) return Usage();
                // The date itself is not kept; the call matters for what it throws, which ends in
                // the usage text. 20240315 is passed as 2024, 3, 15.
                EncodeDate(std::stoi(today.substr(0, 4)), std::stoi(today.substr(4, 2)), std::stoi(today.substr(6, 2)));
            }
            else return Usage();
        } catch (...) {
            return Usage();
        }
    }
    // port + 1 must also be a valid port, so 65534 is the highest accepted; 0 means --port was not
    // given.
    if (port <= 0 || port >= 65535 || dir.empty()) return Usage();

    TStorePeer peer(dir);
    peer.Faults() = faults;
    if (!version.empty()) peer.Version = version;
    peer.PrintDir = printDir;
    peer.DataFolder = dataDir;
    peer.Today = today;
    peer.OnPush = [](const std::string& line) { gServer.PushToAll(line); };
    // Seed request lines (tables of a demo store) are applied before the first terminal.
    if (!seedFile.empty()) {
        std::string failure;
        if (!peer.Seed(seedFile, failure)) {
            std::cerr << "storepeer: seed refused: " << failure << "\n";
            return 1;
        }
    }
    if (!logFile.empty()) {
        gLog.open(logFile, std::ios::binary | std::ios::app);
        if (!gLog) {
            std::cerr << "storepeer: cannot write " << logFile << "\n";
            return 1;
        }
    }
    int mainFd = lineserver::Listen(port);
    int exchangeFd = lineserver::Listen(port + 1);
    if (mainFd < 0 || exchangeFd < 0) {
        std::cerr << "storepeer: cannot listen on ports " << port << " and " << port + 1 << ": " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    // Printed once both ports listen, and flushed by endl so a script reading through a pipe sees
    // it at once.
    std::cout << "ready" << std::endl;

    // each exchange takes the faults set for it when it is accepted
    std::map<int, TPeerFaults> faultsOf;
    // A refused connection gets no entry in faultsOf.
    gServer.OnAccept = [&](int fd) {
        TPeerFaults f = peer.TakeFaults();
        if (f.Refuse > 0) return false;
        faultsOf[fd] = f;
        return true;
    };
    gServer.OnRequest = [&](int fd, std::vector<std::string> lines) {
        const TPeerFaults f = faultsOf[fd];
        // Erased before Answer closes fd, because the system may give the same number to the next
        // connection.
        faultsOf.erase(fd);
        // These faults make Answer wait, which on the serving loop would hold up every other
        // terminal. The thread gets copies of the faults and lines, so it never touches faultsOf.
        if (f.DelayMs > 0 || f.NoStat > 0 || f.SplitBytes > 0)
            std::thread(Answer, std::ref(peer), fd, f, std::move(lines)).detach();
        else
            Answer(peer, fd, f, lines);
    };
    return gServer.Serve(mainFd, exchangeFd);
}
