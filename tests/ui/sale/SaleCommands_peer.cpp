// The sales screen's smaller commands on the real terminal: cancel (the "C" record and the
// running totals read back by python3-dbfread, the kitchen and the count-down told), refund
// mode, the discount keys, the status line and the quick-pay buttons, with sales worked by
// hand.
#include <QApplication>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>

#include "SalesScreenFixture.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/MiscFuncs.h"
#include "common/Clock.h"
#include "bpl/tender/ZelTenderServices.h"
#include "ui/shell/Welcome.h"

using namespace saletest;

namespace {

const char* kSaleCommandsReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
def rows(name):
    return list(DBF(folder + '/' + name, encoding='cp437', char_decode_errors='strict'))
for r in rows('POSHEAD.DBF'):
    print('H|%s|%.2f|%.2f|%.2f' % (r['TR_TYPE'], r['INVTOTAL'] or 0, r['CASH_AMT'] or 0, r['CHANGE_AMT'] or 0))
for r in rows('POSLINE.DBF'):
    print('L|%s|%.2f' % (r['CODE'].strip(), r['LINETOT']))
for r in rows('TRSUM100.DBF'):
    if r['CATEG'] == '2' and r['NUMBR'].strip() == '20':
        print('T|%.0f|%.2f' % (r['QYES'] or 0, r['DYES'] or 0))
)";

struct SaleCommands : TSalesScreen {
    std::string ReadBack() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c", kSaleCommandsReader, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    void SellThree() {
        Sell("1");   // 4.50
        Sell("3");   // 4.80
        Sell("9");   // 6.50
        ASSERT_EQ(Sale().ItemCount(), 3) << (messages.empty() ? std::string() : messages.back()) << "/" << Message();
    }
    // Table T5 (Fine Dining, put away after a minute idle) opened with a Flat White 4.50 and
    // a Latte 4.80.
    void FlatWhiteAndLatteAtT5() {
    Open();
    StaffRights({2, 3, 9});
    Ini->Industry.SetValue(indFineDining);
    Ini->WriteInteger("Options", "AutosaveTimeout", 1);
    Request({"TABLE", "100", "NEW", "T5", "0", " ", " ", "", "0", "", "20", "20", "112", "60", "0"});
    Hub().SetSaleID("T5");
    ASSERT_TRUE(fMain->PosMain().ResumeTable(false, false));
    fMain->FormResize();
    Sell("1");
    Sell("3");
    }
    void QuickPayOn() {
        Ini->WriteBool("Options", "QuickPay", true);
        fMain->NewSale();
        ASSERT_TRUE(fMain->QuickPayPanel->isVisible());
    }
};

TEST_F(SaleCommands, CancellingTheWholeSaleWritesTheCancelRecord) {
    Open();
    SellThree();
    // Sam may not cancel: the manager's code is asked for; then the confirmation.
    codes = {"1"};
    yesNoAnswer = true;
    fMain->FunctionKeyPress(2);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(Grid().RowCount(), 2);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Are you sure?: Cancel the Current Sale?"), messages.end());
    const std::string out = ReadBack();
    // 4.50 + 4.80 + 6.50 = 15.80, one cancelled sale.
    EXPECT_NE(out.find("H|C|15.80"), std::string::npos) << out;
    EXPECT_NE(out.find("T|1|15.80"), std::string::npos) << out;
    EXPECT_NE(out.find("L|9|6.50"), std::string::npos) << out;
}

TEST_F(SaleCommands, CancelRefusalsAndTheRecentItems) {
    Open();
    SellThree();
    // Declined confirmation: nothing changes.
    codes = {"1"};
    yesNoAnswer = false;
    fMain->FunctionKeyPress(2);
    EXPECT_EQ(Sale().ItemCount(), 3);

    SaleMoney->SetPartPaid(C("2.00"));
    fMain->FunctionKeyPress(2);
    EXPECT_EQ(messages.back(), "Sorry: A Part Paid sale may NOT be cancelled.");
    fMain->FunctionKeyPress(8);
    EXPECT_EQ(messages.back(), "Sorry: A Part Paid sale may NOT be changed.");
    EXPECT_TRUE(fMain->RefundLabel->isHidden());
    SaleMoney->SetPartPaid(Currency());

    // The first line came from a suspended sale: only the two recent lines go, and with
    // RecordVoids 1 no cancel record is written.
    Ini->WriteInteger("Options", "RecordVoids", 1);
    Sale().Line(1).Resumed = true;
    codes = {"1", "1"};
    uitest::WhenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "CANCEL WHAT ITEMS?");
        EXPECT_EQ(box->windowTitle(), "Cancel Sale Option");
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "RECENT ITEMS") b->click();
    });
    fMain->FunctionKeyPress(2);
    EXPECT_EQ(Descriptions(), std::vector<std::string>{"Flat White"});
    EXPECT_EQ(Grid().RowCount(), 3);
    EXPECT_EQ(ReadBack().find("H|C"), std::string::npos);
}

// Every way through a cancel, by RecordVoids, a resumed first line, CancelExplain and the
// choice offered for a resumed sale: the "C" records and running totals read back, the
// reason or the confirmation asked, the kitchen told of the voided items with quantity 0.
TEST_F(SaleCommands, CancelMatrix) {
    Open();
    struct TCase {
        int voids;
        bool resumed, explain, recent;
        const char* record;   // the "C" record's total, "" when none is written
        bool reason, confirm;
    };
    const TCase cases[] = {
        {0, false, false, false, "", false, true},       {0, false, true, false, "", false, true},
        {1, false, false, false, "15.80", false, true},  {1, false, true, false, "15.80", false, true},
        {2, false, false, false, "15.80", false, true},  {2, false, true, false, "15.80", true, false},
        // resumed, "ALL ITEMS": no confirmation
        {0, true, false, false, "", false, false},       {0, true, true, false, "", false, false},
        {1, true, false, false, "15.80", false, false},  {1, true, true, false, "15.80", true, false},
        {2, true, false, false, "15.80", false, false},  {2, true, true, false, "15.80", true, false},
        // resumed, "RECENT ITEMS": the resumed line stays, 4.80 + 6.50 go
        {0, true, false, true, "", false, false},        {0, true, true, true, "", false, false},
        {1, true, false, true, "", false, false},        {1, true, true, true, "", false, false},
        {2, true, false, true, "11.30", false, false},   {2, true, true, true, "11.30", false, false},
    };
    int records = 0;
    Currency recorded;
    bool reasonAsked = false;
    fMain->Seams.AskCancelReason = [&](Currency) { return reasonAsked = true; };
    for (const TCase& c : cases) {
        reasonAsked = false;
        const std::string name = "voids " + std::to_string(c.voids) + (c.resumed ? " resumed" : "") +
                                 (c.explain ? " explain" : "") + (c.recent ? " recent" : "");
        Ini->WriteInteger("Options", "RecordVoids", c.voids);
        Ini->WriteBool("Options", "CancelExplain", c.explain);
        if (Sale().ItemCount() > 0) fMain->NewSale();
        // The choice box took the focus with it.
        EXPECT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
        SellThree();
        Sale().Line(1).Resumed = c.resumed;
        printer.Kitchen.clear();
        messages.clear();
        codes = {"1", "1"};   // rights 12 and 10 from the manager
        yesNoAnswer = true;
        if (c.resumed)
            uitest::WhenModal([&c](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr);
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == (c.recent ? "RECENT ITEMS" : "ALL ITEMS")) b->click();
            });
        fMain->FunctionKeyPress(2);
        EXPECT_EQ(reasonAsked, c.reason) << name;
        EXPECT_EQ(Said("Are you sure?: Cancel the Current Sale?"), c.confirm) << name;
        EXPECT_EQ(Descriptions(), c.recent ? std::vector<std::string>{"Flat White"} : std::vector<std::string>{}) << name;
        EXPECT_EQ(printer.Kitchen, c.recent ? std::vector<std::string>{} : (std::vector<std::string>{"1 x0", "3 x0", "9 x0"}))
            << name;
        if (*c.record) {
            ++records;
            recorded += C("15.80");   // the running total takes the whole sale's total
        }
        const std::string out = ReadBack();
        size_t cancels = 0;
        for (size_t at = 0; (at = out.find("H|C|", at)) != std::string::npos; ++at) ++cancels;
        EXPECT_EQ(cancels, static_cast<size_t>(records)) << name << "\n" << out;
        if (*c.record) EXPECT_NE(out.find(std::string("H|C|") + c.record), std::string::npos) << name << "\n" << out;
        if (records > 0)
            EXPECT_NE(out.find("T|" + std::to_string(records) + "|" + recorded.ToString(2)), std::string::npos) << name << "\n" << out;
    }
}

TEST_F(SaleCommands, RefundModeNeedsItsRightAndTogglesTheSale) {
    Open();
    Sell("1");
    codes = {"2"};   // Sam lacks right 14: his own code is refused
    fMain->FunctionKeyPress(8);
    EXPECT_FALSE(Hub().Refund());
    EXPECT_TRUE(fMain->RefundLabel->isHidden());
    codes = {"1"};
    fMain->FunctionKeyPress(8);
    EXPECT_TRUE(Hub().Refund());
    EXPECT_FALSE(fMain->RefundLabel->isHidden());
    EXPECT_TRUE(fMain->lTotal->isHidden());
    EXPECT_EQ(Sale().Line(1).QTY, Currency(-1));
    fMain->FunctionKeyPress(8);   // off needs no right
    EXPECT_FALSE(Hub().Refund());
    EXPECT_TRUE(fMain->RefundLabel->isHidden());
    EXPECT_EQ(Sale().Line(1).QTY, Currency(1));
}

TEST_F(SaleCommands, DiscountKeysByWeekdayAndMode) {
    Open();
    codes = {"1"};
    fMain->FunctionKeyPress(3);   // the manager signs on: every discount right
    ASSERT_EQ(Clerk->ClerkNumber(), "1");
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 0));   // a Monday
    struct TKey { int n; const char* name; int days; int apply; };
    for (const TKey& k : {TKey{1, "Staff", 127, 2}, TKey{2, "Sunday", 64, 0}, TKey{3, "Last item", 127, 0}}) {
        TPosDiscount& d = DiscountKeys->Items(k.n);
        d.SetUpdating(true);
        d.SetName(k.name);
        d.SetRate(Currency(10));
        d.SetDays(k.days);
        d.SetApply(k.apply);
    }
    Sell("1");
    Sell("9");
    fMain->FunctionKeyPress(6);
    TfBigMenu* menu = ShownBigMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(BigMenuRows(menu), (std::vector<std::string>{"Staff", "Last item", "Remove Discounts"}));
    Picture("discount-menu.png");

    menu->ChooseRow(1);   // "Last item": the toast only
    EXPECT_EQ(Sale().Line(1).DISCRATE, 0);
    EXPECT_EQ(Sale().Line(2).DISCRATE, 3);
    fMain->CM_DiscountsClick(1);   // "Staff", mode 2: the coffee now, and the next item
    EXPECT_EQ(Sale().Line(1).DISCRATE, 1);
    EXPECT_EQ(Sale().Line(2).DISCRATE, 3);
    Sell("3");
    EXPECT_EQ(Sale().Line(3).DISCRATE, 1);
    // 4.50 + 4.80 - 10 % and 6.50 - 10 %: 4.05 + 4.32 + 5.85 = 14.22.
    EXPECT_NE(Total().find("14.22"), std::string::npos) << Total();
    fMain->CM_DiscountsClick(0);
    Sell("4");
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Sale().Line(i).DISCRATE, 0) << i;
    EXPECT_NE(Total().find("19.80"), std::string::npos) << Total();
    TClock::UseRealClock();
}

TEST_F(SaleCommands, QuickPayFinishesTheSale) {
    Open();
    QuickPayOn();
    SellThree();   // 15.80
    fMain->bQuick5->click();
    EXPECT_EQ(Message(), "Tendered: $5.00");
    EXPECT_EQ(Sale().ItemCount(), 3);
    fMain->bQuick10->click();
    EXPECT_EQ(Message(), "Tendered: $15.00");
    EXPECT_TRUE(payCalls.empty());
    codes = {"2"};
    fMain->bQuick5->click();   // 20.00 covers it: no tender screen, change 4.20
    EXPECT_TRUE(payCalls.empty());
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_NE(ReadBack().find("H|PUR|15.80|20.00|4.20\n"), std::string::npos) << ReadBack();

    // "Due" with 100 typed in the code cell.
    SellThree();
    Type("100");
    codes = {"2"};
    fMain->bQuickDue->click();
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_NE(ReadBack().find("H|PUR|15.80|100.00|84.20\n"), std::string::npos) << ReadBack();
}

// "Due" with an amount typed in the code cell tenders it only when the tender keypad could
// have typed it: past $99999.99 (a code typed there, 1234567, was tendered as cash) or past
// the cent it is refused by the box's name and nothing is tendered; the sale stays. Worked by
// hand: 15.80 due, $100 typed: change 84.20.
TEST_F(SaleCommands, DueTakesATypedAmountOnlyWhenValid) {
    Open();
    QuickPayOn();
    SellThree();   // 15.80
    struct TCase {
        const char* typed;
        const char* said;
    } cases[] = {
        {"1234567", "Sorry: Cash Amount takes at most $99999.99"},
        {"100000", "Sorry: Cash Amount takes at most $99999.99"},
        {"40.505", "Sorry: Cash Amount takes at most 2 decimals"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        Type(c.typed);
        ASSERT_EQ(Cell(2, Grid().Row()), c.typed);
        fMain->bQuickDue->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
        EXPECT_EQ(Sale().ItemCount(), 3);
        EXPECT_TRUE(SaleMoney->GetTenderTotal().IsZero()) << SaleMoney->GetTenderTotal().ToString(2);
        for (size_t i = 0; i < std::string(c.typed).size(); ++i) Press(Qt::Key_Backspace);
        ASSERT_EQ(Cell(2, Grid().Row()), "");
    }
    EXPECT_EQ(ReadBack().find("H|"), std::string::npos) << ReadBack();
    Type("100");
    codes = {"2"};
    fMain->bQuickDue->click();
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_NE(ReadBack().find("H|PUR|15.80|100.00|84.20\n"), std::string::npos) << ReadBack();
}

// The quick-pay buttons add up no further than the tender keypad could type: the press past
// $99999.99 is refused by name and the amount tendered stays. Worked by hand: two items at
// 60000.00 (120000.00 due); 1999 x $50 = 99950, $20 + $20 = 99990, $5 = 99995, a second $5
// (100000) refused; the sale stays unpaid.
TEST_F(SaleCommands, QuickCashStopsAtTheKeypadsMost) {
    Open(true, true, [this] { SetItems({{"1", {{"PRICE1", "60000"}}}}); });
    QuickPayOn();
    Sell("1");
    Sell("1");
    ASSERT_EQ(SaleMoney->GetTotalDue(), C("120000")) << ::testing::PrintToString(messages);
    for (int i = 0; i < 1999; ++i) fMain->bQuick50->click();
    for (QPushButton* b : {fMain->bQuick20, fMain->bQuick20, fMain->bQuick5}) b->click();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(SaleMoney->QuickPay(), C("99995"));
    const std::string shown = Message();
    fMain->bQuick5->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Cash Amount takes at most $99999.99"});
    EXPECT_EQ(SaleMoney->QuickPay(), C("99995"));
    EXPECT_EQ(Message(), shown);
    EXPECT_EQ(Sale().ItemCount(), 2);
}

TEST_F(SaleCommands, AcceptNoTenderKeepsTheQuickButtonsDisabled) {
    Open();
    LIni->WriteBool("Store", "CashDrawer", true);
    QuickPayOn();
    for (QPushButton* b : {fMain->bQuick5, fMain->bQuick10, fMain->bQuick50, fMain->bQuickDue, fMain->bBillPrint})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(fMain->bQuick10->text(), "$10");
}

TEST_F(SaleCommands, ManagerMenuFollowsTheClerksRights) {
    Open();
    fMain->FunctionKeyPress(1);   // Sam: no rights, no reports
    TfBigMenu* menu = ShownBigMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(BigMenuRows(menu), (std::vector<std::string>{"Setup POS", "Synchronise Data", "Reports", "Electronic Journal",
                                                            "Countdown PLU's", "Debtor Browse", "Show Printer Status",
                                                            "SCALE", "Calculator", "Menu Buttons"}));
    menu->hide();

    codes = {"1"};
    fMain->FunctionKeyPress(3);
    ASSERT_EQ(Clerk->ClerkNumber(), "1");
    LIni->WriteInteger("Options", "EftposIngenico", 1);   // the PC-EFTPOS terminal
    Ini->WriteBool("Options", "AllowCharge", false);
    fMain->FunctionKeyPress(1);
    menu = ShownBigMenu();
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> rows = BigMenuRows(menu);
    for (const char* item : {"Time and Attendance", "Eftpos Settlement", "Print Last EFTPOS Transaction", "Exit"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), item), rows.end()) << item;
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Debtor Browse"), rows.end());
    Picture("manager-menu.png");
    LIni->WriteInteger("Options", "EftposIngenico", 0);

    // "Show Printer Status" opens the printers' window until Done.
    const auto status = std::find(rows.begin(), rows.end(), "Show Printer Status");
    ASSERT_NE(status, rows.end());
    std::string shown;
    uitest::WhenModal([&](QWidget* w) {
        shown = w->objectName().toStdString();
        if (auto* done = w->findChild<QPushButton*>("CM_Done")) done->click();
    });
    menu->ChooseRow(static_cast<int>(status - rows.begin()));
    EXPECT_EQ(shown, "fPrinterStatus");
    fMain->FunctionKeyPress(1);
    menu = ShownBigMenu();
    ASSERT_NE(menu, nullptr);

    // "Setup POS" asks for a clerk as the start menu's Setup does: Sam's code goes no further.
    codes = {"2"};
    menu->ChooseRow(0);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(Welcome().fSetup, nullptr);
    codes = {"1"};
    fMain->FunctionKeyPress(1);
    ShownBigMenu()->ChooseRow(0);
    EXPECT_TRUE(codes.empty());
    ASSERT_NE(Welcome().fSetup, nullptr);
}

TEST_F(SaleCommands, EndOfShiftOffersTheSettlementUnlessJustTaken) {
    Open();
    ASSERT_NE(fEftPos, nullptr);
    LIni->WriteInteger("Options", "EftposIngenico", 1);
    LIni->WriteBool("Eftpos", "PromptSettlementIng", true);
    const TDateTime now = EncodeDateTime(2026, 12, 14, 17, 0);
    TClock::SetFixed(now);
    const char* kAsk = "EFTPOS: Ingenico EFTPOS Settlement not taken. Do you want to print a settlement";
    yesNoAnswer = false;
    struct TCase { double minutesAgo; bool asked; };
    for (const TCase& c : {TCase{10, true}, TCase{4, false}, TCase{-1, true}}) {
        fEftPos->LastSettlement = TDateTime(now.Value - c.minutesAgo / (24 * 60));
        messages.clear();
        fMain->EndOfShiftReport1Click();
        EXPECT_EQ(std::find(messages.begin(), messages.end(), kAsk) != messages.end(), c.asked) << c.minutesAgo;
    }
    LIni->WriteInteger("Options", "EftposIngenico", 0);
    LIni->WriteBool("Eftpos", "PromptSettlementIng", false);
    TClock::UseRealClock();
}

// A report of the sales screen runs only for a clerk holding its right, as on the start menu.
TEST_F(SaleCommands, AReportNeedsItsReportRight) {
    Open();
    fMain->ReportMenuClick(2);   // Sam holds no report right
    EXPECT_EQ(Message(), "Access denied");
}

TEST_F(SaleCommands, IdleTimeLocksTheScreenUntilAClerkCode) {
    Open();
    Ini->WriteString("Options", "LogonTimeout", "0.5");
    const TDateTime t0 = EncodeDateTime(2026, 12, 14, 12, 0);
    auto at = [t0](double seconds) { TClock::SetFixed(TDateTime(t0.Value + seconds / 86400)); };
    at(0);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(fMain->ID_Sell, &move);
    Clerk->ClerkTrusted = true;
    codes = {"999", "2"};
    at(29);
    fMain->LogonTimerTimer();
    EXPECT_EQ(codes.size(), 2u);
    at(30);
    fMain->LogonTimerTimer();   // an unknown code: still locked
    EXPECT_EQ(codes.size(), 1u);
    fMain->LogonTimerTimer();
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(Clerk->ClerkNumber(), "2");
    EXPECT_FALSE(Clerk->ClerkTrusted);   // later rights checks ask again
    at(40);
    codes = {"2"};
    fMain->LogonTimerTimer();   // input counted from the unlock
    EXPECT_EQ(codes.size(), 1u);
    TClock::UseRealClock();
}

// The table put away when the terminal is left idle takes the value being typed into a
// line's cell first, as every other way off the screen does; a value the line refuses keeps
// the table on the screen (said once in the log, no box over an unattended screen) until the
// clerk mends or drops it. Table T5 (Fine Dining): Flat White 4.50 and Latte 4.80; the
// quantity 3 typed for the Flat White goes with the table: 13.50 + 4.80 = 18.30 on its return.
TEST_F(SaleCommands, TheIdleTableSuspendTakesTheCellBeingTyped) {
    FlatWhiteAndLatteAtT5();
    if (HasFatalFailure()) return;
    ASSERT_EQ(SaleLines(), "1 1.00 @4.500 =4.50;3 1.00 @4.800 =4.80;");
    fMain->activateWindow();
    ASSERT_TRUE(uitest::WaitFor([] { return QApplication::activeWindow() == fMain; }));
    const TDateTime t0 = EncodeDateTime(2026, 12, 14, 12, 0);
    auto at = [t0](double seconds) { TClock::SetFixed(TDateTime(t0.Value + seconds / 86400)); };
    struct TRealClock {
        ~TRealClock() { TClock::UseRealClock(); }
    } realClock;
    at(0);
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    ASSERT_EQ(Grid().Col(), 5);
    Type("1.23001");   // more decimals than a price keeps
    const std::string waits = "Auto suspend of T5 waits: a cell holds a refused value (Price takes at most 2 decimals)";
    auto logged = [&waits] {
        const std::string log = postest::ReadFile(TDM::StatusFileName());
        size_t n = 0;
        for (size_t p = log.find(waits); p != std::string::npos; p = log.find(waits, p + 1)) ++n;
        return n;
    };
    at(61);
    fMain->LogonTimerTimer();
    fMain->LogonTimerTimer();
    EXPECT_EQ(Hub().SaleID(), "T5");
    EXPECT_EQ(Sale().ItemCount(), 2);
    EXPECT_EQ(Cell(5, 1), "1.23001");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(logged(), 1u);
    // dropped, and a quantity typed instead: the table goes with it
    Press(Qt::Key_Escape);
    Press(Qt::Key_Left);
    ASSERT_EQ(Grid().Col(), 4);
    Type("3");
    EXPECT_EQ(Sale().Line(1).QTY, C("1"));   // not taken while typing
    at(122);
    fMain->LogonTimerTimer();
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    EXPECT_TRUE(IsBlank(Hub().SaleID()));
    // back at the table: the quantity typed came with it
    Clerk->SignOn("2");
    Hub().SetSaleID("T5");
    ASSERT_TRUE(fMain->PosMain().ResumeTable(false, false));
    EXPECT_EQ(SaleLines(), "1 3.00 @4.500 =13.50;3 1.00 @4.800 =4.80;");
    Ini->WriteInteger("Options", "AutosaveTimeout", 0);
    Ini->Industry.SetValue(indGeneralRetail);
}

// The table put away idle with a quantity typed, then opened on another terminal (its own
// link to the store server) which adds a Latte and parks it again before this terminal
// comes back: the typed quantity and the other terminal's Latte both arrive, each once.
// Worked by hand: Flat White 4.50 x 3 = 13.50, Latte 4.80, the other terminal's Latte 4.80:
// 18.30 parked idle, 23.10 once the other terminal parked; paid with 25.00, 1.90 change.
TEST_F(SaleCommands, AnIdleTableAnotherTerminalAddsToComesBackWhole) {
    FlatWhiteAndLatteAtT5();
    if (HasFatalFailure()) return;
    fMain->activateWindow();
    ASSERT_TRUE(uitest::WaitFor([] { return QApplication::activeWindow() == fMain; }));
    struct TRealClock {
        ~TRealClock() { TClock::UseRealClock(); }
    } realClock;
    const TDateTime t0 = EncodeDateTime(2026, 12, 14, 12, 0);
    TClock::SetFixed(t0);
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    Press(Qt::Key_Right);
    ASSERT_EQ(Grid().Col(), 4);
    Type("3");
    TClock::SetFixed(TDateTime(t0.Value + 61.0 / 86400));
    fMain->LogonTimerTimer();
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    auto value = [this] {
        TRxTx r;
        r.AddTxFields({"TABLE", "100", "VALUE", "T5", "0"});
        Hub().SendQuery(r, 3);
        return r.GetValue("VALUE");
    };
    EXPECT_EQ(value(), "18.30");

    // the other terminal: opens T5 as terminal 002, adds a Latte, parks it
    TPosChat other;
    other.ServerAddress = "127.0.0.1";
    other.SetClientPort(peer->Port());
    other.ConnectWindowMs = 2000;
    ASSERT_TRUE(other.Connect());
    TRxTx resume;
    resume.AddTxFields({"TABLE", "100", "RESUME", "T5", "0", "002"});
    ASSERT_TRUE(other.SendQuery(resume, 3)) << resume.GetStat();
    std::vector<std::string> lines;
    const int start = resume.FindLine("DATA");
    for (size_t i = static_cast<size_t>(start) + 2; start >= 0 && i < resume.Rx.size() && resume.Rx[i].rfind(S + "DATA", 0) != 0; ++i)
        lines.push_back(resume.Rx[i]);
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(resume.Rx);
    // while the other terminal holds it, this one cannot open it
    Clerk->SignOn("2");
    Hub().SetSaleID("T5");
    messages.clear();
    EXPECT_FALSE(fMain->PosMain().ResumeTable(false, false));
    EXPECT_EQ(Sale().ItemCount(), 0);
    const auto latte = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Latte") != std::string::npos; });
    ASSERT_NE(latte, lines.end());
    lines.push_back(*latte);
    TRxTx park;
    park.AddTxFields({"TABLE", "100", "SUSPEND", "T5", "2026-12-14 12:05:00", "0"});
    for (const std::string& l : lines) park.AddTx(l);
    ASSERT_TRUE(other.SendQuery(park, 3)) << park.GetStat();
    EXPECT_EQ(value(), "23.10");

    // back on this terminal: the typed quantity and the other terminal's Latte, once each
    Hub().SetSaleID("T5");
    ASSERT_TRUE(fMain->PosMain().ResumeTable(false, false)) << ::testing::PrintToString(messages);
    EXPECT_EQ(SaleLines(), "1 3.00 @4.500 =13.50;3 1.00 @4.800 =4.80;3 1.00 @4.800 =4.80;");
    TClock::UseRealClock();
    Ini->WriteInteger("Options", "AutosaveTimeout", 0);
    ASSERT_TRUE(BackToSalesScreen());
    payResults = {0};
    tendered = C("25.00");
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    EXPECT_EQ(ReadBack(), "H|PUR|23.10|25.00|1.90\nL|1|13.50\nL|3|4.80\nL|3|4.80\n");
    Ini->Industry.SetValue(indGeneralRetail);
}

TEST_F(SaleCommands, PriceLevelsForTheEntireSaleAndFixedSettings) {
    Open();
    Sell("1");
    Sell("3");
    Ini->WriteString("PriceLevel", "Name2", "Happy");
    fMain->FunctionKeyPress(14);
    TfBigMenu* menu = ShownBigMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(BigMenuRows(menu), (std::vector<std::string>{"Clear", "PriceLevel1", "Price Level 2: Happy", "PriceLevel3",
                                                            "PriceLevel4", "PriceLevel5", "PriceLevel6"}));
    menu->ChooseRow(2);
    menu = ShownBigMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(BigMenuRows(menu), (std::vector<std::string>{"This item only", "For remainder of this sale", "For entire sale",
                                                            "Continue until cleared"}));
    Clerk->ClerkTrusted = false;   // the whole sale needs a valid clerk's code
    codes = {"2"};
    menu->ChooseRow(2);
    EXPECT_TRUE(codes.empty());
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(Sale().Line(i).LEVEL, 2) << i;
        EXPECT_EQ(Sale().Line(i).LINETOT, Sale().Line(i).PRICE[1]) << i;
    }
    EXPECT_EQ(fMain->StatusBar->Text[2], "Price Level 2: Happy");
    EXPECT_GT(fMain->StatusBar->Width[2], 0);
    EXPECT_EQ(fMain->PosMain().FLevelMode, 3);

    // A fixed level above 6 counts as unset: the menu shows.
    fMain->PriceLevelClick(-1);
    EXPECT_EQ(fMain->StatusBar->Width[2], 0);
    Ini->WriteInteger("Options", "FixedPriceLevel", 7);
    fMain->FunctionKeyPress(14);
    ASSERT_NE(ShownBigMenu(), nullptr);
    ShownBigMenu()->hide();
    // Level 3 for this item only, chosen without a menu; pressed again it clears.
    Ini->WriteInteger("Options", "FixedPriceLevel", 3);
    Ini->WriteInteger("Options", "FixedPriceLength", 1);
    fMain->FunctionKeyPress(14);
    EXPECT_EQ(ShownBigMenu(), nullptr);
    EXPECT_TRUE(fMain->PosMain().FLevelPending);
    EXPECT_EQ(fMain->PosMain().FPendingLevel, 3);
    EXPECT_EQ(fMain->PosMain().FLevelMode, 0);
    fMain->FunctionKeyPress(14);
    EXPECT_FALSE(fMain->PosMain().FLevelPending);
}

TEST_F(SaleCommands, RefundItemExportAndTheLaybyCaption) {
    Open();
    EXPECT_EQ(fMain->btnLayby->text(), "Find Layby");
    Sell("1");
    EXPECT_EQ(fMain->btnLayby->text(), "Layby Pay");

    fMain->btnRefund->click();
    TfBigMenu* menu = ShownBigMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(BigMenuRows(menu), (std::vector<std::string>{"Refund Whole Sale", "Refund Item", "Refund Prior Transaction"}));
    codes = {"1"};   // right 14 from the manager
    menu->ChooseRow(1);
    EXPECT_TRUE(Hub().RefundItem);
    EXPECT_EQ(Message(), "Refund Item");

    fMain->btnExportSales->click();
    EXPECT_TRUE(fMain->PosMain().FExportSale);
    EXPECT_EQ(Message(), "Export");
    fMain->btnExportSales->click();
    EXPECT_FALSE(fMain->PosMain().FExportSale);
    EXPECT_EQ(Message(), "Refund Item");
}

// "Refund Item": the next item sold is a refund line (-1, -4.50 for a Flat White), then the
// flag clears and the item after is sold as usual. Sam lacks right 14: the manager's code
// grants the one line; Sam's own code is refused on the status line and nothing changes.
TEST_F(SaleCommands, RefundItemRefundsTheNextItemOnly) {
    Open();
    ASSERT_FALSE(Clerk->HasRight(14));
    codes = {"2"};
    fMain->RefundItemClick();
    EXPECT_FALSE(Hub().RefundItem);
    EXPECT_EQ(Message(), "Access denied");

    codes = {"1"};
    fMain->RefundItemClick();
    ASSERT_TRUE(Hub().RefundItem);
    EXPECT_EQ(Message(), "Refund Item");
    Sell("1");
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Sale().Line(1).QTY, Currency(-1));
    EXPECT_EQ(Sale().Line(1).LINETOT, C("-4.50"));
    EXPECT_FALSE(Hub().RefundItem);
    Sell("1");
    ASSERT_EQ(Sale().ItemCount(), 2);
    EXPECT_EQ(Sale().Line(2).QTY, Currency(1));
    EXPECT_EQ(SaleMoney->CalcTotal(), C("0.00"));
}

// The status line as the screen shows it: the tare first, then the debtor ("Debtor: " only
// before a text shorter than 16); a code not found by Store:PLUNotFound; back to the
// normal line 2 s after a message.
TEST_F(SaleCommands, TheStatusLineOnScreen) {
    Open();
    Ini->WriteBool("Options", "PrtBal", false);
    Debtors->AccountNum = "            D100";
    struct TDebtor { const char* first; const char* second; const char* shown; };
    for (const TDebtor& d : {TDebtor{"Bob", "Smithers", "Debtor: Bob Smithers"},       // 12 characters
                             TDebtor{"Jonathan", "Smithes", "Jonathan Smithes"}}) {   // 16 characters
        Debtors->CustomerName = d.first;
        Debtors->TradeName = d.second;
        Hub().TareWeight = C("0.25");
        fMain->SetStatusMsg(TStatMsg::msOK);
        EXPECT_EQ(Message().rfind("Tare Weight for Scales: ", 0), 0u) << Message();
        Hub().TareWeight = Currency();
        fMain->SetStatusMsg(TStatMsg::msOK);
        EXPECT_EQ(Message(), d.shown);
    }
    Debtors->AccountNum.clear();

    struct TMode { int mode; int beeps; bool box; };
    for (const TMode& m : {TMode{0, 0, false}, TMode{1, 1, false}, TMode{2, 0, true}, TMode{3, 1, true}}) {
        LIni->WriteInteger("Store", "PLUNotFound", m.mode);
        badBeeps = 0;
        messages.clear();
        Sell("ZZ404");
        EXPECT_EQ(badBeeps, m.beeps) << m.mode;
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "Sorry: PLU item not found: ZZ404"), m.box ? 1 : 0)
            << m.mode;
        EXPECT_EQ(fMain->Status, TStatMsg::msNotFound) << m.mode;
        EXPECT_EQ(Sale().ItemCount(), 0);
        Grid().SetCell(2, Grid().Row(), "");
    }
    EXPECT_EQ(Message(), StatMsgText(TStatMsg::msNotFound));
    EXPECT_TRUE(uitest::WaitFor([] { return fMain->Status == TStatMsg::msOK; }, 4000));
    EXPECT_EQ(Message(), "");
}

// A cancelled count-down item gives back at the store server what selling took of it: the
// item is in the summary but not flagged, so selling took nothing and nothing goes back.
TEST_F(SaleCommands, CancelGivesTheCountDownBackAtThePeer) {
    Open();
    Request({"PEER", "SET", "COUNTDOWN", "100", "3", "=", "10.000", "Flat White", "2"});
    ASSERT_NE(ZelMenu(), nullptr);
    ZelMenu()->RefreshCountDown();
    Sell("3");
    Sell("3");
    Currency left, reorder;
    ASSERT_TRUE(ZelMenu()->GetCountDown("3", left, reorder));
    const Currency sold = Currency(10) - left;   // what selling took, if the item takes stock
    codes = {"1"};
    yesNoAnswer = true;
    fMain->FunctionKeyPress(2);
    EXPECT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(Requests().find("COUNTDOWN\xA6REDUCEBY\xA6" "3\xA6-1.000") != std::string::npos, !sold.IsZero())
        << Requests();
    ZelMenu()->RefreshCountDown();
    ASSERT_TRUE(ZelMenu()->GetCountDown("3", left, reorder));
    EXPECT_EQ(left, Currency(10));
}

}  // namespace
