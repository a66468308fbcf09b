// The item import of the start menu through the program's wiring: the file asked in the
// real file dialog, the item table read back with dbfread, the store server's notices from
// the peer's log and the prices from the item cache.
#include <QApplication>
#include <QFileDialog>

#include "SetupFixture.h"
#include "ScreenTestGuard.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/shell/UiDriver.h"
#include "TestValues.h"

namespace {
using namespace setuptest;

struct PluImport : SetupFixture {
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

TEST_F(PluImport, ACancelledChoiceImportsNothing) {
    Start();
    uitest::WhenReady([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                      [] { qobject_cast<QFileDialog*>(QApplication::activeModalWidget())->reject(); });
    codes = {"1"};
    Welcome().Item("ImportPLUsfromExcel1")->trigger();
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Cancelled by user"});
}

} // namespace
