/*
 * Drives the date prompt, the ready-time window and the big touch menu through their real widgets,
 * and checks the pure helpers behind them with plain values. A prompt call blocks until its dialog
 * closes, so a test first hands WhenModal a lambda that works the open dialog, then makes the call
 * and checks what the lambda captured by reference. The prompt tests share a fixture that freezes
 * the clock and collects messages instead of showing them. The menu tests need neither and run
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>

#include "UiDriver.h"
#include "common/Clock.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/Prompts.h"

namespace {

using uitest::WhenModal;

// Finds a widget by object name, so renaming a control in a form breaks these tests at run time,
// not at compile time.
template <class T>
T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    // ASSERT macros work only in functions returning void, so a miss is recorded here with the
    // wanted name and null goes back to the caller.
    EXPECT_NE(c, nullptr) << name;
    return c;
}

class PromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 0, 0));   // a Monday
        // The hook captures this fixture, so it has to be removed before the fixture is destroyed.
        SetPromptMessageHook([this](const std::string& text, const std::string&) { messages.push_back(text); });
    }
    void TearDown() override {
        SetPromptMessageHook(nullptr);
        // The fixed time is static state and would otherwise carry over into later tests.
        TClock::UseRealClock();
    }
    // Refusal texts in the order they were raised. GoogleTest builds a new fixture for each test,
    // so it starts empty.
    std::vector<std::string> messages;
};

TEST_F(PromptTest, DayStripPicksTodayPlusN) {
    // Deliberately far from the fixed today, so a result in December can only come from the clock.
    // The odd seconds and milliseconds show up any rounding of the time.
    const TDateTime given = EncodeDateTime(2026, 1, 5, 13, 45, 30, 250);
    TDateTime value = given;
    QString firstCell;
    int height = 0;
    WhenModal([&](QWidget* dlg) {
        auto* strip = Child<TDayStrip>(dlg, "StringGrid1");
        EXPECT_TRUE(strip->isVisible());
        EXPECT_TRUE(Child<QTimeEdit>(dlg, "dtTime")->isHidden());
        height = dlg->height();
        firstCell = TDayStrip::CellText(TClock::Today());
        // Ten pixels into the third cell: index 2, so 14 December plus 2 gives the 16th.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2 * TDayStrip::CellWidth + 10, 20), QPointF(),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &press);
    });
    ASSERT_TRUE(EditDateTime(value, "", false));
    EXPECT_EQ(firstCell, "Mon\n14/12");
    EXPECT_EQ(height, 250);
    // Today + 2 with the time of day passed in, kept exactly by the hidden time field.
    EXPECT_EQ(value, TDateTime(EncodeDate(2026, 12, 16).Value + given.TimeFraction()));
}

TEST_F(PromptTest, CancelLeavesTheValueAndBadDatesAreRefused) {
    const TDateTime given = EncodeDateTime(2026, 1, 5, 13, 45, 0);
    TDateTime value = given;
    WhenModal([&](QWidget* dlg) {
        EXPECT_TRUE(Child<QWidget>(dlg, "StringGrid1")->isHidden());   // a message: no day strip
        Child<QLineEdit>(dlg, "Edit1")->setText("20/02/2026");
        Child<QPushButton>(dlg, "btnCancel")->click();
    });
    EXPECT_FALSE(EditDateTime(value, "Date of birth", true));
    EXPECT_EQ(value, given);

    bool stillOpen = false;
    // The value is still the one passed in, since the cancel above left it alone, so the edit
    // opens with 05/01/2026.
    WhenModal([&](QWidget* dlg) {
        auto* edit = Child<QLineEdit>(dlg, "Edit1");
        EXPECT_EQ(edit->text(), "05/01/2026");
        // a long paste (a layby's pickup date) is named by its start only
        edit->selectAll();
        // Inserting over the selection replaces the old text, as a paste would.
        edit->insert(QString("7").repeated(300));
        Child<QPushButton>(dlg, "btnOK")->click();
        // Well formed but no real day, so OK must report it and keep the dialog open.
        edit->setText("31/02/2026");
        Child<QPushButton>(dlg, "btnOK")->click();
        // Read after two refused OKs and before the good one, the only moment that proves a
        // refusal does not close the dialog.
        stillOpen = dlg->isVisible();
        // Day first, and single digits are accepted: this is 1 March.
        edit->setText("1/3/2026");
        Child<QTimeEdit>(dlg, "dtTime")->setTime(QTime(8, 30, 0));
        Child<QPushButton>(dlg, "btnOK")->click();
    });
    EXPECT_TRUE(EditDateTime(value, "Expiry", true));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages, (std::vector<std::string>{"'77777777777777777777...' is not a valid date",
                                                  "'31/02/2026' is not a valid date"}));
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", value), "01/03/2026 08:30:00");
}

TEST_F(PromptTest, CalendarPageSwitchesHeightAndFillsTheDate) {
    TDateTime value = EncodeDate(2026, 6, 1);
    int calendarHeight = 0, backHeight = 0;
    WhenModal([&](QWidget* dlg) {
        Child<QPushButton>(dlg, "btnChange")->click();
        auto* cal = Child<QCalendarWidget>(dlg, "mcDate");
        EXPECT_EQ(cal->selectedDate(), QDate(2026, 6, 1));
        calendarHeight = dlg->height();
        cal->setSelectedDate(QDate(2026, 7, 9));
        // Leaving the calendar only fills the edit and restores the height; the caller's value
        // changes with the final OK.
        Child<QPushButton>(dlg, "btnCalOK")->click();
        backHeight = dlg->height();
        EXPECT_EQ(Child<QLineEdit>(dlg, "Edit1")->text(), "09/07/2026");
        Child<QPushButton>(dlg, "btnOK")->click();
    });
    EXPECT_TRUE(EditDateTime(value, "", false));
    EXPECT_EQ(calendarHeight, 300);
    EXPECT_EQ(backHeight, 250);
    EXPECT_EQ(value, EncodeDate(2026, 7, 9));
}

TEST_F(PromptTest, CheckMaskRoundTrip) {
    EXPECT_EQ(SplitCheckItems("A;B;C;D"), (std::vector<std::string>{"A", "B", "C", "D"}));
    // An empty item in the middle keeps its place, so later items keep their bit numbers; a
    // trailing semicolon adds no item.
    EXPECT_EQ(SplitCheckItems("A;;B"), (std::vector<std::string>{"A", "", "B"}));
    EXPECT_EQ(SplitCheckItems("A;"), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(SplitCheckItems("").empty());
    for (int mask = 0; mask < 16; ++mask) EXPECT_EQ(MaskFromChecks(ChecksFromMask(mask, 4)), mask);
    // 0x35 is 110101 in binary; four items keep the low 0101, which is 5.
    EXPECT_EQ(MaskFromChecks(ChecksFromMask(0x35, 4)), 0x5);   // bits beyond the items dropped
    EXPECT_EQ(MaskFromChecks(ChecksFromMask(-1, 32)), -1);      // all 32 bits survive

    TDateTime value = EncodeDate(2026, 3, 1);
    // Bit i stands for item i, so 5 (binary 0101) starts with A and C checked.
    int mask = 5;
    std::vector<bool> startChecks;
    int height = 0;
    WhenModal([&](QWidget* dlg) {
        auto* list = Child<QListWidget>(dlg, "CheckListBox1");
        // Taken before the click below changes the first item.
        for (int i = 0; i < list->count(); ++i) startChecks.push_back(list->item(i)->checkState() == Qt::Checked);
        height = dlg->height();
        list->item(0)->setCheckState(Qt::Unchecked);
        Child<QPushButton>(dlg, "btnOK")->click();
    });
    EXPECT_TRUE(EditDateTimeChecks(value, mask, "Days", false, "A;B;C;D"));
    EXPECT_EQ(startChecks, (std::vector<bool>{true, false, true, false}));
    // Unchecking A clears bit 0: 5 becomes 4.
    EXPECT_EQ(mask, 4);
    EXPECT_EQ(height, 350);

    // Cancelled: false, but the checks still come back.
    WhenModal([&](QWidget* dlg) {
        Child<QListWidget>(dlg, "CheckListBox1")->item(3)->setCheckState(Qt::Checked);
        Child<QPushButton>(dlg, "btnCancel")->click();
    });
    EXPECT_FALSE(EditDateTimeChecks(value, mask, "Days", true, "A;B;C;D"));
    // Checking D adds bit 3 to the 4 left by the first call: 4 + 8 = 12.
    EXPECT_EQ(mask, 12);
}

TEST_F(PromptTest, ReadyTimeClamps) {
    struct TCase { int minutes; int step; int expected; };
    // The result is held between 0 and 720 minutes: 11:55 plus 15 would be 12:10 and stops at
    // 12:00, while 5 minus 15 stops at 0.
    const TCase cases[] = {
        {11 * 60 + 55, 15, 12 * 60}, {5, -15, 0}, {15, 5, 20}, {12 * 60, 60, 12 * 60},
        {30, -60, 0}, {11 * 60, 60, 12 * 60}, {0, -5, 0},
    };
    for (const TCase& c : cases) EXPECT_EQ(StepPrepMinutes(c.minutes, c.step), c.expected);
    EXPECT_EQ(FormatReadyAt(EncodeTime(0, 5, 0)), "12:05 AM");
    EXPECT_EQ(FormatReadyAt(EncodeTime(12, 30, 0)), "12:30 PM");
    EXPECT_EQ(FormatReadyAt(EncodeTime(23, 59, 0)), "11:59 PM");

    TfReadyWhen f;
    // Without an argument the prep time starts at 15 minutes, and the ready time is the clock plus
    // that: 10:00 gives 10:15.
    EXPECT_EQ(f.eTimePrep->text(), "00:15");
    EXPECT_EQ(f.eReadyAt->text(), "10:15 AM");
    f.eTimePrep->setText("11:55");
    Child<QPushButton>(&f, "btnPlus15")->click();
    EXPECT_EQ(f.eTimePrep->text(), "12:00");
    // The clamped 12 hours are added to 10:00 AM.
    EXPECT_EQ(f.eReadyAt->text(), "10:00 PM");
    f.eTimePrep->setText("00:05");
    Child<QPushButton>(&f, "btnMinus15")->click();
    EXPECT_EQ(f.eTimePrep->text(), "00:00");
    Child<QPushButton>(&f, "btnPlus60")->click();
    EXPECT_EQ(f.eTimePrep->text(), "01:00");
    // Moves the fixed clock 1800 seconds on to 10:30; with one hour of prep the order is ready at
    // 11:30.
    TClock::Advance(30 * 60);
    ASSERT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 1000);
    f.UpdateReadyAt();   // what each tick does
    EXPECT_EQ(f.eReadyAt->text(), "11:30 AM");
    // Unreadable prep time: the step starts from the time of day.
    f.eTimePrep->setText("??");
    Child<QPushButton>(&f, "btnMinus5")->click();
    // 10:30 on the clock minus 5 minutes.
    EXPECT_EQ(f.eTimePrep->text(), "10:25");

    TfReadyWhen f30(30);
    EXPECT_EQ(f30.eTimePrep->text(), "00:30");
}

TEST(BigMenu, SeparatorsCollapse) {
    const std::vector<TBigMenuEntry> items = {{"-"}, {"A"}, {"-"}, {"-"}, {"B"}, {"-"}};
    // The result holds indexes into the original entries, not positions on screen. The leading and
    // trailing separators go, and of the pair at 2 and 3 the first stays.
    EXPECT_EQ(BigMenuRows(items), (std::vector<int>{1, 2, 4}));
    // Hiding C makes the separators at 1 and 3 neighbours, so they collapse too.
    const std::vector<TBigMenuEntry> hiddenBetween = {{"A"}, {"-"}, {"C", false}, {"-"}, {"B"}};
    EXPECT_EQ(BigMenuRows(hiddenBetween), (std::vector<int>{0, 1, 4}));
    const std::vector<TBigMenuEntry> allHidden = {{"A", false}, {"-"}, {"B", false}};
    EXPECT_TRUE(BigMenuRows(allHidden).empty());
}

TEST(BigMenu, PlacementStaysOnScreenAndInsideTheStartMenu) {
    // Below a button at y 100 in a 1024x768 start menu: stays where asked.
    TBigMenuPlace p = PlaceBigMenu(900, 100, true, 200, 300, 0, 768, 768, 1024, 0, 768);
    // 900 + 200 would pass the right edge at 1024, so the menu moves left to 1024 - 200.
    EXPECT_EQ(p.Left, 824);
    EXPECT_EQ(p.Top, 100);
    EXPECT_EQ(p.Height, 300);
    // Above the point: ends at y.
    p = PlaceBigMenu(10, 700, false, 200, 300, 0, 768, 768, 1024, 0, 768);
    // 700 - 300.
    EXPECT_EQ(p.Top, 400);
    // Would run off the bottom: moved up to end at the host's bottom.
    p = PlaceBigMenu(10, 600, true, 200, 300, 0, 768, 768, 1024, 0, 768);
    // 600 + 300 would end at 900, so the top becomes 768 - 300.
    EXPECT_EQ(p.Top, 468);
    // Taller than the start menu: cut to it, with room for a scroll bar.
    p = PlaceBigMenu(-50, 0, true, 200, 1000, 0, 768, 768, 1024, 0, 768);
    EXPECT_EQ(p.Left, 0);
    EXPECT_EQ(p.Top, 0);
    EXPECT_EQ(p.Height, 768);
    // The asked width of 200 grows by 20 only because the height was cut.
    EXPECT_EQ(p.Width, 220);
}

TEST(BigMenu, ShowsRowsAndRunsTheChosenItem) {
    QWidget host;
    host.resize(1024, 768);
    host.show();
    QMenu menu;
    menu.addSeparator();
    QAction* a = menu.addAction("Alpha");
    menu.addSeparator();
    menu.addSeparator();
    QAction* b = menu.addAction("Beta");
    menu.addSeparator();
    QAction* off = menu.addAction("Off");
    off->setEnabled(false);
    int beeps = 0, ranA = 0, ranB = 0;
    QObject::connect(a, &QAction::triggered, [&] { ++ranA; });
    QObject::connect(b, &QAction::triggered, [&] { ++ranB; });

    // Declared after its parent and the menu, so it is destroyed first; a parent going first would
    // try to delete this stack object.
    TfBigMenu big(&host);
    big.PlayBeep = [&](bool) { ++beeps; };
    // Hidden before showing, which also makes the separator ahead of it a trailing one, leaving
    // three rows.
    off->setVisible(false);
    big.ShowMenu(&host, 100, 100, true, &menu);
    ASSERT_TRUE(big.isVisible());
    ASSERT_EQ(big.MenuList->count(), 3);
    EXPECT_EQ(big.XRef, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(big.MenuList->item(0)->data(Qt::UserRole).toString(), "1=Alpha");
    // Two item rows of 42 around a separator row of 14, plus 4 for the whole menu.
    EXPECT_EQ(big.height(), 42 + 14 + 42 + 4);
    EXPECT_EQ(big.MenuList->currentRow(), 0);

    // Takes a list row, which XRef maps to a menu action: row 2 is action 4, Beta.
    big.ChooseRow(2);
    EXPECT_EQ(ranB, 1);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(big.isVisible());

    // A disabled item does nothing and the menu stays open.
    off->setVisible(true);
    big.ShowMenu(&host, 100, 100, true, &menu);
    ASSERT_EQ(big.MenuList->count(), 5);
    // With Off visible its separator returns as well, so the rows are actions 1, 2, 4, 5 and 6,
    // and row 4 is Off.
    big.ChooseRow(4);
    EXPECT_TRUE(big.isVisible());
    EXPECT_EQ(ranA + ranB, 1);

    // Enter runs the current row; Esc hides.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The refused choice left the current row on Alpha, so Enter runs that.
    QApplication::sendEvent(big.MenuList, &enter);
    EXPECT_EQ(ranA, 1);
    big.ShowMenu(&host, 100, 100, true, &menu);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(big.MenuList, &esc);
    EXPECT_FALSE(big.isVisible());

    // Nothing visible: nothing shown.
    for (QAction* act : menu.actions()) act->setVisible(false);
    big.ShowMenu(&host, 100, 100, true, &menu);
    EXPECT_FALSE(big.isVisible());
    // The five rows of the previous showing must be cleared even though the menu does not open.
    EXPECT_EQ(big.MenuList->count(), 0);
}

} // namespace
