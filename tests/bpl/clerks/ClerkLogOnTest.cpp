// The clerk-button grid's slots, the parsing of the server's clerk list, and a finger
// identified against the template folder with the simulated reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "TestSupport.h"
#include "bpl/clerks/ZelClerkLogOn.h"
#include "bpl/clerks/ZelFingerReader.h"
#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelGlobals.h"

namespace {

TEST(ClerkGrid, SettingsGiveAtLeastTwoByThree) {
    const TClerkGrid small = TClerkGrid::FromSettings(1, 1);
    EXPECT_EQ(small.Columns, 2);
    EXPECT_EQ(small.Rows, 3);
    EXPECT_EQ(small.Slots(), 6);
    EXPECT_EQ(TClerkGrid::FromSettings(3, 5).Slots(), 15);
}

TEST(ClerkGrid, PositionsTakeASlotOnTheirTabOnly) {
    const TClerkGrid grid = TClerkGrid::FromSettings(3, 5);
    struct TCase {
        const char* Position;
        int Tab;
        std::optional<int> Slot;
    } cases[] = {
        {"5", 0, 5},      {"5", 1, std::nullopt},   {"105", 0, std::nullopt}, {"105", 1, 5},
        {"14", 0, 14},    {"15", 0, std::nullopt},  {"115", 1, std::nullopt}, {"205", 0, std::nullopt},
        {"205", 1, std::nullopt}, {"-1", 0, std::nullopt}, {"-1", 1, std::nullopt}, {"x", 0, std::nullopt},
        {"x", 1, std::nullopt},   {" 3 ", 0, 3},   {"", 0, std::nullopt},      {"3a", 0, std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(grid.SlotOf(std::string(c.Position), c.Tab), c.Slot) << c.Position << " on tab " << c.Tab;
}

TEST(ClerkServerList, OnlyTheDataBlocksRowsCount) {
    std::vector<TClerkOnServer> rows;
    // Rows outside the block, with a position that is no number, or cut short are skipped.
    const std::vector<std::string> rx = {"OK\xA6", "7\xA6Stray\xA6" "1", "DATA", " ab \xA6" "Ann\xA6" "3",
                                         "9\xA6" "Bad\xA6x", "4\xA6Short", "2\xA6Sam\xA6" "105", "\xA6" "DATA",
                                         "8\xA6" "After\xA6" "2"};
    ASSERT_EQ(ClerkServer::ParseAll(rx, rows), TClerkListResult::Ok);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Number, "AB");
    EXPECT_EQ(rows[0].Name, "Ann");
    EXPECT_EQ(rows[0].Position, 3);
    EXPECT_EQ(rows[1].Position, 105);
    EXPECT_TRUE(ClerkServer::IsListed(rows, " ab"));
    EXPECT_TRUE(ClerkServer::IsListed(rows, "2"));
    EXPECT_FALSE(ClerkServer::IsListed(rows, "7"));
    EXPECT_FALSE(ClerkServer::IsListed(rows, "9"));

    // No block, or one never closed, is no list.
    EXPECT_EQ(ClerkServer::ParseAll({"OK\xA6"}, rows), TClerkListResult::NoData);
    EXPECT_EQ(ClerkServer::ParseAll({"DATA", "2\xA6Sam\xA6" "1"}, rows), TClerkListResult::NoData);
    EXPECT_TRUE(rows.empty());
}

TEST(SetupBooleans, TAndFReadAsTrueAndFalse) {
    EXPECT_TRUE(SetupStrToBool("T"));
    EXPECT_TRUE(SetupStrToBool("True"));
    EXPECT_FALSE(SetupStrToBool("F", true));
    EXPECT_FALSE(SetupStrToBool("False", true));
}

struct FingerFolder : ::testing::Test {
    postest::TTempDir dir;
    std::string folder;
    TSimulatedFingerReader reader;
    void SetUp() override { folder = FingerPrintFolder(dir.path()); }
    void Write(const std::string& name, const std::string& bytes) { postest::WriteFile(folder + "/" + name, bytes); }
};

TEST_F(FingerFolder, IsMadeForTheOwnerOnly) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(FingerFolder, TheFirstTemplateInNameOrderWins) {
    EXPECT_EQ(IdentifyFinger(reader, "finger-a", folder).Result, TFingerMatch::NotFound);   // empty folder
    Write("3.fpt", "finger-a");
    Write("12.fpt", "finger-a");
    Write("5.fpt", "finger-b");
    Write("4.txt", "finger-c");
    TFingerMatch m = IdentifyFinger(reader, "finger-a", folder);
    EXPECT_EQ(m.Result, TFingerMatch::Found);
    EXPECT_EQ(m.Code, "12");
    EXPECT_EQ(IdentifyFinger(reader, "finger-b", folder).Code, "5");
    EXPECT_EQ(IdentifyFinger(reader, "finger-c", folder).Result, TFingerMatch::NotFound);
    Write("10.old.fpt", "finger-d");
    EXPECT_EQ(IdentifyFinger(reader, "finger-d", folder).Code, "10");
}

// A template that cannot be read or loaded costs its own clerk only: it is skipped, named
// in the bug log through the hub, and the clerks whose files sort after it still sign on.
TEST_F(FingerFolder, AnUnreadableTemplateIsSkippedAndLogged) {
    Write("1.fpt", "");
    Write("2.fpt", "finger-a");
    std::filesystem::create_directory(folder + "/3.fpt");   // a folder where a file should be
    Write("4.fpt", "finger-b");
    std::vector<std::string> logged;
    TPosGlobals hub;
    hub.OnBugTrack = [&logged](const std::string& Text) { logged.push_back(Text); };
    TPosGlobals* keep = PosGlobals;
    PosGlobals = &hub;
    TFingerMatch m = IdentifyFinger(reader, "finger-a", folder);
    EXPECT_EQ(m.Result, TFingerMatch::Found);
    EXPECT_EQ(m.Code, "2");
    EXPECT_EQ(m.Skipped, std::vector<std::string>{"1.fpt"});
    m = IdentifyFinger(reader, "finger-b", folder);
    EXPECT_EQ(m.Code, "4");
    EXPECT_EQ(m.Skipped, (std::vector<std::string>{"1.fpt", "3.fpt"}));
    m = IdentifyFinger(reader, "finger-z", folder);
    EXPECT_EQ(m.Result, TFingerMatch::NotFound);
    PosGlobals = keep;
    ASSERT_EQ(logged.size(), 5u);
    EXPECT_EQ(logged[0], "Fingerprint template " + folder + "/1.fpt cannot be read; it is skipped");
    EXPECT_EQ(logged[4], "Fingerprint template " + folder + "/3.fpt cannot be read; it is skipped");
}

// A deleted clerk's template goes; a code that never named a file, or no file, is no failure.
TEST_F(FingerFolder, RemovingAClerksTemplate) {
    Write("7.fpt", "finger-a");
    Write("8.fpt", "finger-b");
    std::string error;
    EXPECT_TRUE(RemoveFingerTemplate(folder, "7", error));
    EXPECT_TRUE(RemoveFingerTemplate(folder, "7", error));
    EXPECT_TRUE(RemoveFingerTemplate(folder, "../8", error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_FALSE(std::filesystem::exists(folder + "/7.fpt"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/8.fpt"));
    EXPECT_EQ(IdentifyFinger(reader, "finger-a", folder).Result, TFingerMatch::NotFound);
}

}  // namespace
