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
#include "dbf/DbfTable.h"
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

// Every job on a store made by mkstore (its alias file names the store), its boxes on
// standard error through the plain dialogs, its manager code on standard input.
TEST(PosClientProcess, EveryJobOnAStoreEndsWithItsCodeAndItsMessage) {
    postest::TTempDir dir;
    const std::string store = dir.path() + "/store";
    postest::TRunResult made = postest::RunProgram({postest::ProgramPath("mkstore"), store});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    {   // staff clerk 2 loses its group row
        TDbfTable totals;
        totals.SetDatabaseName(store);
        totals.SetTableName("TRSUM100.DBF");
        totals.Open();
        for (totals.First(); !totals.Eof(); totals.Next())
            if (totals.FieldByName("CATEG").AsString() == "5" && totals.FieldByName("NUMBR").AsString() == "    2") {
                totals.Edit();
                totals.FieldByName("P1").SetAsString("9");
                totals.Post();
            }
        totals.Close();
    }
    struct TCase {
        std::vector<std::string> args;
        std::string typed;  // the manager code
        int exitCode;
        std::string says;   // "" when only the prompt may show
    };
    const TCase cases[] = {
        {{"eftpay", "100", "abc", "x"}, "", 2, "Invalid currency format: 'abc'"},
        {{"eftpay", "100", "12.50", "x"}, "", 3, "Invalid integer format: 'x'"},
        // no EFTPOS port set for this terminal: never approved
        {{"eftpay", "100", "12.50", "2"}, "", 1, "Sorry: Could not connect to Cadmus EFTPOS terminal."},
        {{"eftpay", "999", "12.50", "2"}, "", 1, "POS: Failed to select store '999'\r\nCould not open DB PLU__999.DBF"},
        {{"frob", "999", store}, "", 0, "POS: Failed to select store '999'\r\nCould not open DB PLU__999.DBF"},
        {{"frob", "100", store}, "", 0, "POS: Invalid command 'frob'"},
        {{"offers", "100", store + "/missing"}, "", 0, "POS: Invalid path '" + store + "/missing'"},
        {{"offers", "100", store}, "2\n", 0, ""},      // a clerk without a group row has no rights
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {PosClient()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        postest::TRunResult r = postest::RunProgram(argv, c.typed);
        const std::string what = c.args[0] + " " + c.args[1];
        EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.out;
        if (!c.says.empty()) {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << what << "\n" << r.out;
        } else {
            EXPECT_NE(r.out.find("Please enter manager code"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("POS:"), std::string::npos) << what << "\n" << r.out;
        }
        EXPECT_EQ(r.out.find("Assertion"), std::string::npos) << what << "\n" << r.out;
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

// A damaged terminal settings table ends the start with its reason and a failing exit code,
// never a black screen and 0.
TEST(PosClientProcess, ADamagedTerminalTableEndsTheStartWithItsReason) {
    postest::TTempDir dir;
    const std::string store = dir.path() + "/store";
    postest::TRunResult made = postest::RunProgram(
        {postest::ProgramPath("mkstore"), store, "--terminal", TerminalDir(), "--term-id", "001"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    postest::WriteFile(JoinPath(TerminalDir(), "Server.INI"), "[Store]\r\nServer=127.0.0.1\r\nServerPort=9\r\n");
    const std::string table = JoinPath(TerminalDir(), "TovrinL.dbf");
    const std::string good = postest::ReadFile(table);
    for (const std::string& damaged : {good.substr(0, 40), std::string(300, '\x5A')}) {
        postest::WriteFile(table, damaged);
        postest::TRunResult r = postest::RunProgram({"/usr/bin/timeout", "60", PosClient()});
        EXPECT_NE(r.exitCode, 0) << r.out;
        EXPECT_NE(r.exitCode, 124) << "the terminal started on a damaged table\n" << r.out;
        EXPECT_NE(r.out.find("POS: "), std::string::npos) << r.out;
    }
}
