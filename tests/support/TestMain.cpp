#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "bpl/settings/CliConfig.h"

// Sanitizer defaults of every test program (the environment can still override them):
// no leak report at exit, and an error stops the test at once with a backtrace (an
// undefined-behaviour trap, SIGILL, too).
extern "C" const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=1:handle_sigill=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

namespace postest {
namespace {

// Every test starts from terminal and common folders of its own, so that no test reads
// what an earlier one in the same process left there; a test that points the variables
// elsewhere gets them back at its end.
class TFreshFolders : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        // The client configuration is kept in the terminal folder it was first read from.
        FreeConfig();
        FTerminal = std::make_unique<TTempDir>();
        FCommon = std::make_unique<TTempDir>();
        setenv("POS_TERMINAL_DIR", FTerminal->path().c_str(), 1);
        setenv("POS_COMMON_DATA", FCommon->path().c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        setenv("POS_TERMINAL_DIR", FTerminal->path().c_str(), 1);
        setenv("POS_COMMON_DATA", FCommon->path().c_str(), 1);
    }

private:
    std::unique_ptr<TTempDir> FTerminal, FCommon;
};

// ctest kills a hung test without a word. Asked for (POS_TEST_STACKS_AFTER), the stacks of
// every thread are printed once a test has run that long (by gdb, when the machine has it),
// the main thread's last, so that the end of the log says where the test stood.
class THangReport : public ::testing::EmptyTestEventListener {
public:
    // The watch thread outlives the listener (gtest deletes it at exit): the state it
    // reads is never freed. It takes no lock and allocates nothing until it reports, so
    // that a test's forked child never inherits a lock it held.
    explicit THangReport(int AfterSeconds) : F(new TState) {
        F->after = AfterSeconds;
        std::thread([s = F] { Watch(*s); }).detach();
    }
    void OnTestStart(const ::testing::TestInfo& t) override {
        F->running.store(false);
        std::snprintf(F->name, sizeof F->name, "%s.%s", t.test_suite_name(), t.name());
        F->startMs.store(NowMs());
        F->reported.store(false);
        F->running.store(true);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { F->running.store(false); }

private:
    struct TState {
        int after = 0;
        char name[512] = {};
        std::atomic<int64_t> startMs{0};
        std::atomic<bool> running{false}, reported{false};
    };
    TState* F;

    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static void Watch(TState& s) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (!s.running.load() || s.reported.load() || NowMs() - s.startMs.load() < int64_t(s.after) * 1000) continue;
            s.reported.store(true);
            const std::string name = s.name;
            const std::string stacks = Stacks();
            std::fprintf(stderr, "\nhang report: %s has run %d s; the stacks follow\n%s", name.c_str(), s.after,
                         stacks.c_str());
            std::fflush(stderr);
        }
    }

    // "#3  0x00.. in Name (args) at file.cpp:12" -> "  #3 Name  file.cpp:12"
    static std::string Frame(const std::string& Line) {
        const size_t sp = Line.find(' ');
        std::string name = Line.substr(Line.find_first_not_of(' ', sp));
        if (const size_t in = name.find(" in "); name.rfind("0x", 0) == 0 && in != std::string::npos)
            name = name.substr(in + 4);
        std::string where;
        if (const size_t at = name.rfind(" at "); at != std::string::npos) where = name.substr(at + 4);
        else if (const size_t from = name.rfind(" from "); from != std::string::npos) where = name.substr(from + 6);
        if (const size_t args = name.find(" ("); args != std::string::npos) name.resize(args);
        std::string frame = "  " + Line.substr(0, sp) + " " + name + (where.empty() ? "" : "  " + where);
        if (frame.size() > 200) frame = frame.substr(0, 160) + " ... " + frame.substr(frame.size() - 35);
        return frame + "\n";
    }

    static std::string Stacks() {
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);   // where Yama allows only a parent to attach
        const TRunResult gdb = RunProgram(
            {"/usr/bin/gdb", "-q", "-nx", "-batch", "-p", std::to_string(getpid()), "-ex", "thread apply all bt 20"});
        if (gdb.exitCode == 127) return "  (gdb is not installed: no stacks)\n";
        const std::string& text = gdb.out;   // its warnings fall out below: only threads and frames are kept
        // Thread 1, the main thread, goes last.
        std::string mainThread, others, *into = &others;
        size_t p = 0;
        while (p < text.size()) {
            size_t q = text.find('\n', p);
            if (q == std::string::npos) q = text.size();
            const std::string line = text.substr(p, q - p);
            p = q + 1;
            if (line.rfind("Thread ", 0) == 0) {
                into = line.rfind("Thread 1 ", 0) == 0 ? &mainThread : &others;
                *into += line.substr(0, line.find(" (")) + "\n";
            } else if (line.rfind("#", 0) == 0) {
                *into += Frame(line);
            }
        }
        if (others.empty() && mainThread.empty()) return "  (gdb could not attach)\n";
        return others + mainThread;
    }
};

// ctest runs a whole suite in one process (tests/SuiteTests.cmake), its limit the sum of its
// tests': each test is stopped here once it has run its own limit (POS_TEST_LIMIT seconds),
// naming it, rather than holding the entry up to the suite's. An alarm, not a thread: a
// forked child inherits no alarm, and the process stays single-threaded.
class TTestLimit : public ::testing::EmptyTestEventListener {
public:
    explicit TTestLimit(unsigned Seconds) : FSeconds(Seconds) {
        struct sigaction sa {};
        sa.sa_handler = &TTestLimit::Expired;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGALRM, &sa, nullptr);
    }
    void OnTestStart(const ::testing::TestInfo& t) override {
        std::snprintf(Message, sizeof Message, "\ntest: %s.%s ran out of its time (an alarm): stopped as hung\n",
                      t.test_suite_name(), t.name());
        alarm(FSeconds);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { alarm(0); }

private:
    unsigned FSeconds;
    static inline char Message[640] = {};
    static void Expired(int) {
        const ssize_t n = write(2, Message, strnlen(Message, sizeof Message));
        (void)n;
        _exit(124);
    }
};

// A test stopped by its limit, crashed or killed by ctest ends; the peers it started (a store
// server, a shopper server, a second terminal) and the children it forked did not, and kept
// ctest's output pipe open, so ctest waited on them up to the entry's whole limit, their ports
// and stores still busy. Run by ctest, the test process leads a process group of its own,
// which they all join, and a watcher forked here kills that group once the test process is
// gone, however it went (the kernel tells the watcher: a parent-death signal). A test started
// by hand from a shell already leads its shell's job: left as it is.
void EndTheGroupWithTheTest() {
    // A test program a test starts as its child (`/proc/self/exe --gtest_filter=...`) is of
    // its parent's group already.
    if (const char* group = std::getenv("POS_TEST_GROUP"); group && std::atol(group) == long(getpgrp())) return;
    if (getpgrp() == getpid() || setpgid(0, 0) != 0) return;
    const pid_t group = getpid();
    setenv("POS_TEST_GROUP", std::to_string(group).c_str(), 1);
    sigset_t gone, before;
    sigemptyset(&gone);
    sigaddset(&gone, SIGUSR2);
    sigprocmask(SIG_BLOCK, &gone, &before);
    if (fork() != 0) {
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    // The watcher: it holds none of the test's files, so ctest sees the end of the output as
    // soon as the group is gone.
    prctl(PR_SET_PDEATHSIG, SIGUSR2);
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    const int none = open("/dev/null", O_RDWR);
    dup2(none, 0);
    dup2(none, 1);
    dup2(none, 2);
    close_range(3, ~0U, 0);
    int sig = 0;
    if (getppid() == group) sigwait(&gone, &sig);   // else the test is gone already
    kill(-group, SIGKILL);
    _exit(0);
}

} // namespace

void SetUpTestEnvironment() {
    if (const char* limit = std::getenv("POS_TEST_LIMIT"); limit && std::atoi(limit) > 0) EndTheGroupWithTheTest();
    static TTempDir terminal;
    static TTempDir common;
    // Qt keeps a file dialog's last folder and history in the user's configuration: each
    // test program gets its own, so parallel programs never start a dialog in another's folder.
    static TTempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("POS_TERMINAL_DIR", terminal.path().c_str(), 1);
    setenv("POS_COMMON_DATA", common.path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TFreshFolders);
    if (const char* limit = std::getenv("POS_TEST_LIMIT"); limit && std::atoi(limit) > 0)
        ::testing::UnitTest::GetInstance()->listeners().Append(new TTestLimit(unsigned(std::atoi(limit))));
    // Only on request: the watch thread makes every test process threaded, and the tests
    // that fork children doing real work hung now and then with it running.
    if (const char* after = std::getenv("POS_TEST_STACKS_AFTER"))
        ::testing::UnitTest::GetInstance()->listeners().Append(new THangReport(std::atoi(after)));
}
} // namespace postest

#ifndef POS_QT_TEST_MAIN
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    postest::SetUpTestEnvironment();
    return RUN_ALL_TESTS();
}
#endif
