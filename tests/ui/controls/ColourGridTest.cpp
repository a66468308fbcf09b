/*
 * Drives a TColourGrid through its setters and through synthetic mouse and key events, then reads
 * back its indices, its labels and the pixels it paints. The foreground, background and selected
 * squares are three separate indices, and several checks turn on one moving while another stays.
 * With the go8x5 ordering, eight squares across and five down, index i sits in column i % 8 of row
 * i / 8. At 496 x 180 that gives squares of exactly 62 x 36, so no rounding disturbs the pixel
 * checks.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "ui/controls/ColourGr.h"
#include "ui/controls/WinColors.h"

using namespace ctltest;

namespace {

TEST(ColourGrid, ShowsTheFortyColoursInIndexOrder) {
    TColourGrid g;
    g.SetGridOrdering(go8x5);
    g.resize(496, 180);
    const QImage img = Grab(&g);
    for (int i = 0; i < 40; ++i) {
        const QRect r = g.SquareRect(i);
        // The sample point lies six pixels in from the corner, clear of the square's edge.
        // Converting both sides with rgb() compares plain colour values.
        EXPECT_EQ(QColor(img.pixel(r.left() + 6, r.top() + 6)).rgb(), WinColor(ColourGridColours[size_t(i)]).rgb())
            << "square " << i;
    }
    EXPECT_EQ(ColourGridColours[9], 0x0000FFu);  // red, in the stored 0x00BBGGRR order
}

TEST(ColourGrid, PickedSquaresCarryTheirLabels) {
    TColourGrid g;
    g.SetGridOrdering(go8x5);
    g.resize(496, 180);
    int changes = 0;
    g.OnChange = [&] { ++changes; };
    g.SetForegroundIndex(12);  // blue: a white label
    g.SetBackgroundIndex(15);  // white: a black label
    EXPECT_EQ(changes, 2);
    // Setting the index it already has must not fire OnChange, so the count stays at 2.
    g.SetBackgroundIndex(15);
    EXPECT_EQ(changes, 2);
    QImage img = Grab(&g);
    EXPECT_EQ(g.LabelOf(12), QStringLiteral("FG"));
    EXPECT_EQ(g.LabelOf(15), QStringLiteral("BG"));
    EXPECT_GT(CountColour(img, Qt::white, g.SquareRect(12).adjusted(3, 3, -3, -3)), 0);
    EXPECT_GT(CountColour(img, Qt::black, g.SquareRect(15).adjusted(3, 3, -3, -3)), 0);
    EXPECT_EQ(CountColour(img, Qt::white, g.SquareRect(13).adjusted(3, 3, -3, -3)), 0);  // unpicked: plain
    // Square 0 must be solid black inside a three-pixel margin: a 62 x 36 square leaves 56 x 30,
    // or 1680 pixels, all of which have to match.
    EXPECT_EQ(CountColour(img, Qt::black, g.SquareRect(0).adjusted(3, 3, -3, -3)),
              g.SquareRect(0).adjusted(3, 3, -3, -3).width() * g.SquareRect(0).adjusted(3, 3, -3, -3).height());

    g.SetBackgroundIndex(12);
    EXPECT_EQ(g.LabelOf(12), QStringLiteral("FB"));
    // Square 12 holds both picks here. Switching the background off drops its half of the label,
    // so FB falls back to FG.
    g.SetBackgroundEnabled(false);
    EXPECT_EQ(g.LabelOf(12), QStringLiteral("FG"));
}

TEST(ColourGrid, LayoutCutsTheControlToWholeSquares) {
    struct Case {
        // For 500 x 183, 500 / 8 gives 62 and 183 / 5 gives 36; the remainders of 4 and 3 pixels
        // are cut off, which leaves 496 x 180.
        QSize given, squares, result;
    } cases[] = {{{496, 180}, {62, 36}, {496, 180}}, {{500, 183}, {62, 36}, {496, 180}}};
    for (const Case& c : cases) {
        TColourGrid g;
        g.SetGridOrdering(go8x5);
        g.resize(c.given);
        EXPECT_EQ(g.SquareSize(), c.squares);
        EXPECT_EQ(g.size(), c.result);
    }
    TColourGrid g;  // 100 x 100 as 2 x 4
    EXPECT_EQ(g.SquareSize(), QSize(50, 25));
    // Clamping gives column 0 and the last row, 3, so with two squares to a row the index is 3 * 2
    // + 0 = 6.
    EXPECT_EQ(g.SquareAt({-5, 500}), 6);  // clamped into the control
}

TEST(ColourGrid, MousePicksForegroundAndBackground) {
    TColourGrid g;
    g.SetGridOrdering(go8x5);
    g.resize(496, 180);
    const QPoint sq20 = g.SquareRect(20).center();
    Press(&g, sq20, Qt::LeftButton);
    Release(&g, sq20, Qt::LeftButton);
    EXPECT_EQ(g.ForegroundIndex(), 20);
    const QPoint sq33 = g.SquareRect(33).center();
    Press(&g, sq33, Qt::RightButton);
    Release(&g, sq33, Qt::RightButton);
    EXPECT_EQ(g.BackgroundIndex(), 33);
    EXPECT_EQ(g.Selection(), 33);

    g.SetBackgroundEnabled(false);
    const QPoint sq5 = g.SquareRect(5).center();
    Press(&g, sq5, Qt::RightButton);
    Release(&g, sq5, Qt::RightButton);
    EXPECT_EQ(g.BackgroundIndex(), 33);
    EXPECT_EQ(g.Selection(), 5);  // only the selection moved

    // With this set, a right press on a disabled background first enables it and then picks, so
    // the same click that was ignored above now yields 5.
    g.SetClickEnablesColor(true);
    Press(&g, sq5, Qt::RightButton);
    Release(&g, sq5, Qt::RightButton);
    EXPECT_TRUE(g.BackgroundEnabled());
    EXPECT_EQ(g.BackgroundIndex(), 5);

    // Dragging with the left button keeps picking.
    Press(&g, sq20);
    // The Move helper reports the left button as held, which is what makes this a drag.
    Move(&g, g.SquareRect(21).center());
    EXPECT_EQ(g.ForegroundIndex(), 21);
    Release(&g, g.SquareRect(21).center());
}

TEST(ColourGrid, KeysMoveTheSelectionAndPick) {
    TColourGrid g;
    g.SetGridOrdering(go8x5);
    g.resize(496, 180);
    struct Case {
        // Up and Down wrap into the neighbouring column: 35 is the bottom of column 3, so Down
        // goes to 4, the top of column 4, and Up from 4 goes back to 35. The corners 39 and 0 wrap
        // to each other.
        int from, key, to;
    } cases[] = {{39, Qt::Key_Down, 0},  {35, Qt::Key_Down, 4},  {10, Qt::Key_Down, 18}, {4, Qt::Key_Up, 35},
                 {0, Qt::Key_Up, 39},    {18, Qt::Key_Up, 10},   {39, Qt::Key_Right, 0}, {0, Qt::Key_Left, 39},
                 {7, Qt::Key_Space, 8},  {17, Qt::Key_Home, 0},  {3, Qt::Key_End, 39}};
    for (const Case& c : cases) {
        g.SetSelection(c.from);
        Key(&g, c.key);
        EXPECT_EQ(g.Selection(), c.to) << c.from << " key " << c.key;
    }
    int clicks = 0;
    // Hooked up only after the table has run, so the count covers just the two letter keys below;
    // either letter case is accepted.
    g.OnClick = [&] { ++clicks; };
    g.SetSelection(9);
    Key(&g, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    g.SetSelection(14);
    Key(&g, Qt::Key_B, Qt::NoModifier, QStringLiteral("B"));
    EXPECT_EQ(g.ForegroundIndex(), 9);
    EXPECT_EQ(g.BackgroundIndex(), 14);
    EXPECT_EQ(clicks, 2);
}

} // namespace
