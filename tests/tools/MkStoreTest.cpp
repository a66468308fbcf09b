#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "bpl/data/ZelData.h"
#include "bpl/sale/ZelSuspendLocal.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "dbf/DbfAliases.h"
#include "mkstore/MkStore.h"

namespace {

// The program writes a store that the data module finds through the alias file and opens.
TEST(MkStore, ProgramWritesAStoreTheDataModuleOpens) {
    postest::TTempDir dir;
    const std::string folder = dir.path() + "/store";
    auto r = postest::RunProgram({postest::ProgramPath("mkstore"), folder, "--store", "205", "--items", "30"});
    ASSERT_EQ(r.exitCode, 0) << r.out;

    TPosGlobals hub;
    PosGlobals = &hub;
    std::vector<std::string> messages;
    hub.OnMessageOk = [&](const std::string& t, const std::string& c) {
        messages.push_back(c + ": " + t);
        return true;
    };
    hub.OnMessageYesNo = [&](const std::string& t, const std::string&) {
        messages.push_back(t);
        return false;
    };
    hub.OnSplashMessage = [](const std::string&) {};
    hub.OnYieldFor = [](int) {};
    hub.OnTerminate = [] {};
    {
        TDbfAliases::Instance().Load();
        TDM dm;   // locates the folder from the alias file
        EXPECT_EQ(std::filesystem::path(hub.DataPath()), std::filesystem::path(folder + "/"));
        hub.CommandLineMode = true;
        ASSERT_TRUE(dm.OpenStore("205"));
        EXPECT_TRUE(messages.empty()) << messages.front();
        dm.tPLU_.Open();
        EXPECT_EQ(dm.tPLU_.RecordCount(), 30u);
        dm.tPLU_.First();
        EXPECT_EQ(std::string(dm.tPLU_.FieldByName("PLU_NUM").RawText()), std::string(15, ' ') + "1");
        EXPECT_EQ(dm.tPLU_.FieldByName("CAPTION").AsString(), "Flat White");
        dm.tPLU_.Close();
        dm.tTOVNMenu.Open();
        EXPECT_EQ(dm.tTOVNMenu.RecordCount(), 27u);   // menus 00001 to 00004
        dm.tTOVNMenu.Close();
    }
    PosGlobals = nullptr;
    EXPECT_TRUE(std::filesystem::exists(folder + "/STOCK20_.DBF"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/SUSP_205.DBF"));
    // A sold voucher's number is parked whole: the suspended-sale table's VOUCHNUM is as wide
    // as the store server describes it (read by an independent reader).
    const auto susp = postest::RunProgram(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom dbfread import DBF\n"
         "print([(f.type, f.length) for f in DBF(sys.argv[1]).fields if f.name.upper() == 'VOUCHNUM'])",
         folder + "/SUSP_205.DBF"});
    int width = 0;
    for (const TDbfFieldDef& f : SuspendTableFields())
        if (f.Name == "VOUCHNUM") width = f.Width;
    EXPECT_EQ(susp.out, "[('C', " + std::to_string(width) + ")]\n");
}

// The store folder is the terminals' account's alone (clerk codes are in its tables): a
// folder mkstore makes is 0700 and every file in it 0600; a folder that was there keeps its
// mode and the command that closes it is printed; the shopper server's folder the same.
TEST(MkStore, TheStoreFolderIsReadableByItsOwnerOnly) {
    namespace fs = std::filesystem;
    postest::TTempDir dir;
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    const auto closed = [&](const std::string& folder) {
        size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (e.is_regular_file()) ++files;
            EXPECT_EQ(mode(e.path()) & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << e.path();
        }
        EXPECT_GT(files, 10u);
    };
    const std::string made = dir.path() + "/store";
    auto r = postest::RunProgram({postest::ProgramPath("mkstore"), made, "--items", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(mode(made), fs::perms::owner_all);
    closed(made);
    const std::string there = dir.path() + "/there";
    fs::create_directories(there);
    fs::permissions(there, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
    r = postest::RunProgram({postest::ProgramPath("mkstore"), there, "--items", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("chmod 700 " + there), std::string::npos) << r.out;
    EXPECT_NE(mode(there) & fs::perms::others_read, fs::perms::none);
    closed(there);
    mkstore::MakeFsServerFolder(dir.path() + "/fs");
    EXPECT_EQ(mode(dir.path() + "/fs"), fs::perms::owner_all);
    closed(dir.path() + "/fs");
}

// The default alias file belongs to the machine: without POS_COMMON_DATA (or the option
// that asks for it) mkstore leaves it alone and says so; in the folder POS_COMMON_DATA
// names it is written, an entry it replaces is named, and the file's other lines stay.
TEST(MkStore, TheDefaultAliasFileIsWrittenOnlyWhereItIsMeant) {
    postest::TTempDir dir;
    const std::string machine = JoinPath(JoinPath("/var/lib", "Orvane"), "halcyon.cfg");
    const bool had = std::filesystem::exists(machine);
    const std::string before = had ? postest::ReadFile(machine) : std::string();
    auto r = postest::RunProgram({"/usr/bin/env", "-u", "POS_COMMON_DATA", postest::ProgramPath("mkstore"),
                                  dir.path() + "/loose", "--items", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("is left as it is"), std::string::npos) << r.out;
    EXPECT_EQ(std::filesystem::exists(machine), had);
    if (had) EXPECT_EQ(postest::ReadFile(machine), before);

    const std::string common = dir.path() + "/common", file = common + "/Orvane/halcyon.cfg";
    std::filesystem::create_directories(common + "/Orvane");
    postest::WriteFile(file, "[Alias]\nPOSPATH=/old/store/\n[Printers]\nSlip=COM2\n");
    r = postest::RunProgram({"/usr/bin/env", "POS_COMMON_DATA=" + common, postest::ProgramPath("mkstore"),
                             dir.path() + "/store", "--items", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("POSPATH was /old/store/, now " + dir.path() + "/store/"), std::string::npos) << r.out;
    const std::string after = postest::ReadFile(file);
    EXPECT_NE(after.find("POSPATH=" + dir.path() + "/store/"), std::string::npos) << after;
    EXPECT_NE(after.find("[Printers]\r\nSlip=COM2"), std::string::npos) << after;
}

// With a terminal folder: its number, its store, its main menu and the receipt printer on the server.
TEST(MkStore, TheTerminalGetsItsNumberStoreAndReceiptPrinter) {
    postest::TTempDir dir;
    const std::string terminal = dir.path() + "/terminal";
    std::filesystem::create_directories(terminal);
    auto r = postest::RunProgram({postest::ProgramPath("mkstore"), dir.path() + "/store", "--no-alias", "--terminal",
                                  terminal, "--term-id", "007"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    TLIni settings;
    settings.SetFileName(JoinPath(terminal, "TovrinL.INI"));
    EXPECT_EQ(settings.GetTermID(), "007");
    EXPECT_EQ(settings.GetPrinterPort(1), "NRECEIPT");
    EXPECT_EQ(settings.GetPrinterOutput(1), "Printer");
    EXPECT_EQ(settings.GetPrinterPort(11), "NKITCHEN");
    EXPECT_EQ(settings.GetPrinterOutput(11), "Printer");
    EXPECT_EQ(settings.ReadString("Store", "MainMenu", ""), "00001");
    // The store shows the second menu column; a store made for tests keeps none.
    TDBFIni store;
    store.SetFileName(JoinPath(dir.path() + "/store", "Tovrin.INI"));
    EXPECT_EQ(store.ReadInteger("Store", "SecCols", 0), 1);
}

// The food (department 3) is made at kitchen slot 1, as an independent reader sees the items.
TEST(MkStore, FoodItemsGoToKitchenSlotOne) {
    postest::TTempDir dir;
    mkstore::MakeStore(dir.path(), {.Store = "100", .Items = 12, .DebtorsFolder = "", .AliasFile = "-", .WriteIndexes = false});
    const char* script = "import sys\nfrom dbfread import DBF\n"
                         "for r in DBF(sys.argv[1]): print(r['CAPTION'].strip(), r['DEPT'], r['KP1'])\n";
    auto r = postest::RunProgram({"/usr/bin/python3", "-c", script, JoinPath(dir.path(), "PLU__100.DBF")});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Toast 3 True\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Banana Bread 3 True\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Flat White 1 False\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Lemonade 2 False\n"), std::string::npos) << r.out;
}

TEST(MkStore, BadArgumentsAreRefused) {
    postest::TTempDir dir;
    EXPECT_THROW(mkstore::MakeStore(dir.path(), {.Store = "10", .Items = 1, .DebtorsFolder = "", .AliasFile = "-", .WriteIndexes = false}), EPosError);
    EXPECT_THROW(mkstore::MakeStore(dir.path(), {.Store = "../", .Items = 1, .DebtorsFolder = "", .AliasFile = "-", .WriteIndexes = false}), EPosError);
    EXPECT_NE(postest::RunProgram({postest::ProgramPath("mkstore")}).exitCode, 0);
    EXPECT_NE(postest::RunProgram({postest::ProgramPath("mkstore"), dir.path(), "--store", "1x1"}).exitCode, 0);
    // Arguments that only matter after the store is written are checked before it is: nothing is left.
    const std::string store = dir.path() + "/refused";
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {"--terminal", dir.path() + "/no-such-folder"},
             {"--terminal", dir.path(), "--term-id", "7"},
             {"--industry", "4"},
             {"--sales-days", "1", "--term-ids", "001,2"}}) {
        std::vector<std::string> args = {postest::ProgramPath("mkstore"), store, "--no-alias"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = postest::RunProgram(args);
        EXPECT_NE(r.exitCode, 0) << extra.front();
        EXPECT_FALSE(std::filesystem::exists(store)) << extra.front() << ": " << r.out;
    }
}

TEST(MkStore, LocatingAMissingStoreAsksAndACancelAborts) {
    TPosGlobals hub;
    PosGlobals = &hub;
    std::vector<std::string> captions;
    hub.OnMessageYesNo = [&](const std::string&, const std::string& c) {
        captions.push_back(c);
        return false;
    };
    postest::TTempDir dir;
    TDbfAliases::Instance().SetFileName(dir.path() + "/halcyon.cfg");
    EXPECT_THROW(TDM dm, EAbort);
    EXPECT_EQ(captions, std::vector<std::string>{"Cannot find data path"});
    PosGlobals = nullptr;
    TDbfAliases::Instance().SetFileName(TDbfAliases::DefaultFileName());
}

} // namespace
