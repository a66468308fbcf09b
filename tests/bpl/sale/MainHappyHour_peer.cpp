// The happy hour of a new sale as the store-server peer answers it over loopback.
#include <filesystem>

#include "MainTestSupport.h"
#include "StorePeerProcess.h"
#include "bpl/link/ZelChat.h"

namespace {

// Runs the sale controller against a real peer process. MainTest makes every server query fail, so
// SetUp swaps in a TPosChat link to a peer started for the test, and GetHappyHour then goes out
// through Hub over the loopback. A test seeds the peer's answer, calls the controller and reads
// the fields it left.
class MainHappyHourPeer : public MainTest {
public:
    // The base runs first because it fills Dir and Data and makes Hub. PeerArgs is called from
    // here and not from a constructor, so a derived fixture's override is reached and can already
    // use Data.
    void SetUp() override {
        MainTest::SetUp();
        std::string peerDir = Dir.path() + "/peer";
        std::filesystem::create_directories(peerDir);
        Peer = std::make_unique<postest::TStorePeerProcess>(peerDir, PeerArgs());
        Link.ServerAddress = "localhost";
        Link.SetClientPort(Peer->Port());
        Link.ConnectWindowMs = 2000;
        ASSERT_TRUE(Link.Connect());
        Hub->OnSendQuery = [this](TRxTx& r, int t) { return Link.SendQuery(r, t); };
        Hub->OnGetPosServer = [this] { return &Link; };
    }
    void TearDown() override {
        Link.Disconnect();
        Peer.reset();
        MainTest::TearDown();
    }
    // The peer answers HAPPY with value for the store and time key.
    void Seed(const std::string& time, const std::string& value) {
        TRxTx r;
        // Each field gets a separator after it, and the value follows with its own separators
        // kept. For store 100 and the value Lunch¦3 the line is PEER¦SET¦HAPPY¦100¦1030¦=¦Lunch¦3.
        std::vector<std::string> fields = {"PEER", "SET", "HAPPY", Store->GetStoreNumber(), time, "="};
        std::string line;
        for (const auto& f : fields) line += f + "\xA6";
        r.AddTx(line + value);
        ASSERT_TRUE(Link.SendQuery(r, 3));
    }
    void Peer1(const char* verb, const char* n) {
        TRxTx r;
        r.AddTxFields({"PEER", verb, n});
        ASSERT_TRUE(Link.SendQuery(r, 3));
    }
    std::string Requests() { return postest::ReadFile(Peer->LogFile()); }
    virtual std::vector<std::string> PeerArgs() { return {}; }

    std::unique_ptr<postest::TStorePeerProcess> Peer;
    TPosChat Link;
};

// Joins fields with no separator at the end. The flag, not a test for an empty string, decides on
// the separator, so empty fields keep their place: Quiet, 3 and three empty fields give
// Quiet¦3¦¦¦.
std::string V(std::initializer_list<const char*> fields) {
    std::string s;
    bool first = true;
    for (const char* f : fields) {
        if (!first) s += '\xA6';
        s += f;
        first = false;
    }
    return s;
}

} // namespace

TEST_F(MainHappyHourPeer, RepliesSetLevelMenuAdjustAndKey) {
    struct TCase {
        const char* Name;
        std::string Value;   // empty: the peer has no happy hour
        bool Happy;
        int Level;
        std::string Menu;
        const char* Adjust;
        int Key;
    };
    // The fields are name, level, menu, adjustment and discount key. One bad field rejects the
    // whole reply: with level 3 and key 11 the level is not taken either, and the sale stays at
    // level 1.
    const TCase cases[] = {
        {"level and menu", V({"Lunch", "3", "12", "-1.50", "0"}), true, 3, "12", "-1.5", 0},
        {"a key", V({"Staff", "2", "12", "0", "4"}), true, 2, "12", "0", 4},
        {"empty menu and the fields after it", V({"Quiet", "3", "", "", ""}), true, 3, "", "0", 0},
        {"no HAPPY", "", false, 1, "0", "0", 0},
        {"level not a number", V({"Bad", "x", "12", "0", "0"}), false, 1, "0", "0", 0},
        {"level out of range", V({"Bad", "9", "12", "0", "0"}), false, 1, "0", "0", 0},
        {"fewer fields", V({"Short", "3"}), false, 1, "0", "0", 0},
        {"adjust not an amount", V({"Bad", "3", "12", "1,50", "0"}), false, 1, "0", "0", 0},
        {"key out of range", V({"Bad", "3", "12", "0", "11"}), false, 1, "0", "0", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Seed("1030", c.Value);
        // Only these two are cleared by hand. Flag, level and menu remain from the case before, so
        // the case without HAPPY, which follows one at level 3, shows GetHappyHour itself going
        // back to level 1 and menu 0.
        Main->FDiscountKey = 0;
        Main->FHappyAdjust = Currency();
        int redraws = Redraws;
        size_t logged = BugLog.size();
        Main->GetHappyHour();
        EXPECT_EQ(Main->FHappyHour, c.Happy);
        EXPECT_EQ(Main->FHappyLevel, c.Level);
        EXPECT_EQ(Main->FActiveMenu, c.Menu);
        EXPECT_EQ(Main->FHappyAdjust, C(c.Adjust));
        EXPECT_EQ(Main->FDiscountKey, c.Key);
        EXPECT_EQ(Redraws, redraws + 1);
        // A reply that came but was not accepted must be logged; a peer without a happy hour must
        // add nothing to the log.
        bool malformed = !c.Happy && !c.Value.empty();
        EXPECT_EQ(BugLog.size() > logged, malformed);
    }
    // The literal is split after the separator because a hex escape takes in every hex digit that
    // follows, and 1030 would become part of it.
    EXPECT_NE(Requests().find("STORE\xA6" + Store->GetStoreNumber() + "\xA6HAPPYHOUR\xA6" "1030"), std::string::npos);
}

// The adjustment applies at level 1 too: 5 plus -1.50 gives 3.50. An empty menu field stays empty
// and does not become 0.
TEST_F(MainHappyHourPeer, HappyAdjustLowersLevelOnePrices) {
    Seed("1030", V({"Early", "1", "", "-1.50", "0"}));
    Main->GetHappyHour();
    ASSERT_TRUE(Main->FHappyHour);
    EXPECT_EQ(Main->FActiveMenu, "");
    TSellItem& l = Sell("1", "5");
    l.Changed();
    Main->RecalcTotals();
    EXPECT_EQ(l.UnitPrice(), C("3.5"));
}

TEST_F(MainHappyHourPeer, TheSalesFirstLineGivesTheTimeKey) {
    Seed("0915", V({"Breakfast", "2", "7", "0", "0"}));
    Sell("1", "5").TIME = "0915";
    Main->GetHappyHour();
    EXPECT_TRUE(Main->FHappyHour);
    EXPECT_EQ(Main->FHappyName, "Breakfast");
}

TEST_F(MainHappyHourPeer, RefusedQueryLeavesNormalPricesAndRedraws) {
    Seed("1030", V({"Lunch", "3", "12", "0", "0"}));
    Peer1("REFUSE", "1");
    Main->GetHappyHour();
    EXPECT_FALSE(Main->FHappyHour);
    EXPECT_EQ(Main->FHappyLevel, 1);
    EXPECT_EQ(Main->FActiveMenu, "0");
    EXPECT_EQ(Redraws, 1);
}

// ResetForNewSale sets the discount key to 0, so the happy hour has to be fetched after it for key
// 4 to survive.
TEST_F(MainHappyHourPeer, GeneralRetailNewSaleTakesTheHappyHour) {
    Seed("1030", V({"Lunch", "3", "12", "0", "4"}));
    Clerk->SetClerk("1");
    Main->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_TRUE(Main->FHappyHour);
    EXPECT_EQ(Main->FDiscountKey, 4);
}

// storepeer --data: the store's own HAP_HOUR rows answer, on the weekday of --today.
class HappyHourFromStoreRows : public MainHappyHourPeer {
    std::vector<std::string> PeerArgs() override { return {"--data", Data, "--today", "20261214"}; }   // a Monday
};

TEST_F(HappyHourFromStoreRows, TheFirstActiveRowOfTheStoreOnItsDayAndHoursAnswers) {
    TDbfTable t;
    t.SetDatabaseName(Data);
    t.SetTableName("HAP_HOUR.DBF");
    t.Open();
    auto row = [&](const char* store, const char* name, bool active, const char* days, const char* start, const char* end,
                   int level) {
        PostRecord(t, true, [&] {
            t.FieldByName("STORENUM").SetAsString(store);
            t.FieldByName("CATEGORY").SetAsString(name);
            t.FieldByName("ACTIVE").SetAsBoolean(active);
            t.FieldByName("DAYS").SetAsString(days);
            t.FieldByName("START").SetAsString(start);
            t.FieldByName("END").SetAsString(end);
            t.FieldByName("PRICE").SetAsInteger(level);
            t.FieldByName("MAINMENU").SetAsString("12");
            t.FieldByName("DISC_DOL").SetAsCurrency(C("1.50"));
            t.FieldByName("DISC_NO").SetAsInteger(3);
        });
    };
    // The first three rows all cover 12:00 and each fails on one condition: store, ACTIVE or the
    // day, Monday being the second digit of DAYS. Their differing levels would show which row was
    // wrongly taken.
    row("200", "Other store", true, "1111111", "0900", "1700", 4);
    row("100", "Switched off", false, "1111111", "0900", "1700", 5);
    row("100", "Not Mondays", true, "1011111", "0900", "1700", 6);
    row("100", "Lunch", true, "11", "1130", "1330", 2);   // short DAYS: the rest are on
    row("100", "Later", true, "1111111", "1200", "1400", 3);
    t.Close();
    auto ask = [&](const char* time) {
        TRxTx r;
        r.AddTxFields({"STORE", "100", "HAPPYHOUR", time});
        EXPECT_TRUE(Link.SendQuery(r, 3)) << time;
        return r.GetValue("HAPPY");
    };
    // The start is included and the end is not. At 12:00 both Lunch and Later match and the
    // earlier row wins; at 13:30 Lunch is over and Later answers; at 14:00 none is left.
    EXPECT_EQ(ask("1200"), V({"Lunch", "2", "12", "1.50", "3"}));
    EXPECT_EQ(ask("1130"), V({"Lunch", "2", "12", "1.50", "3"}));
    EXPECT_EQ(ask("1330"), V({"Later", "3", "12", "1.50", "3"}));
    EXPECT_EQ(ask("1129"), "");
    EXPECT_EQ(ask("1400"), "");
    TRxTx bad;
    bad.AddTxFields({"STORE", "100", "HAPPYHOUR", "12:00"});
    EXPECT_FALSE(Link.SendQuery(bad, 3));
    // The sale controller takes it as the seeded answers.
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 12, 15));
    Main->GetHappyHour();
    EXPECT_TRUE(Main->FHappyHour);
    EXPECT_EQ(Main->FHappyLevel, 2);
    EXPECT_EQ(Main->FDiscountKey, 3);
}
