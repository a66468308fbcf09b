// The screen tests' guard: a modal box nothing answers fails its test within seconds,
// naming the box, and a queued answer never outlives what it waits for.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "ui/shell/UiDriver.h"

namespace {

// The failures the guard reports while body runs, caught instead of failing this test.
std::vector<std::string> FailuresOf(const std::function<void()>& body) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    std::vector<std::string> out;
    for (int i = 0; i < results.size(); ++i) out.push_back(results.GetTestPartResult(i).message());
    return out;
}

TEST(ScreenTestGuard, AnUnansweredBoxFailsTheTestWithinSecondsNamingIt) {
    struct TCase {
        const char* name;
        std::function<int()> show;
        const char* caption;
        const char* text;
    };
    const TCase cases[] = {
        {"message box",
         [] {
             QMessageBox box(QMessageBox::Question, "Cannot find server Store", "Has the Store server been started?",
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
             return box.exec();
         },
         "Cannot find server Store", "Has the Store server been started?"},
        {"dialog of the program's own",
         [] {
             QDialog dlg;
             dlg.setWindowTitle("Refund Reason");
             auto* layout = new QVBoxLayout(&dlg);
             layout->addWidget(new QLabel("Pick a reason"));
             return dlg.exec();
         },
         "Refund Reason", "Pick a reason"},
    };
    for (const auto& c : cases) {
        QElapsedTimer t;
        t.start();
        int result = -1;
        const auto failures = FailuresOf([&] { result = c.show(); });
        EXPECT_LT(t.elapsed(), 15000) << c.name;
        EXPECT_GE(t.elapsed(), uitest::kUnansweredModalMs - 1000) << c.name;
        EXPECT_EQ(result, QDialog::Rejected) << c.name;
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_NE(failures[0].find(c.caption), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find(c.text), std::string::npos) << failures[0];
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    }
}

TEST(ScreenTestGuard, AnAnsweredBoxIsLeftToItsAnswer) {
    QMessageBox box(QMessageBox::Question, "Sure?", "Void the sale?", QMessageBox::Yes | QMessageBox::No);
    uitest::WhenShown(&box, [&] { box.button(QMessageBox::Yes)->click(); });
    int result = -1;
    const auto failures = FailuresOf([&] { result = box.exec(); });
    EXPECT_EQ(result, QMessageBox::Yes);
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(uitest::PendingAnswers(), 0);
}

// A test at work inside its answer longer than the guard's limit (a sweep typing into every
// box of a form on a loaded machine) is not failed, and the box it works on stays up.
TEST(ScreenTestGuard, ABoxItsAnswerIsStillWorkingOnIsLeftUp) {
    QMessageBox box(QMessageBox::Question, "Sure?", "Void the sale?", QMessageBox::Yes | QMessageBox::No);
    uitest::WhenShown(&box, [&] {
        QElapsedTimer t;
        t.start();
        uitest::WaitFor([&] { return t.elapsed() > uitest::kUnansweredModalMs + 1000; }, 30000);
        box.button(QMessageBox::Yes)->click();
    });
    int result = -1;
    const auto failures = FailuresOf([&] { result = box.exec(); });
    EXPECT_EQ(result, QMessageBox::Yes);
    EXPECT_TRUE(failures.empty()) << failures.front();
}

// An answer whose widget is freed before it shows never touches it; cancelled answers
// never run.
TEST(ScreenTestGuard, AQueuedAnswerNeverOutlivesItsWidgetOrTest) {
    bool ran = false;
    auto* gone = new QLabel("gone");
    uitest::WhenShown(gone, [&] { ran = true; });
    delete gone;
    QLabel later("later");
    uitest::WhenShown(&later, [&] { ran = true; });
    EXPECT_EQ(uitest::PendingAnswers(), 2);
    uitest::WaitFor([] { return false; }, 50);   // a few polls with the first widget gone
    uitest::CancelPendingAnswers();
    EXPECT_EQ(uitest::PendingAnswers(), 0);
    later.show();
    uitest::WaitFor([&] { return ran; }, 200);
    EXPECT_FALSE(ran);
}

} // namespace
