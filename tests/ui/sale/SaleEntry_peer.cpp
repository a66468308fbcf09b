// What the clerk enters at the sales screen after a prompt: a quantity the line refuses
// leaves no line behind, and the entry after the member picker reaches the sale. Driven
// by key presses and clicks through the program's wiring; what a sale posts is read back
// from POSLINE with dbfread.
#include <QTableWidget>
#include <QTest>

#include "SalesScreenFixture.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "ui/accounts/FreqShop.h"
#include "ui/sale/F_Menu.h"
#include "bpl/sale/ZelSaleText.h"
#include <QPushButton>

namespace {

using namespace saletest;

struct SaleEntry : TSalesScreen {
    // The touch menu chosen is the terminal's setting: none again for the next test.
    void TearDown() override {
        if (terminal && LIni) LIni->WriteStringSetting(112, "0");
        TSalesScreen::TearDown();
    }
    // The lines posted: "code qty linetot" each.
    std::string PostedLines() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                      "import dbfread,sys\n"
                                      "for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF'):\n"
                                      "    print(r['CODE'].strip(), '%.2f' % r['QTY'], '%.2f' % r['LINETOT'])\n",
                                      data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    void Pay(const char* Cash) {
        payResults = {0};
        tendered = C(Cash);
        Press(Qt::Key_F12);
        ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 0; }));
    }
};

using QuantityPrompt = SaleEntry;

// 999999999 x 7 Enter: "Quantity value too big", and nothing sold; the entry row is ready
// for the next entry, which alone is posted.
TEST_F(QuantityPrompt, ARefusedQuantityLeavesNoLine) {
    Open();
    Type("999999999");
    Press(Qt::Key_Asterisk, Qt::KeypadModifier, QStringLiteral("*"));
    ASSERT_EQ(Cell(4, 1), "999999999");
    Sell("7");
    EXPECT_TRUE(Said("Sorry: Quantity value too big")) << ::testing::PrintToString(messages);
    EXPECT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(Descriptions());
    EXPECT_EQ(Grid().RowCount(), 2);
    EXPECT_EQ(Cell(2, 1), "");
    EXPECT_EQ(Total(), "$0.00");
    Sell("7");
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Sale().Line(1).QTY, Currency(1));
    EXPECT_EQ(Sale().Line(1).LINETOT, C("4.00"));
    Pay("5.00");
    EXPECT_EQ(PostedLines(), "7 1.00 4.00\n");
}

using MemberPicker = SaleEntry;

QWidget* PickerShown() { return fFreqShop && fFreqShop->isVisible() ? fFreqShop : nullptr; }

// F10 opens the member picker; member 1001 is chosen with the picker's own button. The
// entry right after it, typed or clicked on the touch menu, is the sale's first line.
TEST_F(MemberPicker, TheNextEntryReachesTheSale) {
    Open();
    ASSERT_NE(fFreqShop, nullptr);
    fMain->CM_SelectMenuClick(1);   // the touch menu "Main", as the clerk picks it
    struct TEntry {
        const char* Name;
        std::function<void()> Enter;
        const char* Code;
    };
    const TEntry entries[] = {
        {"typed 9 and Enter", [this] { Sell("9"); }, "9"},
        {"the Toast button clicked", [] {
             TMenuFrame* f = fMain->Menu1;
             const int index = f->Items->IndexOfPLU("9");
             ASSERT_GT(index, 0);
             for (int c = 0; c < f->MGrid->columnCount(); ++c)
                 for (int r = 0; r < f->MGrid->rowCount(); ++r)
                     if (f->CellToIndex(c, r) == index) {
                         const QPoint p = f->MGrid->visualRect(f->MGrid->model()->index(r, c)).center();
                         QTest::mouseClick(f->MGrid->viewport(), Qt::LeftButton, {}, p);
                         return;
                     }
             ADD_FAILURE() << "Toast is not on the menu's first page";
         }, "9"},
    };
    for (const TEntry& e : entries) {
        SCOPED_TRACE(e.Name);
        codes = {"2"};   // Sam again, when the last sale signed the clerk off
        bool shown = false;
        uitest::WhenShown(PickerShown, [&shown](QWidget* w) {
            auto& f = *static_cast<TfFreqShop*>(w);
            shown = true;
            for (int r = 0; r < f.Grid->rowCount(); ++r)
                if (f.Grid->item(r, 0) && f.Grid->item(r, 0)->text() == "1001") f.Grid->setCurrentCell(r, 0);
            QTest::mouseClick(f.CM_Select, Qt::LeftButton);
        });
        Press(Qt::Key_F10);
        ASSERT_TRUE(uitest::WaitFor([&shown] { return shown && !PickerShown(); }));
        EXPECT_EQ(Shopper->SelectedAccount, "1001");
        e.Enter();
        ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 1; }, 5000))
            << ::testing::PrintToString(messages) << " focus "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        EXPECT_EQ(SaleTrim(Sale().Line(1).CODE), e.Code);
        Pay("10.00");
        messages.clear();
    }
}

}  // namespace
