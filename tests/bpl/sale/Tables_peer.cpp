// Parking and opening sales and tables through the store-server peer: suspend, resume,
// the local suspend table rebuilt from the reply, parked general sales with their names,
// clearing, and two terminals after one table.
#include "SellStore.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/posting/ZelCalc.h"
#include "TestValues.h"

using namespace selltest;

namespace {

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
    std::vector<std::string> progress;   // the progress window shown while the lines load, gone after
    main->OnShowProgress = [&](int, int, int) {
        if (progress.empty() || progress.back() != "shown") progress.push_back("shown");
    };
    main->OnHideProgress = [&] { progress.push_back("hidden"); };
    main->SuspendResumeButton();   // an empty sale: resume
    EXPECT_EQ(hub->SaleID(), "SMITH");
    EXPECT_EQ(progress, (std::vector<std::string>{"shown", "hidden"}));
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
    // the reply is blamed, not another terminal; the field it could not build is in the log
    EXPECT_TRUE(Said("Cannot resume sale: The sale could not be opened from the store server's reply: the details are in the log."));
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("The sale could not be opened: The store server sent a table that cannot be built"),
              std::string::npos);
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

// A pump's 20.00 L at $1.459/L (29.18, not 20 x 1.46) rung up over the counter and moved to
// a table: parked at this terminal while the table opens, put back on the table's sale,
// parked at the server with it and opened again: one line at 1.459, 29.18.
TEST_F(Tables, AMeteredLineMovedFromTheCounterToATableKeepsItsPrice) {
    Industry(1);
    NewTable("T5");
    hub->SetSaleID("OTC");
    main->FEmbeddedPrice = true;
    main->FEmbeddedMetered = true;
    main->FEmbeddedAmount = C("1.459");
    ASSERT_TRUE(Sell("1234", "20"));
    main->FEmbeddedPrice = main->FEmbeddedMetered = false;
    ASSERT_EQ(Last().LINETOT, C("29.18"));
    main->OnTableArrayResume = [](bool otc) { return std::string(otc ? "T5" : ""); };
    yesNo = {true};   // save the current sale to a table
    EXPECT_TRUE(main->SaveSaleToTable());
    hub->SetSaleID("T5");
    ASSERT_TRUE(main->ResumeTable(false));
    ASSERT_EQ(Codes(), std::vector<std::string>{"1234 x20.00"});
    main->RecalcTotals();
    EXPECT_TRUE(Last().MeteredPrice);
    EXPECT_EQ(Last().UnitPrice(), C("1.459"));
    EXPECT_EQ(Last().LINETOT, C("29.18"));
}

} // namespace

namespace {

// A suspend the server never answered, and whose table could not be asked about either,
// leaves the server's earlier version in place: the sale stays on the screen with its new
// lines, the operator is told, and the kitchen gets nothing until the sale is parked.
TEST_F(Tables, AnUnansweredSuspendKeepsTheSaleAndSendsNoKitchenOrder) {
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
    ASSERT_TRUE(Peer({"PEER", "REFUSE", "2", "TABLE", "100"}));   // the park and the question after it
    main->SuspendResumeButton();
    EXPECT_EQ(hub->SaleID(), "SMITH");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"1234 x1.00", "92 x1.00"}));
    EXPECT_EQ(printer.kitchen, kitchen);
    EXPECT_TRUE(Said("Suspend: The store server did not answer, so it is not known whether the sale was parked."))
        << messages.back();
    // Parked once the server takes it (the table still held here), and only then to the kitchen.
    main->SuspendResumeButton();
    EXPECT_EQ(hub->SaleID(), "");
    EXPECT_EQ(printer.kitchen, kitchen + 2);
    TRxTx value;
    ASSERT_TRUE(Peer({"TABLE", "100", "VALUE", "SMITH", "9998"}, &value));
    EXPECT_EQ(value.GetValue("VALUE"), "8.20");
}

TEST_F(Tables, AnUnansweredSuspendKeepsAFineDiningTableOnTheScreen) {
    FineDiningAtT7();
    ASSERT_EQ(hub->SaleID(), "T7");
    ASSERT_TRUE(Sell("1234"));
    ASSERT_TRUE(Sell("92", "2"));
    ASSERT_TRUE(Peer({"PEER", "REFUSE", "2", "TABLE", "100"}));
    main->HospitalityDone("TfMain.ID_TotalClick");
    EXPECT_EQ(hub->SaleID(), "T7");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"1234 x1.00", "92 x2.00"}));
    EXPECT_EQ(printer.kitchen, 0);
    EXPECT_TRUE(Said("Suspend: The store server did not answer, so it is not known whether the sale was parked."));
    TRxTx value;
    ASSERT_TRUE(Peer({"TABLE", "100", "VALUE", "T7", "0"}, &value));
    EXPECT_EQ(value.GetValue("VALUE"), "0");   // the server still holds the empty table
}

} // namespace

namespace {

// Another terminal on the same store server: its own link, its own table requests.
struct TOtherTerminal {
    TPosChat link;
    explicit TOtherTerminal(int port) {
        link.ServerAddress = "127.0.0.1";
        link.SetClientPort(port);
        link.ConnectWindowMs = 2000;
        EXPECT_TRUE(link.Connect());
    }
    bool Send(const std::vector<std::string>& lines, TRxTx* reply = nullptr) {
        TRxTx r;
        for (const auto& l : lines) r.AddTx(l);
        const bool ok = link.SendQuery(r, 3);
        if (reply) *reply = r;
        return ok;
    }
    // Opens the table as terminal 002 and keeps its parked lines.
    std::vector<std::string> Resume(const std::string& id) {
        TRxTx r;
        EXPECT_TRUE(Send({RequestLine({"TABLE", "100", "RESUME", id, "0", "002"})}, &r)) << r.GetStat();
        std::vector<std::string> lines;
        const int start = r.FindLine("DATA");
        for (size_t i = static_cast<size_t>(start) + 2; start >= 0 && i < r.Rx.size() && r.Rx[i].rfind(S + "DATA", 0) != 0; ++i)
            lines.push_back(r.Rx[i]);
        return lines;
    }
    bool Park(const std::string& id, const std::vector<std::string>& lines) {
        std::vector<std::string> request{RequestLine({"TABLE", "100", "SUSPEND", id, "2026-12-14 10:45:00", "0"})};
        request.insert(request.end(), lines.begin(), lines.end());
        return Send(request);
    }
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A park whose reply does not come is never sent again blindly: the server is asked who
// holds the table and what it holds. Taken already: done, not sent again (a tab is not
// doubled). Never carried out, the table still held here: sent again.
TEST_F(Tables, AnUnansweredParkIsReadBackBeforeItIsSentAgain) {
    Industry(1);
    struct TCase {
        const char* table;
        bool tab;
        const char* fault;   // DROP: carried out, reply lost; REFUSE: closed unread
        size_t sends;
    };
    for (const TCase c : {TCase{"T1", false, "DROP", 1}, TCase{"T2", true, "DROP", 1}, TCase{"T3", false, "REFUSE", 2}}) {
        SCOPED_TRACE(c.table);
        NewTable(c.table);
        hub->SetSaleID(c.table);
        ASSERT_TRUE(main->ResumeTable(false));
        ASSERT_TRUE(Sell("1234", "2"));
        main->SetBistro(c.tab);
        messages.clear();
        const std::string verb = c.tab ? "BISTRO" + S + "ADD" : std::string("SUSPEND");
        ASSERT_TRUE(Peer({"PEER", c.fault, "1", "TABLE", "100", c.tab ? "BISTRO" : "SUSPEND"}));
        EXPECT_TRUE(main->SuspendTable());
        EXPECT_EQ(hub->SaleID(), "");
        EXPECT_EQ(Sale().ItemCount(), 0);
        TRxTx value;
        ASSERT_TRUE(Peer({"TABLE", "100", "VALUE", c.table, "0"}, &value));
        EXPECT_EQ(value.GetValue("VALUE"), "6.40");
        const std::string log = Requests();
        EXPECT_EQ(Count(log, "TABLE" + S + "100" + S + verb + S + c.table + S), c.sends) << log;
        // the question comes after the first try
        EXPECT_NE(log.find("TABLE" + S + "100" + S + "ALL", log.find(verb + S + c.table)), std::string::npos) << log;
        // the server's lines (dates as dd/mm/yyyy) are read as the ones sent: nothing to tell
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
}

// The park of this terminal arrived but its reply was lost, and the server could not be
// asked at once. Meanwhile the other terminal opened the table and added the same again.
struct TablesLostPark : Tables {
    std::unique_ptr<TOtherTerminal> other;
    std::vector<std::string> otherLines;
    void SetUp() override {
        Tables::SetUp();
        Industry(1);
        NewTable("T1");
        hub->SetSaleID("T1");
        ASSERT_TRUE(main->ResumeTable(false));
        ASSERT_TRUE(Sell("1234", "3"));
        ASSERT_TRUE(Peer({"PEER", "DROP", "1", "TABLE", "100", "SUSPEND"}));
        ASSERT_TRUE(Peer({"PEER", "REFUSE", "1", "TABLE", "100", "ALL"}));
        EXPECT_FALSE(main->SuspendTable());
        EXPECT_TRUE(Said("Suspend: The store server did not answer, so it is not known whether the sale was parked."));
        EXPECT_EQ(hub->SaleID(), "T1");
        other = std::make_unique<TOtherTerminal>(peer->Port());
        otherLines = other->Resume("T1");
        ASSERT_EQ(otherLines.size(), 1u);   // this terminal's loaves
        otherLines.push_back(otherLines.front());
    }
    std::string Value() {
        TRxTx value;
        EXPECT_TRUE(Peer({"TABLE", "100", "VALUE", "T1", "0"}, &value));
        return value.GetValue("VALUE");
    }
};

// While the other terminal has the table open, this terminal's next try finds its park
// taken and sends nothing, so the other terminal's park keeps what it added.
TEST_F(TablesLostPark, TheNextTryLeavesATableAnotherTerminalHasOpen) {
    messages.clear();
    EXPECT_TRUE(main->SuspendTable());
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(hub->SaleID(), "");
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_TRUE(other->Park("T1", otherLines));
    EXPECT_EQ(Value(), "19.20");
    EXPECT_EQ(Count(Requests(), "TABLE" + S + "100" + S + "SUSPEND" + S + "T1" + S + "2026-12-14 10:30:00"), 1u);
}

// Once the other terminal has parked its version, this terminal's lines are no longer what
// the table holds: nothing is sent, the clerk is told, and the lines stay on the screen as
// a counter sale instead of a table nobody holds.
TEST_F(TablesLostPark, TheNextTryAfterTheOtherTerminalParkedSendsNothingAndTellsTheClerk) {
    ASSERT_TRUE(other->Park("T1", otherLines));
    EXPECT_FALSE(main->SuspendTable());
    EXPECT_TRUE(Said("Suspend: Table T1 now holds other lines than this sale. So that nothing on the table is "
                     "overwritten, this sale was not sent again"))
        << messages.back();
    EXPECT_EQ(hub->SaleID(), "OTC");
    EXPECT_EQ(Codes(), std::vector<std::string>{"1234 x3.00"});
    EXPECT_EQ(Value(), "19.20");
    EXPECT_EQ(Count(Requests(), "TABLE" + S + "100" + S + "SUSPEND" + S + "T1" + S + "2026-12-14 10:30:00"), 1u);
}

// The table's lines hold a date the terminal cannot read: it cannot tell whether its park
// arrived, says so, and sends nothing over the table.
TEST_F(TablesLostPark, ALineTheTerminalCannotReadIsToldAsNotKnown) {
    std::vector<std::string> odd;
    for (const auto& line : otherLines) {
        auto f = ZelProtocol::SplitFields(line);
        for (auto& v : f)
            if (v.size() == 10 && v[2] == '/' && v[5] == '/') v = "someday";
        std::string joined;
        for (size_t i = 0; i < f.size(); ++i) joined += (i ? S : std::string()) + f[i];
        odd.push_back(joined);
    }
    ASSERT_NE(odd.front(), otherLines.front()) << "the lines carry a date";
    odd.pop_back();   // the very lines this terminal sent, but for the date
    ASSERT_TRUE(other->Park("T1", odd));
    EXPECT_FALSE(main->SuspendTable());
    EXPECT_TRUE(Said("Suspend: The store server's copy of table T1 could not be compared with this sale, so it cannot "
                     "be told whether the sale was parked."))
        << messages.back();
    EXPECT_EQ(hub->SaleID(), "OTC");
    EXPECT_EQ(Count(Requests(), "TABLE" + S + "100" + S + "SUSPEND" + S + "T1" + S + "2026-12-14 10:30:00"), 1u);
}

// A park the server answers with a refusal was not carried out: no question, the sale stays.
TEST_F(Tables, AParkTheServerRefusesStaysOnTheScreenWithItsReason) {
    Industry(1);
    NewTable("T4");
    hub->SetSaleID("T4");
    ASSERT_TRUE(main->ResumeTable(false));
    ASSERT_TRUE(Sell("92"));
    ASSERT_TRUE(Peer({"TABLE", "100", "UNLOCK", "T4", "0"}));   // released on the tables screen
    EXPECT_FALSE(main->SuspendTable());
    EXPECT_TRUE(Said("Suspend: The sale was not parked, so it stays on the screen.\r\nTable T4 is not open on this terminal"))
        << messages.back();
    EXPECT_EQ(hub->SaleID(), "T4");
    EXPECT_EQ(Requests().find("TABLE" + S + "100" + S + "ALL"), std::string::npos);
}

} // namespace
namespace {

// The kitchen marks what it was sent; the table keeps those marks, so the next park sends
// the kitchen only what is new.
TEST_F(Tables, TheKitchenMarksOfAParkedTableAreKept) {
    struct TMarkingPrinter : TTestPrinter {
        bool PrintKitchenOrder(TSell& Sale, bool) override {
            for (int i = 1; i <= Sale.ItemCount(); ++i) Sale.Line(i).KPQTY = Sale.Line(i).QTY;
            return true;
        }
    } marking;
    hub->OnGetPosPrinter = [&marking] { return &marking; };
    Industry(1);
    NewTable("T9");
    hub->SetSaleID("T9");
    ASSERT_TRUE(main->ResumeTable(false));
    ASSERT_TRUE(Sell("92", "2"));
    EXPECT_TRUE(main->SuspendTable(true));
    EXPECT_EQ(hub->SaleID(), "");
    hub->SetSaleID("T9");
    ASSERT_TRUE(main->ResumeTable(false));
    EXPECT_EQ(Sale().Line(1).KPQTY, Currency(2));
    EXPECT_TRUE(bugs.empty() || bugs.back().find("kitchen quantities") == std::string::npos) << bugs.back();
}

} // namespace
