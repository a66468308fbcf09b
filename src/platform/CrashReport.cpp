/*
 * Writes text reports with a backtrace when a fatal signal arrives, when the program reports an
 * error, and when a watched thread stops sending heartbeats. The signal path uses a file name
 * prepared beforehand and plain writes, while the other two share WriteReport. The watchdog thread
 * compares the last beat with the timeout and, on a freeze, signals the watched thread so that it
 * writes its own stack into the open report. StartWatchdog must therefore be called on the thread
 * to be watched, which then has to call Heartbeat more often than the timeout.
 */
#include "platform/CrashReport.h"

#include <execinfo.h>
#include <pthread.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "PosVersion.h"
#include "common/CardMask.h"
#include "common/Clock.h"
#include "common/FileNames.h"

namespace {

// Guards gFolder and the preparation of gSignalPath; it is not held while a report is written.
std::mutex gLock;
std::string gFolder;
// Keeps the names of reports written by one process within the same second apart.
std::atomic<int> gSequence{0};

// Kept ready for the signal handler, which must not allocate.
char gSignalPath[4096] = {0};

// In seconds; 0 turns the freeze check off.
std::atomic<int> gFreezeTimeout{60};
std::atomic<int64_t> gLastBeat{0};
// Must be joined through StopWatchdog before the process exits: destroying a joinable std::thread
// ends the program.
std::thread gWatchdog;
std::mutex gWatchLock;
std::condition_variable gWatchWake;
bool gWatchStop = false;
pthread_t gWatchedThread;
// The open freeze report, or -1 when there is none and the handler has nothing to write to.
std::atomic<int> gFreezeFd{-1};
std::atomic<bool> gFreezeTraced{false};

// Runs on the frozen thread: its own stack into the open freeze report.
void FreezeTraceHandler(int) {
    int fd = gFreezeFd.load();
    if (fd >= 0) {
        void* frames[64];
        int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, fd);
    }
    // Set after the trace is written, because WriteFreezeReport closes the file once it sees the
    // flag.
    gFreezeTraced = true;
}

// The caller holds gLock.
std::string FolderLocked() { return gFolder.empty() ? JoinPath(TerminalDir(), "Debug") : gFolder; }

void PrepareSignalPath() {
    std::string p = JoinPath(FolderLocked(), "CrashReport_signal_" + std::to_string(::getpid()) + ".txt");
    // The length is copied with its closing zero; a path that does not fit leaves the previous one
    // in place.
    if (p.size() < sizeof gSignalPath) std::memcpy(gSignalPath, p.c_str(), p.size() + 1);
}

// write may take only part of the bytes, so the rest is offered again. On an error the remainder
// is dropped, as there is nowhere left to report it.
void WriteAll(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}
void WriteStr(int fd, const char* s) { WriteAll(fd, s, std::strlen(s)); }

// Formats without allocating, for use in the signal handler. Digits fill the buffer from its end:
// 11 puts '1' at 31 and 30 and writes those two bytes. The do loop gives 0 its one digit, and i >
// 1 keeps room for the sign.
void WriteNumber(int fd, long v) {
    char buf[32];
    int i = sizeof buf;
    bool neg = v < 0;
    unsigned long u = neg ? static_cast<unsigned long>(-v) : static_cast<unsigned long>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (neg) buf[--i] = '-';
    WriteAll(fd, buf + i, sizeof buf - static_cast<size_t>(i));
}

void SignalHandler(int sig) {
    // The folder is not created here, so it must exist already. Appending keeps what an earlier
    // crash report of the same name holds.
    int fd = ::open(gSignalPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteStr(fd, "Crash report\nProgram version: " POS_VERSION "\nProcess: ");
        WriteNumber(fd, ::getpid());
        WriteStr(fd, "\nSignal: ");
        WriteNumber(fd, sig);
        WriteStr(fd, " (");
        WriteStr(fd, sig == SIGSEGV ? "SIGSEGV" : sig == SIGBUS ? "SIGBUS" : sig == SIGFPE ? "SIGFPE"
                     : sig == SIGILL ? "SIGILL" : sig == SIGABRT ? "SIGABRT" : "signal");
        WriteStr(fd, ")\nBacktrace:\n");
        void* frames[64];
        int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, fd);
        ::close(fd);
    }
    // Let the signal end the process as it would have without us.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

std::string TimeStamp(const char* fmt) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}

// Writes the report's head and the caller's backtrace; with keepOpen the file stays open
// and its descriptor is returned through fdOut.
std::string WriteReport(const std::string& kind, const std::string& text, int* fdOut = nullptr) {
    std::string folder;
    {
        // Held just long enough to copy the folder, so slow disk work does not block
        // SetReportFolder.
        std::lock_guard<std::mutex> l(gLock);
        folder = FolderLocked();
    }
    // A failure here is not examined: it shows when the open below fails, and the caller gets an
    // empty name.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string name = JoinPath(folder, "CrashReport_" + TimeStamp("%Y%m%d_%H%M%S") + "_" +
                                            std::to_string(::getpid()) + "_" + std::to_string(++gSequence) + ".txt");
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    // The message goes through MaskCardData before it reaches the disk.
    WriteStr(fd, (kind + "\nTime: " + TimeStamp("%d/%m/%Y %H:%M:%S") + "\nProgram version: " POS_VERSION
                  "\nProcess: " + std::to_string(::getpid()) + "\nMessage: " + MaskCardData(text) + "\nBacktrace:\n")
                     .c_str());
    // No backtrace in this case: it would show the watchdog's stack instead of the frozen
    // thread's.
    if (fdOut) {
        *fdOut = fd;
        return name;
    }
    void* frames[64];
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    ::close(fd);
    return name;
}

void WriteFreezeReport(int64_t quietMs) {
    int fd = -1;
    WriteReport("Freeze report", "Main thread not responding for " + std::to_string(quietMs / 1000) + " s", &fd);
    if (fd < 0) return;
    // The flag is cleared and the descriptor published before the signal is sent, since the
    // handler may run at once.
    gFreezeTraced = false;
    gFreezeFd = fd;
    if (::pthread_kill(gWatchedThread, SIGUSR2) == 0) {
        // Waits at most 100 x 10 ms, about one second, for the watched thread to answer.
        for (int i = 0; i < 100 && !gFreezeTraced; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A handler that starts after this finds -1 and writes nothing.
    gFreezeFd = -1;
    if (!gFreezeTraced) WriteStr(fd, "(no backtrace of the main thread)\n");
    ::close(fd);
}

// Reports each freeze once: with a timeout of 60, a quiet time of 59,999 ms does nothing, 60,000
// ms writes a report, and further rounds stay silent until a new beat clears reported.
void WatchdogLoop(int checkMs) {
    bool reported = false;
    std::unique_lock<std::mutex> l(gWatchLock);
    while (!gWatchStop) {
        gWatchWake.wait_for(l, std::chrono::milliseconds(checkMs));
        if (gWatchStop) break;
        // Read in each round, so a new timeout takes effect without restarting the watchdog.
        int timeout = gFreezeTimeout.load();
        if (timeout <= 0) continue;
        int64_t quiet = TClock::TickMs() - gLastBeat.load();
        if (quiet < static_cast<int64_t>(timeout) * 1000) {
            reported = false;
            continue;
        }
        if (reported) continue;
        reported = true;
        // Released while the report is written, so StopWatchdog can set its flag meanwhile; the
        // loop condition sees it after the lock is taken again, even though the notification was
        // missed.
        l.unlock();
        WriteFreezeReport(quiet);
        l.lock();
    }
}

} // namespace

void TCrashReporter::InstallSignalHandlers() {
    {
        std::lock_guard<std::mutex> l(gLock);
        PrepareSignalPath();
        std::error_code ec;
        std::filesystem::create_directories(FolderLocked(), ec);
    }
    // The first backtrace loads the unwinder; do it now rather than inside a handler.
    void* frames[2];
    ::backtrace(frames, 2);
    struct sigaction sa{};
    sa.sa_handler = SignalHandler;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND restores the default action on entry, so a second fault of the same kind inside
    // the handler ends the process. SA_NODEFER leaves the signal unblocked, so the closing raise
    // acts at once.
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
}

void TCrashReporter::SetReportFolder(const std::string& Folder) {
    std::lock_guard<std::mutex> l(gLock);
    gFolder = NormalizeSeparators(Folder);
    // The prepared path contains the folder, so it has to follow each change.
    PrepareSignalPath();
    std::error_code ec;
    std::filesystem::create_directories(FolderLocked(), ec);
}

std::string TCrashReporter::ReportFolder() {
    std::lock_guard<std::mutex> l(gLock);
    return FolderLocked();
}

// Returns the report's path, or an empty string when the file could not be opened.
std::string TCrashReporter::ReportError(const std::string& Text) { return WriteReport("Error report", Text); }

void TCrashReporter::SetFreezeTimeout(int Seconds) { gFreezeTimeout = Seconds < 0 ? 0 : Seconds; }
int TCrashReporter::FreezeTimeout() { return gFreezeTimeout.load(); }

void TCrashReporter::Heartbeat() { gLastBeat = TClock::TickMs(); }

void TCrashReporter::StartWatchdog(int CheckMs) {
    // Assigning to a std::thread that is still joinable would end the program, so an earlier
    // watchdog is stopped first.
    StopWatchdog();
    // Without a fresh beat, the time before the start would count as a freeze.
    Heartbeat();
    gWatchedThread = ::pthread_self();
    struct sigaction sa{};
    sa.sa_handler = FreezeTraceHandler;
    sigemptyset(&sa.sa_mask);
    // Lets restartable system calls of the watched thread resume after the trace.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR2, &sa, nullptr);
    {
        std::lock_guard<std::mutex> l(gWatchLock);
        gWatchStop = false;
    }
    gWatchdog = std::thread(WatchdogLoop, CheckMs > 0 ? CheckMs : 1000);
}

// Harmless when no watchdog runs. The join can last as long as a freeze report in progress.
void TCrashReporter::StopWatchdog() {
    {
        // Changed under the lock so the loop cannot miss it between its test and its wait.
        std::lock_guard<std::mutex> l(gWatchLock);
        gWatchStop = true;
    }
    gWatchWake.notify_all();
    if (gWatchdog.joinable()) gWatchdog.join();
}
