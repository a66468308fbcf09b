/*
 * Checks TGradBtn mainly by grabbing the button and measuring its pixels, and by counting clicks.
 * The gradient checks use black to white, so one grey value tells how far along the gradient a
 * point lies. Pressing swaps the begin and end colours, which makes the pressed state visible both
 * in the picture and through BeginColor. The caption checks use a flat white face, so that other
 * pixels can only come from the text and its shades.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "ui/controls/GradBtn.h"
#include "ui/controls/WinColors.h"

using namespace ctltest;

namespace {

// A plain black-to-white button without caption, so the face is all gradient.
void Plain(TGradBtn& b, TGradientStyle style) {
    // At 256 pixels wide a horizontal gradient climbs about one grey level per column, and at 64
    // high a vertical one about four per row. The limits in the checks follow from that: row 2 is
    // near 8, so it must be below 12.
    b.resize(256, 64);
    b.SetBeginColor(Qt::black);
    b.SetEndColor(Qt::white);
    b.SetGradientStyle(style);
    b.SetBtnFrameSize(1);
}

// On a grey the three channels are equal, so reading red is enough.
int Grey(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)).red(); }

TEST(GradBtn, GradientRunsInTheDirectionOfItsStyle) {
    TGradBtn b;
    Plain(b, gsHorizontal);
    QImage img = Grab(&b);
    EXPECT_LT(Grey(img, 2, 32), 8);
    EXPECT_GT(Grey(img, 253, 32), 247);
    // Neighbouring samples may be equal but never darker to the right. The last pair is 240 and
    // 250, still clear of the frame.
    for (int x = 10; x < 250; x += 10) EXPECT_LE(Grey(img, x, 32), Grey(img, x + 10, 32)) << x;
    EXPECT_EQ(Grey(img, 100, 5), Grey(img, 100, 58));  // no change down a strip

    Plain(b, gsVertical);
    img = Grab(&b);
    EXPECT_LT(Grey(img, 100, 2), 12);
    EXPECT_GT(Grey(img, 100, 61), 243);
    EXPECT_EQ(Grey(img, 10, 30), Grey(img, 240, 30));

    Plain(b, gsVertCenter);
    img = Grab(&b);
    // The centred styles run the whole range in half the height, about eight levels per row, so
    // row 1 is still dark and row 32 is nearly white.
    EXPECT_LT(Grey(img, 100, 1), 12);
    EXPECT_LT(Grey(img, 100, 62), 12);
    EXPECT_GT(Grey(img, 100, 32), 243);

    Plain(b, gsHorizCenter);
    img = Grab(&b);
    EXPECT_LT(Grey(img, 1, 32), 6);
    EXPECT_LT(Grey(img, 254, 32), 6);
    EXPECT_GT(Grey(img, 128, 32), 249);

    Plain(b, gsNone);
    img = Grab(&b);
    // Without a gradient the face is filled with the begin colour, black here.
    EXPECT_EQ(Grey(img, 128, 32), 0);
}

TEST(GradBtn, FancyFrameIsTheReversedGradientAroundTheFace) {
    TGradBtn b;
    Plain(b, gsHorizontal);
    b.SetFancyFrame(true);
    b.SetBtnFrameSize(5);
    const QImage img = Grab(&b);
    EXPECT_GT(Grey(img, 2, 32), 247);    // frame starts with the end colour
    EXPECT_LT(Grey(img, 6, 32), 8);      // face starts with the begin colour
    // Column 253 lies in the five-pixel frame on the right, where the reversed gradient has
    // reached the begin colour.
    EXPECT_LT(Grey(img, 253, 32), 8);
}

TEST(GradBtn, FrameSizeLimit) {
    TGradBtn b;  // 75 x 25: the limit is 7
    // A size over the limit is refused and the old value kept; it is not cut down to 7. Both 30
    // and 8 therefore leave the size at 1.
    b.SetBtnFrameSize(30);
    EXPECT_EQ(b.BtnFrameSize(), 1);
    b.SetBtnFrameSize(8);
    EXPECT_EQ(b.BtnFrameSize(), 1);
    b.SetBtnFrameSize(7);
    EXPECT_EQ(b.BtnFrameSize(), 7);
    b.SetBtnFrameSize(5);
    EXPECT_EQ(b.BtnFrameSize(), 5);
}

TEST(GradBtn, PressSwapsTheColoursUntilReleasedInsideOrOutside) {
    TGradBtn b;
    Plain(b, gsHorizontal);
    int clicks = 0;
    b.OnClick = [&] {
        ++clicks;
        EXPECT_EQ(b.BeginColor(), QColor(Qt::black));  // the up look is back before the click runs
    };
    Press(&b, {10, 10});
    EXPECT_TRUE(b.IsDown());
    // While the button is down the gradient runs from white to black, so the left edge is bright.
    EXPECT_GT(Grey(Grab(&b), 2, 32), 247);
    Release(&b, {10, 10});
    EXPECT_EQ(clicks, 1);
    EXPECT_LT(Grey(Grab(&b), 2, 32), 8);

    Press(&b, {10, 10}, Qt::RightButton);
    // 500 is beyond the 256-pixel width: a release outside restores the colours but does not count
    // as a click.
    Release(&b, {500, 10}, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b.IsDown());
    EXPECT_EQ(b.BeginColor(), QColor(Qt::black));

    // The middle button does not press it at all, so the colours are not swapped either.
    Press(&b, {10, 10}, Qt::MiddleButton);
    EXPECT_FALSE(b.IsDown());
    EXPECT_EQ(b.BeginColor(), QColor(Qt::black));

    // Leaving while held shows the up look; coming back the down look.
    Press(&b, {10, 10});
    Move(&b, {500, 10});
    EXPECT_FALSE(b.IsDown());
    Move(&b, {10, 10});
    EXPECT_TRUE(b.IsDown());
    Release(&b, {10, 10});
    EXPECT_EQ(clicks, 2);
}

TEST(GradBtn, DisabledCaptionIsInsetInTheDisabledColour) {
    TGradBtn b;
    b.resize(200, 60);
    b.SetGradientStyle(gsNone);
    b.SetBeginColor(Qt::white);
    // Set to raised on purpose: once disabled, the caption must be drawn inset whatever the style
    // says.
    b.SetTextStyle(tsRaised);
    b.SetFontColor(WinColor(0xFF0000));      // blue
    b.SetDisabledColor(WinColor(0x0000FF));  // red
    b.SetTxtHiliteClr(WinColor(0x00FF00));
    b.SetCaption(QStringLiteral("MMMM"));
    QFont f = b.font();
    f.setPixelSize(24);
    f.setBold(true);
    f.setStyleStrategy(QFont::NoAntialias);  // whole pixels, so the shades can be told apart
    b.setFont(f);
    QImage on = Grab(&b);
    EXPECT_GT(CountColour(on, Qt::blue), 0);
    EXPECT_EQ(CountColour(on, Qt::red), 0);
    b.setEnabled(false);
    QImage off = Grab(&b);
    EXPECT_GT(CountColour(off, Qt::red), 0);
    EXPECT_EQ(CountColour(off, Qt::blue), 0);
    // Inset: the highlight shade lies below and right of the text.
    const QRect green = [&] {
        QRect r;
        for (int y = 0; y < off.height(); ++y)
            for (int x = 0; x < off.width(); ++x)
                if (QColor(off.pixel(x, y)) == QColor(Qt::green)) r |= QRect(x, y, 1, 1);
        return r;
    }();
    QRect red;
    for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x)
            if (QColor(off.pixel(x, y)) == QColor(Qt::red)) red |= QRect(x, y, 1, 1);
    // The highlight is the same text moved one pixel down and right, so its box ends exactly one
    // pixel beyond the red one on both sides. A raised caption would have it on the other side.
    EXPECT_EQ(green.bottom(), red.bottom() + 1);
    EXPECT_EQ(green.right(), red.right() + 1);
}

TEST(GradBtn, DoubledAmpersandShowsOneAndNoUnderline) {
    // Returns the lowest row holding a dark pixel, or -1 if there is none. Rows are scanned
    // downwards, so the last hit wins. The captions use letters without descenders, so ink below
    // the plain text's bottom row can only be an underline.
    auto inkBottom = [](const QString& caption) {
        TGradBtn b;
        b.resize(200, 60);
        b.SetGradientStyle(gsNone);
        b.SetBeginColor(Qt::white);
        b.SetTextStyle(tsNormal);
        b.SetCaption(caption);
        const QImage img = Grab(&b);
        int bottom = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128) bottom = y;
        return bottom;
    };
    const int plain = inkBottom(QStringLiteral("AB"));
    EXPECT_GT(inkBottom(QStringLiteral("&AB")), plain);  // an accelerator is underlined
    EXPECT_EQ(inkBottom(QStringLiteral("A && B")), plain);
}

TEST(GradBtn, DesignPresetSetsTheLookAndRunTimeSettingDoesNot) {
    TGradBtn b;
    b.SetPresets(TPreset::GoldCoast);
    EXPECT_EQ(b.GradientStyle(), gsVertCenter);
    b.DesignPreset(TPreset::BrassedOff);
    EXPECT_EQ(b.GradientStyle(), gsElliptic);
    EXPECT_EQ(b.BeginColor(), WinColor(0xCEFFFF));
    EXPECT_FALSE(b.SwapColors());
    TGradBtn copy;
    // Copies the colours and styles but leaves the swap flag alone: b has it off after the preset,
    // while the copy keeps the true it started with.
    copy.AssignFrom(b);
    EXPECT_EQ(copy.EndColor(), WinColor(0x92C2C2));
    EXPECT_EQ(copy.TextStyle(), tsNormal);
    EXPECT_TRUE(copy.SwapColors());  // not part of the look that is copied
}

} // namespace

namespace {

TEST(GradBtn, EnterAndTheAltAcceleratorClick) {
    QWidget form;
    auto* sink = new QWidget(&form);
    sink->setFocusPolicy(Qt::StrongFocus);
    auto* b = new TGradBtn(&form);
    b->SetCaption(QStringLiteral("&Sales"));
    int clicks = 0;
    b->OnClick = [&] { ++clicks; };
    form.show();
    Key(b, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    // The key goes to a sibling widget, so this click can only come through the accelerator and
    // not through the button's own key handling.
    Key(sink, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
    // Alt+A matches no accelerator, and the next Alt+S meets a disabled button. The single check
    // at the end covers both, as either one would raise the count above 2.
    Key(sink, Qt::Key_A, Qt::AltModifier);
    b->setEnabled(false);
    Key(sink, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
}

} // namespace
