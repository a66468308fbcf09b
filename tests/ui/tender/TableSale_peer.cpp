// A table's whole evening through the sales screen of a Fine Dining terminal (the program's
// wiring, an mkstore store, the store-server peer): a new sale opens the table map, a table
// is opened and served, parked, billed from the map, opened again and paid, and the map
// then shows it available, as the peer's GET says too.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <deque>

#include "bpl/data/ZelData.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/settings/ZelStore.h"
#include "ui/sale/SalesScreenFixture.h"
#include "ui/tender/Suspend.h"
#include "TestValues.h"

void InstallKeyRouter();

namespace {

struct TableSale : saletest::TSalesScreen {
    TfSuspendForm* map = nullptr;
    std::deque<std::function<void()>> steps;   // one per showing of the map

    // Runs the next step each time the map shows.
    void NextShowing() {
        uitest::WhenShown(map->Box, [this] {
            if (steps.empty()) return;
            auto step = steps.front();
            steps.pop_front();
            step();
            if (!steps.empty()) NextShowing();
        });
    }
    void Click(const std::string& name) {
        for (const auto& s : map->Slots())
            if (s.Name == name) {
                QTest::mouseClick(map->Box, Qt::LeftButton, {}, QPoint(s.Left + s.Width / 2, s.Top + s.Height / 2));
                return;
            }
        ADD_FAILURE() << name << " is not on the map";
    }
    // The sales screen opened by clerk 2, the map's steps run, table T1 opened and served a
    // Flat White and a Toast.
    void OpenTableOne() {
        NextShowing();
        codes = {"2", "2", "2", "2", "2"};
        Welcome().CM_MainClick();
        ASSERT_TRUE(uitest::WaitFor([] { return fMain->StartMessages == 1; }));
        ASSERT_TRUE(uitest::WaitFor([this] { return Hub().SaleID() == "T1"; }));
        ASSERT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
        Sell("1");
        Sell("9");
        ASSERT_EQ(Sale().ItemCount(), 2);
    }
    // A table of area 0 at the store server, in the slot given.
    bool AddTable(const std::string& name, int slot) {
        return Hub().Tx("TABLE" + S + "100" + S + "NEW" + S + name + S + std::to_string(slot) + S + " " + S + " " + S + S +
                            "0" + S + S + std::to_string(40 + slot * 180) + S + "40" + S + "112" + S + "60" + S + "0",
                        3, true);
    }
    char State(const std::string& name) {
        TRxTx r;
        r.AddTx("TABLE" + S + "100" + S + "GET" + S + name + S + "0");
        if (!Hub().SendQuery(r, 3)) return '?';
        const auto f = ZelProtocol::SplitFields(r.CurrentLine());
        const std::string a = f.size() > 5 ? f[5] : "", b = f.size() > 6 ? f[6] : "";
        if (!a.empty() && a != " ") return a[0];
        return b.empty() || b == " " ? ' ' : b[0];
    }
};

TEST_F(TableSale, ATableIsOpenedServedBilledPaidAndThenShowsAvailable) {
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    Ini->Industry.SetValue(indFineDining);
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(AddTable("T" + std::to_string(n + 1), n));
    map = terminal->Forms->Suspend;
    InstallKeyRouter();
    yesNoAnswer = false;
    Welcome().Links.GetPosPrinter = [this]() -> TPosPrinter* { return &printer; };
    fMain->PaySale = [this](bool) {
        SaleMoney->SetCashAmt(tendered);
        return 0;
    };
    char billed = '?', paid = '?';
    std::string shownAfter;
    steps = {
        [this] { Click("T1"); },                        // the new sale's table
        [this, &billed] {                              // parked: the bill from the map
            map->btnSetupClick(TfSuspendForm::tmBill);
            Click("T1");
            billed = State("T1");
        },
        [this] { Click("T1"); },                        // opened again to be paid
        [this, &paid, &shownAfter] {                   // paid: the next sale's map
            paid = State("T1");
            shownAfter = std::string(1, map->Slots()[0].State);
            map->grab().save(QString::fromStdString(postest::GalleryDir() + "/table-map-paid.png"));
            map->btnOTC->click();
        },
    };
    ASSERT_NO_FATAL_FAILURE(OpenTableOne());
    EXPECT_EQ(State("T1"), 'B');
    // Parked with the suspend key; the map comes back for the bill.
    fMain->btnSuspend->click();
    ASSERT_TRUE(uitest::WaitFor([this] { return steps.size() <= 1 && Hub().SaleID() == "T1"; }));
    EXPECT_EQ(billed, 'P');
    bool printedBill = false;
    for (const auto& s : printer.Steps) printedBill = printedBill || s.rfind("print T1", 0) == 0;
    EXPECT_TRUE(printedBill) << ::testing::PrintToString(printer.Steps);
    ASSERT_EQ(Sale().ItemCount(), 2);   // the lines came back with the table
    tendered = Currency(50);
    fMain->ID_TotalClick();
    ASSERT_TRUE(uitest::WaitFor([this] { return steps.empty(); })) << Hub().SaleID() << " " << ::testing::PrintToString(messages)
                                                                  << ::testing::PrintToString(printer.Steps) << " " << Message();
    EXPECT_EQ(paid, ' ');
    EXPECT_EQ(shownAfter, " ");
    EXPECT_EQ(State("T1"), ' ');
}

// The table map's Cancel starts the table loop again: a clerk who must sign on for each
// table is asked again, and a prompt cancelled there leaves the sales screen with neither
// clerk nor table (the table is not opened in nobody's name); the manager, who stays
// signed on, gets the map back at once and leaves by OTC. Either way the manager's Exit
// brings the start menu back. Everything by clicks on the map, the speed buttons and the
// manager's menu.
struct TableMapCancel : TableSale {
    int prompts = 0;
    void CountPrompts() {
        auto answer = Hub().OnKeyBoardClerkNumber;
        Hub().OnKeyBoardClerkNumber = [this, answer](const std::string& v, bool p, const std::string& t) {
            ++prompts;
            return answer(v, p, t);
        };
    }
    void ClickButton(QWidget* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }
    // The manager's menu -> Exit: the sales screen closes and the start menu is back.
    void ExitToTheStartMenu() {
        ClickButton(fMain->SB_1);
        TfBigMenu* menu = nullptr;
        ASSERT_TRUE(uitest::WaitFor([&menu] { return (menu = saletest::ShownBigMenu()) != nullptr; }));
        const std::vector<std::string> rows = saletest::BigMenuRows(menu);
        const auto at = std::find(rows.begin(), rows.end(), "Exit");
        ASSERT_NE(at, rows.end()) << ::testing::PrintToString(rows);
        QListWidgetItem* item = menu->MenuList->item(static_cast<int>(at - rows.begin()));
        menu->MenuList->scrollToItem(item);
        QTest::mouseClick(menu->MenuList->viewport(), Qt::LeftButton, {},
                          menu->MenuList->visualItemRect(item).center());
        ASSERT_TRUE(uitest::WaitFor([this] { return !fMain->isVisible() && Welcome().isVisible(); }));
        EXPECT_EQ(Hub().SaleID(), "");
    }
};

TEST_F(TableMapCancel, ACancelledClerkPromptLeavesTheLoopAndTheManagerLeavesByOtc) {
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    Ini->Industry.SetValue(indFineDining);
    ASSERT_TRUE(AddTable("T1", 0));
    map = terminal->Forms->Suspend;
    InstallKeyRouter();
    CountPrompts();
    int shown = 0;
    // Sam (2) signs on, the map shows; Cancel: the clerk prompt again, which is cancelled.
    // A map shown again is counted and left by OTC.
    steps = {[this, &shown] {
                 ++shown;
                 ClickButton(map->btnCancel);
             },
             [this, &shown] {
                 ++shown;
                 ClickButton(map->btnOTC);
             }};
    NextShowing();
    codes = {"2"};
    Welcome().CM_MainClick();
    ASSERT_TRUE(uitest::WaitFor([] { return fMain->StartMessages == 1; }));
    ASSERT_TRUE(uitest::WaitFor([this] { return prompts == 2 && !map->isVisible(); }));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(map->isVisible());
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(Clerk->ClerkNumber(), "");
    EXPECT_EQ(Hub().SaleID(), "");
    EXPECT_EQ(State("T1"), ' ');   // not opened
    Picture("table-map-cancelled.png");
    // The clerk key with the manager's code, then Manager -> Exit.
    codes = {"1"};
    ClickButton(fMain->SB_3);
    ASSERT_TRUE(uitest::WaitFor([] { return Clerk->ClerkNumber() == "1"; }));
    EXPECT_FALSE(map->isVisible());
    ASSERT_NO_FATAL_FAILURE(ExitToTheStartMenu());

    // The manager keeps signed on between tables: Cancel shows the map again at once, OTC
    // gives the counter sale, and Exit asks for no code.
    uitest::CancelPendingAnswers();   // the unused step's watch
    shown = 0;
    steps = {[this, &shown] {
                 ++shown;
                 ClickButton(map->btnCancel);
             },
             [this, &shown] {
                 ++shown;
                 ClickButton(map->btnOTC);
             }};
    NextShowing();
    prompts = 0;
    codes = {"1"};
    Welcome().CM_MainClick();
    ASSERT_TRUE(uitest::WaitFor([] { return fMain->StartMessages == 2; }));
    ASSERT_TRUE(uitest::WaitFor([this] { return steps.empty() && Hub().SaleID() == "OTC" && !map->isVisible(); }));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(prompts, 1);
    ASSERT_NO_FATAL_FAILURE(ExitToTheStartMenu());
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(State("T1"), ' ');
}

// The Electronic Journal opened on a table's sale: the sale is parked on its table and
// taken back after the journal, its lines, total and table as they were (Flat White 4.50
// and Toast 6.50: 11.00).
struct SaleInProgress : TableSale {};

TEST_F(SaleInProgress, TheJournalParksATablesSaleAndTakesItBack) {
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    Ini->Industry.SetValue(indFineDining);
    ASSERT_TRUE(AddTable("T1", 0));
    map = terminal->Forms->Suspend;
    InstallKeyRouter();
    yesNoAnswer = false;
    Welcome().Links.GetPosPrinter = [this]() -> TPosPrinter* { return &printer; };
    steps = {[this] { Click("T1"); }};
    ASSERT_NO_FATAL_FAILURE(OpenTableOne());
    // One record in the journal, so that the viewer shows, and is closed.
    DM->AppendRecord(DM->tPosHead, {"NUMBER", "TR_TYPE", "TERMINAL", "STORNUM", "INVTOTAL"},
                     {std::string("      900"), std::string("PUR"), Hub().TerminalID, std::string("100"),
                      C("4.50")});
    std::string shown;
    uitest::WhenModal([&shown](QWidget* w) {
        shown = w->windowTitle().toStdString();
        w->close();
    });
    messages.clear();
    fMain->SB_1->click();
    TfBigMenu* menu = saletest::ShownBigMenu();
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> rows = saletest::BigMenuRows(menu);
    const auto at = std::find(rows.begin(), rows.end(), "Electronic Journal");
    ASSERT_NE(at, rows.end());
    menu->ChooseRow(static_cast<int>(at - rows.begin()));
    // The viewer, which empties the sale it closes on; the sale comes back from its table.
    EXPECT_EQ(shown, "Electronic Journal");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(Hub().SaleID(), "T1");
    ASSERT_EQ(Sale().ItemCount(), 2) << ::testing::PrintToString(messages);
    EXPECT_EQ(Sale().Line(1).DESC, "Flat White");
    EXPECT_EQ(Sale().Line(2).DESC, "Toast");
    EXPECT_EQ(SaleMoney->CalcTotal(), C("11.00"));
    EXPECT_NE(Total().find("11.00"), std::string::npos) << Total();
}

} // namespace
