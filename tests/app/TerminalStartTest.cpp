// posclient started the way scripts/demo starts it: a store made by mkstore (with the
// terminal's settings), the store-server peer on loopback and "Server.INI" pointing at
// it. The start-up trace shows every step up to the message loop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "StorePeerProcess.h"
#include "TestSupport.h"
#include "common/FileNames.h"

namespace fs = std::filesystem;

TEST(TerminalStart, TheDemoSetUpReachesTheStartMenu) {
    postest::TTempDir dir;
    const std::string store = dir.path() + "/store";
    postest::TRunResult made = postest::RunProgram(
        {postest::ProgramPath("mkstore"), store, "--terminal", TerminalDir(), "--term-id", "001"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    fs::create_directories(dir.path() + "/peer");
    postest::TStorePeerProcess peer(dir.path() + "/peer");
    postest::WriteFile(JoinPath(TerminalDir(), "Server.INI"),
                       "[Store]\r\nServer=127.0.0.1\r\nServerPort=" + std::to_string(peer.Port()) +
                           "\r\nShopServerPort=" + std::to_string(peer.Port()) + "\r\n");
    const std::string trace = dir.file("start.log");

    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("POS_START_LOG", trace.c_str(), 1);
        std::string exe = postest::ProgramPath("posclient");
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string log;
    for (int i = 0; i < 600; ++i) {  // a generous minute on a loaded machine
        log = fs::exists(trace) ? postest::ReadFile(trace) : std::string();
        if (log.find("Entering the message loop") != std::string::npos) break;
        if (waitpid(pid, nullptr, WNOHANG) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool running = waitpid(pid, nullptr, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(running) << log;
    const char* steps[] = {"Mutex check... ",       "Init Welcome screen... ", "Init DB Path screen... ",
                           "Create Globals... ",    "Init Splash screen... ",  "Connect to Database Server...",
                           "Load server host name... ", "Connect to server... ", "  Initialize Database...",
                           "  Open Forms...",       "  Save media...",         "Entering the message loop... "};
    size_t at = 0;
    for (const char* s : steps) {
        size_t found = log.find(s, at);
        ASSERT_NE(found, std::string::npos) << s << "\n" << log;
        at = found;
    }
    // The terminal is 001 of store 100, and the store server heard from it.
    EXPECT_NE(postest::ReadFile(peer.LogFile()).find("VERS"), std::string::npos);
    EXPECT_TRUE(fs::exists(JoinPath(TerminalDir(), "Media/Round Gradient.gim")));
}
