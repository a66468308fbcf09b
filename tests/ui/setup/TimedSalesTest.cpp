// The timed sales page, docked in the navigator of a terminal started through the
// program's wiring on an mkstore store; TIMESALE.DBF is read back by dbfread and the sale
// engine reads the rows by name in the next headless sale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "../accounts/DropElsewhere.h"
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

// Another terminal deletes the row shown, or packs the table so that the next row sits at
// its record, while a minute, a price or the name is typed (or after the name, before the
// page is left): the change is told in words, written onto no other row and into no deleted
// one, and the page can be left.
TEST_F(TimedSales, AChangeOnARowDeletedOrMovedElsewhereIsWrittenNowhere) {
    TfTimedSales* p = Open();
    p->NavButton("Insert")->click();
    Type(p, "Pool");
    p->NavButton("Insert")->click();
    Type(p, "Darts");
    p->NavButton("First")->click();
    ASSERT_EQ(p->eName->text(), "Pool");
    const std::string file = JoinPath(data, "TIMESALE.DBF");
    const std::string start = postest::ReadFile(file);
    const struct {
        const char* how;   // "mark": the row deleted; "pack": packed away, Darts now at its record
        int box;           // 0 the name, 1 a minutes box, 2 a price box; 3 the name typed before
    } cases[] = {{"mark", 1}, {"pack", 1}, {"pack", 2}, {"mark", 0}, {"pack", 0}, {"pack", 3}, {"mark", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " box " + std::to_string(c.box));
        postest::WriteFile(file, start);
        p = OpenEntry<TfTimedSales>("Timed Sales");
        ASSERT_EQ(p->eName->text(), "Pool");
        std::string left;   // the file as the other terminal left it
        auto drop = [&] {
            auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, c.how, "1"});
            EXPECT_EQ(run.exitCode, 0) << run.out;
            left = postest::ReadFile(file);
        };
        messages.clear();
        if (c.box == 0) {
            drop();
            Type(p, "Snooker");
        } else if (c.box == 3) {
            Type(p, "Snooker");   // in the row's edit, posted as the page is left
            drop();
        } else {
            Hub().OnKeyBoardFloat = [&](Currency, bool, const std::string&) {
                drop();   // while the pad is up
                return C("45");
            };
            Click(c.box == 1 ? p->eQty[2] : p->ePrice[2]);
        }
        ASSERT_FALSE(left.empty());
        nav->OpenPage("$ Modifiers");
        EXPECT_NE(nav->CurrentEntry(), "Timed Sales");
        EXPECT_EQ(messages, std::vector<std::string>{"POS: The timed sale could not be saved: the record was removed at "
                                                     "another terminal meanwhile. Nothing was changed."});
        EXPECT_TRUE(postest::ReadFile(file) == left) << ::testing::PrintToString(ReadRows(file, "NAME,QTY3,PRICE3", true));
    }
}

// Two rows share a name. Another terminal packs the first away while it is shown, so that
// the second, named alike, sits at its record: a minute typed (the pad up meanwhile), or the
// name typed before the page is left, is told and lands on neither.
TEST_F(TimedSales, ARowIsKnownByItsWholeRecordNotByItsName) {
    TfTimedSales* p = Open();
    for (const char* price : {"5", "9"}) {
        p->NavButton("Insert")->click();
        Type(p, "Pool");
        numbers = {C(price)};
        Click(p->ePrice[0]);
    }
    p->NavButton("First")->click();
    ASSERT_EQ(p->ePrice[0]->text(), "5.00");
    nav->ClosePage();
    const std::string file = JoinPath(data, "TIMESALE.DBF");
    ASSERT_EQ(Rows(), (std::vector<std::string>{"NAME=Pool|QTY1=|PRICE1=5.0|QTY2=|PRICE2=|PRICE12=",
                                                "NAME=Pool|QTY1=|PRICE1=9.0|QTY2=|PRICE2=|PRICE12="}));
    const std::string start = postest::ReadFile(file);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "the name typed before" : "a minute typed");
        postest::WriteFile(file, start);
        p = OpenEntry<TfTimedSales>("Timed Sales");
        ASSERT_EQ(p->ePrice[0]->text(), "5.00");
        std::string left;
        auto pack = [&] {
            auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, "pack", "1"});
            EXPECT_EQ(run.exitCode, 0) << run.out;
            left = postest::ReadFile(file);
        };
        messages.clear();
        if (named) {
            Type(p, "Snooker");
            pack();
        } else {
            Hub().OnKeyBoardFloat = [&](Currency, bool, const std::string&) {
                pack();
                return C("45");
            };
            Click(p->eQty[0]);
        }
        QTest::mouseClick(nav->Button("$ Modifiers"), Qt::LeftButton);   // as a manager leaves it
        EXPECT_NE(nav->CurrentEntry(), "Timed Sales");
        EXPECT_EQ(messages, std::vector<std::string>{"POS: The timed sale could not be saved: the record was removed at "
                                                     "another terminal meanwhile. Nothing was changed."});
        EXPECT_TRUE(postest::ReadFile(file) == left) << ::testing::PrintToString(Rows());
    }
}

// The last row, reached by Last (and a Next past the end from there), takes a price from the
// pad and a new name like any other, also when another terminal deleted an earlier row
// meanwhile (the row shown keeps its record): written onto the last row, no other.
TEST_F(TimedSales, TheLastRowReachedByLastTakesWhatIsTyped) {
    TfTimedSales* p = Open();
    for (const char* name : {"Pool", "Darts", "Snooker"}) {
        p->NavButton("Insert")->click();
        Type(p, name);
    }
    nav->ClosePage();
    const std::string file = JoinPath(data, "TIMESALE.DBF");
    const std::string start = postest::ReadFile(file);
    const struct {
        std::vector<const char*> buttons;
        bool markFirst;   // another terminal deletes the first row while the last is shown
    } cases[] = {{{"Last"}, false}, {{"Last", "Next"}, false}, {{"First", "Last"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.buttons.back()) + (c.markFirst ? " first row deleted elsewhere" : ""));
        postest::WriteFile(file, start);
        p = OpenEntry<TfTimedSales>("Timed Sales");
        for (const char* b : c.buttons) p->NavButton(b)->click();
        ASSERT_EQ(p->eName->text(), "Snooker");
        ASSERT_TRUE(p->eName->isEnabled());
        std::vector<std::string> expect = {"NAME=Pool|QTY1=|PRICE1=|QTY2=|PRICE2=|PRICE12=",
                                           "NAME=Darts|QTY1=|PRICE1=|QTY2=|PRICE2=|PRICE12=",
                                           "NAME=Cards|QTY1=|PRICE1=12.0|QTY2=|PRICE2=|PRICE12="};
        if (c.markFirst) {
            auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, file, "mark", "1"});
            ASSERT_EQ(run.exitCode, 0) << run.out;
            expect.erase(expect.begin());
        }
        messages.clear();
        numbers = {C("12")};
        Click(p->ePrice[0]);
        Type(p, "Cards");
        nav->ClosePage();
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        EXPECT_EQ(Rows(), expect);
    }
}
