// A test run by ctest that ends early (stopped by its limit, crashed, killed by ctest) takes
// the peers it started with it (TestMain.cpp): none keeps ctest's output pipe open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "StorePeerProcess.h"
#include "TestSupport.h"

namespace {

// The child: a store-server peer and a forked child started before its one test, whose
// limit's alarm is then set; the test then hangs, crashes or waits to be killed.
class StoppedTestChild : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static postest::TTempDir dir;
        static postest::TStorePeerProcess peer(dir.path());
        const pid_t forked = fork();
        if (forked == 0) {
            for (;;) pause();
        }
        std::printf("pids %d %d\n", int(peer.Pid()), int(forked));
        std::fflush(stdout);
    }
};

TEST_F(StoppedTestChild, DISABLED_EndsWithItsPeersRunning) {
    const std::string how = std::getenv("POS_STOPPED_HOW") ? std::getenv("POS_STOPPED_HOW") : "";
    if (how == "crash") std::abort();
    for (;;) pause();   // stopped by its limit, or killed
}

// Still there and not a zombie (a zombie holds no file and no port).
bool Alive(pid_t Pid) {
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

struct TStopCase {
    const char* how;
    int limit;        // POS_TEST_LIMIT of the child
    int endsAs;       // its wait status: an exit code, or 128 + the signal
};

class StoppedTest : public ::testing::TestWithParam<TStopCase> {};

TEST_P(StoppedTest, LeavesNoPeerBehindAndItsOutputEnds) {
    const TStopCase c = GetParam();
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t child = postest::SpawnProgram(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=StoppedTestChild.*"},
        {"POS_TEST_LIMIT=" + std::to_string(c.limit), "POS_TEST_GROUP=", std::string("POS_STOPPED_HOW=") + c.how},
        out[1]);
    close(out[1]);
    ASSERT_GT(child, 0);

    // What ctest does: read the output to its end, then take the exit status.
    std::string text;
    bool ended = false;
    pid_t peer = 0, forked = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            ended = true;
            break;
        }
        text.append(buf, size_t(n));
        if (peer == 0 && text.find("pids ") != std::string::npos) {
            std::istringstream(text.substr(text.find("pids ") + 5)) >> peer >> forked;
            if (std::string(c.how) == "killed") kill(child, SIGKILL);   // as ctest past its limit
        }
    }
    close(out[0]);
    if (!ended) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(ended) << "the child's output never ended: something it started still holds it\n" << text;
    ASSERT_GT(peer, 0) << text;
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), c.endsAs) << text;
    if (std::string(c.how) == "hang")
        EXPECT_NE(text.find("StoppedTestChild.DISABLED_EndsWithItsPeersRunning ran out of its time"), std::string::npos)
            << text;
    // Its output ended with the group; the kernel may still be tearing them down.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((Alive(peer) || Alive(forked)) && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Alive(peer)) << "the store peer " << peer << " outlived the test";
    EXPECT_FALSE(Alive(forked)) << "the forked child " << forked << " outlived the test";
    if (Alive(peer)) kill(peer, SIGKILL);
    if (Alive(forked)) kill(forked, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Ends, StoppedTest,
                         ::testing::Values(TStopCase{"hang", 1, 124}, TStopCase{"crash", 300, 128 + SIGABRT},
                                           TStopCase{"killed", 300, 128 + SIGKILL}),
                         [](const ::testing::TestParamInfo<TStopCase>& i) { return std::string(i.param.how); });

} // namespace
