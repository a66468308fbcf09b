/*
 * Checks the TQUIBSpinEdit editor: its limits, its typed input, its arrows and their layout. Typed
 * text is left as it is until the focus leaves, when the limited value is written back, whereas
 * SetValue limits at once. Refused keys are counted through OnBeep.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "ui/controls/SpinQUIB.h"

using namespace ctltest;

namespace {

struct SpinFixture : ::testing::Test {
    // Declared first, as edit and other are created with it as parent; it also deletes them.
    QWidget form;
    TQUIBSpinEdit* edit = new TQUIBSpinEdit(&form);
    QWidget* other = new QWidget(&form);
    int beeps = 0;
    SpinFixture() {
        edit->OnBeep = [this] { ++beeps; };
        other->setFocusPolicy(Qt::StrongFocus);
        form.show();
        // Focus changes take effect only in the active window, and the focus tests depend on them.
        QApplication::setActiveWindow(&form);
        QApplication::processEvents();
    }
    // Takes digits and letters only, as the key code is counted from Key_0 or Key_A.
    void Type(const QString& chars) {
        for (QChar c : chars) Key(edit, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - 'A'),
                                  Qt::NoModifier, QString(c));
    }
};

TEST_F(SpinFixture, ValueKeepsToTheLimits) {
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    edit->SetMinValue(0);
    edit->SetMaxValue(23);
    edit->SetValue(30);
    EXPECT_EQ(edit->text(), QStringLiteral("23"));
    edit->SetValue(-4);
    EXPECT_EQ(edit->Value(), 0);

    edit->setFocus();
    edit->clear();
    Type(QStringLiteral("30"));
    EXPECT_EQ(edit->text(), QStringLiteral("30"));
    other->setFocus();  // leaving writes the limited value back
    EXPECT_EQ(edit->text(), QStringLiteral("23"));

    edit->SetMinValue(0);
    edit->SetMaxValue(0);  // equal limits: no limit
    edit->SetValue(-123456);
    EXPECT_EQ(edit->Value(), -123456);
    edit->SetValue(987654);
    EXPECT_EQ(edit->Value(), 987654);
}

TEST_F(SpinFixture, TextThatIsNoNumberReadsAsMinValue) {
    edit->SetMinValue(5);
    edit->SetMaxValue(9);
    edit->setText(QStringLiteral("abc"));
    EXPECT_EQ(edit->Value(), 5);
    edit->setText(QString());
    EXPECT_EQ(edit->Value(), 5);
    // Too large for a 32-bit integer: it counts as no number and gives 5, not the upper limit 9.
    edit->setText(QStringLiteral("99999999999"));
    EXPECT_EQ(edit->Value(), 5);
}

TEST_F(SpinFixture, TypingALetterBeepsAndChangesNothing) {
    edit->setFocus();
    edit->SetValue(12);
    edit->setCursorPosition(2);
    Type(QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_EQ(beeps, 1);
    Key(edit, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(beeps, 2);
    Type(QStringLiteral("3"));
    EXPECT_EQ(edit->text(), QStringLiteral("123"));
    // With the editor off, a digit and Backspace both beep, 2 + 2 = 4, while the arrow keys still
    // step: 123, 124, 123, 122.
    edit->SetEditorEnabled(false);
    Type(QStringLiteral("4"));
    Key(edit, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    EXPECT_EQ(edit->text(), QStringLiteral("123"));
    EXPECT_EQ(beeps, 4);
    // The arrows still step.
    Key(edit, Qt::Key_Up);
    EXPECT_EQ(edit->Value(), 124);
    Key(edit, Qt::Key_Down);
    Key(edit, Qt::Key_Down);
    EXPECT_EQ(edit->Value(), 122);
    edit->setReadOnly(true);
    Key(edit, Qt::Key_Up);
    EXPECT_EQ(edit->Value(), 122);
    EXPECT_EQ(beeps, 5);
}

TEST_F(SpinFixture, ArrowTapStepsOnceAndHoldingRepeats) {
    TManualTimers clock;
    edit->SetIncrement(1);
    TTimerSpeedButton* up = edit->Button()->UpButton();
    Press(up, {2, 2});
    clock.Advance(150);
    EXPECT_EQ(edit->Value(), 0);  // a tap steps when released
    Release(up, {2, 2});
    EXPECT_EQ(edit->Value(), 1);

    edit->SetValue(0);
    Press(up, {2, 2});
    clock.Advance(1000);  // 400, 500, ... 1000
    // Seven steps, at 400 to 1000 in hundreds; the release adds the eighth, and one step of 5 down
    // then leaves 3.
    EXPECT_EQ(edit->Value(), 7);
    Release(up, {2, 2});
    EXPECT_EQ(edit->Value(), 8);

    edit->SetIncrement(5);
    TTimerSpeedButton* down = edit->Button()->DownButton();
    Press(down, {2, 2});
    Release(down, {2, 2});
    EXPECT_EQ(edit->Value(), 3);
    EXPECT_TRUE(edit->hasFocus());  // a press on an arrow puts the focus on the edit
}

TEST_F(SpinFixture, ArrowsFollowSpinWidthAndHeightHasAMinimum) {
    edit->resize(150, 5);
    EXPECT_EQ(edit->height(), edit->MinHeight());
    edit->resize(150, 40);
    edit->SetSpinWidth(31);
    EXPECT_EQ(edit->Button()->width(), 31);
    // right() is the last pixel inside, so 146 means a gap of 3 to the edge at 150.
    EXPECT_EQ(edit->Button()->geometry().right(), 150 - 3 - 1);
    const TSpinButton* b = edit->Button();
    EXPECT_EQ(b->UpButton()->height(), b->height() / 2);
    EXPECT_EQ(b->DownButton()->y(), b->height() / 2 - 1);  // overlapping by one pixel
    EXPECT_EQ(b->DownButton()->geometry().bottom(), b->height() - 1);
}

} // namespace
