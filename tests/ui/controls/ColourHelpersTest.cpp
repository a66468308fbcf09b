/*
 * Checks the small colour and monitor helpers by comparing their results with known values.
 * Colours are plain integers with red in the low byte, so 0xFF0000 is blue, and hue, saturation
 * and lightness are floats from 0 to 1. The tab checks read both the reported colours and the
 * painted tabs. The monitor check builds a directory of fake display ports and rewrites it step by
 * step, so the order of its calls matters.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <filesystem>
#include <cmath>
#include <stdexcept>

#include "ControlsTestSupport.h"
#include "TestSupport.h"
#include "ui/controls/HSLUtils.h"
#include "ui/controls/TabColours.h"
#include "ui/controls/WinColors.h"
#include "ui/services/Monitor.h"

using namespace ctltest;

namespace {

TEST(HSL, KnownColours) {
    float h, s, l;
    RGBToHSL(0x0000FF, h, s, l);  // pure red
    EXPECT_FLOAT_EQ(h, 0.0f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(l, 0.5f);
    EXPECT_EQ(HSLToRGB(h, s, l), 0x0000FFu);

    RGBToHSL(0x808080, h, s, l);
    // A grey has no meaningful hue, so only saturation and lightness are checked; the way back
    // must still give the same grey.
    EXPECT_FLOAT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(l, 128.0f / 255.0f);
    EXPECT_EQ(HSLToRGB(h, s, l), 0x808080u);

    RGBToHSL(0xFF0000, h, s, l);  // blue
    EXPECT_NEAR(h, 2.0f / 3.0f, 1e-6);
    RGBToHSL(0x00FF00, h, s, l);  // lime
    EXPECT_NEAR(h, 1.0f / 3.0f, 1e-6);
    // Red is the largest channel here, so the hue starts as (0 - 1) / 6 = -1/6, and adding 1 gives
    // 5/6.
    RGBToHSL(0xFF00FF, h, s, l);  // fuchsia: a negative hue wraps
    EXPECT_NEAR(h, 5.0f / 6.0f, 1e-6);
}

TEST(HSL, EveryColourOfACoarseCubeRoundTrips) {
    int checked = 0;
    // 255 is 17 * 15, so each channel takes 18 values including both ends, 5832 colours in all.
    // The ASSERT checks stop at the first mismatch instead of reporting thousands.
    for (uint32_t r = 0; r < 256; r += 15)
        for (uint32_t g = 0; g < 256; g += 15)
            for (uint32_t b = 0; b < 256; b += 15) {
                const uint32_t rgb = r | (g << 8) | (b << 16);
                float h, s, l;
                RGBToHSL(rgb, h, s, l);
                ASSERT_GE(h, 0.0f);
                ASSERT_LE(h, 1.0f);
                ASSERT_EQ(HSLToRGB(h, s, l), rgb) << std::hex << rgb;
                ++checked;
            }
    EXPECT_EQ(checked, 18 * 18 * 18);
}

TEST(HSL, ChannelsOutOfRangeAreRefused) {
    EXPECT_EQ(HSLToRGB(0.0f, 0.0f, 0.5f), 0x808080u);  // 127.5 rounds to 128
    EXPECT_THROW(HSLToRGB(0.0f, 0.0f, 1.5f), std::out_of_range);
    EXPECT_THROW(HueToRGB(0.0f, 2.0f, 0.4f), std::out_of_range);
    EXPECT_EQ(MaxFloat(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(MinFloat(1.0f, 2.0f), 1.0f);
}

TEST(TabSheets, ColoursRepeatEveryNineTabs) {
    QTabWidget pages;
    pages.resize(900, 200);
    for (int i = 0; i < 11; ++i) pages.addTab(new QLabel(QStringLiteral("page")), QStringLiteral("Tab %1").arg(i));
    ColourTabSheets(&pages);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(TabSheetColour(&pages, i), WinColor(TabSheetColours[size_t(i % 9)])) << i;
        EXPECT_EQ(pages.widget(i)->palette().color(QPalette::Window), WinColor(TabSheetColours[size_t(i % 9)]));
    }
    // Tab 9 is the first to repeat, since 9 % 9 = 0, and tab 10 takes the colour of tab 1. The
    // literals pin the table entries themselves, which the loop above cannot do.
    EXPECT_EQ(TabSheetColour(&pages, 9), WinColor(0xD7E9EA));
    EXPECT_EQ(TabSheetColour(&pages, 10), WinColor(0xE4D4F9));
    // The tabs themselves are painted in their colours.
    pages.show();
    const QImage img = Grab(&pages);
    // tabRect is in the tab bar's own coordinates; adding the bar's position turns it into
    // coordinates of the grabbed picture.
    const QRect tab1 = pages.tabBar()->tabRect(1).translated(pages.tabBar()->pos());
    // A third of the area is enough, as the caption and the tab's edges take up some of the
    // pixels.
    EXPECT_GT(CountColour(img, WinColor(0xE4D4F9), tab1), tab1.width() * tab1.height() / 3);
}

TEST(Monitor, HeightFromTheEdidOfTheConnectedMonitor) {
    postest::TTempDir drm;
    const std::string edid = postest::ReadFile(postest::TestDataDir() + "/edid/pos-display-527x296.bin");
    // Writes one port as a folder with a status and an edid file. Calling it again with the same
    // name replaces the contents, which is how the HDMI port changes from a cut EDID to a whole
    // one.
    auto port = [&](const std::string& name, const std::string& status, const std::string& bytes) {
        std::filesystem::create_directories(drm.file(name));
        postest::WriteFile(drm.file(name + "/status"), status + "\n");
        postest::WriteFile(drm.file(name + "/edid"), bytes);
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The height the screen itself reports, rounded to whole millimetres, is expected whenever no
    // usable EDID is found.
    const int fallback = int(std::lround(screen->physicalSize().height()));

    port("card0-DP-1", "disconnected", "");
    EXPECT_EQ(MonitorHeightMM(screen, drm.path()), fallback);  // no EDID anywhere

    // An EDID base block is 128 bytes, so 100 bytes cannot hold a complete one even though the
    // port is connected.
    port("card0-HDMI-A-1", "connected", edid.substr(0, 100));
    EXPECT_EQ(MonitorHeightMM(screen, drm.path()), fallback);  // a cut EDID is not used

    port("card0-HDMI-A-1", "connected", edid);
    // The disconnected DP port is still in the directory, so it has to be passed over to reach the
    // connected one and its 296 mm.
    EXPECT_EQ(MonitorHeightMM(screen, drm.path()), 296);
    EXPECT_EQ(MonitorHeightMM(screen, drm.path() + "/missing"), fallback);
}

} // namespace
