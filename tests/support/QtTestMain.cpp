// Test main for screen tests: the program's application object on the offscreen platform, whose one
// screen is 1024 x 768 like a kiosk terminal's, guarded against modal boxes nobody answers.
#define POS_QT_TEST_MAIN
#include "TestMain.cpp"

#include <QApplication>

#include "ScreenTestGuard.h"
#include "ui/shell/PosApplication.h"

int main(int argc, char** argv) {
    const std::string platform = "offscreen:configfile=" + postest::TestDataDir() + "/offscreen-1024x768.json";
    setenv("QT_QPA_PLATFORM", platform.c_str(), 0);
    setenv("QT_NO_GLIB", "1", 1);   // as the program runs: GLib's loop is the fingerprint reader's
    testing::InitGoogleTest(&argc, argv);
    postest::SetUpTestEnvironment();
    // The program's application object: its net under the event handlers is the program's.
    TPosApplication app(argc, argv);
    uitest::InstallScreenTestGuard();
    return RUN_ALL_TESTS();
}
