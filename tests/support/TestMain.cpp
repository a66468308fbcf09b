#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

} // namespace

void SetUpTestEnvironment() {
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
}
} // namespace postest

#ifndef POS_QT_TEST_MAIN
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    postest::SetUpTestEnvironment();
    return RUN_ALL_TESTS();
}
#endif
