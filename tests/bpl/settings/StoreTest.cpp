/*
 * Checks the answers a TStore gives from settings and sale state: receipt copies, the moments of
 * an item cache refresh, store selection, and what the industry and the named settings lead to.
 * Each test writes settings or tenders first and then asks the store, which reaches them through
 * the process-wide pointers Ini, LIni, SaleMoney and PosGlobals. Work outside the store goes
 * through the StoreLinks callbacks, replaced here by lambdas that record calls, return fixed
 * numbers or throw. Because these objects are shared by the whole process, the fixture builds them
 * before each test and clears them afterwards.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/FileNames.h"

namespace {

using postest::TTempDir;

// The store and terminal settings on fresh tables, the hub and the sale money, as
// start-up makes them.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        PosGlobals = &globals;
        // The settings tables are created under the same base names as the .INI names given to the
        // settings objects below.
        TDBFIni::CreateSettingsTable(data.file("Tovrin.dbf"));
        TDBFIni::CreateSettingsTable(JoinPath(TerminalDir(), "TovrinL.dbf"));
        LIni = new TLIni;
        LIni->SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
        Ini = new TIni;
        Ini->SetFileName(data.file("Tovrin.INI"));
        SaleMoney = std::make_unique<TPosMoney>();
        StoreLinks() = {};
        IniLinks() = {};
    }
    void TearDown() override {
        SaleMoney.reset();
        // Deleting a null pointer does nothing, so a test may delete LIni itself as long as it
        // also sets it to null.
        delete Ini;
        delete LIni;
        Ini = nullptr;
        LIni = nullptr;
        PosGlobals = nullptr;
        StoreLinks() = {};
    }
    TTempDir data;
    TPosGlobals globals;
};

TEST_F(StoreTest, ReceiptCopiesAreTheLargestCountOfTheTendersUsed) {
    // Entry k - 1 holds the count for k. The entries that matter get different counts, so each
    // expected number shows which entry decided it.
    for (int k = 1; k <= 12; ++k) Ini->NumRcpt[static_cast<size_t>(k - 1)]->SetValue(k == 1 ? 1 : 0);
    Ini->NumRcpt[2]->SetValue(2);    // layby and order
    Ini->NumRcpt[4]->SetValue(3);    // charge account
    Ini->NumRcpt[7]->SetValue(4);    // card type 2
    Ini->NumRcpt[0]->SetValue(1);
    // 9 is larger than every other count here, so it would win in each case that wrongly included
    // this entry.
    Ini->NumRcpt[12]->SetValue(9);   // debtor invoices: not part of the rule
    StoreLinks().CustomTenderCount = [] { return 2; };
    StoreLinks().CustomTenderCopies = [](int i) { return i == 2 ? 5 : -1; };
    TStore store;

    // The largest count wins and counts are not added: card type 2 with cash gives max(4, 1) = 4,
    // not 5. Custom tender 1 returns -1 copies, which must end as 0.
    struct TCase {
        const char* name;
        std::function<void(TPosMoney&)> tender;
        const char* saleType;
        int32_t expect;
    } cases[] = {
        {"no tender at all", [](TPosMoney&) {}, "PUR", 0},
        {"cash", [](TPosMoney& m) { m.SetCashAmt(Currency(10)); }, "PUR", 1},
        {"layby paid in cash", [](TPosMoney& m) { m.SetCashAmt(Currency(10)); }, "LAY", 2},
        {"charge account", [](TPosMoney&) {}, "CHG", 3},
        {"card type 2 and cash", [](TPosMoney& m) { m.SetCashAmt(Currency(1)); m.SetCardAmount(2, Currency(5)); }, "PUR", 4},
        {"cheque counts 0", [](TPosMoney& m) { m.SetCheckAmt(Currency(7)); }, "PUR", 0},
        {"custom tender 2", [](TPosMoney& m) { m.SetCustomAmt(2, Currency(3)); }, "PUR", 5},
        {"custom tender 1 counts below 0", [](TPosMoney& m) { m.SetCustomAmt(1, Currency(3)); }, "PUR", 0},
    };
    for (const auto& c : cases) {
        // Fresh money per case keeps earlier tenders out of the result. The store was built before
        // this replacement, so it must look SaleMoney up at each call.
        SaleMoney = std::make_unique<TPosMoney>();
        c.tender(*SaleMoney);
        globals.SetSaleType(c.saleType);
        EXPECT_EQ(store.GetReceiptCopies(), c.expect) << c.name;
    }
    SaleMoney->SetCashAmt(Currency(10));
    // The sale type is still PUR, so cash alone would give 1 copy; the terminal setting overrides
    // that with 0.
    LIni->WriteBool("Terminal", "DontPrintReceipt", true);
    EXPECT_EQ(store.GetReceiptCopies(), 0);
}

TEST_F(StoreTest, TheItemCacheIsRefreshedAtTheStoresMomentOnTheFirstCallAndWhenStale) {
    std::vector<std::string> calls;
    StoreLinks().RefreshItemCache = [&](bool inc, bool checkDeleted) {
        calls.push_back(std::string("refresh") + (inc ? " inc" : "") + (checkDeleted ? " deleted" : ""));
    };
    StoreLinks().CopyMenuTable = [&] { calls.push_back("menu"); };
    Ini->UpdateStock.SetValue(rmAfterSale);
    TStore store;
    // One store runs through the rows in order, so each row depends on those before it. The
    // configured moment is after the sale: row 1 refreshes only because it is the first call, row
    // 2 repeats it without effect, and row 3 refreshes because the moment matches.
    struct {
        bool stale;  // the server flagged the cache before this call
        int32_t moment;
        const char* refresh;  // "" when nothing happens
    } steps[] = {
        {false, rmBeforeSale, "refresh inc"},  // the first call of a run
        {false, rmBeforeSale, ""},
        {false, rmAfterSale, "refresh inc"},
        {false, rmManual, ""},
        {true, rmStoreOpened, "refresh inc deleted"},  // whatever the moment
        {false, rmStoreOpened, ""},                      // the flag went with it
        {true, rmAfterSale, "refresh inc deleted"},
        {false, rmAfterSale, "refresh inc"},
    };
    for (const auto& s : steps) {
        calls.clear();
        if (s.stale) store.SetItemCacheStale();
        store.RefreshPluData(s.moment, "ignored");
        if (*s.refresh) {
            EXPECT_EQ(calls, (std::vector<std::string>{s.refresh, "menu"})) << s.moment;
        } else {
            EXPECT_TRUE(calls.empty()) << s.moment;
        }
        EXPECT_FALSE(store.ItemCacheStale());
    }
}

TEST_F(StoreTest, SelectRemembersTheStoreOnlyOnceItOpened) {
    std::vector<std::string> opened;
    bool fail = true;
    StoreLinks().OpenStore = [&](const std::string& no) {
        // The number is recorded before the throw, so failed attempts count too: one failure and
        // one retry make two entries, and the third Select adds none.
        opened.push_back(no);
        if (fail) throw EPosError("server down");
    };
    TStore store;
    EXPECT_THROW(store.Select("200"), EPosError);
    fail = false;
    store.Select("200");   // the retry opens again
    store.Select("200");   // now selected: nothing happens
    EXPECT_EQ(opened, (std::vector<std::string>{"200", "200"}));
    EXPECT_EQ(store.GetStoreNumber(), "200");
    EXPECT_EQ(LIni->ReadString("Store", "Number", ""), "200");

    // Wrong lengths, a letter, path characters and an empty string are all refused before
    // OpenStore is called, so the count stays at 2.
    for (const char* bad : {"20", "2000", "2a0", "../", ""}) EXPECT_THROW(store.Select(bad), EPosError) << bad;
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(StoreTest, WithoutTerminalSettingsTheSelectedNumberIsTheStoreNumber) {
    delete LIni;
    LIni = nullptr;
    StoreLinks().OpenStore = [](const std::string&) {};
    TStore store;
    store.Select("310");
    EXPECT_EQ(store.GetStoreNumber(), "310");
    EXPECT_EQ(store.GetRearPort(), "COM1");   // terminal settings read as their defaults
    EXPECT_THROW(store.SetRearPort("COM2"), EPosError);
}

TEST_F(StoreTest, IndustryDecidesTableServiceSuspendTablesAndFlags) {
    TStore store;
    // The take-away setting holds 2 and the area's TableFlags holds 3, so the expected flags tell
    // which of the two was used.
    LIni->WriteIntSetting(sidTakeAway, 2);
    Ini->WriteInteger("Area.Bar", "TableFlags", 3);
    globals.AreaName = "Bar";
    struct { int32_t industry; bool table; int32_t suspend; int32_t flags; } cases[] = {
        {indGeneralRetail, false, 9998, 2},
        {indFineDining, true, 0, 3},
        {indClerkInterrupt, false, 9999, 2},
        {indBistro, true, 0, 3},
    };
    for (const auto& c : cases) {
        Ini->Industry.SetValue(c.industry);
        EXPECT_EQ(store.IsTableService(), c.table) << c.industry;
        EXPECT_EQ(store.GetSuspendTableNo(), c.suspend) << c.industry;
        EXPECT_EQ(store.GetTableFlagsMode(), c.flags) << c.industry;
    }
}

TEST_F(StoreTest, NamedSettingsPrintersAndEmail) {
    TStore store;
    EXPECT_TRUE(store.GetExport());
    EXPECT_EQ(store.GetValidBaud(), 4800);
    EXPECT_EQ(store.GetStoreID(), "001");
    store.SetLaybyDeposit(25);
    EXPECT_EQ(Ini->ReadInteger("Decimals", "LaybyDeposit", 0), 25);
    store.SetScannerPort("/dev/ttyS1");
    EXPECT_EQ(LIni->ReadString("Scanner", "Port", ""), "/dev/ttyS1");

    // Kitchen printer 3 is read back as printer port 13 and the drawer as port 20: both share one
    // numbered list with the other printers.
    store.SetKitchenPrinterPort(3, "KP3");
    store.SetDrawerPort("DRW");
    EXPECT_EQ(LIni->GetPrinterPort(13), "KP3");
    EXPECT_EQ(store.GetPrinterPort(20), "DRW");
    EXPECT_EQ(store.GetKitchenPrinterOutput(1), "None");

    EXPECT_TRUE(store.GetPopClerk());
    store.SetPopClerk(false);
    EXPECT_FALSE(LIni->ReadBoolSetting(sidPopClerk));

    EXPECT_TRUE(store.GetTouchScreen());
    globals.CommandLineMode = true;
    EXPECT_FALSE(store.GetTouchScreen());
    globals.CommandLineMode = false;

    // An address of blanks counts as none, so the store's own setting is used. SetEmail then
    // writes both places, which keeps them equal.
    Config().Reports.EodEmail = "  ";
    Ini->WriteString("Store", "Email", "eod@store.example");
    EXPECT_EQ(store.GetEmail(), "eod@store.example");
    store.SetEmail("boss@store.example");
    EXPECT_EQ(Config().Reports.EodEmail, "boss@store.example");
    EXPECT_EQ(Ini->ReadString("Store", "Email", ""), "boss@store.example");
}

} // namespace
