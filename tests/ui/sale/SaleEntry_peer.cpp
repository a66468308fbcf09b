// What the clerk enters at the sales screen after a prompt: a quantity or price the line
// refuses, or a prompt left, leaves no line behind, and the entry after the member picker
// reaches the sale. Driven by key presses and clicks through the program's wiring; what a
// sale posts is read back from POSLINE and POSHEAD with dbfread.
#include <QClipboard>
#include <QTableWidget>
#include <deque>
#include <memory>
#include <set>
#include <QTest>

#include "SalesScreenFixture.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "ui/accounts/FreqShop.h"
#include "ui/sale/F_Menu.h"
#include "ui/shell/KeyBoard.h"
#include "dbf/DbfTable.h"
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
    // Each record of Table read back, printed by Row (a python expression of r).
    std::string ReadBack(const std::string& Table, const std::string& Row) {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                      "import dbfread,sys\n"
                                      "for r in dbfread.DBF(sys.argv[1]+'/" + Table + "'):\n"
                                      "    print(" + Row + ")\n",
                                      data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    // The lines posted: "code qty linetot" each.
    std::string PostedLines() {
        return ReadBack("POSLINE.DBF", "r['CODE'].strip(), '%.2f' % r['QTY'], '%.2f' % r['LINETOT']");
    }
    // Each item of the store made whose code is in Codes, changed by Change before the
    // terminal starts.
    void EditItems(const std::set<std::string>& Codes, const std::function<void(const std::string&, TDbfTable&)>& Change) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PLU__100.DBF");
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            const std::string code = SaleTrim(t.FieldByName("PLU_NUM").AsString());
            if (!Codes.count(code)) continue;
            t.Edit();
            Change(code, t);
            t.Post();
        }
        t.Close();
    }
    // Clicks the button of item Code on the touch menu's first page.
    static void ClickMenuItem(const char* Code) {
        TMenuFrame* f = fMain->Menu1;
        const int index = f->Items->IndexOfPLU(Code);
        ASSERT_GT(index, 0);
        for (int c = 0; c < f->MGrid->columnCount(); ++c)
            for (int r = 0; r < f->MGrid->rowCount(); ++r)
                if (f->CellToIndex(c, r) == index) {
                    const QPoint p = f->MGrid->visualRect(f->MGrid->model()->index(r, c)).center();
                    QTest::mouseClick(f->MGrid->viewport(), Qt::LeftButton, {}, p);
                    return;
                }
        ADD_FAILURE() << Code << " is not on the menu's first page";
    }
    void Pay(const char* Cash) {
        payResults = {0};
        tendered = C(Cash);
        Press(Qt::Key_F12);
        ASSERT_TRUE(uitest::WaitFor([this] { return Sale().ItemCount() == 0; }));
    }
};

using QuantityPrompt = SaleEntry;

// 999999999 x, then Lemonade (7, 4.00) typed and Enter or its button on the touch menu
// clicked: "Quantity value too big", and nothing sold; the entry row is ready for the next
// entry, which alone is posted: 1 x 4.00.
TEST_F(QuantityPrompt, ARefusedQuantityLeavesNoLine) {
    Open();
    fMain->CM_SelectMenuClick(1);   // the touch menu "Main", as the clerk picks it
    const struct {
        const char* Name;
        std::function<void()> Enter;
    } entries[] = {{"typed 7 and Enter", [this] { Sell("7"); }}, {"the Lemonade button clicked", [] { ClickMenuItem("7"); }}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.Name);
        codes = {"2"};   // Sam again, when the last sale signed the clerk off
        messages.clear();
        Type("999999999");
        Press(Qt::Key_Asterisk, Qt::KeypadModifier, QStringLiteral("*"));
        ASSERT_EQ(Cell(4, 1), "999999999");
        e.Enter();
        EXPECT_TRUE(Said("Sorry: Quantity value too big")) << ::testing::PrintToString(messages);
        EXPECT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(Descriptions());
        EXPECT_EQ(Grid().RowCount(), 2);
        EXPECT_EQ(Cell(2, 1), "");
        EXPECT_EQ(Total(), "$0.00");
        e.Enter();
        ASSERT_EQ(Sale().ItemCount(), 1);
        EXPECT_EQ(Sale().Line(1).QTY, Currency(1));
        EXPECT_EQ(Sale().Line(1).LINETOT, C("4.00"));
        Pay("5.00");
    }
    EXPECT_EQ(PostedLines(), "7 1.00 4.00\n7 1.00 4.00\n");
}

// Lemonade (7, 4.00) asks its quantity; Sparkling Water (8, 3.50) asks two, whose product
// is its quantity, and is described by them. Each is answered on the real keypad. A
// quantity refused as too big leaves the line as it was, its description too; a product
// beyond any number (12 nines twice) is refused the same way. Worked by hand:
//   7, 999999999 refused          1 x 4.00 =  4.00  Lemonade
//   8, 99999 x 99999 refused      1 x 3.50 =  3.50  Sparkling Water
//   8, 12 nines x 12 nines        1 x 3.50 =  3.50  Sparkling Water
//   8, 2 x 3                      6 x 3.50 = 21.00  Sparkling Water 2.00 x 3.00
// 32.00 in all, posted line for line.
TEST_F(QuantityPrompt, ARefusedAskedQuantityLeavesTheLineAsItWas) {
    Open(true, true, [this] {
        EditItems({"7", "8"}, [](const std::string& code, TDbfTable& t) {
            t.FieldByName("ASKAMT").SetAsString("T");
            t.FieldByName("DBLQTY").SetAsString(code == "8" ? "T" : "F");
        });
    });
    // each keypad shown takes the next answer's digits and Accept
    auto answers = std::make_shared<std::deque<std::string>>();
    std::function<void()> next = [answers, &next] {
        uitest::WhenShown(fKeyBoard, [answers, &next] {
            if (answers->empty()) return;
            for (char c : answers->front()) fKeyBoard->key((std::string("btn") + c).c_str())->click();
            answers->pop_front();
            if (!answers->empty()) next();
            fKeyBoard->key("btnAccept")->click();
        });
    };
    const std::string twelve(12, '9');
    const struct {
        const char* Code;
        std::vector<std::string> Typed;
        bool Refused;
    } entries[] = {{"7", {"999999999"}, true}, {"8", {"99999", "99999"}, true}, {"8", {twelve, twelve}, true},
                   {"8", {"2", "3"}, false}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.Typed.front());
        messages.clear();
        answers->assign(e.Typed.begin(), e.Typed.end());
        next();
        const int before = Sale().ItemCount();
        Sell(e.Code);
        ASSERT_TRUE(uitest::WaitFor([&] { return answers->empty() && Sale().ItemCount() == before + 1; }));
        EXPECT_EQ(messages, e.Refused ? std::vector<std::string>{"Sorry: Quantity value too big"} : std::vector<std::string>{});
    }
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Lemonade", "Sparkling Water", "Sparkling Water",
                                                        "Sparkling Water 2.00 x 3.00"}));
    EXPECT_EQ(Total(), "$32.00");
    Pay("50.00");
    EXPECT_EQ(PostedLines(), "7 1.00 4.00\n8 1.00 3.50\n8 1.00 3.50\n8 6.00 21.00\n");
}

using AskedPrice = SaleEntry;

// Lemonade (7) asks its price (PRICE1 0), Sparkling Water (8, 3.50) its description, and
// Orange Juice (6, 6.00) its line total, whose quantity follows. Each prompt is answered
// on the real keypad: typed and Accept, Escape, or Exit on the letters. A prompt left or
// refused sells nothing (no line, nothing posted for it); answered, the item sells.
// Worked by hand:
//   7, 999999 refused as too big        nothing
//   7, Escape                           nothing
//   7, 0 (not a zero-priced item)       nothing
//   7, 2.50                             1 x 2.50 =  2.50  Lemonade
//   8, Exit                             nothing
//   8, Enter                            1 x 3.50 =  3.50  Sparkling Water
//   6, Escape                           nothing
//   6, 99999999 (quantity too big)      nothing
//   6, 12                               2 x 6.00 = 12.00  Orange Juice
// 18.00 in all, posted line for line with no void.
TEST_F(AskedPrice, APromptLeftOrRefusedWhileSellingLeavesNoLine) {
    Open(true, true, [this] {
        EditItems({"6", "7", "8"}, [](const std::string& code, TDbfTable& t) {
            if (code == "7") {
                t.FieldByName("PRICE1").SetAsString("0");
                t.FieldByName("PRICE2").SetAsString("0");
                t.FieldByName("ASKPRICE").SetAsString("T");
            }
            if (code == "8") t.FieldByName("ASKDESC").SetAsString("T");
            if (code == "6") t.FieldByName("CALCQTY").SetAsString("T");
        });
    });
    Hub().OnMessageESC = [this](const std::string& t, const std::string& c) {
        messages.push_back(c + ": " + t);
        return true;
    };
    // The pad shown takes the answer: digits and Accept, Escape, or Exit / Enter on the letters.
    auto answer = std::make_shared<std::string>();
    auto answered = std::make_shared<bool>(false);
    const auto arm = [answer, answered] {
        *answered = false;
        uitest::WhenShown(fKeyBoard, [answer, answered] {
            const std::string a = *answer;
            *answered = true;
            if (a == "Escape") {
                QTest::keyClick(fKeyBoard->activeEdit(), Qt::Key_Escape);
            } else if (a == "Exit") {
                fKeyBoard->key("cm_cancel")->click();
            } else if (a == "Enter") {
                QTest::keyClick(fKeyBoard->activeEdit(), Qt::Key_Return);
            } else {
                for (char c : a) fKeyBoard->key(c == '.' ? "CM_DecPt" : (std::string("btn") + c).c_str())->click();
                fKeyBoard->key("btnAccept")->click();
            }
        });
    };
    const struct {
        const char* Code;
        const char* Answer;
        const char* Said;   // empty: nothing said
        bool Sold;
    } cases[] = {
        {"7", "999999", "Sorry: Price value too big", false},
        {"7", "Escape", "", false},
        {"7", "0", "Zero Price Error: Attempt to sell non-zero priced item for $0.00", false},
        {"7", "2.50", "", true},
        {"8", "Exit", "", false},
        {"8", "Enter", "", true},
        {"6", "Escape", "", false},
        {"6", "99999999", "Sorry: Quantity value too big", false},
        {"6", "12", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Code) + " " + c.Answer);
        messages.clear();
        *answer = c.Answer;
        arm();
        const int before = Sale().ItemCount();
        const std::string total = Total();
        Sell(c.Code);
        ASSERT_TRUE(uitest::WaitFor([&] { return *answered && !QApplication::activeModalWidget(); }));
        ASSERT_TRUE(saletest::BackToSalesScreen());
        EXPECT_EQ(messages, *c.Said ? std::vector<std::string>{c.Said} : std::vector<std::string>{});
        EXPECT_EQ(Sale().ItemCount(), before + (c.Sold ? 1 : 0)) << ::testing::PrintToString(Descriptions());
        if (c.Sold) continue;
        EXPECT_EQ(Total(), total);
        EXPECT_EQ(Grid().RowCount(), before + 2);
        EXPECT_EQ(Cell(2, before + 1), "");
    }
    EXPECT_EQ(SaleLines(), "7 1.00 @2.500 =2.50;8 1.00 @3.500 =3.50;6 2.00 @6.000 =12.00;");
    EXPECT_EQ(Total(), "$18.00");
    Pay("20.00");
    EXPECT_EQ(PostedLines(), "7 1.00 2.50\n8 1.00 3.50\n6 2.00 12.00\n");
    // one sale, no void of a line never sold
    EXPECT_EQ(ReadBack("POSHEAD.DBF", "r['TR_TYPE'].strip(), '%.2f' % r['INVTOTAL']"), "PUR 18.00\n");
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
        {"the Toast button clicked", [] { ClickMenuItem("9"); }, "9"},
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

namespace {

// A paste on the sale grid (Ctrl+V) is the same text typed key by key: a code with its line
// end is sold as a scan is, one without waits in the code cell for Enter, two lines sell two
// items; a character the tables cannot hold refuses all of it by the cell's title, as it does
// typed. Worked by hand: Toast 6.50, Flat White 4.50, Toast 6.50, Flat White 4.50 = 22.00.
TEST_F(SaleEntry, APasteIsTypedTextAndALineEndAnEnter) {
    Open();
    ASSERT_TRUE(BackToSalesScreen());
    auto paste = [this](const QString& text) {
        QApplication::clipboard()->setText(text);
        Press(Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
        QApplication::processEvents();
    };
    struct TCase {
        QString Text;
        bool ThenEnter;
        const char* Lines;
        const char* Said;
    } cases[] = {
        {"9\r\n", false, "9 1.00 @6.500 =6.50;", ""},
        {"1", true, "9 1.00 @6.500 =6.50;1 1.00 @4.500 =4.50;", ""},
        {QString("1") + QChar(0x3A9), false, "9 1.00 @6.500 =6.50;1 1.00 @4.500 =4.50;",
         "Sorry: Code cannot hold the character U+03A9. Nothing was pasted."},
        {"9\n1\r", false, "9 1.00 @6.500 =6.50;1 1.00 @4.500 =4.50;9 1.00 @6.500 =6.50;1 1.00 @4.500 =4.50;", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        messages.clear();
        paste(c.Text);
        if (c.ThenEnter) {
            EXPECT_EQ(Cell(2, Grid().RowCount() - 1), "1");
            Enter();
        }
        EXPECT_EQ(SaleLines(), c.Lines);
        EXPECT_EQ(messages.empty() ? "" : messages.back(), c.Said);
        EXPECT_EQ(Cell(2, Grid().RowCount() - 1), "");
    }
    // typed, the character is refused the same way
    messages.clear();
    uitest::TypeText(&Grid(), QString(QChar(0x3A9)));
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Code cannot hold the character U+03A9"});
    EXPECT_EQ(Cell(2, Grid().RowCount() - 1), "");
    payResults = {0};
    tendered = C("30.00");
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    EXPECT_EQ(ReadBack("POSLINE.DBF", "r['CODE'].strip(), '%.2f' % r['QTY'], '%.2f' % r['LINETOT']"),
              "9 1.00 6.50\n1 1.00 4.50\n9 1.00 6.50\n1 1.00 4.50\n");
    EXPECT_EQ(ReadBack("POSHEAD.DBF", "'%.2f' % r['INVTOTAL']"), "22.00\n");
}

}  // namespace
