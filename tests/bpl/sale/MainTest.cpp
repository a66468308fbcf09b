// The sale controller: a new sale by industry, the clerk prompt rules, the shopper change.
#include "MainTestSupport.h"

#include <stdexcept>

namespace {

// Writes the terminal's settings through LIni; the store's own go through Ini, as in the shopper
// note test.
void SetTerminal(const std::string& section, const std::string& key, const std::string& value) {
    LIni->WriteString(section, key, value);
}

} // namespace

TEST_F(MainTest, NewSaleStartsEmptyWithItsStateCleared) {
    Sell("1", "5");
    Sell("2", "3");
    Main->FDiscountKey = 4;
    Main->FKitchenParentLine = 2;
    Main->FPendingItems = {"7=1"};
    Main->FPendingMenus = {"00002"};
    // In mode 1 the reset drops a pending level; mode 2, tested next, keeps it.
    Main->FLevelMode = 1;
    Main->FLevelPending = true;
    FShopper.SelectedAccount = "1234";
    FDebtors.AccountNum = "D1";
    Hub->VIP = true;
    // SetUp has already reset once, so the count is compared with its value here.
    int resets = Resets;

    Main->ResetForNewSale();

    EXPECT_EQ(Sale().ItemCount(), 0);
    // An empty sale still has two rows, the header and the row for the next item, which is
    // numbered 1.
    EXPECT_EQ(Grid.RowCount(), 2);
    EXPECT_EQ(Grid.Row(), 1);
    EXPECT_EQ(Grid.Col(), 2);
    EXPECT_EQ(Grid.Cell(0, 1), "1");
    EXPECT_EQ(Main->FDiscountKey, 0);
    EXPECT_EQ(Main->FKitchenParentLine, 0);
    EXPECT_TRUE(Main->FPendingItems.empty());
    EXPECT_TRUE(Main->FPendingMenus.empty());
    EXPECT_FALSE(Main->FLevelPending);
    EXPECT_TRUE(FShopper.SelectedAccount.empty());
    EXPECT_TRUE(FDebtors.AccountNum.empty());
    EXPECT_FALSE(Hub->VIP);
    EXPECT_EQ(Resets, resets + 1);
}

TEST_F(MainTest, PendingLevelOutlivesTheSaleInLevelModeTwo) {
    Main->FLevelMode = 2;
    Main->FLevelPending = true;
    Main->ResetForNewSale();
    EXPECT_TRUE(Main->FLevelPending);
}

TEST_F(MainTest, MissingHandlersAreAssertionsNamingTheUnit) {
    Main->CM_VIP = nullptr;
    try {
        Main->ResetForNewSale();
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("ZelMain"), std::string::npos);
    }
    // CM_VIP is put back so that the missing OnHospitalityDone is the sole cause of the next
    // assertion.
    Main->CM_VIP = &Grid;
    Main->OnHospitalityDone = nullptr;
    EXPECT_THROW(Main->HospitalityDone("test"), EAssertionFailed);
    Main->OnRedrawMenu = nullptr;
    EXPECT_THROW(Main->GetHappyHour(), EAssertionFailed);
}

// Who is asked to sign on when a General Retail sale starts.
TEST_F(MainTest, ClerkPromptRulesInGeneralRetail) {
    struct TCase {
        const char* PopClerk;
        const char* Clerk;   // "" none, "1" the manager (right 29), "2" staff (no rights)
        int Prompts;
    };
    // With PopClerk 1 clerk 2 is asked although already signed on, while clerk 1 is not; with 0
    // the prompt comes only when there is no clerk.
    const TCase cases[] = {
        {"1", "1", 0}, {"1", "2", 1}, {"1", "", 1}, {"0", "1", 0}, {"0", "2", 0}, {"0", "", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("PopClerk ") + c.PopClerk + " clerk '" + c.Clerk + "'");
        SetTerminal("Options", "PopClerk", c.PopClerk);
        Clerk->SetClerk(c.Clerk);
        // The prompt handler only counts and signs nobody on, so the clerk set above stays for the
        // whole case.
        ClerkPrompts = 0;
        Main->HospitalityDone("TfMain.ID_TotalClick");
        EXPECT_EQ(ClerkPrompts, c.Prompts);
    }
}

TEST_F(MainTest, GeneralRetailNewSaleAsksTheShopperWhenSetAndGetsTheHappyHour) {
    Clerk->SetClerk("1");
    Hub->SetSaleID("T1");
    SetTerminal("FreqShop", "AutoShow", "1");
    int done = Done, redraws = Redraws;
    Main->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(Hub->SaleID(), "");
    EXPECT_EQ(ShopperPrompts, 1);
    EXPECT_EQ(Redraws, redraws + 1);   // the happy hour's
    EXPECT_EQ(Done, done + 1);

    FShopper.SelectedAccount = "77";   // a shopper chosen by the prompt stays unasked next time
    Main->OnNewFreqShopper = [this] { ++ShopperPrompts; };
    // The reset clears the account, so this hook, which runs after the clearing, has to set it
    // again for the new sale to find a shopper.
    Main->OnResetForNewSale = [this] { FShopper.SelectedAccount = "77"; };
    Main->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(ShopperPrompts, 1);
}

// The end signal is given on the way out of an exception as well, and the exception still reaches
// the caller.
TEST_F(MainTest, HospitalityDoneIsSignalledEvenWhenTheClerkPromptFails) {
    Clerk->SetClerk("");
    Main->OnChangeClerk = [] { throw std::runtime_error("screen gone"); };
    int done = Done;
    EXPECT_THROW(Main->HospitalityDone("x"), std::runtime_error);
    EXPECT_EQ(Done, done + 1);
}

TEST_F(MainTest, FineDiningWithTableDemandOpensOverTheCounter) {
    Ini->Industry.SetValue(1);
    SetTerminal("Options", "TableDemand", "1");
    Clerk->SetClerk("1");
    Main->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(Hub->SaleID(), "OTC");
    EXPECT_EQ(Hub->AreaName, "OTC");
    EXPECT_EQ(TablePicks, 0);
    EXPECT_TRUE(Main->FEmptyTable);

    // The suspend/resume key always shows the tables screen.
    PickedTable = "OTC";
    // An empty pick counts as cancelled and brings the table map back, so a table has to be named
    // for the map to be shown just once.
    Main->HospitalityDone("TZelMain.SuspendResumeButton");
    EXPECT_EQ(TablePicks, 1);
}

TEST_F(MainTest, FineDiningAsksTheClerkAfterTheTableWhenConfiguredSo) {
    Ini->Industry.SetValue(3);
    Config().Tables.AskBeforeClerk = true;
    Clerk->SetClerk("");
    std::vector<std::string> order;
    Main->OnChangeClerk = [&] { order.push_back("clerk"); };
    int picks = 0;
    // The empty first pick shows the map again, and the clerk is asked only once a table is named:
    // table, table, clerk.
    Main->OnTableArrayResume = [&](bool) {
        order.push_back("table");
        return ++picks == 1 ? std::string() : std::string("OTC");   // first pick cancelled
    };
    Main->HospitalityDone("TZelMain.SuspendResumeButton");
    // TearDown does not reset this setting, so the test puts it back itself, before the check.
    Config().Tables.AskBeforeClerk = false;
    EXPECT_EQ(order, (std::vector<std::string>{"table", "table", "clerk"}));
}

// A clerk prompt cancelled in the table loop ends the loop: no table map after it, and a
// table already picked (or the clerk's own, in Clerk Interrupt) is not opened without a clerk.
TEST_F(MainTest, TheTableLoopsEndWhenTheClerkPromptIsCancelled) {
    struct TCase {
        int Industry;
        bool AskBeforeClerk;
        int Picks;   // table maps shown before the prompt
    };
    // Only the case with the table first shows a map before the prompt. It picks T1, and the empty
    // SaleID checked below shows that T1 was not opened without a clerk.
    for (const TCase& c : {TCase{1, false, 0}, TCase{3, false, 0}, TCase{1, true, 1}, TCase{2, false, 0}}) {
        SCOPED_TRACE("industry " + std::to_string(c.Industry) + (c.AskBeforeClerk ? ", table first" : ""));
        Ini->Industry.SetValue(c.Industry);
        Config().Tables.AskBeforeClerk = c.AskBeforeClerk;
        Clerk->SetClerk("");
        Hub->SetSaleID("");
        TablePicks = ClerkPrompts = 0;
        PickedTable = "T1";
        int rounds = 0;
        Main->Links.Terminating = [&] { return ++rounds > 5; };   // a loop that goes on is a failure, not a hang
        const int done = Done;
        Main->HospitalityDone("TZelMain.SuspendResumeButton");
        Config().Tables.AskBeforeClerk = false;
        // At most one round may begin. The cap above lets a loop that goes on end at its sixth
        // question, and it then fails here.
        EXPECT_LE(rounds, 1);
        EXPECT_EQ(ClerkPrompts, 1);
        EXPECT_EQ(TablePicks, c.Picks);
        EXPECT_EQ(Hub->SaleID(), "");
        EXPECT_EQ(Done, done + 1);
    }
}

TEST_F(MainTest, ClerkInterruptOpensTheClerksOwnTable) {
    Ini->Industry.SetValue(2);
    Clerk->SetClerk("2");
    std::vector<std::string> opened;
    // Records the table asked for and the SaleID at that moment: 2/2 means that clerk 2's table
    // was already the current sale when its status was read.
    Main->Links.GetTableStatus = [&](const std::string& id) {
        opened.push_back(id + "/" + Hub->SaleID());
        return std::string(".");
    };
    // The loop goes on trying with this status, so it is ended from here after three tries.
    Main->Links.Terminating = [&] { return opened.size() >= 3; };
    Main->HospitalityDone("x");
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened[0], "2/2");
    EXPECT_EQ(ClerkPrompts, static_cast<int>(opened.size()));   // asked first, then on every new try
    EXPECT_EQ(Done, 1);
}

TEST_F(MainTest, RemovingTheShopperResetsLevelsAndTheDiscountKey) {
    DiscountKeys->Items(3).SetRate(C("10"));
    DiscountKeys->Items(3).SetName("Staff");
    TSellItem& a = Sell("1", "5");
    a.PRICE[2] = C("4");
    a.SetLevel(3);
    TSellItem& b = Sell("2", "3");
    b.SetLevel(2);
    b.PRICE[1] = C("2");
    Main->FDiscountKey = 3;
    FShopper.SelectedAccount.clear();
    FShopper.Message = "Likes apples";
    Main->NewFreqShopper();
    EXPECT_EQ(ShopperPrompts, 1);
    EXPECT_EQ(Messages.back(), "Special Note: Likes apples");
    for (TSellItem* l : {&a, &b}) {
        EXPECT_EQ(l->LEVEL, 1);
        EXPECT_EQ(l->DISCRATE, 3);
        EXPECT_EQ(l->DISCOUNT, C("10"));
        EXPECT_EQ(l->DISCNAME, "Staff");
    }
    EXPECT_EQ(Sale().Line(1).LINETOT, C("4.5"));
    EXPECT_EQ(Statuses.back(), TStatMsg::msOK);

    // In a happy hour the lines go to its level instead.
    Main->FHappyHour = true;
    Main->FHappyLevel = 2;
    Main->NewFreqShopper();
    EXPECT_EQ(b.LEVEL, 2);
}

TEST_F(MainTest, ShopperNoteIsSkippedWhenTheStoreSaysSo) {
    Ini->WriteString("FreqShop", "SkipMessage", "1");
    FShopper.Message = "Likes apples";
    size_t before = Messages.size();
    Main->NewFreqShopper();
    EXPECT_EQ(Messages.size(), before);
}

TEST_F(MainTest, StatusAndTheHooksTheSaleLineReads) {
    Main->SetStatusMsg(TStatMsg::msOffer);
    EXPECT_EQ(Main->FStatus, TStatMsg::msOffer);
    EXPECT_EQ(Statuses.back(), TStatMsg::msOffer);
    EXPECT_EQ(MainController, Main.get());
    Main->FHappyHour = true;
    Main->FHappyLevel = 4;
    EXPECT_EQ(SaleHooks.HappyHour().Level, 4);
    SaleHooks.SetDiscountKey(5);
    EXPECT_EQ(Main->FDiscountKey, 5);
    Main->SetActiveMenu("00012");
    EXPECT_EQ(Main->FActiveMenu, "00012");
    // Destroying the controller must clear the global pointer and the hooks, or a sale line would
    // call into an object that is gone. The reset in TearDown then finds nothing left to destroy.
    Main.reset();
    EXPECT_EQ(MainController, nullptr);
    EXPECT_FALSE(SaleHooks.HappyHour);
}
