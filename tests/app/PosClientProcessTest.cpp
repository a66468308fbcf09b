// posclient as a real process: the single-instance guard and the exit codes of "eftpay".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "platform/InstanceLock.h"

namespace fs = std::filesystem;

namespace {

std::string PosClient() { return postest::ProgramPath("posclient"); }

// Starts posclient without parameters (the terminal), output thrown away.
pid_t StartTerminal() {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string exe = PosClient();
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// True once some process holds the terminal's lock (a brief probe of our own, far
// shorter than the 200 ms a starting terminal waits).
bool WaitUntilLocked(pid_t holder) {
    const std::string file = TInstanceLock::FileIn(TerminalDir());
    for (int i = 0; i < 1500 && Running(holder); ++i) {
        TInstanceLock probe;
        if (fs::exists(file) && !probe.Acquire(file, 0)) return true;
        probe.Release();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void Stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

TEST(PosClientProcess, ASecondTerminalEndsAtOnceWithoutAWindow) {
    pid_t first = StartTerminal();
    ASSERT_TRUE(WaitUntilLocked(first));
    const int64_t start = TClock::TickMs();
    postest::TRunResult second = postest::RunProgram({PosClient()});
    const int64_t took = TClock::TickMs() - start;
    // It ended by itself (a terminal that opened its window would still run) and quietly.
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(Running(first));
    std::cout << "second instance ended after " << took << " ms (start-up included)" << std::endl;
    Stop(first);
}

TEST(PosClientProcess, AKilledTerminalDoesNotBlockTheNext) {
    pid_t first = StartTerminal();
    ASSERT_TRUE(WaitUntilLocked(first));
    Stop(first);  // SIGKILL: no clean-up of any kind
    pid_t next = StartTerminal();
    EXPECT_TRUE(WaitUntilLocked(next));
    EXPECT_TRUE(Running(next));
    Stop(next);
}

TEST(PosClientProcess, EftPayExitCodes) {
    postest::TTempDir data;
    fs::create_directories(JoinPath(CommonDataDir(), "Orvane"));
    postest::WriteFile(JoinPath(JoinPath(CommonDataDir(), "Orvane"), "halcyon.cfg"),
                       "[Alias]\nPOSPATH=" + data.path() + "/\n");
    struct TCase {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    const TCase cases[] = {
        // the full table runs in-process against the simulated terminal; here the codes
        // reach the process exit status
        {{"eftpay", "100", "abc", "x"}, 2, "Invalid currency format: 'abc'"},
        {{"eftpay", "100", "12.50", "x"}, 3, "Invalid integer format: 'x'"},
        // no EFTPOS terminal in this build of the program: never approved
        {{"eftpay", "100", "12.50", "2"}, 1, "No EFTPOS terminal is configured"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {PosClient()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        postest::TRunResult r = postest::RunProgram(argv);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[2] << " " << c.args[3] << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

TEST(PosClientProcess, ClerksWithARefusedCodeEndsQuietly) {
    postest::TTempDir dir;
    const std::string store = dir.path() + "/store";
    postest::TRunResult made = postest::RunProgram({postest::ProgramPath("mkstore"), store, "--no-alias"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    postest::TRunResult r = postest::RunProgram({PosClient(), "clerks", "100", store}, "1234\n");
    EXPECT_EQ(r.exitCode, 0);
    // The prompt and nothing after it: a refused code shows no message and opens no form.
    const std::string prompt = "Please enter manager code";
    const size_t at = r.out.find(prompt);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find_first_not_of(" :\r\n", at + prompt.size()), std::string::npos) << r.out;
    postest::TRunResult bad = postest::RunProgram({PosClient(), "offers", "100"});
    EXPECT_EQ(bad.exitCode, 0);
    EXPECT_NE(bad.out.find("Invalid path ''"), std::string::npos) << bad.out;
}
