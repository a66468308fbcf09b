/*
 * Exercises the single-instance lock and the crash reporter with real processes, signals and
 * threads. Cases that must end a process run in a forked child, and the parent judges them by the
 * wait status and by what is left on disk. TCrashReporter keeps its report folder and freeze
 * timeout for the whole process, so each report test first points it at a temporary folder of its
 * own.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <thread>

#include "TestSupport.h"
#include "common/Clock.h"
#include "platform/CrashReport.h"
#include "platform/InstanceLock.h"

namespace fs = std::filesystem;

namespace {
// With the error code, a folder that does not exist yet gives an empty list instead of an
// exception, so a test can poll before the first report. The order of the paths is unspecified.
std::vector<std::string> Reports(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().string());
    return out;
}
} // namespace

TEST(InstanceLock, SecondHolderWaitsThenGivesUpAndAReleasedLockIsFree) {
    postest::TTempDir dir;
    std::string file = TInstanceLock::FileIn(dir.path());
    TInstanceLock first, second;
    ASSERT_TRUE(first.Acquire(file, 200));
    const int64_t start = TClock::TickMs();
    EXPECT_FALSE(second.Acquire(file, 200));
    // The bound is 50 ms below the 200 ms asked for, which leaves room for coarse timing.
    EXPECT_GE(TClock::TickMs() - start, 150);  // it did wait for the holder
    EXPECT_FALSE(second.Held());
    first.Release();
    EXPECT_TRUE(second.Acquire(file, 200));
}

TEST(InstanceLock, AKilledHolderDoesNotBlock) {
    postest::TTempDir dir;
    std::string file = TInstanceLock::FileIn(dir.path());
    // The child writes to this pipe only after its Acquire, so the parent's read blocks until the
    // lock has been tried. Without it the parent could get to the file first.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        TInstanceLock lock;
        char ok = lock.Acquire(file, 200) ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        // The child stays here holding the lock, so it ends by SIGKILL and no destructor gets to
        // release it.
        for (;;) pause();
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking for good.
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    TInstanceLock mine;
    EXPECT_FALSE(mine.Acquire(file, 50));
    kill(child, SIGKILL);
    // kill returns before the child is gone; waiting for its end keeps the last Acquire from
    // racing with it.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.Acquire(file, 200));
}

TEST(InstanceLock, AnUnopenableFileIsNoLock) {
    TInstanceLock lock;
    EXPECT_FALSE(lock.Acquire("/nonexistent-folder/x/ZEL_Tovrin.lock", 10));
}

TEST(CrashReport, AnErrorReportCarriesTheTextAndABacktrace) {
    postest::TTempDir dir;
    // The Debug folder is not created here, so the reporter has to make it.
    TCrashReporter::SetReportFolder(dir.path() + "/Debug");
    std::string file = TCrashReporter::ReportError("Debug break by user pressed Ctrl+Shift+Insert");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fs::path(file).parent_path().string(), dir.path() + "/Debug");
    std::string text = postest::ReadFile(file);
    EXPECT_NE(text.find("Message: Debug break by user pressed Ctrl+Shift+Insert"), std::string::npos);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(text.find("Backtrace:\n"), std::string::npos);
    // "Backtrace:\n" has 11 characters, so at least two more must follow it. If the heading were
    // missing, npos + 12 would wrap to 11 and this check would pass, which is why the find is
    // checked on its own above.
    EXPECT_GT(text.size(), text.find("Backtrace:\n") + 12);  // at least one frame
    // a second report never overwrites the first; a card number in the text is masked
    std::string second = TCrashReporter::ReportError("again with card 4111 1111 1111 1111");
    // The 16 digits and their three spaces become twelve stars and the last four digits.
    EXPECT_NE(postest::ReadFile(second).find("Message: again with card ************1111\n"), std::string::npos);
    EXPECT_NE(second, file);
    EXPECT_EQ(Reports(dir.path() + "/Debug").size(), 2u);
}

TEST(CrashReport, AFatalSignalWritesAReportAndStillEndsTheProcess) {
    postest::TTempDir dir;
    std::string folder = dir.path() + "/Debug";
    pid_t child = fork();
    if (child == 0) {
        TCrashReporter::SetReportFolder(folder);
        // Installed only in the child, so the test process keeps its own signal handling.
        TCrashReporter::InstallSignalHandlers();
        raise(SIGSEGV);
        // Reached only if the signal did not end the child; the normal exit then fails the
        // WIFSIGNALED check.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    auto files = Reports(folder);
    ASSERT_EQ(files.size(), 1u);
    std::string text = postest::ReadFile(files[0]);
    EXPECT_NE(text.find("Signal: 11 (SIGSEGV)"), std::string::npos) << text;
    EXPECT_EQ(fs::status(files[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(text.find("Backtrace:"), std::string::npos);
}

TEST(CrashReport, TheWatchdogReportsAFrozenMainThreadOncePerFreeze) {
    postest::TTempDir dir;
    std::string folder = dir.path() + "/Debug";
    TCrashReporter::SetReportFolder(folder);
    TCrashReporter::SetFreezeTimeout(1);
    TCrashReporter::StartWatchdog(20);
    // Polls up to 500 times, 20 ms apart, so about ten seconds at most, and returns the count
    // found. A missing report thus fails the check instead of hanging the test.
    auto waitFor = [&](size_t count) {
        for (int i = 0; i < 500 && Reports(folder).size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Reports(folder).size();
    };
    // This thread plays the frozen main thread simply by sending no heartbeat.
    ASSERT_EQ(waitFor(1), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Reports(folder).size(), 1u);  // the same freeze is not reported again
    TCrashReporter::Heartbeat();             // the main thread answered; a new freeze is new
    EXPECT_EQ(waitFor(2), 2u);
    TCrashReporter::StopWatchdog();
    // Either report may come first in the folder, so the checks below must hold for both.
    std::string text = postest::ReadFile(Reports(folder)[0]);
    EXPECT_NE(text.find("Main thread not responding for "), std::string::npos) << text;
    // the frozen thread's own stack follows the watchdog's (this test sleeps in it)
    EXPECT_EQ(text.find("(no backtrace of the main thread)"), std::string::npos) << text;
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 12) << text;

    // switched off: nothing more
    TCrashReporter::SetFreezeTimeout(0);
    // The watchdog is started all the same, to show that a timeout of 0 alone keeps it quiet.
    TCrashReporter::StartWatchdog(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TCrashReporter::StopWatchdog();
    EXPECT_EQ(Reports(folder).size(), 2u);
}
