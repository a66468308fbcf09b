// Lists, clerk loading, keys, ranges, nearest seeks and money fields of the data module
// on a store made by mkstore.
#include "DataFixture.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/settings/ZelStore.h"

namespace {

// The store made by mkstore already holds departments, groups, clerks and items, so expected lists
// mix those with the rows a test adds.
struct DataLookup : TDataFixture {
    void SetUp() override {
        TDataFixture::SetUp();
        MakeStore();
        OpenModule();
        dm->OnGetStoreNumber = [] { return std::string("100"); };
    }
    // The number is stored as given, so the caller pads it to the width the key needs.
    void AddTotalsRow(const std::string& categ, const std::string& numbr, const std::string& descrip) {
        dm->AppendRecord(dm->tTrSum, {"CATEG", "NUMBR", "DESCRIP"}, {categ, numbr, descrip});
    }
};

// The two lists treat bad numbers differently: department "X" is kept as number 0, while the
// groups numbered -1 and "Y" are left out. Each call replaces what the list held before, so one
// vector serves all three.
TEST_F(DataLookup, DepartmentAndGroupListsInNameOrder) {
    AddTotalsRow("1", " 12", "Bakery");
    AddTotalsRow("1", "X", "Odd");
    AddTotalsRow("8", "   -1", "Hidden");
    AddTotalsRow("8", "Y", "Broken");
    std::vector<std::string> list, numbers;
    dm->AddDepartmentPairs(list);
    EXPECT_EQ(list, (std::vector<std::string>{"12=Bakery", "1=Coffee", "2=Drinks", "3=Food", "0=Odd"}));
    dm->AddDepartments(list, &numbers);
    EXPECT_EQ(list.front(), "Bakery");
    EXPECT_EQ(numbers.front(), "12");
    dm->AddGroupPairs(list);
    EXPECT_EQ(list, (std::vector<std::string>{"1=Cafe", "2=Kitchen"}));
    EXPECT_EQ(dm->tTrSum.IndexName, "TRNUM100") << "the tag is restored";
    EXPECT_FALSE(dm->tTrSum.Active());
    // The list calls switch the index and open the table themselves, so they refuse one that the
    // caller has open.
    dm->tTrSum.Open();
    EXPECT_THROW(dm->AddGroupPairs(list), EZelGeneralError);
    dm->tTrSum.Close();
}

TEST_F(DataLookup, ClerkListsAndOfferNames) {
    dm->RefreshClerks();
    EXPECT_EQ(dm->Clerks, (std::vector<std::string>{"1=Manager", "2=Sam"}));
    // Clerk number 0 is expected to be left out of the list.
    AddTotalsRow("5", "    0", "Nobody");
    std::vector<std::string> list, active;
    dm->FillClerkList(list, &active);
    // Here the numbers keep their five-character padding, while dm->Clerks holds them trimmed. The
    // active list runs parallel to this one.
    EXPECT_EQ(list, (std::vector<std::string>{"    1=Manager", "    2=Sam"}));
    EXPECT_EQ(active, (std::vector<std::string>{"1", "1"}));
    dm->AppendRecord(dm->tOfferNames, {"STORE", "MIXID", "OFFERNAME"}, {"100", " 7", "Two for one "});
    dm->AppendRecord(dm->tOfferNames, {"STORE", "MIXID", "OFFERNAME"}, {"205", "8", "Elsewhere"});
    // AddOfferNamePairs relies on the caller's filter to pick the store; that is what keeps the
    // offer of store 205 out.
    dm->tOfferNames.SetFilterText("STORE=" + TDM::Quote("100"));
    dm->tOfferNames.SetFiltered(true);
    dm->AddOfferNamePairs(list);
    EXPECT_EQ(list, (std::vector<std::string>{"7=Two for one"}));
}

// Rights strings are padded as the stored group rows expect.
TEST_F(DataLookup, ClerkDrawerAndRightsFromTheGroupRow) {
    // The P columns come back as clerk data: P1 the group, P4 the drawer, P8 the hand, P10 the
    // wrist band. The code is P9 filled to its 16 characters with P5 behind it, hence two blanks
    // before "AB".
    dm->AppendRecord(dm->tTrSum, {"CATEG", "NUMBR", "DESCRIP", "P1", "P4", "P9", "P5", "P8", "P10", "ACTIVE"},
                     {"5", "    9", "Pat", "3", "COM2", "12345678901234", "AB", "T", "77", true});
    dm->AppendRecord(dm->tTrSum, {"CATEG", "NUMBR", "DESCRIP", "P1", "P10"}, {"5", "   10", "Lee", "4", "x"});
    dm->AppendRecord(dm->tClerkGrp, {"STORE", "NUMBER", "OPTIONS", "REPORTS", "DISCOUNTS", "MAXDISC"},
                     {"100", 3, "1", "01", "0", Currency::FromRaw(125000)});
    dm->AppendRecord(dm->tClerkGrp, {"STORE", "NUMBER", "OPTIONS"}, {"205", 4, "1"});   // another store's group
    dm->tClerkGrp.SetFilterText("STORE=" + TDM::Quote("100"));
    dm->tClerkGrp.SetFiltered(true);

    TClerkInfo info;
    // Blanks around the number asked for do not matter, although the stored key is "    9".
    ASSERT_TRUE(dm->GetClerkDrawer(" 9 ", info, true));
    EXPECT_TRUE(info.Active);
    EXPECT_EQ(info.Group, 3);
    EXPECT_EQ(info.Drawer, "COM2");
    EXPECT_EQ(info.Code, "12345678901234  AB");
    EXPECT_TRUE(info.RightHanded);
    EXPECT_EQ(info.WristBand, 77);
    // The stored "0" is filled up with ones to ten places, so only the first discount is off.
    EXPECT_EQ(info.Discounts, "0111111111");
    EXPECT_EQ(info.Options, PadClerkOptions("1"));
    EXPECT_EQ(info.Reports, PadClerkReports("01"));
    EXPECT_EQ(info.MaxDisc, Currency::FromRaw(125000));

    TClerkInfo lee;
    ASSERT_TRUE(dm->GetClerkDrawer("10", lee, false));
    // A wrist band that is not a number reads as -1.
    EXPECT_EQ(lee.WristBand, -1);
    EXPECT_EQ(lee.Group, 4);
    EXPECT_EQ(lee.Options, kDefaultClerkOptions) << "no group row of this store: the defaults";
    EXPECT_EQ(lee.Drawer, "");

    TClerkInfo nobody;
    // For an unknown clerk the call returns false and leaves the drawer as it was, yet still fills
    // in the default rights, so the record does not come back wholly untouched.
    nobody.Drawer = "kept";
    EXPECT_FALSE(dm->GetClerkDrawer("99", nobody, false));
    EXPECT_EQ(nobody.Drawer, "kept");
    EXPECT_EQ(nobody.Reports, kDefaultClerkReports);
}

TEST_F(DataLookup, ClerkWithoutDrawerGetsTheStoreDrawer) {
    TDBFIni::CreateSettingsTable(JoinPath(TerminalDir(), "TovrinL.dbf"));
    TLIni terminal;
    terminal.SetFileName(JoinPath(TerminalDir(), "TovrinL.INI"));
    LIni = &terminal;
    TStore store;
    Store = &store;
    store.SetDrawerPort("LPT1");
    // The store's drawer stands in only outside command-line mode; with the mode on, the second
    // call leaves the drawer empty.
    hub->CommandLineMode = false;
    TClerkInfo info;
    EXPECT_TRUE(dm->GetClerkDrawer("2", info, true));
    EXPECT_EQ(info.Drawer, "LPT1");
    TClerkInfo again;
    hub->CommandLineMode = true;
    EXPECT_TRUE(dm->GetClerkDrawer("2", again, true));
    EXPECT_EQ(again.Drawer, "");
    // Both globals point at locals of this test and must be cleared before those go out of scope.
    Store = nullptr;
    LIni = nullptr;
}

TEST_F(DataLookup, KeysIndexesAndRanges) {
    TDMTable& t = dm->tPLU_;
    t.Open();
    EXPECT_EQ(dm->GetIndexName(t), "PLNML100");
    dm->SetIndexName(t, "PLNUM100");
    EXPECT_EQ(dm->GetIndexName(t), "PLNUM100");
    // Item numbers are right-aligned in 16 characters, so a search key needs the same padding: 15
    // blanks and "7".
    EXPECT_TRUE(dm->FindKey(t, std::string(15, ' ') + "7", true));
    EXPECT_EQ(t.FieldByName("CAPTION").AsString(), "Lemonade");
    EXPECT_FALSE(dm->FindKey(t, std::string(15, ' ') + "X", true));
    // Both ends belong to the range: 12 to 14 gives three rows.
    EXPECT_TRUE(dm->SetRange(t, std::string(14, ' ') + "12", std::string(14, ' ') + "14"));
    int n = 0;
    for (; !t.Eof(); t.Next()) ++n;
    EXPECT_EQ(n, 3);
    t.Close();
    dm->SetIndexName(t, "PLNML100");
    EXPECT_EQ(TDM::Quote("a\"b"), "'a\"b'");
}

TEST_F(DataLookup, ExactCountHonoursTheFilter) {
    TDMTable& t = dm->tTrSum;
    t.SetFilterText("CATEG=\"5\"");
    t.SetFiltered(true);
    t.Open();
    // By default Count ignores the filter and equals the record count; only with exact counting on
    // does it give the two visible rows.
    EXPECT_EQ(t.Count(), t.RecordCount());
    dm->SetExactCount(t, true);
    EXPECT_EQ(t.Count(), 2u);
    t.Close();
    t.SetFiltered(false);
    t.SetFilterText("");
}

TEST_F(DataLookup, SeekNearestOnAnAscendingNumber) {
    TDMTable& t = dm->tNexTrans;
    t.Open();
    t.First();
    // Empties the table so that only the four values below are visible. Packing leaves a blank
    // record, which has to be deleted as well.
    t.Delete();
    t.Close();
    ASSERT_TRUE(dm->SafePack(t));
    t.Open();
    t.First();
    t.Delete();   // SafePack kept one blank record
    for (int v : {1000, 1200, 1400, 1600}) dm->AppendRecord(t, {"TRANS"}, {v});
    // The seek lands on the first value at or above the one wanted: 1201 goes to 1400, and 1700,
    // beyond the last, finds nothing. 1400.7 still finds 1400, so a fraction does not push it on
    // to 1600.
    struct {
        double want;
        bool found;
        int at;
    } cases[] = {{1500, true, 1600}, {1700, false, 0}, {1000, true, 1000}, {999.9, true, 1000},
                 {1400.7, true, 1400}, {1201, true, 1400}, {1, true, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(dm->SeekNearest(t, "TRANS", c.want), c.found) << c.want;
        if (c.found) {
            EXPECT_EQ(t.FieldByName("TRANS").AsInteger(), c.at) << c.want;
        }
    }
    t.Close();
    t.SetFilterText("TRANS>5000");
    t.SetFiltered(true);
    t.Open();
    dm->SetExactCount(t, true);
    EXPECT_FALSE(dm->SeekNearest(t, "TRANS", 1)) << "nothing visible";
    t.Close();
    t.SetFiltered(false);
    t.SetFilterText("");
}

TEST_F(DataLookup, MoneyFieldsAreWrittenOnlyWhenTheyFit) {
    TDbfTable t;
    t.SetDatabaseName(data);
    t.SetTableName("MONEY.DBF");
    t.CreateTable({{"A", 'N', 8, 2, 0}, {"B", 'N', 5, 0, 0}, {"C", 'N', 18, 2, 0}, {"D", 'N', 4, 2, 0}});
    t.Open();
    t.Append();
    // Width counts the point, the decimals and the sign. A is 8 wide with 2 decimals, which leaves
    // 5 places: 99999.99 fits, but a minus takes one, so -9999.99 is the lowest. 99999.999 is
    // refused because it rounds to 100000.00. In C, 15 digits, the point and 2 decimals fill all
    // 18 places.
    struct {
        const char* field;
        const char* value;
        bool stored;
    } cases[] = {
        {"A", "99999.99", true},   {"A", "100000.00", false}, {"A", "-9999.99", true}, {"A", "-10000.00", false},
        {"A", "99999.999", false}, {"B", "99999", true},      {"B", "-9999", true},    {"B", "-10000", false},
        {"C", "123456789012345.5", true},
    };
    for (const auto& c : cases) {
        Currency v;
        ASSERT_TRUE(Currency::TryParse(c.value, v));
        // A known value goes in first, so a refused amount can be seen to leave the field alone.
        t.FieldByName(c.field).SetAsString("1");
        EXPECT_EQ(dm->SetCurrencyField(t, c.field, v), c.stored) << c.field << " " << c.value;
        EXPECT_EQ(t.FieldByName(c.field).AsCurrency(), c.stored ? v.Round(c.field[0] == 'B' ? 0 : 2) : Currency(1))
            << c.field << " " << c.value;
    }
    // Of 4 places the point and decimals take 3 and the sign the last, so the call throws instead
    // of returning false.
    EXPECT_THROW(dm->SetCurrencyField(t, "D", Currency(-1)), ERangeError);   // no whole digit left
    t.Cancel();
    t.Close();
}

TEST_F(DataLookup, AddingBeyondTheCapacityKeepsTheOldValueAndWarns) {
    TDbfTable t;
    t.SetDatabaseName(data);
    t.SetTableName("MONEY.DBF");
    t.CreateTable({{"A", 'N', 8, 2, 0}});
    t.Open();
    t.Append();
    t.FieldByName("A").SetAsString("99000");
    // 99000 + 999 = 99999 still fits. One more makes 100000.00, nine characters for a field of
    // eight, so the old value stays, and the user message and the log both name the amount.
    EXPECT_TRUE(dm->AddCurrencyField(t, "A", Currency(999)));
    EXPECT_EQ(t.FieldByName("A").AsCurrency(), Currency(99999));
    EXPECT_FALSE(dm->AddCurrencyField(t, "A", Currency(1)));
    EXPECT_EQ(t.FieldByName("A").AsCurrency(), Currency(99999));
    EXPECT_TRUE(Said("Warning: The amount 1.00 could not be added to A of MONEY.DBF"));
    EXPECT_NE(BugLog().find("TDM.AddCurrencyField - The amount 1.00"), std::string::npos);
    t.Cancel();
    t.Close();
}

TEST_F(DataLookup, MemoFromLinesAndQuickItems) {
    TDMTable& t = dm->tPLU_;
    // Refused here because the table is not open for editing; the same call succeeds after Edit
    // below.
    EXPECT_THROW(dm->SetBlobFromLines(t, "NOTES", {"a"}), EAssertionFailed);
    dm->AddQuickPLU("            9999", Currency(3));
    t.Open();
    dm->SetIndexName(t, "PLNUM100");
    ASSERT_TRUE(dm->FindKey(t, "            9999", true));
    // A quick item has no name of its own, so its number, padding included, serves as the caption.
    EXPECT_EQ(t.FieldByName("CAPTION").AsString(), "            9999");
    EXPECT_EQ(t.FieldByName("PRICE1").AsCurrency(), Currency(3));
    t.Edit();
    dm->SetBlobFromLines(t, "NOTES", {"one", "two"});
    t.Post();
    // Each line gets a CR LF, the last one too.
    EXPECT_EQ(t.FieldByName("NOTES").AsString(), "one\r\ntwo\r\n");
    t.Close();
    dm->SetIndexName(t, "PLNML100");
}

TEST_F(DataLookup, TimedSaleNames) {
    dm->AppendRecord(dm->tTimeSale, {"NAME"}, {"Pool table"});
    // The old entry shows that the list is replaced, not added to.
    std::vector<std::string> list{"old"};
    dm->GetTimedSaleNames(list);
    EXPECT_EQ(list, (std::vector<std::string>{"Pool table"}));
}

} // namespace
