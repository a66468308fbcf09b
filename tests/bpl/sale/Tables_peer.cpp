// Parking and opening sales and tables through the store-server peer: suspend, resume,
// the local suspend table rebuilt from the reply, parked general sales with their names,
// clearing, and two terminals after one table.
#include "SellStore.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/sale/ZelCalc.h"

using namespace selltest;

namespace {

const std::string S = "\xA6";

// The receipt printer: what it was asked to print.
struct TTestPrinter : TPosPrinter {
    std::vector<int> kinds;
    int kitchen = 0;
    void AddToJournal(const std::string&) override {}
    bool ReprintLastReceipt() override { return false; }
    void OpenDrawer() override {}
    int GetPrinterList(std::vector<std::string>*, bool) override { return 0; }
    void PrintSale(const std::string&, int, int, int Kind) override { kinds.push_back(Kind); }
    void PrintEventDocket(TEventDocketKind, const std::string&, bool, const TEventDocketDetails&, Currency,
                          const std::string&) override {}
    bool PrintKitchenOrder(TSell& Sale, bool) override {
        kitchen += Sale.ItemCount();
        return true;
    }
};

struct Tables : TSellStore {
    TTestPrinter printer;
    std::vector<std::string> names;   // answers of the park-name prompt
    std::string resumeName;
    void SetUp() override {
        TSellStore::SetUp();
        Item("1234", "Loaf", "3.20");
        Item("92", "Cheese", "5.00", {{"KP1", "T"}});
        hub->OnGetPosPrinter = [this] { return &printer; };
        Open();
        main->OnSetGeneralSuspendName = [this] {
            messages.push_back("name prompt from '" + hub->SaleID() + "'");
            if (names.empty()) return std::string();
            std::string n = names.front();
            names.erase(names.begin());
            return n;
        };
        main->OnGetGeneralResumedName = [this] { return resumeName; };
        StartPeer();
    }
    void Industry(int i) {
        Ini->WriteInteger("Reg", "Industry", i);
        Ini->Reload();
    }
    bool TableExists(const std::string& id) { return Peer({"TABLE", "100", "GET", id, "0"}); }
    // Makes the table on the peer as the tables screen would find it.
    void NewTable(const std::string& id, const std::string& n = "0") {
        ASSERT_TRUE(Peer({"TABLE", "100", "NEW", id, n, " ", " ", "", "0", "", "", "", "", "", ""}));
    }
    // Fine Dining: tables T7 and T8 on the server, the table picker answering from picks
    // (then T8), and the first new sale opened on T7.
    std::vector<std::string> picks;
    void FineDiningAtT7() {
        Industry(1);
        NewTable("T7");
        NewTable("T8");
        picks = {"T7", "T8"};
        main->OnTableArrayResume = [this](bool) {
            std::string t = picks.empty() ? std::string("T8") : picks.front();
            if (!picks.empty()) picks.erase(picks.begin());
            return t;
        };
        main->Links.GetTableStatus = [](const std::string& id) { return std::string(1, DM->GetTableStatus(id)); };
        main->HospitalityDone("TfMain.TimerInitTimer");
    }
    std::vector<std::string> Codes() {
        std::vector<std::string> c;
        for (int i = 1; i <= Sale().ItemCount(); ++i) c.push_back(Sale().Line(i).CODE + " x" + Sale().Line(i).QTY.ToString(2));
        return c;
    }
};

TEST_F(Tables, AGeneralSaleIsParkedByNameAndResumedWithItsLines) {
    ASSERT_TRUE(Sell("1234", "2"));
    ASSERT_TRUE(Sell("92"));
    Store->SetItemise(4);   // park without a paper copy
    names = {"SMITH"};
    main->SuspendResumeButton();
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(hub->SaleID(), "");
    EXPECT_TRUE(printer.kinds.empty());
    EXPECT_EQ(printer.kitchen, 2);
    TRxTx value;
    ASSERT_TRUE(Peer({"TABLE", "100", "VALUE", "SMITH", "9998"}, &value));
    EXPECT_EQ(value.GetValue("VALUE"), "11.40");

    resumeName = "SMITH";
    main->SuspendResumeButton();   // an empty sale: resume
    EXPECT_EQ(hub->SaleID(), "SMITH");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"1234 x2.00", "92 x1.00"}));
    EXPECT_EQ(Sale().Line(1).LINETOT, C("6.40"));
    EXPECT_EQ(Sale().Line(2).KP[0], true);
    EXPECT_TRUE(Sale().Line(1).Resumed);
    EXPECT_EQ(grid.RowCount(), 4);
    // The request lines: the name, then RESUME locking it to this terminal, then the lines.
    const std::string log = Requests();
    const size_t made = log.find("TABLE" + S + "100" + S + "NEW" + S + "SMITH" + S + "9998");
    const size_t locked = log.find("TABLE" + S + "100" + S + "RESUME" + S + "SMITH" + S + "9998" + S + "001");
    const size_t parked = log.find("TABLE" + S + "100" + S + "SUSPEND" + S + "SMITH" + S + "2026-12-14 10:30:00" + S + "9998");
    EXPECT_LT(made, locked);
    EXPECT_LT(locked, parked);
    EXPECT_NE(parked, std::string::npos) << log;
    // Each record line: the sale's name, then the General Retail parking number.
    EXPECT_NE(log.find("\nSMITH" + S + "9998" + S), std::string::npos) << log;
}

TEST_F(Tables, ParkNamesTakenAndAServerThatIsDown) {
    NewTable("SMITH", "9998");
    ASSERT_TRUE(Sell("1234"));
    names = {"SMITH", "JONES"};
    std::string name;
    main->SuspendGeneral(false, name);
    EXPECT_EQ(name, "JONES");
    EXPECT_TRUE(TableExists("JONES"));

    ASSERT_TRUE(Sell("1234"));
    // A name that would add a field to the request is refused where it is typed.
    names = {"A" + S + "B", "BROWN"};
    main->SuspendGeneral(false, name);
    EXPECT_EQ(name, "BROWN");
    EXPECT_TRUE(Said("may not contain"));
    EXPECT_EQ(Requests().find("A" + S + "B"), std::string::npos);

    ASSERT_TRUE(Sell("1234"));
    peer->Kill();
    link.Disconnect();
    names = {"GREEN", "GREEN2", "GREEN3"};
    main->SuspendGeneral(false, name);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(Said("Suspend: The store server did not answer, so the sale was not parked."));
    EXPECT_EQ(names.size(), 2u);   // asked once, then stopped
    EXPECT_EQ(hub->SaleID(), "");
    EXPECT_EQ(Sale().ItemCount(), 1);
}

// The sale's frequent shopper, as the parking names need it.
struct TTestShopper : TPosShopper {
    int NextDocketNumber() override { return 1; }
    void ProcessSale(Currency) override {}
    void SelectAccount(const std::string& A) override { SelectedAccount = AccountNum = A; }
    void Reload() override {}
};

TEST_F(Tables, AShoppersTakenNameProposesNumberedNames) {
    TTestShopper shopper;
    Shopper = &shopper;
    NewTable("S77", "9998");
    NewTable("S77-0", "9998");
    ASSERT_TRUE(Sell("1234"));
    shopper.SelectAccount("S77");
    names = {"S77-0", "S77-1"};   // the operator takes each proposal
    std::string name;
    main->SuspendGeneral(false, name);
    Shopper = nullptr;
    EXPECT_EQ(name, "S77-1");
    EXPECT_TRUE(Said("name prompt from 'S77-0'"));
    EXPECT_TRUE(Said("name prompt from 'S77-1'"));
}

TEST_F(Tables, ItemiseCopiesAndAnEmptyParkedSaleIsRemoved) {
    Store->SetItemise(1);
    ASSERT_TRUE(Sell("1234"));
    names = {"COPY"};
    main->SuspendResumeButton();
    EXPECT_EQ(printer.kinds, std::vector<int>{3});
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_TRUE(TableExists("COPY"));

    // A parked sale that turns out empty is taken off the server.
    NewTable("EMPTY", "9998");
    resumeName = "EMPTY";
    main->ResumeGeneral();
    EXPECT_FALSE(TableExists("EMPTY"));
    EXPECT_EQ(hub->SaleID(), "");
}

TEST_F(Tables, SuspendingAnEmptyTableSetsItsStatusFirst) {
    Industry(1);
    NewTable("T5");
    hub->SetSaleID("T5");
    ASSERT_TRUE(main->ResumeTable(false));
    const std::string before = Requests();
    main->SuspendTable();
    const std::string log = Requests().substr(before.size());
    const size_t status = log.find("TABLE" + S + "100" + S + "SET" + S + "T5" + S + "0" + S + S + S + S + S + "." + S);
    const size_t suspend = log.find("TABLE" + S + "100" + S + "SUSPEND" + S + "T5" + S);
    ASSERT_NE(status, std::string::npos) << log;
    ASSERT_NE(suspend, std::string::npos) << log;
    EXPECT_LT(status, suspend);
    // no record lines after the SUSPEND line
    EXPECT_EQ(log.substr(suspend).find('\n'), log.size() - suspend - 1) << log;
    EXPECT_EQ(hub->SaleID(), "");
}

TEST_F(Tables, TwoTerminalsResumeOneTableAndOneWins) {
    Industry(1);
    NewTable("T1");
    hub->SetSaleID("T1");
    ASSERT_TRUE(main->ResumeTable(false));
    ASSERT_TRUE(Sell("1234", "3"));
    // the other terminal tries while this one holds it
    hub->TerminalID = "002";
    hub->SetSaleID("T1");
    EXPECT_FALSE(main->ResumeTable(false));
    EXPECT_TRUE(Said("Cannot resume sale: Sale open on other terminal\r\nTable T1 is open on terminal 001"));
    EXPECT_EQ(hub->SaleID(), "");
    // the first terminal parks it; now the other one opens it with its lines
    hub->TerminalID = "001";
    hub->SetSaleID("T1");
    main->SuspendTable();
    EXPECT_EQ(hub->SaleID(), "");
    hub->TerminalID = "002";
    hub->SetSaleID("T1");
    ASSERT_TRUE(main->ResumeTable(false));
    EXPECT_EQ(Codes(), std::vector<std::string>{"1234 x3.00"});
}

TEST_F(Tables, AResumeReplyWithAnErrorStillOpensTheTable) {
    Industry(1);
    NewTable("T2");
    hub->SetSaleID("T2");
    ASSERT_TRUE(main->ResumeTable(false));
    ASSERT_TRUE(Sell("92"));
    main->SuspendTable();
    ASSERT_TRUE(Peer({"PEER", "SET", "SUSP", "100", "T2", "999999", "=", "broken"}));
    hub->SetSaleID("T2");
    ASSERT_TRUE(main->ResumeTable(false));
    EXPECT_TRUE(Said("Check the bill: Please verify that all items are present on the bill."));
    EXPECT_EQ(Codes(), std::vector<std::string>{"92 x1.00"});
}

TEST_F(Tables, ATableTheReplyCannotBuildIsNotOpened) {
    Industry(1);
    NewTable("T6");
    ASSERT_TRUE(Peer({"PEER", "SET", "SUSPFIELDS", "=", "NAME;X;20;0"}));
    hub->SetSaleID("T6");
    EXPECT_FALSE(main->ResumeTable(false));
    EXPECT_TRUE(Said("Cannot resume sale: The sale could not be opened.\r\nThe store server sent a table that cannot be built"));
    EXPECT_EQ(hub->SaleID(), "");
    EXPECT_EQ(Sale().ItemCount(), 0);
}

TEST_F(Tables, ANewSaleInFineDiningParksTheTableAndOpensTheNextOne) {
    FineDiningAtT7();
    EXPECT_EQ(hub->SaleID(), "T7");
    ASSERT_TRUE(Sell("1234"));
    ASSERT_TRUE(Sell("92", "2"));
    main->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(hub->SaleID(), "T8");
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(printer.kitchen, 2);
    TRxTx value;
    ASSERT_TRUE(Peer({"TABLE", "100", "VALUE", "T7", "0"}, &value));
    EXPECT_EQ(value.GetValue("VALUE"), "13.20");
    // T7 comes back whole on the next visit, with the covers the server keeps.
    ASSERT_TRUE(Peer({"TABLE", "100", "COVERS", "SET", "T7", "4"}));
    picks = {"T7"};
    main->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(hub->SaleID(), "T7");
    EXPECT_EQ(hub->Covers, 4);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"1234 x1.00", "92 x2.00"}));
}

TEST_F(Tables, ARefundIsSwitchedOffBeforeTheTableIsSaved) {
    Industry(1);
    NewTable("T9");
    ASSERT_NE(Calc, nullptr);   // made by the global state
    main->OnTableArrayResume = [](bool) { return std::string(); };
    hub->SetSaleID("T9");
    ASSERT_TRUE(main->ResumeTable(false));
    ASSERT_TRUE(Sell("92", "2"));
    Calc->ToggleRefund();
    ASSERT_TRUE(hub->Refund());
    EXPECT_TRUE(main->SaveTable("test"));
    EXPECT_FALSE(hub->Refund());
    hub->SetSaleID("T9");
    ASSERT_TRUE(main->ResumeTable(false));
    EXPECT_EQ(Codes(), std::vector<std::string>{"92 x2.00"});
}

TEST_F(Tables, ClearingATableAndTheReentrantSave) {
    Industry(1);
    NewTable("T3");
    hub->SetSaleID("T3");
    ASSERT_TRUE(main->ResumeTable(false));
    ASSERT_TRUE(Sell("92"));
    main->ClearTable();
    EXPECT_EQ(hub->SaleID(), "OTC");
    EXPECT_EQ(hub->AreaName, "OTC");
    EXPECT_EQ(Sale().ItemCount(), 0);
    TRxTx value;
    ASSERT_TRUE(Peer({"TABLE", "100", "VALUE", "T3", "0"}, &value));
    EXPECT_EQ(value.GetValue("VALUE"), "0");

    main->FSaveTableDepth = 1;   // a save already running
    EXPECT_FALSE(main->SaveTable("test"));
    EXPECT_EQ(main->FSaveTableDepth, 1);
    EXPECT_NE(std::find(bugs.begin(), bugs.end(), "TPosMain.SaveTable - Re-entrancy problem : test"), bugs.end());
}

TEST_F(Tables, AnOverTheCounterSaleMovesToATable) {
    Industry(1);
    NewTable("T4");
    hub->SetSaleID("T4");
    ASSERT_TRUE(main->ResumeTable(false));
    ASSERT_TRUE(Sell("92"));
    main->SuspendTable();
    hub->SetSaleID("OTC");
    ASSERT_TRUE(Sell("1234"));
    main->OnTableArrayResume = [](bool otc) { return std::string(otc ? "T4" : ""); };
    yesNo = {true};   // save the current sale to a table
    EXPECT_TRUE(main->SaveSaleToTable());
    EXPECT_EQ(hub->SaleID(), "");
    hub->SetSaleID("T4");
    ASSERT_TRUE(main->ResumeTable(false));
    EXPECT_EQ(Codes(), (std::vector<std::string>{"92 x1.00", "1234 x1.00"}));
}

} // namespace

namespace {

// A suspend the server refuses leaves the server's earlier version in place: the sale
// stays on the screen with its new lines, the operator is told why, and the kitchen gets
// nothing until the sale is parked.
TEST_F(Tables, ARefusedSuspendKeepsTheSaleAndSendsNoKitchenOrder) {
    // A parked general sale, resumed and added to.
    ASSERT_TRUE(Sell("1234"));
    Store->SetItemise(4);
    names = {"SMITH"};
    main->SuspendResumeButton();
    resumeName = "SMITH";
    main->SuspendResumeButton();
    ASSERT_EQ(hub->SaleID(), "SMITH");
    ASSERT_TRUE(Sell("92"));
    const int kitchen = printer.kitchen;
    ASSERT_TRUE(Peer({"PEER", "REFUSE", "1"}));
    main->SuspendResumeButton();
    EXPECT_EQ(hub->SaleID(), "SMITH");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"1234 x1.00", "92 x1.00"}));
    EXPECT_EQ(printer.kitchen, kitchen);
    EXPECT_TRUE(Said("Suspend: The sale was not parked, so it stays on the screen.")) << messages.back();
    // Parked once the server takes it, and only then to the kitchen.
    main->SuspendResumeButton();
    EXPECT_EQ(hub->SaleID(), "");
    EXPECT_EQ(printer.kitchen, kitchen + 2);
    TRxTx value;
    ASSERT_TRUE(Peer({"TABLE", "100", "VALUE", "SMITH", "9998"}, &value));
    EXPECT_EQ(value.GetValue("VALUE"), "8.20");
}

TEST_F(Tables, ARefusedSuspendKeepsAFineDiningTableOnTheScreen) {
    FineDiningAtT7();
    ASSERT_EQ(hub->SaleID(), "T7");
    ASSERT_TRUE(Sell("1234"));
    ASSERT_TRUE(Sell("92", "2"));
    ASSERT_TRUE(Peer({"PEER", "REFUSE", "1"}));
    main->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(hub->SaleID(), "T7");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"1234 x1.00", "92 x2.00"}));
    EXPECT_EQ(printer.kitchen, 0);
    EXPECT_TRUE(Said("Suspend: The sale was not parked, so it stays on the screen."));
    TRxTx value;
    ASSERT_TRUE(Peer({"TABLE", "100", "VALUE", "T7", "0"}, &value));
    EXPECT_EQ(value.GetValue("VALUE"), "0");   // the server still holds the empty table
}

} // namespace
