// The timed sales page, docked in the navigator of a terminal started through the
// program's wiring on an mkstore store; TIMESALE.DBF is read back by dbfread and the sale
// engine reads the rows by name in the next headless sale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "SetupFixture.h"
#include "../sale/HeadlessSale.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/setup/TimedSales.h"

using namespace setuptest;
using namespace headless;

struct TimedSales : SetupFixture {
    std::vector<Currency> numbers;   // answers to the number prompt
    TfTimedSales* Open() {
        Start();
        Hub().OnKeyBoardFloat = [this](Currency, bool negative, const std::string& title) {
            EXPECT_FALSE(negative);
            EXPECT_EQ(title, "Enter Number");
            Currency v = numbers.empty() ? Currency() : numbers.front();
            if (!numbers.empty()) numbers.erase(numbers.begin());
            return v;
        };
        return OpenEntry<TfTimedSales>("Timed Sales");
    }
    std::vector<std::string> Rows() {
        return ReadRows(JoinPath(data, "TIMESALE.DBF"), "NAME,QTY1,PRICE1,QTY2,PRICE2,PRICE12");
    }
    static void Click(QLineEdit* e) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), e->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(e, &press);
    }
    static void Type(TfTimedSales* p, const QString& name) {
        p->eName->setText(name);
        emit p->eName->textEdited(name);
    }
};

TEST_F(TimedSales, AnEditIsKeptAtCloseAndARenamedRowIsNoLongerFoundBySales) {
    TfTimedSales* p = Open();
    EXPECT_EQ(p->NavButton("Delete"), nullptr);   // rows are never deleted here
    EXPECT_FALSE(p->eName->isEnabled());
    p->NavButton("Insert")->click();
    ASSERT_TRUE(p->eName->isEnabled());
    Type(p, "Pool");
    numbers = {C("30"), C("5"), C("60"), C("9.5")};
    Click(p->eQty[0]);
    Click(p->ePrice[0]);
    Click(p->eQty[1]);
    Click(p->ePrice[1]);
    EXPECT_EQ(p->eQty[0]->text(), "30");
    EXPECT_EQ(p->ePrice[1]->text(), "9.50");
    nav->setGeometry(0, 0, 1024, 768);
    SavePicture(nav, "timed-sales.png");
    nav->ClosePage();   // never posted by the page's buttons
    EXPECT_EQ(Rows(), std::vector<std::string>{"NAME=Pool|QTY1=30|PRICE1=5.0|QTY2=60|PRICE2=9.5|PRICE12="});

    // Item 2 is sold by the "Pool" table; after a rename its line loses the name.
    SetItem("2", {{"TIMESALE", "Pool"}, {"ZEROPRICE", "T"}});   // priced as the time runs
    THeadlessSale sale;
    sale.SellOne("2");
    EXPECT_EQ(sale.LastLine().TIMESALE, "Pool");
    p = OpenEntry<TfTimedSales>("Timed Sales");
    EXPECT_EQ(p->eName->text(), "Pool");
    EXPECT_EQ(p->ePrice[0]->text(), "5.00");
    Type(p, "Billiards");
    p->NavButton("Next")->click();   // moving posts
    nav->ClosePage();
    EXPECT_EQ(Rows(), std::vector<std::string>{"NAME=Billiards|QTY1=30|PRICE1=5.0|QTY2=60|PRICE2=9.5|PRICE12="});
    sale.SellOne("2");
    EXPECT_EQ(sale.LastLine().TIMESALE, "");
}

// TIMESALE.DBF damaged (its header cut short) when the page opens: the manager reads the
// page's words, never the engine's with the store's path; the log has those; the page
// shows no row to type into and is left without a word.
TEST_F(TimedSales, ATableThatCannotBeReadIsToldInThePagesWords) {
    const std::string table = JoinPath(data, "TIMESALE.DBF");
    Start();
    std::filesystem::resize_file(table, 20);
    const std::string log = TDM::StatusFileName();
    const size_t logged = postest::ReadFile(log).size();
    messages.clear();
    TfTimedSales* p = OpenEntry<TfTimedSales>("Timed Sales");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"POS: The timed sales could not be read. The details are in the log."});
    const std::string added = postest::ReadFile(log).substr(logged);
    EXPECT_NE(added.find("The timed sales could not be read: " + table), std::string::npos) << added;
    EXPECT_FALSE(p->eName->isEnabled());
    messages.clear();
    nav->ClosePage();
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}
