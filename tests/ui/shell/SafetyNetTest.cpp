// The program's net under its event handlers, on a terminal started through the
// program's wiring: a failure that escapes a click, a timer or a paint is written to the
// bug-tracker log and told once, and the windows and what was typed in them stay up.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "TerminalFixture.h"
#include "UiDriver.h"
#include "bpl/data/ZelData.h"
#include "common/Errors.h"
#include "ui/shell/PosApplication.h"

namespace {

struct SafetyNet : TTerminalFixture {};

// A widget whose paint fails as long as Fail says so.
class TBadPaint : public QWidget {
public:
    bool Fail = true;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++Paints;
        if (Fail) throw EPosError("paint failed");
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

} // namespace

TEST_F(SafetyNet, AFailureInAnEventIsLoggedToldOnceAndTheFormStays) {
    ASSERT_TRUE(StartTerminal());
    Welcome().show();
    auto* app = dynamic_cast<TPosApplication*>(qApp);
    ASSERT_NE(app, nullptr) << "the screen tests run under the program's application object";
    const std::string log = TDM::StatusFileName();
    const std::string logged = postest::ReadFile(log);

    QWidget form;
    form.resize(300, 200);
    auto* edit = new QLineEdit(&form);
    auto* go = new QPushButton("Go", &form);
    auto* quiet = new QPushButton("Quiet", &form);
    go->move(0, 40);
    quiet->move(0, 80);
    QObject::connect(go, &QPushButton::clicked, [] { throw EOverflow("Value 999999999999 too wide for field LIMIT"); });
    QObject::connect(quiet, &QPushButton::clicked, [] { throw EAbort(); });
    form.show();
    QTest::keyClicks(edit, "typed");

    struct TCase {
        const char* name;
        std::function<void()> act;
        const char* said;     // "" nothing
        const char* logged;   // what the log gains
    };
    // The engine's and the library's text goes to the log only; the business layer's words
    // are shown as they are.
    const TCase cases[] = {
        {"click", [&] { QTest::mouseClick(go, Qt::LeftButton); },
         "Error: That could not be done. The details are in the log.", "Value 999999999999 too wide for field LIMIT"},
        {"declined", [&] { QTest::mouseClick(quiet, Qt::LeftButton); }, "", ""},
        {"timer", [&] { QTimer::singleShot(0, &form, [] { throw std::runtime_error("timer failed"); }); },
         "Error: That could not be done. The details are in the log.", "timer failed"},
        {"business", [&] { QTimer::singleShot(0, &form, [] { throw EZelGeneralError("Quantity value too big"); }); },
         "Error: Quantity value too big", "Quantity value too big"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const int caught = TPosApplication::Caught();
        c.act();
        if (*c.said) {
            EXPECT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }));
            EXPECT_EQ(messages, std::vector<std::string>{c.said});
            EXPECT_EQ(TPosApplication::Caught(), caught + 1);
            EXPECT_NE(postest::ReadFile(log).substr(logged.size()).find(c.logged), std::string::npos);
        } else {
            QApplication::processEvents();
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
            EXPECT_EQ(TPosApplication::Caught(), caught);
        }
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(edit->text(), "typed");
        EXPECT_TRUE(Welcome().isVisible());
    }

    // A paint that fails is told once, after the paint, however often it is painted meanwhile.
    messages.clear();
    TBadPaint bad;
    bad.resize(100, 100);
    bad.show();
    bad.repaint();
    bad.repaint();
    EXPECT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }));
    bad.Fail = false;
    QApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0].rfind("Error: paint failed", 0), 0u);
    EXPECT_FALSE(bad.grab().isNull());
}
