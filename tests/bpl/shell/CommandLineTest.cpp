/*
 * Runs the eftpay command through RunCommandLine and checks its exit code, the boxes it shows and
 * what reaches the simulated terminal. Each test starts with a fresh store folder, an alias file
 * pointing to it and a simulator installed as the EFTPOS terminal. The job finds the folder
 * through the alias file, checks its parameters and then sends one purchase to the simulator.
 * Boxes are caught by replacing the process-wide plain dialogs, which are put back afterwards.
 */
#include <gtest/gtest.h>

#include "mkstore/MkStore.h"

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "bpl/shell/ZelCommandLine.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/tender/ZelEftSeam.h"
#include "common/FileNames.h"

namespace fs = std::filesystem;

namespace {

// A store named by the alias file, the plain dialogs scripted, and a simulated PC-EFTPOS
// client (terminal type 1, the clerk not asked whether it was approved). The jobs through the program's wiring on a whole store are in
// tests/ui/shell/CommandLineJobsTest.cpp.
struct TJobs : public ::testing::Test {
    postest::TTempDir Data;
    std::vector<std::string> Shown;      // "caption|text" of every box
    // Shared with the EFTPOS seam, so a test can queue answers here and read back the requests the
    // job sent.
    std::shared_ptr<TEftSimulator> Sim = std::make_shared<TEftSimulator>();

    void SetUp() override {
        mkstore::TOptions options;
        options.AliasFile = "-";
        mkstore::MakeStore(Data.path(), options);
        // The POSPATH under [Options] is a decoy: only the key in [Alias] counts, and it is found
        // although written in lower case.
        WriteAlias("[Options]\nPOSPATH=/nowhere\n[Alias]\nDEBTORSPATH=/x\npospath=" + Data.path() + "/\n");
        auto& d = PlainDialogs();
        d.Information = [this](const std::string& t, const std::string& c) { Shown.push_back(c + "|" + t); };
        d.Error = [this](const std::string& t, const std::string& c) { Shown.push_back(c + "|" + t); };
        SetEftTerminal(Sim);
        TLIni terminal;
        terminal.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
        terminal.WriteIntSetting(58, 1);
        TDBFIni store;
        store.SetFileName(JoinPath(Data.path(), "Tovrin.INI"));
        store.WriteBoolSetting(19, false);
    }
    void TearDown() override {
        // The scripted dialogs capture this fixture, so they must be gone before it is destroyed.
        ResetPlainDialogs();
        SetEftTerminal(nullptr);
    }
    // Replaces the whole alias file, so a later call in a test leaves nothing of the text written
    // by SetUp.
    static void WriteAlias(const std::string& text) {
        std::string folder = JoinPath(CommonDataDir(), "Orvane");
        fs::create_directories(folder);
        postest::WriteFile(JoinPath(folder, "halcyon.cfg"), text);
    }
};

} // namespace

TEST_F(TJobs, EftPayExitCodes) {
    struct TCase {
        std::vector<std::string> params;
        TEftSimulator::TAnswer answer;
        int exitCode;
        const char* shown;  // the one box shown, or "" for none
    };
    using A = TEftSimulator::TAnswer;
    // The rows also fix the order of the checks: with both "abc" as amount and "x" as card the
    // exit code is 2, so the amount is judged before the card number.
    const TCase cases[] = {
        {{"eftpay", "100", "12.50", "2"}, A::Approve, 0, ""},
        {{"EFTPAY", "100", "12.50", "6"}, A::Decline, 1, ""},
        {{"eftpay", "100", "12.50", "1"}, A::Offline, 1, "POS|EFTPOS terminal not responding"},
        {{"eftpay", "100", "abc", "2"}, A::Approve, 2, "Error|Invalid currency format: 'abc'"},
        {{"eftpay", "100", "abc", "x"}, A::Approve, 2, "Error|Invalid currency format: 'abc'"},
        {{"eftpay", "100", "12,50", "2"}, A::Approve, 2, "Error|Invalid currency format: '12,50'"},
        {{"eftpay", "100", "0", "2"}, A::Approve, 2, "Error|Invalid currency format: '0'"},
        {{"eftpay", "100", "-5.00", "2"}, A::Approve, 2, "Error|Invalid currency format: '-5.00'"},
        {{"eftpay", "100"}, A::Approve, 2, "Error|Invalid currency format: ''"},
        {{"eftpay", "100", "12.50", "x"}, A::Approve, 3, "Error|Invalid integer format: 'x'"},
        {{"eftpay", "100", "12.50", "2.0"}, A::Approve, 3, "Error|Invalid integer format: '2.0'"},
        {{"eftpay", "100", "12.50", "7"}, A::Approve, 3, "Error|Invalid card number: '7' (1 to 6)"},
        {{"eftpay", "100", "12.50", "0"}, A::Approve, 3, "Error|Invalid card number: '0' (1 to 6)"},
        {{"eftpay", "1000", "12.50", "2"}, A::Approve, 1,
         "POS|Failed to select store '1000'\r\nInvalid store number '1000': three digits expected"},
    };
    for (const auto& c : cases) {
        Shown.clear();
        Sim->Queue(c.answer);
        size_t before = Sim->Requests().size();
        TCommandLineJob job = RunCommandLine(c.params);
        EXPECT_EQ(job.ExitCode, c.exitCode) << c.params[2 < c.params.size() ? 2 : 0];
        EXPECT_EQ(job.MainForm, TCommandLineForm::None);
        if (*c.shown) {
            EXPECT_EQ(Shown, std::vector<std::string>{c.shown});
        } else {
            // The message after << is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(Shown.empty()) << Shown.front();
        }
        // Exit code 1 alone does not prove a request was sent: store "1000" also ends with 1, but
        // is refused before the terminal is reached.
        bool purchased = c.exitCode <= 1 && std::string(c.params[1]) == "100";
        EXPECT_EQ(Sim->Requests().size(), before + (purchased ? 1 : 0)) << c.params[2];
        // A refused job leaves its queued answer unused; a new simulator keeps the next row from
        // receiving it.
        if (!purchased) Sim = std::make_shared<TEftSimulator>(), SetEftTerminal(Sim);
    }
}

TEST_F(TJobs, EftPayHandsAPurchaseWithoutCashOutToTheTerminal) {
    TCommandLineJob job = RunCommandLine({"eftpay", "100", "12.50", "2"});
    EXPECT_EQ(job.ExitCode, kEftApproved);
    ASSERT_EQ(Sim->Requests().size(), 1u);
    const TEftRequest r = Sim->Requests()[0];
    EXPECT_EQ(r.Amount, Currency::Parse("12.50"));
    EXPECT_EQ(r.TxnType, "P");
    EXPECT_TRUE(r.CashOut.IsZero());
    EXPECT_TRUE(job.Globals->CommandLineMode);
    EXPECT_EQ(job.Globals->DataPath(), Data.path() + "/");
    EXPECT_EQ(PosGlobals, job.Globals.get());
    EXPECT_EQ(fEftPos, nullptr);  // the job's EFTPOS form is gone again
}

TEST_F(TJobs, EftPayWithoutATerminalOrDataFolderIsNeverApproved) {
    SetEftTerminal(nullptr);
    EXPECT_EQ(RunCommandLine({"eftpay", "100", "5", "1"}).ExitCode, kEftNotApproved);
    EXPECT_EQ(Shown, std::vector<std::string>{"Ingenico Eftpos error|Failed to create Eftpos ActiveX control. "
                                              "Probably PC client was not properly installed"});
    Shown.clear();
    // Without a POSPATH entry the data path comes out empty, which is the '' in the box.
    WriteAlias("[Alias]\nOTHER=/tmp\n");
    EXPECT_EQ(RunCommandLine({"eftpay", "100", "5", "1"}).ExitCode, kEftNotApproved);
    EXPECT_EQ(Shown, std::vector<std::string>{"POS|Invalid path ''"});
}

TEST(CommandLineText, QuotedStrDoublesQuotes) {
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
}
