// The sales screen's keys and function numbers on the real terminal, offscreen: the key
// router, typing in the grid, the seams of screens built elsewhere, the lock section, the
// layby refusals, "Accept No Tender", the rights asked for a typed price and for
// re-pointing the shopper server, and the calculator.
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>

#include "SalesScreenFixture.h"
#include "bpl/link/ZelChat.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelTypes.h"
#include "dbf/DbfTable.h"

using namespace saletest;

namespace {

struct SalesKeys : TSalesScreen {};

TEST_F(SalesKeys, FunctionKeysReachTheirFunctionOrASeamNamingIt) {
    Open();
    Press(Qt::Key_F5, Qt::AltModifier);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    Press(Qt::Key_F1);   // the manager menu
    QWidget* managerMenu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("TfBigMenu") && w->isVisible()) managerMenu = w;
    ASSERT_NE(managerMenu, nullptr);
    managerMenu->hide();
    fMain->ID_Sell->setFocus();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    Press(Qt::Key_F4);
    EXPECT_EQ(printer.Steps, (std::vector<std::string>{"reprint"}));
    fMain->FunctionKeyPress(99);
    EXPECT_TRUE(Said("Hello: Function Key F99 Pressed!"));
    // Every speed button not yet built says what it reaches.
    messages.clear();
    for (QPushButton* b : fMain->SpeedButtons) {
        if (!b->isEnabled() || b == fMain->btnPay || b == fMain->SB_3 || b == fMain->btnSuspend || b == fMain->CM_PrintLast ||
            b == fMain->btnChangeMenu || b == fMain->SB_1 || b == fMain->SB_2 || b == fMain->btnPriceLevel ||
            b == fMain->btnDiscount || b == fMain->btnVip || b == fMain->btnRefund || b == fMain->btnExportSales ||
            b == fMain->btnPluShift || b == fMain->btnItemExtra || b == fMain->btnDebtor ||
            b == fMain->btnDetails || b == fMain->btnSpecials || b == fMain->btnShopper)
            continue;
        const size_t before = messages.size();
        b->click();
        EXPECT_EQ(messages.size(), before + 1) << b->objectName().toStdString();
    }
}

TEST_F(SalesKeys, TypingOverASoldCodeIsSwallowedAndDeleteTakesTheLine) {
    Open();
    Sell("1");
    Sell("3");
    Grid().SetRow(1);
    Grid().SetCol(2);
    Type("7");
    EXPECT_EQ(Cell(2, 1), "1");
    // Delete on a sold code: the line goes (a manager allows it for a clerk without the right).
    yesNoAnswer = true;
    codes = {"1"};
    Press(Qt::Key_Delete);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Latte"}));
    // Delete on the entry row is the grid's own.
    Grid().SetRow(Grid().RowCount() - 1);
    Press(Qt::Key_Delete);
    EXPECT_EQ(Sale().ItemCount(), 1);
}

// On a touch screen the keyboard button sits on the entry row's code cell; a sold line
// still repaints only its own row and the new entry row, the rest scrolled by copying.
TEST_F(SalesKeys, OnATouchScreenASoldLineRepaintsTwoRowsWithTheKeyboardButtonOnTheEntryRow) {
    Open();
    ASSERT_TRUE(Store && Store->GetTouchScreen());
    struct TPainted : QObject {
        QRegion Region;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) Region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    };
    QWidget* view = Grid().viewport();
    auto entryCode = [&] {
        return Grid().visualRect(Grid().Model()->index(Grid().RowCount() - 2, 2));
    };
    for (int lines = 1;; ++lines) {
        Sell("1");
        QApplication::processEvents();
        const QRect button = fMain->CM_Keyboard->geometry();
        ASSERT_TRUE(fMain->CM_Keyboard->isVisible());
        ASSERT_EQ(fMain->CM_Keyboard->parentWidget(), view);
        EXPECT_TRUE(entryCode().adjusted(0, 0, 2, 0).contains(button)) << lines;
        if (Grid().verticalScrollBar()->maximum() > 2) break;
        ASSERT_LT(lines, 60);
    }
    TPainted painted;
    view->installEventFilter(&painted);
    Sell("1");
    ASSERT_TRUE(uitest::WaitFor([&] { return !painted.Region.isEmpty(); }));
    QApplication::processEvents();
    view->removeEventFilter(&painted);
    const QRect code = entryCode();
    const int entry = Grid().RowCount() - 2;
    EXPECT_GE(painted.Region.boundingRect().top(), Grid().rowViewportPosition(entry - 1));
    EXPECT_LT(painted.Region.boundingRect().bottom(), Grid().rowViewportPosition(entry) + Grid().rowHeight(entry));
    EXPECT_TRUE(code.adjusted(0, 0, 2, 0).contains(fMain->CM_Keyboard->geometry()));
}

// A hospitality sale passes 100 lines: the line-number column shows three digits whole,
// inside the cell's indents; the room comes from the description.
TEST_F(SalesKeys, TheLineNumberColumnHoldsThreeDigits) {
    Open();
    for (int lines = 0; lines < 100; ++lines) Sell("1");
    ASSERT_EQ(Cell(0, 100), "100");
    const QFontMetrics metrics(Grid().font());
    const TCellLook look = Grid().OnLook ? Grid().OnLook(0, 100) : TCellLook{};
    EXPECT_GE(Grid().columnWidth(0), metrics.horizontalAdvance(QStringLiteral("100")) + 2 * look.Indent);
    EXPECT_GT(Grid().columnWidth(3), Grid().columnWidth(2));   // the description stays the widest
}

TEST_F(SalesKeys, TheNumpadStarMakesTheTypedNumberTheQuantity) {
    Open();
    Type("3");
    Press(Qt::Key_Asterisk, Qt::KeypadModifier, QStringLiteral("*"));
    EXPECT_EQ(Cell(2, 1), "");
    EXPECT_EQ(Cell(4, 1), "3");
    Sell("1");
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Sale().Line(1).QTY, C("3"));
    // The main keyboard's "*" does the same.
    Type("2*");
    EXPECT_EQ(Cell(4, 2), "2");
}

// Which account the prefix gives is the rules' table; here the code is taken off the entry
// row without selling anything, with either setting.
TEST_F(SalesKeys, TheShopperPrefixSelectsAnAccountInsteadOfSelling) {
    Open();
    Ini->WriteStringSetting(136, "FS");
    for (bool part : {false, true}) {
        Ini->WriteBoolSetting(194, part);
        messages.clear();
        Sell("fs4711");
        EXPECT_EQ(Sale().ItemCount(), 0);
        EXPECT_EQ(Cell(2, 1), "");
        EXPECT_FALSE(Said("Item Not on File"));
    }
    // Without a prefix the same code is an item code.
    Ini->WriteStringSetting(136, "");
    Sell("fs4711");
    EXPECT_EQ(Message(), "Item Not on File");
}

TEST_F(SalesKeys, ASecondPressUnderTheHeldSectionIsDropped) {
    Open();
    fMain->LockSection.Enter("TfMain.FunctionKeyPress");
    Press(Qt::Key_F4);
    EXPECT_TRUE(printer.Steps.empty());
    fMain->LockSection.Leave("TfMain.FunctionKeyPress");
    Press(Qt::Key_F4);
    EXPECT_EQ(printer.Steps, (std::vector<std::string>{"reprint"}));
    // A failing action leaves the section too.
    Welcome().Links.GetPosPrinter = []() -> TPosPrinter* { throw EZelGeneralError("printer gone"); };
    Press(Qt::Key_F4);
    EXPECT_TRUE(Said("Error: printer gone"));
    EXPECT_FALSE(fMain->LockSection.IsLocked("TfMain.FunctionKeyPress"));
}

TEST_F(SalesKeys, ALaybyEditRefusesTheTableAndShopperKeys) {
    Open();
    Hub().SetSaleType("LBY");
    for (int f : {1, 10, 11, -1, -10, -11}) fMain->FunctionKeyPress(f);
    EXPECT_EQ(messages, std::vector<std::string>(6, "Sorry: This operation is not allowed during Layby edit"));
    Hub().SetSaleType("PUR");
}

TEST_F(SalesKeys, AcceptNoTenderDisablesPayAndTotal) {
    Open();
    Sell("1");
    Store->SetCashDrawer(true);
    fMain->FormResize();
    EXPECT_FALSE(fMain->btnPay->isEnabled());
    payResults = {0};
    Press(Qt::Key_F12);
    fMain->ID_TotalClick();
    EXPECT_TRUE(payCalls.empty());
    EXPECT_EQ(Sale().ItemCount(), 1);
    Store->SetCashDrawer(false);
    fMain->FormResize();
    EXPECT_TRUE(fMain->btnPay->isEnabled());
}

TEST_F(SalesKeys, ATypedPriceNeedsThePriceChangeRightToo) {
    Open();
    Sell("1");
    StaffRights({9});   // may modify the sale, not change prices
    // No one authorises: refused, price unchanged.
    codes.clear();
    EXPECT_FALSE(fMain->ID_SellSelectCell(5, 1, false));
    EXPECT_EQ(fMain->Status, TStatMsg::msNotPermit);
    EXPECT_EQ(Sale().Line(1).UnitPrice(), C("4.50"));
    // The manager authorises: the money prompt sets the price.
    codes = {"1"};
    Hub().OnKeyBoardMoney = [](Currency, const std::string& title) {
        EXPECT_EQ(title, "Enter Money");
        return Currency::Parse("2.00");
    };
    EXPECT_TRUE(fMain->ID_SellSelectCell(5, 1, false));
    EXPECT_EQ(Sale().Line(1).UnitPrice(), C("2.00"));
    EXPECT_EQ(Cell(5, 1), "2.00");
    // Typing into the price cell asks the same rights: a clerk without them changes nothing.
    Grid().SetRow(1);
    Grid().SetCol(5);
    Type("9");
    EXPECT_EQ(Sale().Line(1).UnitPrice(), C("2.00"));
    // With both rights the clerk is trusted and nobody is asked.
    StaffRights({2, 9});
    codes.clear();
    Hub().OnKeyBoardMoney = [](Currency, const std::string&) { return Currency::Parse("3.00"); };
    EXPECT_TRUE(fMain->ID_SellSelectCell(5, 1, false));
    EXPECT_EQ(Sale().Line(1).UnitPrice(), C("3.00"));
}

TEST_F(SalesKeys, RepointingTheShopperServerNeedsAManager) {
    Open();
    Ini->SetShopLocal(false);
    TPosChat* shop = Hub().GetPosShopper();
    ASSERT_NE(shop, nullptr);
    int asked = 0;
    shop->OnGetServerName = [&asked](std::string&) {
        ++asked;
        return false;
    };
    const int right = fMain->StatusBar->width() - 5;
    codes.clear();
    fMain->StatusBarMouseUp(right);
    EXPECT_EQ(asked, 0);
    codes = {"2"};   // a clerk, not a manager
    fMain->StatusBarMouseUp(right);
    EXPECT_EQ(asked, 0);
    codes = {"1"};
    fMain->StatusBarMouseUp(right);
    EXPECT_EQ(asked, 1);
    codes = {"1"};
    fMain->StatusBarMouseUp(10);   // not the picture's corner
    EXPECT_EQ(asked, 1);
}

TEST_F(SalesKeys, TheCalculatorIsStartedWithoutAShell) {
    Open();
    fMain->CalculatorProgram = "no-such-calculator-here";
    fMain->miCalculatorClick();
    // the system's reason goes to the log, the clerk reads words
    EXPECT_TRUE(Said("POS: The calculator could not be started. The details are in the log."))
        << ::testing::PrintToString(messages);
    EXPECT_EQ(fMain->Calculators, 0);
    fMain->CalculatorProgram = "true";
    fMain->miCalculatorClick();
    EXPECT_EQ(fMain->Calculators, 1);
}

}  // namespace
