// The layby screen on a started terminal, reached the way the program reaches it (the
// start menu's maker): a member's laybys with their lines, a payment through the tender
// screen read back with dbfread, the history page, the payment by number, delete, and the
// outstanding report's preview.
#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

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
#include "ui/accounts/FreqShop.h"
#include "ui/accounts/Layby.h"
#include "ui/accounts/LaybyTerminal.h"
#include "ui/print/PrintPreview.h"
#include "ui/print/RearDisplay.h"
#include "ui/sale/Main.h"
#include "ui/sale/ShopperServerTerminal.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/shell/Welcome.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"
#include "DropElsewhere.h"
#include "TestValues.h"
#include "ScreenPicture.h"

namespace {

using uitest::WhenModal;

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
        return laybytest::MakeLayby(Hub(), total, deposit, member);
    }
    std::unique_ptr<TfLaybyForm> Form() {
        auto f = laybytest::Form(Welcome());
        EXPECT_NE(f, nullptr);
        return f;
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
    // A line more in the current sale, totalled.
    void AddLine(const char* code, const char* price) {
        SetLine(CurrentSale->Items(CurrentSale->ItemCount() + 1), code, price);
        MainController->RecalcTotals();
    }
    static void SetLine(TSellItem& l, const char* code, const char* price) { laybytest::SetLine(l, code, price); }
    // The print jobs spooled into the store's Print folder under a port's name.
    std::vector<std::string> Jobs(const std::string& Prefix) {
        namespace fs = std::filesystem;
        std::vector<std::string> found;
        if (!fs::exists(JoinPath(data, "Print"))) return found;
        std::vector<fs::path> paths;
        for (const auto& e : fs::directory_iterator(JoinPath(data, "Print")))
            if (e.path().filename().string().rfind(Prefix, 0) == 0) paths.push_back(e.path());
        std::sort(paths.begin(), paths.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) != fs::last_write_time(b) ? fs::last_write_time(a) < fs::last_write_time(b)
                                                                    : a < b;
        });
        for (const auto& p : paths) found.push_back(postest::ReadFile(p.string()));
        return found;
    }
    // The cash in drawer (2|04), layby payments (3|91) and layby sales (3|99) of TRSUM.
    std::string Totals() {
        return Py("rows = {}\n"
                  "for r in dbfread.DBF(sys.argv[1]):\n"
                  " k = '%s|%s' % (str(r['CATEG']).strip(), r['NUMBR'].strip())\n"
                  " if k in ('2|04', '3|91', '3|99'): rows[k] = rows.get(k, 0) + (r['DYES'] or 0)\n"
                  "for k in sorted(rows): print('%s=%.2f' % (k, rows[k]))",
                  "TRSUM100.DBF");
    }
    // Member 1001's layby of 300.00, nothing paid, taken back by Redo with a line of 40.00
    // added (340.00): its number as the rows keep it.
    std::string RedoneWithALine() {
        const std::string trimmed = CalcTrim(MakeLayby("300.00", "0.00"));
        EXPECT_EQ(Laybys(), trimmed + "|300.00|1\n");
        Shopper->SelectAccount("1001");
        yesNoAnswer = true;
        auto f = Form();
        uitest::WhenModal([&](QWidget*) { f->btnRedo->click(); });
        EXPECT_EQ(f->ShowShopperLaybys(), 3);
        AddLine("2", "40.00");
        yesNoAnswer = false;
        return trimmed;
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
    QString rear;
    ASSERT_NE(fRearDisplay, nullptr);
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
        // the customer sees the balance when the amount is asked
        auto ask = fPayment->Session.Hooks.EnterMoney;
        fPayment->Session.Hooks.EnterMoney = [&rear, ask](Currency v, const std::string& t) {
            rear = fRearDisplay->ID_Top->text() + "|" + fRearDisplay->ID_Bot->text();
            return ask(v, t);
        };
        f->CM_Pay->click();
    });
    result = f->ShowShopperLaybys();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(rear.simplified().toStdString(), "Amount Owing | $240.00");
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

// Another terminal packs the laybys while one is shown: the layby that moves into its
// record is not paid in its place.
TEST_F(LaybyScreen, ALaybyMovedByAPackElsewhereIsNotPaidInPlaceOfTheOneShown) {
    const std::string first = CalcTrim(MakeLayby("300.00", "60.00"));
    const std::string second = CalcTrim(MakeLayby("80.00", "20.00"));
    Shopper->SelectAccount("1001");
    auto f = Form();
    messages.clear();
    WhenModal([&](QWidget*) {
        ASSERT_EQ(f->LaybyGrid->rowCount(), 2);
        ASSERT_EQ(f->LaybyGrid->item(0, 0)->text().toStdString(), first);
        auto run = postest::RunProgram(
            {"/usr/bin/python3", "-c", accountstest::kDropElsewhere, JoinPath(data, "LAYBYHED.DBF"), "pack", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        PayOnTenderScreen("50.00");   // taken only if the wrong layby were paid
        f->CM_Pay->click();
    });
    f->ShowShopperLaybys();
    EXPECT_TRUE(Said("was deleted at another terminal.")) << ::testing::PrintToString(messages);
    EXPECT_EQ(Laybys(), second + "|60.00|1\n");
    EXPECT_EQ(Heads().find("LPY|"), std::string::npos) << Heads();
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

// Pay on the sales screen with no sale -> Manage Layby: the member picker (the program's,
// made at start-up) -> Select -> the member's laybys -> Redo. The layby screen's answer
// (3) is the menu's, so the layby stays on the sales screen to be changed; Close on the
// layby screen (1) counts as done and the next sale starts. All by clicks.
TEST_F(LaybyScreen, ManageLaybyPassesOnTheLaybyScreensAnswer) {
    const std::string number = MakeLayby("300.00", "60.00");
    ASSERT_NE(fMain, nullptr);
    ASSERT_NE(fFreqShop, nullptr);
    yesNoAnswer = true;   // "Redo this Layby?"
    auto click = [](QWidget* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); };
    auto laybyForm = []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TfLaybyForm*>(w) && w->isVisible()) return w;
        return nullptr;
    };
    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "Redo" : "Close");
        Shopper->SelectAccount("");
        CurrentSale->Clear();
        codes = {"2"};   // the next sale asks Sam to sign on again
        std::string picked;
        uitest::WhenShown([] { return static_cast<QWidget*>(qobject_cast<TfPayMisc*>(QApplication::activeModalWidget())); },
                          [&](QWidget* w) { click(static_cast<TfPayMisc*>(w)->CM_PayLayby); });
        uitest::WhenShown(fFreqShop, [&] {
            picked = fFreqShop->CurrentAccount();
            click(fFreqShop->CM_Select);
        });
        uitest::WhenShown(laybyForm, [&](QWidget* w) {
            auto* f = dynamic_cast<TfLaybyForm*>(w);
            click(redo ? f->btnRedo : f->CM_Close);
        });
        click(fMain->btnPay);
        ASSERT_TRUE(uitest::WaitFor([&] { return !laybyForm() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(picked, "1001") << ::testing::PrintToString(messages);
        EXPECT_FALSE(Said("not available"));
        EXPECT_FALSE(Said("not currently connected"));
        if (redo) {
            EXPECT_EQ(Hub().TransNum(), number);
            ASSERT_EQ(CurrentSale->ItemCount(), 1);
            EXPECT_EQ(CurrentSale->Items(1).LINETOT, C("300"));
            EXPECT_EQ(SaleMoney->Deposit(), C("60"));
        } else {
            EXPECT_EQ(CurrentSale->ItemCount(), 0);
            EXPECT_TRUE(codes.empty());   // the next sale began
        }
        // The layby itself is as it was: nothing was posted.
        EXPECT_EQ(Laybys(), CalcTrim(number) + "|240.00|1\n");
    }
}

// Redo takes the layby back as the current sale: its line, what was paid as the deposit,
// the next sequence, and the earlier version kept for the posting to reverse. Its deposit
// is paid, so the total posts it at once.
//
// By hand: a layby of 300.00 with 60.00 cash and a payment of 100.00 cash leaves drawer
// 160.00, layby payments 160.00, layby sales 300.00, owing 140.00 at sequence 2. Redone
// with a 40.00 line more (340.00) and the 160.00 paid as its deposit: the first version
// comes off (sales -300, deposit -160) and the new one goes on (+340, +160), no tender on
// either side: drawer 160.00, payments 160.00, sales 340.00, owing 180.00 at sequence 3.
TEST_F(LaybyScreen, RedoLoadsTheLaybyAsTheSaleAndPostsItWithWhatWasPaid) {
    const std::string number = MakeLayby("300.00", "60.00");
    const std::string trimmed = CalcTrim(number);
    Shopper->SelectAccount("");
    PayOnTenderScreen("100.00");
    yesNoAnswer = false;
    Form()->PayLaybyNumber(trimmed);
    ASSERT_EQ(Laybys(), trimmed + "|140.00|2\n");
    const std::string totals = "2|04=160.00\n3|91=160.00\n3|99=300.00\n";
    EXPECT_EQ(Totals(), totals);

    Shopper->SelectAccount("1001");
    yesNoAnswer = true;
    auto f = Form();
    WhenModal([&](QWidget*) { f->btnRedo->click(); });
    EXPECT_EQ(f->ShowShopperLaybys(), 3);   // Abort: the sales screen holds the layby now
    EXPECT_TRUE(Said("Are you sure?: Redo this Layby: # " + number + "?"));
    EXPECT_EQ(Hub().TransNum(), number);
    ASSERT_EQ(CurrentSale->ItemCount(), 1);
    EXPECT_EQ(CurrentSale->Items(1).LINETOT, C("300"));
    EXPECT_EQ(SaleMoney->Deposit(), C("160"));
    EXPECT_EQ(Hub().LaybySeq, 3);
    EXPECT_TRUE(Calc->HasPreviousVersion());
    ASSERT_NE(fPayment, nullptr);
    EXPECT_TRUE(fPayment->Session.RedoingLayby());

    AddLine("2", "40.00");
    yesNoAnswer = false;   // not a VIP, no tax invoice
    fMain->TotalClick(true);
    EXPECT_EQ(CurrentSale->ItemCount(), 0);
    EXPECT_EQ(Laybys(), trimmed + "|180.00|3\n");
    EXPECT_EQ(Totals(), "2|04=160.00\n3|91=160.00\n3|99=340.00\n");
    const std::string heads = Heads();
    EXPECT_NE(heads.find("LPY|" + trimmed + "|100.00\n"), std::string::npos) << heads;
    // the deposit stays on the earlier version, kept under its own number; its value is taken
    // back where the redone layby, which took nothing, is posted
    EXPECT_NE(heads.find("LBD|" + trimmed + "|60.00\nLPY|"), std::string::npos) << heads;
    EXPECT_NE(heads.find("LBR||0.00\nLBY||0.00\n"), std::string::npos) << heads;
    EXPECT_EQ(std::count(heads.begin(), heads.end(), '\n'), 4) << heads;
    EXPECT_FALSE(fPayment->Session.RedoingLayby());
}

// Redo puts the tender screen in layby mode: a redone layby with nothing paid goes from the
// total straight to its deposit. Not tendered, the sale stays as it was; tendered, the row
// owes the rest at the next sequence and the drawer has the deposit.
TEST_F(LaybyScreen, ARedoneLaybyIsTenderedStraightAsALayby) {
    const std::string trimmed = RedoneWithALine();
    std::vector<std::string> asked;
    fPayment->Session.Hooks.EnterMoney = [&asked](Currency Suggested, const std::string& Title) {
        asked.push_back(Title + " " + Suggested.ToString(2));
        return C("50.00");
    };
    QString caption;
    uitest::WhenShown(fPayment, [&] {
        caption = QString::fromStdString(fPayment->Session.Caption);
        fPayment->close();
    });
    fMain->TotalClick(true);
    EXPECT_EQ(asked, std::vector<std::string>{"Layby Deposit 68.00"});   // 20% of 340.00
    EXPECT_EQ(caption, "Receive Layby Deposit");
    EXPECT_EQ(CurrentSale->ItemCount(), 2);
    EXPECT_EQ(SaleMoney->Deposit(), Currency());
    EXPECT_EQ(Laybys(), trimmed + "|300.00|1\n");

    PayOnTenderScreen("50.00");
    fMain->TotalClick(true);
    EXPECT_EQ(CurrentSale->ItemCount(), 0);
    EXPECT_EQ(Laybys(), trimmed + "|290.00|2\n");
    EXPECT_EQ(Totals(), "2|04=50.00\n3|91=50.00\n3|99=340.00\n");
}

// The deposit of a redone layby typed past the cent on the real pad is refused by its
// label, the pad opens again at what was typed, and the 50.00 typed over it is tendered:
// the row owes 290.00 of 340.00, the drawer has the 50.00.
TEST_F(LaybyScreen, ADepositRefusedOnThePadIsMendedThere) {
    const std::string trimmed = RedoneWithALine();
    messages.clear();
    std::vector<std::string> shown;
    auto type = [&](std::vector<const char*> keys) {
        shown.push_back(fKeyBoard->activeEdit()->text().toStdString());
        for (const char* k : keys) fKeyBoard->key(k)->click();
        fKeyBoard->key("btnAccept")->click();
    };
    uitest::WhenShown(fKeyBoard, [&] {
        uitest::WhenShown(fKeyBoard, [&] { type({"btn5", "btn0"}); });
        type({"btn5", "btn0", "CM_DecPt", "btn0", "btn0", "btn5"});
    });
    uitest::WhenShown(fPayment, [] {
        fPayment->Session.SetEditText(TTenderEdit::CashIn, FormatMoney(C("50.00"), true));
        fPayment->Refresh();
        fPayment->CM_MethodOK->click();
    });
    fMain->TotalClick(true);
    EXPECT_EQ(shown, (std::vector<std::string>{"$68.00", "$50.005"}));   // 20% of 340.00, then the refused answer
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Sorry: Layby Deposit takes at most 2 decimals"), 1)
        << ::testing::PrintToString(messages);
    EXPECT_EQ(CurrentSale->ItemCount(), 0);
    EXPECT_EQ(Laybys(), trimmed + "|290.00|2\n");
    EXPECT_EQ(Totals(), "2|04=50.00\n3|91=50.00\n3|99=340.00\n");
}

// The clerk works drawer NKITCHEN: the refund is cash out of that drawer, so its record
// names it, as the layby's own record does (a shift report per drawer counts it there).
TEST_F(LaybyScreen, DeleteWritesTheRefundAndRemovesTheRow) {
    {
        TDMTable& t = DM->tTrSum;
        t.Open();
        ASSERT_TRUE(t.Locate({"CATEG", "NUMBR"}, {std::string("5"), std::string("    2")}));
        t.Edit();
        t.FieldByName("P4").SetAsString("NKITCHEN");
        t.Post();
        t.Close();
    }
    Clerk->SignOn("2");
    const std::string number = CalcTrim(MakeLayby("300.00", "60.00"));
    Shopper->SelectAccount("1001");
    yesNoAnswer = true;
    auto f = Form();
    WhenModal([&](QWidget*) { f->CM_Delete->click(); });
    f->ShowShopperLaybys();
    EXPECT_TRUE(Said("Are you sure?: DELETE this Layby: #"));
    EXPECT_EQ(Laybys(), "");
    EXPECT_EQ(Heads(), "LBD||60.00\nLBR|" + number + "|-60.00\n");
    EXPECT_EQ(Py("for r in dbfread.DBF(sys.argv[1]):\n"
                 " if r['TR_TYPE'].strip() in ('LBD', 'LBR'): print(r['TR_TYPE'].strip(), r['DRAWER'].strip() or '-')",
                 "POSHEAD.DBF"),
              "LBD NKITCHEN\nLBR NKITCHEN\n");
}

// Another terminal deletes the layby this one shows: Pay is refused before any money is
// taken, and nothing is written.
TEST_F(LaybyScreen, APaymentIntoALaybyDeletedAtAnotherTerminalIsRefused) {
    const std::string stored = MakeLayby("300.00", "60.00");
    Shopper->SelectAccount("1001");
    auto f = Form();
    WhenModal([&](QWidget*) {
        {
            TDM other;
            other.SetDataPath(data);
            other.OnGetStoreNumber = [] { return std::string("100"); };
            TDMTable& lay = other.tLaybyHead;
            lay.Open();
            ASSERT_TRUE(lay.Locate({"NUMBER"}, {stored}));
            ASSERT_TRUE(lay.RLock());
            lay.Delete();
            lay.Unlock();
            lay.Close();
        }
        messages.clear();
        f->CM_Pay->click();
    });
    f->ShowShopperLaybys();
    EXPECT_TRUE(Said("Sorry: This Layby was deleted at another terminal.")) << ::testing::PrintToString(messages);
    EXPECT_EQ(Heads(), "LBY||60.00\n");
}

// A layby with a payment on it, deleted: its sale LBD, the payment LPD, the refund LBR of
// all that was paid (60.00 + 100.00), and the refund slip for it at the receipt printer.
TEST_F(LaybyScreen, DeletingAPaidIntoLaybyRefundsAllThatWasPaid) {
    const std::string number = CalcTrim(MakeLayby("300.00", "60.00"));
    // a second layby of the member stays; the slip names the one deleted
    const std::string other = CalcTrim(MakeLayby("500.00", "80.00"));
    Shopper->SelectAccount("");
    PayOnTenderScreen("100.00");
    yesNoAnswer = false;
    Form()->PayLaybyNumber(number);
    ASSERT_EQ(Laybys(), number + "|140.00|2\n" + other + "|420.00|1\n");
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    const size_t before = Jobs("NRECEIPT").size();
    Shopper->SelectAccount("1001");
    yesNoAnswer = true;
    auto f = Form();
    // the other layby stays on the list: the form is closed after the delete
    WhenModal([&](QWidget*) {
        f->CM_Delete->click();
        f->CM_Close->click();
    });
    f->ShowShopperLaybys();
    EXPECT_EQ(Laybys(), other + "|420.00|1\n");
    EXPECT_EQ(Heads(), "LBD||60.00\nLBY||80.00\nLPD|" + number + "|100.00\nLBR|" + number + "|-160.00\n");
    ASSERT_TRUE(uitest::WaitFor([&] { return Jobs("NRECEIPT").size() > before; }));
    const std::string slip = Jobs("NRECEIPT").back();
    EXPECT_NE(slip.find(" " + number + " on "), std::string::npos) << slip;
    EXPECT_NE(slip.find("300.00"), std::string::npos) << slip;
    EXPECT_EQ(slip.find("500.00"), std::string::npos) << slip;
    EXPECT_NE(slip.find("160.00"), std::string::npos) << slip;
}

// The drawer opens for a clerk's layby payment; a training clerk's payment goes through the
// tender screen and its receipt, but opens no drawer and posts nothing.
TEST_F(LaybyScreen, OnlyARealPaymentOpensTheDrawer) {
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    Store->SetDrawerPort("NDRAWER");
    struct TCase {
        bool training;
        size_t drawers;
        const char* owing;
    };
    for (const TCase& c : {TCase{false, 1, "200.00"}, TCase{true, 0, "240.00"}}) {
        SCOPED_TRACE(c.training);
        const std::string number = CalcTrim(MakeLayby("300.00", "60.00"));
        std::string options(30, '0');
        options[0] = c.training ? '1' : '0';
        options[11] = '1';
        selltest::SetGroupOptions(data, 2, options);
        Clerk->SignOn("2");
        const size_t drawers = Jobs("NDRAWER").size(), receipts = Jobs("NRECEIPT").size();
        Shopper->SelectAccount("");
        PayOnTenderScreen("40.00");
        yesNoAnswer = false;
        Form()->PayLaybyNumber(number);
        // the receipt is the payment's last print: the drawer came before it
        EXPECT_TRUE(uitest::WaitFor([&] { return Jobs("NRECEIPT").size() > receipts; }));
        EXPECT_EQ(Jobs("NDRAWER").size(), drawers + c.drawers);
        EXPECT_NE(Laybys().find(number + "|" + c.owing + "|"), std::string::npos) << Laybys();
    }
}

// A layby payment of 40.00 cash into 300.00 with 60.00 down while the store server refuses
// its number once: the drawer stays shut until the payment is written. Asked to try again,
// the clerk says yes (posted: owing 200.00, the drawer opened once, after the ask) or no
// (refused and told: owing 240.00, no LPY record, no drawer, no receipt). A restart at that
// ask loses nothing: no cash went into the drawer.
TEST_F(LaybyScreen, APaymentWithoutANumberIsRefusedWithTheDrawerShut) {
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    Store->SetDrawerPort("NDRAWER");
    Clerk->SignOn("2");
    struct TCase {
        bool again;
        const char* owing;
        size_t drawers, receipts;
    };
    for (const TCase& c : {TCase{true, "200.00", 1, 1}, TCase{false, "240.00", 0, 0}}) {
        SCOPED_TRACE(c.again ? "tried again" : "refused");
        const std::string number = CalcTrim(MakeLayby("300.00", "60.00"));
        const size_t drawers = Jobs("NDRAWER").size(), receipts = Jobs("NRECEIPT").size();
        ASSERT_TRUE(Hub().Tx("PEER\xA6REFUSE\xA6" "1\xA6GLOBAL\xA6TRANS", 3000, false));
        std::vector<size_t> drawersAtAsk;
        const auto answer = Hub().OnMessageYesNo;
        Hub().OnMessageYesNo = [&](const std::string& t, const std::string& cap) {
            if (t.find("Try again?") == std::string::npos) return answer(t, cap);
            messages.push_back(cap + ": " + t);
            drawersAtAsk.push_back(Jobs("NDRAWER").size());
            return c.again;
        };
        messages.clear();
        Shopper->SelectAccount("");
        PayOnTenderScreen("40.00");
        yesNoAnswer = false;
        Form()->PayLaybyNumber(number);
        Hub().OnMessageYesNo = answer;
        EXPECT_EQ(drawersAtAsk, std::vector<size_t>{drawers});
        EXPECT_TRUE(uitest::WaitFor([&] { return Jobs("NRECEIPT").size() == receipts + c.receipts; }));
        EXPECT_EQ(Jobs("NDRAWER").size(), drawers + c.drawers);
        EXPECT_EQ(Said("was not taken"), !c.again) << ::testing::PrintToString(messages);
        EXPECT_NE(Laybys().find(number + "|" + c.owing + "|"), std::string::npos) << Laybys();
        EXPECT_EQ(Heads().find("LPY|" + number + "|40.00\n") != std::string::npos, c.again) << Heads();
    }
}

// Two terminals paying one layby at once: while another terminal (its own process) holds
// the row for its payment, this one is refused before any tender (nothing asked, taken or
// written); once it lets go, 40.00 is paid into 240.00 owing, once: 200.00.
TEST_F(LaybyScreen, APaymentWhileAnotherTerminalHoldsTheLaybyIsRefusedBeforeAnyTender) {
    const std::string number = CalcTrim(MakeLayby("300.00", "60.00"));
    uint32_t rec = 0;
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "LAYBYHED.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (CalcTrim(t.FieldByName("NUMBER").AsString()) == number) rec = t.RecNo();
    }
    ASSERT_GT(rec, 0u);
    Shopper->SelectAccount("");
    yesNoAnswer = false;
    {
        shoppertest::TOtherRecordLock held(data, "LAYBYHED.DBF", rec);
        ASSERT_TRUE(held.Locked);
        messages.clear();
        Form()->PayLaybyNumber(number);   // no tender screen is answered: none may show
        EXPECT_TRUE(Said("Sorry: This Layby is in use at another terminal.")) << ::testing::PrintToString(messages);
        EXPECT_EQ(Heads(), "LBY||60.00\n");
    }
    PayOnTenderScreen("40.00");
    Form()->PayLaybyNumber(number);
    EXPECT_EQ(Laybys(), number + "|200.00|2\n");
    EXPECT_EQ(Heads(), "LBY||60.00\nLPY|" + number + "|40.00\n");
}

// With FreqShop:AccruePointsLayby on, the payment that completes a layby accrues the
// member's points on what its payments kept (the deposit earned with the layby's sale):
// 100.00 + 140.00 at VIP's 10.00 a point is 24 points; off, none.
TEST_F(LaybyScreen, TheCompletingPaymentAccruesPointsOnlyWhenAsked) {
    auto points = [this] {
        return Py("for r in dbfread.DBF(sys.argv[1]):\n"
                  " if r['ACCOUNTNUM'].strip() == '1001': print('%.2f' % (r['TTL_PU_AMT'] or 0))",
                  "TRACKER.DBF");
    };
    struct TCase {
        bool accrue;
        double gained;
    };
    for (const TCase& c : {TCase{false, 0}, TCase{true, 24}}) {
        SCOPED_TRACE(c.accrue);
        Ini->WriteBoolSetting(76, c.accrue);
        const std::string number = CalcTrim(MakeLayby("300.00", "60.00"));
        PayOnTenderScreen("100.00");
        yesNoAnswer = false;
        Form()->PayLaybyNumber(number);
        const double before = std::stod(points());
        PayOnTenderScreen("140.00");
        Form()->PayLaybyNumber(number);
        EXPECT_EQ(Laybys().find(number + "|0.00|3"), Laybys().find(number + "|")) << Laybys();
        EXPECT_DOUBLE_EQ(std::stod(points()) - before, c.gained);
    }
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
