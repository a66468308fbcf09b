// The sales screen's devices played on pseudo-terminals: the barcode scanner with its
// price-embedded codes and pump tickets, the wristband reader, the scale and the rear
// display.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include "PtyDevice.h"
#include "SalesScreenFixture.h"
#include "bpl/print/ZelCommDrv.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/ZelStore.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/print/RearDisplay.h"
#include "ui/setup/FuelConfig.h"
#include "ui/shell/KeyBoard.h"

namespace {

using namespace saletest;
using postest::TPtyDevice;

const std::string kPump1 = "P01 UNLEADED 91 @$1.450/L 20.00L $29.00\r";
const std::string kPump2 = "P02 DIESEL X @$1.500/L 10.00L $15.00\r";

struct Devices : TSalesScreen {
    void TearDown() override {
        if (terminal && Store && LIni) {
            Store->SetScannerEnabled(false);
            Store->SetScannerPort("");
            Store->SetScalePort("None");
            Store->SetRearPort("None");
            Store->SetRearType(0);
            LIni->WriteBoolSetting(41, false);
            LIni->WriteStringSetting(51, "");
        }
        TSalesScreen::TearDown();
    }
    TPosMain& Main() { return fMain->PosMain(); }
    // The screen's hide and show handlers: its devices start with the settings now made.
    void Reshow() {
        fMain->StopScanner();
        fMain->Guard([] { fMain->StartDevices(); });
    }
    void Scanner(const TPtyDevice& scanner) {
        Store->SetScannerEnabled(true);
        Store->SetScannerPort(scanner.Path());
        Reshow();
        ASSERT_TRUE(fMain->ScannerOpen());
    }
    void Pumps() {
        Ini->WriteInteger("FuelPump", "Count", 2);
        Ini->WriteString("FuelPump", "Data1", "01=1");
        Ini->WriteString("FuelPump", "Data2", "02=3");
    }
    void Settle(int ms = 300) {
        uitest::WaitFor([] { return false; }, ms);
    }
    std::string Lines() { return SaleLines(); }
};

TEST_F(Devices, APriceEmbeddedScanInTwoReadsSellsOnceAtItsPrice) {
    Open();
    DMS->AddQuickPLU("1234", C("5.00"));
    TPtyDevice scanner;
    Scanner(scanner);
    scanner.Send("02123");
    Settle(250);
    EXPECT_EQ(Sale().ItemCount(), 0);
    scanner.Send("40012345\r");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 1; }));
    Settle();
    EXPECT_EQ(Lines(), "1234 1.00 @12.340 =12.34;");
    // A letter in the price part: the code is looked up as it is; the next item sells at
    // its own price.
    scanner.Send("02123400A2345\r");
    Settle();
    EXPECT_EQ(Sale().ItemCount(), 1);
    scanner.Send("1\r");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 2; }));
    EXPECT_EQ(Lines(), "1234 1.00 @12.340 =12.34;1 1.00 @4.500 =4.50;");
}

TEST_F(Devices, PumpTicketsWaitForTheTotalBarcode) {
    Open();
    Pumps();
    TPtyDevice scanner;
    Scanner(scanner);
    scanner.Send("Total\r");   // nothing pending: nothing sold
    scanner.Send(kPump1);
    scanner.Send(kPump2);
    ASSERT_TRUE(uitest::WaitFor([] { return fMain->PendingFuel.size() == 2; }));
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(fMain->PendingFuel[0], "1;1.450;20.00;29.00");
    // Taken with the focus away from the grid: the lines sell all the same.
    fMain->btnPay->setFocusPolicy(Qt::StrongFocus);
    fMain->btnPay->setFocus();
    scanner.Send("Total\r");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 2; })) << Lines() << messages.size()
        << (messages.empty() ? "" : messages.front());
    Settle();
    EXPECT_EQ(Lines(), "1 20.00 @1.450 =29.00;3 10.00 @1.500 =15.00;");
    EXPECT_TRUE(fMain->PendingFuel.empty());
    EXPECT_TRUE(messages.empty()) << messages.front();
    fMain->btnPay->setFocusPolicy(Qt::NoFocus);
}

// A pump's ticket is charged as the pump charges it: litres x the unit price at its full
// precision, rounded once (20 L at 1.459 is 29.18, not 20 x 1.46); the lines posted are
// read back from POSLINE.
TEST_F(Devices, PumpTicketsAreChargedAtTheFullUnitPrice) {
    Open();
    Pumps();
    TPtyDevice scanner;
    Scanner(scanner);
    struct TCase {
        const char* ticket;
        const char* line;
    } cases[] = {
        {"P01 UNLEADED 91 @$1.459/L 20.00L $29.18\r", "1 20.00 @1.459 =29.18;"},
        {"P02 DIESEL X @$1.500/L 10.00L $15.00\r", "3 10.00 @1.500 =15.00;"},
        {"P02 DIESEL X @$0.995/L 10.50L $10.45\r", "3 10.50 @0.995 =10.45;"},
    };
    std::string lines;
    for (const auto& c : cases) {
        scanner.Send(c.ticket);
        lines += c.line;
    }
    ASSERT_TRUE(uitest::WaitFor([] { return fMain->PendingFuel.size() == 3; }));
    scanner.Send("Total\r");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 3; })) << Lines();
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(SaleMoney->CalcTotal(), C("54.63"));
    payResults = {0};
    tendered = C("55.00");
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0);
    auto posted = postest::RunProgram({"/usr/bin/python3", "-c",
                                       "import dbfread,sys\n"
                                       "print(' '.join('%.2f' % r['LINETOT'] for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF')))\n"
                                       "print(' '.join('%.2f' % r['INVTOTAL'] for r in dbfread.DBF(sys.argv[1]+'/POSHEAD.DBF')))\n",
                                       data});
    EXPECT_EQ(posted.out, "29.18 15.00 10.45\n54.63\n");
}

TEST_F(Devices, PumpTicketsThatDoNotAddUp) {
    Open();
    Pumps();
    TPtyDevice scanner;
    Scanner(scanner);
    const std::string question = "Help . . .: The total price from the fuel pump is not the same as the amount "
                                 "purchased multiplied by the purchase price. Do you still want it?";
    struct TCase {
        std::string Ticket;
        bool Asked;
        size_t Pending;
    } cases[] = {
        {"P02 DIESEL X @$1.500/L 10.00L $15.01\r", false, 1},
        {"P02 DIESEL X @$1.500/L 10.00L $15.02\r", true, 1},   // declined: entered as a code
    };
    for (const auto& c : cases) {
        messages.clear();
        scanner.Send(c.Ticket);
        Settle(400);
        EXPECT_EQ(Said(question), c.Asked) << c.Ticket << (messages.empty() ? "" : messages.front());
        EXPECT_EQ(fMain->PendingFuel.size(), c.Pending) << c.Ticket;
    }
    EXPECT_EQ(Sale().ItemCount(), 0);
    // A pump without an item: told, the fuel pump map opens (closed here unchanged) and
    // the ticket is entered as a code.
    messages.clear();
    bool mapShown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* map = dynamic_cast<TfS_FuelConfig*>(w); map && map->isVisible()) {
                mapShown = true;
                map->close();
            }
    });
    closer.start(50);
    scanner.Send("P07 UNLEADED 91 @$1.459/L 20.00L $29.18\r");
    Settle(400);
    closer.stop();
    EXPECT_TRUE(Said("Sorry: Sorry, but Pump with ID \"07\" does not have a PLU entry.")) << messages.size();
    EXPECT_TRUE(mapShown);
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(fMain->PendingFuel.size(), 1u);
}

TEST_F(Devices, AScannerPortHeldByTheScaleStopsTheDeviceStart) {
    Open();
    TPtyDevice scanner;
    TPortUsage::Claim(scanner.Path(), "Scales");
    Store->SetScannerEnabled(true);
    Store->SetScannerPort(scanner.Path());
    Reshow();
    EXPECT_FALSE(fMain->ScannerOpen());
    EXPECT_TRUE(Said("\"" + scanner.Path() + "\" already owned by \"Scales\" when \"Barcode Scanner\" tried to connect."));
    TPortUsage::Release(scanner.Path(), "Scales", true);
}

// One reader of the scanner: while the sales screen holds the port the keyboard opens
// none, and a scan replaces the keyboard's text.
TEST_F(Devices, ScansReachTheKeyboardThroughTheSalesScreen) {
    Open();
    TPtyDevice scanner;
    Scanner(scanner);
    TfKeyBoard* kb = terminal->KeyBoard.get();
    std::vector<std::string> claims;
    uitest::WhenShown(kb, [&] {
        claims = TPortUsage::Claims();
        scanner.Send("ABC");
        uitest::WaitFor([kb] { return kb->activeEdit()->text() == "ABC"; }, 2000);
        scanner.Send("123\r");
        uitest::WaitFor([kb] { return kb->activeEdit()->text() == "ABC123"; }, 2000);
        scanner.Send("XY\r");
        uitest::WaitFor([kb] { return kb->activeEdit()->text() == "XY"; }, 2000);
        kb->key("btnOK") ? kb->key("btnOK")->click() : kb->accept();
    });
    const std::string text = kb->EnterTextScanner("typed", 20, "Code", true);
    EXPECT_EQ(text, "XY");
    EXPECT_EQ(std::count(claims.begin(), claims.end(), scanner.Path() + "=Barcode Scanner"), 1);
    EXPECT_EQ(Sale().ItemCount(), 0) << "nothing sold on the screen behind";
}

TEST_F(Devices, TheWristbandAnswersTheClerkPrompt) {
    Open();
    TfKeyBoard* kb = terminal->KeyBoard.get();
    TPtyDevice reader;
    LIni->WriteStringSetting(51, reader.Path());
    bool kepShown = false;
    uitest::WhenShown(kb, [&] {
        kepShown = kb->findChild<QWidget*>("lKEP")->isVisible();
        reader.Send("\x12\xAB");
    });
    EXPECT_EQ(kb->EnterClerkNumber("", false, "Clerk"), "12AB");
    EXPECT_TRUE(kepShown);
    EXPECT_TRUE(uitest::WaitFor([&] { return !TPortUsage::IsClaimed(reader.Path()); }));
    const std::string log = postest::ReadFile(TDM::StatusFileName());
    EXPECT_NE(log.find("KEP: Got response size=2"), std::string::npos);
    EXPECT_EQ(log.find("12AB"), std::string::npos) << "the code stays out of the log";

    LIni->WriteStringSetting(51, "None");
    uitest::WhenShown(kb, [&] {
        kepShown = kb->findChild<QWidget*>("lKEP")->isVisible();
        kb->reject();
    });
    kb->EnterClerkNumber("", false, "Clerk");
    EXPECT_FALSE(kepShown);
}

// A wristband code longer than the clerk box (20) is refused whole on the prompt's caption,
// not cut to its first 20 characters (which may be another clerk's code); the reader
// listens again, and the next code that fits answers the prompt.
TEST_F(Devices, AWristbandCodeLongerThanTheClerkBoxIsRefusedWhole) {
    Open();
    TfKeyBoard* kb = terminal->KeyBoard.get();
    TPtyDevice reader;
    LIni->WriteStringSetting(51, reader.Path());
    QString caption, boxAfter;
    bool listensAgain = false;
    uitest::WhenShown(kb, [&] {
        reader.Send(std::string(11, '\x22'));   // 22 hexadecimal characters
        uitest::WaitFor([kb] { return kb->findChild<QLabel*>("ID_Cap0")->text().startsWith("Sorry"); });
        caption = kb->findChild<QLabel*>("ID_Cap0")->text();
        boxAfter = kb->activeEdit()->text();
        kb->grab().save(QString::fromStdString(postest::GalleryDir() + "/wristband-refused.png"));
        listensAgain = uitest::WaitFor([&] { return TPortUsage::IsClaimed(reader.Path()) && kb->findChild<QWidget*>("lKEP")->isVisible(); });
        reader.Send("\x12\xAB");
    });
    EXPECT_EQ(kb->EnterClerkNumber("", false, "Clerk"), "12AB");
    EXPECT_EQ(caption.toStdString(), "Sorry: The number must be at most 20 characters; the scan would make it 22. Nothing was taken.");
    EXPECT_EQ(boxAfter.toStdString(), "");
    EXPECT_TRUE(listensAgain);
    EXPECT_TRUE(uitest::WaitFor([&] { return !TPortUsage::IsClaimed(reader.Path()); }));
    LIni->WriteStringSetting(51, "None");
}

// A scan while the cursor is off the entry row's code cell never vanishes: a value typed
// into the line's cell is taken first and the scan sold from the code cell, once; a
// refused value keeps its cell and the scan is refused with the cell's own words.
// Worked by hand: Flat White 4.50 x 2 = 9.00, Latte 4.80, Toast 6.50, two Lemonades 4.00:
// 9.00 + 4.80 + 6.50 + 8.00 = 28.30.
TEST_F(Devices, AScanOffTheCodeCellIsSoldOnceOrRefusedAloud) {
    Open();
    StaffRights({2, 3, 9});
    fMain->FormResize();
    TPtyDevice scanner;
    Scanner(scanner);
    Sell("1");
    Sell("3");
    ASSERT_EQ(Sale().ItemCount(), 2);
    auto toRow1 = [this](int rights) {
        while (Grid().Col() > 2) Press(Qt::Key_Left);
        while (Grid().Row() > 1) Press(Qt::Key_Up);
        for (int i = 0; i < rights; ++i) Press(Qt::Key_Right);
    };
    struct TCase {
        const char* Name;
        int Rights;            // Right presses from the code cell of line 1
        const char* Typed;     // into that cell
        std::vector<std::string> Reads;
        int Lines;             // after the scan
        const char* Said;      // "" when nothing is said
    } cases[] = {
        {"a quantity typed on a sold line, the scan in two reads", 1, "2", {"9", "\r"}, 3, ""},
        {"a refused price", 2, "1.23001", {"7\r"}, 3, "Sorry: Price takes at most 2 decimals\r\nThe scanned code 7 was not sold."},
        {"a sold line's code cell", 0, "", {"7\r"}, 4, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        toRow1(c.Rights);
        Type(c.Typed);
        messages.clear();
        const int beeps = badBeeps;
        for (const std::string& r : c.Reads) {
            scanner.Send(r);
            Settle(150);
        }
        uitest::WaitFor([&] { return Sale().ItemCount() == c.Lines && (!*c.Said || !messages.empty()); });
        Settle();
        EXPECT_EQ(Sale().ItemCount(), c.Lines) << ::testing::PrintToString(messages);
        if (*c.Said) {
            EXPECT_EQ(messages, std::vector<std::string>{c.Said});
            EXPECT_EQ(badBeeps, beeps + 1);
            // the refused cell stays as typed, the current one; Escape drops it
            EXPECT_EQ(Cell(5, 1), c.Typed);
            EXPECT_EQ(Grid().Row(), 1);
            EXPECT_EQ(Grid().Col(), 5);
            Press(Qt::Key_Escape);
            EXPECT_EQ(Sale().Line(1).UnitPrice(), C("4.50"));
        } else {
            EXPECT_TRUE(messages.empty()) << messages.front();
            EXPECT_EQ(Grid().Row(), Grid().RowCount() - 1);
            EXPECT_EQ(Grid().Col(), 2);
        }
    }
    EXPECT_EQ(Lines(), "1 2.00 @4.500 =9.00;3 1.00 @4.800 =4.80;9 1.00 @6.500 =6.50;7 1.00 @4.000 =4.00;");
    // the refused scan, scanned again, sells once
    scanner.Send("7\r");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 5; }));
    Settle();
    EXPECT_EQ(Sale().ItemCount(), 5);
    payResults = {0};
    tendered = C("30.00");
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    auto posted = postest::RunProgram({"/usr/bin/python3", "-c",
                                       "import dbfread,sys\n"
                                       "for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF'): print(r['CODE'].strip(), '%.2f' % r['QTY'], '%.2f' % r['LINETOT'])\n"
                                       "for r in dbfread.DBF(sys.argv[1]+'/POSHEAD.DBF'): print('total', '%.2f' % r['INVTOTAL'])\n",
                                       data});
    EXPECT_EQ(posted.out, "1 2.00 9.00\n3 1.00 4.80\n9 1.00 6.50\n7 1.00 4.00\n7 1.00 4.00\ntotal 28.30\n");
}

// A scan while an item's prompt is open is never sold behind it nor dropped unheard: the
// serial number prompt and the quantity pad take it into their box (a serial is scanned
// there), the price level chooser, which has no box, refuses it with the bad beep. The
// prompt left sells nothing; the code scanned again on the code cell sells once.
// Worked by hand: Flat White 4.50 with the scanned serial SN77, then Lemonade 4.00: 8.50.
TEST_F(Devices, AScanWhileAnItemsPromptIsOpenGoesToItOrIsRefusedAloud) {
    Open(true, true, [this] {
        SetItems({{"1", {{"ASKSN", "T"}}},
                  {"3", {{"ASKPLEVEL", "T"}, {"PRICENAME2", "Large"}, {"PRICE2", "5.80"}}},
                  {"9", {{"ASKAMT", "T"}}}});
    });
    TPtyDevice scanner;
    Scanner(scanner);
    struct TCase {
        const char* Code;
        const char* Scan;
        const char* Box;   // the prompt's box after the scan; nullptr: a prompt without a box
        bool Accept;       // accepted after the scan, else left with Escape
        int Lines;
    } cases[] = {
        {"1", "SN77\r", "SN77", true, 1},
        {"3", "7\r", nullptr, false, 1},
        {"9", "7\r", "7", false, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        const int beeps = badBeeps;
        std::string box = "-";
        bool beeped = false;
        uitest::WhenModal([&](QWidget* w) {
            scanner.Send(c.Scan);
            auto* kb = dynamic_cast<TfKeyBoard*>(w);
            if (kb) {
                uitest::WaitFor([&] { return kb->activeEdit()->text() == c.Box; });
                box = QToAnsi(kb->activeEdit()->text());
            } else {
                beeped = uitest::WaitFor([&] { return badBeeps == beeps + 1; });
            }
            Settle(150);
            if (kb && c.Accept) kb->key("btnAccept")->click();
            else if (kb) QTest::keyClick(kb->activeEdit(), Qt::Key_Escape);
            else QTest::keyClick(w, Qt::Key_Escape);
        });
        Sell(c.Code);
        ASSERT_TRUE(BackToSalesScreen());
        Settle();
        EXPECT_EQ(Sale().ItemCount(), c.Lines) << ::testing::PrintToString(messages);
        if (c.Box) {
            EXPECT_EQ(box, c.Box);
            EXPECT_EQ(badBeeps, beeps);
        } else {
            EXPECT_TRUE(beeped);
            EXPECT_EQ(badBeeps, beeps + 1);
        }
    }
    scanner.Send("7\r");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 2; }));
    Settle();
    EXPECT_EQ(Lines(), "1 1.00 @4.500 =4.50;7 1.00 @4.000 =4.00;");
    payResults = {0};
    tendered = C("10.00");
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    auto posted = postest::RunProgram({"/usr/bin/python3", "-c",
                                       "import dbfread,sys\n"
                                       "for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF'): print(r['CODE'].strip(), r['SN'].strip() or '-', '%.2f' % r['LINETOT'])\n"
                                       "for r in dbfread.DBF(sys.argv[1]+'/POSHEAD.DBF'): print('total', '%.2f' % r['INVTOTAL'])\n",
                                       data});
    EXPECT_EQ(posted.out, "1 SN77 4.50\n7 - 4.00\ntotal 8.50\n");
}

// The keyboard button's pad takes a scan into its box, and sells it once when accepted; left
// with Escape it sells nothing, neither the scan nor the code typed into the cell before
// (which stays there until Enter sells it). Toast 6.50 typed, Lemonade 4.00 scanned: 10.50.
TEST_F(Devices, TheKeyboardPadSellsAScanOnlyWhenAccepted) {
    Open();
    TPtyDevice scanner;
    Scanner(scanner);
    fMain->FormResize();
    enum TWay { PadLeft, EnterKey, PadAccepted };
    struct TCase {
        const char* Name;
        const char* Typed;   // into the entry row's code cell first
        TWay Way;
        const char* Lines;
    } cases[] = {
        {"the pad left", "9", PadLeft, ""},
        {"the typed code sold by Enter", "", EnterKey, "9 1.00 @6.500 =6.50;"},
        {"the pad accepted", "", PadAccepted, "9 1.00 @6.500 =6.50;7 1.00 @4.000 =4.00;"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Type(c.Typed);
        if (c.Way == EnterKey) {
            EXPECT_EQ(Cell(2, Grid().RowCount() - 1), "9");
            Enter();
        } else {
            ASSERT_TRUE(fMain->CM_Keyboard->isVisible());
            std::string box;
            uitest::WhenModal([&](QWidget* w) {
                auto* kb = dynamic_cast<TfKeyBoard*>(w);
                ASSERT_NE(kb, nullptr);
                scanner.Send("7\r");
                uitest::WaitFor([&] { return kb->activeEdit()->text() == "7"; });
                box = QToAnsi(kb->activeEdit()->text());
                if (c.Way == PadAccepted) kb->key("btnAccept")->click();
                else QTest::keyClick(kb->activeEdit(), Qt::Key_Escape);
            });
            QTest::mouseClick(fMain->CM_Keyboard, Qt::LeftButton);
            ASSERT_TRUE(BackToSalesScreen());
            EXPECT_EQ(box, "7");
        }
        Settle();
        EXPECT_EQ(Lines(), c.Lines) << ::testing::PrintToString(messages);
    }
}

// In refund mode, a scan while a refund line's quantity is being typed: the typed quantity is
// taken first, and the scanned item is refunded once from the code cell.
// Worked by hand: Flat White -4.50 retyped to -2 = -9.00, Lemonade -4.00: -13.00.
TEST_F(Devices, AScanOffARefundLineIsRefundedOnce) {
    Open();
    TPtyDevice scanner;
    Scanner(scanner);
    fMain->FormResize();
    RefundMode();
    if (HasFatalFailure()) return;
    Sell("1");
    ASSERT_EQ(Lines(), "1 -1.00 @4.500 =-4.50;");
    Press(Qt::Key_Up);
    Press(Qt::Key_Right);
    ASSERT_EQ(Grid().Col(), 4);
    Type("-2");
    scanner.Send("7\r");
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 2; })) << ::testing::PrintToString(messages);
    Settle();
    EXPECT_EQ(Lines(), "1 -2.00 @4.500 =-9.00;7 -1.00 @4.000 =-4.00;");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(Grid().Row(), Grid().RowCount() - 1);
    EXPECT_EQ(Grid().Col(), 2);
}

// ------------------------------------------------------------------ the scale

TEST_F(Devices, AWeighedItemGetsTheScalesWeight) {
    Open();
    TPtyDevice scale([](char c) { return c == 'W' ? std::string("\x02" "1.250\r") : std::string(); });
    Store->SetScalePort(scale.Path());
    Store->SetScaleMode(0);
    Reshow();
    EXPECT_EQ(Main().OnGetWeight(), C("1.25"));
    EXPECT_TRUE(fMain->isEnabled());
}

TEST_F(Devices, TheScaleErrorBoxTriesAgainTakesAManualEntryOrCancels) {
    Open();
    Store->SetScaleMode(2);
    struct TCase {
        const char* Choice;
        double Result;
    } cases[] = {{"CM_Opt2", 0}, {"CM_Opt3", -1}, {"CM_Opt1", 1.25}};
    for (const auto& c : cases) {
        auto replies = std::make_shared<int>(0);
        TPtyDevice scale([replies](char ch) -> std::string {
            if (ch != '\r') return {};
            return (*replies)++ == 0 ? std::string("\nS10\r\x03") : std::string("\n01.250KG\r\x03");
        });
        Store->SetScalePort(scale.Path());
        Reshow();
        std::string text, caption;
        bool disabled = false;
        uitest::WhenModal([&](QWidget* box) {
            auto* b = static_cast<TMyMsgBox*>(box);
            text = b->lMsg->text().toStdString();
            caption = b->lCaption->text().toStdString();
            disabled = !fMain->isEnabled();
            if (std::string(c.Choice) == "CM_Opt1") {
                QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
                box->grab().save(QString::fromStdString(postest::GalleryDir() + "/scale-error.png"));
            }
            TquibButton* choice = std::string(c.Choice) == "CM_Opt1"   ? b->CM_Opt1
                                  : std::string(c.Choice) == "CM_Opt2" ? b->CM_Opt2
                                                                       : b->CM_Opt3;
            choice->Click();
        });
        EXPECT_DOUBLE_EQ(fMain->ReadWeight(2), c.Result) << c.Choice;
        EXPECT_EQ(text, "Scale in motion");
        EXPECT_EQ(caption, "Scale Error");
        EXPECT_TRUE(disabled);
        EXPECT_TRUE(fMain->isEnabled()) << c.Choice;
    }
}

// ------------------------------------------------------------------ the rear display

TEST_F(Devices, RearDisplayBytesPerType) {
    Open();
    TfRearDisplay& d = *fRearDisplay;
    const std::string top = "Hello", bottom = "World";
    const struct {
        int Type, Width;
        std::string Clear;
    } types[] = {{0, 16, std::string(32, ' ')},
                 {1, 20, "\x1BI"},
                 {2, 16, "\x1B\x40"},
                 {3, 20, std::string("\x1B\x40\x1F" "C\0", 5)}};
    for (const auto& t : types) {
        TPtyDevice display;
        Store->SetRearPort(display.Path());
        Store->SetRearType(t.Type);
        d.OpenDisplay();
        ASSERT_TRUE(d.IsOpen());
        d.ShowLines(top + std::to_string(t.Type), bottom);
        auto pad = [&](std::string s) {
            s.resize(static_cast<size_t>(t.Width), ' ');
            return s;
        };
        const std::string expected = t.Clear + "\x0B" + pad(top + std::to_string(t.Type)) + pad(bottom);
        EXPECT_EQ(display.WaitReceived(expected.size()), expected) << t.Type;
        d.ShowLines(top + std::to_string(t.Type), bottom);   // the same again: nothing sent
        Settle(150);
        EXPECT_EQ(display.Received(), expected) << t.Type;
        d.CloseDisplay();
        EXPECT_FALSE(TPortUsage::IsClaimed(display.Path()));
    }
}

TEST_F(Devices, RearDisplayPairsItemsAndTheClosedText) {
    Open();
    TfRearDisplay& d = *fRearDisplay;
    TPtyDevice display;
    Store->SetRearPort(display.Path());
    Store->SetRearType(1);
    LIni->WriteBoolSetting(41, true);
    d.OpenDisplay();
    d.ShowPairs("Total", "$12.34", "", "");
    EXPECT_EQ(d.ID_Top->text().toStdString(), "Total" + std::string(9, ' ') + "$12.34");
    d.ShowPairs("Label", "A value longer than twenty", "", "");
    EXPECT_EQ(d.ID_Top->text().toStdString(), "A value longer than ");
    // A weight keyed by hand is marked.
    Sell("1");
    TSellItem& line = Sale().Line(1);
    line.WeighItem = line.WeightKeyed = true;
    line.QTY = C("1.5");
    d.ShowItem(1);
    const std::string shown = d.ID_Top->text().trimmed().toStdString();   // padded to the width
    EXPECT_EQ(shown.substr(shown.size() - 8), "1.500kg#") << shown;
    EXPECT_NE(d.ID_Bot->text().toStdString().find("/kg"), std::string::npos);
    d.ShowPairs("Total", "$4.50", "Change", "$15.50");
    QDir().mkpath(QString::fromStdString(postest::GalleryDir()));
    EXPECT_TRUE(d.grab().save(QString::fromStdString(postest::GalleryDir() + "/rear-display.png")));
    d.CloseDisplay();

    // The display the program ends with shows the Closed text.
    TfRearDisplay* program = fRearDisplay;
    {
        TPtyDevice last;
        Store->SetRearPort(last.Path());
        Store->SetRearType(0);
        {
            TfRearDisplay closing;
            closing.OpenDisplay();
        }
        const std::string expected = std::string(32, ' ') + "\x0B" + "Closed" + std::string(10, ' ') + std::string(16, ' ');
        EXPECT_EQ(last.WaitReceived(expected.size()), expected);
    }
    fRearDisplay = program;

    // No port: only the screen copy follows.
    Store->SetRearPort("None");
    d.OpenDisplay();
    EXPECT_FALSE(d.IsOpen());
    d.ShowLines("A", "B");
    EXPECT_EQ(d.ID_Top->text().toStdString(), "A" + std::string(19, ' '));
}

// A serial number scanned at its prompt is held to the line's SN whole: a code longer than
// the box is refused on the keyboard's caption, never cut to the box and sold; the next
// scan that fits is taken and posted as it was scanned.
TEST_F(Devices, AScanLongerThanItsPromptIsRefusedWhole) {
    Open(true, true, [this] {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PLU__100.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (dbfvalue::Trim(t.FieldByName("PLU_NUM").AsString()) == "1") {
                t.Edit();
                t.FieldByName("ASKSN").SetAsString("T");
                t.Post();
            }
        t.Close();
    });
    TPtyDevice scanner;
    Scanner(scanner);
    const std::string tooLong = "SN-1234567890-ABCDEFGHI";   // 23 characters
    const std::string fits = "SN-1234567890-ABCDEF";        // 20
    QString caption, afterRefusal;
    int width = 0;
    uitest::WhenModal([&](QWidget* w) {
        auto* kb = dynamic_cast<TfKeyBoard*>(w);
        ASSERT_NE(kb, nullptr);
        QLabel* cap = kb->findChild<QLabel*>("ID_Cap1");
        width = kb->activeEdit()->maxLength();
        scanner.Send(tooLong + "\r");
        uitest::WaitFor([&] { return cap->text().startsWith("Sorry"); });
        caption = cap->text();
        afterRefusal = kb->activeEdit()->text();
        kb->grab().save(QString::fromStdString(postest::GalleryDir() + "/scan-refused-keyboard.png"));
        scanner.Send(fits + "\r");
        uitest::WaitFor([&] { return kb->activeEdit()->text() == QString::fromStdString(fits); });
        kb->key("btnAccept")->click();
    });
    Sell("1");
    ASSERT_EQ(width, 20);
    EXPECT_EQ(caption.toStdString(),
              "Sorry: The text must be at most 20 characters; the scan would make it 23. Nothing was taken.");
    EXPECT_EQ(afterRefusal.toStdString(), "");
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(SaleTrim(Sale().Line(1).SN), fits);
    payResults = {0};
    tendered = C("4.50");
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0);
    auto posted = postest::RunProgram({"/usr/bin/python3", "-c",
                                       "import dbfread,sys\n"
                                       "for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF'): print(r['CODE'].strip(), r['SN'], '%.2f' % r['LINETOT'])\n",
                                       data});
    EXPECT_EQ(posted.out, "1 " + fits + " 4.50\n");
}

}  // namespace
