// The reason texts page, docked in the navigator of a terminal started through the
// program's wiring on an mkstore store; AUTOTEXT is read back by dbfread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

#include "SetupFixture.h"
#include "bpl/data/ZelData.h"
#include "ui/setup/MsgEditor.h"

using namespace setuptest;

struct Reasons : SetupFixture {
    std::string answer;   // what the text prompt answers
    TfMsgEditor* Open() {
        Start();
        // The lambda reads answer when the prompt fires, so a test may still change it after Open.
        Hub().OnKeyBoardText = [this](const std::string&, int, const std::string& title, bool) {
            EXPECT_EQ(title, "Enter String");
            return answer;
        };
        return OpenEntry<TfMsgEditor>("Reasons");
    }
    std::vector<std::string> Stored() { return ReadRows(JoinPath(data, "AUTOTEXT.DBF"), "CODE,REASON"); }
    static QStringList Shown(TfMsgEditor* p) {
        QStringList s;
        for (int r = 0; r < p->DBGrid1->rowCount(); ++r) s << p->DBGrid1->item(r, 0)->text();
        return s;
    }
};

TEST_F(Reasons, AReasonAddedUnderRefundIsStoredAsKindFiveAndShownOnlyThere) {
    TfMsgEditor* p = Open();
    EXPECT_EQ(Shown(p), QStringList{"Customer changed mind"});   // "Pay Out" first
    EXPECT_EQ(p->DBGrid1->verticalHeader()->defaultSectionSize(), 50);
    // The stored CODE is the tab index plus one: index 4 gives CODE=5, and the first tab's row has
    // CODE=1.
    p->TabControl1->setCurrentIndex(4);
    EXPECT_EQ(p->TabControl1->tabText(4), "Refund");
    EXPECT_TRUE(Shown(p).isEmpty());
    p->NavButton("Insert")->click();
    EXPECT_EQ(Shown(p), QStringList{"New reason"});
    answer = "Damaged in transit";
    p->EditReason(0);
    EXPECT_EQ(Shown(p), QStringList{"Damaged in transit"});
    EXPECT_EQ(Stored(), (std::vector<std::string>{"CODE=1|REASON=Customer changed mind", "CODE=5|REASON=Damaged in transit"}));
    for (int tab : {0, 1, 2, 3, 5}) {
        p->TabControl1->setCurrentIndex(tab);
        EXPECT_FALSE(Shown(p).contains("Damaged in transit")) << tab;
    }
    nav->setGeometry(0, 0, 1024, 768);
    p->TabControl1->setCurrentIndex(0);
    SavePicture(nav, "reasons.png");
    // Leaving setup must reset the shared DM: table closed, filter off, reason code back to 0.
    nav->OpenPage("Close Setup");
    EXPECT_FALSE(DM->tAutoText.Active());
    EXPECT_FALSE(DM->tAutoText.WantFiltered());
    EXPECT_EQ(DM->NewReasonCode, 0);
}

TEST_F(Reasons, EmptyingIsRefusedAndKeepsTheTextAndDeleteAsksNothing) {
    TfMsgEditor* p = Open();
    // Three blanks, not a zero-length string: text of spaces alone counts as empty.
    answer = "   ";
    p->EditReason(0);
    EXPECT_TRUE(Said("Sorry: Cannot save IsEmpty message"));
    EXPECT_EQ(Shown(p), QStringList{"Customer changed mind"});
    EXPECT_EQ(Stored(), std::vector<std::string>{"CODE=1|REASON=Customer changed mind"});

    // Drops the refusal message, so the check below sees only what the delete raises.
    messages.clear();
    p->DBGrid1->setCurrentCell(0, 0);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(p->DBGrid1, &del);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Shown(p).isEmpty());
    nav->ClosePage();
    EXPECT_TRUE(Stored().empty());
}
