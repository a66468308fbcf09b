// The remote look-up's copy of the server's debtors merged into the local DEBTORS, read
// back by python3-dbfread: the server's fields arrive, this terminal's unsent balance
// (DLOCBAL) stays, a new debtor is stored the way every seek by account expects.
#include "bpl/accounts/ZelDebtor.h"
#include "bpl/posting/CalcTestStore.h"
#include "dbf/DbfTable.h"

namespace {

class DebtorMerge : public CalcStoreTest {
public:
    // The copy as a server reply rebuilds it: its own fields, accounts as the reply
    // carries them.
    std::unique_ptr<TDbfTable> Copy(const std::vector<std::vector<std::string>>& Rows) {
        const std::string path = Dir.file("copy.dbf");
        TDbfTable::CreateTable(path, {{"ACCOUNTNUM", 'C', 16}, {"TNAME", 'C', 30}, {"CURRENTBAL", 'N', 12, 2},
                                      {"DLOCBAL", 'N', 12, 2}, {"STOPCREDIT", 'L', 1}, {"OTHER", 'C', 5}});
        auto t = std::make_unique<TDbfTable>();
        t->SetDatabaseName(Dir.path());
        t->SetTableName("copy.dbf");
        t->Open();
        for (const auto& r : Rows) {
            t->Append();
            for (size_t i = 0; i < r.size(); ++i) t->Fields(static_cast<int>(i)).SetAsString(r[i]);
            t->Post();
        }
        return t;
    }
    std::string Local() {
        auto run = postest::RunProgram(
            {"/usr/bin/python3", "-c",
             "import dbfread,sys\n"
             "for r in dbfread.DBF(sys.argv[1]):\n"
             " print('%r|%s|%.2f|%.2f|%s' % (r['ACCOUNTNUM'], r['TNAME'].strip(), r['CURRENTBAL'] or 0,"
             " r['DLOCBAL'] or 0, r['STOPCREDIT']))",
             DataDir + "/DEBTORS.DBF"});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return run.out;
    }
};

}  // namespace

TEST_F(DebtorMerge, KeepsWhatThisTerminalHasNotSent) {
    {
        TDMTable& d = Dm->tDebtorsLocal;
        d.Open();
        ASSERT_TRUE(NtxFindKey(d, PadLeft("1001", 16), true));
        d.Edit();
        d.FieldByName("DLOCBAL").SetAsString("7.50");
        d.Post();
        d.Close();
    }
    const std::string before = Local();
    EXPECT_EQ(MergeIntoLocal(*Copy({}), true), 0);
    EXPECT_EQ(Local(), before);

    auto copy = Copy({{"1001", "Acme Renamed", "42.00", "99.00", "T", "x"},
                      {"2002", "Second Ltd", "5.00", "3.00", "F", "y"},
                      {"", "No Account", "1.00", "1.00", "F", "z"}});
    EXPECT_EQ(MergeIntoLocal(*copy, true), 2);
    EXPECT_EQ(copy->RecNo(), 1u);
    EXPECT_FALSE(Dm->tDebtorsLocal.Active());
    EXPECT_EQ(Local(), "'            1001'|Acme Renamed|42.00|7.50|True\n"
                       "'            2002'|Second Ltd|5.00|0.00|False\n");
    // the new debtor is found by its account through the index, as the postings seek it
    TDMTable& d = Dm->tDebtorsLocal;
    d.Open();
    EXPECT_TRUE(NtxFindKey(d, PadLeft("2002", 16), true));
    d.Close();

    // merged again (the copy of a later look-up): nothing is doubled, an open DEBTORS stays open
    d.Open();
    EXPECT_EQ(MergeIntoLocal(*copy, false), 2);
    EXPECT_TRUE(d.Active());
    d.Close();
    EXPECT_EQ(Local(), "'            1001'|Acme Renamed|42.00|7.50|True\n"
                       "'            2002'|Second Ltd|5.00|0.00|False\n");
}
