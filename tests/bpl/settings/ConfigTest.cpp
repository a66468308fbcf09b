/*
 * Exercises the terminal's client configuration by writing an ini file, loading it into a tConfig,
 * and checking both the typed fields and the text that is saved back. A tConfig reads its file
 * when constructed and saves it when freed or on Save, so several tests use an inner scope to
 * force the save before they read the file again. The fixture gives each test its own folder and a
 * fixed clock. The form-fitting test also depends on the global LIni, which it points at a local
 * object and must clear before returning.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "common/Clock.h"
#include "common/SecretBox.h"

namespace {

using postest::ReadFile;
using postest::TTempDir;
using postest::WriteFile;

class ConfigTest : public ::testing::Test {
protected:
    // LastEndDate falls back to today and FitForm measures elapsed time, so both need a clock that
    // moves only when told to.
    void SetUp() override { TClock::SetFixed(EncodeDateTime(2026, 12, 14, 9, 30)); }
    void TearDown() override { TClock::UseRealClock(); }
    TTempDir dir;
    std::string path = dir.file("ClientConfig.ini");
};

TEST_F(ConfigTest, WithoutAFileTheSavedFileHoldsTheDefaultsInOrder) {
    { tConfig cfg(path); }   // saved when freed
    EXPECT_EQ(ReadFile(path), ReadFile(postest::TestDataDir() + "/ClientConfig.golden.ini"));

    tConfig again(path);
    EXPECT_TRUE(again.Debug.NoJournal);
    EXPECT_EQ(again.Debug.FreezeTimeout, 60);
    EXPECT_DOUBLE_EQ(again.Backup.Time, 0.125);
    EXPECT_EQ(again.CustomerPanel.RemoveBigSpaces, INT32_MIN);
    EXPECT_EQ(again.CustomerPanel.ItemForeColor, -16777208);
    EXPECT_EQ(again.HospitalityTimeOut, 10000);
    EXPECT_TRUE(again.PriceBreakEnabled);
}

TEST_F(ConfigTest, TheSingletonLivesInTheTerminalFolder) {
    Config().UI.LastCsvFile = "items.csv";
    const std::string file = Config().FileName();
    EXPECT_EQ(file, std::string(getenv("POS_TERMINAL_DIR")) + "/ClientConfig.ini");
    // Freeing saves the object, and the next Config() call builds a new one, so the value below
    // can only have come through the file.
    FreeConfig();
    EXPECT_EQ(Config().UI.LastCsvFile, "items.csv");
}

TEST_F(ConfigTest, LineBreaksTravelAsTheBreakTag) {
    {
        tConfig cfg(path);
        cfg.OnlineUpdate.SentFiles = "PLU.DBF\r\nCLERK100.DBF";
        cfg.Save();
        // The raw file is searched because reading it through tConfig would turn the tag back into
        // a line break and hide how it was stored.
        EXPECT_NE(ReadFile(path).find("SentFiles=PLU.DBF<br>CLERK100.DBF\r\n"), std::string::npos);
    }
    tConfig back(path);
    EXPECT_EQ(back.OnlineUpdate.SentFiles, "PLU.DBF\r\nCLERK100.DBF");
}

TEST_F(ConfigTest, OddTextsReadAsTheDeclaredDefaults) {
    // Section and key names are in another case than the saved ones, and still match.
    // PriceBreak_Enabled=False is not a number and so leaves the default of true, while
    // FreqShopCredAccrue=2 is a number other than zero and reads as true.
    WriteFile(path,
              "[debug]\nnojournal=perhaps\nEnabled=yes\nFreezeTimeout=abc\n"
              "[UI]\nUtilUnlockVisible=false\n[customerpanel]\nItemBackColor=clTeal\n"
              "[Reports]\nLastEndDate=0\n[General]\nPriceBreak_Enabled=False\n[Payment]\nFreqShopCredAccrue=2\n");
    tConfig cfg(path);
    EXPECT_TRUE(cfg.Debug.NoJournal);          // names no value: declared default
    EXPECT_FALSE(cfg.Debug.Enabled);           // declares none: false
    EXPECT_EQ(cfg.Debug.FreezeTimeout, 60);
    EXPECT_FALSE(cfg.UI.UtilUnlockVisible);
    // Colour values hold blue in the high byte and red in the low one, so teal is 0x808000.
    EXPECT_EQ(cfg.CustomerPanel.ItemBackColor, 0x808000);
    EXPECT_TRUE(cfg.PriceBreakEnabled);        // loose Booleans are numbers
    EXPECT_TRUE(cfg.FreqShopCredAccrue);

    const double today = TClock::Today().Value;
    EXPECT_DOUBLE_EQ(cfg.Reports.GetLastEndDate(), today);
    // Saving writes the replaced date as today's number, while a colour that has a name goes back
    // as that name.
    cfg.Save();
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Reports", "LastEndDate", ""), IniFloatToString(today));
    EXPECT_EQ(ini.ReadString("CustomerPanel", "ItemBackColor", ""), "clTeal");
}

TEST_F(ConfigTest, PasswordIsNeverInClearAndOldClearValuesGetProtected) {
    WriteFile(path, "[Smtp]\nHost=mail.local\nPassword=plain old\n");
    {
        // A clear password is accepted on reading. The save at the end of this scope is what seals
        // it.
        tConfig cfg(path);
        EXPECT_EQ(cfg.Smtp.Password, "plain old");
    }   // saved at the end
    std::string text = ReadFile(path);
    EXPECT_EQ(text.find("plain old"), std::string::npos);
    TIniFile ini(path);
    EXPECT_TRUE(IsSealedSecret(ini.ReadString("Smtp", "Password", "")));
    EXPECT_EQ(ini.ReadString("Smtp", "Host", ""), "mail.local");

    tConfig cfg(path);
    EXPECT_EQ(cfg.Smtp.Password, "plain old");
    // The password passes through the same break tag as other texts, so "<br>" typed in it comes
    // back as a line break.
    cfg.Smtp.Password = "n3w<br>pw";
    cfg.Save();
    EXPECT_EQ(ReadFile(path).find("n3w"), std::string::npos);
    EXPECT_EQ(tConfig(path).Smtp.Password, "n3w\r\npw");
}

// The stock database's login: user "sysdba" unless set, the password sealed and without a
// built-in value; one sealed under another terminal's key reads as unset.
TEST_F(ConfigTest, StockDatabasePasswordIsSealedAndHasNoDefault) {
    {
        tConfig cfg(path);
        EXPECT_EQ(cfg.OnlineUpdate.StockSqlUser, "sysdba");
        EXPECT_EQ(cfg.OnlineUpdate.StockSqlPassword, "");
        cfg.OnlineUpdate.StockSqlPassword = "st0ck";
        cfg.Save();
    }
    EXPECT_EQ(ReadFile(path).find("st0ck"), std::string::npos);
    EXPECT_EQ(tConfig(path).OnlineUpdate.StockSqlPassword, "st0ck");
    WriteFile(path, "[OnlineUpdate]\nStockSqlUser=stock\nStockSqlPassword={sb1}AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n");
    tConfig other(path);
    EXPECT_EQ(other.OnlineUpdate.StockSqlUser, "stock");
    EXPECT_EQ(other.OnlineUpdate.StockSqlPassword, "");
}

TEST_F(ConfigTest, FullScreenFormsFitTheForcedResolutionOrTheScreen) {
    TDBFIni::CreateSettingsTable(JoinPath(TerminalDir(), "TovrinL.dbf"));
    TLIni local;
    local.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
    local.WriteInteger("General", "TaskBarPixels", 40);
    // FitForm takes the taskbar height and the developer switch from this global.
    LIni = &local;
    tConfig cfg(path);
    int formA = 0, formB = 0;
    TFormRect r;
    // A usable resolution is centred: (1920 - 1024) / 2 = 448 and (1080 - 768) / 2 = 156. Texts
    // that are not applied give the screen less the 40 taskbar pixels, 1080 - 40 = 1040. One
    // larger than the screen is cut to the full 1920 by 1080, with no taskbar taken off.
    struct { const char* force; TFormRect expect; } cases[] = {
        {"1024x768", {448, 156, 1024, 768}},
        {"640x480", {0, 0, 1920, 1040}},
        {"2560x1600", {0, 0, 1920, 1080}},   // never larger than the screen
        {"wide", {0, 0, 1920, 1040}},
        {"", {0, 0, 1920, 1040}},
    };
    for (const auto& c : cases) {
        cfg.Debug.ForceResolution = c.force;
        ASSERT_TRUE(cfg.Debug.FitForm(&formA, true, 1920, 1080, r)) << c.force;
        EXPECT_EQ(r, c.expect) << c.force;
    }
    // A developer may move the last placed form once it has been placed a while.
    local.WriteBoolSetting(sidDevMode, true);
    cfg.Debug.ForceResolution = "1024x768";
    EXPECT_TRUE(cfg.Debug.FitForm(&formA, true, 1920, 1080, r));
    TClock::Advance(0.5);
    // Half a unit after placing, the form is still put back. After two more it is left where the
    // user moved it, but another form is fitted as usual.
    EXPECT_TRUE(cfg.Debug.FitForm(&formA, true, 1920, 1080, r));
    TClock::Advance(2);
    EXPECT_FALSE(cfg.Debug.FitForm(&formA, true, 1920, 1080, r));
    EXPECT_TRUE(cfg.Debug.FitForm(&formB, true, 1920, 1080, r));
    // The object is local to this test, so the global must not keep pointing at it.
    LIni = nullptr;
}

} // namespace
