/*
 * Reads the tables mkstore writes with dbfread, an independent reader, so a mistake shared by the
 * program's own writing and reading cannot pass unseen. Both tests build their folders in-process
 * under a temporary folder, then run Python scripts on them and compare the printed text whole.
 * They need /usr/bin/python3 with dbfread installed.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "mkstore/MkStore.h"

namespace {

// Every table mkstore writes reads back in dbfread with the fields of its definition.
TEST(MkStorePeer, DbfreadReadsEveryTable) {
    postest::TTempDir dir;
    mkstore::MakeStore(dir.path(), {.Store = "100", .Items = 5, .DebtorsFolder = "", .AliasFile = "-", .WriteIndexes = true});
    // Serves as both the script's input and the wanted answer: the script repeats each name but
    // counts the fields itself, from the file.
    std::string expected;
    for (const auto& t : mkstore::StoreTables()) {
        expected += mkstore::NameForStore(t.File, t.Code, "100") + " " + std::to_string(t.Fields.size()) + "\n";
    }
    // load=True parses the records too, so an unreadable one ends the script with a nonzero code.
    // A table name must hold no blank, or the split gives more than two parts.
    std::string script =
        "import dbfread,sys,os\n"
        "for line in sys.stdin.read().splitlines():\n"
        "    name,_=line.split(' ')\n"
        "    t=dbfread.DBF(os.path.join(sys.argv[1],name), load=True)\n"
        "    print(name, len(t.field_names))\n";
    auto r = postest::RunProgram({"/usr/bin/python3", "-c", script, dir.path()}, expected);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, expected);
    auto items = postest::RunProgram({"/usr/bin/python3", "-c",
                                      "import dbfread,sys\n"
                                      "print([r['CAPTION'] for r in dbfread.DBF(sys.argv[1])])\n",
                                      dir.path() + "/PLU__100.DBF"});
    EXPECT_EQ(items.out, "['Flat White', 'Cappuccino', 'Latte', 'Long Black', 'Hot Chocolate']\n");
}

// The shopper tables as the store and the shopper server get them: club codes of 10,
// history dockets of 25 (store id and transaction number), the club's fee, year and grace.
TEST(MkStorePeer, ShopperTablesOnBothSides) {
    postest::TTempDir dir;
    mkstore::MakeStore(dir.path() + "/store", {.Store = "100", .Items = 1, .DebtorsFolder = "", .AliasFile = "-", .WriteIndexes = true});
    mkstore::MakeFsServerFolder(dir.path() + "/fs");
    // A missing field leaves width an empty list, and its [0] then fails the script.
    const std::string script =
        "import dbfread,sys,os\n"
        "def width(t, f): return [x.length for x in dbfread.DBF(os.path.join(sys.argv[1], t)).fields if x.name == f][0]\n"
        "c=dbfread.DBF(os.path.join(sys.argv[1],'CLUB.DBF'))\n"
        "print(width('CLUB.DBF','CLUB'), width('TRACKER.DBF','CLUB'), width('TRACKLOG.DBF','DOCKET'),"
        " [(f.name, f.type, f.length, f.decimal_count) for f in c.fields if f.name in ('MEMCOST','STARTDATE','FREEDAYS')])\n"
        "print([(r['CLUB'], r['CLUBPTS'], r['CLUBREWRD'], r['CLUBDOLL']) for r in c],"
        " [(r['ACCOUNTNUM'], r['CLUB']) for r in dbfread.DBF(os.path.join(sys.argv[1],'TRACKER.DBF'))])\n";
    // dbfread gives a whole number for digits alone and a float where a decimal point is stored,
    // hence 100 but 10.0.
    const std::string want = "10 10 25 [('MEMCOST', 'N', 10, 2), ('STARTDATE', 'D', 8, 0), ('FREEDAYS', 'N', 4, 0)]\n"
                             "[('VIP', 10, 100, 10.0)] [('1001', 'VIP')]\n";
    // One wanted text for both folders: a change to one side's tables alone fails here.
    for (const char* side : {"/store", "/fs"}) {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c", script, dir.path() + side});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.out, want) << side;
    }
}

} // namespace
