// The sales screen under a clerk's fast hands, on a whole terminal through the program's
// wiring (the real tender screen, the store-server peer): a second tap, key or event that
// totals while a sale is on its way does nothing; nothing totals or changes the sale
// behind a choice; a lost link is asked about only once the sale is done; a quantity the
// line refuses moves no stock; refund mode ends with every sale; no record is stored
// without a clerk. Records are read back with python3-dbfread.
//
// Worked by hand: item 1 (Flat White) 4.50; one "$50" tendered: cash 50.00, change
// 50.00 - 4.50 = 45.50.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "SalesScreenFixture.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "ui/controls/MsgBox.h"
#include "ui/controls/MsgBoxEvents.h"
#include "ui/sale/PopupMenu.h"
#include "ui/tender/Payment.h"

using namespace saletest;

namespace {

struct FastHands : TSalesScreen {
    int tenders = 0;   // the tender screen's showings

    void TearDown() override {
        if (terminal && Ini) {
            Ini->WriteInteger("Reg", "Industry", 0);
            Ini->WriteBool("Options", "QuickPay", false);
            Ini->WriteInteger("Layby", "ShowPanel", 0);
            Ini->Reload();
        }
        if (PosGlobals) PosGlobals->TableAction = 0;
        TSalesScreen::TearDown();
    }
    // The terminal with the real tender screen; the receipt printer records.
    void OpenReal(const std::function<void()>& BeforeStart = nullptr) {
        Open(true, false, BeforeStart);
        auto pay = fMain->PaySale;
        ASSERT_TRUE(pay);
        fMain->PaySale = [this, pay](bool AllowSplit) {
            ++tenders;
            return pay(AllowSplit);
        };
        Ini->WriteBool("Options", "QuickPay", true);
        Ini->WriteInteger("Layby", "ShowPanel", 1);
        fMain->NewSale();
    }
    // Fine Dining, the sale on screen is table 5's and the tables screen is in its Pay
    // mode; after the table it leaves that mode for the counter.
    void TablesPayMode() {
        Ini->WriteInteger("Reg", "Industry", 1);
        Ini->Reload();
        ASSERT_NE(Request({"TABLE", "100", "NEW", "5", "0", " ", " ", "", "0", "", "", "", "", "", ""}), "");
        fMain->Seams.PickTable = [](bool) {
            PosGlobals->TableAction = 0;
            return std::string("OTC");
        };
        PosGlobals->SetSaleID("5");
        PosGlobals->TableAction = 8;
    }
    // The tender screen, when it shows, is paid with one "$50".
    void PayFiftyWhenAsked() {
        uitest::WhenShown(fPayment, [] {
            fPayment->ID_Q50->click();
            fPayment->CM_MethodOK->click();
        });
    }
    // A tap as the window system delivers it: queued, handled when the loop runs next.
    static void Tap(QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(w, new QMouseEvent(t, at, w->mapToGlobal(at), Qt::LeftButton,
                                                           t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                           Qt::NoModifier));
    }
    static void Key(int key) {
        QWidget* w = QApplication::focusWidget() ? QApplication::focusWidget() : fMain;
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    }
    int Prints() const {
        int n = 0;
        for (const auto& s : printer.Steps) n += s.rfind("print ", 0) == 0;
        return n;
    }
    int Drawers() const { return static_cast<int>(std::count(printer.Steps.begin(), printer.Steps.end(), "drawer")); }
    // The receipt jobs the store server was sent.
    size_t ReceiptJobs() {
        const std::string log = Requests();
        size_t jobs = 0;
        for (size_t at = log.find("PRINT\xA6PRINT\xA6NRECEIPT"); at != std::string::npos;
             at = log.find("PRINT\xA6PRINT\xA6NRECEIPT", at + 1))
            ++jobs;
        return jobs;
    }
    std::string Py(const std::string& script) {
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", "import dbfread,sys\n" + script, data});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return run.out;
    }
    // Each POSHEAD row: "type|cash|change|total|clerk".
    std::vector<std::string> Heads() {
        const std::string out =
            Py("for r in dbfread.DBF(sys.argv[1]+'/POSHEAD.DBF',encoding='cp437'):\n"
               " print('%s|%.2f|%.2f|%.2f|%s' % (r['TR_TYPE'],r['CASH_AMT'] or 0,r['CHANGE_AMT'] or 0,"
               "r['INVTOTAL'] or 0,(r['CLERK'] or '').strip()))");
        std::vector<std::string> rows;
        for (size_t from = 0, end; (end = out.find('\n', from)) != std::string::npos; from = end + 1)
            rows.push_back(out.substr(from, end - from));
        return rows;
    }
    // The CLERK of every POSLINE row.
    std::string LineClerks() {
        return Py("print(','.join((r['CLERK'] or '').strip() for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF',"
                  "encoding='cp437')))");
    }
    // Everything queued has been handled (a replay would have happened by now).
    static void Settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// Each pair of inputs, the second arriving while the first one's sale is on its way, gives
// one sale: one drawer, one receipt, one POSHEAD row with the hand-worked money, and no
// second (0.00) transaction.
TEST_F(FastHands, ADoubleInputGivesOneSaleAndOnePosting) {
    OpenReal();
    codes = std::vector<std::string>(20, "2");   // the clerk, whenever the pad asks
    struct TCase {
        const char* name;
        std::function<void()> inputs;
        bool tables;   // the table's sale, paid from the tables screen's Pay mode
    };
    const TCase cases[] = {
        {"quick pay twice", [] { Tap(fMain->bQuick50); Tap(fMain->bQuick50); }, false},
        {"total box twice", [] { Tap(fMain->ID_Total); Tap(fMain->ID_Total); }, false},
        {"F12 then Enter", [] { Key(Qt::Key_F12); Key(Qt::Key_Return); }, false},
        {"total box then quick pay", [] { Tap(fMain->ID_Total); Tap(fMain->bQuick50); }, false},
        {"tables Pay then F12",
         [] {
             Key(Qt::Key_F12);
             fMain->PosMainHospitalityDone();
         },
         true},
    };
    size_t rows = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        printer.Steps.clear();
        tenders = 0;
        fMain->ID_Sell->setFocus();
        Sell("1");
        ASSERT_EQ(Sale().ItemCount(), 1);
        if (c.tables) TablesPayMode();
        PayFiftyWhenAsked();
        c.inputs();
        ASSERT_TRUE(uitest::WaitFor([this] { return Prints() > 0 && !fMain->SaleBusy(); }));
        Settle();
        EXPECT_EQ(Drawers(), 1) << ::testing::PrintToString(printer.Steps);
        EXPECT_EQ(Prints(), 1) << ::testing::PrintToString(printer.Steps);
        EXPECT_LE(tenders, 1);
        const auto heads = Heads();
        ASSERT_EQ(heads.size(), rows + 1);
        EXPECT_EQ(heads.back(), "PUR|50.00|45.50|4.50|2");
        rows = heads.size();
        EXPECT_EQ(Sale().ItemCount(), 0);
        uitest::CancelPendingAnswers();
    }
}

// Two fast "$50" taps on a 4.50 sale with the program's own receipt printer: one
// receipt job reaches the store server and one row is stored.
TEST_F(FastHands, TwoFastFiftiesPrintOneReceiptAtThePeer) {
    Open(false, false);
    Ini->WriteBool("Options", "QuickPay", true);
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    fMain->NewSale();
    Sell("1");
    Tap(fMain->bQuick50);
    Tap(fMain->bQuick50);
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 0 && !fMain->SaleBusy(); }));
    Settle();
    EXPECT_EQ(ReceiptJobs(), 1u) << Requests();
    EXPECT_EQ(Heads(), (std::vector<std::string>{"PUR|50.00|45.50|4.50|2"}));
}

// Another terminal holds the Flat White's item record, so the posting stops on the
// program's own box about it. The clerk's fast hands tap "$50" and the total box and
// press F12 while that box is up (the box's loop delivers them to the sales screen): the
// sale is posted once, with one "$50", and one receipt job reaches the peer.
TEST_F(FastHands, TapsWhileAPostingsBoxIsUpReachNoSale) {
    Open(false, false);
    Ini->WriteBool("Options", "QuickPay", true);
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    fMain->NewSale();
    TDbfTable other;   // the other terminal's hold on item 1
    other.SetDatabaseName(data);
    other.SetTableName("PLU__100.DBF");
    other.Open();
    ASSERT_TRUE(other.Locate({"PLU_NUM"}, {std::string(15, ' ') + "1"}));
    ASSERT_TRUE(other.RLock());
    std::vector<std::string> boxes;   // "busy caption: text" of each box
    int taps = 0;
    Hub().OnMessageOk = [&](const std::string& t, const std::string& c) {
        boxes.push_back(std::string(fMain->SaleBusy() ? "busy " : "") + c + ": " + t);
        if (t.find("in use at another terminal") != std::string::npos && taps++ == 0) {
            Tap(fMain->bQuick50);
            Tap(fMain->ID_Total);
            Tap(fMain->bQuick50);
            Key(Qt::Key_F12);
        }
        // The clerk answers the box once the taps have reached the screen.
        QMetaObject::invokeMethod(qApp, [] { GetFMsgBox()->btnYes->click(); }, Qt::QueuedConnection);
        return PosMsgOk(t, c);   // the program's box, with its own event loop
    };
    Sell("1");
    Tap(fMain->bQuick50);
    ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 0 && !fMain->SaleBusy(); }, 20000));
    Settle();
    other.Unlock();
    other.Close();
    // The store has no drawer set up: that box, then the posting's, both with the sale on its way.
    EXPECT_EQ(boxes, (std::vector<std::string>{"busy POS: No cash drawer is set up",
                                               "busy Sale posted: Some item or stock records of this sale are in use "
                                               "at another terminal. The sale is stored; their figures will be "
                                               "posted with a later sale."}));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(ReceiptJobs(), 1u) << Requests();
    EXPECT_EQ(Heads(), (std::vector<std::string>{"PUR|50.00|45.50|4.50|2"}));
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_TRUE(SaleMoney->QuickPay().IsZero());
}

// With the Latte's "Milk" up (at least one, OK disabled) nothing totals, steps, pays or
// changes the sale, and the tender screen is not called; once a milk is chosen, Total works.
struct FastHandsChoice : FastHands {
    void SetUp() override {
        FastHands::SetUp();
        storeOptions.ChoiceMenus = true;
    }
};

TEST_F(FastHandsChoice, NothingTotalsOrChangesTheSaleBehindAChoice) {
    OpenReal();
    codes = std::vector<std::string>(20, "2");
    Sell("3");   // Latte
    TfPopupMenu& popup = *fMain->PopupMenu;
    ASSERT_TRUE(popup.isVisible());
    ASSERT_EQ(popup.ID_Name->text(), "Milk");
    for (QWidget* w : std::initializer_list<QWidget*>{fMain->ID_Total, fMain->RzBitBtn1, fMain->RzBitBtn2,
                                                      fMain->bQuick50, fMain->btnLayby, fMain->btnPay})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    const std::pair<const char*, std::function<void()>> inputs[] = {
        {"total box", [] { Tap(fMain->ID_Total); }}, {"+", [] { Tap(fMain->RzBitBtn1); }},
        {"-", [] { Tap(fMain->RzBitBtn2); }},        {"quick pay", [] { Tap(fMain->bQuick50); }},
        {"layby", [] { Tap(fMain->btnLayby); }},     {"F12", [] { Key(Qt::Key_F12); }},
    };
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        input();
        Settle();
        EXPECT_EQ(tenders, 0);
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Latte"}));
        EXPECT_EQ(Sale().Line(1).QTY, Currency(1));
        EXPECT_TRUE(SaleMoney->QuickPay().IsZero());
        EXPECT_TRUE(popup.isVisible());
        EXPECT_EQ(popup.ID_Name->text(), "Milk");
    }
    popup.GridClick(0, 0);   // Full Cream
    ASSERT_EQ(popup.ID_Name->text(), "Extras");
    Press(Qt::Key_Escape);   // the extras may be left
    ASSERT_FALSE(popup.isVisible());
    EXPECT_TRUE(fMain->ID_Total->isEnabled());
    PayFiftyWhenAsked();
    Tap(fMain->ID_Total);
    ASSERT_TRUE(uitest::WaitFor([this] { return Prints() > 0 && !fMain->SaleBusy(); }));
    Settle();
    EXPECT_EQ(tenders, 1);
    const auto heads = Heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("PUR|50.00|", 0), 0u) << heads[0];
}

// The link to the store server lost between the tender and the posting: no box shows
// while the sale is on its way, the sale is stored whole or stays on the screen, and the
// question about the server comes only once the sale is done.
TEST_F(FastHands, ALinkLostAtTheTenderIsAskedAboutAfterTheSale) {
    OpenReal();
    codes = std::vector<std::string>(20, "2");
    Sell("1");
    std::vector<std::string> seen;   // boxes in order, "busy" marking those shown during the sale
    Hub().OnMessageOk = [&seen](const std::string& t, const std::string& c) {
        seen.push_back(std::string(fMain->SaleBusy() ? "busy " : "") + c + ": " + t);
        return true;
    };
    bool askedBusy = false;
    int asked = 0;
    Hub().OnMessageCancelYesNo = [&](const std::string&, const std::string&) {
        ++asked;
        askedBusy = askedBusy || fMain->SaleBusy();
        peer->Restart();
        return 6;   // "the server has started"
    };
    bool drawerOpen = false;
    printer.OnDrawer = [&] { drawerOpen = true; };
    uitest::WhenShown(fPayment, [this] {
        fPayment->ID_Q50->click();
        peer->Kill();
        fPayment->CM_MethodOK->click();
    });
    Press(Qt::Key_F12);
    ASSERT_TRUE(uitest::WaitFor([&] { return asked > 0; }, 20000));
    EXPECT_FALSE(askedBusy);
    // Only the failure of the posting itself is told, once it has ended.
    for (const std::string& box : seen) {
        if (box.rfind("busy ", 0) == 0) {
            EXPECT_NE(box.find("Failed to finalize sale: "), std::string::npos) << box;
        }
    }
    EXPECT_TRUE(drawerOpen);
    const auto heads = Heads();
    if (heads.empty()) {
        EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Flat White"}));
    } else {
        EXPECT_EQ(heads, (std::vector<std::string>{"PUR|50.00|45.50|4.50|2"}));
        EXPECT_EQ(Sale().ItemCount(), 0);
    }
}

// Refund mode ends with the sale it refunded, whichever way that sale ends, before the
// next one starts: the flag is off, the total box reads "Balance" and the next sale's
// money is its own.
TEST_F(FastHands, RefundModeEndsWithItsSale) {
    OpenReal();
    codes = {"1"};
    fMain->ChangeClerk();   // the manager: refunds allowed
    ASSERT_EQ(Clerk->ClerkNumber(), "1");
    codes = std::vector<std::string>(20, "1");
    auto expectReset = [this](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_FALSE(Hub().Refund());
        EXPECT_TRUE(fMain->RefundLabel->isHidden());
        EXPECT_FALSE(fMain->lTotal->isHidden());
        EXPECT_EQ(fMain->lTotal->text(), "Balance");
        EXPECT_TRUE(SaleMoney->CalcTotal().IsZero());
        EXPECT_TRUE(SaleMoney->CashAmt().IsZero());
    };
    auto refundOn = [this] {
        fMain->ID_Sell->setFocus();
        fMain->FunctionKeyPress(8);
        ASSERT_TRUE(Hub().Refund());
        ASSERT_FALSE(fMain->RefundLabel->isHidden());
    };
    // The sales screen.
    refundOn();
    Sell("1");
    uitest::WhenShown(fPayment, [] { fPayment->CM_MethodOK->click(); });
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0);
    expectReset("sales screen");
    Sell("1");
    EXPECT_EQ(SaleMoney->CalcTotal(), C("4.50"));
    EXPECT_EQ(Sale().Line(1).QTY, Currency(1));
    fMain->NewSale();
    // The tables screen's Pay mode: the state as the Total of Pay mode leaves it.
    refundOn();
    Sell("1");
    TablesPayMode();
    uitest::WhenShown(fPayment, [] { fPayment->CM_MethodOK->click(); });
    fMain->TotalClick(false);
    ASSERT_EQ(Sale().ItemCount(), 0);
    expectReset("tables Pay");
    PosGlobals->TableAction = 0;
    // Each refund of 4.50 paid out in cash: cash -4.50, no change, total -4.50.
    const auto heads = Heads();
    ASSERT_EQ(heads.size(), 2u);
    for (const std::string& h : heads) EXPECT_EQ(h, "PUR|-4.50|0.00|-4.50|1");
}

// The clerk pad left with Escape leaves nobody signed on: the status bar says so, the pad
// asks again before the next line is sold, and no record is stored without a clerk.
TEST_F(FastHands, ACancelledClerkPadAsksAgainBeforeTheNextLine) {
    OpenReal();
    codes = {""};
    fMain->FunctionKeyPress(3);
    EXPECT_EQ(Clerk->ClerkNumber(), "");
    EXPECT_EQ(fMain->StatusBar->Text[1], "Clerk: ");
    // Asked before the line; left again, nothing is sold.
    codes = {""};
    Sell("1");
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_TRUE(codes.empty());
    codes = {"2"};
    Enter();   // the code is still in its cell
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Clerk->ClerkNumber(), "2");
    // Left in the middle of the sale: Total asks before it tenders.
    codes = {""};
    fMain->FunctionKeyPress(3);
    ASSERT_EQ(Clerk->ClerkNumber(), "");
    codes = std::vector<std::string>(10, "2");
    PayFiftyWhenAsked();
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0);
    // And a cancelled sale.
    Ini->WriteInteger("Options", "RecordVoids", 1);
    Sell("1");
    codes = {""};
    fMain->FunctionKeyPress(3);
    ASSERT_EQ(Clerk->ClerkNumber(), "");
    codes = std::vector<std::string>(10, "1");
    yesNoAnswer = true;
    fMain->FunctionKeyPress(2);
    EXPECT_EQ(Sale().ItemCount(), 0);
    const auto heads = Heads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0], "PUR|50.00|45.50|4.50|2");
    for (const std::string& h : heads) EXPECT_NE(h.back(), '|') << h;
    const std::string clerks = LineClerks();
    EXPECT_EQ(clerks.find(",,"), std::string::npos) << clerks;
    EXPECT_NE(clerks.front(), ',') << clerks;
    EXPECT_EQ(clerks.find(",\n"), std::string::npos) << clerks;
}

}  // namespace
