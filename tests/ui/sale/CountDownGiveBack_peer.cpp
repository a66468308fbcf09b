// What a sold line gives back to the store server's count-down: exactly what the server
// granted it, never more. A terminal started as posclient starts it, its sales screen
// driven by keys and clicks, against the store-server peer on loopback; the peer's count
// read back from its summary.
#include <QPushButton>
#include <QTest>
#include <map>
#include <sstream>

#include "SalesScreenFixture.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/link/ZelProtocol.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"
#include "common/FileNames.h"

using namespace saletest;

namespace {

struct CountDownGiveBack : TSalesScreen {
    // Quantity then code, as the keys type them: "3", "*" of the key pad, the code, Enter.
    void SellSome(const std::string& Qty, const std::string& Code) {
        ASSERT_TRUE(uitest::WaitFor([] { return QApplication::focusWidget() == fMain->ID_Sell; }));
        Type(Qty);
        Press(Qt::Key_Asterisk, Qt::KeypadModifier, "*");
        Sell(Code);
    }
};

// Items 3 and 5 take stock by their flag, 4 is not flagged; each case starts the item at
// 10 on the server and sells 3 of it. "flagged": the terminal has not read the summary
// since; "summary": it has, the item is not flagged (selling takes nothing); "both".
TEST_F(CountDownGiveBack, EachLineGivesBackWhatTheServerGrantedIt) {
    Open(true, true, [this] { SetItems({{"3", {{"COUNTDOWN", "T"}}}, {"5", {{"COUNTDOWN", "T"}}}}); });
    ASSERT_NE(ZelMenu(), nullptr);
    Hub().OnKeyBoardText = [](const std::string&, int, const std::string&, bool) { return std::string("PARKED"); };
    struct TKind {
        const char* Name;
        const char* Code;
        bool Summary, Counted;
    };
    const TKind kinds[] = {{"flagged", "3", false, true}, {"summary", "4", true, false}, {"both", "5", true, true}};
    struct TAction {
        const char* Name;
        std::function<void()> Run;
        int Kept;   // of the 3 sold, what the sale still holds afterwards
    };
    const TAction actions[] = {
        {"cancel", [this] {
             codes = {"1"};
             yesNoAnswer = true;
             Press(Qt::Key_F2);
         }, 0},
        {"delete line", [this] {
             codes = {"1", "1"};
             yesNoAnswer = true;
             Press(Qt::Key_Up);
             Press(Qt::Key_Delete);
         }, 0},
        {"quantity down", [this] {
             // the line's quantity touched and 2 typed at "Enter Quantity"
             Hub().OnKeyBoardFloat = [](Currency, bool, const std::string&) { return Currency(2); };
             const QRect cell = Grid().visualRect(Grid().model()->index(0, 4));
             QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, cell.center());
         }, 2},
        {"park, recall and cancel", [this] {
             yesNoAnswer = false;
             Press(Qt::Key_F11);
             ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
             Press(Qt::Key_F11);
             ASSERT_EQ(Sale().ItemCount(), 1) << ::testing::PrintToString(messages);
             codes = {"1"};
             yesNoAnswer = true;
             Press(Qt::Key_F2);
         }, 0},
    };
    for (const TKind& k : kinds)
        for (const TAction& a : actions) {
            SCOPED_TRACE(std::string(k.Name) + ", " + a.Name);
            Request({"PEER", "SET", "COUNTDOWN", "100", k.Code, "=", "10.000", "Item " + std::string(k.Code), "2"});
            if (k.Summary) ZelMenu()->RefreshCountDown();
            codes = {"2"};   // Sam, when the cancel left the terminal without a clerk
            SellSome("3", k.Code);
            codes.clear();
            ASSERT_EQ(Sale().ItemCount(), 1) << ::testing::PrintToString(messages) << " " << Message();
            EXPECT_EQ(Sale().Line(1).QTY, Currency(3));
            EXPECT_EQ(Left(k.Code), k.Counted ? "7.000" : "10.000");
            a.Run();
            ASSERT_EQ(Sale().ItemCount(), a.Kept ? 1 : 0) << ::testing::PrintToString(messages);
            if (a.Kept) EXPECT_EQ(Sale().Line(1).QTY, Currency(a.Kept)) << ::testing::PrintToString(messages);
            const int held = k.Counted ? a.Kept : 0;
            EXPECT_EQ(Left(k.Code), Currency(10 - held).ToString(3));
            // the next case starts with an empty sale
            if (Sale().ItemCount() > 0) {
                codes = {"1"};
                yesNoAnswer = true;
                Press(Qt::Key_F2);
            }
            ASSERT_EQ(Sale().ItemCount(), 0);
            EXPECT_EQ(Left(k.Code), "10.000");
            codes.clear();
            messages.clear();
            if (HasFailure()) return;
        }
}

// Linked lines hold what the count-down granted them across a park and recall, a part as
// well as the whole, and give it back to the item they took from. Items 4 and 5 are
// linked to item 3 (one of 3 per unit); the store server hands out what it has left.
// Worked by hand: 3 starts at 4; 3 of item 5 take 3 (1 left); 2 of item 4 ask 2 and get
// the last 1 (0 left); the park keeps both holds (0); another terminal refunds 2 and sells
// 1 (1); the recall brings the holds back, and the cancel gives back 3 + 1: 5, as without
// the park (4 - 3 - 1 + 2 - 1 + 3 + 1). Deleting item 4's line first gives back its 1
// (2), the cancel then 3 (5).
TEST_F(CountDownGiveBack, LinkedLinesGiveBackWhatTheyHoldAfterParkAndRecall) {
    Open(true, true, [this] {
        SetItems({{"3", {{"COUNTDOWN", "T"}}}, {"4", {{"LINK_PLU", "3"}}}, {"5", {{"LINK_PLU", "3"}}}});
    });
    Hub().OnKeyBoardText = [](const std::string&, int, const std::string&, bool) { return std::string("PARKED"); };
    Request({"PEER", "SET", "COUNTDOWN", "GRANTS", "=", "PART"});
    struct TCase {
        const char* Name;
        std::function<void()> BeforeCancel;
        const char* AfterIt;
    };
    const TCase cases[] = {
        {"cancel", [] {}, "1.000"},
        {"delete the linked line, then cancel", [this] {
             codes = {"1", "1"};
             yesNoAnswer = true;
             Press(Qt::Key_Up);
             Press(Qt::Key_Delete);
             ASSERT_EQ(Sale().ItemCount(), 1) << ::testing::PrintToString(messages);
         }, "2.000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Request({"PEER", "SET", "COUNTDOWN", "100", "3", "=", "4.000", "Item 3", "2"});
        codes = {"2"};
        SellSome("3", "5");
        EXPECT_EQ(Left("3"), "1.000");
        SellSome("2", "4");
        ASSERT_EQ(Sale().ItemCount(), 2) << ::testing::PrintToString(messages) << " " << Message();
        EXPECT_EQ(Sale().Line(2).QTY, Currency(2));
        EXPECT_EQ(Left("3"), "0.000");
        codes.clear();
        yesNoAnswer = false;
        Press(Qt::Key_F11);
        ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
        EXPECT_EQ(Left("3"), "0.000");
        // the other terminal: a refund of 2, then a sale of 1
        EXPECT_NE(Request({"STORE", "100", "COUNTDOWN", "REDUCEBY", "3", "-2.000"}), "");
        EXPECT_NE(Request({"STORE", "100", "COUNTDOWN", "REDUCEBY", "3", "1.000"}), "");
        EXPECT_EQ(Left("3"), "1.000");
        Press(Qt::Key_F11);
        ASSERT_EQ(Sale().ItemCount(), 2) << ::testing::PrintToString(messages);
        EXPECT_EQ(Left("3"), "1.000");
        c.BeforeCancel();
        EXPECT_EQ(Left("3"), c.AfterIt);
        codes = {"1"};
        yesNoAnswer = true;
        Press(Qt::Key_F2);
        ASSERT_EQ(Sale().ItemCount(), 0);
        EXPECT_EQ(Left("3"), "5.000");
        codes.clear();
        messages.clear();
        if (HasFailure()) return;
    }
}

// A line rung in refund mode brings its item back to the count-down, as a sale's line
// takes it off, and cancelling the refund takes it again. Item 3 starts at 10: the refund
// of 1 makes 11; another terminal sells 2 meanwhile (9); the cancel leaves 8.
TEST_F(CountDownGiveBack, ARefundBringsTheItemBackAndItsCancelTakesItAgain) {
    Open(true, true, [this] { SetItems({{"3", {{"COUNTDOWN", "T"}}}}); });
    Request({"PEER", "SET", "COUNTDOWN", "100", "3", "=", "10.000", "Item 3", "2"});
    RefundMode();
    if (HasFatalFailure()) return;
    SellSome("1", "3");
    ASSERT_EQ(Sale().ItemCount(), 1) << ::testing::PrintToString(messages) << " " << Message();
    EXPECT_EQ(Sale().Line(1).QTY, Currency(-1));
    EXPECT_EQ(Left("3"), "11.000");
    // the other terminal's sale of 2
    EXPECT_NE(Request({"STORE", "100", "COUNTDOWN", "REDUCEBY", "3", "2.000"}), "");
    EXPECT_EQ(Left("3"), "9.000");
    yesNoAnswer = true;
    Press(Qt::Key_F2);
    ASSERT_EQ(Sale().ItemCount(), 0);
    EXPECT_EQ(Left("3"), "8.000");
}

}  // namespace
