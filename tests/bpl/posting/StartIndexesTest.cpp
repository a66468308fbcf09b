// A full start leaves every running-totals index equal to its table: a row an append put
// in the table but not in its indexes (a Z killed before its intent, which no journal
// knew of) is found by both afterwards, once.
#include "CalcTestStore.h"

namespace {

class StartIndexes : public CalcStoreTest {
public:
    // The entries of a TRSUM tag, walked in its order.
    int Entries(const std::string& Tag) {
        TTableOnTag on(Dm->tTrSum, Tag);
        int n = 0;
        for (Dm->tTrSum.First(); !Dm->tTrSum.Eof(); Dm->tTrSum.Next()) ++n;
        return n;
    }
};

TEST_F(StartIndexes, ARowAnInterruptedAppendLeftOutIsIndexedOnce) {
    const int rows = Count("TRSUM100.DBF");
    {
        auto t = OpenTable(DataDir, "TRSUM100.DBF");   // its indexes not open: the entries a kill cut
        t->Append();
        t->FieldByName("CATEG").SetAsString("2");
        t->FieldByName("NUMBR").SetAsString("  777");
        t->FieldByName("DESCRIP").SetAsString("Cut Row");
        t->Post();
    }
    EXPECT_EQ(Entries("TRNUM100"), rows);
    EXPECT_EQ(Entries("TRNAM100"), rows);
    EXPECT_EQ(IndexTotalsWhole(), 2);
    EXPECT_EQ(Entries("TRNUM100"), rows + 1);
    EXPECT_EQ(Entries("TRNAM100"), rows + 1);
    {
        TTableOnTag on(Dm->tTrSum, "TRNUM100");
        EXPECT_TRUE(NtxFindKey(Dm->tTrSum, TCalc::TotalKey("2", "777"), true));
    }
    EXPECT_EQ(IndexTotalsWhole(), 0);   // nothing twice
    // a sale afterwards keeps every row in both indexes
    Line("1", "10.00");
    PayCash("10.00");
    Posting.FinaliseSale(1);
    EXPECT_EQ(Entries("TRNUM100"), Count("TRSUM100.DBF"));
    EXPECT_EQ(Entries("TRNAM100"), Count("TRSUM100.DBF"));
}

}  // namespace
