// The happy hour of a new sale as the store-server peer answers it over loopback.
#include <filesystem>

#include "MainTestSupport.h"
#include "StorePeerProcess.h"
#include "bpl/shell/ZelChat.h"

namespace {

class MainHappyHourPeer : public MainTest {
public:
    void SetUp() override {
        MainTest::SetUp();
        std::string peerDir = Dir.path() + "/peer";
        std::filesystem::create_directories(peerDir);
        Peer = std::make_unique<postest::TStorePeerProcess>(peerDir);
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

    std::unique_ptr<postest::TStorePeerProcess> Peer;
    TPosChat Link;
};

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
        bool malformed = !c.Happy && !c.Value.empty();
        EXPECT_EQ(BugLog.size() > logged, malformed);
    }
    EXPECT_NE(Requests().find("STORE\xA6" + Store->GetStoreNumber() + "\xA6HAPPYHOUR\xA6" "1030"), std::string::npos);
}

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

TEST_F(MainHappyHourPeer, GeneralRetailNewSaleTakesTheHappyHour) {
    Seed("1030", V({"Lunch", "3", "12", "0", "4"}));
    Clerk->SetClerk("1");
    Main->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_TRUE(Main->FHappyHour);
    EXPECT_EQ(Main->FDiscountKey, 4);
}
