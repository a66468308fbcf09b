// The layby screen on a started terminal, reached the way the program reaches it (the
// start menu's maker): a member's laybys with their lines, a payment through the tender
// screen read back with dbfread, the history page, the payment by number, delete, and the
// outstanding report's preview.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/sale/SellStore.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "ui/accounts/Layby.h"
#include "ui/print/PrintPreview.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/shell/Welcome.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"

namespace {

using uitest::WhenModal;

Currency C(const char* s) { return Currency::Parse(s); }

void Picture(QWidget* w, const char* name) {
    QApplication::processEvents();
    w->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + name));
}

struct LaybyScreen : TTerminalFixture {
    void SetUp() override {
        TTerminalFixture::SetUp();
        MakeStore();
        ASSERT_TRUE(StartOnStore());
        LIni->WriteIndexedString("Print", "Port", 1, "RECEIPT");
        LIni->WriteIndexedString("Print", "Output", 1, "Printer");
        std::string options(30, '0');
        options[11] = '1';   // right 12: delete a layby
        selltest::SetGroupOptions(data, 2, options);
        Clerk->SignOn("2");
        Clerk->ClerkTrusted = true;
        ASSERT_TRUE(Shopper);
        // A second member beside the store's own 1001.
        TDMTable& t = DM->tTracker;
        t.Open();
        t.Append();
        t.FieldByName("ACCOUNTNUM").SetAsString("1002");
        t.FieldByName("SURNAME").SetAsString("Ng");
        t.FieldByName("FIRSTNAME").SetAsString("Bo");
        t.FieldByName("CLUB").SetAsString("VIP");
        t.Post();
        t.Close();
    }
    void TearDown() override {
        if (fPayment) fPayment->Session.Hooks.EnterMoney = nullptr;
        TTerminalFixture::TearDown();
    }
    // A layby of one item taken by the sale engine for the member, deposit in cash.
    std::string MakeLayby(const char* total, const char* deposit, const std::string& member = "1001") {
        Shopper->SelectAccount(member);
        TSell& s = *CurrentSale;
        s.Clear();
        TSellItem& l = s.Items(1);
        l.CODE = "1";
        l.DESC = "Item 1";
        l.PRICE[0] = C(total);
        l.QTY = C("1");
        l.DEPT = 1;
        l.GROUP = 1;
        l.TAX = 1;
        l.TaxRate = C("10");
        l.LINETOT = C(total);
        l.CLERK = "2";
        Hub().SetSaleType("LBY");
        SaleMoney->Clear();
        SaleMoney->ResetTotal(C(total));
        SaleMoney->SetNetSale(C(total));
        SaleMoney->SetDeposit(C(deposit));
        SaleMoney->SetCashAmt(C(deposit));
        Hub().GrossSale = C(total);
        Hub().LaybySeq = 1;
        std::string number;
        DM->GetNextTransNo(false, number);   // as the sales screen numbers a sale before its tender
        Hub().SetTransNum(number);
        Calc->FinaliseSale(1);
        s.Clear();
        return Hub().TransNum();
    }
    std::unique_ptr<TfLaybyForm> Form() {
        auto made = Welcome().Links.MakeLayby(nullptr);
        auto* f = dynamic_cast<TfLaybyForm*>(made.get());
        EXPECT_NE(f, nullptr);
        made.release();
        return std::unique_ptr<TfLaybyForm>(f);
    }
    std::string Py(const std::string& script, const char* file) {
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", "import dbfread,sys\n" + script, JoinPath(data, file)});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return run.out;
    }
    // "NUMBER|OWING|SALENUMBER" of every LAYBYHED row.
    std::string Laybys() {
        return Py("for r in dbfread.DBF(sys.argv[1]):\n"
                  " print('%s|%.2f|%s' % (r['NUMBER'].strip(), r['OWING'], r['SALENUMBER']))",
                  "LAYBYHED.DBF");
    }
    // "TYPE|LAYBY_ACC|CASH" of the POSHEAD rows of laybys.
    std::string Heads() {
        return Py("for r in dbfread.DBF(sys.argv[1]):\n"
                  " if r['TR_TYPE'].strip() in ('LBY','LPY','LBD','LPD','LBR'):\n"
                  "  print('%s|%s|%.2f' % (r['TR_TYPE'].strip(), r['LAYBY_ACC'].strip(), r['CASH_AMT']))",
                  "POSHEAD.DBF");
    }
    // The tender screen answering the layby payment prompt with Amount paid in cash.
    void PayOnTenderScreen(const char* amount) {
        fPayment->Session.Hooks.EnterMoney = [amount](Currency, const std::string&) { return C(amount); };
        uitest::WhenShown(fPayment, [amount] {
            fPayment->Session.SetEditText(TTenderEdit::CashIn, FormatMoney(C(amount), true));
            fPayment->Refresh();
            fPayment->CM_MethodOK->click();
        });
    }
};

TEST_F(LaybyScreen, AMembersLaybysArePaidAndTheirHistoryShown) {
    const std::string first = CalcTrim(MakeLayby("300.00", "60.00"));
    const std::string second = CalcTrim(MakeLayby("80.00", "20.00"));
    const std::string other = CalcTrim(MakeLayby("50.00", "10.00", "1002"));   // another member's
    EXPECT_EQ(Laybys(), first + "|240.00|1\n" + second + "|60.00|1\n" + other + "|40.00|1\n");

    Shopper->SelectAccount("1001");
    auto f = Form();
    int result = -1;
    WhenModal([&](QWidget*) {
        EXPECT_EQ(f->windowTitle(), "Customer Layby Details");
        ASSERT_EQ(f->LaybyGrid->rowCount(), 2);
        EXPECT_EQ(f->LaybyGrid->item(0, 0)->text().toStdString(), first);
        EXPECT_EQ(f->LaybyGrid->item(0, 2)->text(), "240.00");
        QStringList shown;
        for (int i = 0; i < f->LinesGrid->rowCount(); ++i)
            shown << f->LinesGrid->item(i, 0)->text() + "/" + f->LinesGrid->item(i, 1)->text();
        EXPECT_EQ(f->LinesGrid->rowCount(), 1) << shown.join(", ").toStdString();
        EXPECT_EQ(f->lCustomer->text(), "Customer: " + QString::fromStdString(Shopper->DisplayName));
        Picture(f.get(), "layby-list.png");
        f->CM_History->click();
        EXPECT_EQ(f->Pages->currentIndex(), 1);
        EXPECT_TRUE(f->Memo->toPlainText().contains("D E P O S I T")) << f->Memo->toPlainText().toStdString();
        EXPECT_TRUE(f->Memo->toPlainText().contains("   Original Layby Amount   $      300.00"));
        Picture(f.get(), "layby-payment.png");
        f->CM_Items->click();
        EXPECT_EQ(f->Pages->currentIndex(), 0);
        PayOnTenderScreen("100.00");
        f->CM_Pay->click();
    });
    result = f->ShowShopperLaybys();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_NE(Laybys().find(first + "|140.00|2\n"), std::string::npos) << Laybys();
    EXPECT_NE(Heads().find("LPY|" + first + "|100.00\n"), std::string::npos) << Heads();
    EXPECT_FALSE(DM->tLaybyHead.Active()) << "closed after the screen";

    // Nothing owing for a member without laybys (1002's is paid out): No (7) and the message.
    Shopper->SelectAccount("1002");
    PayOnTenderScreen("40.00");
    yesNoAnswer = false;
    Form()->PayLaybyNumber(other);
    Shopper->SelectAccount("1002");
    EXPECT_EQ(Form()->ShowShopperLaybys(), 7);
    EXPECT_TRUE(Said("No Laybys: There are no Laybys recorded for"));
}

TEST_F(LaybyScreen, PaidByNumberFromTheSalesScreenUntilClosed) {
    const std::string number = CalcTrim(MakeLayby("300.00", "60.00"));
    Shopper->SelectAccount("");
    // Typed as "57" it is found as "       57": typed here without its blanks.
    PayOnTenderScreen("240.00");
    yesNoAnswer = false;   // no tax invoice
    Form()->PayLaybyNumber(number);
    EXPECT_EQ(Laybys(), number + "|0.00|2\n");
    EXPECT_EQ(Shopper->SelectedAccount, "") << "the sale is reset after the payment";

    // Paid out: only the tax invoice is offered.
    messages.clear();
    Form()->PayLaybyNumber(number);
    EXPECT_TRUE(Said("Layby paid out: Print a tax invoice?"));
    Form()->PayLaybyNumber("99999");
    EXPECT_TRUE(Said("Sorry: Layby #99999 not found"));
}

// "Go" finds the typed number among the member's laybys and pays it; a training clerk's
// payment goes through the tender screen but nothing is posted; redo is refused to them.
TEST_F(LaybyScreen, GoPaysTheTypedLaybyAndATrainingClerkPostsNothing) {
    const std::string first = CalcTrim(MakeLayby("300.00", "60.00"));
    const std::string second = CalcTrim(MakeLayby("80.00", "20.00"));
    const std::string heads = Heads();
    std::string options(30, '0');
    options[0] = '1';   // training
    selltest::SetGroupOptions(data, 2, options);
    Clerk->SignOn("2");
    Shopper->SelectAccount("1001");
    yesNoAnswer = false;
    auto f = Form();
    WhenModal([&](QWidget*) {
        f->btnRedo->click();
        EXPECT_TRUE(Said("Sorry: Training clerks can not edit Laybys"));
        f->eSaleNum->setText(QString::fromStdString(second));
        PayOnTenderScreen("20.00");
        f->btnJumpNum->click();
    });
    EXPECT_EQ(f->ShowShopperLaybys(), QDialog::Accepted);
    EXPECT_EQ(Heads(), heads) << "nothing posted for a training clerk";
    EXPECT_EQ(Laybys(), first + "|240.00|1\n" + second + "|60.00|1\n");
}

// The misc payment menu's "Manage Layby" opens the member's laybys.
TEST_F(LaybyScreen, ManageLaybyFromTheMiscPaymentMenu) {
    MakeLayby("300.00", "60.00");
    Shopper->SelectAccount("1001");
    TfPayMisc menu;
    int rows = -1;
    WhenModal([&](QWidget*) {
        WhenModal([&](QWidget* w) {
            auto* f = dynamic_cast<TfLaybyForm*>(w);
            ASSERT_NE(f, nullptr);
            rows = f->LaybyGrid->rowCount();
            f->CM_Close->click();
        });
        menu.CM_PayLayby->click();
    });
    EXPECT_EQ(menu.ShowMenu(), 1);
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(Said("not available"));
}

// Redo takes the layby back as the current sale: its line, what was paid as the deposit,
// the next sequence, and the earlier version kept for the posting to reverse.
TEST_F(LaybyScreen, RedoLoadsTheLaybyAsTheSale) {
    const std::string number = MakeLayby("300.00", "60.00");
    Shopper->SelectAccount("1001");
    yesNoAnswer = true;
    auto f = Form();
    WhenModal([&](QWidget*) { f->btnRedo->click(); });
    EXPECT_EQ(f->ShowShopperLaybys(), 3);   // Abort: the sales screen holds the layby now
    EXPECT_TRUE(Said("Are you sure?: Redo this Layby: # " + number + "?"));
    EXPECT_EQ(Hub().TransNum(), number);
    ASSERT_EQ(CurrentSale->ItemCount(), 1);
    EXPECT_EQ(CurrentSale->Items(1).LINETOT, C("300"));
    EXPECT_EQ(SaleMoney->Deposit(), C("60"));
    EXPECT_EQ(Hub().LaybySeq, 2);
    EXPECT_TRUE(Calc->HasPreviousVersion());
}

TEST_F(LaybyScreen, DeleteWritesTheRefundAndRemovesTheRow) {
    const std::string number = CalcTrim(MakeLayby("300.00", "60.00"));
    Shopper->SelectAccount("1001");
    yesNoAnswer = true;
    auto f = Form();
    WhenModal([&](QWidget*) { f->CM_Delete->click(); });
    f->ShowShopperLaybys();
    EXPECT_TRUE(Said("Are you sure?: DELETE this Layby: #"));
    EXPECT_EQ(Laybys(), "");
    EXPECT_EQ(Heads(), "LBD||60.00\nLBR|" + number + "|-60.00\n");
}

TEST_F(LaybyScreen, TheOutstandingReportFromTheStartMenu) {
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 0, 0));
    MakeLayby("300.00", "60.00", "1002");
    TClock::SetFixed(EncodeDateTime(2027, 1, 28, 0, 0));   // 45 days on
    Store->SetLaybyMax(3);
    Store->SetLaybyDeposit(20);
    Shopper->SelectAccount("1001");
    LIni->WriteIndexedString("Print", "Output", 1, "Screen");
    auto* print = dynamic_cast<TfPrintForm*>(Welcome().Links.Print);
    ASSERT_NE(print, nullptr);
    QString shown;
    WhenModal([&](QWidget* w) {
        if (w == print) {
            shown = print->MemoText();
            Picture(w, "layby-outstanding.png");
            print->CM_Close->click();
        } else {
            w->close();
        }
    });
    Welcome().Item("CM_Layby")->trigger();
    EXPECT_TRUE(shown.contains("Amt behind:    120.00")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Amount in Second Month     $     240.00")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Ng")) << shown.toStdString();
    EXPECT_EQ(Shopper->SelectedAccount, "1001") << "the shopper of before is put back";
    EXPECT_FALSE(Said("not available"));
    TClock::UseRealClock();
}

} // namespace
