// The command-line jobs as the program runs them: its wiring, a store made by mkstore and
// the alias file mkstore writes. Every box goes to the scripted plain dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "bpl/shell/ZelCommandLine.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "mkstore/MkStore.h"
#include "ui/shell/ProgramWiring.h"

namespace fs = std::filesystem;

namespace {

struct TWiredJobs : ::testing::Test {
    postest::TTempDir dir;
    std::string data = dir.path() + "/store";
    std::vector<std::string> shown;    // "caption|text" of every box
    std::vector<std::string> prompts;
    std::string typed = " 1 ";         // the store's manager, with blanks
    bool promptOk = true;

    void SetUp() override {
        mkstore::MakeStore(data);
        auto& d = PlainDialogs();
        d.Information = [this](const std::string& t, const std::string& c) { shown.push_back(c + "|" + t); };
        d.Error = [this](const std::string& t, const std::string& c) { shown.push_back(c + "|" + t); };
        d.InputQuery = [this](const std::string& c, const std::string& p, bool masked, std::string& v) {
            prompts.push_back(c + "|" + p + (masked ? "|masked" : ""));
            if (promptOk) v = typed;
            return promptOk;
        };
        WireCommandLine();
    }
    void TearDown() override {
        UnwireProgram();
        ResetPlainDialogs();
    }
    TCommandLineJob Run(const std::vector<std::string>& params) {
        shown.clear();
        return RunCommandLine(params);
    }
};

} // namespace

TEST_F(TWiredJobs, PathAndStoreFailures) {
    struct TCase {
        std::vector<std::string> params;
        std::string shown;  // the one box, or its beginning
    };
    const std::string missing = dir.path() + "/it's-missing";
    const TCase cases[] = {
        {{"offers", "100"}, "POS|Invalid path ''"},
        {{"offers", "100", missing}, "POS|Invalid path '" + dir.path() + "/it''s-missing'"},
        {{"clerks", "999", data}, "POS|Failed to select store '999'\r\nCould not open DB PLU__999.DBF: the details are in the log. "},
        {{"clerks", "../1", data}, "POS|Failed to select store '../1'\r\nInvalid store number '../1': three digits expected"},
        // an unknown command selects the alias folder's store before it says so
        {{"frob", "999", data}, "POS|Failed to select store '999'\r\nCould not open DB PLU__999.DBF: the details are in the log. "},
        {{"frob", "100", data}, "POS|Invalid command 'frob'"},
    };
    for (const auto& c : cases) {
        TCommandLineJob job = Run(c.params);
        EXPECT_EQ(job.MainForm, TCommandLineForm::None) << c.shown;
        EXPECT_EQ(job.ExitCode, 0);
        ASSERT_EQ(shown.size(), 1u) << c.shown;
        EXPECT_EQ(shown[0].rfind(c.shown, 0), 0u) << shown[0];
    }
    EXPECT_FALSE(fs::exists(missing));  // a mistyped folder is refused, never made
    EXPECT_TRUE(prompts.empty());
}

TEST_F(TWiredJobs, OffersAndClerksOpenOnlyForAManager) {
    for (const char* cmd : {"offers", "OFFERS", "Offers"}) {
        TCommandLineJob job = Run({cmd, "100", data});
        EXPECT_EQ(job.MainForm, TCommandLineForm::Offers) << cmd;
        EXPECT_EQ(job.ExitCode, 0);
        // the job made what the Part names and nothing else of the terminal
        ASSERT_NE(DM, nullptr);
        EXPECT_EQ(DM->StoreNo(), "100");
        ASSERT_NE(Store, nullptr);
        ASSERT_NE(Ini, nullptr);
        EXPECT_EQ(LIni, nullptr);
    }
    EXPECT_EQ(DM, nullptr);  // gone with the last job
    EXPECT_EQ(Run({"clerks", "100", data}).MainForm, TCommandLineForm::Clerks);
    EXPECT_EQ(prompts.front(), "Authentication|Please enter manager code|masked");

    // staff without the Manager right, an unknown code, a cancel: no page, no message
    for (const char* code : {"2", "no such code"}) {
        typed = code;
        TCommandLineJob job = Run({"clerks", "100", data});
        EXPECT_EQ(job.MainForm, TCommandLineForm::None) << code;
        EXPECT_EQ(job.ExitCode, 0);
    }
    promptOk = false;
    EXPECT_EQ(Run({"offers", "100", data}).MainForm, TCommandLineForm::None);
    EXPECT_TRUE(shown.empty()) << shown.front();
}

TEST_F(TWiredJobs, AClerkWithoutAGroupRowEndsQuietlyAndLogsThroughTheDataModule) {
    {
        TDbfTable totals;
        totals.SetDatabaseName(data);
        totals.SetTableName("TRSUM100.DBF");
        totals.Open();
        for (totals.First(); !totals.Eof(); totals.Next())
            if (totals.FieldByName("CATEG").AsString() == "5") {
                totals.Edit();
                totals.FieldByName("P1").SetAsString("9");  // no such group
                totals.Post();
            }
        totals.Close();
    }
    TCommandLineJob job = Run({"clerks", "100", data});
    EXPECT_EQ(job.MainForm, TCommandLineForm::None);
    EXPECT_EQ(job.ExitCode, 0);
    EXPECT_TRUE(shown.empty()) << shown.front();
}

namespace {

// The bug log as the program writes it: a debug line through the hub's wiring into the
// STATUS file, a card number in it masked whatever separates its groups.
using CardMask = TWiredJobs;

TEST_F(CardMask, ANumberReachesTheBugLogMaskedThroughTheProgramsWiring) {
    TCommandLineJob job = Run({"clerks", "100", data});
    ASSERT_NE(PosGlobals, nullptr);
    const bool debug = Config().Debug.Enabled;
    Config().Debug.Enabled = true;
    const char* separators[] = {" ", "-", ".", "\t", "  ", "/", "_", ",", "\xA0", "\xC2\xA0"};
    for (const char* sep : separators) {
        const std::string card = std::string("4111") + sep + "1111" + sep + "1111" + sep + "1111";
        PosGlobals->DebugLog("EFT reply " + card + " declined");
        const std::string log = postest::ReadFile(PosGlobals->GetStatusFileName());
        EXPECT_EQ(log.find(card), std::string::npos) << "separator 0x" << std::hex << int(static_cast<unsigned char>(sep[0]));
        EXPECT_NE(log.find("EFT reply ************1111 declined"), std::string::npos);
    }
    Config().Debug.Enabled = debug;
}

} // namespace
