// The frequent-shopper browser's rules: new member numbers, the scan cut of a card, the
// search filter run by the table engine, the Browse orders, card expiry and the birthday
// greeting, and the copy of a member's recent history read back by dbfread.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkStore.h"

namespace {

using namespace freqshop;

// The search goes upward from the start and never back: with 1, 2 and 4 used, a start of 1 gives
// 3, but 500 gives 500 although 3 is free. Numbers run from 1 to 999999, a start outside that
// range gives an empty string, and a used entry such as "A1" blocks nothing.
TEST(ShopperRules, NextFreeAccountNumber) {
    const struct {
        std::set<std::string> used;
        int64_t start;
        const char* want;
    } cases[] = {
        {{"1", "2", "4"}, 1, "3"},
        {{"1", "2", "4"}, 500, "500"},
        {{}, 999999, "999999"},
        {{"999998", "999999"}, 999998, ""},   // none left below the last number
        {{}, 1000000, ""},
        {{}, 0, ""},
        {{"A1", "1"}, 1, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(NextFreeAccountNumber(c.used, c.start), c.want);
    }
}

// The start counts from 1, so a cut at 2 for 5 characters turns "0012345678" into "01234". A start
// of 0 cuts from the first character. A card too short gives what is left, "0012" becoming "012",
// and a start past its end gives an empty string.
TEST(ShopperRules, TheScanCutOfACard) {
    const struct {
        const char* scan;
        int start, length;
        const char* want;
    } cases[] = {
        {"0012345678", 2, 5, "01234"}, {"7", 2, 5, ""},        {"7", 1, 5, "7"},
        {"0012", 2, 5, "012"},         {"", 2, 5, ""},         {"0012345678", 0, 3, "001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scan);
        EXPECT_EQ(ScanCut(c.scan, c.start, c.length), c.want);
    }
}

TEST(ShopperRules, ExpiryAndBirthday) {
    // The time of day matters here: a card expiring on the 15th holds midnight, which is before
    // 18:30, so comparing the full values would expire it a day early.
    const TDateTime today = EncodeDateTime(2026, 12, 15, 18, 30);
    // A default TDateTime stands for no date: such a card does not expire, and below such a
    // birthday gives no greeting.
    EXPECT_FALSE(CardExpired(TDateTime(), today));
    EXPECT_FALSE(CardExpired(EncodeDate(2026, 12, 15), today));   // the last day still counts
    EXPECT_TRUE(CardExpired(EncodeDate(2026, 12, 14), today));
    // Only day and month have to match, since the birth year is 1980, and blanks around a name are
    // trimmed.
    EXPECT_EQ(BirthdayGreeting(EncodeDate(1980, 12, 15), " Kim ", "Lee", today), "It is Kim Lee's Birthday today!");
    EXPECT_EQ(BirthdayGreeting(EncodeDate(1980, 12, 15), "", "", today), "It is Customer's Birthday today!");
    EXPECT_EQ(BirthdayGreeting(EncodeDate(1980, 12, 16), "Kim", "Lee", today), "");
    EXPECT_EQ(BirthdayGreeting(TDateTime(), "Kim", "Lee", today), "");
}

// The search runs through the table engine's own expressions: what was typed finds by
// contents, and a typed quote or operator stays text.
TEST(ShopperRules, TheSearchFilterOnATable) {
    postest::TTempDir dir;
    const std::string path = dir.path() + "/TRACKER.DBF";
    TDbfTable::CreateTable(path, {{"ACCOUNTNUM", 'C', 16, 0}, {"SURNAME", 'C', 30, 0}, {"FIRSTNAME", 'C', 30, 0},
                                  {"PHONE", 'C', 20, 0}});
    TDbfTable t;
    t.SetTableName(path);
    t.Open();
    const char* rows[][4] = {{"0012", "Smith", "Ann", "555 1234"},  {"00123", "Goldsmith", "Bob", "555 9999"},
                             {"77", "Jones", "Smitty", "0400"},      {"88", "O\"Brien", "Cal", "12"}};
    for (auto& r : rows) {
        t.Append();
        t.FieldByName("ACCOUNTNUM").SetAsString(r[0]);
        t.FieldByName("SURNAME").SetAsString(r[1]);
        t.FieldByName("FIRSTNAME").SetAsString(r[2]);
        t.FieldByName("PHONE").SetAsString(r[3]);
        t.Post();
    }
    // The account number must match whole, so "0012" does not find 00123, while the other three
    // match anywhere and in any case: "smi" finds Smith and Goldsmith. Filled boxes are joined
    // with "and": adding phone "1234" drops Goldsmith, whose phone is 555 9999. The typed .OR.
    // finds nothing because it is compared as part of a surname.
    const struct {
        const char *acc, *surname, *first, *phone;
        std::vector<std::string> found;
    } cases[] = {
        {"", "smi", "", "", {"0012", "00123"}},
        {"0012", "", "", "", {"0012"}},
        {" 0012 ", "", "", "", {"0012"}},
        {"", "smi", "", "1234", {"0012"}},
        {"", "", "smit", "", {"77"}},
        {"", "o\"b", "", "", {"88"}},
        {"", "\") .OR. (\"", "", "", {}},
        {"", "", "", "zz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.surname);
        const std::string filter = MemberSearchFilter(c.acc, c.surname, c.first, c.phone);
        DbfSetFilterText(t, filter);
        std::vector<std::string> found;
        // No index is open, so the members come in the order they were appended.
        for (t.First(); !t.Eof(); t.Next()) found.push_back(Trim(t.FieldByName("ACCOUNTNUM").AsString()));
        EXPECT_EQ(found, c.found) << filter;
    }
    // A blank box adds no condition, and with all of them blank there is no filter text.
    EXPECT_EQ(MemberSearchFilter("", " ", "", ""), "");
    t.Close();
}

// The Browse tab's six orders, walked on TRACKER's indexes (kept up by each append) and,
// with no index open, sorted by the key shown: the same members in the same order, equal
// keys in file order, a deleted member left out.
TEST(ShopperRules, TheBrowseOrders) {
    postest::TTempDir dir;
    // Fields and indexes come from the store maker's own definition, so the key expressions tested
    // are the ones a new store gets.
    const mkstore::TTableDef* def = mkstore::FindTable("TRACKER.DBF");
    ASSERT_NE(def, nullptr);
    const std::string path = dir.path() + "/TRACKER.DBF";
    TDbfTable::CreateTable(path, def->Fields);
    TDbfTable t;
    t.SetTableName(path);
    t.Open();
    // The indexes are made while the table is empty. Moving this below the appends would test
    // building an index over existing rows instead of its upkeep.
    for (const mkstore::TIndexDef& x : def->Indexes) {
        TNtxOrderOptions o;
        o.KeyExpr = x.KeyExpr;
        NtxCreateIndex(t, x.File, o);
    }
    ASSERT_EQ(t.IndexCount(), 6);
    const char* rows[][6] = {
        {"300", "kim", "Lee", "555 2", "1 High St", ""},        {"1001", "Ann", "lee", "555 1", "1 high st", "Unit 2"},
        {"0999", "Al", "Gone", "1", "1", "1"},                  {"20", "bo", "Smith", "", "9 Low Rd", "unit 1"},
        {"1002", "Ann", "Brown", "555 1", "", ""},              {"77", "Cy", "LEE", "0400", "1 High St", "Unit 2"},
    };
    const char* fields[] = {"ACCOUNTNUM", "FIRSTNAME", "SURNAME", "PHONE", "ADDR1", "ADDR2"};
    for (auto& r : rows) {
        t.Append();
        for (int f = 0; f < 6; ++f) t.FieldByName(fields[f]).SetAsString(r[f]);
        t.Post();
    }
    // Record 3 is account 0999, which would lead the account order if deleted rows were shown.
    t.GoTo(3);
    t.Delete();
    // One list for each entry of fields, in that sequence. Accounts sort as text, so "20" comes
    // after "1002". Case is ignored: Lee, lee and LEE are equal surnames, so 300, 1001 and 77 keep
    // their file order. Blank phones and addresses come first.
    const std::vector<std::string> want[] = {
        {"1001", "1002", "20", "300", "77"}, {"1001", "1002", "20", "77", "300"}, {"1002", "300", "1001", "77", "20"},
        {"20", "77", "1001", "1002", "300"}, {"1002", "300", "1001", "77", "20"}, {"300", "1002", "20", "1001", "77"},
    };
    auto accounts = [&t](int order) {
        std::vector<std::string> out;
        for (const TBrowseRow& r : BrowseRows(t, order)) out.push_back(r.Account);
        return out;
    };
    for (int order = 1; order <= 6; ++order) {
        SCOPED_TRACE(order);
        EXPECT_GE(NtxFindTag(t, BrowseTag(order)), 0);
        EXPECT_EQ(accounts(order), want[order - 1]);
        // BrowseRows must leave no index active, or the caller's later moves through the table
        // would follow the browse order.
        EXPECT_EQ(t.ActiveIndexNo(), -1);
    }
    // Reopening does not attach the index files again. The count of 0 proves that the second pass
    // cannot use them and has to sort.
    t.Close();
    t.SetTableName(path);
    t.Open();
    ASSERT_EQ(t.IndexCount(), 0);
    for (int order = 1; order <= 6; ++order) {
        SCOPED_TRACE(order);
        EXPECT_EQ(accounts(order), want[order - 1]);
    }
    t.Close();
}

// The last dockets of one member copied into a table of TRACKLOG's structure.
TEST(ShopperRules, CopyRecentHistory) {
    postest::TTempDir dir;
    const std::string path = dir.path() + "/TRACKLOG.DBF";
    TDbfTable::CreateTable(path, {{"ACCOUNTNUM", 'C', 16, 0}, {"PRODCODE", 'C', 16, 0}, {"GROUP", 'N', 4, 0},
                                  {"SALEDATE", 'D', 8, 0}, {"AMOUNT", 'N', 12, 2}, {"DOCKET", 'C', 25, 0},
                                  {"DESCRIPTIO", 'C', 40, 0}, {"QTY", 'N', 10, 3}});
    TDbfTable t;
    t.SetTableName(path);
    t.Open();
    // docket 1 of 1001, one of 1002 between, dockets 2 and 3 of 1001
    const char* rows[][3] = {{"1001", "D1", "Scone"}, {"1001", "D1", "Tea"},     {"1002", "X9", "Other"},
                             {"1001", "D2", "Flat White"}, {"1001", "D3", "Pie"}, {"1001", "D3", "BALANCE"}};
    for (auto& r : rows) {
        t.Append();
        t.FieldByName("ACCOUNTNUM").SetAsString(r[0]);
        t.FieldByName("DOCKET").SetAsString(r[1]);
        t.FieldByName("DESCRIPTIO").SetAsString(r[2]);
        t.FieldByName("SALEDATE").SetAsDateTime(EncodeDate(2026, 12, 14));
        t.FieldByName("AMOUNT").SetAsString("4.50");
        t.FieldByName("QTY").SetAsString("1");
        t.Post();
    }
    // The count is of dockets, not rows: 1 gives both rows of D3, and 2 adds D2. A count of 0
    // copies the member's whole history. The row of member 1002 is left out each time.
    const struct {
        int count;
        std::vector<std::string> want;
    } cases[] = {
        {1, {"D3 Pie 2026-12-14 4.5", "D3 BALANCE 2026-12-14 4.5"}},
        {2, {"D2 Flat White 2026-12-14 4.5", "D3 Pie 2026-12-14 4.5", "D3 BALANCE 2026-12-14 4.5"}},
        {0,
         {"D1 Scone 2026-12-14 4.5", "D1 Tea 2026-12-14 4.5", "D2 Flat White 2026-12-14 4.5", "D3 Pie 2026-12-14 4.5",
          "D3 BALANCE 2026-12-14 4.5"}},
    };
    // This name differs from the source table's only in case, so the test needs a file system that
    // tells the two apart.
    const std::string target = dir.path() + "/tracklog.dbf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // The target of the previous case is still there, so each copy must replace it: if rows
        // were added instead, the second case would read five rows rather than three. The blanks
        // around the account number are trimmed.
        ASSERT_TRUE(CopyRecentHistory(t, " 1001 ", c.count, target));
        // A separate DBF reader checks the file, so an error shared by this program's own writing
        // and reading cannot hide. It returns the amount as a number, which is why 4.50 prints as
        // 4.5.
        auto run = postest::RunProgram({"/usr/bin/python3", "-c",
                                        "import dbfread,sys\n"
                                        "for r in dbfread.DBF(sys.argv[1]):\n"
                                        "  print(r['DOCKET'].strip(), r['DESCRIPTIO'].strip(), r['SALEDATE'], r['AMOUNT'])\n",
                                        target});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        std::vector<std::string> got;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) got.push_back(line);
        EXPECT_EQ(got, c.want);
    }
    // The last case left its file behind. It has to go first, or the check that a member without
    // history creates no file would find the old one.
    std::filesystem::remove(target);
    EXPECT_FALSE(CopyRecentHistory(t, "4040", 1, target));
    EXPECT_FALSE(std::filesystem::exists(target));
    t.Close();
}

}  // namespace
