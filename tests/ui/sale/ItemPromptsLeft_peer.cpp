// The prompts an item asks while it is sold (its serial number, its price level, its
// quantity), left with Escape: the item is not sold, rather than sold with a blank serial,
// at a level nobody chose or at the quantity the pad started from. Answered, the item is
// sold with what was given. Keys on the real prompts; the sale posted and read back with
// dbfread.
//
// Worked by hand: Flat White 4.50 with serial SN-42; Latte at level 2 "Large" 5.80; Toast
// 6.50 x 3 = 19.50; total 4.50 + 5.80 + 19.50 = 29.80, $30.00 cash.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "SalesScreenFixture.h"
#include "ui/sale/PLUItem.h"
#include "ui/sale/PriceLevel.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/KeyboardDriver.h"

using namespace saletest;

namespace {

struct ItemPromptsLeft : TSalesScreen {
    void OpenWithPrompts() {
        Open(true, true, [this] {
            SetItems({{"1", {{"ASKSN", "T"}}},
                      {"3", {{"ASKPLEVEL", "T"}, {"PRICENAME2", "Large"}, {"PRICE2", "5.80"}}},
                      {"9", {{"ASKAMT", "T"}}}});
        });
    }
    // Each item sold with its prompt left with Escape (nothing sold), then answered.
    void LeaveThenAnswerEach() {
        // Escape on whichever prompt the item asks.
        auto leave = [](QWidget* w) {
            if (auto* kb = dynamic_cast<TfKeyBoard*>(w)) QTest::keyClick(kb->activeEdit(), Qt::Key_Escape);
            else QTest::keyClick(w, Qt::Key_Escape);
        };
        struct TCase {
            const char* Code;
            const char* Prompt;                        // the keyboard's title, or the chooser's
            std::function<void(QWidget*)> Answer;
        } cases[] = {
            {"1", "Enter serial number", [](QWidget* w) {
                 auto* kb = dynamic_cast<TfKeyBoard*>(w);
                 kb->activeEdit()->setText("SN-42");
                 kb->key("btnAccept")->click();
             }},
            {"3", "Price Level", [](QWidget* w) { static_cast<TfPriceLevel*>(w)->Btn[1]->click(); }},
            {"9", "Enter Quantity", [this](QWidget* w) {
                 auto* kb = dynamic_cast<TfKeyBoard*>(w);
                 kb->activeEdit()->setText(Hub().Refund() ? "-3" : "3");
                 kb->key("btnAccept")->click();
             }},
        };
        int lines = 0;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Code);
            std::string asked;
            uitest::WhenModal([&](QWidget* w) {
                asked = QToAnsi(w->windowTitle());
                leave(w);
            });
            Sell(c.Code);
            EXPECT_EQ(asked, c.Prompt);
            EXPECT_EQ(Sale().ItemCount(), lines) << "left: not sold";
            EXPECT_EQ(Cell(2, Grid().RowCount() - 1), "");
            uitest::WhenModal([&](QWidget* w) { c.Answer(w); });
            Sell(c.Code);
            ASSERT_EQ(Sale().ItemCount(), ++lines) << ::testing::PrintToString(messages);
        }
    }
};

TEST_F(ItemPromptsLeft, ALeftPromptSellsNothingAndAnAnsweredOneSellsWhatWasGiven) {
    OpenWithPrompts();
    LeaveThenAnswerEach();
    EXPECT_EQ(SaleLines(), "1 1.00 @4.500 =4.50;3 1.00 @5.800 =5.80;9 3.00 @6.500 =19.50;");
    EXPECT_TRUE(messages.empty()) << messages.front();
    payResults = {0};
    tendered = C("30.00");
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    auto posted = postest::RunProgram(
        {"/usr/bin/python3", "-c",
         "import dbfread,sys\n"
         "for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF'):\n"
         "    print(r['CODE'].strip(), r['SN'].strip() or '-', r['LEVEL'], '%.2f' % r['QTY'], '%.2f' % r['LINETOT'])\n"
         "for r in dbfread.DBF(sys.argv[1]+'/POSHEAD.DBF'): print('total', '%.2f' % r['INVTOTAL'])\n",
         data});
    EXPECT_EQ(posted.out, "1 SN-42 1 1.00 4.50\n3 - 2 1.00 5.80\n9 - 1 3.00 19.50\ntotal 29.80\n");
}

// The same prompts in a refund: left, nothing is refunded; answered, the item is refunded
// with what was given (the quantity pad opens at the line's -1 and takes -3).
TEST_F(ItemPromptsLeft, InARefundALeftPromptRefundsNothing) {
    OpenWithPrompts();
    RefundMode();
    if (HasFatalFailure()) return;
    LeaveThenAnswerEach();
    EXPECT_EQ(SaleLines(), "1 -1.00 @4.500 =-4.50;3 -1.00 @5.800 =-5.80;9 -3.00 @6.500 =-19.50;");
    EXPECT_EQ(SaleTrim(Sale().Line(1).SN), "SN-42");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace

namespace {

// A counted-down item that asks its quantity, refunded: the count gets back what the line
// refunds, once. Worked by hand: the server holds 4 of item 3; refunding 3 makes it 7.
TEST_F(ItemPromptsLeft, ARefundedQuantityGoesBackToTheCountDownOnce) {
    Open(true, true, [this] { SetItems({{"3", {{"COUNTDOWN", "T"}, {"ASKAMT", "T"}}}}); });
    Request({"PEER", "SET", "COUNTDOWN", "100", "3", "=", "4.000", "Item 3", "2"});
    RefundMode();
    if (HasFatalFailure()) return;
    std::string opened;
    uitest::WhenModal([&](QWidget* w) {
        auto* kb = dynamic_cast<TfKeyBoard*>(w);
        ASSERT_NE(kb, nullptr);
        opened = QToAnsi(kb->activeEdit()->text());
        kb->activeEdit()->setText("-3");
        kb->key("btnAccept")->click();
    });
    Sell("3");
    ASSERT_TRUE(BackToSalesScreen());
    EXPECT_EQ(opened, "-1");
    EXPECT_EQ(SaleLines(), "3 -3.00 @4.800 =-14.40;");
    EXPECT_EQ(Left("3"), "7.000") << ::testing::PrintToString(messages);
}

// The serial prompt of an item counted down through its link (item 4 takes from the count of
// the Latte, 3, which the server holds at 4): left with Escape nothing is sold and the count
// taken goes back to the store server; answered blank with Enter the item is sold without a
// serial (a blank serial is an answer); typed, with it.
// Worked by hand: two of item 4 at 4.00 = 8.00; the Latte's count 4 - 2 = 2.
TEST_F(ItemPromptsLeft, ALeftSerialPromptGivesTheLinkedCountDownBack) {
    Open(true, true, [this] {
        SetItems({{"4", {{"LINK_PLU", "3"}, {"ASKSN", "T"}}}, {"3", {{"COUNTDOWN", "T"}}}});
    });
    Request({"PEER", "SET", "COUNTDOWN", "100", "3", "=", "4.000", "Item 3", "2"});
    struct TCase {
        const char* Name;
        std::function<void(TfKeyBoard*)> Answer;
        const char* Lines;
        const char* Left;
    } cases[] = {
        {"left", [](TfKeyBoard* kb) { QTest::keyClick(kb->activeEdit(), Qt::Key_Escape); }, "", "4.000"},
        {"blank", [](TfKeyBoard* kb) { QTest::keyClick(kb->activeEdit(), Qt::Key_Return); }, "4 1.00 -", "3.000"},
        {"typed", [](TfKeyBoard* kb) {
             QTest::keyClicks(kb->activeEdit(), "SN-5");
             kb->key("btnAccept")->click();
         }, "4 1.00 -;4 1.00 SN-5", "2.000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string asked;
        uitest::WhenModal([&](QWidget* w) {
            auto* kb = dynamic_cast<TfKeyBoard*>(w);
            ASSERT_NE(kb, nullptr);
            asked = QToAnsi(w->windowTitle());
            c.Answer(kb);
        });
        Sell("4");
        ASSERT_TRUE(BackToSalesScreen());
        EXPECT_EQ(asked, "Enter serial number");
        std::string lines;
        for (int i = 1; i <= Sale().ItemCount(); ++i)
            lines += (i > 1 ? ";" : "") + SaleTrim(Sale().Line(i).CODE) + " " + Sale().Line(i).QTY.ToString(2) + " " +
                     (SaleTrim(Sale().Line(i).SN).empty() ? "-" : SaleTrim(Sale().Line(i).SN));
        EXPECT_EQ(lines, c.Lines) << ::testing::PrintToString(messages);
        EXPECT_EQ(Left("3"), c.Left);
        EXPECT_EQ(Cell(2, Grid().RowCount() - 1), "");
    }
    payResults = {0};
    tendered = C("10.00");
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    EXPECT_EQ(Left("3"), "2.000");
    auto posted = postest::RunProgram(
        {"/usr/bin/python3", "-c",
         "import dbfread,sys\n"
         "for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF'):\n"
         "    print(r['CODE'].strip(), r['SN'].strip() or '-', '%.2f' % r['QTY'], '%.2f' % r['LINETOT'])\n"
         "for r in dbfread.DBF(sys.argv[1]+'/POSHEAD.DBF'): print('total', '%.2f' % r['INVTOTAL'])\n",
         data});
    EXPECT_EQ(posted.out, "4 - 1.00 4.00\n4 SN-5 1.00 4.00\ntotal 8.00\n");
}

}  // namespace

namespace {

// The line's pads, opened by touching a sold line's quantity or price and
// left with Escape, change nothing. The price pad of a negative item (a coupon at -4.50)
// answers the price as a positive figure: left, it sold the coupon at +4.50. Typed, the
// answer is the coupon's new price, still negative.
// Worked by hand: Toast 6.50, coupon -4.50 = 2.00 while every pad is left; the coupon's
// price typed as 3.00 gives 6.50 - 3.00 = 3.50, paid 3.50 cash.
TEST_F(ItemPromptsLeft, ALeftLinePadChangesNothingANegativeItemStaysNegative) {
    Open(true, true, [this] { SetItems({{"1", {{"NEGITEM", "T"}}}}); });
    StaffRights({2, 3, 9});
    Sell("9");
    Sell("1");
    ASSERT_EQ(SaleLines(), "9 1.00 @6.500 =6.50;1 1.00 @-4.500 =-4.50;") << ::testing::PrintToString(messages);
    auto touch = [this](int Row, int Col) {
        const QRect cell = Grid().visualRect(Grid().model()->index(Row - 1, Col));
        QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, cell.center());
    };
    struct TCase {
        const char* Name;
        int Row, Col;
        const char* Title;
    } cases[] = {
        {"the coupon's price", 2, 5, "Enter Money"},   {"the toast's price", 1, 5, "Enter Money"},
        {"the coupon's quantity", 2, 4, "Enter Quantity"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string asked;
        uitest::WhenModal([&](QWidget* w) {
            asked = QToAnsi(w->windowTitle());
            if (auto* kb = dynamic_cast<TfKeyBoard*>(w)) QTest::keyClick(kb->activeEdit(), Qt::Key_Escape);
        });
        touch(c.Row, c.Col);
        ASSERT_TRUE(uitest::WaitFor([&] { return !asked.empty(); }, 10000));
        QApplication::processEvents();
        EXPECT_EQ(asked, c.Title);
        EXPECT_EQ(SaleLines(), "9 1.00 @6.500 =6.50;1 1.00 @-4.500 =-4.50;") << ::testing::PrintToString(messages);
    }
    // typed: the coupon at 3.00 off
    uitest::WhenModal([](QWidget* w) {
        auto* kb = dynamic_cast<TfKeyBoard*>(w);
        ASSERT_NE(kb, nullptr);
        kb->activeEdit()->setText("3.00");
        kb->key("btnAccept")->click();
    });
    touch(2, 5);
    ASSERT_TRUE(uitest::WaitFor([&] { return Sale().Line(2).UnitPrice() != C("-4.50"); }, 10000));
    EXPECT_EQ(SaleLines(), "9 1.00 @6.500 =6.50;1 1.00 @-3.000 =-3.00;");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    payResults = {0};
    tendered = C("3.50");
    Press(Qt::Key_F12);
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    auto posted = postest::RunProgram(
        {"/usr/bin/python3", "-c",
         "import dbfread,sys\n"
         "for r in dbfread.DBF(sys.argv[1]+'/POSLINE.DBF'):\n"
         "    print(r['CODE'].strip(), '%.2f' % r['QTY'], '%.2f' % r['LINETOT'])\n"
         "for r in dbfread.DBF(sys.argv[1]+'/POSHEAD.DBF'): print('total', '%.2f' % r['INVTOTAL'])\n",
         data});
    EXPECT_EQ(posted.out, "9 1.00 6.50\n1 1.00 -3.00\ntotal 3.50\n");
}

}  // namespace

namespace {

// A text prompt that refused what was typed opens again at it; Escape there leaves the prompt
// at once, as it does the first time: nothing is sold or changed and the refusal is said once.
// Before, Escape answered the refused text, which was refused again and the prompt reopened
// until Exit. The serial of an item sold, and a sold line's description in the line dialog.
// Worked by hand: Toast 6.50 sold, its description kept; nothing else is on the sale.
TEST_F(ItemPromptsLeft, EscapeAfterARefusalLeavesThePromptAtOnce) {
    Open(true, true, [this] { SetItems({{"1", {{"ASKSN", "T"}}}}); });
    StaffRights({9});
    Sell("9");
    const std::string toast = Sale().ItemCount() == 1 ? Sale().Line(1).DESC : std::string();
    ASSERT_FALSE(toast.empty()) << ::testing::PrintToString(messages);
    bool dialogDone = false;
    struct TCase {
        const char* Name;
        const char* Typed;   // refused for its separator
        std::function<void()> Open;
        const char* Said;
    } cases[] = {
        {"the serial of an item sold", "SN\xA6" "1", [this] { Sell("1"); }, "Serial Number"},
        {"a sold line's description", "Fl\xA6t",
         [this, &dialogDone] {
             uitest::WhenModal([&dialogDone](QWidget* w) {
                 auto* d = qobject_cast<TfPLUItem*>(w);
                 dialogDone = true;
                 ASSERT_NE(d, nullptr) << w->metaObject()->className();
                 QTest::mouseClick(d->CM_KeyDesc, Qt::LeftButton);
                 d->reject();
             });
             const QRect cell = Grid().visualRect(Grid().model()->index(0, 2));
             QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, cell.center());
             ASSERT_TRUE(uitest::WaitFor([&] { return dialogDone && !QApplication::activeModalWidget(); }, 10000));
         },
         "Description"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        std::vector<uitest::TKeyboardShowing> shown;
        const auto disarm = uitest::RefuseThenEscape(AnsiToQ(c.Typed), &shown);
        c.Open();
        disarm();
        ASSERT_TRUE(BackToSalesScreen());
        ASSERT_EQ(shown.size(), 2u) << "the prompt opened again after Escape";
        EXPECT_EQ(shown[1].Text, c.Typed) << "asked again at what was typed";
        ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
        EXPECT_EQ(messages[0], std::string("Sorry: ") + c.Said + " cannot hold the character '\xA6'");
        EXPECT_EQ(Sale().ItemCount(), 1);
        EXPECT_EQ(Sale().Line(1).DESC, toast);
    }
}

}  // namespace
