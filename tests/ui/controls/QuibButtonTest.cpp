/*
 * Works a TquibButton with simulated mouse and key events, alone, in a dialog and on a plain form,
 * and reads its painted pixels; the caption parser StripAccel and the grid row helpers are checked
 * as well. Where a button repeats, TManualTimers replaces real time: nothing fires until Advance
 * moves the clock, so press times can be compared exactly. Presses are mostly observed through
 * OnClick, which the tests set to a counter or a log.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <stdexcept>

#include "ControlsTestSupport.h"
#include "ui/controls/QUIBControls.h"
#include "ui/controls/WinColors.h"

using namespace ctltest;

namespace {

TEST(QuibButton, RepeaterPressesAtOnceAt400AndThenEvery50) {
    TManualTimers clock;
    TquibButton b;
    b.SetRepeater(true);
    std::vector<int64_t> presses;
    b.OnClick = [&] { presses.push_back(clock.Now()); };
    Press(&b, {10, 10});
    clock.Advance(1000);
    Release(&b, {10, 10});
    std::vector<int64_t> want = {0, 400};
    // Held for 1000: one press at 0, one at 400, then 12 from 450 to 1000, 14 in all.
    for (int t = 450; t <= 1000; t += 50) want.push_back(t);
    EXPECT_EQ(presses, want);  // and releasing pressed no more
    clock.Advance(500);
    EXPECT_EQ(presses.size(), want.size());
}

TEST(QuibButton, RepeatStopsWhileTheMouseIsOutsideAndWhenAPressFails) {
    TManualTimers clock;
    TquibButton b;
    b.SetRepeater(true);
    int presses = 0;
    b.OnClick = [&] { ++presses; };
    Press(&b, {10, 10});
    Move(&b, {200, 10});
    // The timer keeps running outside but presses nothing; back inside, the next press comes after
    // 50 and not after a new wait of 400.
    clock.Advance(600);
    EXPECT_EQ(presses, 1);
    Move(&b, {10, 10});
    clock.Advance(50);
    EXPECT_EQ(presses, 2);
    Release(&b, {10, 10});

    // presses stands at 2 here: the press makes it 3, and the first repeat, at 400, makes it 4 and
    // throws out of Advance.
    b.OnClick = [&] {
        if (++presses > 3) throw std::runtime_error("no stock");
    };
    Press(&b, {10, 10});
    EXPECT_THROW(clock.Advance(1000), std::runtime_error);
    const int after = presses;
    clock.Advance(1000);  // the failed repeat stopped the timer
    EXPECT_EQ(presses, after);
    Release(&b, {10, 10});
}

TEST(QuibButton, PressesOnReleaseInsideOnly) {
    TquibButton b;
    int presses = 0;
    b.OnClick = [&] { ++presses; };
    Press(&b, {10, 10});
    Move(&b, {100, 100});
    EXPECT_FALSE(b.IsPressedLook());
    Release(&b, {100, 100});
    EXPECT_EQ(presses, 0);
    Press(&b, {10, 10});
    Move(&b, {100, 100});
    Move(&b, {20, 10});
    EXPECT_TRUE(b.IsPressedLook());
    Release(&b, {20, 10});
    EXPECT_EQ(presses, 1);
    Press(&b, {10, 10}, Qt::RightButton);
    Release(&b, {10, 10}, Qt::RightButton);
    EXPECT_EQ(presses, 1);
}

TEST(QuibButton, ModalResultGoesToTheOwningDialogOnly) {
    QDialog dlg;
    auto* inDialog = new TquibButton(&dlg);
    inDialog->SetModalResult(7);
    // show and not exec, so that Click can be made from here; the modal result both closes the
    // dialog and becomes its result.
    dlg.show();
    inDialog->Click();
    EXPECT_EQ(dlg.result(), 7);
    EXPECT_FALSE(dlg.isVisible());

    QWidget plain;
    auto* onWidget = new TquibButton(&plain);
    onWidget->SetModalResult(6);
    int clicks = 0;
    onWidget->OnClick = [&] { ++clicks; };
    plain.show();
    onWidget->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(plain.isVisible());
}

TEST(QuibButton, DialogKeysEnterSpaceAndAccelerator) {
    QWidget form;
    // A plain widget that handles no keys itself, so a key sent to it can act only by way of the
    // form.
    auto* focusSink = new QWidget(&form);
    focusSink->setFocusPolicy(Qt::StrongFocus);
    auto* ok = new TquibButton(&form);
    ok->SetDefault(true);
    auto* cancel = new TquibButton(&form);
    cancel->SetCancel(true);
    auto* no = new TquibButton(&form);
    no->SetCaption(QStringLiteral("&No"));
    std::string log;
    ok->OnClick = [&] { log += "ok,"; };
    cancel->OnClick = [&] { log += "cancel,"; };
    no->OnClick = [&] { log += "no,"; };
    form.show();
    Key(focusSink, Qt::Key_Return);
    Key(focusSink, Qt::Key_Escape);
    Key(focusSink, Qt::Key_N, Qt::AltModifier, QStringLiteral("n"));
    Key(focusSink, Qt::Key_N);  // without Alt the letter is not the accelerator
    EXPECT_EQ(log, "ok,cancel,no,");
    cancel->setEnabled(false);
    Key(focusSink, Qt::Key_Escape);
    EXPECT_EQ(log, "ok,cancel,no,");
    // Space on a focused button presses it on key up, not the default button.
    Key(no, Qt::Key_Space);
    EXPECT_EQ(log, "ok,cancel,no,no,");
}

TEST(QuibButton, StripsAcceleratorMarkers) {
    // accel is the position in the stripped text, -1 for none: "PO&S Printer" becomes "POS
    // Printer" with 2, the S. A doubled & stands for one & and a single one at the end stays.
    struct Case {
        const char* caption;
        const char* text;
        int accel;
    } cases[] = {{"&No", "No", 0}, {"PO&S Printer", "POS Printer", 2}, {"Fish && Chips", "Fish & Chips", -1},
                 {"Plain", "Plain", -1}, {"End&", "End&", -1}};
    for (const Case& c : cases) {
        const TAccelText a = StripAccel(QString::fromLatin1(c.caption));
        EXPECT_EQ(a.Text, QString::fromLatin1(c.text)) << c.caption;
        EXPECT_EQ(a.AccelIndex, c.accel) << c.caption;
    }
}

TEST(QuibButton, XPLookEnabledPressedAndDisabled) {
    TquibButton b;
    b.resize(120, 60);
    b.SetCaption(QStringLiteral("Go"));
    QImage up = Grab(&b);
    // Light at the top of the face, darker towards the bottom.
    EXPECT_EQ(QColor(up.pixel(8, 4)).rgb(), WinColor(0xFDFDFD).rgb());
    EXPECT_EQ(QColor(up.pixel(8, 54)).rgb(), WinColor(0xDFCCCD).rgb());
    EXPECT_EQ(QColor(up.pixel(1, 30)).rgb(), WinColor(0x743C00).rgb());

    Press(&b, {10, 10});
    QImage down = Grab(&b);
    // The dark colour found at row 54 of the raised button is now at row 4: pressing turns the
    // shading round.
    EXPECT_EQ(QColor(down.pixel(8, 4)).rgb(), WinColor(0xDFCCCD).rgb());
    EXPECT_GT(CountColour(down, WinColor(0x30B3F8)), 0);  // the hot rim
    Release(&b, {10, 10});

    b.setEnabled(false);
    QImage off = Grab(&b);
    EXPECT_EQ(QColor(off.pixel(8, 30)).rgb(), WinColor(0xEDF1F1).rgb());
    EXPECT_GT(CountColour(off, WinColor(0x92A1A1)), 0);     // the caption
    EXPECT_EQ(CountColour(off, WinColor(0x743C00)), 0);     // no enabled border
    EXPECT_EQ(CountColour(off, WinColor(0xFDFDFD)), 0);     // no gradient face
}

TEST(QuibButton, GridSwapRowsKeepsTheOtherRows) {
    // item() is null for a cell without an item, so the grid must be full. Digit and letter start
    // as a pair, which shows whether a row moves with both its cells.
    auto rows = [](QTableWidget& g) {
        std::string s;
        for (int r = 0; r < g.rowCount(); ++r) s += g.item(r, 0)->text().toStdString() + g.item(r, 1)->text().toStdString();
        return s;
    };
    TquibStringGrid grid(5, 2);
    for (int r = 0; r < 5; ++r) {
        grid.setItem(r, 0, new QTableWidgetItem(QString::number(r)));
        grid.setItem(r, 1, new QTableWidgetItem(QString(QChar('a' + r))));
    }
    GridSwapRows(&grid, 3, 1);
    EXPECT_EQ(rows(grid), "0a3d2c1b4e");
    GridSwapRows(&grid, 2, 3);
    EXPECT_EQ(rows(grid), "0a3d1b2c4e");
    // A move, not a swap: row 0 goes to place 4 and the four below it slide up one.
    GridMoveRow(&grid, 0, 4);
    EXPECT_EQ(rows(grid), "3d1b2c4e0a");
}

} // namespace
