// The rules of the shared tables: what runs when any code inserts, posts, deletes or
// scrolls their records. One-way notices to the store server are caught at the hub.
#include "DataFixture.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "common/Clock.h"
#include "TestValues.h"

namespace {

// Base for the tests below. A test gets a newly made store, a module opened on it and a clock
// stopped at one moment, so stamps and dates can be compared as exact values. The hub hooks stand
// in for the server and for the person at the screen.
struct DataRules : TDataFixture {
    std::vector<std::string> sent;
    // The reply to a yes/no question. It starts as No, so a delete that asks is refused until a
    // test sets this to true.
    bool answerYes = false;
    void SetUp() override {
        TDataFixture::SetUp();
        MakeStore();
        OpenModule();
        dm->OnGetStoreNumber = [] { return std::string("100"); };
        // Returning true tells the caller that the notice went out, though it is only kept in
        // sent.
        hub->OnTx = [this](const std::string& q, int, bool) {
            sent.push_back(q);
            return true;
        };
        // Questions join the messages as caption, colon, text, which is the form the Said checks
        // below are written in.
        hub->OnMessageYesNo = [this](const std::string& t, const std::string& c) {
            messages.push_back(c + ": " + t);
            return answerYes;
        };
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 9, 30, 15));
    }
    void TearDown() override {
        // The fixed time belongs to TClock and not to this fixture, so without this line it would
        // carry over into tests that run later in the same program.
        TClock::UseRealClock();
        TDataFixture::TearDown();
    }
    // Goes to the item with this number in the item-editing view.
    void ToItem(const std::string& number) {
        // The table must be open already. On success the cursor stays on the item found, ready for
        // Edit or Delete.
        TDMTable& t = dm->tEditPLU;
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("PLU_NUM").AsString() == PadTo16(number)) return;
        // FAIL returns from this helper only. The calling test is marked as failed but runs on,
        // with the cursor at the end of the table.
        FAIL() << "no item " << number;
    }
    // Right-justifies a number in 16 places, as the item table stores it: "3" becomes 15 spaces
    // and a 3. The text must not be longer than 16, since the unsigned subtraction would wrap to a
    // huge length.
    static std::string PadTo16(const std::string& s) { return std::string(16 - s.size(), ' ') + s; }
};

TEST_F(DataRules, ChangeStampIsDateTimesHundredThousandPlusSeconds) {
    // 9:30:15 is 9*3600 + 30*60 + 15 = 34215 seconds, and 20261214 * 100000 is 2026121400000, so
    // the stamp is 2026121434215. Five digits are enough for the seconds, as a day ends at 86399.
    EXPECT_EQ(TDM::ChangeStamp(EncodeDateTime(2026, 12, 14, 9, 30, 15)), 2026121400000LL + 34215);
    EXPECT_EQ(TDM::ChangeStamp(EncodeDate(1000, 1, 1)), 1000010100000LL);
    // just before midnight rounds to the last second of the day, never to 86400
    EXPECT_EQ(TDM::ChangeStamp(TDateTime(EncodeDate(2026, 12, 14).Value + 86399.7 / 86400.0)), 2026121486399LL);
}

TEST_F(DataRules, ItemPostStampsAndNotifiesTheServer) {
    TDMTable& t = dm->tEditPLU;
    t.Open();
    ToItem("3");
    t.Edit();
    t.FieldByName("PRICE1").SetAsString("5.10");
    t.Post();
    EXPECT_EQ(t.FieldByName("LASTCHANGE").AsString(), std::to_string(2026121400000LL + 34215));
    EXPECT_EQ(t.FieldByName("UPDATEFLAG").AsString(), "U");
    // An ASSERT, because the next line reads sent[0] and must not run on an empty list. The size
    // also shows that one post gives one notice.
    ASSERT_EQ(sent.size(), 1u);
    // The notice carries the bare number "3", without the padding that the record itself holds.
    EXPECT_EQ(sent[0], "STORE" + S + "100" + S + "PLU" + S + "ONE" + S + "3");
    t.Close();
}

TEST_F(DataRules, ItemWithoutNumberOrCaptionIsNotSaved) {
    TDMTable& t = dm->tEditPLU;
    t.Open();
    const uint32_t before = t.RecordCount();
    t.Append();
    // A number made up of spaces counts as missing, just like the blank caption further down.
    t.FieldByName("PLU_NUM").SetAsString("   ");
    t.FieldByName("CAPTION").SetAsString("Tea");
    EXPECT_THROW(t.Post(), EAbort);
    EXPECT_TRUE(Said("Enter Valid PLU Number: A Valid PLU number is required before saving the PLU details"));
    // The refused Post leaves the new record in its editing state, so the number can be corrected
    // and Post tried again without another Append.
    t.FieldByName("PLU_NUM").SetAsString("500");
    t.FieldByName("CAPTION").SetAsString(" ");
    EXPECT_THROW(t.Post(), EAbort);
    EXPECT_TRUE(Said("Enter Valid Caption: A Valid Caption is required before saving the PLU details"));
    t.Cancel();
    // Neither refused Post wrote anything, so Cancel brings the count back to what it was, and no
    // notice was sent for the item.
    EXPECT_EQ(t.RecordCount(), before);
    EXPECT_TRUE(sent.empty());
    t.Close();
}

TEST_F(DataRules, ItemDeleteAsksAndWarnsOfMenus) {
    // Item 20 is named only with ITEM_NO "000", which does not count as use in a menu. Its delete
    // therefore gets the plain question, while item 5 gets the menu warning.
    dm->AppendRecord(dm->tTOVNMenu, {"MENU_NO", "ITEM_NO", "PLU_NUM"}, {"00002", "000", "20"});   // a title row
    TDMTable& t = dm->tEditPLU;
    t.Open();
    ToItem("20");
    // With answerYes still false the rule throws EAbort, which stops Delete before the record is
    // touched. That is why item 20 can be found again below.
    EXPECT_THROW(t.Delete(), EAbort);
    EXPECT_TRUE(Said("Are you Sure ?: Are you sure you want to delete the PLU item."));
    ToItem("5");
    EXPECT_THROW(t.Delete(), EAbort);
    EXPECT_TRUE(Said("Warning . . . Are you Sure ?: The PLU to be deleted is used in the menus."));
    answerYes = true;
    ToItem("20");
    t.Delete();
    EXPECT_EQ(sent.back(), "STORE" + S + "100" + S + "PLU" + S + "ONE" + S + "20");
    t.Close();
}

TEST_F(DataRules, BulkChangesSendOneManyNotice) {
    // While notices are off, item posts are only remembered. Switching them on again sends a
    // single MANY notice in place of one ONE notice per item.
    dm->SetPluNotify(false);
    TDMTable& t = dm->tEditPLU;
    t.Open();
    for (const char* n : {"1", "2"}) {
        ToItem(n);
        t.Edit();
        t.FieldByName("PRICE2").SetAsString("1");
        t.Post();
    }
    t.Close();
    EXPECT_TRUE(sent.empty());
    dm->SetPluNotify(true);
    // The second call finds nothing left to report, so it must not add another notice to the one
    // sent by the first.
    dm->SetPluNotify(true);
    EXPECT_EQ(sent, (std::vector<std::string>{"STORE" + S + "100" + S + "PLU" + S + "MANY"}));
}

// Offer ids and group ids share letters: deleting offer "A" must leave group "A" alone,
// even while another terminal holds one of its items.
TEST_F(DataRules, OfferDeleteLeavesEveryGroupsItems) {
    dm->SetPluNotify(false);
    TDMTable& e = dm->tEditPLU;
    e.Open();
    // The values cover the ways a delete could clear too much: "A" equals the offer's id, "AB"
    // merely begins with it, and "2" equals the offer's MIX1.
    for (auto [n, mix] : {std::pair{"1", "A"}, {"2", "A"}, {"3", "AB"}, {"4", "2"}}) {
        ToItem(n);
        e.Edit();
        e.FieldByName("MIXMATCH").SetAsString(mix);
        e.Post();
    }
    e.Close();
    TDbfTable other;   // another terminal editing item 2
    other.SetDatabaseName(data);
    other.SetTableName("PLU__100.DBF");
    other.Open();
    other.GoTo(2);
    // The lock is held right through the delete below. A delete that tried to write to item 2
    // would run into it and could end in the "Offer not deleted" message checked last.
    ASSERT_TRUE(other.TryRLock());
    dm->AppendRecord(dm->tOffers, {"TYPE", "OFFERID", "STORE", "DISC", "MIX1"}, {1, "A", "100", Currency(5), "2"});
    dm->tOffers.Open();
    dm->tOffers.Last();
    dm->tOffers.Delete();
    dm->tOffers.Close();
    other.Close();
    e.Open();
    // Keyed by the item number as stored, padding included, hence the PadTo16 in the lookups.
    std::map<std::string, std::string> mix;
    for (e.First(); !e.Eof(); e.Next()) mix[e.FieldByName("PLU_NUM").AsString()] = e.FieldByName("MIXMATCH").AsString();
    e.Close();
    EXPECT_EQ(mix[PadTo16("1")], "A");
    EXPECT_EQ(mix[PadTo16("2")], "A");
    EXPECT_EQ(mix[PadTo16("3")], "AB");
    EXPECT_EQ(mix[PadTo16("4")], "2");
    EXPECT_FALSE(Said("Offer not deleted"));
}

TEST_F(DataRules, ZeroDayOfWeekDiscountHoldsTheCursorInSetup) {
    // Currency() is zero, so this first offer is the one that breaks the rule. The second, at 5,
    // gives Next somewhere to go.
    dm->AppendRecord(dm->tOffers, {"TYPE", "OFFERID", "DISC"}, {0, "1", Currency()});
    dm->AppendRecord(dm->tOffers, {"TYPE", "OFFERID", "DISC"}, {0, "2", Currency(5)});
    bool inSetup = false;
    dm->OnOffersInSetup = [&] { return inSetup; };
    TDMTable& t = dm->tOffers;
    t.Open();
    t.First();
    t.Next();   // outside the setup page nothing is checked
    t.First();
    inSetup = true;
    // The rule runs before the cursor moves. The exception therefore leaves the table on offer
    // "1", where the person can correct the discount.
    EXPECT_THROW(t.Next(), EAbort);
    EXPECT_TRUE(Said("POS: Day of week disc is set to zero"));
    EXPECT_EQ(t.FieldByName("OFFERID").AsString(), "1");
    t.Close();
}

// Both tables are views of the same TRSUM file, and CATEG tells their rows apart: "1" for a
// department, "8" for a group. A row posted without it would belong to neither view.
TEST_F(DataRules, DepartmentsAndGroupsGetTheirCategoryAndPaddedNumber) {
    TDMTable& d = dm->tDepartment;
    d.Open();
    d.Append();
    d.FieldByName("NUMBR").SetAsString("7");
    d.FieldByName("DESCRIP").SetAsString("Seven");
    d.Post();
    EXPECT_EQ(d.FieldByName("CATEG").AsString(), "1");
    EXPECT_EQ(d.FieldByName("NUMBR").AsString(), "    7");
    d.Close();
    TDMTable& g = dm->tGroup;
    g.Open();
    g.Append();
    // Outer spaces are trimmed before the number is right-justified to five places, so " 12 " is
    // stored as three spaces and 12.
    g.FieldByName("NUMBR").SetAsString(" 12 ");
    g.Post();
    EXPECT_EQ(g.FieldByName("CATEG").AsString(), "8");
    EXPECT_EQ(g.FieldByName("NUMBR").AsString(), "   12");
    g.Close();
}

TEST_F(DataRules, NewClubShopperAndReasonRecords) {
    // The code has to be set before the append, because the rule for a new record copies it into
    // CLUB.
    dm->NewClubCode = "GOLD";
    dm->AppendRecord(dm->tClub, {"CLUBDESC"}, {"Gold club"});
    dm->tClub.Open();
    dm->tClub.GoTo(dm->tClub.RecordCount());   // the record appended, after the store's demo club
    EXPECT_EQ(dm->tClub.FieldByName("CLUB").AsString(), "GOLD");
    dm->tClub.Close();

    dm->NewAccountNum = "            4242";
    TDMTable& t = dm->tTracker;
    t.Open();
    const uint32_t before = t.RecordCount();
    // Append does more here than start a blank record: it stores the customer at once and goes
    // back to Edit. The count rises by one before Post is called.
    t.Append();
    EXPECT_EQ(t.RecordCount(), before + 1) << "the customer exists while the details are typed";
    EXPECT_EQ(t.State(), TDataSetState::Edit);
    t.FieldByName("SURNAME").SetAsString("LEE");
    t.Post();
    EXPECT_EQ(t.FieldByName("ACCOUNTNUM").AsString(), "            4242");
    // SINCE takes the date alone from the fixed clock. With the time left in, it would not equal
    // the plain EncodeDate value.
    EXPECT_EQ(t.FieldByName("SINCE").AsDateTime(), EncodeDate(2026, 12, 14));
    t.Close();

    TDMTable& r = dm->tAutoText;
    // The test never sets CODE itself. A new reason gets the 3 of this filter, which also keeps
    // the record visible in the filtered view after it is posted.
    r.SetFilterText("CODE=3");
    r.SetFiltered(true);
    r.Open();
    r.Append();
    EXPECT_EQ(r.FieldByName("REASON").AsString(), "New reason");
    // Clearing the default text shows that a blank reason is refused. The record stays in editing,
    // so the next text can be posted straight away.
    r.FieldByName("REASON").SetAsString(" ");
    EXPECT_THROW(r.Post(), EAbort);
    EXPECT_TRUE(Said("Sorry: Cannot save IsEmpty message"));
    r.FieldByName("REASON").SetAsString("Broken glass");
    r.Post();
    EXPECT_EQ(r.FieldByName("CODE").AsInteger(), 3);
    r.Close();
    r.SetFiltered(false);
    r.SetFilterText("");
}

TEST_F(DataRules, ShopperNames) {
    TDbfTable t;
    t.SetDatabaseName(data);
    t.SetTableName("SHOPPERS.DBF");
    // A table with just these three fields is enough, since GetShopperName works on the table
    // passed to it and not on one of the module's own.
    t.CreateTable({{"FIRSTNAME", 'C', 20, 0, 0}, {"SURNAME", 'C', 20, 0, 0}, {"FIRSTNAME2", 'C', 20, 0, 0}});
    t.Open();
    struct {
        // With a second first name the result is both first names and no surname: "ANN, BOB".
        // Otherwise it is first name and surname, with no stray space when one of them is empty.
        const char *first, *sur, *second, *want;
        bool extra;
    } cases[] = {{"ANN", "LEE", "BOB", "ANN, BOB", true}, {"ANN", "LEE", "", "ANN LEE", false},
                 {"", "LEE", "", "LEE", false},          {"ANN", "", "", "ANN", false}};
    for (const auto& c : cases) {
        t.Append();
        t.FieldByName("FIRSTNAME").SetAsString(c.first);
        t.FieldByName("SURNAME").SetAsString(c.sur);
        t.FieldByName("FIRSTNAME2").SetAsString(c.second);
        t.Post();
        std::string name;
        // Starts as the opposite of the expected value, so a call that forgot to set the flag
        // would fail the check.
        bool extra = !c.extra;
        dm->GetShopperName(t, &extra, name);
        EXPECT_EQ(name, c.want);
        EXPECT_EQ(extra, c.extra);
    }
    t.Close();
}

TEST_F(DataRules, SurchargeMaskTable) {
    struct {
        const char* mask;
        const char* store;
        bool match;
    } cases[] = {{"10?", "105", true}, {"10?", "115", false}, {"???", "205", true}, {"100", "100", true},
                 {"100", "101", false}, {"??", "100", false}, {"?0?", "205", true}, {"", "100", false}};
    for (const auto& c : cases) EXPECT_EQ(TDM::SurchargeMaskMatches(c.mask, c.store), c.match) << c.mask << " " << c.store;
    EXPECT_THROW(dm->tSurchargeSTOREValidate("10"), EAbort);
    EXPECT_TRUE(Said("Please enter store mask: Store must be 3 chracters long, eg"));
    // Spaces around the mask are dropped before the check, so this is judged as "10?". A space
    // inside, as in "1 0" below, is still refused.
    EXPECT_NO_THROW(dm->tSurchargeSTOREValidate(" 10? "));
    for (const char* bad : {"abc", "ab?", "1 0", "10*", "1000"}) {
        EXPECT_FALSE(TDM::SurchargeMaskValid(bad)) << bad;
        EXPECT_THROW(dm->tSurchargeSTOREValidate(bad), EAbort) << bad;
    }
    for (const char* good : {"???", "10?", "100", "?0?"}) EXPECT_TRUE(TDM::SurchargeMaskValid(good)) << good;
}

TEST_F(DataRules, TodaysSurchargeIsTheFirstMatchingRow) {
    TDMTable& s = dm->tSurcharge;
    s.Open();
    // A new row starts with the mask for every store and with today's date. Cancel then drops it,
    // so it cannot match in the search below.
    s.Append();
    EXPECT_EQ(s.FieldByName("STORE").AsString(), "???");
    EXPECT_EQ(s.FieldByName("DATE").AsDateTime(), EncodeDate(2026, 12, 14));
    s.Cancel();
    s.Close();
    const TDateTime today = EncodeDate(2026, 12, 14);
    // For store 100 on 14 December the first row fails on its mask and the second on its date. The
    // third matches and gives -10 and level 2. The fourth would match as well but comes later, so
    // its 50 must not be used.
    dm->AppendRecord(s, {"STORE", "DATE", "PERC", "P_LEV"}, {"2??", today, Currency(20), 3});
    dm->AppendRecord(s, {"STORE", "DATE", "PERC", "P_LEV"}, {"1??", EncodeDate(2026, 12, 13), Currency(30), 4});
    dm->AppendRecord(s, {"STORE", "DATE", "PERC", "P_LEV"}, {"10?", today, Currency(-10), 2});
    dm->AppendRecord(s, {"STORE", "DATE", "PERC", "P_LEV"}, {"???", today, Currency(50), 5});
    dm->LoadSurcharge();
    ASSERT_TRUE(hub->SurchargeInfo);
    EXPECT_EQ(hub->SurchargeInfo->Percent, Currency(-10));
    EXPECT_EQ(hub->SurchargeInfo->PriceLevel, 2);
    hub->AreaName = "Bar";
    // The switch is read from the section named after the current area. Loading again must replace
    // the -10 found before with no surcharge and price level 1, not keep the old values.
    Ini->WriteBool("Area.Bar", "NoSurcharge", true);
    dm->LoadSurcharge();
    EXPECT_EQ(hub->SurchargeInfo->Percent, Currency());
    EXPECT_EQ(hub->SurchargeInfo->PriceLevel, 1);
}

TEST_F(DataRules, DebtorWithABalanceIsNotDeleted) {
    TDMTable& d = dm->tDebtorsLocal;
    d.Open();
    d.First();
    d.Edit();
    d.FieldByName("CURRENTBAL").SetAsString("12.50");
    d.Post();
    // The record has to be posted first, as the rule looks at the balance when Delete is called.
    // The refusal comes before the record is marked as deleted.
    EXPECT_THROW(d.Delete(), EAbort);
    EXPECT_TRUE(Said("Error: Can't delete a debtor that has a current balance"));
    EXPECT_FALSE(d.Deleted());
    d.Close();
}

TEST_F(DataRules, SalesHeaderGetsTheClerksDrawerAndBothGoToTheExport) {
    std::vector<std::string> exported;
    dm->OnClerkDrawer = [] { return std::string("COM3"); };
    dm->OnAppendBiTransaction = [&](TDbfTable& t) { exported.push_back("head " + t.FieldByName("NUMBER").AsString()); };
    dm->OnAppendBiDetail = [&](TDbfTable& t) { exported.push_back("line " + t.FieldByName("TRSNUM").AsString()); };
    // Sale 11 has no drawer and gets COM3 from the clerk. Sale 12 brings its own LPT2 and keeps
    // it. Sale 13, added while the running totals are open, stays blank.
    dm->AppendRecord(dm->tPosHead, {"NUMBER"}, {"11"});
    dm->AppendRecord(dm->tPosHead, {"NUMBER", "DRAWER"}, {"12", "LPT2"});
    dm->AppendRecord(dm->tPosLine, {"TRSNUM"}, {"11"});
    dm->tTrSum.Open();   // posting has the running totals open: the drawer is left alone
    dm->AppendRecord(dm->tPosHead, {"NUMBER"}, {"13"});
    dm->tTrSum.Close();
    EXPECT_EQ(exported, (std::vector<std::string>{"head 11", "head 12", "line 11", "head 13"}));
    dm->tPosHead.Open();
    std::vector<std::string> drawers;
    for (dm->tPosHead.First(); !dm->tPosHead.Eof(); dm->tPosHead.Next())
        drawers.push_back(dm->tPosHead.FieldByName("DRAWER").AsString());
    dm->tPosHead.Close();
    // Guards the end() - 3 below, which would point before the start of a shorter list. Only the
    // last three are compared, so sales already in the store do not matter.
    ASSERT_GE(drawers.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(drawers.end() - 3, drawers.end()), (std::vector<std::string>{"COM3", "LPT2", ""}));
}

TEST_F(DataRules, SubItemOnHandFollowsSalesAndRefunds) {
    dm->AppendRecord(dm->tPluSub, {"PLUNUM", "ID", "ONHAND"}, {PadTo16("5"), 1, Currency(10)});
    dm->AppendRecord(dm->tPluSub, {"PLUNUM", "ID", "ONHAND"}, {PadTo16("5'"), 2, Currency(10)});
    dm->tPluSub.SetFilterText("ID>0");
    dm->UpdatePluSubOnHand("5", 1, Currency(3));   // fashion off: nothing
    // Setting 126 switches the sub-item count on. The same call had no effect one line earlier, so
    // only this second one takes 3 away.
    Ini->WriteBoolSetting(126, true);
    dm->UpdatePluSubOnHand("5", 1, Currency(3));
    dm->UpdatePluSubOnHand("5", 0, Currency(3));   // no sub-item
    // A refund turns the direction round. Item 1 went from 10 to 7 by the sale, and item 2 goes
    // from 10 to 12.
    hub->SetRefund(true);
    dm->UpdatePluSubOnHand("5'", 2, Currency(2));   // a quote in the item number stays text
    EXPECT_EQ(dm->tPluSub.FilterText(), "ID>0") << "the shared view keeps its filter";
    dm->tPluSub.Open();
    dm->tPluSub.First();
    EXPECT_EQ(dm->tPluSub.FieldByName("ONHAND").AsCurrency(), Currency(7));
    dm->tPluSub.Next();
    EXPECT_EQ(dm->tPluSub.FieldByName("ONHAND").AsCurrency(), Currency(12));
    dm->tPluSub.Close();
}

TEST_F(DataRules, SubItemDeleteAsks) {
    dm->AppendRecord(dm->tPluSub, {"PLUNUM", "ID"}, {PadTo16("5"), 1});
    dm->tPluSub.Open();
    dm->tPluSub.First();
    EXPECT_THROW(dm->tPluSub.Delete(), EAbort);
    EXPECT_TRUE(Said("Are you Sure ?: Are you sure you want to delete this item."));
    dm->tPluSub.Close();
}

} // namespace
