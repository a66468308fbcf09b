// Days of sales posted by mkstore through the sale engine, read back by dbfread: the same
// seed writes the same records, every kind of the mix leaves its records, and the
// posting journal holds nothing unfinished afterwards.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "TestSupport.h"
#include "bpl/posting/ZelPostJournal.h"
#include "mkstore/MkSales.h"

namespace {

// Every record of the sale tables, one line each, with every field.
const char* kDump = R"(
import sys
from dbfread import DBF
for name in ('POSHEAD.DBF', 'POSLINE.DBF', 'TRSUM100.DBF'):
    for r in DBF(sys.argv[1] + '/' + name, encoding='cp437', char_decode_errors='strict'):
        print(name, '|'.join('%s=%r' % kv for kv in r.items()))
)";

// What the test reads of one store: the header types, terminals, days, the running-total
// rows with a sale count and the members given history.
const char* kFacts = R"(
import sys
from dbfread import DBF
d = sys.argv[1]
heads = list(DBF(d + '/POSHEAD.DBF'))
print('types', ' '.join(sorted(set(r['TR_TYPE'].strip() for r in heads))))
print('terminals', ' '.join(sorted(set(r['TERMINAL'] for r in heads))))
print('days', len(set(r['INVDATE'] for r in heads)))
rows = [r['CATEG'] + '/' + r['NUMBR'].strip() for r in DBF(d + '/TRSUM100.DBF') if r['QYES']]
print('rows', ' '.join(sorted(rows)))
print('tracked', ' '.join(sorted(set(r['ACCOUNTNUM'].strip() for r in DBF(d + '/TRACKLOG.DBF') if r['SALEDATE']))))
)";

struct TStore {
    std::string Folder, Out;
};

TStore MakeSales(const postest::TTempDir& Dir, const std::string& Name, const std::string& Seed, bool WithZ = false) {
    TStore s{Dir.path() + "/" + Name, {}};
    std::vector<std::string> args = {postest::ProgramPath("mkstore"), s.Folder, "--no-alias", "--sales-days", "2",
                                     "--sales-per-day", "10", "--seed", Seed, "--term-ids", "001,002"};
    if (WithZ) args.push_back("--with-z");
    auto r = postest::RunProgram(args);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    s.Out = r.out;
    return s;
}

std::string Python(const char* Script, const std::string& Folder) {
    auto r = postest::RunProgram({"/usr/bin/python3", "-c", Script, Folder});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

TEST(MkStoreSales, OneSeedWritesTheSameRecordsAndAnotherDoesNot) {
    postest::TTempDir dir;
    const TStore first = MakeSales(dir, "a", "7");
    const TStore second = MakeSales(dir, "b", "7");
    const TStore other = MakeSales(dir, "c", "8");
    const std::string dump = Python(kDump, first.Folder);
    EXPECT_NE(dump.find("POSHEAD.DBF"), std::string::npos) << dump;
    EXPECT_NE(dump.find("POSLINE.DBF"), std::string::npos) << dump;
    EXPECT_EQ(dump, Python(kDump, second.Folder));
    EXPECT_NE(dump, Python(kDump, other.Folder));
}

TEST(MkStoreSales, EveryKindOfTheMixLeavesItsRecordsAndNothingIsLeftUnfinished) {
    postest::TTempDir dir;
    const TStore s = MakeSales(dir, "store", "7");
    for (const std::string& kind : mkstore::SaleKinds())
        EXPECT_NE(s.Out.find("  " + kind + ": "), std::string::npos) << kind << "\n" << s.Out;
    EXPECT_NE(s.Out.find("20 sales posted"), std::string::npos) << s.Out;
    EXPECT_NE(s.Out.find("sales per second"), std::string::npos) << s.Out;
    EXPECT_EQ(s.Out.find("the sale engine said"), std::string::npos) << s.Out;

    std::map<std::string, std::string> facts;
    std::istringstream in(Python(kFacts, s.Folder));
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        facts[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    // sale, charge, layby, paid-out, no-sale, cancelled and deleted-line headers
    EXPECT_EQ(facts["types"], "C CHG DEL LBY NS PO PUR");
    EXPECT_EQ(facts["terminals"], "001 002");
    EXPECT_EQ(facts["days"], "2");
    EXPECT_EQ(facts["tracked"], "1001");   // the member's history, kept in the store's own tables
    std::set<std::string> rows;
    std::istringstream r(facts["rows"]);
    for (std::string row; r >> row;) rows.insert(row);
    // change given, card 1, cheque, refunds, charge, layby payment, paid out, no sale,
    // cancelled sales, void item and club sales
    for (const char* row : {"2/04", "3/80", "2/06", "3/76", "2/14", "2/13", "2/05", "3/91", "3/90", "3/79", "2/20",
                            "3/97", "2/18"})
        EXPECT_TRUE(rows.count(row)) << row << "\n" << facts["rows"];

    EXPECT_TRUE(TPostJournal(s.Folder + "/POSTJRNL.DAT").Unfinished().empty());
}

// With --with-z each day ends in a confirmed daily Z: numbered 1 and 2, the running totals'
// and items' day columns back to 0, and each day's running totals and item sales in the
// history tables under its own date.
TEST(MkStoreSales, WithZEachDayIsClosedByItsDailyZ) {
    postest::TTempDir dir;
    const TStore s = MakeSales(dir, "store", "7", true);
    EXPECT_NE(s.Out.find("2 days closed by the daily Z"), std::string::npos) << s.Out;
    EXPECT_EQ(s.Out.find("the sale engine said"), std::string::npos) << s.Out;
    const std::string facts = Python(R"(
import sys
from dbfread import DBF
d = sys.argv[1]
print('consec', [r['CONSEC1'] for r in DBF(d + '/RPCONSEC.DBF')])
print('z', sum(1 for r in DBF(d + '/POSHEAD.DBF') if r['TR_TYPE'] == 'Z'))
print('open days', sum(1 for r in DBF(d + '/TRSUM100.DBF') if r['DYES'] or r['QYES']))
print('open items', sum(1 for r in DBF(d + '/PLU__100.DBF') if r['QSALEP_YES'] or r['DSALEP_YES']))
print('gross days', len(set(r['TR_DATE'] for r in DBF(d + '/Trssa100.dbf') if r['CATEG'] + r['NUMBR'].strip() == '201' and r['DYES'] > 0)))
print('item days', len(set(r['TR_DATE'] for r in DBF(d + '/Plusa100.dbf') if r['QSALEP_YES'])))
)", s.Folder);
    for (const char* want : {"consec [2]\n", "z 2\n", "open days 0\n", "open items 0\n", "gross days 2\n", "item days 2\n"})
        EXPECT_NE(facts.find(want), std::string::npos) << want << facts;
    EXPECT_TRUE(TPostJournal(s.Folder + "/POSTJRNL.DAT").Unfinished().empty());
}

} // namespace
