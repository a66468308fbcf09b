// The tip, covers and seat dialogs on a started terminal, their numbers typed on the real
// on-screen keyboard.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "bpl/settings/ZelIni.h"
#include "bpl/tender/ZelTenderServices.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/KeyboardDriver.h"
#include "ui/shell/TerminalFixture.h"
#include "ui/shell/UiDriver.h"
#include "ui/tender/Covers.h"
#include "ui/tender/SeatForm.h"
#include "ui/tender/TenderButtons.h"
#include "ui/tender/Tip.h"
#include "TestValues.h"
#include "ScreenPicture.h"

namespace {

using uitest::WhenModal;
using uitest::WhenShown;

struct TenderDialogs : TTerminalFixture {
    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal());
        ASSERT_NE(fKeyBoard, nullptr);
    }
    // The next time the keyboard shows: these keys, then the accept key.
    void Keyboard(std::vector<const char*> keys, const char* accept = "btnAccept") {
        WhenShown(fKeyBoard, [keys, accept] {
            for (const char* k : keys) fKeyBoard->key(k)->click();
            fKeyBoard->key(accept)->click();
        });
    }
};

TEST_F(TenderDialogs, TipByPercentRoundUpAndAmount) {
    TfTip tip;
    WhenModal([&](QWidget* w) {
        ASSERT_EQ(w, &tip);
        EXPECT_EQ(tip.ID_SaleTotal->text(), "$20.00");
        Keyboard({"btn1", "btn5"});
        tip.CM_Percentage->click();
        EXPECT_EQ(tip.ID_CurrentTip->text(), "$3.00");
        Picture(&tip, "tip-dialog.png");
        tip.CM_Done->click();
    });
    EXPECT_EQ(tip.AskTip(C("20.00"), Currency()), C("3"));

    // Rounding up to 18.00 would make the tip negative: asked again, then 25.00.
    TfTip round;
    int asked = 0;
    WhenModal([&](QWidget*) {
        WhenShown(fKeyBoard, [&] {
            ++asked;
            fKeyBoard->key("btn1")->click();
            fKeyBoard->key("btn8")->click();
            fKeyBoard->key("btnAccept")->click();
            WhenShown(fKeyBoard, [&] {
                ++asked;
                for (const char* k : {"btn2", "btn5", "btnAccept"}) fKeyBoard->key(k)->click();
            });
        });
        round.CM_RoundUp->click();
        EXPECT_EQ(round.ID_CurrentTip->text(), "$5.00");
        EXPECT_EQ(round.ID_SaleTotal->text(), "$25.00");
        round.close();   // closed without "Done": the tip shown still counts
    });
    EXPECT_EQ(round.AskTip(C("20.00"), Currency()), C("5"));
    EXPECT_EQ(asked, 2);

    TfTip amount;
    WhenModal([&](QWidget*) {
        Keyboard({"btn4"});
        amount.CM_Amount->click();
        amount.CM_Done->click();
    });
    // The amount due includes the current tip of 2.00: the sale is 18.00.
    EXPECT_EQ(amount.AskTip(C("20.00"), C("2")), C("4"));
    EXPECT_EQ(amount.ID_SaleTotal->text(), "$22.00");
}

// A tip typed past the cent on the pad is refused by its label and asked again at what was
// typed, never rounded into the sale: the sale is 20.00, the second answer is kept. Leaving
// the pad after a refusal keeps the tip as it was.
TEST_F(TenderDialogs, ATipPastTheCentIsAskedAgain) {
    struct TCase {
        const char* button;
        std::vector<const char*> first, second;   // second empty: the pad is left
        const char* said;
        std::vector<std::string> shown;   // the pad's text each time it opened
        const char* tip;
    };
    for (const TCase& c :
         {TCase{"CM_Amount", {"btn1", "btn2", "CM_DecPt", "btn3", "btn4", "btn5"}, {"btn4"},
                "Sorry: Tip Amount takes at most 2 decimals", {"$0.00", "$12.345"}, "4"},
          TCase{"CM_RoundUp", {"btn2", "btn2", "CM_DecPt", "btn0", "btn0", "btn5"}, {"btn2", "btn5"},
                "Sorry: The round-up total takes at most 2 decimals", {"$20.00", "$22.005"}, "5"},
          TCase{"CM_Amount", {"btn1", "CM_DecPt", "btn2", "btn3", "btn4"}, {},
                "Sorry: Tip Amount takes at most 2 decimals", {"$0.00", "$1.234"}, "0"},
          // a round-up below the sale is said against the sale, the pad opening at what was typed
          TCase{"CM_RoundUp", {"btn1", "btn5"}, {"btn2", "btn1"},
                "Sorry: The round-up total cannot be less than the sale ($20.00)", {"$20.00", "$15.00"}, "1"}}) {
        SCOPED_TRACE(c.button);
        messages.clear();
        TfTip tip;
        std::vector<std::string> shown;
        auto leave = [&] {
            shown.push_back(fKeyBoard->activeEdit()->text().toStdString());
            QTest::keyClick(fKeyBoard->activeEdit(), Qt::Key_Escape);
        };
        WhenModal([&](QWidget*) {
            WhenShown(fKeyBoard, [&] {
                shown.push_back(fKeyBoard->activeEdit()->text().toStdString());
                for (const char* k : c.first) fKeyBoard->key(k)->click();
                fKeyBoard->key("btnAccept")->click();
                WhenShown(fKeyBoard, [&] {
                    if (c.second.empty()) return leave();
                    shown.push_back(fKeyBoard->activeEdit()->text().toStdString());
                    for (const char* k : c.second) fKeyBoard->key(k)->click();
                    fKeyBoard->key("btnAccept")->click();
                });
            });
            tip.findChild<QPushButton*>(c.button)->click();
            tip.CM_Done->click();
        });
        EXPECT_EQ(tip.AskTip(C("20.00"), Currency()), C(c.tip));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(messages, std::vector<std::string>{c.said});
    }
}

TEST_F(TenderDialogs, TipPercentRoundsOnceToTheCent) {
    EXPECT_EQ(TipOfPercent(C("20"), C("15")), C("3"));
    EXPECT_EQ(TipOfPercent(C("0.33"), C("1.5")), C("0"));      // 0.00495: under half a cent
    EXPECT_EQ(TipOfPercent(C("0.67"), C("7.5")), C("0.05"));   // 0.05025
    EXPECT_EQ(TipOfPercent(C("10.10"), C("5")), C("0.51"));    // 0.505: halves away from zero
}

TEST_F(TenderDialogs, CoversCountCheckedAndNumberButtons) {
    TfCovers covers;
    WhenModal([&](QWidget*) {
        EXPECT_EQ(covers.ID_Covers->text(), "2");
        covers.CM_Up->Click();
        EXPECT_EQ(covers.ID_Covers->text(), "3");
        covers.ID_Covers->setText("abc");
        covers.CM_Done->click();
        EXPECT_TRUE(covers.isVisible());
        EXPECT_EQ(covers.ID_Covers->text(), "0");
        covers.CM_Down->Click();
        EXPECT_EQ(covers.ID_Covers->text(), "0");
        covers.ID_Covers->setText("5");
        Picture(&covers, "covers-dialog.png");
        covers.CM_Done->click();
    });
    EXPECT_EQ(covers.AskCovers(2), 5);

    TfCovers quick;
    WhenModal([&](QWidget*) { quick.RepeatButton[6]->Click(); });
    EXPECT_EQ(quick.AskCovers(0), 7);
}

TEST_F(TenderDialogs, TablePickerGeometryKeypadAndCancel) {
    Ini->WriteInteger("Options", "FlagsX", 12);
    Ini->WriteInteger("Options", "FlagsY", 4);
    std::string flag;
    WhenModal([&](QWidget* w) {
        auto* picker = qobject_cast<TfSeat*>(w);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->size(), QSize(641, 348));
        ASSERT_EQ(picker->Seats.size(), 48u);
        EXPECT_EQ(picker->Seats[13]->text(), "14");
        EXPECT_EQ(picker->Seats[13]->geometry(), QRect(15 + 51 * 1, 47 + 55 * 1, 40, 40));
        EXPECT_EQ(picker->lCaption->text(), "Select table Flag");
        Picture(picker, "seat-picker.png");
        picker->Seats[47]->click();
    });
    SelectTable(flag);
    EXPECT_EQ(flag, "48");

    // The keypad keeps three characters; Cancel gives "-".
    WhenModal([&](QWidget* w) {
        Keyboard({"btn1", "btn2", "btn3", "btn4", "btn5"});
        static_cast<TfSeat*>(w)->SB_Keypad->click();
    });
    EXPECT_EQ(SelectSeat(), "123");
    WhenModal([&](QWidget* w) { static_cast<TfSeat*>(w)->SB_None->click(); });
    EXPECT_EQ(SelectSeat(), "-");
    EXPECT_EQ(SeatFromNumber(-5), "0");

    // The start menu's table-flag event asks the same picker.
    WhenModal([&](QWidget* w) { static_cast<TfSeat*>(w)->Seats[1]->click(); });
    EXPECT_EQ(Hub().OnGetTableFlag(), "2");
}

TEST_F(TenderDialogs, TableNamesAskedWhenTheFlagModeIs3) {
    Ini->WriteInteger("Reg", "Industry", 1);
    Ini->WriteInteger("Area." + Hub().AreaName, "TableFlags", 3);
    Ini->Reload();
    bool stayed = false;
    WhenShown(fKeyBoard, [&] {
        fKeyBoard->key("btnOK")->click();   // empty: refused
        stayed = fKeyBoard->isVisible();
        fKeyBoard->key("btnT")->click();
        fKeyBoard->key("btnNum7")->click();
        fKeyBoard->key("btnOK")->click();
    });
    std::string flag;
    SelectTable(flag);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(flag, "T7");
    EXPECT_FALSE(fKeyBoard->RequireText);
}

// A table name is the sale's id in the journal (SALE_ID C10): the keyboard takes its width,
// and a name the field cannot hold is refused by its box and asked again at what was typed.
TEST_F(TenderDialogs, ATableNameIsHeldToTheSalesIdField) {
    Ini->WriteInteger("Reg", "Industry", 1);
    Ini->WriteInteger("Area." + Hub().AreaName, "TableFlags", 3);
    Ini->Reload();
    std::vector<uitest::TKeyboardShowing> shown;
    const QString refused = QString("T") + QChar(0xA6) + "7";
    uitest::AnswerKeyboard(refused, &shown, "", [&] { uitest::AnswerKeyboard("T7", &shown, "table-flag-refused.png"); });
    messages.clear();
    std::string flag;
    SelectTable(flag);
    EXPECT_EQ(flag, "T7");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Width, 10);
    EXPECT_EQ(shown[1].Text, "T\xA6" "7");
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Table Flag cannot hold the character '\xA6'"});
}

} // namespace
