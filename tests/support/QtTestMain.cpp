// Test main for screen tests: a QApplication on the offscreen platform.
#define POS_QT_TEST_MAIN
#include "TestMain.cpp"

#include <QApplication>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    postest::SetUpTestEnvironment();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
