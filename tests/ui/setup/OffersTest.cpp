// The offers editor on a terminal started through the program's wiring on an mkstore
// store, docked in the setup navigator; what it writes is read back by dbfread, what it
// tells the terminals is read from the store peer's request log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "../shell/TerminalFixture.h"
#include "../accounts/DropElsewhere.h"
#include "../shell/UiDriver.h"
#include "SetupFixture.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/data/ZelData.h"
#include "dbf/DbfTable.h"
#include "ui/setup/Offers.h"
#include "ui/setup/Setup.h"
#include "TestValues.h"

namespace {

std::vector<std::string> ReadOfferRows(const std::string& path, const std::string& fields) {
    return setuptest::ReadRows(path, fields, true);
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

} // namespace

struct OffersFixture : TTerminalFixture {
    TfSetupForm* nav = nullptr;
    TfOffers* page = nullptr;
    std::vector<std::string> answers;   // typed into the name prompts, in order

    // Items 1..20 of mkstore: departments 1 (1-5, 13-17), 2 (6-8, 18-20), 3 (9-12).
    void Start() {
        MakeStore();
        ASSERT_TRUE(StartOnStore());
        Welcome().show();
        auto answer = [this] {
            if (answers.empty()) return std::string();
            std::string a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        Hub().OnKeyBoardText = [answer](const std::string&, int, const std::string&, bool) { return answer(); };
        PlainDialogs().InputQuery = [answer](const std::string&, const std::string&, bool, std::string& v) {
            v = answer();
            return !v.empty();
        };
    }
    void TearDown() override {
        if (nav && DM) nav->ClosePage();
        ResetPlainDialogs();
        TTerminalFixture::TearDown();
    }
    void Offer(int type, const std::string& name, const std::string& id, const std::string& mix1,
               const std::string& mix2 = "") {
        DM->AppendRecord(DM->tOffers, {"TYPE", "OFFERNAME", "OFFERID", "MIX1", "MIX2", "DISC", "STORE", "SUN", "MON",
                                       "TUE", "WED", "THU", "FRI", "SAT"},
                         {type, name, id, mix1, mix2, Currency(10), "100", true, true, true, true, true, true, true});
    }
    void Group(const std::string& id, const std::string& name) {
        DM->AppendRecord(DM->tOfferNames, {"STORE", "MIXID", "OFFERNAME"}, {"100", id, name});
    }
    // Sets fields of item n straight in the file, as another terminal would.
    void Item(int n, const std::vector<std::pair<std::string, std::string>>& values) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        t.GoTo(static_cast<uint32_t>(n));
        t.Edit();
        for (auto& [f, v] : values) t.FieldByName(f).SetAsString(v);
        t.Post();
        t.Close();
    }
    // PLU number -> MIXMATCH, as dbfread reads the item table.
    std::map<std::string, std::string> Groups() {
        std::map<std::string, std::string> out;
        for (const auto& r : ReadOfferRows(data + "/PLU__100.DBF", "PLU_NUM,MIXMATCH")) {
            const auto bar = r.find('|');
            out[r.substr(8, bar - 8)] = r.substr(bar + 10);
        }
        return out;
    }
    void OpenOffers(bool Touch = false) {
        codes = {"1"};
        Welcome().CM_SetupClick(true);
        nav = dynamic_cast<TfSetupForm*>(Welcome().fSetup.get());
        ASSERT_NE(nav, nullptr);
        if (Touch) nav->Links.TouchScreen = [] { return true; };
        nav->setGeometry(0, 0, 1024, 768);
        nav->Button("$ Modifiers")->click();
        nav->OpenPage("Offers");
        page = dynamic_cast<TfOffers*>(nav->CurrentPage());
        ASSERT_NE(page, nullptr);
    }
    std::vector<std::string> GridNumbers() {
        std::vector<std::string> out;
        for (int r = 0; r < page->PLUGrid->rowCount(); ++r) out.push_back(Trimmed(page->PLUGrid->item(r, 0)->text().toStdString()));
        return out;
    }
    int Count(const std::string& part) const {
        int n = 0;
        for (const auto& m : messages) n += m.find(part) != std::string::npos;
        return n;
    }
    std::string PeerLog() {
        std::ifstream in(peer->LogFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void SavePicture(const std::string& name) {
        nav->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + name));
    }
};

// ------------------------------------------------------------------ rules for offers

TEST_F(OffersFixture, ATypeChangeClearsWhatTheNewTypeDoesNotUseAndPostsOnlyTheFirstFour) {
    Start();
    Offer(1, "Any", "A", "");
    OpenOffers();
    struct TCase {
        int to;
        std::set<std::string> cleared;
        bool posts;
    };
    const TCase kinds[] = {
        {0, {"AFTER", "DOLLARS", "CHEAPEST", "UNTIL", "MAXQTY"}, true},   // day of week
        {1, {"DOLLARS", "UNTIL"}, true},                                   // buy n get one
        {3, {"AFTER", "DISC", "CHEAPEST", "MAXQTY"}, true},               // bait
        {5, {}, false},                                                    // combo
        {9, {}, false},                                                    // tiered
    };
    TDbfTable& t = DM->tOffers;
    for (int from = 0; from < 10; ++from)
        for (const auto& k : kinds) {
            if (t.State() != TDataSetState::Browse) t.Post();
            t.Edit();
            TDM::SaveData(t, {"TYPE", "AFTER", "DOLLARS", "DISC", "UNTIL", "MAXQTY", "CHEAPEST"},
                          {from, 3, Currency(2), Currency(10), 4, 5, true});
            t.Post();
            page->ShowRecord();
            page->cbOfferTypeChange(k.to);
            const std::string what = std::to_string(from) + " -> " + std::to_string(k.to);
            EXPECT_EQ(t.FieldByName("TYPE").AsInteger(), k.to) << what;
            for (const char* f : {"AFTER", "DOLLARS", "DISC", "UNTIL", "MAXQTY"})
                EXPECT_EQ(t.FieldByName(f).AsCurrency().IsZero(), k.cleared.count(f) > 0) << what << " " << f;
            EXPECT_EQ(!t.FieldByName("CHEAPEST").AsBoolean(), k.cleared.count("CHEAPEST") > 0) << what;
            EXPECT_EQ(t.State() == TDataSetState::Browse, k.posts || from == k.to) << what;
        }
    if (t.State() != TDataSetState::Browse) t.Post();
    // Buy one get one to day of week, as stored.
    t.Edit();
    TDM::SaveData(t, {"TYPE", "AFTER", "DOLLARS", "UNTIL", "MAXQTY", "CHEAPEST"}, {1, 2, Currency(1), 1, 3, true});
    t.Post();
    page->ShowRecord();
    page->cbOfferTypeChange(0);
    EXPECT_EQ(ReadOfferRows(data + "/offers.dbf", "TYPE,AFTER,DOLLARS,UNTIL,MAXQTY,CHEAPEST,DISC"),
              std::vector<std::string>{"TYPE=0|AFTER=0|DOLLARS=0.0|UNTIL=0|MAXQTY=0|CHEAPEST=False|DISC=10.0"});
}

TEST_F(OffersFixture, ANewOfferRunsEveryDayAndAZeroDayOfWeekOfferCannotBeLeft) {
    Start();
    Offer(1, "Coffee deal", "A", "");
    OpenOffers();
    answers = {"Tuesday deal"};
    page->CM_AddOfferClick();
    const auto rows = ReadOfferRows(data + "/offers.dbf", "OFFERNAME,TYPE,VIP,SUN,MON,TUE,WED,THU,FRI,SAT,CHEAPEST,MIX1,MIX2,OFFERID,STORE");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "OFFERNAME=Tuesday deal|TYPE=0|VIP=False|SUN=True|MON=True|TUE=True|WED=True|THU=True|FRI=True|"
                       "SAT=True|CHEAPEST=True|MIX1=|MIX2=|OFFERID=|STORE=100");
    EXPECT_EQ(page->DBGrid1->rowCount(), 2);
    // A day-of-week offer with no discount holds the cursor while the navigator shows it.
    EXPECT_FALSE(page->MoveTo(-2));
    EXPECT_TRUE(Said("POS: Day of week disc is set to zero"));
    EXPECT_EQ(DM->tOffers.FieldByName("OFFERNAME").AsString().substr(0, 12), "Tuesday deal");
    page->findChild<QLineEdit*>("DISC_0")->setText("15");
    emit page->findChild<QLineEdit*>("DISC_0")->textEdited("15");
    EXPECT_TRUE(page->MoveTo(-2));
    // A weekday click inverts the flag and posts it.
    page->DBGrid1->cellClicked(0, 3);   // MON of the first offer
    EXPECT_EQ(ReadOfferRows(data + "/offers.dbf", "MON")[0], "MON=False");
    // The reload at close gives the new offer its id.
    nav->ClosePage();
    const auto after = ReadOfferRows(data + "/offers.dbf", "OFFERID,DISC");
    EXPECT_NE(after[1], "OFFERID=|DISC=15.0");
    EXPECT_EQ(after[1].substr(after[1].find('|')), "|DISC=15.0");
    EXPECT_TRUE(Offers && Offers->OfferExists(after[1].substr(8, after[1].find('|') - 8)));
}

TEST_F(OffersFixture, DeletingAnOfferLeavesOtherGroupsAndAsksBeforeDroppingItsOwn) {
    Start();
    Group("A", "Hot drinks");
    Group("B", "Bakery");
    Offer(1, "Drinks deal", "B", "A");   // offer id "B" names group "A"
    Offer(0, "Bakery day", "A", "B");
    Item(1, {{"MIXMATCH", "A"}});
    Item(9, {{"MIXMATCH", "B"}});
    OpenOffers();
    DM->tOffers.First();
    page->ShowRecord();
    yesNoAnswer = true;   // "delete this offer?" yes; then the group question
    int asked = 0;
    Hub().OnMessageYesNo = [&](const std::string& t, const std::string& c) {
        messages.push_back(c + ": " + t);
        return ++asked == 1;   // yes to the offer, no to its group
    };
    page->CM_DeleteOfferClick();
    EXPECT_TRUE(Said("Delete PLU Offer Group?: The items in PLU Group \"Hot drinks\" are no longer used. Do you want "
                     "to delete this PLU group?"));
    EXPECT_EQ(ReadOfferRows(data + "/offers.dbf", "OFFERNAME"), std::vector<std::string>{"OFFERNAME=Bakery day"});
    auto groups = Groups();
    EXPECT_EQ(groups["1"], "A");
    EXPECT_EQ(groups["9"], "B") << "deleting offer B never strips group B";
    EXPECT_EQ(ReadOfferRows(data + "/OFF_NAME.DBF", "MIXID").size(), 2u);
    // No again keeps it; yes drops the group and frees its items.
    page->DropUnusedGroup("A");
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Groups()["1"], "A");
    Hub().OnMessageYesNo = [&](const std::string& t, const std::string& c) {
        messages.push_back(c + ": " + t);
        return true;
    };
    page->DropUnusedGroup("A");
    EXPECT_EQ(Groups()["1"], "");
    EXPECT_EQ(ReadOfferRows(data + "/OFF_NAME.DBF", "MIXID"), std::vector<std::string>{"MIXID=B"});
    EXPECT_EQ(page->PLUIDs->count(), 1);
}

TEST_F(OffersFixture, OffersSharingAFirstGroupWarnOncePerLaterOfferAtOpenAndClose) {
    Start();
    Group("A", "Hot drinks");
    Offer(1, "First", "A", "A");
    Offer(2, "Second", "B", "A");
    Offer(8, "Third", "C", "A");
    Offer(3, "Own", "D", "");
    OpenOffers();
    EXPECT_EQ(Count("POS: Offer Second uses the group A that is used by another offer"), 1);
    EXPECT_EQ(Count("POS: Offer Third uses the group A that is used by another offer"), 1);
    EXPECT_EQ(Count("used by another offer"), 2);
    nav->ClosePage();
    EXPECT_EQ(Count("used by another offer"), 4);
}

// ------------------------------------------------------------------ item groups

TEST(OfferGroupIds, NeverInUseNeverUnderscoreFirstAllReachableAndAFullSetEnds) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789_";
    std::set<std::string> all;
    for (char a : alphabet) all.insert(std::string(1, a));
    for (char a : alphabet.substr(0, 35))
        for (char b : alphabet) all.insert(std::string{a, b});
    ASSERT_EQ(all.size(), 1296u);
    std::mt19937 gen(53);
    std::uniform_int_distribution<int> d(0, 35);
    for (int run = 0; run < 300; ++run) {
        std::set<std::string> used;
        std::bernoulli_distribution take(run / 300.0);
        for (const auto& id : all)
            if (take(gen)) used.insert(id);
        if (used.size() == all.size()) continue;
        const std::string id = TfOffers::FreeGroupId(used, d(gen), d(gen));
        EXPECT_TRUE(all.count(id)) << id;
        EXPECT_FALSE(used.count(id)) << id;
    }
    // From any start, repeated candidates reach every id.
    for (int p : {0, 7, 35}) {
        std::set<std::string> seen;
        int pp = p, q = d(gen);
        for (int n = 0; n < 1296 * 2; ++n) {
            const std::string id = TfOffers::NextGroupId(pp, q);
            if (!(id.size() == 2 && id[0] == '_')) seen.insert(id);
        }
        EXPECT_EQ(seen, all) << p;
    }
    // Filling the set one id at a time never gives an "_"-first pair and ends cleanly.
    std::set<std::string> used;
    for (size_t n = 0; n < all.size(); ++n) {
        const std::string id = TfOffers::FreeGroupId(used, d(gen), d(gen));
        ASSERT_FALSE(id.size() == 2 && id[0] == '_') << id;
        ASSERT_TRUE(used.insert(id).second) << id;
    }
    try {
        TfOffers::FreeGroupId(used, 0, 0);
        ADD_FAILURE() << "a full set gave an id";
    } catch (const EPosError& e) {
        EXPECT_STREQ(e.what(), "No free group id left");
    }
}

// GCC 12, optimising, takes the strings of this table's rows for uninitialised where the
// rows are destroyed (a false positive of that release): off for this test alone.
#ifndef __clang__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST_F(OffersFixture, AddItemsByEveryCriterionSkipsDeletedAndOtherGroupsAndMatchesLiterally) {
    Start();
    Group("A", "Hot drinks");
    Group("B", "Bakery");
    Offer(1, "Drinks deal", "A", "A");
    Item(2, {{"MIXMATCH", "B"}});
    Item(3, {{"PSTATUS", "#"}});
    Item(4, {{"PSTATUS", "N"}});
    Item(10, {{"CAPTION", "Jo's \"Best\" $5 .OR. Tea"}});
    OpenOffers();
    page->Page->setCurrentWidget(page->tsItems);
    page->ChooseGroup("A");
    using C = TfOffers::TCriterion;
    struct TCase {
        const char* what;
        C criterion;
        bool skipOther;
        std::vector<std::string> listed;
    };
    const TCase cases[] = {
        {"department 1, skipping group B", {C::Department, C::Contains, "1"}, true, {"1", "5", "13", "14", "15", "16", "17"}},
        {"department 1 again: listed once", {C::Department, C::Contains, "1"}, true, {"1", "5", "13", "14", "15", "16", "17"}},
        {"department 1 taking group B's item", {C::Department, C::Contains, "1"}, false, {"1", "2", "5", "13", "14", "15", "16", "17"}},
        {"caption starts with", {C::Caption, C::StartsWith, "lemon"}, true, {"7", "19"}},
        {"caption contains", {C::Caption, C::Contains, "ORANGE"}, true, {"6", "18"}},
        {"caption ends with", {C::Caption, C::EndsWith, "bread"}, true, {"12"}},
        {"number starts with", {C::PluNumber, C::StartsWith, "2"}, true, {"20"}},
        {"number ends with", {C::PluNumber, C::EndsWith, "9"}, true, {"9", "19"}},
        {"number contains", {C::PluNumber, C::Contains, "1"}, true, {"1", "5", "7", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"}},
        {"quotes, $ and .OR. as plain text", {C::Caption, C::Contains, "'s \"best\" $5 .or."}, true, {"10"}},
        {"a quote alone", {C::Caption, C::Contains, "\""}, true, {"10"}},
        {"group 1 (every item)", {C::Group, C::Contains, "1"}, true, {}},
    };
    std::set<std::string> inA;
    for (const auto& c : cases) {
        // Each case starts from group A as the cases before left it.
        page->cbSkipOther->setChecked(c.skipOther);
        const auto before = GridNumbers();
        page->AddItems(c.criterion, false);
        std::set<std::string> expect(before.begin(), before.end());
        expect.insert(c.listed.begin(), c.listed.end());
        const auto grid = GridNumbers();
        EXPECT_EQ(std::set<std::string>(grid.begin(), grid.end()).size(), grid.size()) << c.what << ": listed twice";
        if (std::string(c.what).rfind("group 1", 0) == 0) {
            for (const auto& g : grid) EXPECT_TRUE(g != "3" && g != "4") << g;
            EXPECT_EQ(grid.size(), 18u);
            continue;
        }
        EXPECT_EQ(std::set<std::string>(grid.begin(), grid.end()), expect) << c.what;
    }
    auto groups = Groups();
    EXPECT_EQ(groups["2"], "A");
    EXPECT_EQ(groups["3"], "");
    EXPECT_EQ(groups["4"], "");
    EXPECT_EQ(groups["1"], "A");
    // Both sorts move whole rows.
    page->SortBy(1);
    EXPECT_EQ(page->PLUGrid->item(0, 1)->text().toStdString(), "Banana Bread");
    page->SortBy(0);
    EXPECT_EQ(GridNumbers().front(), "1");
    EXPECT_EQ(GridNumbers().back(), "20");
}
#ifndef __clang__
#pragma GCC diagnostic pop
#endif

TEST_F(OffersFixture, AnItemHeldByAnotherTerminalKeepsItsGroupAndIsNamed) {
    Start();
    Group("A", "Hot drinks");
    Offer(1, "Drinks deal", "A", "A");
    OpenOffers();
    page->ChooseGroup("A");
    TDbfTable other;   // another terminal saving item 5
    other.SetDatabaseName(data);
    other.SetTableName("PLU__100.DBF");
    other.Open();
    other.GoTo(5);
    ASSERT_TRUE(other.TryRLock());
    page->AddItems({TfOffers::TCriterion::Department, TfOffers::TCriterion::Contains, "1"}, false);
    other.Close();
    EXPECT_TRUE(Said("POS: These items are in use on another terminal and were left as they are: 5"));
    auto groups = Groups();
    EXPECT_EQ(groups["5"], "");
    EXPECT_EQ(groups["1"], "A");
    const auto grid = GridNumbers();
    EXPECT_EQ(std::count(grid.begin(), grid.end(), "5"), 0);
}

// Another terminal puts an item of this page in its own group while the page shows group
// A: adding (skipping other groups) and removing leave the item in that group, and an
// emptied group another terminal holds is not deleted under it.
TEST_F(OffersFixture, AnItemPutInAnotherGroupElsewhereKeepsItAndAHeldGroupIsNotDeleted) {
    Start();
    Group("A", "Hot drinks");
    Group("B", "Cakes");
    Offer(1, "Drinks deal", "A", "A");
    Offer(1, "Cake deal", "B", "B");
    Item(11, {{"MIXMATCH", "A"}});
    Item(12, {{"MIXMATCH", "A"}});
    OpenOffers();
    page->Page->setCurrentWidget(page->tsItems);
    QTest::mouseClick(page->PLUIDs->viewport(), Qt::LeftButton, {}, page->PLUIDs->visualItemRect(page->PLUIDs->item(0)).center());
    ASSERT_EQ(page->CurrentGroup, "A");
    ASSERT_EQ(GridNumbers(), (std::vector<std::string>{"11", "12"}));
    auto otherTerminal = [&](TDbfTable& t, const char* file, uint32_t rec) {
        t.SetDatabaseName(data);
        t.SetTableName(file);
        t.Open();
        t.GoTo(rec);
    };
    auto click = [&](const char* button) { QTest::mouseClick(page->findChild<QPushButton*>(button), Qt::LeftButton); };
    auto pick = [&](const std::vector<int>& rows) {
        page->PLUGrid->clearSelection();
        for (int r : rows) {
            const QRect at = page->PLUGrid->visualItemRect(page->PLUGrid->item(r, 0));
            QTest::mouseClick(page->PLUGrid->viewport(), Qt::LeftButton, r == rows.front() ? Qt::KeyboardModifiers{} : Qt::ShiftModifier,
                              at.center());
        }
    };

    // Adding department 3 (items 9-12): item 10 is being saved in group B at another terminal
    // when the page reaches it, and is let go just after.
    {
        TDbfTable other;
        otherTerminal(other, "PLU__100.DBF", 10);
        other.Edit();   // holds item 10
        other.FieldByName("MIXMATCH").SetAsString("B");
        std::atomic<bool> reached{false};   // item 9 listed: the page is on its way to item 10
        const auto seen = QObject::connect(page->PLUGrid->model(), &QAbstractItemModel::rowsInserted, [&] { reached = true; });
        std::thread saving([&] {
            for (int i = 0; i < 2000 && !reached; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));   // while the page waits for the lock
            other.Post();
        });
        click("Add Items");
        const auto& numbers = page->DepartmentNumbers;
        const auto three = std::find_if(numbers.begin(), numbers.end(), [](const std::string& n) { return Trimmed(n) == "3"; });
        ASSERT_NE(three, numbers.end());
        page->cbDepartment->setCurrentIndex(int(three - numbers.begin()));
        ASSERT_TRUE(page->cbSkipOther->isChecked());
        QTest::mouseClick(page->PLUSelector->findChild<QPushButton*>("AddDepartment"), Qt::LeftButton);
        saving.join();
        QObject::disconnect(seen);
        other.Close();
        auto groups = Groups();
        EXPECT_EQ(groups["10"], "B");
        EXPECT_EQ(groups["9"], "A");
        const auto grid = GridNumbers();
        EXPECT_EQ(std::count(grid.begin(), grid.end(), "10"), 0);
        page->SlideSelector(false);
    }
    ASSERT_EQ(GridNumbers(), (std::vector<std::string>{"11", "12", "9"}));

    // Removing items 11 and 12, item 12 put in group B at another terminal after the page showed it.
    Item(12, {{"MIXMATCH", "B"}});
    messages.clear();
    pick({0, 1});
    click("Remove Selected PLU Items");
    EXPECT_EQ(messages, std::vector<std::string>{"Are you sure?: Are you sure you want to delete all the selected items from this PLU offer group?"});
    auto groups = Groups();
    EXPECT_EQ(groups["11"], "");
    EXPECT_EQ(groups["12"], "B");
    EXPECT_EQ(groups["9"], "A");
    EXPECT_EQ(GridNumbers(), std::vector<std::string>{"9"});   // 12 is no longer in this group

    // The last item removed while another terminal holds group A's record (renaming it):
    // the group stays, and the page says so.
    const std::string names = data + "/OFF_NAME.DBF";
    const std::string before = postest::ReadFile(names);
    {
        TDbfTable other;
        otherTerminal(other, "OFF_NAME.DBF", 1);
        ASSERT_EQ(Trimmed(other.FieldByName("MIXID").AsString()), "A");
        ASSERT_TRUE(other.TryRLock());
        messages.clear();
        pick({0});
        click("Remove Selected PLU Items");
        other.Close();
    }
    EXPECT_EQ(Groups()["9"], "");
    EXPECT_TRUE(postest::ReadFile(names) == before) << ::testing::PrintToString(ReadOfferRows(names, "MIXID,OFFERNAME"));
    ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "Delete PLU Group?: The PLU group is now Empty! Do you want to delete the PLU group as well?");
    EXPECT_EQ(messages[1], "POS: The PLU group could not be deleted: a record is in use at another terminal. Try again in a moment.");
    EXPECT_EQ(page->CurrentGroup, "A");
    EXPECT_EQ(page->PLUIDs->count(), 2);
}

TEST_F(OffersFixture, EmptyingAGroupAsksToDropItAndTheCloseTellsTheTerminalsOfExactlyTheChangedItems) {
    Start();
    Group("A", "Hot drinks");
    Group("B", "Bakery");
    Offer(1, "Drinks deal", "A", "A");
    Item(9, {{"MIXMATCH", "A"}});
    OpenOffers();
    page->Page->setCurrentWidget(page->tsItems);
    page->ChooseGroup("A");
    EXPECT_EQ(GridNumbers(), std::vector<std::string>{"9"});
    answers = {"Juices"};
    page->CM_NewPLUGroupClick();
    const auto names = ReadOfferRows(data + "/OFF_NAME.DBF", "MIXID,OFFERNAME");
    ASSERT_EQ(names.size(), 3u);
    const std::string juices = names[2].substr(6, names[2].find('|') - 6);
    EXPECT_EQ(page->CurrentGroup, juices);
    page->AddItems({TfOffers::TCriterion::Department, TfOffers::TCriterion::Contains, "2"}, false);
    EXPECT_EQ(GridNumbers(), (std::vector<std::string>{"6", "7", "8", "18", "19", "20"}));
    page->SlideSelector(true);
    EXPECT_TRUE(uitest::WaitFor([&] { return page->PLUSelector->x() == 4; }));
    SavePicture("offers-groups.png");
    page->SlideSelector(false);
    // Take two out again, then the rest: the emptied group is dropped on yes.
    page->PLUGrid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
    page->CM_SelClearClick();
    EXPECT_TRUE(Said("Are you sure?: Are you sure you want to delete all the selected items from this PLU offer group?"));
    EXPECT_EQ(GridNumbers(), (std::vector<std::string>{"8", "18", "19", "20"}));
    page->SelectAll();
    page->CM_SelClearClick();
    EXPECT_TRUE(Said("Delete PLU Group?: The PLU group is now Empty! Do you want to delete the PLU group as well?"));
    EXPECT_EQ(ReadOfferRows(data + "/OFF_NAME.DBF", "MIXID").size(), 2u);
    EXPECT_EQ(page->CurrentGroup, "A");
    EXPECT_EQ(Groups()["6"], "");
    const std::string before = PeerLog();
    nav->ClosePage();
    ASSERT_TRUE(uitest::WaitFor([&] { return PeerLog().size() > before.size(); }));
    const std::string sent = PeerLog().substr(before.size());
    const std::string block = "STORE" + S + "100" + S + "PLU" + S + "MANY";
    EXPECT_NE(sent.find(block), std::string::npos) << sent;
    for (const char* n : {"6", "7", "8", "18", "19", "20"}) EXPECT_NE(sent.find("\n" + std::string(n) + "\n"), std::string::npos) << n << sent;
    EXPECT_EQ(sent.find("\n9\n"), std::string::npos) << sent;
}

TEST_F(OffersFixture, WithNoItemChangedTheCloseSendsNoNoticeAndTheRulesPageIsPictured) {
    Start();
    Group("A", "Hot drinks");
    Offer(1, "Coffee: buy 4 get 1 free", "A", "A");
    Item(1, {{"MIXMATCH", "A"}});
    OpenOffers();
    TDbfTable& t = DM->tOffers;
    t.Edit();
    TDM::SaveData(t, {"AFTER", "MAXQTY", "CHEAPEST"}, {4, 2, true});
    t.Post();
    page->ShowRecord();
    SavePicture("offers-rules.png");
    const std::string before = PeerLog();
    nav->ClosePage();
    uitest::WaitFor([] { return false; }, 300);
    EXPECT_EQ(PeerLog().substr(before.size()).find("PLU" + S + "MANY"), std::string::npos);
    // The sale engine now prices by the saved offer.
    ASSERT_TRUE(Offers);
    const TPosOffer* o = Offers->FindOffer("A");
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(Offers->HasMix("A"));
}

// The reload at close fails (another program wrote letters into a number of offers.dbf);
// the close goes on: the tables are let go and the terminals are still told.
TEST_F(OffersFixture, AReloadThatFailsDoesNotStopTheClose) {
    Start();
    Group("A", "Hot drinks");
    Offer(0, "Drinks deal", "A", "A");
    Offer(0, "Cake deal", "B", "B");
    OpenOffers();
    page->Page->setCurrentWidget(page->tsItems);
    page->ChooseGroup("A");
    page->AddItems({TfOffers::TCriterion::Department, TfOffers::TCriterion::Contains, "3"}, false);
    const std::string file = data + "/offers.dbf";
    // Another program wrote letters into the first offer's DISC.
    auto run = postest::RunProgram({"/usr/bin/python3", "-c",
                                    "import struct,sys\n"
                                    "b=bytearray(open(sys.argv[1],'rb').read())\n"
                                    "hl,rl=struct.unpack('<HH',b[8:12]);o=1;p=32\n"
                                    "while b[p]!=13:\n"
                                    "  n=b[p:p+11].split(b'\\0')[0].decode();w=b[p+16]\n"
                                    "  if n=='DISC': b[hl+o:hl+o+w]=b'x'*w\n"
                                    "  o+=w;p+=32\n"
                                    "open(sys.argv[1],'wb').write(b)\n",
                                    file});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string before = PeerLog();
    EXPECT_NO_THROW(nav->ClosePage());
    EXPECT_EQ(nav->CurrentPage(), nullptr);
    EXPECT_FALSE(DM->tOffers.Active());
    EXPECT_FALSE(DM->tOfferNames.Active());
    ASSERT_TRUE(uitest::WaitFor([&] { return PeerLog().size() > before.size(); }));
    EXPECT_NE(PeerLog().substr(before.size()).find("PLU" + S + "MANY"), std::string::npos);
    const std::string log = postest::ReadFile(TDM::StatusFileName());
    EXPECT_NE(log.find("The offers were not reloaded: "), std::string::npos) << log;
}

// Touch entry: a click on a field of the type book opens the number prompt and writes the
// value; a click on a selector text box opens "Enter String".
TEST_F(OffersFixture, TouchEntryOpensTheNumberAndTextPrompts) {
    Start();
    Group("A", "Hot drinks");
    Offer(0, "Drinks deal", "A", "A");
    std::vector<std::string> titles;
    std::string pad = "12.345";   // a third decimal: refused by the box's label, never rounded
    Hub().OnKeyBoardFloat = [&](Currency was, bool negative, const std::string& title) {
        titles.push_back(title);
        EXPECT_EQ(was, Currency(10));
        EXPECT_FALSE(negative);
        return Currency::Parse(pad);
    };
    Hub().OnKeyBoardText = [&](const std::string&, int, const std::string& title, bool) {
        titles.push_back(title);
        return std::string("Tea");
    };
    OpenOffers(true);
    auto click = [](QWidget* w) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    auto* disc = page->findChild<QLineEdit*>("DISC_0");
    ASSERT_NE(disc, nullptr);
    click(disc);
    EXPECT_TRUE(Said("Sorry: Discount % takes at most 2 decimals")) << ::testing::PrintToString(messages);
    EXPECT_EQ(disc->text(), "12.345");
    disc->setText("10.00");
    pad = "12.5";
    click(disc);
    EXPECT_EQ(disc->text(), "12.50");
    click(page->edCaption);
    EXPECT_EQ(page->edCaption->text(), "Tea");
    EXPECT_EQ(titles, (std::vector<std::string>{"Enter value", "Enter value", "Enter String"}));
    nav->ClosePage();   // the edit is posted by the close
    EXPECT_EQ(ReadOfferRows(data + "/offers.dbf", "OFFERNAME,DISC"), std::vector<std::string>{"OFFERNAME=Drinks deal|DISC=12.5"});
}

// A store with no offers at all: "Add a New Offer" clicked on a touch terminal asks for the
// name on the on-screen keyboard and adds the first offer, shown in the grid and stored.
TEST_F(OffersFixture, TheFirstOfferOfAStoreIsAddedByClicks) {
    Start();
    ASSERT_TRUE(ReadOfferRows(data + "/offers.dbf", "OFFERNAME").empty());
    OpenOffers(true);
    answers = {"First deal"};
    QTest::mouseClick(page->findChild<QPushButton*>("Add a New Offer"), Qt::LeftButton);
    EXPECT_TRUE(answers.empty()) << "the name was not asked for";
    EXPECT_EQ(page->DBGrid1->rowCount(), 1);
    const auto rows = ReadOfferRows(data + "/offers.dbf", "OFFERNAME,TYPE,SUN,STORE");
    ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(rows[0], "OFFERNAME=First deal|TYPE=0|SUN=True|STORE=100");
    // and it is the offer the page now edits
    EXPECT_TRUE(page->findChild<QLineEdit*>("DISC_0")->isEnabled());
    EXPECT_EQ(page->DBGrid1->item(0, 0)->text(), "First deal");
    SavePicture("offers-first-offer.png");
}

// The navigator's Last (and Next from there) shows the last offer, which takes what is
// typed like any other: the end of the table is not taken for no offer.
TEST_F(OffersFixture, TheLastOfferIsShownAndTakesWhatIsTyped) {
    Start();
    Group("A", "Hot drinks");
    Group("B", "Cakes");
    Offer(0, "Drinks deal", "A", "A");
    Offer(6, "Cake deal", "B", "B", "A");
    OpenOffers();
    ASSERT_EQ(page->cbOfferType->currentIndex(), 0);
    for (const char* button : {"Last", "Next"}) {
        SCOPED_TRACE(button);
        QTest::mouseClick(page->findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_EQ(page->cbOfferType->currentIndex(), 6);
        EXPECT_EQ(page->DBGrid1->currentRow(), 1);
    }
    QLineEdit* disc = page->findChild<QLineEdit*>("DISC_6");
    ASSERT_TRUE(disc && disc->isEnabled());
    EXPECT_EQ(disc->text(), "10.00");
    QTest::keyClick(disc, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(disc, "25");
    QTest::mouseClick(page->findChild<QPushButton*>("Post"), Qt::LeftButton);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(ReadOfferRows(data + "/offers.dbf", "OFFERNAME,DISC"),
              (std::vector<std::string>{"OFFERNAME=Drinks deal|DISC=10.0", "OFFERNAME=Cake deal|DISC=25.0"}));
}

// Another terminal deletes the offer shown (or packs the table so that the next offer sits
// at its record), or deletes the group shown, between the show and the save: a discount
// typed before or after, Delete, a group's new name or items added to it are told in words,
// and nothing is written, to that row or any other.
TEST_F(OffersFixture, AnOfferOrGroupDeletedElsewhereTakesNothingTyped) {
    Start();
    Group("A", "Hot drinks");
    Group("B", "Cakes");
    Offer(0, "Drinks deal", "A", "A");
    Offer(0, "Cake deal", "B", "B");
    const std::string offers = data + "/offers.dbf", names = data + "/OFF_NAME.DBF", items = data + "/PLU__100.DBF";
    const std::map<std::string, std::string> start{
        {offers, postest::ReadFile(offers)}, {names, postest::ReadFile(names)}, {items, postest::ReadFile(items)}};
    const std::string offerGone = "Sorry: Offer Drinks deal was removed or moved at another terminal while it was shown "
                                  "here. What was typed was not saved, and no other offer was changed.";
    const std::string groupGone = "Sorry: The offer group Hot drinks was removed at another terminal while it was shown here. ";
    struct TCase {
        const char* action;   // "edit": typed, then the other terminal, then Post; "type": typed after it
        const char* how;      // "mark": deleted; "pack": packed away
    };
    const TCase cases[] = {{"edit", "mark"},   {"edit", "pack"},   {"type", "mark"}, {"type", "pack"},
                           {"delete", "mark"}, {"delete", "pack"}, {"rename", "mark"}, {"rename", "pack"},
                           {"fill", "mark"},   {"fill", "pack"}};
    OpenOffers();
    nav->ClosePage();
    for (const TCase& c : cases) {
        const std::string action = c.action;
        SCOPED_TRACE(action + " " + c.how);
        for (const auto& [path, bytes] : start) postest::WriteFile(path, bytes);
        nav->Button("$ Modifiers")->click();
        nav->OpenPage("Offers");
        page = dynamic_cast<TfOffers*>(nav->CurrentPage());
        ASSERT_NE(page, nullptr);
        const bool group = action == "rename" || action == "fill";
        const std::string file = group ? names : offers;
        std::string left;   // the file as the other terminal left it
        auto drop = [&] {
            auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, c.how, "1"});
            EXPECT_EQ(run.exitCode, 0) << run.out;
            left = postest::ReadFile(file);
        };
        QLineEdit* disc = page->findChild<QLineEdit*>("DISC_0");
        ASSERT_EQ(disc->text(), "10.00");
        std::vector<std::string> said;
        if (group) {
            page->Page->setCurrentWidget(page->tsItems);
            QTest::mouseClick(page->PLUIDs->viewport(), Qt::LeftButton, {},
                              page->PLUIDs->visualItemRect(page->PLUIDs->item(0)).center());
            ASSERT_EQ(page->CurrentGroup, "A");
        }
        messages.clear();
        if (action == "edit") {
            QTest::keyClick(disc, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(disc, "15");
            drop();
            QTest::mouseClick(page->findChild<QPushButton*>("Post"), Qt::LeftButton);
            said = {offerGone};
        } else if (action == "type") {
            drop();
            QTest::keyClick(disc, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(disc, Qt::Key_9);
            said = {offerGone};
        } else if (action == "delete") {
            drop();
            QTest::mouseClick(page->findChild<QPushButton*>("Delete This Offer"), Qt::LeftButton);
            said = {"Delete Offer?: Are you sure you want to delete this offer?", offerGone};
        } else if (action == "rename") {
            const auto keepText = Hub().OnKeyBoardText;
            const auto keepQuery = PlainDialogs().InputQuery;
            auto typed = [&] {
                drop();   // while the name is typed
                return std::string("Warm drinks");
            };
            Hub().OnKeyBoardText = [&](const std::string&, int, const std::string&, bool) { return typed(); };
            PlainDialogs().InputQuery = [&](const std::string&, const std::string&, bool, std::string& v) {
                v = typed();
                return true;
            };
            QTest::mouseClick(page->findChild<QPushButton*>("Rename Group"), Qt::LeftButton);
            Hub().OnKeyBoardText = keepText;
            PlainDialogs().InputQuery = keepQuery;
            said = {groupGone + "What was typed was not saved, and no other group was changed."};
        } else {
            QTest::mouseClick(page->findChild<QPushButton*>("Add Items"), Qt::LeftButton);
            ASSERT_FALSE(page->PLUSelector->isHidden());
            const auto& numbers = page->DepartmentNumbers;
            const auto three = std::find_if(numbers.begin(), numbers.end(), [](const std::string& n) { return Trimmed(n) == "3"; });
            ASSERT_NE(three, numbers.end());
            page->cbDepartment->setCurrentIndex(int(three - numbers.begin()));   // items 9-12
            drop();
            QTest::mouseClick(page->PLUSelector->findChild<QPushButton*>("AddDepartment"), Qt::LeftButton);
            said = {groupGone + "No items were added to it."};
        }
        ASSERT_FALSE(left.empty());
        EXPECT_EQ(messages, said);
        EXPECT_TRUE(postest::ReadFile(file) == left) << ::testing::PrintToString(ReadOfferRows(file, group ? "MIXID,OFFERNAME" : "OFFERNAME,DISC"));
        EXPECT_TRUE(postest::ReadFile(group ? offers : names) == start.at(group ? offers : names));
        EXPECT_TRUE(postest::ReadFile(items) == start.at(items));
        if (group) {
            for (int i = 0; i < page->PLUIDs->count(); ++i) EXPECT_NE(page->PLUIDs->item(i)->text(), "Hot drinks");
        } else {
            EXPECT_EQ(disc->text(), "10.00");   // the offer now shown, as stored
        }
        nav->ClosePage();
        EXPECT_EQ(nav->CurrentPage(), nullptr);
        EXPECT_TRUE(postest::ReadFile(file) == left);
    }
}

// The rules' boxes as a manager uses them, through the navigator's buttons. Left untouched,
// the page writes nothing: offers.dbf and the settings tables keep every byte. A paste the
// field cannot hold is refused by the box's label and limit once the box is left, the page
// kept with the other box as typed and nothing written; a number typed is stored as typed.
// A store with no offer shows its boxes empty and shut: nothing typed goes nowhere.
TEST_F(OffersFixture, TheRulesBoxesRefuseByLabelStoreWhatIsTypedAndWriteNothingUnchanged) {
    Start();
    const std::string offers = data + "/offers.dbf";
    const std::vector<std::string> files = {offers, data + "/Tovrin.dbf", TerminalDir() + "/TovrinL.dbf"};
    auto bytes = [&] {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(postest::ReadFile(f));
        return out;
    };
    codes = {"1"};
    QTest::mouseClick(Welcome().CM_Setup, Qt::LeftButton);
    ASSERT_TRUE(uitest::WaitFor([&] { return Welcome().fSetup != nullptr; }));
    nav = dynamic_cast<TfSetupForm*>(Welcome().fSetup.get());
    ASSERT_TRUE(nav && uitest::WaitFor([&] { return nav->isVisible(); }));
    auto open = [&] {
        QTest::mouseClick(nav->Button("$ Modifiers"), Qt::LeftButton);
        EXPECT_TRUE(uitest::WaitFor([&] { return nav->Button("Offers") && nav->Button("Offers")->isVisible(); }));
        QTest::mouseClick(nav->Button("Offers"), Qt::LeftButton);
        EXPECT_TRUE(uitest::WaitFor([&] { return nav->CurrentEntry() == "Offers"; }));
        page = dynamic_cast<TfOffers*>(nav->CurrentPage());
        return page != nullptr;
    };
    auto leave = [&] {
        messages.clear();
        QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
        return nav->CurrentEntry() == "General";
    };
    auto type = [](QLineEdit* Box, const QString& Text) {
        Box->setFocus();
        Box->selectAll();
        QTest::keyClicks(Box, Text);
        QTest::keyClick(Box, Qt::Key_Tab);
    };

    // no offer yet: the boxes show nothing and take nothing
    ASSERT_TRUE(open());
    for (const char* name : {"DISC_0", "AFTER_8", "DOLLARS_9"}) {
        auto* box = page->findChild<QLineEdit*>(name);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isEnabled()) << name;
        EXPECT_EQ(box->text(), "") << name;
    }
    EXPECT_FALSE(page->cbOfferType->isEnabled());
    ASSERT_TRUE(leave());

    Group("A", "Hot drinks");
    Offer(2, "Coffee deal", "A", "A");
    const auto before = bytes();
    const auto settingsBefore = setuptest::ReadSettings(files[1]);
    ASSERT_TRUE(open());
    QTabBar* tabs = page->Page->tabBar();
    for (int i : {1, 0}) QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    ASSERT_TRUE(leave());
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_TRUE(bytes() == before) << "left untouched, the page wrote";

    struct TPaste {
        const char* box;
        QString pasted;
        std::string said;
    };
    const TPaste pastes[] = {
        {"DOLLARS_2", QString("1").repeated(40), "Sorry: Price must be at most 999999999.99"},
        {"DOLLARS_2", QString("x").repeated(40), "Sorry: Price must be a number"},
    };
    for (const TPaste& c : pastes) {
        SCOPED_TRACE(std::string(c.box) + " " + c.pasted.left(3).toStdString());
        ASSERT_TRUE(open());
        auto* box = page->findChild<QLineEdit*>(c.box);
        auto* other = page->findChild<QLineEdit*>("MAXQTY_2");
        ASSERT_TRUE(box && other && box->isEnabled());
        type(other, "7");
        messages.clear();
        box->setFocus();
        box->selectAll();
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_TRUE(uitest::WaitFor([&] { return !messages.empty(); }, 2000));
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        // the page stays, as typed, while the refusal stands; answered Yes it goes without the edit
        yesNoAnswer = false;
        messages.clear();
        QTest::mouseClick(nav->Button("General"), Qt::LeftButton);
        EXPECT_EQ(nav->CurrentPage(), page);
        EXPECT_EQ(other->text(), "7");
        EXPECT_EQ(box->text(), c.pasted);
        yesNoAnswer = true;
        ASSERT_TRUE(leave());
        EXPECT_TRUE(bytes() == before) << "written despite the refusal";
    }

    // numbers typed are stored as typed, and the settings are left as they were
    ASSERT_TRUE(open());
    messages.clear();
    type(page->findChild<QLineEdit*>("DOLLARS_2"), "12.5");
    type(page->findChild<QLineEdit*>("AFTER_2"), "3");
    type(page->findChild<QLineEdit*>("MAXQTY_2"), "2");
    EXPECT_EQ(messages, std::vector<std::string>{});
    ASSERT_TRUE(leave());
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(ReadOfferRows(offers, "OFFERNAME,DOLLARS,AFTER,MAXQTY"),
              std::vector<std::string>{"OFFERNAME=Coffee deal|DOLLARS=12.5|AFTER=3|MAXQTY=2"});
    EXPECT_EQ(setuptest::ReadSettings(files[1]), settingsBefore) << "read back by dbfread";
    const auto after = bytes();
    EXPECT_TRUE(after[1] == before[1] && after[2] == before[2]) << "a setting written";
    // and show so when the page is opened again
    ASSERT_TRUE(open());
    EXPECT_EQ(page->findChild<QLineEdit*>("DOLLARS_2")->text(), "12.50");
    EXPECT_EQ(page->findChild<QLineEdit*>("AFTER_2")->text(), "3");
    ASSERT_TRUE(leave());
}

// Another terminal deletes an offer other than the one shown, marked only or packed away,
// between the typing and Post: the offer shown still holds its record (or was moved by the
// pack and is told), so the typed discount lands on it or nowhere, never on a neighbour.
TEST_F(OffersFixture, AnotherOfferDeletedOrPackedElsewhereLeavesTheShownOneEditable) {
    Start();
    Group("A", "Hot drinks");
    Offer(0, "Drinks deal", "A", "A");
    Offer(0, "Cake deal", "A", "A");
    Offer(0, "Tea deal", "A", "A");
    const std::string offers = data + "/offers.dbf";
    const std::string start = postest::ReadFile(offers);
    const std::string teaGone = "Sorry: Offer Tea deal was removed or moved at another terminal while it was shown "
                                "here. What was typed was not saved, and no other offer was changed.";
    struct TCase {
        const char* shown;   // navigator button to the offer typed into
        const char* how;     // kDropElsewhere's "mark" or "pack"
        int rec;             // the record the other terminal deletes
        std::vector<std::string> rows;
        std::vector<std::string> said;
    } cases[] = {
        {"First", "pack", 2, {"OFFERNAME=Drinks deal|DISC=15.0", "OFFERNAME=Tea deal|DISC=10.0"}, {}},
        {"First", "mark", 3, {"OFFERNAME=Drinks deal|DISC=15.0", "OFFERNAME=Cake deal|DISC=10.0"}, {}},
        {"Last", "mark", 1, {"OFFERNAME=Cake deal|DISC=10.0", "OFFERNAME=Tea deal|DISC=15.0"}, {}},
        {"Last", "pack", 1, {"OFFERNAME=Cake deal|DISC=10.0", "OFFERNAME=Tea deal|DISC=10.0"}, {teaGone}},
    };
    OpenOffers();
    nav->ClosePage();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " " + c.how + " " + std::to_string(c.rec));
        postest::WriteFile(offers, start);
        nav->Button("$ Modifiers")->click();
        nav->OpenPage("Offers");
        page = dynamic_cast<TfOffers*>(nav->CurrentPage());
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page->findChild<QPushButton*>(c.shown), Qt::LeftButton);
        QLineEdit* disc = page->findChild<QLineEdit*>("DISC_0");
        ASSERT_TRUE(disc && disc->isEnabled());
        messages.clear();
        QTest::keyClick(disc, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(disc, "15");
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, offers, c.how,
                                        std::to_string(c.rec)});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        QTest::mouseClick(page->findChild<QPushButton*>("Post"), Qt::LeftButton);
        EXPECT_EQ(messages, c.said);
        EXPECT_EQ(ReadOfferRows(offers, "OFFERNAME,DISC"), c.rows);
        nav->ClosePage();
        EXPECT_EQ(nav->CurrentPage(), nullptr);
        EXPECT_EQ(ReadOfferRows(offers, "OFFERNAME,DISC"), c.rows);
    }
}
