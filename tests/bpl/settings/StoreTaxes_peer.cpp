// Tax rates of K7SETUP written by the facade, read back by dbfread.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "TestSupport.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "dbf/DbfLocks.h"
#include "dbf/DbfTable.h"

namespace {

using postest::TTempDir;

// Every test gets its own one-record K7SETUP table for store 100, with TAX0 to TAX5 at 0, 5, 10,
// 15, 20 and 25. The rates all differ, so a read from the wrong column shows up as a wrong value.
class StoreTaxes : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<TDbfFieldDef> fields{{"STORE", 'C', 3, 0}};
        for (int i = 0; i < 6; ++i) fields.push_back({"TAX" + std::to_string(i), 'N', 8, 4});
        TDbfTable::CreateTable(k7(), fields);
        TDbfTable t;
        t.SetDatabaseName(data.path());
        t.SetTableName("K7SETUP");
        t.Open();
        t.Append();
        t.FieldByName("STORE").SetAsString("100");
        for (int i = 0; i < 6; ++i) t.FieldByName("TAX" + std::to_string(i)).SetAsCurrency(Currency(i * 5));
        t.Post();
        t.Close();
        StoreLinks() = {};
        // The hook captures this fixture, so TearDown clears the links before the temporary
        // directory is destroyed.
        StoreLinks().DataPath = [this] { return data.path(); };
    }
    void TearDown() override { StoreLinks() = {}; }
    std::string k7() const { return data.file("K7SETUP.DBF"); }
    // Reads the first record with dbfread, so the file is judged by a second implementation and
    // not by the code that wrote it. The %g format drops trailing zeros: 12.5000 prints as 12.5.
    std::string PeerTaxes() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                      "import sys\nfrom dbfread import DBF\n"
                                      "r = list(DBF(sys.argv[1]))[0]\n"
                                      "print(' '.join('%g' % float(r['TAX%d' % i]) for i in range(6)))\n",
                                      k7()});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    TTempDir data;
};

TEST_F(StoreTaxes, RatesAreReadOnceAndAnIndexOutOfRangeReadsRateZero) {
    TStore store;
    EXPECT_EQ(store.GetTaxRate(2), Currency(10));
    EXPECT_EQ(store.GetTaxRate(7), Currency(0));
    EXPECT_EQ(store.GetTaxRate(-1), Currency(0));

    store.SetTaxRate(3, Currency::Parse("12.5"));
    EXPECT_EQ(store.GetTaxRate(3), Currency::Parse("12.5"));
    EXPECT_EQ(PeerTaxes(), "0 5 10 12.5 20 25\n");
    // Index 6 is one past the last rate. Reading out of range gives zero, but writing there
    // throws.
    EXPECT_THROW(store.SetTaxRate(6, Currency(1)), ERangeError);
}

TEST_F(StoreTaxes, ARateIsChangedOnlyUnderTheRecordLock) {
    TStore store;
    EXPECT_EQ(store.GetTaxRate(1), Currency(5));
    int fd = ::open(k7().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The lock covers record 1, the only one in the table, so the write that follows must fail.
    ASSERT_TRUE(dbflock::Lock(fd, dbflock::kRecordBase + 1, 1));   // another station edits
    EXPECT_ANY_THROW(store.SetTaxRate(1, Currency(7)));
    EXPECT_EQ(store.GetTaxRate(1), Currency(5));   // the held rate follows the table
    ::close(fd);
    // Closing the descriptor released the lock, so the same call now succeeds and changes TAX1
    // alone.
    store.SetTaxRate(1, Currency(7));
    EXPECT_EQ(PeerTaxes(), "0 7 10 15 20 25\n");
}

} // namespace
