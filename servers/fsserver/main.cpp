// fsserver --port P --dir FOLDER [--log FILE] [--listen ADDR] [--allow ADDR[/BITS],...]
//          [--idle-timeout S] [--max-connections N] [--max-per-address N] [--max-waiting-mb N] [--drop-reply N]
//          [--keep-days N]
// The frequent-shopper server: pushed lines on P, one exchange per connection on P + 1,
// on 127.0.0.1 unless --listen names another address. The protocol has no sign-on, so only
// the callers --allow and the folder's ALLOW.TXT name (one entry a line) are served, and
// this host (127.0.0.1, not its network addresses) always; any other is refused at accept
// and logged on stderr. Each port holds at
// most --max-connections (256) at once and --max-per-address (32) from one caller; a
// terminal's idle main-port socket is closed after --idle-timeout seconds (3600; 0: never)
// and the terminal connects again. Its state is the folder (written by
// "mkstore --fsserver"), which one instance at a time may serve. Prints "ready" once it
// listens. --drop-reply N applies the next N changes and closes without a reply.
// --keep-days N: the applied change ids of the last N days are kept (30 by default), so a
// terminal's resend within them is taken once.
// Every read (a browse, an exact match, a filter, a member's history, the unused vouchers,
// a stock look-up) is built by one of four reader threads on its own read-only view of the
// table, so the serving thread answers every other caller's exchange meanwhile; each
// exchange still gets its own reply, whole. A caller (an address) has at most two reads
// built at once, the others' reads going first, and at most --max-waiting-mb (64) of
// replies waiting for it, those its kernel holds unacknowledged included: a reply beyond
// that is refused with a STAT error.
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FsServer.h"
#include "LineServer.h"
#include "bpl/link/ZelProtocol.h"
#include "common/FileNames.h"

namespace {

// The caller's address of a connection (network byte order); 0 when unknown.
uint32_t CallerOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) return 0;
    return a.sin_addr.s_addr;
}

// The reader threads and the reads waiting for them, taken fairly: the next read is the
// oldest of a caller with the fewest reads being built, and no caller has more than
// kPerCaller built at once while others wait.
class TReadPool {
public:
    static constexpr int kPerCaller = 2;
    TReadPool(std::string folder, lineserver::TLineServer& lines, int threads) : FFolder(std::move(folder)), FLines(lines) {
        // glibc sets its heap up on the first trim when nothing else has (a sanitizer's
        // allocator stands in for malloc), and readers trimming at once raced into that
        // set-up and crashed: it is done here, before any reader runs.
        malloc_trim(0);
        for (int i = 0; i < threads; ++i) FThreads.emplace_back([this] { Run(); });
    }
    ~TReadPool() {
        {
            std::lock_guard<std::mutex> l(FLock);
            FStop = true;
        }
        FWake.notify_all();
        for (auto& t : FThreads) t.join();
    }
    void Add(int fd, std::vector<std::string> request) {
        {
            std::lock_guard<std::mutex> l(FLock);
            FQueue.push_back({fd, CallerOf(fd), std::move(request)});
        }
        FWake.notify_all();
    }

private:
    struct TJob {
        int Fd;
        uint32_t Caller;
        std::vector<std::string> Request;
    };
    // The queued read to build next; end when every caller waiting has its share built.
    std::deque<TJob>::iterator Next() {
        auto best = FQueue.end();
        int fewest = kPerCaller;
        for (auto j = FQueue.begin(); j != FQueue.end(); ++j) {
            const auto b = FBuilding.find(j->Caller);
            const int building = b == FBuilding.end() ? 0 : b->second;
            if (building < fewest) {
                fewest = building;
                best = j;
            }
        }
        return best;
    }
    void Run() {
        for (;;) {
            TJob job;
            {
                std::unique_lock<std::mutex> l(FLock);
                FWake.wait(l, [this] { return FStop || Next() != FQueue.end(); });
                if (FStop) return;
                auto j = Next();
                job = std::move(*j);
                FQueue.erase(j);
                ++FBuilding[job.Caller];
            }
            {
                TFsReply reply = TFsServer::ReadApart(FFolder, job.Request);
                reply.Lines.push_back("STAT\xA6" + reply.Status);
                FLines.Deliver(job.Fd, ZelProtocol::EncodeBlock(reply.Lines));
            }
            malloc_trim(0);   // a large read's rows go back to the system, not kept for the next
            {
                std::lock_guard<std::mutex> l(FLock);
                if (--FBuilding[job.Caller] == 0) FBuilding.erase(job.Caller);
            }
            FWake.notify_all();
        }
    }
    std::string FFolder;
    lineserver::TLineServer& FLines;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TJob> FQueue;
    std::map<uint32_t, int> FBuilding;
    bool FStop = false;
    std::vector<std::thread> FThreads;
};

int Usage() {
    std::cerr << "usage: fsserver --port P --dir FOLDER [--log FILE] [--listen ADDR] [--allow ADDR[/BITS],...]"
                 " [--idle-timeout S] [--max-connections N] [--max-per-address N] [--max-waiting-mb N] [--drop-reply N]"
                 " [--keep-days N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    // replies of megabytes are mapped apart and given back whole when sent or dropped
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    int port = 7522, dropReplies = 0, keepDays = 30, idleTimeout = 3600, maxConnections = 256, maxPerAddress = 32, maxWaitingMb = 64;
    std::string dir, logFile, address;
    std::vector<std::string> allowed;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        try {
            if (a == "--port") port = std::stoi(next());
            else if (a == "--dir") dir = next();
            else if (a == "--log") logFile = next();
            else if (a == "--listen") address = next();
            else if (a == "--allow") allowed.push_back(next());
            else if (a == "--idle-timeout") idleTimeout = std::stoi(next());
            else if (a == "--max-connections") maxConnections = std::stoi(next());
            else if (a == "--max-per-address") maxPerAddress = std::stoi(next());
            else if (a == "--max-waiting-mb") maxWaitingMb = std::stoi(next());
            else if (a == "--drop-reply") dropReplies = std::stoi(next());
            else if (a == "--keep-days") keepDays = std::stoi(next());
            else return Usage();
        } catch (...) {
            return Usage();
        }
    }
    if (port <= 0 || port >= 65535 || dir.empty() || dropReplies < 0 || keepDays < 1 || idleTimeout < 0 ||
        maxConnections < 1 || maxPerAddress < 1 || maxWaitingMb < 1)
        return Usage();
    dir = std::filesystem::absolute(dir).lexically_normal().string();

    // one server per folder
    const std::string lockPath = JoinPath(dir, "fsserver.lock");
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        std::cerr << "fsserver: " << dir << " is served by another fsserver (" << lockPath << ")\n";
        return 1;
    }
    lineserver::TAllowList callers;
    {
        std::string error, file, text;
        for (const auto& a : allowed)
            if (!callers.Add(a, error)) {
                std::cerr << "fsserver: --allow: " << error << "\n";
                return 2;
            }
        if (FindFileNoCase(dir, "ALLOW.TXT", file)) {
            std::ifstream in(file, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (!in || !callers.Add(text, error)) {
                std::cerr << "fsserver: " << file << ": " << (in ? error : "cannot read") << "\n";
                return 1;
            }
        }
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
    lines.Callers = &callers;
    lines.OnLog = [](const std::string& line) { std::cerr << "fsserver: " << line << std::endl; };
    lines.IdleTimeoutSeconds = idleTimeout;
    lines.MaxConnections = maxConnections;
    lines.MaxPerAddress = maxPerAddress;
    lines.MaxReplyBytesPerAddress = static_cast<size_t>(maxWaitingMb) << 20;
    TReadPool reads(dir, lines, 4);
    lines.OnRequest = [&](int fd, std::vector<std::string> request) {
        if (log.is_open()) {
            for (const auto& l : request) log << l << "\n";
            log.flush();
        }
        if (TFsServer::IsRead(request)) {
            lines.Defer(fd);
            reads.Add(fd, std::move(request));
            return;
        }
        TFsReply reply = server->Answer(request);
        if (reply.Changed && dropReplies > 0) {
            --dropReplies;
            close(fd);
            return;
        }
        reply.Lines.push_back("STAT\xA6" + reply.Status);
        lines.Reply(fd, ZelProtocol::EncodeBlock(reply.Lines));
    };
    return lines.Serve(mainFd, exchangeFd);
}
