// The sales screen's item extras, stock transfer, item information, bill print, the
// blackboard and the manager menu's forms on the real terminal, and the sell grid taking
// the focus back when the application goes idle.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QPushButton>

#include <QDialog>

#include "ui/accounts/Debtors.h"
#include "ui/setup/ButtonEdit.h"
#include "SalesScreenFixture.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "ui/tender/Payment.h"

using namespace saletest;

namespace {

int RowOf(TfBigMenu* m, const std::string& Caption) {
    const auto rows = BigMenuRows(m);
    return static_cast<int>(std::find(rows.begin(), rows.end(), Caption) - rows.begin());
}

struct SaleExtras : TSalesScreen {
    // Chooses a row of the menu the key opened.
    void Choose(int Function, const std::string& Caption) {
        fMain->FunctionKeyPress(Function);
        TfBigMenu* m = ShownBigMenu();
        ASSERT_NE(m, nullptr) << Caption;
        const int row = RowOf(m, Caption);
        ASSERT_LT(row, m->MenuList->count()) << Caption;
        m->ChooseRow(row);
    }
};

TEST_F(SaleExtras, TheItemExtrasMenu) {
    Open();
    fMain->FunctionKeyPress(5);
    TfBigMenu* m = ShownBigMenu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(BigMenuRows(m), (std::vector<std::string>{"Warranty", "SCALE", "Price Enquiry", "Stock at Other Stores",
                                                 "Stock Transfer"}));
    std::string opened;
    uitest::WhenModal([&opened](QWidget* w) {
        opened = w->windowTitle().toStdString();
        w->close();
    });
    m->ChooseRow(0);   // an empty sale: the warranty register
    EXPECT_EQ(opened, "Warranty Editor");
    // the sell grid takes the keys again, as the window manager gives the screen back
    const auto backToGrid = [] {
        EXPECT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
    };
    backToGrid();

    Sell("1");
    fMain->FunctionKeyPress(5);
    m = ShownBigMenu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(BigMenuRows(m), (std::vector<std::string>{"Warranty", "Certificate", "SCALE", "Price Enquiry",
                                                 "Stock at Other Stores", "Stock Transfer"}));
    Picture("item-extras-menu.png");
    std::vector<std::string> dialogs;   // the dialogs the menu opened, closed at once
    auto closeNext = [&dialogs] {
        uitest::WhenModal([&dialogs](QWidget* w) {
            dialogs.push_back(w->windowTitle().toStdString());
            static_cast<QDialog*>(w)->reject();
        });
    };
    closeNext();
    m->ChooseRow(0);
    backToGrid();

    Choose(5, "Price Enquiry");
    EXPECT_TRUE(fMain->PosMain().FPriceEnquiry);
    EXPECT_EQ(Message(), "Price Enquiry");
    Choose(5, "Price Enquiry");
    EXPECT_FALSE(fMain->PosMain().FPriceEnquiry);

    // Stock at other stores: the next item goes to the look-up and leaves the sale.
    Choose(5, "Stock at Other Stores");
    EXPECT_EQ(Message(), "Stock Lookup");
    messages.clear();
    closeNext();
    Sell("3");
    EXPECT_TRUE(Said("Server request failed"));   // no shopper server in this test
    EXPECT_EQ(Descriptions(), std::vector<std::string>{"Flat White"});
    EXPECT_FALSE(fMain->PosMain().FItemInfo);

    closeNext();
    Choose(5, "SCALE");
    EXPECT_EQ(dialogs, (std::vector<std::string>{"Warranty Details", "Stock at Other Stores", "Tare / Weigh"}));
}

// Stock-transfer mode: the store chooser's OK turns it on (discount, suspend and the quick
// buttons off, the target on the status line); chosen again it ends the transfer.
TEST_F(SaleExtras, StockTransferMode) {
    Open();
    Ini->WriteBool("Options", "QuickPay", true);
    fMain->NewSale();
    Sell("1");
    uitest::WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    Choose(5, "Stock Transfer");   // the store chooser cancelled: nothing changes
    EXPECT_FALSE(fMain->StockTransferMode);

    bool ok = false;
    int finished = 0;
    fMain->Seams.SelectTransferStore = [&ok] { return ok; };
    fMain->Seams.TransferTarget = [] { return std::string("200 Northside"); };
    fMain->Seams.FinishTransfer = [&finished] { ++finished; };
    Choose(5, "Stock Transfer");   // cancelled
    EXPECT_FALSE(fMain->StockTransferMode);
    EXPECT_TRUE(fMain->btnDiscount->isEnabled());
    ok = true;
    Choose(5, "Stock Transfer");
    EXPECT_TRUE(fMain->StockTransferMode);
    EXPECT_EQ(Message(), "Transfer To - 200 Northside");
    for (QPushButton* b : {fMain->btnDiscount, fMain->btnSuspend, fMain->bQuick5, fMain->bQuick50, fMain->bQuickDue})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    fMain->FunctionKeyPress(5);
    ASSERT_NE(ShownBigMenu(), nullptr);
    ShownBigMenu()->hide();
    Choose(5, "Stock Transfer");
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(fMain->StockTransferMode);
    EXPECT_TRUE(fMain->btnDiscount->isEnabled());
    EXPECT_TRUE(fMain->bQuick5->isEnabled());
    EXPECT_EQ(Message(), "");
    fMain->Seams.SelectTransferStore = nullptr;
    fMain->Seams.TransferTarget = nullptr;
    fMain->Seams.FinishTransfer = nullptr;
}

// Item information shows the current row's item (the line above on the entry row); the
// menu editor and time and attendance open; the open sales report says there are none;
// "Bill Print" prints the bill of a sale with lines.
TEST_F(SaleExtras, ItemInformationBillPrintAndTheManagerForms) {
    Open();
    std::vector<std::string> shown;
    fMain->Seams.ItemInfoKey = [&shown](const std::string& Code) { shown.push_back(Code); };
    fMain->FunctionKeyPress(9);   // an empty sale: browsing
    Sell("1");
    Sell("9");
    fMain->FunctionKeyPress(9);   // on the entry row: the line above
    Grid().SetRow(1);
    fMain->FunctionKeyPress(9);
    EXPECT_EQ(shown, (std::vector<std::string>{"", "9", "1"}));
    Grid().SetRow(Grid().RowCount() - 1);
    fMain->NewSale();
    Ini->WriteBool("Options", "QuickPay", true);
    fMain->NewSale();
    fMain->bBillPrint->click();   // no lines: nothing printed
    EXPECT_TRUE(printer.Steps.empty());
    Sell("1");
    Sell("9");
    fMain->bBillPrint->click();
    EXPECT_EQ(printer.Steps, std::vector<std::string>{"print " + Hub().SaleID() + " x1"});

    // The menu editor and time and attendance are the program's own forms: each opens.
    messages.clear();
    std::vector<std::string> opened;
    auto leave = [&opened](QWidget* w) {
        opened.push_back(w->windowTitle().toStdString());
        if (auto* editor = dynamic_cast<TfButtonEdit*>(w)) editor->btnExit->click();
        else w->close();
    };
    uitest::WhenModal(leave);
    fMain->MenuButtons1Click();
    codes = {"1"};
    fMain->FunctionKeyPress(3);   // the manager: Time and Attendance shows
    uitest::WhenModal(leave);
    Choose(1, "Time and Attendance");
    EXPECT_EQ(opened, (std::vector<std::string>{"Menu Button Editor", "Time and Attendance"}));
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // The open sales report is wired to the print form: with nothing parked it says so.
    fMain->miOpenSales->trigger();
    EXPECT_TRUE(Said("There are no outstanding sales!"));
}

// With MainForm:AllowOnIdle on, a speed button that took the focus gives it back to the
// grid as soon as the application is idle; with it off it keeps it.
TEST_F(SaleExtras, TheGridTakesTheFocusBackWhenIdle) {
    Open();
    // An event loop that waits: the application goes idle in it.
    auto idle = [] {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    };
    fMain->btnPay->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), fMain->btnPay);
    idle();
    EXPECT_EQ(QApplication::focusWidget(), fMain->ID_Sell);
    LIni->WriteBool("MainForm", "AllowOnIdle", false);
    fMain->FormResize();
    fMain->btnPay->setFocus();
    idle();
    EXPECT_EQ(QApplication::focusWidget(), fMain->btnPay);
    LIni->WriteBool("MainForm", "AllowOnIdle", true);
}

// "Debtor Browse" runs the tender screen's charge-account picker: a chosen account makes a
// charge sale and takes the quick-pay buttons and "Bill Print" away.
TEST_F(SaleExtras, DebtorBrowseChoosesTheChargeAccount) {
    Open();
    Ini->WriteBool("Options", "QuickPay", true);
    fMain->NewSale();
    Sell("1");
    // the program's chooser: left first, then ACME found by its trade name and selected
    auto answer = [](bool select) {
        uitest::WhenShown(
            [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<TfDebtors*>(w) && w->isVisible()) return w;
                return static_cast<QWidget*>(nullptr);
            },
            [select](QWidget* w) {
                auto* p = static_cast<TfDebtors*>(w);
                p->leQuickSearch->setText("acme");
                (select ? p->CM_Select : p->CM_Done)->click();
            });
    };
    answer(false);
    fMain->FunctionKeyPress(-10);   // nobody chosen
    EXPECT_TRUE(fMain->bQuick5->isEnabled());
    EXPECT_EQ(Hub().SaleType(), "PUR");
    yesNoAnswer = true;
    answer(true);
    Choose(1, "Debtor Browse");
    EXPECT_EQ(Hub().SaleType(), "CHG");
    for (QPushButton* b : {fMain->bQuick5, fMain->bQuick50, fMain->bQuickDue, fMain->bBillPrint})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_NE(Message().find("Acme"), std::string::npos) << Message();
}

// The layby button: an empty sale asks for the layby to pay; a sale with lines goes to the
// tender screen to be taken straight as a layby, and the screen is back to normal after.
TEST_F(SaleExtras, TheLaybyButton) {
    Open();
    std::vector<std::string> titles;
    Hub().OnKeyBoardText = [&titles](const std::string&, int, const std::string& Title, bool) {
        titles.push_back(Title);
        return std::string("12");
    };
    fMain->btnLayby->click();
    EXPECT_EQ(titles, std::vector<std::string>{"Enter Layby number"});
    // The layby screen looks for it: this store has none.
    EXPECT_TRUE(Said("There are no Laybys recorded for"));
    EXPECT_FALSE(Said("not available"));
    Sell("1");
    ASSERT_NE(fPayment, nullptr);
    bool direct = false;
    fMain->PaySale = [&direct](bool) {
        direct = fPayment->Session.LaybyDirect;
        return 1;
    };
    fMain->btnLayby->click();
    EXPECT_TRUE(direct);
    EXPECT_FALSE(fPayment->Session.LaybyDirect);
    EXPECT_EQ(titles.size(), 1u);
}

}  // namespace
