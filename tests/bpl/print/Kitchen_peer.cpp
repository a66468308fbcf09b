// Kitchen dockets as jobs of the store-server peer's print queue, and what the kitchen
// slots show on screen.
#include <algorithm>
#include <functional>

#include "ReceiptStore.h"
#include "bpl/print/ZelKitchen.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/settings/CliConfig.h"

using namespace printtest;

namespace {

// Sends sales to the kitchen slots and checks the jobs the peer receives, the lines shown on
// screen and what each sale line remembers as sent. A docket prints the difference between a
// line's quantity and its KPQTY, and KPQTY moves up only when the docket went through, so a failed
// one is sent again. A test sets up slots with Slot, sells items, calls Docket and reads the jobs
// through Handed. Slot settings are kept by the terminal beyond a test, so NoSlots runs both
// before and after each one.
struct Kitchen : TReceiptStore {
    std::vector<int> unused;   // OnKitchenPrinterUnused
    void SetUp() override {
        TReceiptStore::SetUp();
        // KP1 and KP2 route an item to slot 1 or slot 2, and several tests rely on that: Soup goes
        // to slot 2, Steak, Salad and Chips to slot 1.
        Item("80", "Soup", "7.00", {{"KP2", "T"}});
        Item("81", "No onion", "0.00", {{"PREPITEM", "T"}});
        Item("82", "Salad", "9.00", {{"KP1", "T"}, {"PRIORITY", "2"}});
        Item("83", "Steak", "30.00", {{"KP1", "T"}, {"PRIORITY", "1"}});
        // Both notes lines are made for a wrap at 38. The words up to "rosemary" fill exactly 38
        // characters, and the 42 letters without a space must be cut into 38 and 4.
        Item("84", "Chips", "5.00", {{"KP1", "T"}, {"NOTES", "Crisp and hot, with sea salt, rosemary and a lemon wedge\r\nABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop"}});
        Item("85", "Extra sauce", "0.50", {{"CONDIMENT", "T"}, {"KP2", "T"}});
        Open();
        Clerk->SignOn("2");
        printer->OnKitchenPrinterUnused = [this](int n) { unused.push_back(n); };
        NoSlots();
        Slot(1, "Printer", "KITCHEN");
        StartPrintPeer();
    }
    // The terminal's settings outlive the test: every slot goes back to "None".
    void TearDown() override {
        // Done ahead of the base class's teardown, while the settings can still be written.
        NoSlots();
        TReceiptStore::TearDown();
    }
    void NoSlots() {
        for (int n = 1; n <= TfP_Kitchen::Slots; ++n) Slot(n, "None", "");
        LIni->WriteBoolSetting(69, false);
        TerminalValue("Kitchen", "CutPaper", "1");
    }
    void Slot(int n, const std::string& output, const std::string& port) {
        // Kitchen slot n is terminal output n + 10, so slot 1 is output 11 and stays clear of
        // output 1, the receipt printer.
        Terminal("Print", "Output", n + 10, output);
        Terminal("Print", "Port", n + 10, port);
    }
    // Each job handed to the queue, in order, as "NAME.n" then its bytes.
    std::vector<std::string> Handed() {
        std::vector<std::string> out;
        for (const auto& l : Sent("PRINT" + S + "PRINT" + S)) out.push_back(Job(l.substr(12)));
        return out;
    }
    std::string Handed(size_t i) {
        const auto all = Handed();
        // A job that was never handed on reads as empty, so the comparison fails with a message
        // instead of reading past the end.
        return i < all.size() ? all[i] : std::string();
    }
    // False means either that there was nothing to send or that a slot's docket failed; the tests
    // tell the two apart by the messages and jobs.
    bool Docket(bool reprint = false) { return printer->PrintKitchenOrder(Sale(), reprint); }
    // What each line has recorded as sent, in sale order. Lines count from 1.
    std::vector<Currency> Kpqty() {
        std::vector<Currency> q;
        for (int i = 1; i <= Sale().ItemCount(); ++i) q.push_back(Sale().Line(i).KPQTY);
        return q;
    }
};

// Holds only for clerk Sam and the test's fixed clock of 14/12/2026 10:30.
const std::string kHead = S + "I1\r\nClk: Sam             14/12/2026 10:30 AM\r\n\r\n" + S + "P";
const std::string kRule = "--------------------------------------\r\n";
const std::string kEnd = S + "C\r\n";

TEST_F(Kitchen, ToastAndMuffinMakeOneDocketAndSendingAgainPrintsNothing) {
    Sell("9");
    Sell("10");
    // The trace is on for the first docket alone and is switched off straight after it, as the
    // configuration is shared.
    Config().Debug.KpNumbers = true;
    EXPECT_TRUE(Docket());
    Config().Debug.KpNumbers = false;
    for (const char* trace : {"KPrn: 2 total, 2 to go", "1/KPrn10000000: Toast 1.00 1.00 0 -1",
                              "2/KPrn10000000: Muffin 1.00 1.00 0 0", "DoKitchenHeader False", "KPrn list: 2"})
        EXPECT_NE(BugLog().find(trace), std::string::npos) << trace << "\n" << BugLog();
    ASSERT_EQ(Handed().size(), 1u);
    EXPECT_TRUE(MatchesGolden("kitchen-toast-muffin", Handed(0)));
    EXPECT_EQ(Handed(0), kHead + kRule + S + "T11 Toast" + S + "T0\r\n" + S + "T11 Muffin" + S + "T0\r\n" + kEnd);
    EXPECT_EQ(Kpqty(), (std::vector<Currency>{C("1"), C("1")}));

    // The first docket already made requests, so the count is compared before and after. Both
    // lines now have 1 - 1 = 0 left to make.
    const size_t requests = Sent("PRINT" + S + "REQUEST").size();
    EXPECT_FALSE(Docket());
    EXPECT_EQ(Sent("PRINT" + S + "REQUEST").size(), requests);   // nothing asked of the queue

    Sale().Line(1).SetQty(C("3"));   // a line raised from 1 to 3 prints 2
    EXPECT_TRUE(Docket());
    // The exact match also shows that Muffin, with nothing left to send, is not printed again.
    EXPECT_EQ(Handed(1), kHead + kRule + S + "T12 Toast" + S + "T0\r\n" + kEnd);
}

// Each row runs its setup, then its sale, then sends one docket, which is searched for the texts
// in present and absent and compared with a golden file named after the row. Rows share one store,
// so a setting the end of the loop does not restore stays in force for the rows after it.
TEST_F(Kitchen, DocketsBySlotAndSetting) {
    struct TCase {
        std::string name;
        std::function<void()> setup;
        std::function<void()> sale;
        std::vector<std::string> present;   // in the first handed job
        std::vector<std::string> absent;
    } cases[] = {
        {"a zero-sum group is left out",
         [] {},
         [this] {
             Sell("9");    // raised from 1 to 2: one more to make
             Sell("95");   // its extra shot, sent before and now taken off
             Sell("10");
             // Toast has 2 with 1 sent, so +1, and its extra shot has 0 with 1 sent, so -1. The
             // group adds up to 0 and both lines go, while Muffin with 1 - 0 = 1 still prints.
             Sale().Line(1).KPQTY = C("1");
             Sale().Line(1).SetQty(C("2"));
             Sale().Line(2).KPQTY = C("1");
             Sale().Line(2).QTY = Currency();
         },
         {S + "T11 Muffin" + S + "T0"},
         {"Toast", "Extra shot"}},
        {"a negative unsent line is a refund",
         [] {},
         [this] {
             Sell("9");
             // 1 wanted less 2 sent gives -1, which prints as the refund banner and a plain "1
             // Toast", never as "-1".
             Sale().Line(1).KPQTY = C("2");
         },
         {S + "R1" + S + "T1  * * * * * REFUND NEXT ITEM * * * * *" + S + "T0" + S + "R0\r\n" + S + "T11 Toast" + S + "T0"},
         {"-1"}},
        {"priorities print 1 first under 38-character headings",
         [this] {
             // A heading is centred in 38 characters, with an odd dash going to the right: " Mains
             // " takes 7 and leaves 31, so 15 and 16, while " Entree " takes 8 and leaves 15 on
             // each side.
             StoreValue("Options", "KPPriority", "1");
             StoreValue("Priority", "L1", "Mains");
             StoreValue("Priority", "L2", "Entree");
         },
         [this] {
             // Salad, of priority 2, is sold first, so Steak coming out on top proves the sorting
             // and not the order of sale.
             Sell("82");
             Sell("83");
         },
         {std::string(15, '-') + " Mains " + std::string(16, '-') + "\r\n" + S + "T11 Steak" + S + "T0\r\n" +
          std::string(15, '-') + " Entree " + std::string(15, '-') + "\r\n" + S + "T11 Salad" + S + "T0\r\n"},
         {}},
        {"tall headings",
         [this] { StoreValue("Options", "KPPriorityPrint", "1"); },
         [this] { Sell("83"); },
         {S + "T1--------------------------------------" + S + "T0\r\n"},
         {}},
        {"wide headings",
         [this] {
             // Wide print has room for 20 characters, so " Mains " leaves 13 dashes, 6 before it
             // and 7 after.
             StoreValue("Options", "KPPriorityPrint", "2");
             StoreValue("Options", "KPPriority", "1");
             StoreValue("Priority", "L1", "Mains");
         },
         [this] { Sell("83"); },
         {S + "D1------ Mains -------" + S + "D0\r\n"},
         {}},
        {"seats at the right",
         [] {},
         [this] {
             Sell("9");
             // The closing comma is dropped. "1 Toast" takes 7 and "1,2" takes 3, so 30 dots fill
             // the line to 40.
             Sale().Line(1).SeatList = "1,2,";
         },
         {S + "T11 Toast" + std::string(30, '.') + "1,2" + S + "T0\r\n"},
         {}},
        {"text and seats of 39 split",
         [] {},
         [this] {
             Sell("9");
             // "1 " and 34 letters make 36, and the seats bring it to 39. That is already too
             // tight for one line, so the seats move to the next, behind 37 dots.
             Sale().Line(1).KPCAPTION = std::string(34, 'x');
             Sale().Line(1).SeatList = "1,2,";
         },
         {S + "T11 " + std::string(34, 'x') + S + "T0\r\n" + S + "T1" + std::string(37, '.') + "1,2" + S + "T0\r\n"},
         {}},
        {"a long text splits at 40",
         [] {},
         [this] {
             Sell("9");
             // With "1 " in front the text is 45 characters. The first line takes 40 of them, and
             // the remaining "aabbb" shares the second with 34 dots and the seat.
             Sale().Line(1).KPCAPTION = std::string(40, 'a') + "bbb";
             Sale().Line(1).SeatList = "4,";
         },
         {S + "T11 " + std::string(38, 'a') + S + "T0\r\n" + S + "T1aabbb" + std::string(34, '.') + "4" + S + "T0\r\n"},
         {}},
        {"notes wrap, once after the price line",
         [this] {
             StoreValue("Options", "PrintNotes", "1");
             StoreValue("Options", "PrintPriceForKitchen", "1");
         },
         [this] {
             Sell("84");
             Sale().Line(1).SeatList = "3,";
         },
         {S + "T11 Chips" + std::string(32, '.') + "3" + S + "T0\r\n" + S + "T1" + std::string(35, ' ') + "$5.00" + S +
          "T0\r\n\r\nCrisp and hot, with sea salt, rosemary\r\nand a lemon wedge\r\nABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl\r\nmnop\r\n\r\n"},
         {}},
        {"the reprint banner",
         [] {},
         [this] { Sell("9"); },
         {"\r\n" + S + "T1 - - - - -  R E P R I N T  - - - - -" + S + "T0\r\nClk: "},
         {}},
        {"no date, table with covers, a flag, ready by, table name, no cut",
         [this] {
             StoreValue("Kitchen", "NoDate", "1");
             StoreValue("Kitchen", "TableName", "1");
             StoreValue("UI", "FlagNaming", "Pager");
             TerminalValue("Kitchen", "CutPaper", "0");
             Ini->Industry.SetValue(1);
             // Answers the question for the ready time. The loop clears it after the row, so that
             // later dockets are not given a "Ready By" line.
             printer->OnAskReadyTime = [] { return std::string("11:15"); };
         },
         [this] {
             hub->SetSaleID("12");
             hub->Covers = 4;
             // At exactly 20 the flag still prints in B1 double size; the next row's 21 characters
             // drop to T1.
             hub->SaleFlag = "Table by fire!";   // 20 characters with its name
             Sell("9");
         },
         {S + "B1Clk: Sam    10:30 AM" + S + "B0\r\n",
          S + "B1" + S + "R1Table 12  Covers 4" + S + "B0" + S + "R0\r\n",
          S + "B1Pager Table by fire!" + S + "B0\r\n",
          S + "B1Ready By 11:15" + S + "B0\r\n\r\n" + std::string(40, '-') + "\r\n" + S + "B1Table 12" + S + "B0\r\n" +
              std::string(40, '-') + "\r\n"},
         {S + "C"}},
        {"a general retail sale id, a long flag and the shopper",
         [this] {
             // Set back here because the loop does not restore the industry, and the row before
             // left it at 1, where the sale id prints as a table.
             Ini->Industry.SetValue(0);
             StoreValue("Options", "KPFSName", "1");
             StoreValue("Options", "KPFSTelephone", "1");
             StoreValue("Options", "KPFSAddress", "1");
         },
         [this] {
             hub->SetSaleID("A7");
             hub->SaleFlag = "Collect at 6pm!!";   // 21 characters with its name
             ShopperOn();
             Sell("9");
         },
         {S + "T1" + S + "R1Sale ID: A7" + S + "T0" + S + "R0\r\n" + S + "T1Flag Collect at 6pm!!" + S + "T0\r\n" + S +
              "B1Cust: Kim Lee" + S + "B0\r\nPhon: 0400 111 222\r\nAddr: 3 High St\r\n      \r\n      Sale\r\n"},
         {}},
        {"like groups consolidate",
         [this] { StoreValue("Options", "ConsolidateKitchen", "1"); },
         [this] {
             // The first and third lines add up to 2 Toast, printed in the place of the first,
             // ahead of Muffin.
             Sell("9");
             Sell("10");
             Sell("9");
         },
         {S + "T12 Toast" + S + "T0\r\n" + S + "T11 Muffin" + S + "T0\r\n"},
         {}},
        {"training",
         [this] {
             // Nothing in the loop undoes the training set-up, so keep this row last.
             LetStaffTrain(data);
             Clerk->SignOn("2");
         },
         [this] { Sell("9"); },
         {"\r\n" + S + "T1TRAINING - NO VALUE" + S + "T0\r\n\r\n" + S + "P"},
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sale, table, covers, flag and shopper are cleared before the row's own setup and sale,
        // which may set any of them again.
        main->ResetForNewSale();
        hub->SetSaleID("");
        hub->Covers = 0;
        hub->SaleFlag.clear();
        Shopper = keptShopper;
        c.setup();
        c.sale();
        // Jobs pile up over the rows, so the new one is found by the count having grown by exactly
        // one, and is then the last in the list.
        const size_t before = Handed().size();
        // The row's name decides whether this is a reprint, so renaming that row would turn the
        // banner off.
        EXPECT_TRUE(Docket(c.name == "the reprint banner"));
        const auto jobs = Handed();
        ASSERT_EQ(jobs.size(), before + 1);
        for (const auto& p : c.present) EXPECT_NE(jobs.back().find(p), std::string::npos) << p << "\n" << jobs.back();
        for (const auto& a : c.absent) EXPECT_EQ(jobs.back().find(a), std::string::npos) << a << "\n" << jobs.back();
        // Spaces become hyphens and commas are dropped, so "tall headings" reads
        // kitchen-tall-headings. A renamed row needs its golden file renamed too.
        std::string golden = "kitchen-" + c.name;
        std::replace(golden.begin(), golden.end(), ' ', '-');
        golden.erase(std::remove(golden.begin(), golden.end(), ','), golden.end());
        EXPECT_TRUE(MatchesGolden(golden, jobs.back()));
        // settings back to the store's
        for (const char* k : {"KPPriority", "KPPriorityPrint", "PrintNotes", "PrintPriceForKitchen", "KPFSName",
                              "KPFSTelephone", "KPFSAddress", "ConsolidateKitchen"})
            StoreValue("Options", k, "");
        for (const char* k : {"NoDate", "TableName"}) StoreValue("Kitchen", k, "");
        // Goes back to "Flag" rather than to empty, since the row with the long flag expects that
        // word in front of it.
        StoreValue("UI", "FlagNaming", "Flag");
        TerminalValue("Kitchen", "CutPaper", "1");
        printer->OnAskReadyTime = nullptr;
    }
}

TEST_F(Kitchen, ScreenSlotsShowTheirLinesAndHeaderOnlySlotsAreWithdrawn) {
    Slot(2, "Screen", "BAR");
    Slot(3, "Printer", "COLD");
    bool running = false;   // the job's object is reachable while it runs
    // Takes the place of the earlier handler, so it has to keep filling memo itself for the checks
    // below.
    printer->OnAddToMemo = [&](const std::string& l) {
        memo.push_back(l);
        running = TfP_Kitchen::Running() != nullptr;
    };
    Sell("80");   // slot 2 only
    Sell("9");    // slot 1
    EXPECT_TRUE(Docket());
    EXPECT_TRUE(running);
    EXPECT_EQ(TfP_Kitchen::Running(), nullptr);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 1);
    // Slot 3 has no item of its own and is reported. Slot 2 printed no job either, but its line
    // was shown on screen, so it does not count as unused.
    EXPECT_EQ(unused, std::vector<int>{3});
    ASSERT_EQ(Handed().size(), 1u);
    EXPECT_EQ(Handed(0).find("Soup"), std::string::npos);
    EXPECT_NE(std::find(memo.begin(), memo.end(), "2:" + S + "T11 Soup" + S + "T0"), memo.end())
        << ::testing::PrintToString(memo);
    // Each screen line starts with its slot number, so this shows that nothing meant for the
    // printer in slot 1 reached the screen.
    for (const auto& l : memo) EXPECT_EQ(l.rfind("2:", 0), 0u) << l;
    // The screen slot's and the header-only slot's jobs were withdrawn.
    EXPECT_EQ(Sent("PRINT" + S + "DELETE" + S).size(), 2u);
    // The withdrawn jobs must leave no file behind either.
    EXPECT_EQ(PrintFolder(), std::vector<std::string>{"KITCHEN.1"});
}

TEST_F(Kitchen, SympatheticCopiesGoOnlyToSlotsWithItemsOfTheirOwn) {
    StoreValue("Kitchen", "Sympathetic", "1");
    Slot(2, "Printer", "BAR");
    Slot(3, "Printer", "COLD");
    Sell("80");   // Soup at slot 2
    Sell("85");   // its sauce
    Sell("9");    // Toast at slot 1
    EXPECT_TRUE(Docket());
    ASSERT_EQ(Handed().size(), 2u);
    const std::string kitchen = Handed(0), bar = Handed(1);
    // The other slot's items are printed plainly, while the slot's own are in T1 tall print. The
    // bar's docket shows the reverse.
    EXPECT_NE(kitchen.find("\r\n1 Soup\r\n  Extra sauce\r\n" + S + "T11 Toast"), std::string::npos) << kitchen;
    EXPECT_NE(bar.find(S + "T11 Soup" + S + "T0\r\n" + S + "T1  Extra sauce" + S + "T0\r\n1 Toast\r\n"), std::string::npos)
        << bar;
    EXPECT_EQ(unused, std::vector<int>{3});

    StoreValue("Kitchen", "SympatheticNoPrep", "1");
    // Marks the lines as unsent, so that the same order prints a second time under the new
    // setting.
    for (int i = 1; i <= Sale().ItemCount(); ++i) Sale().Line(i).KPQTY = Currency();
    EXPECT_TRUE(Docket());
    // Jobs 0 and 1 came from the first send, so job 2 is the kitchen's new docket, where the sauce
    // could only appear as a copy.
    EXPECT_EQ(Handed(2).find("Extra sauce"), std::string::npos) << Handed(2);
}

TEST_F(Kitchen, LinkedQuantitiesPrintExactlyWhenTheyDifferFromTheMainLine) {
    // With slot 1 off, the bar's docket is the only job, so it is the one at index 0.
    Slot(1, "None", "");
    Slot(2, "Printer", "BAR");
    // Three pairs of soup and sauce: 2 with 2 prints the sauce without a number, 1.5 with 0.333
    // prints "+0.333", and 3 with 1.5 prints "+1.5".
    Sell("80", "2");
    Sell("85", "2");
    Sell("80", "1.5");
    Sell("85", "0.333");
    Sell("80", "3");
    Sell("85", "1.5");
    EXPECT_TRUE(Docket());
    const std::string bar = Handed(0);
    EXPECT_NE(bar.find(S + "T12 Soup" + S + "T0\r\n" + S + "T1  Extra sauce" + S + "T0\r\n"), std::string::npos) << bar;
    EXPECT_NE(bar.find(S + "T11.5 Soup" + S + "T0\r\n" + S + "T1 +0.333 Extra sauce" + S + "T0\r\n"), std::string::npos) << bar;
    EXPECT_NE(bar.find(S + "T13 Soup" + S + "T0\r\n" + S + "T1 +1.5 Extra sauce" + S + "T0\r\n"), std::string::npos) << bar;
}

TEST_F(Kitchen, FailedDocketsLeaveTheirLinesUnsent) {
    struct TCase {
        std::string name;
        std::function<void()> fault;
        std::vector<Currency> kpqty;   // Toast (slot 1), Soup (slot 2) afterwards
        bool result;
        bool told;
        // Hand-overs the peer received, refused ones included: 1 when slot 2 never got a job, 2
        // when it got one and the queue turned it down.
        size_t handed;
    } cases[] = {
        {"slot 2's job request refused", [this] { Slot(2, "Printer", "NO SUCH"); }, {C("1"), C("0")}, false, true, 1},
        {"the queue refuses the hand-over",
         [this] { Peer({"PEER", "SET", "PRINTREFUSED", "BAR", "=", "Printer offline"}); },
         {C("1"), C("0")},
         false,
         true,
         2},
        {"both slots fine", [] {}, {C("1"), C("1")}, true, false, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        main->ResetForNewSale();
        messages.clear();
        // Slot 2 and the peer's refusal are both put right before the row's own fault, so that no
        // row inherits the one before it.
        Slot(2, "Printer", "BAR");
        Peer({"PEER", "SET", "PRINTREFUSED", "BAR", "=", ""});
        c.fault();
        Sell("9");
        Sell("80");
        const size_t before = Handed().size();
        EXPECT_EQ(Docket(), c.result);
        // The slots are independent: Toast is recorded as sent although the soup's docket failed,
        // so only Soup goes again.
        EXPECT_EQ(Kpqty(), c.kpqty);
        EXPECT_EQ(Said("Kitchen: The kitchen docket for "), c.told) << ::testing::PrintToString(messages);
        EXPECT_EQ(Handed().size() - before, c.handed);
        if (c.name == "slot 2's job request refused")
            EXPECT_TRUE(Said("Kitchen: The kitchen docket for NO SUCH could not be sent. Its items are still unsent."));
    }
}

TEST_F(Kitchen, AnErrorAtTheThirdItemStillHandsEveryJobOnAndPasses) {
    // "Both" sends each line to the printer and to the screen, so an error from the screen strikes
    // while a print job is open.
    Slot(1, "Both", "KITCHEN");
    printer->OnAddToMemo = [this](const std::string& l) {
        memo.push_back(l);
        // Croissant is the third item sold, so two lines are already in the job when the handler
        // throws.
        if (l.find("Croissant") != std::string::npos) throw std::runtime_error("screen gone");
    };
    Sell("9");
    Sell("10");
    Sell("11");
    EXPECT_THROW(Docket(), std::runtime_error);
    ASSERT_EQ(Handed().size(), 1u);
    EXPECT_NE(Handed(0).find("Muffin"), std::string::npos);
    // The job is closed properly with its cut although the error cut the items short.
    EXPECT_NE(Handed(0).find(kEnd), std::string::npos);
    EXPECT_EQ(Kpqty(), (std::vector<Currency>{C("0"), C("0"), C("0")}));   // all go again
}

TEST_F(Kitchen, AFailedVoidDocketWaitsForTheNextSend) {
    Sell("9");
    // Records Toast as sent, which the void below needs in order to have something to take back.
    main->SendKitchenOrders(false);
    ASSERT_EQ(Handed().size(), 1u);
    // Copied before the reset, which clears the sale the line belongs to.
    TSellItem kept(Sale().Line(1));
    main->ResetForNewSale();
    TSellItem& voided = KitchenVoidSale->Items(1);
    voided.Assign(&kept);
    // The copy still says 1 sent, so a quantity of 0 leaves 0 - 1 = -1, which prints as a refund.
    voided.SetQty(Currency());
    Peer({"PEER", "SET", "PRINTREFUSED", "KITCHEN", "=", "Printer offline"});
    main->SendKitchenOrders(false);
    EXPECT_TRUE(Said("The kitchen docket for KITCHEN could not be sent."));
    // The voided line is the only record of what the kitchen must be told, so it has to outlast
    // the failure.
    ASSERT_EQ(KitchenVoidSale->ItemCount(), 1);
    Peer({"PEER", "SET", "PRINTREFUSED", "KITCHEN", "=", ""});
    main->SendKitchenOrders(false);
    EXPECT_EQ(KitchenVoidSale->ItemCount(), 0);
    // The refused hand-over is in the list as well, so the docket that succeeded is read from the
    // end.
    EXPECT_NE(Handed().back().find("REFUND NEXT ITEM * * * * *" + S + "T0" + S + "R0\r\n" + S + "T11 Toast"), std::string::npos)
        << Handed().back();
}

TEST_F(Kitchen, TheTableMovedSlip) {
    printer->PrintTableMovedSlip("12", "14");
    ASSERT_EQ(Handed().size(), 1u) << ::testing::PrintToString(Sent("PRINT"));
    EXPECT_EQ(Handed(0), S + "I1\r\n" + S + "T110:30:00 - 14 Dec 2026" + S + "T0\r\n" + S + "T1Table Moved" + S + "T0\r\n" + S +
                             "T1From 12 to 14" + S + "T0\r\n\r\n" + kEnd);
    // With this setting on no slip is made, so the count stays at the one job from the first move.
    LIni->WriteBoolSetting(69, true);
    printer->PrintTableMovedSlip("14", "15");
    EXPECT_EQ(Handed().size(), 1u);
}

} // namespace
