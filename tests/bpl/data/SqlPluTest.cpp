// The item record: look-ups by number and stock code, the typed getters, the DBF mode,
// and the module's query and statement failures.
#include "ItemCacheFixture.h"
#include "bpl/shell/ZelGlobals.h"

using namespace itemcache;

namespace {

// Gives each test 30 items in the item table and a cache loaded from them. Item 12 carries the odd
// values the getter tests read; the others keep what AddItems gave them.
class SqlPlu : public TItemCacheTest {
protected:
    std::unique_ptr<TDMS> Dms;

    void SetUp() override {
        TItemCacheTest::SetUp();
        AddItems(1, 30);
        // The edits come before the refresh below, so the cache holds them. Price 2 is zero and
        // price 3 is set, which is what the price fall-back needs.
        EditItem(12, {{"PRICE2", "0"}, {"PRICE3", "7.25"}, {"KP2", "T"}, {"ASKPRICE", "T"}, {"STARTDATE", "20250301"},
                      {"COST", "1.2345"}, {"MENU3", "00042"}, {"PRICENAME2", "Large"}, {"ISMSG", "F"},
                      {"CAPTION", "Caf\xE9 cr\xE8me"}, {"NOTES", "Line one\r\nLine two"}});
        Dms = MakeCache();
        Dms->Refresh(false, false);
    }

    // Asks Dms afresh on each call, so it also follows a cache that a test has replaced. Dms must
    // not be empty here.
    TSQL_PLU& Plu() { return Dms->PluRecord(); }
};

// The cases run in order on one record, so the number expected after a miss is that of the last
// hit: from \"999\" on it stays 7. Outer blanks are ignored, but a blank inside the code is not,
// and stock codes match with their case, so \"s7\" finds nothing.
TEST_F(SqlPlu, FindsByNumberThenByStockCodeAndKeepsTheRowOnAMiss) {
    struct TCase {
        const char* code;
        bool found;
        const char* number;   // the loaded row's PLU_NUM, trimmed
    } cases[] = {
        {"12", true, "12"},       {"  12  ", true, "12"}, {"S7", true, "7"},  {" S7", true, "7"},
        {"999", false, "7"},      {"", false, "7"},       {"s7", false, "7"}, {"1 2", false, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Plu().Find(c.code), c.found);
        EXPECT_EQ(Plu().GetPLUNum(), PadL(c.number));
    }
}

TEST_F(SqlPlu, GettersReadTheColumnsTheWayTheSaleEngineNeedsThem) {
    ASSERT_TRUE(Plu().Find("12"));
    EXPECT_EQ(Plu().GetCaption(), "Caf\xE9 cr\xE8me");   // Windows-1252 stays as it is
    EXPECT_EQ(Plu().GetNotes(), "Line one\r\nLine two");
    EXPECT_EQ(Plu().GetFieldText(0), "S12");
    EXPECT_TRUE(Plu().GetAllowDiscount());
    EXPECT_TRUE(Plu().GetAskPrice());
    EXPECT_FALSE(Plu().GetWeighItem());
    EXPECT_FALSE(Plu().GetPrintDesc());   // a blank logical field reads false, as in the table
    // The first argument picks the number at the end of the column name: index 2 reads KP2, which
    // was set to T, and index 3 reads its neighbour, which was not.
    EXPECT_TRUE(Plu().GetIndexedFieldBool(2, 25));
    EXPECT_FALSE(Plu().GetIndexedFieldBool(3, 25));
    EXPECT_FALSE(Plu().GetFieldBool(4));
    EXPECT_EQ(Plu().GetStartDate(), EncodeDate(2025, 3, 1));
    // A date that was not filled in reads as the zero TDateTime and raises nothing.
    EXPECT_EQ(Plu().GetEndDate(), TDateTime());
    EXPECT_EQ(Plu().GetCost(), Currency::Parse("1.2345"));
    // Read as text, so the leading zeros stay.
    EXPECT_EQ(Plu().GetIndexedFieldText(3, 22), "00042");
    EXPECT_EQ(Plu().GetIndexedFieldText(2, 5), "Large");
    EXPECT_EQ(Plu().GetFieldInteger(17), 12 % 5 + 1);
    EXPECT_EQ(Plu().GetFieldInteger(21), 1);
    EXPECT_EQ(Plu().GetFieldCurrency(6), Currency::Parse("12.50"));
    EXPECT_EQ(Plu().GetStringField("Store"), "100");

    // Price at or below: 3 has its own; 2 is zero and falls to 1; above 6 reads 6 down.
    EXPECT_EQ(Plu().GetPriceAtOrBelow(3), Currency::Parse("7.25"));
    EXPECT_EQ(Plu().GetPriceAtOrBelow(2), Currency::Parse("12.50"));
    // Levels 5 and 4 hold no price for this item, so the search goes down to level 3 and its 7.25.
    EXPECT_EQ(Plu().GetPriceAtOrBelow(5), Currency::Parse("7.25"));
    // There is no level 0 and nothing below it, so the result is zero.
    EXPECT_EQ(Plu().GetPriceAtOrBelow(0), Currency());
    // With price 1 zero as well, the search from level 2 runs out and gives zero. The item is
    // found again because the record holds the row as it was read.
    Dms->ExecSQL("update PLU_Item set Price1 = 0 where StockCode = 'S12'");
    ASSERT_TRUE(Plu().Find("12"));
    EXPECT_EQ(Plu().GetPriceAtOrBelow(2), Currency());
}

// Each find reads its own row, whichever columns the one before was asked for; a column
// the cache gains is found from the next find on; the whole row reads as its getters do.
TEST_F(SqlPlu, EachFindReadsItsOwnRowAndANewColumnIsFound) {
    ASSERT_TRUE(Plu().Find("12"));
    EXPECT_EQ(Plu().GetStringField("Price3"), "7.25");
    ASSERT_TRUE(Plu().Find("7"));
    EXPECT_EQ(Plu().GetStringField("KP2"), "False");
    EXPECT_EQ(Plu().GetStringField("Price3"), "0");
    ASSERT_TRUE(Plu().Find("12"));
    EXPECT_EQ(Plu().GetStringField("KP2"), "True");
    // Row() lists name and text pairs in column order; GroupID is the sixth.
    EXPECT_EQ(Plu().GetStringField("GroupID"), Plu().Row()[5].second);
    size_t asked = 0;
    // Counts the columns whose getter agrees with the row text; the sum must reach the number of
    // columns.
    for (const auto& [name, text] : Plu().Row()) asked += text == Plu().GetStringField(name);
    EXPECT_EQ(asked, Plu().Row().size());
    EXPECT_THROW(Plu().GetStringField("Flavour"), EZelSQLError);
    // SQLite gives rows that already exist the default of an added column, and it does not pad
    // char(10), so the text is plain \"Mint\".
    Dms->ExecSQL("alter table PLU_Item add column Flavour char(10) default 'Mint'");
    ASSERT_TRUE(Plu().Find("12"));
    EXPECT_EQ(Plu().GetStringField("flavour"), "Mint");
    EXPECT_EQ(Plu().GetStringField("Price3"), "7.25");
}

TEST_F(SqlPlu, TextsReadAsBooleansAndNumbers) {
    // Booleans of the row text, and the getters by id that read 0 / false for bad text,
    // over a row read before.
    ASSERT_TRUE(Plu().Find("12"));
    // SetRow replaces the row that Find loaded. Item 12 has ISMSG off, so the True read below can
    // only come from the new row.
    Plu().SetRow({{"IsMsg", "True"}, {"NEGITEM", "0"}, {"AskPLevel", ""}, {"NoSurch", "False"}, {"Price1", "abc"},
                  {"Stubs", "x"}, {"Cost", "abc"}, {"QtyPerSale", "2.5"}});
    EXPECT_TRUE(Plu().GetBooleanField("IsMsg"));
    EXPECT_FALSE(Plu().GetBooleanField("NEGITEM"));
    EXPECT_FALSE(Plu().GetBooleanField("AskPLevel"));
    EXPECT_FALSE(Plu().GetBooleanField("NoSurch"));
    EXPECT_TRUE(Plu().GetFieldBool(4));
    EXPECT_FALSE(Plu().GetFieldBool(31));
    EXPECT_EQ(Plu().GetFieldCurrency(6), Currency());
    EXPECT_EQ(Plu().GetFieldInteger(29), 0);
    // The named getters are strict where those by id are not: the same \"abc\" that reads as zero
    // by id raises EConvertError here.
    EXPECT_THROW(Plu().GetCost(), EConvertError);
    EXPECT_DOUBLE_EQ(Plu().GetFloatField("QtyPerSale"), 2.5);
    EXPECT_THROW(Plu().GetFloatField("Price1"), EConvertError);
}

TEST_F(SqlPlu, AnUnknownColumnRaisesWithTheKnownOnes) {
    ASSERT_TRUE(Plu().Find("1"));
    try {
        // The message is checked as well as the type, hence the try block; FAIL reports a call
        // that returns without raising.
        Plu().GetStringField("Flavour");
        FAIL() << "no error";
    } catch (const EZelSQLError& e) {
        std::string m = e.what();
        // The message gives the number of columns and lists them in table order, so a change to
        // the columns of PLU_Item changes this text too.
        EXPECT_NE(m.find("PLU_Item does not have field Flavour\r\nKnown fields are (81) LastUpdate, PStatus, PLU_NUM"),
                  std::string::npos)
            << m;
    }
    EXPECT_EQ(Plu().GetStringField("plu_num"), PadL("1"));   // names ignore case
}

TEST_F(SqlPlu, TheDbfModeReadsTheItemTable) {
    Config().Debug.NoPluCache = true;
    // The edit comes after the refresh in SetUp, so only a read of the item table itself can
    // return this caption.
    EditItem(5, {{"CAPTION", "Only in the table"}});   // the cache still has "Item 5"
    ASSERT_TRUE(Plu().Find("5"));
    EXPECT_EQ(Plu().GetCaption(), "Only in the table");
    EXPECT_EQ(Plu().GetIndexedFieldCurrency(1, 23), Currency::Parse("5.50"));
    EXPECT_TRUE(Plu().GetAllowDiscount());
    ASSERT_TRUE(Plu().Find("S9"));
    EXPECT_EQ(Plu().GetFieldText(0), "S9");
    EXPECT_FALSE(Plu().Find("404"));
    // In this mode an unknown column raises EZelGeneralError, where the cached record raises
    // EZelSQLError.
    EXPECT_THROW(Plu().GetStringField("Flavour"), EZelGeneralError);
}

TEST_F(SqlPlu, FailedStatementsFollowTheOperatorsChoice) {
    const std::string bad = "update NoSuchTable set x = 1";
    EXPECT_THROW(Dms->ExecSQL(bad), EZelSQLError);   // no one to ask
    ASSERT_FALSE(Log.empty());
    // rfind from position 0 tests that the log line begins with this text; what follows it is left
    // open.
    EXPECT_EQ(Log.back().rfind("Error executing sql " + bad, 0), 0u) << Log.back();

    std::string asked;
    // The number the handler returns decides what ExecSQL does: 3 goes on as if nothing had
    // failed, 2 synchronises and raises EAbort, 1 asks the hub to terminate and raises EAbort.
    int choice = 3, synchronised = 0;
    Dms->OnSqlFailed = [&](const std::string& text, const std::string& caption) {
        asked = caption + ": " + text;
        return choice;
    };
    Dms->OnSynchronise = [&] { ++synchronised; };
    EXPECT_NO_THROW(Dms->ExecSQL(bad));   // Ignore
    EXPECT_EQ(asked,
              "Sorry: Local database request failed. Details have been saved to statusXXX.txt. Please contact your "
              "administrator.");
    choice = 2;
    EXPECT_THROW(Dms->ExecSQL(bad), EAbort);
    // Still 1 after two failures, so the ignored one did not synchronise.
    EXPECT_EQ(synchronised, 1);

    int terminated = 0;
    TPosGlobals hub;
    // The global points at a local object and must be cleared again before that object goes out of
    // scope.
    PosGlobals = &hub;
    hub.OnTerminate = [&] { ++terminated; };
    choice = 1;
    EXPECT_THROW(Dms->ExecSQL(bad), EAbort);
    PosGlobals = nullptr;
    EXPECT_EQ(terminated, 1);
}

TEST_F(SqlPlu, AFailedQueryAsksForARewriteAtTheNextStart) {
    EXPECT_FALSE(Config().Debug.SqliteError);
    try {
        // A failed query raises and also sets Debug.SqliteError, which the next cache reads when
        // it is made.
        Dms->OpenQuery(Dms->Qry, "select x from nowhere");
        FAIL() << "no error";
    } catch (const EZelSQLError& e) {
        EXPECT_STREQ(e.what(),
                     "SQL query failed: \"select x from nowhere\". Error message: \"no such table: nowhere\".");
    }
    EXPECT_TRUE(Config().Debug.SqliteError);
    // The old cache is let go before a new one is made, as after a restart.
    Dms.reset();

    std::vector<std::string> asked;
    PlainDialogs().Confirm = [&](const std::string& text, const std::string&) {
        asked.push_back(text);
        return true;   // rewrite
    };
    Dms = MakeCache();
    // The Confirm handler refers to the local list, so it must not stay installed after the test.
    ResetPlainDialogs();
    EXPECT_EQ(asked, std::vector<std::string>{"There was an error working with local sqlite DB. Do you want to rewrite it?"});
    EXPECT_FALSE(Config().Debug.SqliteError);
    EXPECT_FALSE(Dms->TableExists("PLU_Item"));   // deleted: the next refresh loads it again
    // The table is gone, so this refresh has to bring in all 30 items.
    Dms->Refresh(true, false);
    EXPECT_EQ(Rows(*Dms), 30);
}

TEST_F(SqlPlu, ParametersAreBoundNeverSpliced) {
    Dms->Qry.SetSQL("select Caption from PLU_Item where Caption like :word");
    // Spliced into the statement, the quote would end the pattern and \"or 1=1\" would match each
    // row. Bound, it is an ordinary pattern that fits no caption.
    Dms->Qry.ParamByName("word", std::string("%' or 1=1 --"));
    Dms->OpenQuery(Dms->Qry, "select Caption from PLU_Item where Caption like :word");
    EXPECT_TRUE(Dms->Qry.Eof());
    Dms->Qry.Close();
    // A query must be closed before it is opened again; the second open raises, and the Close
    // below makes QCount usable.
    EXPECT_THROW(Dms->OpenQuery(Dms->QCount, "select 1"); Dms->OpenQuery(Dms->QCount, "select 2"), EAssertionFailed);
    Dms->QCount.Close();
    EXPECT_EQ(Dms->CountRows("select * from PLU_Item where DeptID = 3"), 6);
    EXPECT_TRUE(Dms->TableExists("plu_item"));
    // The name is compared as a whole, so a quote in it cannot widen the condition.
    EXPECT_FALSE(Dms->TableExists("plu_item' or '1'='1"));
}

TEST_F(SqlPlu, ExportLinesAndTheQuickItem) {
    Dms->OnGetExportStoreId = [] { return std::string("ST9"); };
    std::vector<std::string> quick;
    Dms->OnAddQuickPLU = [&](const std::string& n, Currency p) { quick.push_back(n + "=" + p.ToString(2)); };
    Dms->AddQuickPLU("DELIVERY", Currency::Parse("7.50"));
    EXPECT_EQ(quick, std::vector<std::string>{"DELIVERY=7.50"});
    ASSERT_TRUE(Plu().Find("DELIVERY"));
    EXPECT_EQ(Plu().GetCaption(), PadL("DELIVERY"));
    EXPECT_EQ(Plu().GetIndexedFieldCurrency(1, 23), Currency::Parse("7.5"));

    std::vector<std::string> lines = {"stale"};
    Dms->GetItemExportLines(lines);
    // The 30 items and the quick one; the \"stale\" line is gone, so the list is replaced and not
    // added to.
    ASSERT_EQ(lines.size(), 31u);
    // The last field is the store id that OnGetExportStoreId returned.
    EXPECT_EQ(lines[0], "27,Item 1," + PadL("1") + ",1.5,0,0,0,0,0,2,2,0,ST9");

    // A local addition does not move the mark of the next change-stamp refresh.
    EditItem(3, {{"CAPTION", "Changed 3"}, {"LASTCHANGE", Stamp(100)}});
    Dms->Refresh(true, false);
    ASSERT_TRUE(Plu().Find("3"));
    EXPECT_EQ(Plu().GetCaption(), "Changed 3");
}

TEST(ChangeStamps, TurnIntoDateTimesAndBack) {
    EXPECT_EQ(ChangeStampToDateTime(2025123100000), EncodeDate(2025, 12, 31));
    // A stamp is the date as yyyymmdd followed by five digits of seconds since midnight: 13 * 3600
    // + 14 * 60 + 15 = 47655.
    EXPECT_EQ(DateTimeToChangeStamp(EncodeDateTime(2025, 1, 2, 13, 14, 15)), 2025010247655);
    EXPECT_EQ(SqlDateTimeText(ChangeStampToDateTime(2025010247655)), "2025-01-02 13:14:15.000");
    EXPECT_EQ(SqlTextToDateTime("2025-01-02 13:14:15.000"), ChangeStampToDateTime(2025010247655));
    // Zero, a negative number, month 13 and second 86400, one past the last of a day, all give the
    // zero date.
    for (int64_t bad : {int64_t(0), int64_t(-5), int64_t(2025133100000), int64_t(2025013186400)})
        EXPECT_EQ(ChangeStampToDateTime(bad), TDateTime()) << bad;
    EXPECT_EQ(SqlTextToDateTime("yesterday"), TDateTime());
    EXPECT_EQ(PadPluNum(" 42 "), PadL("42"));
    // A number longer than the column is returned whole, not cut.
    EXPECT_EQ(PadPluNum("12345678901234567"), "12345678901234567");
}

}  // namespace

// Column names match whatever the case of their letters, and nothing else: the neighbours
// of the letters in the code table differ by the same bit as the cases do.
TEST(SqlNames, MatchOnlyLettersWithoutRegardToCase) {
    struct TCase {
        const char *A, *B;
        bool Same;
    };
    // @ and `, [ and {, ^ and ~ lie 0x20 apart just as A and a do, so folding by that bit alone
    // would wrongly match them. The accented pair lies 0x20 apart too and stays different, since
    // only the letters A to Z are folded.
    const TCase cases[] = {
        {"Price1", "PRICE1", true},   {"plu_num", "PLU_NUM", true}, {"Kp3_Symp", "kp3_symp", true},
        {"Price1", "Price2", false},  {"PRICE", "PRICE1", false},   {"A@", "A`", false},
        {"X[", "X{", false},          {"Z^", "Z~", false},          {"", "", true},
        {"\xc9T", "\xe9T", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        EXPECT_EQ(SameSqlName(c.A, c.B), c.Same);
        // Asked both ways round, as the answer must not depend on the order of the names.
        EXPECT_EQ(SameSqlName(c.B, c.A), c.Same);
    }
}
