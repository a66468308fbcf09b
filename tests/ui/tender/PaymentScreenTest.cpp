// The real tender screen on a started terminal: a sale rung up on the sale controller,
// tendered by pressing the screen's keys, posted by the sale engine against the store
// peer and read back by an independent DBF reader.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>
#include <map>
#include <sstream>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/sale/SellStore.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/tender/zelCustomTender.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/zelCards.h"
#include "EftTerminalCard.h"
#include "bpl/tender/ZelTenderServices.h"
#include "dbf/DbfTable.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/ProgramWiring.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/tender/Payment.h"

namespace {

using uitest::WhenModal;
using uitest::WhenShown;

struct PaymentScreen : TTerminalFixture {
    std::unique_ptr<TPosMain> main;
    TMemoryGrid grid;
    int vip = 0;

    void SetUp() override {
        TTerminalFixture::SetUp();
        MakeStore();
        selltest::AppendItem(data, "1234", "Loaf", "3.20");
        selltest::AppendItem(data, "92", "Cheese", "5.00");
        selltest::AppendItem(data, "1580", "Platter", "15.80");
        selltest::AppendItem(data, "480", "Scone", "4.80");
        selltest::AppendItem(data, "5000", "Hamper", "50.00");
        selltest::SetGroupOptions(data, 2, "000000000000000000000001000000");   // right 24: give-away
        StartPeer();
        WriteServerIni("127.0.0.1", peer->Port());
        terminal = std::make_unique<TTerminal>();
        TStartOptions o;
        o.ConnectWindowMs = 300;
        ASSERT_TRUE(terminal->Start(o));
        CatchMessages();
        ASSERT_NE(fPayment, nullptr);
        Clerk->SignOn("2");
        main = std::make_unique<TPosMain>();
        main->SellGrid = &grid;
        main->CM_VIP = &vip;
        main->OnSetStatusMsgEvent = [](TStatMsg) {};
        main->OnShowItemInfo = [](const std::string&) {};
        main->OnSearchPLU = [](const std::string&) {};
        main->OnGetWeight = [] { return Currency(); };
        main->OnCountDown = [] {};
        main->OnJournal = [](const std::string&) {};
        main->OnRedrawMenu = [] {};
        main->OnShowPopupMenu = [](TPosMenuItem*) {};
        main->OnHidePopupMenu = [] {};
        main->OnClerkPassword = [](const TPermArray&) { return true; };
        main->OnManagerPassword = [](const TPermArray&) { return true; };
        main->OnChangeClerk = [] {};
        main->OnHospitalityDone = [] {};
        main->OnNewFreqShopper = [] {};
        main->OnGetFrequentShopper = [] { return std::string(); };
        main->OnSetFrequentShopper = [](const std::string&) {};
        WireSaleController(*main);
    }
    void TearDown() override {
        main.reset();
        TTerminalFixture::TearDown();
    }
    // The sale of the whole-sale road: 3.20 + 12.34 (price-embedded) + 5.00 = 20.54.
    void RingUp() {
        main->ResetForNewSale();
        for (const char* code : {"1234", "0212340012345", "92"}) {
            grid.SetCell(4, grid.Row(), "");
            main->SellCode(code);
        }
        main->RecalcTotals();
        ASSERT_EQ(SaleMoney->CalcTotal(), C("20.54"));
    }
    QPushButton* Button(const char* name) { return fPayment->findChild<QPushButton*>(name); }
    void Press(const char* name) {
        QPushButton* b = Button(name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    void ChooseRow(const QString& text) {
        for (int i = 0; i < fPayment->ID_Pay->count(); ++i)
            if (fPayment->ID_Pay->item(i)->text().startsWith(text)) {
                emit fPayment->ID_Pay->itemClicked(fPayment->ID_Pay->item(i));
                return;
            }
        ADD_FAILURE() << "no row " << text.toStdString();
    }
    void Type(TTenderEdit e, const QString& text) {
        QLineEdit* ed = fPayment->Edit(e);
        ed->setText(text);
        emit ed->textEdited(text);
    }
    // The sale finalised, then POSHEAD read back: the first sale, with this cash and change.
    void ExpectFirstSalePosted(double Cash, double Change) {
        Calc->FinaliseSale(fPayment->ReceiptCopies());
        auto head = LastHead();
        EXPECT_EQ(head["#"], "1");
        EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), Cash);
        EXPECT_DOUBLE_EQ(Num(head["CHANGE_AMT"]), Change);
    }
    // POSHEAD's last record as dbfread reads it: field name -> text.
    std::map<std::string, std::string> LastHead() {
        const std::string script =
            "import dbfread,sys\n"
            "rows=list(dbfread.DBF(sys.argv[1],encoding='cp1252'))\n"
            "r=rows[-1]\n"
            "print(len(rows))\n"
            "for k,v in r.items(): print(k.upper()+'\\t'+str(v))\n";
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", script, JoinPath(data, "POSHEAD.DBF")});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        std::map<std::string, std::string> head;
        std::istringstream in(run.out);
        std::string line;
        std::getline(in, line);
        head["#"] = line;
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            if (tab != std::string::npos) head[line.substr(0, tab)] = line.substr(tab + 1);
        }
        return head;
    }
    double Num(const std::string& text) { return text.empty() || text == "None" ? 0.0 : std::stod(text); }
    struct TKeys {
        const char* name;
        std::function<void()> keys;
    };
    // The rung-up sale's screen, its cash box clicked and Steps pressed in turn: what each
    // left in the box, on the red line and as the sale's cash. Posted gets the change shown;
    // then OK, and Paid what PaySale gave.
    std::vector<std::string> CashSteps(const std::function<std::vector<TKeys>(QLineEdit*)>& Steps, std::string& Posted,
                                       int& Paid) {
        std::vector<std::string> got;
        WhenModal([&](QWidget*) {
            QLineEdit* ed = fPayment->Edit(TTenderEdit::CashIn);
            QTest::mouseClick(ed, Qt::LeftButton);
            for (const TKeys& s : Steps(ed)) {
                s.keys();
                QApplication::processEvents();
                got.push_back(std::string(s.name) + ": " + ed->text().toStdString() + " | " +
                              (fPayment->idUnderTender->isVisible() ? fPayment->idUnderTender->text().toStdString() : "") +
                              " | " + SaleMoney->CashAmt().ToString(2));
            }
            Posted = fPayment->ID_DiffCap->text().toStdString() + " " + fPayment->ID_Difference->text().toStdString();
            Press("CM_MethodOK");
        });
        Paid = fPayment->PaySale(false);
        return got;
    }
    // What the screen showed of a box refused by Type, and OK once Mend mended it.
    struct TRefused {
        QString kept, said;
        bool saidShown = false, okWhileRefused = true, okMended = false;
        Currency tendered;     // the sale's tenders while refused
        std::string sale;      // the sale's cheque and voucher texts while refused
        int paid = -1;         // what PaySale gave
    };
    // The rung-up sale's screen: Type, a picture, OK (refused: nothing happens), Mend, OK.
    TRefused RefuseThenMend(TTenderEdit Box, const std::function<void()>& Type, const std::function<void()>& Mend,
                            const std::string& Picture) {
        TRefused r;
        WhenModal([&](QWidget*) {
            Type();
            QApplication::processEvents();
            r.kept = fPayment->Edit(Box)->text();
            r.said = fPayment->idUnderTender->text();
            r.saidShown = fPayment->idUnderTender->isVisible();
            r.okWhileRefused = fPayment->CM_MethodOK->isEnabled();
            r.tendered = SaleMoney->GetTenderTotal();
            r.sale = Hub().ChequeNo + "|" + Hub().ChequeName + "|" + Hub().ChequeBank + "|" + Hub().ChequeBranch + "|" +
                     Hub().VoucherNo;
            if (!Picture.empty()) fPayment->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + Picture));
            Press("CM_MethodOK");
            Mend();
            QApplication::processEvents();
            r.okMended = fPayment->CM_MethodOK->isEnabled();
            Press("CM_MethodOK");
        });
        r.paid = fPayment->PaySale(false);
        return r;
    }
};

TEST_F(PaymentScreen, CashByTheKeypadIsPostedWithItsChange) {
    RingUp();
    QString shown;
    WhenModal([&](QWidget* w) {
        ASSERT_EQ(w, fPayment);
        EXPECT_EQ(fPayment->windowTitle(), "Receive Payment");
        EXPECT_EQ(fPayment->size(), QSize(717, 567));
        Press("SpeedButton5");
        Press("SpeedButton11");
        EXPECT_EQ(fPayment->Edit(TTenderEdit::CashIn)->text(), "$50");
        shown = fPayment->ID_DiffCap->text() + " " + fPayment->ID_Difference->text();
        QApplication::processEvents();
        fPayment->grab().save(QString::fromStdString(postest::GalleryDir() + "/tender-screen.png"));
        Press("CM_MethodOK");
    });
    EXPECT_EQ(fPayment->PaySale(false), 0);
    EXPECT_EQ(shown, "Change $   29.45");
    EXPECT_EQ(SaleMoney->CashAmt(), C("50"));
    EXPECT_EQ(SaleMoney->GetChange(), C("29.45"));

    Calc->FinaliseSale(fPayment->ReceiptCopies());
    auto head = LastHead();
    EXPECT_EQ(head["#"], "1");
    EXPECT_EQ(head["TR_TYPE"], "PUR");
    EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), 50.00);
    EXPECT_DOUBLE_EQ(Num(head["CHANGE_AMT"]), 29.45);
    EXPECT_EQ(head["NUMBER"], PosGlobals->TransNum());
    EXPECT_NE(postest::ReadFile(peer->LogFile()).find("GLOBAL\xA6TRANS"), std::string::npos);

    // Its lines and the day's sales in the running totals.
    auto lines = postest::RunProgram(
        {"/usr/bin/python3", "-c",
         "import dbfread,sys\nrows=list(dbfread.DBF(sys.argv[1]))\n"
         "print(' '.join(r['CODE'].strip() for r in rows), '%.2f' % sum(r['LINETOT'] for r in rows))",
         JoinPath(data, "POSLINE.DBF")});
    EXPECT_EQ(lines.out, "1234 1234 92 20.54\n");
    auto trsum = postest::RunProgram(
        {"/usr/bin/python3", "-c",
         "import dbfread,sys\nprint(['%.2f' % r['DYES'] for r in dbfread.DBF(sys.argv[1])"
         " if r['CATEG']=='2' and r['NUMBR'].strip()=='01'])",
         JoinPath(data, "TRSUM100.DBF")});
    EXPECT_EQ(trsum.out, "['20.54']\n");
}

TEST_F(PaymentScreen, ShortCashKeepsOkDisabled) {
    RingUp();
    WhenModal([&](QWidget*) {
        Press("SpeedButton1");
        Press("SpeedButton11");
        EXPECT_EQ(fPayment->ID_DiffCap->text(), "Amount Due");
        EXPECT_EQ(fPayment->ID_Difference->text(), "$   10.54");
        EXPECT_FALSE(fPayment->CM_MethodOK->isEnabled());
        Press("CM_MethodCancel");
    });
    EXPECT_EQ(fPayment->PaySale(false), 1);
}

struct RefundShort : PaymentScreen {};

// The refund screen pressed as the clerk presses it: $3 of a $20.54 refund leaves $17.54
// owing with OK disabled (OK pressed does nothing); only the whole refund closes it as paid.
TEST_F(RefundShort, TheScreenWaitsForTheWholeRefund) {
    RingUp();
    PosGlobals->SetRefund(true);
    bool stayed = false;
    WhenModal([&](QWidget*) {
        EXPECT_EQ(fPayment->windowTitle(), "Pay Refund");
        Press("SpeedButton3");
        EXPECT_EQ(fPayment->Edit(TTenderEdit::CashIn)->text(), "$3");
        EXPECT_EQ(fPayment->ID_DiffCap->text(), "Amount Due");
        EXPECT_EQ(fPayment->ID_Difference->text(), "$   17.54");
        EXPECT_FALSE(fPayment->CM_MethodOK->isEnabled());
        Press("CM_MethodOK");
        stayed = fPayment->isVisible();
        Press("CM_NumDel");
        for (const char* key : {"SpeedButton2", "SpeedButton11", "SpeedButton10", "SpeedButton5", "SpeedButton4"})
            Press(key);
        EXPECT_EQ(fPayment->ID_DiffCap->text(), "Change");
        EXPECT_TRUE(fPayment->CM_MethodOK->isEnabled());
        Press("CM_MethodOK");
    });
    EXPECT_EQ(fPayment->PaySale(false), 0);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(SaleMoney->CashAmt(), C("-20.55"));   // paid out, cash-rounded as the change is
    PosGlobals->SetRefund(false);
}

TEST_F(PaymentScreen, OtherTendersArePostedToTheirColumns) {
    CustomTenders->Items(1).SetName("Gift Card");
    struct TCase {
        const char* name;
        std::function<void()> tender;
        const char* column;
    };
    const TCase cases[] = {
        {"cheque", [&] { ChooseRow("CHEQUE"); }, "CHQ_AMT"},
        {"voucher",
         [&] {
             ChooseRow("Voucher");
             Type(TTenderEdit::VouchNum, "V77");
         },
         "VOUCH_AMT"},
        {"custom tender", [&] { ChooseRow("Gift Card"); }, "CUSTM1_AMT"},
        {"give-away", [&] { ChooseRow("Give Away"); }, "GIVEAW_AMT"},
    };
    int posted = 0;
    for (const TCase& c : cases) {
        RingUp();
        WhenModal([&](QWidget*) {
            c.tender();
            EXPECT_TRUE(fPayment->CM_MethodOK->isEnabled()) << c.name;
            Press("CM_MethodOK");
        });
        ASSERT_EQ(fPayment->PaySale(false), 0) << c.name;
        Calc->FinaliseSale(fPayment->ReceiptCopies());
        auto head = LastHead();
        EXPECT_EQ(head["#"], std::to_string(++posted)) << c.name;
        EXPECT_DOUBLE_EQ(Num(head[c.column]), 20.54) << c.name;
        EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), 0) << c.name;
        EXPECT_DOUBLE_EQ(Num(head["CHANGE_AMT"]), 0) << c.name;
        if (std::string(c.name) == "voucher") EXPECT_EQ(head["VOUCH_NUM"], "V77");
    }
}

// The platter of 15.80, alone on a new sale.
void RingUpPlatter(TPosMain& main, TMemoryGrid& grid) {
    main.ResetForNewSale();
    grid.SetCell(4, grid.Row(), "");
    main.SellCode("1580");
    main.RecalcTotals();
}

// With the EFTPOS port "None" the clerk confirms the card payment; a voucher kept on the
// shopper server pays only its balance.
TEST_F(PaymentScreen, ManualCardAndAVoucherOfTheShopperServer) {
    Cards->Items(1).SetName("Visa");
    Cards->Items(1).SetLinked2Eft(true);
    LIni->WriteString("Store", "EFTPOS Port", "None");
    RingUpPlatter(*main, grid);
    ASSERT_EQ(SaleMoney->CalcTotal(), C("15.80"));
    WhenModal([&](QWidget*) {
        ChooseRow("Visa");
        Press("CM_MethodOK");
    });
    EXPECT_EQ(fPayment->PaySale(false), 0);
    EXPECT_TRUE(Said("Credit Card Confirmation: Credit Card Payment is: $15.80\r\n\r\nWas the amount received OK?"));
    Calc->FinaliseSale(fPayment->ReceiptCopies());
    auto head = LastHead();
    EXPECT_DOUBLE_EQ(Num(head["CCARD1_AMT"]), 15.80);
    EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), 0);
    Cards->Items(1).SetName("");

    // Vouchers on the shopper server: its link connected as the start-up does then.
    Ini->WriteBool("Store", "ShopLocal", false);
    Hub().GetPosShopper()->ServerAddress = "127.0.0.1";
    ASSERT_TRUE(Hub().GetPosShopper()->Connect());
    ASSERT_TRUE(Hub().Tx("VOUCHER\xA6" "ADD\xA6" "V9\xA6" "10", 3000, false));
    RingUpPlatter(*main, grid);
    messages.clear();
    WhenModal([&](QWidget*) {
        ChooseRow("Voucher");
        Type(TTenderEdit::VouchNum, "V9");
        EXPECT_EQ(fPayment->Edit(TTenderEdit::VouchIn)->text(), "$10.00");
        ChooseRow("CASH");
        Type(TTenderEdit::CashIn, "$5.80");
        Press("CM_MethodOK");
    });
    EXPECT_EQ(fPayment->PaySale(false), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Amount Remaining - $10.00"});
    Calc->FinaliseSale(fPayment->ReceiptCopies());
    head = LastHead();
    EXPECT_DOUBLE_EQ(Num(head["VOUCH_AMT"]), 10.00);
    EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), 5.80);
    EXPECT_EQ(head["VOUCH_NUM"], "V9");
    Ini->WriteBool("Store", "ShopLocal", true);
}

// An OZWIZ store: every sale header the data module writes hands the tenders to the hotel.
TEST_F(PaymentScreen, OzwizTendersFollowTheSaleHeader) {
    const std::string hotel = dir.path() + "/hotel";
    std::filesystem::create_directories(hotel);
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "POSSETUP.DBF"));
        t.Open();
        t.First();
        t.Edit();
        t.FieldByName("ROOMCHTYPE").SetAsString("ozwiz ");
        t.FieldByName("ROOMCHGPTH").SetAsString(hotel);
        t.Post();
        t.Close();
    }
    RingUpPlatter(*main, grid);
    WhenModal([&](QWidget*) {
        Type(TTenderEdit::CashIn, "$20");
        Press("CM_MethodOK");
    });
    ASSERT_EQ(fPayment->PaySale(false), 0);
    Calc->FinaliseSale(fPayment->ReceiptCopies());
    const std::string charges = postest::ReadFile(hotel + "/CHARGES.DAT");
    // Cash 20.00 less 4.20 change on the cash account: one record of the sale's one line.
    EXPECT_EQ(charges.substr(0, 15), "1000,0,1,15.80,") << charges;
    EXPECT_EQ(charges.substr(charges.size() - 7), ",,,12\r\n") << charges;
    EXPECT_EQ(std::count(charges.begin(), charges.end(), '\n'), 1) << charges;
}

TEST_F(PaymentScreen, RowsPagesAndCopies) {
    Ini->WriteBool("Options", "Accept Cheques", false);
    CustomTenders->Items(1).SetName("");   // the process keeps its custom tenders between tests
    RingUp();
    WhenModal([&](QWidget*) {
        QStringList rows;
        for (int i = 0; i < fPayment->ID_Pay->count(); ++i) rows << fPayment->ID_Pay->item(i)->text().left(13).trimmed();
        EXPECT_EQ(rows, (QStringList{"CASH", "Voucher", "Give Away"}));
        EXPECT_EQ(fPayment->Book->currentWidget()->objectName(), "Cash");
        ChooseRow("Voucher");
        EXPECT_EQ(fPayment->Book->currentWidget()->objectName(), "Voucher");
        QStringList copies;
        for (int i = 0; i < 4; ++i) {
            Press("btnCopies");
            copies << fPayment->btnCopies->text();
        }
        EXPECT_EQ(copies, (QStringList{"2", "3", "0", "1"}));
        Press("CM_MethodCancel");
    });
    EXPECT_EQ(fPayment->PaySale(false), 1);

    // With Options:NoCash the first row is taken and the cash page is not shown.
    LIni->WriteBool("Options", "NoCash", true);
    RingUp();
    WhenModal([&](QWidget*) {
        EXPECT_TRUE(fPayment->ID_Pay->item(0)->text().startsWith("Voucher"));
        EXPECT_EQ(fPayment->ID_Pay->currentRow(), 0);
        EXPECT_EQ(fPayment->Book->currentWidget()->objectName(), "Voucher");
        Press("CM_MethodCancel");
    });
    EXPECT_EQ(fPayment->PaySale(false), 1);
    LIni->WriteBool("Options", "NoCash", false);
}

// A cash-out on a bill already part paid or discounted: the card carries what is still
// owed plus the cash-out, the terminal is asked for that purchase, and no change is given.
// A 50.00 hamper, 20.00 cash-out, the EFTPOS terminal on a pseudo-terminal.
TEST_F(PaymentScreen, CashOutOnAPartPaidOrDiscountedBill) {
    efttest::TPtyTerminal pty;
    ASSERT_TRUE(pty.Ok());
    pty.Script = [](const std::string& r) {
        return r.rfind("PUR", 0) == 0 ? std::vector<std::string>{"\x02" "APPROVED\x03"} : std::vector<std::string>{};
    };
    efttest::TTerminalCard card(pty, 1, "Eftpos");
    struct TCase {
        const char* name;
        const char* partPaid;
        const char* discount;
        const char* card;    // the card tender, cash-out in it
        const char* frame;   // the purchase asked of the terminal: amount, cash-out
    };
    const TCase cases[] = {
        {"20.00 part paid: 30.00 owed", "20", "0", "50.00", "PUR,1,000030.00,000020.00"},
        {"10.00 dollar discount: 40.00 owed", "0", "10", "60.00", "PUR,1,000040.00,000020.00"},
        {"neither: 50.00 owed", "0", "0", "70.00", "PUR,1,000050.00,000020.00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        main->ResetForNewSale();
        grid.SetCell(4, grid.Row(), "");
        main->SellCode("5000");
        main->RecalcTotals();
        ASSERT_EQ(SaleMoney->CalcTotal(), C("50.00"));
        SaleMoney->SetPartPaid(C(c.partPaid));
        SaleMoney->SetDollarDiscount(C(c.discount));
        const size_t frames = pty.Frames().size();
        QString shown;
        bool okEnabled = false;
        WhenModal([&](QWidget*) {
            ChooseRow("Eftpos");
            Type(TTenderEdit::CashOut, "$20");
            QApplication::processEvents();
            shown = fPayment->ID_DiffCap->text() + " " + fPayment->ID_Difference->text().remove(' ');
            okEnabled = fPayment->CM_MethodOK->isEnabled();
            Press("CM_MethodOK");
        });
        ASSERT_EQ(fPayment->PaySale(false), 0);
        EXPECT_EQ(shown, "Change $0.00");
        EXPECT_TRUE(okEnabled);
        EXPECT_EQ(SaleMoney->GetCardAmount(1), C(c.card));
        EXPECT_EQ(SaleMoney->CashOutAmt(), C("20"));
        EXPECT_TRUE(SaleMoney->GetChange().IsZero());
        ASSERT_EQ(pty.Frames().size(), frames + 1);
        EXPECT_EQ(pty.Frames().back(), c.frame);
        Calc->FinaliseSale(fPayment->ReceiptCopies());
        auto head = LastHead();
        EXPECT_DOUBLE_EQ(Num(head["CCARD1_AMT"]), std::stod(c.card));
        EXPECT_DOUBLE_EQ(Num(head["CASHOUT"]), 20.00);
        EXPECT_DOUBLE_EQ(Num(head["CHANGE_AMT"]), 0.00);
        EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), 0.00);
    }
}

// "$ Disc" above the sale is refused and the prompt comes back; the clerk may leave it
// (Escape, or closing the prompt) and the sale keeps the discount it had before. Worked by
// hand: 20.54 - 2.00 = 18.54, paid in cash rounded to 5 cents: 18.55.
TEST_F(PaymentScreen, ARefusedDollarDiscountCanBeLeft) {
    selltest::SetGroupOptions(data, 2, "000000000000000000000011000000");   // rights 23, 24
    Clerk->SignOn("2");
    struct TCase {
        const char* name;
        std::function<void()> leave;
    };
    const TCase cases[] = {
        {"escape", [] { QTest::keyClick(fKeyBoard->activeEdit(), Qt::Key_Escape); }},
        {"closed", [] { fKeyBoard->close(); }},
    };
    int posted = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RingUp();
        messages.clear();
        int asked = 0;
        QString after2, afterLeave;
        auto Summary = [] {
            QString s = fPayment->lDolDisc->text() + fPayment->lTotal->text();
            return s.remove(' ');
        };
        auto typeAndAccept = [&](std::vector<const char*> keys) {
            ++asked;
            for (const char* k : keys) fKeyBoard->key(k)->click();
            fKeyBoard->key("btnAccept")->click();
        };
        WhenModal([&](QWidget*) {
            ASSERT_TRUE(Button("btnDolDisc")->isVisible());
            WhenShown(fKeyBoard, [&] { typeAndAccept({"btn2"}); });
            Press("btnDolDisc");
            after2 = Summary();
            // 99.00 is refused; the prompt is back holding it, and the clerk leaves.
            WhenShown(fKeyBoard, [&] {
                typeAndAccept({"btn9", "btn9"});
                WhenShown(fKeyBoard, [&] {
                    ++asked;
                    EXPECT_EQ(fKeyBoard->activeEdit()->text(), "$99.00");
                    c.leave();
                });
            });
            Press("btnDolDisc");
            afterLeave = Summary();
            Press("btnDue");
            Press("CM_MethodOK");
        });
        ASSERT_EQ(fPayment->PaySale(false), 0);
        EXPECT_EQ(asked, 3);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Cannot discount more than the sale value!"});
        EXPECT_EQ(after2, "$2.00$18.54");
        EXPECT_EQ(afterLeave, after2);
        EXPECT_EQ(SaleMoney->DollarDiscount(), C("2"));
        Calc->FinaliseSale(fPayment->ReceiptCopies());
        auto head = LastHead();
        EXPECT_EQ(head["#"], std::to_string(++posted));
        EXPECT_DOUBLE_EQ(Num(head["DOL_DISC"]), 2.00);
        EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), 18.55);
        EXPECT_DOUBLE_EQ(Num(head["CHANGE_AMT"]), 0.00);
    }
}

// "$ Disc" typed past the cent on the pad is refused, never rounded into the sale; the clerk
// leaves the prompt and the sale keeps no discount (20.54 due, as before).
TEST_F(PaymentScreen, ADollarDiscountPastTheCentIsRefused) {
    selltest::SetGroupOptions(data, 2, "000000000000000000000011000000");   // rights 23, 24
    Clerk->SignOn("2");
    RingUp();
    messages.clear();
    int asked = 0;
    QString total;
    WhenModal([&](QWidget*) {
        WhenShown(fKeyBoard, [&] {
            ++asked;
            for (const char* k : {"btn1", "CM_DecPt", "btn2", "btn3", "btn4"}) fKeyBoard->key(k)->click();
            fKeyBoard->key("btnAccept")->click();
            WhenShown(fKeyBoard, [&] {
                ++asked;
                QTest::keyClick(fKeyBoard->activeEdit(), Qt::Key_Escape);
            });
        });
        Press("btnDolDisc");
        total = fPayment->lTotal->text().remove(' ');
        Press("CM_MethodCancel");
    });
    fPayment->PaySale(false);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: A dollar discount takes at most 2 decimals"});
    EXPECT_EQ(total, "$20.54");
    EXPECT_EQ(SaleMoney->DollarDiscount(), Currency());
}

// An amount box holding no amount of money (a lone point or two of them from the keypad, a
// third decimal or a letter typed on the keyboard into the card amount while the card number
// is the current box; the amount due is shown once typed) keeps what was typed, says why in red by the box's label, counts as
// nothing and keeps OK off; mended, the sale is posted with the amount shown. Due 20.54.
TEST_F(PaymentScreen, AnAmountBoxRefusesWhatIsNoAmountAndKeepsIt) {
    Cards->Items(1).SetName("Visa");
    Cards->Items(1).SetLinked2Eft(true);
    LIni->WriteString("Store", "EFTPOS Port", "None");
    Ini->WriteBool("Credit", "ShowNumber", true);
    auto keys = [this](std::vector<const char*> names) {
        return [this, names] {
            for (const char* n : names) Press(n);
        };
    };
    // Keys typed on the card amount box while the card number is the current box.
    auto typeOnCard = [this](const char* text, bool clear) {
        return [this, text, clear] {
            ChooseRow("Visa");
            QTest::mouseClick(fPayment->Edit(TTenderEdit::CardNum), Qt::LeftButton);
            QLineEdit* amount = fPayment->Edit(TTenderEdit::CreditAmt);
            amount->setFocus();
            if (clear) QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(amount, QString::fromLatin1(text));
        };
    };
    struct TCase {
        const char* name;
        TTenderEdit box;
        std::function<void()> type;
        const char* kept;
        const char* said;
        std::function<void()> mend;
        const char* column;
        double amount;
        double change;
    };
    const TCase cases[] = {
        {"a lone point", TTenderEdit::CashIn, keys({"SpeedButton10"}), "$.", "Cash Amount must be a number",
         keys({"CM_NumDel", "SpeedButton5", "SpeedButton11"}), "CASH_AMT", 50.00, 29.45},
        {"two points", TTenderEdit::CashIn, keys({"SpeedButton2", "SpeedButton5", "SpeedButton10", "SpeedButton10"}),
         "$25..", "Cash Amount must be a number", keys({"CM_NumDel"}), "CASH_AMT", 25.00, 4.45},
        {"a third decimal typed", TTenderEdit::CreditAmt, typeOnCard("20.545", true), "$20.545",
         "Visa Amount takes at most 2 decimals",
         [] { QTest::keyClick(fPayment->Edit(TTenderEdit::CreditAmt), Qt::Key_Backspace); }, "CCARD1_AMT", 20.54, 0},
        {"a letter typed", TTenderEdit::CreditAmt, typeOnCard("2O.54", true), "2O.54", "Visa Amount must be a number",
         typeOnCard("20.54", true), "CCARD1_AMT", 20.54, 0},
    };
    int posted = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RingUp();
        messages.clear();
        const TRefused r = RefuseThenMend(c.box, c.type, c.mend, posted == 0 ? "tender-box-refused.png" : "");
        ASSERT_EQ(r.paid, 0);
        EXPECT_EQ(r.kept.toStdString(), c.kept);
        EXPECT_EQ(r.said.toStdString(), c.said);
        EXPECT_TRUE(r.saidShown);
        EXPECT_FALSE(r.okWhileRefused);
        EXPECT_EQ(r.tendered, Currency());
        EXPECT_TRUE(r.okMended);
        Calc->FinaliseSale(fPayment->ReceiptCopies());
        auto head = LastHead();
        EXPECT_EQ(head["#"], std::to_string(++posted));
        EXPECT_DOUBLE_EQ(Num(head[c.column]), c.amount);
        EXPECT_DOUBLE_EQ(Num(head["CHANGE_AMT"]), c.change);
    }
    Cards->Items(1).SetName("");
}

// The cheque's and the voucher's text boxes are held to the columns (or, for what no column
// keeps, the box) by the same rule as the amounts: typed on the keyboard, a separator, a
// character Windows-1252 lacks or a line break is refused by the box's label on the
// under-tender line, the box keeps what was typed, OK waits and nothing reaches the sale;
// the mended text is posted. Due 20.54, paid whole by the method chosen.
TEST_F(PaymentScreen, ATextBoxRefusesWhatItsColumnCannotHoldAndKeepsIt) {
    // the keys of a keyboard, a character at a time (QTest's own only knows ASCII)
    auto keys = [](QWidget* w, const QString& text) {
        for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    };
    auto retype = [keys](TTenderEdit e, const QString& text) {
        return [e, text, keys] {
            Store->SetTouchScreen(false);
            QLineEdit* ed = fPayment->Edit(e);
            QTest::mouseClick(ed, Qt::LeftButton);
            QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
            keys(ed, text);
        };
    };
    // on a touch screen the box opens the text pad, which takes what the clerk types
    auto onPad = [keys](TTenderEdit e, const QString& text) {
        return [e, text, keys] {
            Store->SetTouchScreen(true);
            WhenShown(fKeyBoard, [text, keys] {
                QTest::keyClick(fKeyBoard->activeEdit(), Qt::Key_A, Qt::ControlModifier);
                keys(fKeyBoard->activeEdit(), text);
                fKeyBoard->key("btnOK")->click();
            });
            QTest::mouseClick(fPayment->Edit(e), Qt::LeftButton);
        };
    };
    auto paste = [](TTenderEdit e, const QString& text) {
        return [e, text] {
            Store->SetTouchScreen(false);
            QLineEdit* ed = fPayment->Edit(e);
            QTest::mouseClick(ed, Qt::LeftButton);
            QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
            QApplication::clipboard()->setText(text);
            QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
        };
    };
    struct TCase {
        const char* name;
        const char* row;
        TTenderEdit box;
        std::function<void()> type;
        QString kept;
        std::string said;
        std::function<void()> mend;
        const char* column;   // the posted text's column, "" when none keeps it
        const char* stored;
    };
    const QString omega = QString::fromUtf8("Jo \u03A9mega");
    const TCase cases[] = {
        {"a separator in the cheque number", "CHEQUE", TTenderEdit::ChqNum, retype(TTenderEdit::ChqNum, QString::fromLatin1("12\xA6" "34")),
         QString::fromLatin1("12\xA6" "34"), "Cheque Number cannot hold the character '\xA6'",
         retype(TTenderEdit::ChqNum, "001234"), "CHQ_NUM", "001234"},
        {"a character Windows-1252 lacks in the name", "CHEQUE", TTenderEdit::ChqName, retype(TTenderEdit::ChqName, omega),
         omega, "Cheque Name cannot hold the character U+03A9", retype(TTenderEdit::ChqName, "Jo Omega"), "", ""},
        {"a separator on the touch pad", "CHEQUE", TTenderEdit::ChqBranch, onPad(TTenderEdit::ChqBranch, QString::fromLatin1("C\xA6" "ty")),
         QString::fromLatin1("C\xA6" "ty"), "Cheque Branch cannot hold the character '\xA6'",
         onPad(TTenderEdit::ChqBranch, "City"), "", ""},
        {"a line break pasted into the bank", "CHEQUE", TTenderEdit::ChqBank, paste(TTenderEdit::ChqBank, "ANZ\nCity"),
         "ANZ\nCity", "Cheque Bank cannot hold a line break", retype(TTenderEdit::ChqBank, "ANZ"), "", ""},
        {"a separator in the voucher number", "Voucher", TTenderEdit::VouchNum,
         retype(TTenderEdit::VouchNum, QString::fromLatin1("V\xA6" "77")), QString::fromLatin1("V\xA6" "77"),
         "Voucher Number cannot hold the character '\xA6'", retype(TTenderEdit::VouchNum, "V77"), "VOUCH_NUM", "V77"},
    };
    int posted = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RingUp();
        messages.clear();
        const TRefused r = RefuseThenMend(
            c.box,
            [&] {
                ChooseRow(c.row);
                c.type();
            },
            c.mend, "tender-text-refused-" + std::to_string(posted) + ".png");
        ASSERT_EQ(r.paid, 0);
        EXPECT_EQ(r.kept, c.kept);
        EXPECT_EQ(QToAnsi(r.said), c.said);
        EXPECT_TRUE(r.saidShown);
        EXPECT_FALSE(r.okWhileRefused);
        EXPECT_EQ(r.sale, "||||");   // nothing of it reached the sale
        EXPECT_TRUE(r.okMended);
        EXPECT_EQ(messages, std::vector<std::string>{});
        Calc->FinaliseSale(fPayment->ReceiptCopies());
        auto head = LastHead();
        EXPECT_EQ(head["#"], std::to_string(++posted));
        if (*c.column) EXPECT_EQ(head[c.column], c.stored);
        for (const char* col : {"CHQ_NUM", "VOUCH_NUM"})
            if (col != std::string(c.column)) EXPECT_EQ(head[col], "") << col;
    }
}

// Text pasted into a box of the tender screen past the box's length, as a clerk pastes it
// (Ctrl+V): refused whole by the box's own name, the words its typed refusals use, and the
// box as it was; the longest paste a text box takes goes in whole.
TEST_F(PaymentScreen, APasteLongerThanATenderBoxIsRefusedByItsName) {
    Store->SetTouchScreen(false);
    RingUp();
    struct TCase {
        const char* row;
        TTenderEdit box;
        const char* label;
        QChar fill;
    };
    const TCase cases[] = {
        {"CASH", TTenderEdit::CashIn, "Cash Amount", '1'},        {"CHEQUE", TTenderEdit::ChqNum, "Cheque Number", '7'},
        {"CHEQUE", TTenderEdit::ChqName, "Cheque Name", 'n'},     {"CHEQUE", TTenderEdit::ChqBank, "Cheque Bank", 'b'},
        {"CHEQUE", TTenderEdit::ChqBranch, "Cheque Branch", 'c'}, {"Voucher", TTenderEdit::VouchNum, "Voucher Number", 'v'},
    };
    std::vector<std::string> said, kept, widest;
    WhenModal([&](QWidget*) {
        for (const TCase& c : cases) {
            ChooseRow(c.row);
            QLineEdit* ed = fPayment->Edit(c.box);
            QTest::mouseClick(ed, Qt::LeftButton);
            QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
            const QString was = ed->text();
            const int n = ed->maxLength();
            messages.clear();
            QApplication::clipboard()->setText(QString(n + 1, c.fill));
            QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
            uitest::WaitFor([&] { return !messages.empty(); }, 5000);
            said.push_back(messages.empty() ? "" : messages[0]);
            kept.push_back(ed->text() == was ? "kept" : ed->text().toStdString());
            QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
            QApplication::clipboard()->setText(QString(n, c.fill));
            QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
            // (an amount is the tender's rules' to take: over-tendering, rounding)
            if (c.box != TTenderEdit::CashIn) widest.push_back(ed->text().size() == n ? "whole" : ed->text().toStdString());
            QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(ed, Qt::Key_Delete);
        }
        Press("CM_MethodCancel");
    });
    EXPECT_EQ(fPayment->PaySale(false), 1);
    std::vector<std::string> wantSaid;
    for (const TCase& c : cases) {
        const int n = fPayment->Edit(c.box)->maxLength();
        wantSaid.push_back(std::string("Sorry: ") + c.label + " must be at most " + std::to_string(n) +
                           " characters; the paste would make it " + std::to_string(n + 1) + ". Nothing was pasted.");
    }
    EXPECT_EQ(said, wantSaid);
    EXPECT_EQ(kept, std::vector<std::string>(std::size(cases), "kept"));
    EXPECT_EQ(widest, std::vector<std::string>(std::size(cases) - 1, "whole"));
}

// An amount that reaches a tender box whole (Ctrl+V on the keypad's box, the box's own menu,
// a drop) is checked as typed text is, and also by what the keypad can type there: taken, or
// kept in the box with the refusal in red by its label and limit, counting as nothing with OK
// off. Too long for the box, the paste is refused whole in a box. The nine-digit paste the
// clerk lost without a word, and eight digits the box's menu tendered as $12,345,678, are
// among them. Due 20.54 (cash 20.55); the last 25 is posted with 4.45 change, read back.
TEST_F(PaymentScreen, AnAmountArrivingWholeIsCheckedAsTheKeypadTypesItByEveryRoute) {
    Store->SetTouchScreen(false);
    RingUp();
    enum TRoute { Keys, Menu, Drop };
    const char* const routeName[] = {"Ctrl+V", "menu", "drop"};
    const std::string shape = "Cash Amount takes at most $99999.99";
    struct TCase {
        const char* text;
        const char* box;    // the box after it
        std::string red;    // the red line under the rows
        std::string said;   // a message box
        const char* cash;   // the sale's cash tender
    };
    const TCase cases[] = {
        {"12345678", "$12345678", shape, "", "0.00"},
        {"12.505", "$12.505", "Cash Amount takes at most 2 decimals", "", "0.00"},
        {"1O.50", "$1O.50", "Cash Amount must be a number", "", "0.00"},
        {"1,000", "$1,000", "Cash Amount must be a number", "", "0.00"},
        {"20.00 ", "$20.00 ", "Cash Amount takes dollars and cents as the keypad types them, such as $20.00", "", "0.00"},
        {"123456789", "$", "", "Sorry: Cash Amount must be at most 9 characters; the paste would make it 10. Nothing was pasted.",
         "0.00"},
        {"25", "$25", "", "", "25.00"},
    };
    // Each route as a clerk works it: the box clicked and cleared with BS, then the text put in.
    auto put = [&](TRoute route, const QString& text) {
        QLineEdit* ed = fPayment->Edit(TTenderEdit::CashIn);
        QTest::mouseClick(ed, Qt::LeftButton);
        Press("CM_NumDel");
        QApplication::clipboard()->setText(text);
        const QPoint end(ed->width() - 4, ed->height() / 2);
        switch (route) {
        case Keys: QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier); break;
        case Menu: {
            bool chosen = false;
            uitest::WhenShown([] { return QApplication::activePopupWidget(); },
                              [&](QWidget* menu) {
                                  QTest::keyClick(menu, Qt::Key_P);   // "&Paste"
                                  chosen = true;
                              });
            QContextMenuEvent ev(QContextMenuEvent::Mouse, end, ed->mapToGlobal(end));
            QApplication::sendEvent(ed, &ev);
            EXPECT_TRUE(uitest::WaitFor([&] { return chosen; }, 10000));
            break;
        }
        case Drop: {
            QMimeData data;
            data.setText(text);
            QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(ed, &enter);
            QDragMoveEvent move(end, Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(ed, &move);
            QDropEvent drop(QPointF(end), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(ed, &drop);
            break;
        }
        }
    };
    std::vector<std::string> got, want;
    std::string posted;
    WhenModal([&](QWidget*) {
        for (TRoute route : {Keys, Menu, Drop})
            for (const TCase& c : cases) {
                messages.clear();
                put(route, QString::fromLatin1(c.text));
                if (!c.said.empty()) uitest::WaitFor([&] { return !messages.empty(); }, 5000);
                QApplication::processEvents();
                const QString box = fPayment->Edit(TTenderEdit::CashIn)->text();
                const QString red = fPayment->idUnderTender->isVisible() ? fPayment->idUnderTender->text() : "";
                got.push_back(std::string(routeName[route]) + " " + c.text + " -> " + box.toStdString() + " | " +
                              red.toStdString() + " | " + (messages.empty() ? "" : messages[0]) + " | " +
                              SaleMoney->CashAmt().ToString(2) + (fPayment->CM_MethodOK->isEnabled() ? " OK" : ""));
                want.push_back(std::string(routeName[route]) + " " + c.text + " -> " + c.box + " | " + c.red + " | " +
                               c.said + " | " + c.cash + (std::string(c.cash) == "25.00" ? " OK" : ""));
                if (route == Menu && c.red == shape)
                    fPayment->grab().save(QString::fromStdString(postest::GalleryDir() + "/tender-amount-arriving-whole.png"));
            }
        posted = fPayment->ID_DiffCap->text().toStdString() + " " + fPayment->ID_Difference->text().toStdString();
        Press("CM_MethodOK");
    });
    ASSERT_EQ(fPayment->PaySale(false), 0);
    EXPECT_EQ(got, want);
    EXPECT_EQ(posted, "Change $    4.45");
    ExpectFirstSalePosted(25.00, 4.45);
}

// A refused box is never hidden by choosing another method: the clerk is told, the page
// stays with the box as typed, and the mended cheque is posted. Due 20.54.
TEST_F(PaymentScreen, ARefusedBoxKeepsItsMethodOnScreen) {
    QString kept;
    int page = -1;
    Store->SetTouchScreen(false);
    RingUp();
    messages.clear();
    WhenModal([&](QWidget*) {
        ChooseRow("CHEQUE");
        QLineEdit* number = fPayment->Edit(TTenderEdit::ChqNum);
        QTest::mouseClick(number, Qt::LeftButton);
        QTest::keyClicks(number, QString::fromLatin1("77\xA6"));
        ChooseRow("CASH");
        QApplication::processEvents();
        kept = number->text();
        page = fPayment->Book->currentIndex();
        fPayment->grab().save(QString::fromStdString(postest::GalleryDir() + "/tender-refusal-holds-method.png"));
        QTest::keyClick(number, Qt::Key_Backspace);
        QApplication::processEvents();
        Press("CM_MethodOK");
    });
    ASSERT_EQ(fPayment->PaySale(false), 0);
    EXPECT_EQ(kept, QString::fromLatin1("77\xA6"));
    EXPECT_EQ(page, static_cast<int>(TTenderPage::Cheque));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Cheque Number cannot hold the character '\xA6'.\r\nMend it, or "
                                                 "clear it, before choosing another payment method."});
    Calc->FinaliseSale(fPayment->ReceiptCopies());
    auto head = LastHead();
    EXPECT_DOUBLE_EQ(Num(head["CHQ_AMT"]), 20.54);
    EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), 0);
    EXPECT_EQ(head["CHQ_NUM"], "77");
}

// A box refused in a payment the clerk cancels is dropped with it: the next sale's screen
// opens with OK on and no word of it, and its cash is posted as tendered. Due 20.54.
TEST_F(PaymentScreen, ABoxRefusedInACancelledPaymentIsDroppedWithIt) {
    Cards->Items(1).SetName("Visa");
    struct TCase {
        const char* row;
        const char* said;
        const char* column;   // the refused tender's, posted as nothing
    };
    int posted = 0;
    for (const TCase& c : {TCase{"Visa", "Visa Amount must be a number", "CCARD1_AMT"},
                           TCase{"CHEQUE", "Cheque Amount must be a number", "CHQ_AMT"},
                           TCase{"Voucher", "Voucher Amount must be a number", "VOUCH_AMT"}}) {
        SCOPED_TRACE(c.row);
        RingUp();
        QString said;
        WhenModal([&](QWidget*) {
            ChooseRow(c.row);
            Press("SpeedButton10");   // "." over the whole amount, twice
            Press("SpeedButton10");
            QApplication::processEvents();
            said = fPayment->idUnderTender->text();
            Press("CM_MethodCancel");
        });
        ASSERT_EQ(fPayment->PaySale(false), 1);
        EXPECT_EQ(said.toStdString(), c.said);

        RingUp();
        messages.clear();
        bool ok = false, saidShown = true;
        WhenModal([&](QWidget*) {
            for (const char* k : {"SpeedButton2", "SpeedButton5"}) Press(k);   // $25 cash
            QApplication::processEvents();
            ok = fPayment->CM_MethodOK->isEnabled();
            saidShown = fPayment->idUnderTender->isVisible();
            if (posted == 0)
                fPayment->grab().save(QString::fromStdString(postest::GalleryDir() + "/tender-after-cancelled-refusal.png"));
            Press(ok ? "CM_MethodOK" : "CM_MethodCancel");
        });
        const int paid = fPayment->PaySale(false);
        EXPECT_TRUE(ok);
        ASSERT_EQ(paid, ok ? 0 : 1);
        EXPECT_FALSE(saidShown);
        if (!ok) continue;
        Calc->FinaliseSale(fPayment->ReceiptCopies());
        auto head = LastHead();
        EXPECT_EQ(head["#"], std::to_string(++posted));
        EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), 25.00);
        EXPECT_DOUBLE_EQ(Num(head["CHANGE_AMT"]), 4.45);
        EXPECT_DOUBLE_EQ(Num(head[c.column]), 0);
    }
    Cards->Items(1).SetName("");
}

// Change is paid in cash and is never more than the cash tendered: a give-away, like a
// custom tender, cannot be over-tendered; a voucher's excess is cash as its rule says.
// Due 4.80 (a scone).
TEST_F(PaymentScreen, AGiveAwayIsNeverOverTendered) {
    struct TCase {
        const char* name;
        const char* cash;
        const char* giveAway;
        const char* voucher;
        bool ok;
        const char* change;
    };
    const TCase cases[] = {
        {"cash 20.00", "$20.00", "", "", true, "15.20"},
        {"give-away 4.80", "$0.00", "$4.80", "", true, "0.00"},
        {"cash 20.00 and give-away 100.00", "$20.00", "$100.00", "", false, "115.20"},
        {"give-away 10.00", "$0.00", "$10.00", "", false, "5.20"},
        {"cash 2.00 and give-away 2.80", "$2.00", "$2.80", "", true, "0.00"},
        {"voucher 10.00", "$0.00", "", "$10.00", true, "5.20"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        main->ResetForNewSale();
        grid.SetCell(4, grid.Row(), "");
        main->SellCode("480");
        main->RecalcTotals();
        ASSERT_EQ(SaleMoney->CalcTotal(), C("4.80"));
        bool ok = false, overTendered = false;
        Currency change;
        WhenModal([&](QWidget*) {
            Type(TTenderEdit::CashIn, c.cash);
            if (*c.giveAway) {
                ChooseRow("Give Away");
                Type(TTenderEdit::GiveAway, c.giveAway);
            }
            if (*c.voucher) {
                ChooseRow("Voucher");
                Type(TTenderEdit::VouchNum, "V1");
                Type(TTenderEdit::VouchIn, c.voucher);
            }
            QApplication::processEvents();
            ok = fPayment->CM_MethodOK->isEnabled();
            overTendered = fPayment->ID_OverTend->isVisible();
            change = SaleMoney->GetChange();
            Press("CM_MethodCancel");
        });
        EXPECT_EQ(fPayment->PaySale(false), 1);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(overTendered, !c.ok);
        EXPECT_EQ(change, C(c.change));
    }
    // The mixed tender that covers the sale exactly is posted.
    main->ResetForNewSale();
    grid.SetCell(4, grid.Row(), "");
    main->SellCode("480");
    main->RecalcTotals();
    WhenModal([&](QWidget*) {
        Type(TTenderEdit::CashIn, "$2.00");
        ChooseRow("Give Away");
        Type(TTenderEdit::GiveAway, "$2.80");
        Press("CM_MethodOK");
    });
    ASSERT_EQ(fPayment->PaySale(false), 0);
    Calc->FinaliseSale(fPayment->ReceiptCopies());
    auto head = LastHead();
    EXPECT_DOUBLE_EQ(Num(head["CASH_AMT"]), 2.00);
    EXPECT_DOUBLE_EQ(Num(head["GIVEAW_AMT"]), 2.80);
    EXPECT_DOUBLE_EQ(Num(head["CHANGE_AMT"]), 0.00);
}

// "Bill" prints the bill of the sale on the screen (the tables screen's bill print), one
// copy per customer, and the sale stays to be paid.
TEST_F(PaymentScreen, BillPrintsTheBillOfTheSaleOnTheScreen) {
    struct TBillPrinter : TPosPrinter {
        std::vector<std::string> Bills;
        int GetPrinterList(std::vector<std::string>*, bool) override { return 0; }
        void PrintSale(const std::string& SaleID, int, int Copies, int Kind) override {
            Bills.push_back(SaleID + " x" + std::to_string(Copies) + " kind " + std::to_string(Kind));
        }
    } printer;
    Welcome().Links.GetPosPrinter = [&printer]() -> TPosPrinter* { return &printer; };
    RingUp();
    Hub().SetSaleID("T5");
    WhenModal([&](QWidget*) {
        Press("RzBitBtn1");
        EXPECT_TRUE(fPayment->isVisible());
        Press("CM_MethodCancel");
    });
    EXPECT_EQ(fPayment->PaySale(false), 1);
    EXPECT_EQ(printer.Bills, (std::vector<std::string>{"T5 x1 kind 2"}));
    EXPECT_FALSE(Said("not available")) << ::testing::PrintToString(messages);
    Welcome().Links.GetPosPrinter = nullptr;
}

// Keys typed on a refused amount replace it whole, as they do an amount the box was opened
// at: the eight-digit paste refused, then "25" typed, tendered $25,125,678 (the keys went in
// at the caret from before the paste). Backspace on a refused amount empties it. What is
// posted is what the box shows. Worked by hand: due 20.54, cash-rounded 20.55; $30.00
// tendered gives 9.45 change.
TEST_F(PaymentScreen, KeysOnARefusedAmountReplaceIt) {
    Store->SetTouchScreen(false);
    RingUp();
    const std::string refused = "Cash Amount takes at most $99999.99";
    std::string posted;
    int paid = -1;
    const std::vector<std::string> got = CashSteps(
        [](QLineEdit* ed) {
            return std::vector<TKeys>{
                {"typed 4", [=] { QTest::keyClick(ed, Qt::Key_4); }},
                {"cleared", [=] { QTest::keyClick(ed, Qt::Key_Backspace); }},
                {"pasted", [=] {
                     QApplication::clipboard()->setText("12345678");
                     QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
                 }},
                {"typed 25", [=] { QTest::keyClicks(ed, "25"); }},
                {"cleared", [=] {
                     QTest::keyClick(ed, Qt::Key_Backspace);
                     QTest::keyClick(ed, Qt::Key_Backspace);
                 }},
                {"pasted again", [=] { QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier); }},
                {"backspace", [=] { QTest::keyClick(ed, Qt::Key_Backspace); }},
                {"typed 30", [=] { QTest::keyClicks(ed, "30"); }},
            };
        },
        posted, paid);
    ASSERT_EQ(paid, 0);
    EXPECT_EQ(got, (std::vector<std::string>{"typed 4: $4 |  | 4.00", "cleared: $ |  | 0.00",
                                             "pasted: $12345678 | " + refused + " | 0.00", "typed 25: $25 |  | 25.00",
                                             "cleared: $ |  | 0.00", "pasted again: $12345678 | " + refused + " | 0.00",
                                             "backspace: $ |  | 0.00", "typed 30: $30 |  | 30.00"}));
    EXPECT_EQ(posted, "Change $    9.45");
    ExpectFirstSalePosted(30.00, 9.45);
}

// Quick cash adds up no further than the keypad could type ($99999.99): the press past it is
// refused by the box's label and the box keeps its amount. Worked by hand: $99980 typed,
// $50 refused (100030), $10 and $5 make 99995, a second $5 refused (100000). Before, the
// presses went on past what the keypad could type.
TEST_F(PaymentScreen, QuickCashStopsAtTheKeypadsMost) {
    Store->SetTouchScreen(false);
    RingUp();
    std::vector<std::string> got;
    WhenModal([&](QWidget*) {
        QLineEdit* ed = fPayment->Edit(TTenderEdit::CashIn);
        Press("ID_Q5");   // the first press replaces the amount the screen offered
        QTest::mouseClick(ed, Qt::LeftButton);
        QTest::keyClicks(ed, "99980");
        for (const char* b : {"ID_Q50", "ID_Q10", "ID_Q5", "ID_Q5"}) {
            messages.clear();
            Press(b);
            got.push_back(std::string(b) + ": " + ed->text().toStdString() + " " + SaleMoney->CashAmt().ToString(2) +
                          (messages.empty() ? "" : " | " + messages[0]));
        }
        Press("CM_MethodCancel");
    });
    EXPECT_EQ(fPayment->PaySale(false), 1);
    const std::string said = " | Sorry: Cash Amount takes at most $99999.99";
    EXPECT_EQ(got, (std::vector<std::string>{"ID_Q50: $99980 99980.00" + said, "ID_Q10: $99990.00 99990.00",
                                             "ID_Q5: $99995.00 99995.00", "ID_Q5: $99995.00 99995.00" + said}));
}

// A refused paste (over the amount the screen offered, selected) followed by the screen's
// other keys, as a clerk goes on: the on-screen
// keypad replaces it, BS empties, quick cash adds from what is held (a refused amount counts
// as nothing) and Due fills the rest. Worked by hand: due 20.54, cash-rounded 20.55; $10 and
// $5 make 15.00; after a second refused paste $20 makes 20.00 and Due 20.55; posted 20.55 cash,
// no change.
TEST_F(PaymentScreen, ARefusedPasteThenKeypadBsQuickCashAndDue) {
    Store->SetTouchScreen(false);
    RingUp();
    const std::string refused = "Cash Amount takes at most $99999.99";
    std::string posted;
    int paid = -1;
    const std::vector<std::string> got = CashSteps(
        [this](QLineEdit* ed) {
            auto paste = [=] {
                QApplication::clipboard()->setText("12345678");
                QTest::keyClick(ed, Qt::Key_V, Qt::ControlModifier);
            };
            return std::vector<TKeys>{
                {"pasted", paste},   // over the amount offered, selected by the click
                {"keypad 7", [this] { Press("SpeedButton7"); }},
                {"BS", [this] { Press("CM_NumDel"); }},
                {"$10", [this] { Press("ID_Q10"); }},
                {"$5", [this] { Press("ID_Q5"); }},
                {"pasted again", [=] {
                     QTest::mouseClick(ed, Qt::LeftButton);
                     paste();
                 }},
                {"$20", [this] { Press("ID_Q20"); }},
                {"Due", [this] { Press("btnDue"); }},
            };
        },
        posted, paid);
    ASSERT_EQ(paid, 0);
    EXPECT_EQ(got, (std::vector<std::string>{"pasted: 12345678 | " + refused + " | 0.00", "keypad 7: $7 |  | 7.00",
                                             "BS: $ |  | 0.00", "$10: $10.00 |  | 10.00", "$5: $15.00 |  | 15.00",
                                             "pasted again: 12345678 | " + refused + " | 0.00",
                                             "$20: $20.00 |  | 20.00", "Due: $20.55 |  | 20.55"}));
    EXPECT_EQ(posted, "Change $    0.00");
    ExpectFirstSalePosted(20.55, 0);
}

} // namespace
