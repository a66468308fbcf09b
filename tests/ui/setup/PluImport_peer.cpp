// The item import of the start menu through the program's wiring: the file asked in the
// real file dialog, the item table read back with dbfread, the store server's notices from
// the peer's log and the prices from the item cache.
#include <QApplication>
#include <QFileDialog>

#include <atomic>
#include <chrono>
#include <thread>

#include "SetupFixture.h"
#include "ScreenTestGuard.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "common/FileNames.h"
#include "dbf/DbfWriteHook.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/shell/UiDriver.h"
#include "TestValues.h"

namespace {
using namespace setuptest;

const char* kItemIndexes[] = {"CAPTN100.NTX", "PSTCD100.NTX", "UPDFL100.NTX", "PLNUM100.NTX",
                              "PLNML100.NTX", "PLNUL100.NTX", "RNDID100.NTX", "PLCHG100.NTX"};

struct PluImport : SetupFixture {
    // Another terminal's item table with every index of the items open.
    void OpenAsAnotherTerminal(TDbfTable& t) {
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        for (const char* i : kItemIndexes) NtxOpenIndex(t, JoinPath(data, i));
    }
    static std::vector<std::pair<std::string, uint32_t>> Entries(TNtxIndex& ix) {
        std::vector<std::pair<std::string, uint32_t>> out;
        ix.ForEach([&](std::string_view k, uint32_t r) { out.emplace_back(std::string(k), r); });
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every index of the items unmarked and holding what a fresh build from the table holds.
    void ExpectIndexesFollowTheTable() {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        for (const char* i : kItemIndexes) {
            SCOPED_TRACE(i);
            TNtxDbfIndex& ix = NtxOpenIndex(t, JoinPath(data, i));
            EXPECT_FALSE(ix.Dirty());
            TNtxOrderOptions o;
            const TNtxIndex& built = ix.Order().Index();
            o.KeyExpr = built.KeyExpr();
            o.ForExpr = built.ForExpr();
            o.Unique = built.Unique();
            o.Descending = built.Descending();
            auto fresh = TNtxDbfIndex::Create(t, dir.file("fresh.ntx"), o);
            EXPECT_EQ(Entries(ix.Order().Index()), Entries(fresh->Order().Index()));
        }
        t.Close();
    }
    std::string PeerLog() { return postest::ReadFile(peer->LogFile()); }
    // "Import PLUs from Excel" with the manager's code, the file chosen in the dialog.
    void Import(const std::string& text) {
        const std::string path = dir.file("items.csv");
        postest::WriteFile(path, text);
        uitest::WhenReady([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                          [path] {
                              auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                              EXPECT_EQ(d->objectName(), "dlgImportPlus");
                              d->selectFile(QString::fromStdString(path));
                              QMetaObject::invokeMethod(d, "accept");
                          });
        codes = {"1"};
        Welcome().Item("ImportPLUsfromExcel1")->trigger();
    }
    std::vector<std::string> Items(const std::string& codes) {
        return PythonLines("import dbfread,sys\n"
                           "want = sys.argv[2].split(',')\n"
                           "for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
                           "  if r['PLU_NUM'].strip() in want:\n"
                           "    print(repr(r['PLU_NUM'])+'|'+r['CAPTION'].strip()+'|'+str(r['PRICE1'])+'|'+str(r['PRICE2'])"
                           "+'|'+r['UPDATEFLAG']+'|'+str(bool((r['LASTCHANGE'] or '').strip())))\n",
                           {data + "/PLU__100.DBF", codes});
    }
    int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

// A new item, an update that leaves empty values alone, an unknown column, a quoted
// caption with a comma: the items carry their stamps, the server hears once, the cache
// answers the new prices.
TEST_F(PluImport, AGoodFileUpdatesAndAppends) {
    Start();
    const std::string before = PeerLog();
    Import("plu_num,Caption,PRICE1,price2,colour\r\n"
           "ab12,\"Tea, green\",3.20,3.00,red\r\n"
           "\r\n"
           "1,,5.00,,blue\r\n");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Items("AB12,1"), (std::vector<std::string>{"'               1'|Flat White|5.0|4.5|U|True",
                                                         "'            AB12'|Tea, green|3.2|3.0|U|True"}));
    ASSERT_TRUE(uitest::WaitFor([&] { return PeerLog().size() > before.size(); }));
    EXPECT_EQ(Count(PeerLog().substr(before.size()), "PLU" + S + "MANY"), 1);
    EXPECT_EQ(Count(PeerLog().substr(before.size()), "PLU" + S + "ONE"), 0);
    TSQL_PLU& cache = DMS->PluRecord();
    ASSERT_TRUE(cache.Find("AB12"));
    EXPECT_EQ(cache.GetPriceAtOrBelow(1), Currency::Parse("3.20"));
    ASSERT_TRUE(cache.Find("1"));
    EXPECT_EQ(cache.GetPriceAtOrBelow(1), Currency::Parse("5"));

    // "ab12" again updates "            AB12"; an empty caption leaves it
    Import("PLU_NUM,caption,price1\nAb12,,3.40\n");
    EXPECT_EQ(Items("AB12"), (std::vector<std::string>{"'            AB12'|Tea, green|3.4|3.0|U|True"}));
}

// A bad line anywhere: the message names it and no item changes.
TEST_F(PluImport, ABadFileChangesNothing) {
    Start();
    const std::string image = postest::ReadFile(data + "/PLU__100.DBF");
    const std::string good = "plu_num,caption,price1\r\n1,Flat White,9.99\r\n2,,8.88\r\n3,,7.77\r\n4,,6.66\r\nNEW1,New,1\r\n";
    const struct {
        std::string Text;
        std::string Message;
    } cases[] = {
        {good + "6\r\n", "Error: Line 7 has 1 values where the header names 3. Nothing was imported."},
        {good + "5,,five\r\n", "Error: Line 7: \"five\" is not a number. Nothing was imported."},
        {"plu_num,startdate\r\n1,20261231\r\n2,20261399\r\n", "Error: Line 3: \"20261399\" is not a date. Nothing was imported."},
        {"plu_num,startdate\r\n1,20260230\r\n", "Error: Line 2: \"20260230\" is not a date. Nothing was imported."},
        {good + "5,,123456789012345\r\n", "Error: Line 7: 123456789012345 does not fit PRICE1 (12,2). Nothing was imported."},
        {good + "5,\"" + std::string(60, 'x') + "\",1\r\n", "Error: Line 7: \"" + std::string(60, 'x') +
                                                              "\" is longer than CAPTION (50). Nothing was imported."},
        {good + "NEW2,,1\r\n", "Error: Line 7: the new item NEW2 needs a caption. Nothing was imported."},
        {"caption,price1\r\n1,2\r\n", "Error: Required field PLU_NUM missing"},
        {"", "POS: The source file is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        messages.clear();
        Import(c.Text);
        EXPECT_EQ(messages, std::vector<std::string>{c.Message});
        EXPECT_TRUE(postest::ReadFile(data + "/PLU__100.DBF") == image);
    }
}

// Another terminal holding an item (a sale posting it, an item editor open on it): an
// import that changes that item names it and changes nothing; one that does not touch it
// goes ahead; and an import lets the table go when it is done.
TEST_F(PluImport, AnItemHeldAtAnotherTerminalIsNamed) {
    Start();
    TDbfTable other;
    other.SetDatabaseName(data);
    other.SetTableName("PLU__100.DBF");
    other.Open();
    ASSERT_TRUE(other.Locate({"PLU_NUM"}, {std::string(15, ' ') + "2"}));
    ASSERT_TRUE(other.RLock());
    const std::string image = postest::ReadFile(data + "/PLU__100.DBF");
    Import("plu_num,price1\r\n1,9.99\r\n2,8.88\r\n");
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Line 3: the item 2 is in use at another terminal. Nothing was imported."});
    EXPECT_TRUE(postest::ReadFile(data + "/PLU__100.DBF") == image);

    messages.clear();
    Import("plu_num,price1\r\n1,9.99\r\n3,7.77\r\n");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Items("1,3"), (std::vector<std::string>{"'               1'|Flat White|9.99|4.5|U|True",
                                                       "'               3'|Latte|7.77|4.8|U|True"}));
    other.Unlock();
    Import("plu_num,price1\r\n2,8.88\r\n4,6.66\r\n");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(other.TryFLock());   // nothing of the import is held
    other.Close();
}

// A kill in the middle of an import leaves the item table ahead of an index file that
// still holds its old tree and carries the mark: the next import builds it again first,
// and it holds what a fresh build from the table holds.
TEST_F(PluImport, AnIndexLeftMarkedByACutImportIsBuiltAgainByTheNext) {
    Start();
    auto entries = [](TNtxIndex& ix) {
        std::vector<std::pair<std::string, uint32_t>> out;
        ix.ForEach([&](std::string_view k, uint32_t r) { out.emplace_back(std::string(k), r); });
        std::sort(out.begin(), out.end());
        return out;
    };
    // the two indexes an import of prices moves: the change flag's and the stamp's
    const char* tags[] = {"UPDFL100", "PLCHG100"};
    TDbfTable t;
    t.SetDatabaseName(data);
    t.SetTableName("PLU__100.DBF");
    t.Open();
    std::vector<std::pair<std::string, std::string>> old;
    for (const char* tag : tags) {
        const std::string path = NtxOpenIndex(t, tag).FileName();
        old.emplace_back(path, postest::ReadFile(path));
    }
    t.Close();
    Import("plu_num,price1\r\n1,9.99\r\n2,8.88\r\n");
    ASSERT_TRUE(messages.empty()) << messages.front();
    for (auto& [path, bytes] : old) postest::WriteFile(path, bytes.replace(1016, 8, "CUTSHORT"));   // as the kill left them
    Import("plu_num,price1\r\n3,7.77\r\n");
    EXPECT_TRUE(messages.empty()) << messages.front();
    t.Open();
    for (const char* tag : tags) {
        SCOPED_TRACE(tag);
        TNtxDbfIndex& ix = NtxOpenIndex(t, tag);
        EXPECT_FALSE(ix.Dirty());
        TNtxOrderOptions o;
        o.KeyExpr = ix.Order().Index().KeyExpr();
        auto fresh = TNtxDbfIndex::Create(t, dir.file("fresh.ntx"), o);
        EXPECT_EQ(entries(ix.Order().Index()), entries(fresh->Order().Index()));
    }
    t.Close();
}

// A line that stops the import after rows before it were written: the item another
// terminal added meanwhile and holds (the import then holding the items one by one, as
// a third item is held), or a write that fails. The message names the line and how many
// rows went in; those rows are in the table, the rest are not, and the indexes follow.
TEST_F(PluImport, AStopAfterRowsWereWrittenSaysHowManyAndWhichLine) {
    Start();
    const struct {
        const char* Name;
        bool Held;   // else the item table's first write fails: the new item's
        std::string Message;
    } cases[] = {
        {"failed write", false,
         "Error: Line 4: the item NEWX could not be saved (the details are in the log). 2 rows were imported before it "
         "(2 updated, 0 added); that line and the rows after it were not."},
        {"held", true,
         "Error: Line 4: the item NEWX is in use at another terminal. 2 rows were imported before it (2 updated, 0 added); "
         "that line and the rows after it were not."},
    };
    const std::string table = JoinPath(data, "PLU__100.DBF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDbfTable other;
        OpenAsAnotherTerminal(other);
        if (c.Held) {
            ASSERT_TRUE(other.Locate({"PLU_NUM"}, {std::string(15, ' ') + "4"}));
            ASSERT_TRUE(other.RLock());
        }
        int writes = 0;
        bool inHook = false;
        DbfWriteHook = [&](const std::string& path, TDbfWriteKind kind) {
            if (inHook || kind != TDbfWriteKind::Write || path != table || ++writes != 1) return;
            if (!c.Held) throw EDbfError(path, "write failed: No space left on device");
            // the import's first item written: the other terminal adds NEWX and keeps it
            inHook = true;
            other.Append();
            other.FieldByName("PLU_NUM").SetAsString(std::string(12, ' ') + "NEWX");
            other.FieldByName("CAPTION").SetAsString("Theirs");
            other.Post();
            inHook = false;
            EXPECT_TRUE(other.RLock());
        };
        messages.clear();
        const std::string cents = c.Held ? "1" : "0";
        Import("plu_num,caption,price1\r\n1,,9." + cents + "1\r\n2,,8." + cents + "1\r\nNEWX,Ours,1.00\r\n3,,7.71\r\n");
        DbfWriteHook = nullptr;
        EXPECT_EQ(messages, std::vector<std::string>{c.Message});
        const auto items = Items("1,2,3,NEWX");
        ASSERT_EQ(items.size(), c.Held ? 4u : 3u);
        EXPECT_EQ(items[0], "'               1'|Flat White|9." + cents + "1|4.5|U|True");
        EXPECT_EQ(items[1].rfind("'               2'|Cappuccino|8." + cents + "1|", 0), 0u) << items[1];
        EXPECT_EQ(items[2].rfind("'               3'|Latte|", 0), 0u) << items[2];
        EXPECT_EQ(items[2].find("|7.71|"), std::string::npos) << items[2];
        if (c.Held) EXPECT_EQ(items[3].rfind("'            NEWX'|Theirs|", 0), 0u) << items[3];
        other.Close();
        ExpectIndexesFollowTheTable();
    }
}

// The rows of a run go to the item table together, after they are all applied: when that
// write fails the message says which lines may be there in part, no row is counted as
// imported that may not be, and the indexes the run moved keep their old tree under the
// mark, so that the next import builds them again from what the table holds.
TEST_F(PluImport, ARunThatCannotBeWrittenLeavesItsIndexesToBeBuiltAgain) {
    Start();
    const std::string table = JoinPath(data, "PLU__100.DBF");
    const std::vector<std::string> before = Items("1,2,3");
    int writes = 0;
    DbfWriteHook = [&](const std::string& path, TDbfWriteKind kind) {
        if (kind == TDbfWriteKind::Write && path == table && ++writes == 1)
            throw EDbfError(path, "write failed: No space left on device");
    };
    messages.clear();
    Import("plu_num,price1\r\n1,9.31\r\n2,8.31\r\n3,7.31\r\n");
    DbfWriteHook = nullptr;
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Lines 2 to 4 could not all be written to the item table (the "
                                                 "details are in the log); some of them may be there, and its indexes "
                                                 "are built again at the next import. No row before or after them was "
                                                 "imported."});
    EXPECT_EQ(Items("1,2,3"), before);
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        for (const char* tag : {"UPDFL100", "PLCHG100"}) EXPECT_TRUE(NtxOpenIndex(t, tag).Dirty()) << tag;
        t.Close();
    }
    messages.clear();
    Import("plu_num,price1\r\n3,7.77\r\n");
    EXPECT_TRUE(messages.empty()) << messages.front();
    ExpectIndexesFollowTheTable();
}

// An item renumbered at another terminal after the file was checked and before the import
// held the table: its line, which gives no caption for a new item, stops the import there
// with the rows before it written; no item without a caption is added.
TEST_F(PluImport, AnItemRenumberedWhileTheFileIsCheckedStopsItsLine) {
    Start();
    const std::string text = "plu_num,price1\r\n1,9.21\r\n2,8.21\r\n3,7.21\r\n";
    std::atomic<bool> done{false};
    std::string failure;
    // the other terminal holds item 4, so the import waits for the table; once the check's
    // working copy holds the whole file, item 2 becomes 22 and item 4 is let go
    TDbfTable other;
    OpenAsAnotherTerminal(other);
    ASSERT_TRUE(other.Locate({"PLU_NUM"}, {std::string(15, ' ') + "4"}));
    ASSERT_TRUE(other.RLock());
    std::thread renumber([&] {
        try {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            const auto copied = [&] {
                for (const auto& e : fs::directory_iterator(TerminalDir()))
                    if (e.path().filename().string().rfind(".import-", 0) == 0 && fs::file_size(e.path()) == text.size())
                        return true;
                return false;
            };
            while (!done && !copied()) {
                if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the check never finished");
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (done) throw std::runtime_error("the import ended before its check was seen");
            other.GoTo(2);
            if (other.FieldByName("PLU_NUM").AsString() != std::string(15, ' ') + "2") throw std::runtime_error("record 2 is not item 2");
            other.Edit();
            other.FieldByName("PLU_NUM").SetAsString(std::string(14, ' ') + "22");
            other.Post();
            other.Unlock();
        } catch (const std::exception& e) {
            failure = e.what();
            other.Unlock();
        }
    });
    messages.clear();
    Import(text);
    done = true;
    renumber.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Line 3: the item 2 was changed at another terminal while the file "
                                                 "was checked, and a new item needs a caption. 1 row was imported before "
                                                 "it (1 updated, 0 added); that line and the rows after it were not."});
    const auto items = Items("1,2,22,3");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "'               1'|Flat White|9.21|4.5|U|True");
    EXPECT_EQ(items[1].rfind("'              22'|Cappuccino|", 0), 0u) << items[1];
    EXPECT_EQ(items[1].find("8.21"), std::string::npos) << items[1];
    EXPECT_EQ(items[2].find("7.21"), std::string::npos) << items[2];
    other.Close();
    ExpectIndexesFollowTheTable();
}

// Rows out of the items' order, a code twice, new items between them (one updated again
// further down): each item ends with its last row, the new ones added once in the file's
// order, and every index walks its equal keys (the shared change flag and stamp) in record
// order, as a fresh build from the table holds them.
TEST_F(PluImport, ACodeTwiceEndsWithItsLastRowWhateverTheOrderOfTheRows) {
    Start();
    const struct {
        std::string Text, Codes;
        std::vector<std::string> Items;
    } cases[] = {
        {"plu_num,price1\r\n3,1.11\r\n1,2.22\r\n3,3.33\r\n2,4.44\r\n1,2.25\r\n", "1,2,3",
         {"'               1'|Flat White|2.25|4.5|U|True", "'               2'|Cappuccino|4.44|4.5|U|True",
          "'               3'|Latte|3.33|4.8|U|True"}},
        {"plu_num,caption,price1\r\n2,,1.01\r\nNEWB,New B,5.00\r\n1,,1.02\r\nNEWA,New A,6.00\r\n2,,1.03\r\n"
         "NEWB,,5.50\r\n1,,1.04\r\n",
         "1,2,NEWA,NEWB",
         {"'               1'|Flat White|1.04|4.5|U|True", "'               2'|Cappuccino|1.03|4.5|U|True",
          "'            NEWB'|New B|5.5|None|U|True", "'            NEWA'|New A|6.0|None|U|True"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        messages.clear();
        Import(c.Text);
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(Items(c.Codes), c.Items);
        ExpectIndexesFollowTheTable();
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        for (const char* tag : {"UPDFL100", "PLCHG100"}) {
            std::vector<std::pair<std::string, uint32_t>> walked;
            NtxOpenIndex(t, tag).Order().Index().ForEach([&](std::string_view k, uint32_t r) { walked.emplace_back(std::string(k), r); });
            EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end())) << tag;
        }
        t.Close();
    }
}

// An item whose caption another terminal emptied: its line, out of the items' order in the
// file, stops the import there (the save's own refusal shown) with the rows above it in and
// none below it.
TEST_F(PluImport, AnItemTheSaveRefusesStopsAtItsLineWhateverTheOrder) {
    Start();
    {
        TDbfTable other;
        OpenAsAnotherTerminal(other);
        ASSERT_TRUE(other.Locate({"PLU_NUM"}, {std::string(15, ' ') + "2"}));
        other.Edit();
        other.FieldByName("CAPTION").SetAsString("");
        other.Post();
        other.Close();
    }
    const std::vector<std::string> before = Items("1,2");
    messages.clear();
    Import("plu_num,price1\r\n3,7.31\r\n2,8.31\r\n1,9.31\r\n");
    EXPECT_EQ(messages, std::vector<std::string>{"Enter Valid Caption: A Valid Caption is required before saving the PLU details"});
    const auto items = Items("1,2,3");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], before[0]);
    EXPECT_EQ(items[1], before[1]);
    EXPECT_EQ(items[2], "'               3'|Latte|7.31|4.8|U|True");
    ExpectIndexesFollowTheTable();
}

// A long file finds its codes in a map of the code index made from one read of the table
// (past its first 2,000 lines): each line still reaches the record a search finds, the first
// live one of its code, a record marked deleted passed over, a code the file added earlier.
TEST_F(PluImport, ALongFileFindsEachCodeAsASearchDoes) {
    Start();
    {
        TDbfTable other;
        OpenAsAnotherTerminal(other);
        ASSERT_TRUE(other.Locate({"PLU_NUM"}, {std::string(15, ' ') + "3"}));
        other.Delete();
        for (const char* caption : {"Latte again", "Second 2"}) {
            other.Append();
            other.FieldByName("PLU_NUM").SetAsString(std::string(15, ' ') + (caption[0] == 'L' ? "3" : "2"));
            other.FieldByName("CAPTION").SetAsString(caption);
            other.Post();
        }
        other.Close();
    }
    std::string text = "plu_num,caption,price1\r\n";
    for (int i = 0; i < 2000; ++i) text += "1,," + std::to_string(1 + i % 7) + ".00\r\n";
    text += "3,,3.33\r\n2,,2.22\r\nNEWC,New C,7.00\r\nNEWC,,7.50\r\n1,,1.50\r\n";
    messages.clear();
    Import(text);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Items("1,2,3,NEWC"),
              (std::vector<std::string>{"'               1'|Flat White|1.5|4.5|U|True", "'               2'|Cappuccino|2.22|4.5|U|True",
                                        "'               3'|Latte again|3.33|None|U|True", "'               2'|Second 2|None|None||False",
                                        "'            NEWC'|New C|7.5|None|U|True"}));
    ExpectIndexesFollowTheTable();
}

// A file past what the import keeps in memory (64 MB of rows) is applied from its private
// copy, checked a second time: the same rows go in.
TEST_F(PluImport, AFileTooLargeToKeepIsAppliedFromItsCopy) {
    Start();
    std::string text = "plu_num,buyer_notes,price1\r\n";
    const std::string wide(1000000, 'x');   // a column the item table lacks
    for (int i = 1; i <= 70; ++i) text += "1," + wide + "," + std::to_string(i) + ".25\r\n";
    text += "2,,7.77\r\n";
    messages.clear();
    Import(text);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Items("1,2"), (std::vector<std::string>{"'               1'|Flat White|70.25|4.5|U|True",
                                                      "'               2'|Cappuccino|7.77|4.5|U|True"}));
}

TEST_F(PluImport, ACancelledChoiceImportsNothing) {
    Start();
    uitest::WhenReady([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                      [] { qobject_cast<QFileDialog*>(QApplication::activeModalWidget())->reject(); });
    codes = {"1"};
    Welcome().Item("ImportPLUsfromExcel1")->trigger();
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Cancelled by user"});
}

} // namespace
