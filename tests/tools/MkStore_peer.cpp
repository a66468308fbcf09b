#include <gtest/gtest.h>

#include "TestSupport.h"
#include "mkstore/MkStore.h"

namespace {

// Every table mkstore writes reads back in dbfread with the fields of its definition.
TEST(MkStorePeer, DbfreadReadsEveryTable) {
    postest::TTempDir dir;
    mkstore::MakeStore(dir.path(), {.Store = "100", .Items = 5, .DebtorsFolder = "", .AliasFile = "-", .WriteIndexes = true});
    std::string expected;
    for (const auto& t : mkstore::StoreTables()) {
        expected += mkstore::NameForStore(t.File, t.Code, "100") + " " + std::to_string(t.Fields.size()) + "\n";
    }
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

} // namespace
