/*
 * Parses a stored monitor block with ParseEdid, whole and then damaged, and lists display
 * connectors from a folder tree built to look like the kernel's DRM folder. Fixture supplies the
 * same bytes to the parser tests and to the fake connector's edid file. The last test pairs
 * connector names with the output names a display server uses.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/Edid.h"

namespace {

std::string Fixture() { return postest::ReadFile(postest::TestDataDir() + "/edid/pos-display-527x296.bin"); }

TEST(Edid, ReadsTheStoredMonitor) {
    const TEdidInfo info = ParseEdid(Fixture());
    ASSERT_TRUE(info.Valid) << info.Error;
    EXPECT_EQ(info.Manufacturer, "PST");
    EXPECT_EQ(info.ProductCode, 0x2417);
    // EDID stores this number low byte first, so four different bytes show up a wrong byte order.
    EXPECT_EQ(info.SerialNumber, 0x01020304u);
    EXPECT_EQ(info.MonitorName, "POS DISPLAY");
    // The basic size bytes of EDID hold whole centimetres, so 527 and 296 have to come from the
    // detailed timing, which has millimetres.
    EXPECT_EQ(info.WidthMM, 527);
    EXPECT_EQ(info.HeightMM, 296);
}

TEST(Edid, BrokenBlocksAreRefusedWithAReason) {
    const std::string good = Fixture();
    std::string badHeader = good;
    // Byte 3 of a valid header is 0xFF. Clearing it upsets the checksum too, so the header has to
    // be checked first for "bad header" to be the reason given.
    badHeader[3] = 0x00;
    std::string badSum = good;
    // The 128 bytes must add up to 0 modulo 256, so raising one byte by 1 is enough to break the
    // sum.
    badSum[67] = char(badSum[67] + 1);
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {{"empty", "", "too short"},
                 {"cut", good.substr(0, 127), "too short"},
                 {"header", badHeader, "bad header"},
                 {"checksum", badSum, "checksum"}};
    for (const Case& c : cases) {
        const TEdidInfo info = ParseEdid(c.bytes);
        EXPECT_FALSE(info.Valid) << c.what;
        EXPECT_NE(info.Error.find(c.error), std::string::npos) << c.what << ": " << info.Error;
        EXPECT_EQ(info.HeightMM, 0) << c.what;
    }
    // An extension block after the base block is fine.
    EXPECT_TRUE(ParseEdid(good + std::string(128, '\0')).Valid);
}

TEST(Edid, ListsConnectorsOfADrmFolder) {
    postest::TTempDir drm;
    namespace fs = std::filesystem;
    fs::create_directories(drm.file("card0"));
    fs::create_directories(drm.file("card0-HDMI-A-1"));
    fs::create_directories(drm.file("card0-DP-2"));
    fs::create_directories(drm.file("renderD128"));
    // The status ends in a newline, and "connected" is also part of "disconnected", so a plain
    // substring search would report both connectors as connected.
    postest::WriteFile(drm.file("card0-HDMI-A-1/status"), "connected\n");
    postest::WriteFile(drm.file("card0-HDMI-A-1/edid"), Fixture());
    postest::WriteFile(drm.file("card0-DP-2/status"), "disconnected\n");
    postest::WriteFile(drm.file("card0-DP-2/edid"), "");
    const std::vector<TDrmConnector> list = ListDrmConnectors(drm.path());
    ASSERT_EQ(list.size(), 2u);
    // DP-2 was created after HDMI-A-1 but is expected first: the list goes by name. The card0 and
    // renderD128 folders name no connector and are left out.
    EXPECT_EQ(list[0].Name, "card0-DP-2");
    EXPECT_FALSE(list[0].Connected);
    EXPECT_EQ(list[1].Name, "card0-HDMI-A-1");
    EXPECT_TRUE(list[1].Connected);
    EXPECT_EQ(list[1].Edid.size(), 128u);
    EXPECT_TRUE(ListDrmConnectors(drm.file("nothing")).empty());
}

TEST(Edid, ConnectorAndOutputNames) {
    // The card prefix is dropped and HDMI-A-1 may also be called HDMI-1, but the type and number
    // must agree. An empty output name matches nothing.
    struct Case {
        const char* connector;
        const char* output;
        bool same;
    } cases[] = {{"card0-HDMI-A-1", "HDMI-A-1", true}, {"card0-HDMI-A-1", "HDMI-1", true},
                 {"card0-HDMI-A-1", "HDMI-2", false},  {"card0-DP-1", "DP-1", true},
                 {"card0-DP-1", "HDMI-1", false},      {"card1-eDP-1", "eDP-1", true},
                 {"card0-DP-1", "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(DrmConnectorMatchesOutput(c.connector, c.output), c.same) << c.connector << " " << c.output;
}

} // namespace
