// Pump tickets scanned at the sales screen: one line at the pump's metered price, whatever
// the item mapped to the pump asks when keyed, sold at once or parked and recalled. The
// scanner is played on a pseudo-terminal; the sale posted is read back with dbfread.
//
// Worked by hand: 20.00 L at $1.459/L is 29.18 (not 20 x 1.46 = 29.20). The store rounds
// cash to 5 cents, so $50.00 cash pays 29.20 and gets 20.80 back; the sale stays 29.18.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <deque>

#include "PtyDevice.h"
#include "SalesScreenFixture.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/settings/ZelStore.h"
#include "ui/sale/PopupMenu.h"
#include "ui/tender/Suspend.h"

namespace {

using namespace saletest;
using postest::TPtyDevice;

const std::string kTicket = "P01 UNLEADED 91 @$1.459/L 20.00L $29.18\r";

struct PumpTickets : TSalesScreen {
    std::unique_ptr<TPtyDevice> scanner;

    void TearDown() override {
        if (terminal && Store && LIni) {
            Store->SetScannerEnabled(false);
            Store->SetScannerPort("");
        }
        scanner.reset();
        TSalesScreen::TearDown();
    }
    // The store with its choice menus (Flat White asks its milk, at least one choice); the
    // scanner on a pseudo-terminal.
    void OpenWithScanner() {
        storeOptions.ChoiceMenus = true;
        Open();
        Hub().OnKeyBoardText = [](const std::string&, int, const std::string&, bool) { return std::string("PUMP"); };
        scanner = std::make_unique<TPtyDevice>();
        Store->SetScannerEnabled(true);
        Store->SetScannerPort(scanner->Path());
    }
    // Pump 01 mapped to Code, taken up as the screen starts its devices.
    void MapPump(const std::string& Code) {
        Ini->WriteInteger("FuelPump", "Count", 1);
        Ini->WriteString("FuelPump", "Data1", "01=" + Code);
        fMain->StopScanner();
        fMain->Guard([] { fMain->StartDevices(); });
        ASSERT_TRUE(fMain->ScannerOpen());
    }
    std::string Lines() { return SaleLines(); }
    // The screen drops a scan while a form is over it (the table map closing, a prompt), so
    // a ticket is sent only once the sales screen is the active window again.
    void SendTicket() {
        ASSERT_TRUE(uitest::WaitFor([] {
            return !QApplication::activeModalWidget() && QApplication::activeWindow() == fMain;
        })) << "the sales screen never came back";
        scanner->Send(kTicket);
    }
    bool ChoiceShown() { return fMain->PopupMenu && fMain->PopupMenu->isVisible(); }
    // What the last sale posted: its POSLINE lines, its POSHEAD total and change.
    std::string Posted() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                      "import dbfread,sys\n"
                                      "heads = list(dbfread.DBF(sys.argv[1]+'/POSHEAD.DBF'))\n"
                                      "last = heads[-1]['NUMBER'].strip()\n"
                                      "for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF'):\n"
                                      "    if r['TRSNUM'].strip() == last:\n"
                                      "        print(r['CODE'].strip(), '%.2f' % r['QTY'], '%.2f' % r['LINETOT'])\n"
                                      "print(heads[-1]['TR_TYPE'].strip(), '%.2f' % heads[-1]['INVTOTAL'], '%.2f' % heads[-1]['CHANGE_AMT'])\n",
                                      data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
};

TEST_F(PumpTickets, OneLineAtTheMeteredPriceSoldOrParkedAndRecalled) {
    struct TItem {
        const char* Name;
        const char* Code;
    } items[] = {{"no choice", "6"}, {"compulsory choice", "1"}};
    struct TWay {
        const char* Name;
        std::function<void(PumpTickets&)> Run;
    } ways[] = {
        {"sold", [](PumpTickets&) {}},
        {"parked at the store server and recalled", [](PumpTickets& t) {
             t.yesNoAnswer = false;   // no paper copy of the parked sale
             t.Press(Qt::Key_F11);
             ASSERT_EQ(t.Sale().ItemCount(), 0) << ::testing::PrintToString(t.messages);
             // parked in the row layout the store server and the other terminals read:
             // the price column in cents, the metered price whole beside it
             const std::string sent = t.Requests();
             EXPECT_NE(sent.find("\xA6" "20\xA6" "1.46\xA6"), std::string::npos) << sent;
             EXPECT_NE(sent.find("\xA6" "1.459\xA6"), std::string::npos) << sent;
             t.Press(Qt::Key_F11);
             ASSERT_EQ(t.Sale().ItemCount(), 1) << ::testing::PrintToString(t.messages);
         }},
        {"parked at the store server, recalled, parked and recalled again", [](PumpTickets& t) {
             t.yesNoAnswer = false;
             for (int i = 0; i < 2; ++i) {
                 t.codes = {"2"};
                 t.Press(Qt::Key_F11);
                 ASSERT_EQ(t.Sale().ItemCount(), 0) << i << ::testing::PrintToString(t.messages);
                 t.Press(Qt::Key_F11);
                 ASSERT_EQ(t.Sale().ItemCount(), 1) << i << ::testing::PrintToString(t.messages);
             }
         }},
    };
    OpenWithScanner();
    for (const TItem& item : items) {
        MapPump(item.Code);
        for (const TWay& way : ways) {
            SCOPED_TRACE(std::string(item.Name) + ", " + way.Name);
            codes = {"2"};   // Sam again, when the last sale signed the clerk off
            SendTicket();
            if (HasFatalFailure()) return;
            ASSERT_TRUE(uitest::WaitFor([] { return fMain->PendingFuel.size() == 1; }));
            scanner->Send("Total\r");
            ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() >= 1; })) << ::testing::PrintToString(messages);
            uitest::WaitFor([] { return false; }, 300);   // anything else the ticket would bring
            EXPECT_FALSE(ChoiceShown());
            EXPECT_EQ(Lines(), std::string(item.Code) + " 20.00 @1.459 =29.18;");
            way.Run(*this);
            if (HasFailure()) return;
            EXPECT_FALSE(ChoiceShown());
            EXPECT_EQ(Lines(), std::string(item.Code) + " 20.00 @1.459 =29.18;");
            EXPECT_EQ(SaleMoney->CalcTotal(), C("29.18"));
            payResults = {0};
            tendered = C("50.00");
            codes = {"2"};   // when the park signed the clerk off
            Press(Qt::Key_F12);
            ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 0; }))
                << ::testing::PrintToString(messages) << " " << Message() << " paid " << payCalls.size() << " clerk " << Clerk->ClerkNumber();
            EXPECT_EQ(Posted(), std::string(item.Code) + " 20.00 29.18\nPUR 29.18 20.80\n");
            messages.clear();
            if (HasFailure()) return;
        }
    }
}

// The pump's price typed over in its grid cell: the line charges its price whole, so the
// cell takes the pump's third decimal (20.00 L at $1.449/L is 28.98) and refuses a fourth;
// a line of the shop beside it keeps the store's two.
TEST_F(PumpTickets, AMeteredPriceTypedInItsCellTakesThePumpsDecimals) {
    OpenWithScanner();
    StaffRights({2, 9});
    MapPump("6");
    SendTicket();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(uitest::WaitFor([] { return fMain->PendingFuel.size() == 1; }));
    scanner->Send("Total\r");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 1; })) << ::testing::PrintToString(messages);
    ASSERT_TRUE(BackToSalesScreen());
    Sell("7");   // Lemonade 4.00
    ASSERT_EQ(Lines(), "6 20.00 @1.459 =29.18;7 1.00 @4.000 =4.00;");
    struct TCase {
        int Row;
        const char* Typed;
        const char* Refusal;
    } cases[] = {
        {1, "1.4591", "Sorry: Price takes at most 3 decimals"},
        {1, "1.449", ""},
        {2, "3.995", "Sorry: Price takes at most 2 decimals"},
        {2, "3.99", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        messages.clear();
        for (int r = Grid().RowCount() - 1; r > c.Row; --r) Press(Qt::Key_Up);
        Press(Qt::Key_Right);
        Press(Qt::Key_Right);
        ASSERT_EQ(Grid().Row(), c.Row);
        ASSERT_EQ(Grid().Col(), 5);
        Type(c.Typed);
        Enter();
        EXPECT_EQ(messages, *c.Refusal ? std::vector<std::string>{c.Refusal} : std::vector<std::string>{});
        if (*c.Refusal) Press(Qt::Key_Escape);
        while (Grid().Row() < Grid().RowCount() - 1) Press(Qt::Key_Down);
    }
    EXPECT_EQ(Lines(), "6 20.00 @1.449 =28.98;7 1.00 @3.990 =3.99;");
    EXPECT_EQ(SaleMoney->CalcTotal(), C("32.97"));
}

// Parked at this terminal: a fine-dining terminal's counter sale (OTC) with the pump's line
// is saved to table T1 with the suspend button (the line held in the terminal's own park file
// while the table opens, then parked at the store server), and T1 is opened again from the
// map and paid: one line at 29.18, posted at 29.18 with 20.80 change.
TEST_F(PumpTickets, OneLineAtTheMeteredPriceParkedLocallyAndRecalled) {
    struct TItem {
        const char* Name;
        const char* Code;
    } items[] = {{"no choice", "6"}, {"compulsory choice", "1"}};
    OpenWithScanner();
    Ini->Industry.SetValue(indFineDining);
    const std::string S = "\xA6";
    ASSERT_TRUE(Hub().Tx("TABLE" + S + "100" + S + "NEW" + S + "T1" + S + "0" + S + " " + S + " " + S + S + "0" + S + S +
                             "40" + S + "40" + S + "112" + S + "60" + S + "0",
                         3, true));
    TfSuspendForm* map = terminal->Forms->Suspend;
    ASSERT_NE(map, nullptr);
    std::deque<std::function<void()>> steps;   // one per showing of the map
    std::function<void()> next = [&] {
        uitest::WhenShown(map->Box, [&] {
            if (steps.empty()) return;
            auto step = steps.front();
            steps.pop_front();
            step();
            if (!steps.empty()) next();
        });
    };
    auto click = [&](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
    auto table = [&] {
        for (const auto& s : map->Slots())
            if (s.Name == "T1") {
                QTest::mouseClick(map->Box, Qt::LeftButton, {}, QPoint(s.Left + s.Width / 2, s.Top + s.Height / 2));
                return;
            }
        ADD_FAILURE() << "T1 is not on the map";
    };
    for (const TItem& item : items) {
        SCOPED_TRACE(item.Name);
        MapPump(item.Code);
        // the counter first: the map's OTC
        steps = {[&] { click(map->btnOTC); }};
        next();
        codes = {"2", "2", "2", "2", "2"};
        click(fMain->btnSuspend);
        ASSERT_TRUE(uitest::WaitFor([&] { return steps.empty() && Hub().SaleID() == "OTC"; })) << Hub().SaleID();
        SendTicket();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(uitest::WaitFor([] { return fMain->PendingFuel.size() == 1; }));
        scanner->Send("Total\r");
        ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() >= 1; })) << ::testing::PrintToString(messages);
        uitest::WaitFor([] { return false; }, 300);
        ASSERT_EQ(Lines(), std::string(item.Code) + " 20.00 @1.459 =29.18;");
        // saved to T1 (yes to "Save the current sale to a table?"), then T1 opened again
        steps = {table, table};
        next();
        yesNoAnswer = true;
        click(fMain->btnSuspend);
        ASSERT_TRUE(uitest::WaitFor([&] { return steps.empty() && Hub().SaleID() == "T1" && Sale().ItemCount() == 1; }))
            << Hub().SaleID() << " " << ::testing::PrintToString(messages);
        yesNoAnswer = false;
        EXPECT_FALSE(ChoiceShown());
        EXPECT_EQ(Lines(), std::string(item.Code) + " 20.00 @1.459 =29.18;");
        EXPECT_EQ(SaleMoney->CalcTotal(), C("29.18"));
        // paid; the next sale's map is left by OTC
        steps = {[&] { click(map->btnOTC); }};
        next();
        payResults = {0};
        tendered = C("50.00");
        fMain->ID_TotalClick();
        ASSERT_TRUE(uitest::WaitFor([&] { return steps.empty() && Sale().ItemCount() == 0; }))
            << ::testing::PrintToString(messages) << " " << Message();
        EXPECT_EQ(Posted(), std::string(item.Code) + " 20.00 29.18\nPUR 29.18 20.80\n");
        messages.clear();
        if (HasFailure()) return;
    }
}

}  // namespace
