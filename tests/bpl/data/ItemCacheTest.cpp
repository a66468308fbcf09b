// The local item cache: full and change-stamp refreshes from the DBF item table, schema
// upkeep, damaged files, and a refresh killed half-way.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "ItemCacheFixture.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelTypes.h"

using namespace itemcache;

namespace {

class ItemCache : public TItemCacheTest {};

TEST_F(ItemCache, FullRefreshThenChangeStampRefreshCopiesExactlyTheChangedItems) {
    AddItems(1, 1000);
    auto dms = MakeCache();
    dms->Refresh(true, false);   // an empty cache: the incremental run becomes a full one
    EXPECT_EQ(Rows(*dms), 1000);
    ASSERT_TRUE(dms->PluRecord().Find("1000"));
    EXPECT_EQ(dms->PluRecord().GetCaption(), "Item 1000");
    EXPECT_EQ(dms->PluRecord().GetStringField("LastUpdate"), "01/01/2025 00:16:40");

    // Edited: 5, 500 and the newest item 1000; added: 1001, 1002. Item 7 changes its
    // caption without a new stamp (an older one), so it stays as it was.
    EditItem(5, {{"CAPTION", "Edited 5"}, {"LASTCHANGE", Stamp(5000)}});
    EditItem(500, {{"CAPTION", "Edited 500"}, {"PRICE1", "9.95"}, {"LASTCHANGE", Stamp(5001)}});
    EditItem(1000, {{"CAPTION", "Edited 1000"}, {"LASTCHANGE", Stamp(5002)}});
    EditItem(7, {{"CAPTION", "Silent 7"}});
    AddItems(1001, 1002, "New ", 4000);

    int copied = 0;
    dms->OnRefreshRow = [&](int) { ++copied; };
    dms->Refresh(true, false);
    EXPECT_EQ(copied, 5);
    EXPECT_EQ(Rows(*dms), 1002);
    auto captions = Captions(*dms);
    ASSERT_EQ(captions.size(), 1002u);
    EXPECT_EQ(captions[4], "Edited 5");
    EXPECT_EQ(captions[6], "Item 7");
    EXPECT_EQ(captions[499], "Edited 500");
    EXPECT_EQ(captions[999], "Edited 1000");
    EXPECT_EQ(captions[1001], "New 1002");
    ASSERT_TRUE(dms->PluRecord().Find("500"));
    EXPECT_EQ(dms->PluRecord().GetIndexedFieldCurrency(1, 23), Currency::Parse("9.95"));

    // A full refresh takes the silent change too.
    dms->Refresh(false, false);
    EXPECT_EQ(Captions(*dms)[6], "Silent 7");
}

TEST_F(ItemCache, DeletedItemsGoOnlyWithTheCheck) {
    AddItems(1, 20);
    {
        auto t = OpenItems();
        t->Append();
        t->FieldByName("LASTCHANGE").SetAsString(Stamp(30));
        t->FieldByName("PLU_NUM").SetAsString(PadL("O'BRIEN"));
        t->FieldByName("CAPTION").SetAsString("Quoted");
        t->Post();
        t->Close();
    }
    auto dms = MakeCache();
    dms->Refresh(false, false);
    EXPECT_EQ(Rows(*dms), 21);
    ASSERT_TRUE(dms->PluRecord().Find("O'BRIEN"));
    EXPECT_EQ(dms->PluRecord().GetCaption(), "Quoted");

    auto t = OpenItems();
    for (const char* n : {"3", "O'BRIEN"}) {
        ASSERT_TRUE(t->Locate({"PLU_NUM"}, {PadL(n)}));
        t->Delete();
    }
    t->Close();
    dms->Refresh(true, false);
    EXPECT_EQ(Rows(*dms), 21);
    dms->Refresh(true, true);
    EXPECT_EQ(Rows(*dms), 19);
    EXPECT_FALSE(dms->PluRecord().Find("3"));
    EXPECT_FALSE(dms->PluRecord().Find("O'BRIEN"));
}

TEST_F(ItemCache, ComponentRecordsNeverStandForTheirItem) {
    AddItems(1, 3);
    auto dms = MakeCache();
    dms->Refresh(false, false);
    // A component of item 2 (same number, status "#") with a newer stamp than anything.
    auto t = OpenItems();
    t->Append();
    t->FieldByName("LASTCHANGE").SetAsString(Stamp(900));
    t->FieldByName("PSTATUS").SetAsString("#");
    t->FieldByName("PLU_NUM").SetAsString(PadL("2"));
    t->FieldByName("CAPTION").SetAsString("Component of 2");
    t->Post();
    t->Close();
    for (bool incremental : {true, false}) {
        dms->Refresh(incremental, false);
        ASSERT_TRUE(dms->PluRecord().Find("2"));
        EXPECT_EQ(dms->PluRecord().GetCaption(), "Item 2") << incremental;
        EXPECT_EQ(Rows(*dms), 3);
    }
}

TEST_F(ItemCache, BadChangeStampStopsTheRefreshAndKeepsTheCache) {
    // A wider LASTCHANGE than the usual 13 characters can hold a stamp that is no stamp.
    auto fields = ItemFields();
    fields[0].Width = 15;
    TDbfTable::CreateTable(ItemPath, fields);
    AddItems(1, 5);
    auto dms = MakeCache();
    dms->Refresh(false, false);
    EditItem(2, {{"CAPTION", "Changed"}, {"LASTCHANGE", Stamp(10)}});
    EditItem(4, {{"LASTCHANGE", "202501010001000"}});
    EXPECT_THROW(dms->Refresh(true, false), EAssertionFailed);
    ASSERT_TRUE(dms->PluRecord().Find("2"));
    EXPECT_EQ(dms->PluRecord().GetCaption(), "Item 2");
}

TEST_F(ItemCache, RowsWithABadItemNumberAreRemovedAtStart) {
    AddItems(1, 3);
    {
        auto dms = MakeCache();
        dms->Refresh(false, false);
        dms->ExecSQL("update PLU_Item set PLU_NUM = substr(PLU_NUM, 2) where Caption = 'Item 2'");
    }
    auto dms = MakeCache();
    EXPECT_EQ(Rows(*dms), 2);
    EXPECT_FALSE(dms->PluRecord().Find("2"));
}

TEST_F(ItemCache, SchemaChangeKeepsTheDataOfKeptAndChangedColumns) {
    AddItems(1, 3);
    auto dms = MakeCache();
    dms->Refresh(false, false);
    for (const char* d : PluSchemaList)
        dms->EnsureColumn("PLU_Item", std::string(d) == "PStatus char(1)" ? "PStatus char(4)" : d);
    dms->EnsureColumn("PLU_Item", "Extra integer default 7");
    EXPECT_EQ(dms->ChangedColumns, std::vector<std::string>{"PStatus=char(4)"});
    EXPECT_EQ(dms->NewColumns, std::vector<std::string>{"Extra=integer default 7"});
    dms->ApplyTableChanges();
    EXPECT_TRUE(dms->SchemaTable.empty());
    EXPECT_FALSE(dms->TableExists("PLU_Item_BAK"));
    ASSERT_TRUE(dms->PluRecord().Find("3"));
    EXPECT_EQ(dms->PluRecord().GetCaption(), "Item 3");
    EXPECT_EQ(dms->PluRecord().GetStringField("Extra"), "7");

    // The list without Extra: the column stays; nothing to change.
    dms->EnsurePluSchema();
    dms->ApplyTableChanges();
    dms->Refresh(true, false);
    ASSERT_TRUE(dms->PluRecord().Find("3"));
    EXPECT_EQ(dms->PluRecord().GetStringField("Extra"), "7");
    EXPECT_EQ(Rows(*dms), 3);
}

// A damaged or foreign "Client.SQD" is set aside with a log line and the cache is rebuilt.
TEST_F(ItemCache, DamagedOrForeignCacheIsSetAsideAndRebuilt) {
    AddItems(1, 50);
    {
        auto dms = MakeCache();
        dms->Refresh(false, false);
    }
    const std::string good = postest::ReadFile(CachePath());
    struct TCase {
        const char* name;
        std::function<void()> damage;
    };
    std::vector<TCase> cases = {
        {"garbage", [] { postest::WriteFile(CachePath(), std::string(5000, 'x')); }},
        {"truncated", [&] { postest::WriteFile(CachePath(), good.substr(0, good.size() / 3)); }},
        {"torn page",
         [&] {
             std::string b = good;
             for (size_t i = 4096 + 100; i < 4096 * 3 && i < b.size(); ++i) b[i] = '\x5A';
             postest::WriteFile(CachePath(), b);
         }},
        {"foreign",
         [] {
             std::filesystem::remove(CachePath());
             sqlite3* db = nullptr;
             sqlite3_open(CachePath().c_str(), &db);
             sqlite3_exec(db, "create table plu_item(code text, name text); insert into plu_item values('1','x')",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        Log.clear();
        auto dms = std::make_unique<TDMS>();
        Wire(*dms);
        EXPECT_TRUE(std::filesystem::exists(CachePath() + ".bad"));
        // The first refresh rebuilds it from the item table.
        dms->Refresh(true, false);
        EXPECT_EQ(Rows(*dms), 50);
        ASSERT_TRUE(dms->PluRecord().Find("42"));
        EXPECT_EQ(dms->PluRecord().GetCaption(), "Item 42");
        std::filesystem::remove(CachePath() + ".bad");
    }
}

TEST_F(ItemCache, DamageIsLoggedThroughTheHubWhenNoLogIsWired) {
    postest::WriteFile(CachePath(), std::string(3000, '\x01'));
    std::vector<std::string> hubLog;
    TPosGlobals hub;
    PosGlobals = &hub;
    hub.OnBugTrack = [&](const std::string& s) { hubLog.push_back(s); };
    {
        TDMS dms;
        EXPECT_EQ(dms.CountRows("sqlite_master"), 0);
    }
    PosGlobals = nullptr;
    ASSERT_FALSE(hubLog.empty());
    EXPECT_NE(hubLog[0].find("Client.SQD.bad"), std::string::npos) << hubLog[0];
}

// A code asked for again is read as the cache holds it then, whoever changed the row
// since: another program, a second connection, this module's own statements; by item
// number or stock code, found or not, also past the number of codes kept between look-ups
// and across a checkpoint that starts the WAL file again.
TEST_F(ItemCache, AnItemAskedAgainIsReadAsTheCacheNowHoldsIt) {
    AddItems(1, 300);
    auto dms = MakeCache();
    dms->Refresh(false, false);
    TSQL_PLU& item = dms->PluRecord();
    auto otherProgram = [](const std::string& sql) {
        const auto r = postest::RunProgram({"/usr/bin/sqlite3", CachePath(), sql});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    };
    sqlite3* second = nullptr;
    ASSERT_EQ(sqlite3_open(CachePath().c_str(), &second), SQLITE_OK);
    auto secondConnection = [&](const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(second, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(second);
    };
    auto setCaption = [](int number, const std::string& caption) {
        return "update PLU_Item set Caption='" + caption + "', Price1=" + std::to_string(number) +
               ".75 where PLU_NUM='" + PadL(std::to_string(number)) + "'";
    };
    auto expectItem = [&](const std::string& code, const std::string& caption, const std::string& price) {
        ASSERT_TRUE(item.Find(code)) << code;
        EXPECT_EQ(item.GetCaption(), caption) << code;
        EXPECT_EQ(item.GetIndexedFieldCurrency(1, 23), Currency::Parse(price)) << code;
    };
    struct TCase {
        const char* name;
        std::string code;
        std::function<void()> change;
        bool found;
        std::string caption, price;
    };
    const std::vector<TCase> cases = {
        {"another program", "5", [&] { otherProgram(setCaption(5, "Changed 5")); }, true, "Changed 5", "5.75"},
        {"a second connection", "6", [&] { secondConnection(setCaption(6, "Changed 6")); }, true, "Changed 6", "6.75"},
        {"this connection", "7", [&] { dms->ExecSQL(setCaption(7, "Changed 7")); }, true, "Changed 7", "7.75"},
        {"by stock code", "S9", [&] { otherProgram(setCaption(9, "Changed 9")); }, true, "Changed 9", "9.75"},
        {"deleted", "8", [&] { otherProgram("delete from PLU_Item where PLU_NUM='" + PadL("8") + "'"); }, false, "", ""},
        {"added", "901",
         [&] {
             otherProgram("insert into PLU_Item(LastUpdate, PLU_NUM, Caption, Price1, Store) values("
                          "'2025-01-01 00:00:00.000', '" + PadL("901") + "', 'New 901', 2.5, '100')");
         },
         true, "New 901", "2.50"},
        {"a checkpoint that starts the WAL again", "10",
         [&] {
             otherProgram(setCaption(10, "First 10"));
             expectItem("10", "First 10", "10.75");
             otherProgram("PRAGMA wal_checkpoint(TRUNCATE); " + setCaption(10, "Second 10"));
         },
         true, "Second 10", "10.75"},
        {"more codes asked than are kept", "11",
         [&] {
             for (int i = 12; i <= 300; ++i) ASSERT_TRUE(item.Find(std::to_string(i)));
             otherProgram(setCaption(11, "Changed 11"));
         },
         true, "Changed 11", "11.75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int twice = 0; twice < 2; ++twice) item.Find(c.code);
        ASSERT_TRUE(item.Find("1"));   // another item between the two looks at the code
        c.change();
        if (!c.found) {
            EXPECT_FALSE(item.Find(c.code));
            EXPECT_EQ(item.GetCaption(), "Item 1");   // the row keeps the item found before
            continue;
        }
        expectItem(c.code, c.caption, c.price);
        expectItem("1", "Item 1", "1.50");
    }

    // Inside this connection's transaction the look-up sees its change; after the rollback
    // the row as it was.
    expectItem("20", "Item 20", "20.50");
    dms->ExecSQL("BEGIN");
    dms->ExecSQL(setCaption(20, "Uncommitted 20"));
    expectItem("20", "Uncommitted 20", "20.75");
    dms->ExecSQL("ROLLBACK");
    expectItem("20", "Item 20", "20.50");

    // A query of this connection left stepping holds its snapshot: what a look-up reads
    // meanwhile is not kept past it.
    dms->OpenQuery(dms->Qry, "select PLU_NUM from PLU_Item");
    otherProgram(setCaption(21, "Changed 21"));
    for (int twice = 0; twice < 2; ++twice) ASSERT_TRUE(item.Find("21"));
    dms->Qry.Close();
    expectItem("21", "Changed 21", "21.75");
    sqlite3_close(second);
}

// A process killed in the middle of a refresh leaves the old items or the new ones.
class ItemCacheKill : public TItemCacheTest {
protected:
    // Runs the refresh in a child that stops after `after` items; kills it there.
    void KillMidRefresh(bool incremental, int after) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            try {
                TDMS dms;
                Wire(dms);
                dms.OnRefreshRow = [&](int n) {
                    if (n == after) {
                        char c = 'x';
                        if (write(fds[1], &c, 1) != 1) _exit(3);
                        for (;;) pause();
                    }
                };
                dms.Refresh(incremental, false);
            } catch (...) {
            }
            _exit(2);   // the hook never fired
        }
        close(fds[1]);
        char c = 0;
        ASSERT_EQ(read(fds[0], &c, 1), 1) << "the child finished without reaching the hook";
        close(fds[0]);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    void ExpectAll(TDMS& dms, int count, const std::string& prefix) {
        auto captions = Captions(dms);
        ASSERT_EQ(captions.size(), size_t(count));
        for (int i = 0; i < count; ++i) ASSERT_EQ(captions[size_t(i)], prefix + std::to_string(i + 1)) << i;
    }

    // The item table after an edit of every item: caption "New i", newer stamps.
    void RewriteItems(int count) {
        TDbfTable t;
        t.SetTableName(ItemPath);
        t.SetExclusive(true);
        t.Open();
        t.Zap();
        t.Close();
        AddItems(1, count, "New ", 10000);
    }
};

TEST_F(ItemCacheKill, FullRefreshKilledHalfWayLeavesTheOldItems) {
    AddItems(1, 1000, "Old ");
    { MakeCache()->Refresh(false, false); }
    RewriteItems(1000);
    KillMidRefresh(false, 600);
    auto dms = MakeCache();
    ExpectAll(*dms, 1000, "Old ");
    dms->Refresh(false, false);
    ExpectAll(*dms, 1000, "New ");
}

TEST_F(ItemCacheKill, ChangeStampRefreshKilledHalfWayLeavesTheOldItems) {
    AddItems(1, 1000, "Old ");
    { MakeCache()->Refresh(false, false); }
    RewriteItems(1000);
    KillMidRefresh(true, 600);
    auto dms = MakeCache();
    ExpectAll(*dms, 1000, "Old ");
    dms->Refresh(true, false);
    ExpectAll(*dms, 1000, "New ");
}

}  // namespace
