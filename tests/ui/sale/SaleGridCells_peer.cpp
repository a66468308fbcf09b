// A sold line's quantity, price and discount typed into the sales screen's grid, keys only:
// the line takes a value when its cell is left, a refused one stays in the cell (in red,
// the message naming the column and its limit) until it is mended or Escape drops it, and
// the sale is not totalled past it. The sale is posted and read back with dbfread.
//
// Worked by hand: Flat White 4.50 repriced to 1.25 (1 x 1.25 = 1.25), Latte 4.80 x 3 =
// 14.40, Toast 6.50 less 10% = 6.50 - 0.65 = 5.85; total 1.25 + 14.40 + 5.85 = 21.50;
// $25.00 cash gives 3.50 change.
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QPushButton>

#include "SalesScreenFixture.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "ui/shell/KeyBoard.h"
#include "ui/tender/Payment.h"

using namespace saletest;

namespace {

const char* kPostedReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
for r in DBF(folder + '/POSHEAD.DBF', encoding='cp437'):
    print('H|%s|%.2f|%.2f|%.2f' % (r['TR_TYPE'], r['CASH_AMT'], r['CHANGE_AMT'], r['INVTOTAL']))
for r in DBF(folder + '/POSLINE.DBF', encoding='cp437'):
    print('L|%s|%.4f|%.2f|%.4f|%.2f' % (r['CODE'].strip(), r['QTY'], r['PRICE'], r['DISCOUNT'], r['LINETOT']))
)";

struct SaleGridCells : TSalesScreen {
    // Sam may modify the sale (9), change prices (2) and give discounts (3: the discount
    // column shows); his manual discount stops at 10%.
    void OpenAsStaff() {
        Open(false, false);
        StaffRights({2, 3, 9});
        fMain->FormResize();
    }
    // Keys as typed, "\b" being Backspace.
    void Keys(const std::string& text) {
        for (char c : text) {
            if (c == '\b') Press(Qt::Key_Backspace);
            else Type(std::string(1, c));
        }
    }
    void Right(int times) {
        for (int i = 0; i < times; ++i) Press(Qt::Key_Right);
    }
    // F12, then $25.00 cash on the real tender screen: true when it opened.
    bool PayTwentyFiveCash() {
        codes = {"2"};
        bool paid = false;
        uitest::WhenModal([&](QWidget* w) {
            paid = w == fPayment;
            for (const char* key : {"SpeedButton2", "SpeedButton5", "CM_MethodOK"})
                if (auto* b = fPayment->findChild<QPushButton*>(key)) b->click();
        });
        Press(Qt::Key_F12);
        return paid;
    }
    std::string LastMessage() { return messages.empty() ? std::string() : messages.back(); }
};

TEST_F(SaleGridCells, ASaleTypedIntoTheGridTakesOnlyWhatItsColumnsKeep) {
    OpenAsStaff();
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    Sell("1");
    Sell("3");
    Sell("9");
    ASSERT_EQ(SaleLines(), "1 1.00 @4.500 =4.50;3 1.00 @4.800 =4.80;9 1.00 @6.500 =6.50;");

    // Row 1, the price: "1.23001" is refused as typed, not taken as 1.23.
    for (int i = 0; i < 3; ++i) Press(Qt::Key_Up);
    Right(2);
    ASSERT_EQ(Grid().Row(), 1);
    ASSERT_EQ(Grid().Col(), 5);
    Keys("1.23001");
    EXPECT_EQ(SaleLines(), "1 1.00 @4.500 =4.50;3 1.00 @4.800 =4.80;9 1.00 @6.500 =6.50;");   // nothing while typing
    Enter();
    EXPECT_EQ(LastMessage(), "Sorry: Price takes at most 2 decimals");
    EXPECT_EQ(Cell(5, 1), "1.23001");
    EXPECT_EQ(Grid().Row(), 1);
    EXPECT_EQ(Grid().Col(), 5);
    EXPECT_NE(Total().find("15.80"), std::string::npos) << Total();
    // F12, the Pay button and the total box are refused by the same words; no tender
    // screen opens.
    bool tenderShown = false;
    uitest::WhenModal([&](QWidget* w) {
        tenderShown = true;
        if (w == fPayment) fPayment->findChild<QPushButton*>("CM_MethodCancel")->click();
    });
    messages.clear();
    Press(Qt::Key_F12);
    QTest::mouseClick(fMain->btnPay, Qt::LeftButton);
    QTest::mouseClick(fMain->ID_Total, Qt::LeftButton);
    uitest::WaitFor([] { return false; }, 200);   // a tender screen that would open
    uitest::CancelPendingAnswers();
    EXPECT_FALSE(tenderShown);
    EXPECT_EQ(messages, std::vector<std::string>(3, "Sorry: Price takes at most 2 decimals"));
    EXPECT_EQ(Sale().ItemCount(), 3);
    // The screen as it stands on the 1024x768 display.
    fMain->repaint();
    QImage shot(1024, 768, QImage::Format_RGB32);
    shot.fill(Qt::black);
    {
        QPainter p(&shot);
        p.drawPixmap(fMain->geometry().topLeft(), fMain->grab());
    }
    // the refused cell is drawn in red with what was typed, though it is the current cell
    const QRect cell = Grid().visualRect(Grid().Model()->index(0, 5));
    const QPoint inCell = Grid().viewport()->mapTo(fMain, cell.topLeft() + QPoint(3, 3)) + fMain->geometry().topLeft();
    EXPECT_EQ(shot.pixelColor(inCell), QColor(0xC0, 0, 0));
    EXPECT_TRUE(shot.save(QString::fromStdString(postest::GalleryDir() + "/sale-grid-refused-price.png")));
    // Mended: the typed text taken when the cell is left to the right.
    Keys("\b\b\b\b\b\b\b1.25");
    Right(1);
    EXPECT_EQ(Grid().Col(), 6);
    EXPECT_EQ(Sale().Line(1).UnitPrice(), C("1.25"));
    EXPECT_NE(Total().find("12.55"), std::string::npos) << Total();   // 1.25 + 4.80 + 6.50

    // Row 2, the quantity: letters are refused; Escape gives the line's quantity back.
    Press(Qt::Key_Down);
    Press(Qt::Key_Left);
    Press(Qt::Key_Left);
    ASSERT_EQ(Grid().Row(), 2);
    ASSERT_EQ(Grid().Col(), 4);
    messages.clear();
    Keys("2x");
    Enter();
    EXPECT_EQ(LastMessage(), "Sorry: Quantity must be a number");
    EXPECT_EQ(Sale().Line(2).QTY, C("1"));
    Press(Qt::Key_Escape);
    EXPECT_EQ(Sale().Line(2).QTY, C("1"));
    EXPECT_NE(Cell(4, 2).find('1'), std::string::npos) << Cell(4, 2);
    Keys("3");   // a new edit: the dropped "2x" is not in front of it
    Enter();     // taken, and down to the next line
    EXPECT_EQ(Sale().Line(2).QTY, C("3"));
    EXPECT_EQ(Grid().Row(), 3);

    // Row 3, the discount: past Sam's 10% is refused; 10% is taken.
    Right(2);
    ASSERT_EQ(Grid().Col(), 6);
    messages.clear();
    Keys("25");
    Enter();
    EXPECT_EQ(LastMessage(), "Sorry: Discount must be at most 10.0%");
    EXPECT_TRUE(Sale().Line(3).DISCOUNT.IsZero());
    Keys("\b\b10");
    Enter();
    EXPECT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(SaleLines(), "1 1.00 @1.250 =1.25;3 3.00 @4.800 =14.40;9 1.00 @6.500 =5.85;");
    EXPECT_NE(Total().find("21.50"), std::string::npos) << Total();

    // Paid: $25.00 cash.
    EXPECT_TRUE(PayTwentyFiveCash());
    EXPECT_EQ(Message(), "Change   $3.50");
    auto r = postest::RunProgram({"/usr/bin/python3", "-c", kPostedReader, data});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out,
              "H|PUR|25.00|3.50|21.50\n"
              "L|1|1.0000|1.25|0.0000|1.25\n"
              "L|3|3.0000|4.80|0.0000|14.40\n"
              "L|9|1.0000|6.50|10.0000|5.85\n");
    const std::string receipt = postest::ReadFile(JoinPath(TerminalDir(), "INVOICE.WPI"));
    EXPECT_NE(receipt.find("TOTAL   $     21.50"), std::string::npos) << receipt;
    EXPECT_NE(receipt.find("C H A N G E   $      3.50"), std::string::npos) << receipt;
}

// The quantity pad of the entry row (a touch screen's click on its quantity cell) sells
// every decimal it took: 1.255 x 4.00 = 5.02, not 1.26 x 4.00 = 5.04.
TEST_F(SaleGridCells, AQuantityFromThePadIsSoldWithEveryDecimal) {
    Open();
    ASSERT_TRUE(Store->GetTouchScreen());
    uitest::WhenShown(fKeyBoard, [] {
        fKeyBoard->activeEdit()->setText("1.255");
        fKeyBoard->key("btnAccept")->click();
    });
    const QRect cell = Grid().visualRect(Grid().Model()->index(0, 4));
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(Cell(4, 1), "1.255");
    ASSERT_TRUE(BackToSalesScreen());
    Sell("7");   // Lemonade 4.00
    ASSERT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(Sale().Line(1).QTY, C("1.255"));
    EXPECT_EQ(Sale().Line(1).LINETOT, C("5.02"));
}

// Keyboard operation: a click on a line's description lets it be typed over; the line
// takes it when the cell is left, held to the sale line's DESC.
TEST_F(SaleGridCells, ADescriptionTypedInItsCellIsHeldToItsColumn) {
    OpenAsStaff();
    Store->SetTouchScreen(false);
    Sell("1");
    const QPoint description = Grid().visualRect(Grid().Model()->index(0, 3)).center();
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, description);
    ASSERT_EQ(Grid().Col(), 3);
    messages.clear();
    Type("Flat");
    Press(Qt::Key_brokenbar, Qt::NoModifier, QString(QChar(0xA6)));
    Type("White");
    Enter();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Description cannot hold the character '\xA6'"});
    EXPECT_EQ(Sale().Line(1).DESC, "Flat White");
    Press(Qt::Key_Escape);
    EXPECT_EQ(Cell(3, 1), "Flat White");
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, description);
    Type("Large Flat White");
    Enter();
    EXPECT_EQ(Sale().Line(1).DESC, "Large Flat White");
    EXPECT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
}

// Each row: a cell of Flat White's line (4.50) reached from the entry row, the keys typed,
// then Enter: refused with its words and the line unchanged, or taken.
TEST_F(SaleGridCells, EachColumnRefusesByItsNameAndLimit) {
    struct TCase {
        int Col;
        const char* Keys;
        const char* Refusal;   // "" when taken
        const char* Line;      // the line afterwards
    };
    const std::string was = "1 1.00 @4.500 =4.50;";
    const TCase cases[] = {
        {5, "1.23001", "Price takes at most 2 decimals", ""},
        {5, "4.555", "Price takes at most 2 decimals", ""},
        {5, "4.5x", "Price must be an amount of money", ""},
        {5, "-3", "Price cannot be negative", ""},
        {5, "10000.01", "Price must be at most 10000.00", ""},
        {5, "1\b", "Price must be filled in", ""},
        {5, "$4.10", "", "1 1.00 @4.100 =4.10;"},
        {5, "4.50", "", "1 1.00 @4.500 =4.50;"},
        {4, "2x", "Quantity must be a number", ""},
        {4, "1.00001", "Quantity takes at most 4 decimals", ""},
        {4, "10001", "Quantity must be at most 10000", ""},
        {4, "-2", "", "1 2.00 @4.500 =9.00;"},   // no refund right: the minus key does nothing
        {4, "1", "", "1 1.00 @4.500 =4.50;"},
        {6, "25", "Discount must be at most 10.0%", ""},
        {6, "5.00001", "Discount takes at most 4 decimals", ""},
        {6, "x", "Discount must be a number", ""},
        {6, "10%", "", "1 1.00 @4.500 =4.05;"},
    };
    OpenAsStaff();
    Sell("1");
    ASSERT_EQ(SaleLines(), was);
    std::string line = was;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Col) + " \"" + c.Keys + "\"");
        messages.clear();
        Press(Qt::Key_Up);
        Right(c.Col - 3);
        ASSERT_EQ(Grid().Row(), 1);
        ASSERT_EQ(Grid().Col(), c.Col);
        Keys(c.Keys);
        Enter();
        if (*c.Refusal) {
            EXPECT_EQ(messages, std::vector<std::string>{std::string("Sorry: ") + c.Refusal});
            EXPECT_EQ(Grid().Row(), 1);   // stays on the cell
            EXPECT_EQ(SaleLines(), line);
            Press(Qt::Key_Escape);
            Press(Qt::Key_Down);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{});
            line = c.Line;
            EXPECT_EQ(SaleLines(), line);
        }
        ASSERT_EQ(Grid().Row(), 2) << "back on the entry row";
    }
}

// One step beside the cells: a quantity of four decimals, a discount on an item that
// takes none, and a refund quantity typed by a clerk who may refund, posted and read back.
//
// Worked by hand: Flat White 4.50 x 0.3333 = 1.49985 -> 1.50; Toast 6.50 takes no
// discount, 10 typed into its cell is refused and dropped (6.50); Latte 4.80 x -1 = -4.80.
// Total 1.50 + 6.50 - 4.80 = 3.20; $25.00 cash gives 21.80 change.
TEST_F(SaleGridCells, FourDecimalsANoDiscountItemAndARefundQuantityPostAsTyped) {
    Open(false, false, [this] {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PLU__100.DBF"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (dbfvalue::Trim(t.FieldByName("PLU_NUM").AsString()) == "9") {
                t.Edit();
                t.FieldByName("DISC").SetAsString("F");
                t.Post();
            }
        t.Close();
    });
    StaffRights({2, 3, 9, 14});
    fMain->FormResize();
    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    Sell("1");
    Sell("9");
    Sell("3");
    ASSERT_EQ(SaleLines(), "1 1.00 @4.500 =4.50;9 1.00 @6.500 =6.50;3 1.00 @4.800 =4.80;");

    // Flat White's quantity, four decimals
    for (int i = 0; i < 3; ++i) Press(Qt::Key_Up);
    Right(1);
    ASSERT_EQ(Grid().Col(), 4);
    messages.clear();
    Keys("0.3333");
    Enter();
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(Sale().Line(1).QTY, C("0.3333"));

    // Toast's discount: refused by the item, the cell dropped by Escape
    ASSERT_EQ(Grid().Row(), 2);
    Right(2);
    ASSERT_EQ(Grid().Col(), 6);
    Keys("10");
    Enter();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: This item takes no discount"});
    EXPECT_EQ(Grid().Row(), 2);
    EXPECT_TRUE(Sale().Line(2).DISCOUNT.IsZero());
    Press(Qt::Key_Escape);
    Press(Qt::Key_Down);

    // Latte taken back
    ASSERT_EQ(Grid().Row(), 3);
    Press(Qt::Key_Left);
    Press(Qt::Key_Left);
    ASSERT_EQ(Grid().Col(), 4);
    Keys("-1");
    Enter();
    EXPECT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    EXPECT_EQ(SaleLines(), "1 0.33 @4.500 =1.50;9 1.00 @6.500 =6.50;3 -1.00 @4.800 =-4.80;");
    EXPECT_NE(Total().find("3.20"), std::string::npos) << Total();

    EXPECT_TRUE(PayTwentyFiveCash());
    EXPECT_EQ(Message(), "Change   $21.80");
    auto r = postest::RunProgram({"/usr/bin/python3", "-c", kPostedReader, data});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out,
              "H|PUR|25.00|21.80|3.20\n"
              "L|1|0.3333|4.50|0.0000|1.50\n"
              "L|9|1.0000|6.50|0.0000|6.50\n"
              "L|3|-1.0000|4.80|0.0000|-4.80\n");
}

}  // namespace
