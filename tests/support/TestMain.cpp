#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace postest {
void SetUpTestEnvironment() {
    static TTempDir terminal;
    static TTempDir common;
    setenv("POS_TERMINAL_DIR", terminal.path().c_str(), 1);
    setenv("POS_COMMON_DATA", common.path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}
} // namespace postest

#ifndef POS_QT_TEST_MAIN
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    postest::SetUpTestEnvironment();
    return RUN_ALL_TESTS();
}
#endif
