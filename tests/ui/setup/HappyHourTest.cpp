// The happy hour page, docked in the navigator of a terminal started through the
// program's wiring on an mkstore store whose HAP_HOUR also holds another store's row;
// what it writes is read back by dbfread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "../accounts/DropElsewhere.h"
#include "SetupFixture.h"
#include "../sale/HeadlessSale.h"
#include "common/Clock.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "ui/setup/HappyHour.h"

using namespace setuptest;
using namespace headless;

namespace {
// dbfread gives 0, False and blanks alike as "".
const char* const kFields = "STORENUM,CATEGORY,ACTIVE,DAYS,START,END,PRICE,MAINMENU,DISC_NO,DISC_DOL,CONTINUE";
const std::string kOther = "STORENUM=200|CATEGORY=Other Store|ACTIVE=True|DAYS=1111111|START=1600|END=1800|PRICE=4|"
                           "MAINMENU=9|DISC_NO=3|DISC_DOL=1.5|CONTINUE=True";
} // namespace

struct HappyHours : SetupFixture {
    std::string answer;
    TfHappyHour* Open() {
        Start();
        const std::string t = Table();
        AppendRow(t, {{"STORENUM", "200"}, {"CATEGORY", "Other Store"}, {"ACTIVE", "T"}, {"DAYS", "1111111"},
                      {"START", "1600"}, {"END", "1800"}, {"PRICE", "4"}, {"MAINMENU", "9"}, {"DISC_NO", "3"},
                      {"DISC_DOL", "1.50"}, {"CONTINUE", "T"}});
        AppendRow(t, {{"STORENUM", "100"}, {"CATEGORY", "Brunch"}, {"ACTIVE", "T"}, {"DAYS", "10"}, {"START", "0930"},
                      {"END", "1100"}, {"PRICE", "3"}, {"MAINMENU", ""}, {"DISC_NO", "2"}, {"DISC_DOL", "0"},
                      {"CONTINUE", "F"}});
        Hub().OnKeyBoardText = [this](const std::string&, int len, const std::string&, bool) {
            EXPECT_EQ(len, 20);
            return answer;
        };
        return OpenEntry<TfHappyHour>("Happy Hour");
    }
    std::string Table() { return JoinPath(data, "HAP_HOUR.DBF"); }
    std::vector<std::string> Rows() { return ReadRows(Table(), kFields); }
    std::string Ours() {
        auto r = Rows();
        EXPECT_EQ(r.at(0), kOther);   // the other store's row is never touched
        return r.size() > 1 ? r[1] : std::string();
    }
    static std::string Days(TfHappyHour* p) {
        std::string d;
        for (QCheckBox* c : p->Day) d += c->isChecked() ? '1' : '0';
        return d;
    }
};

TEST_F(HappyHours, ShowsThisStoresRowsAndEveryChangeIsSavedAtOnce) {
    TfHappyHour* p = Open();
    ASSERT_EQ(p->ID_Category->count(), 1);
    EXPECT_EQ(p->ID_Category->item(0)->text(), "Brunch");
    EXPECT_FALSE(p->btnDone->isVisible());
    EXPECT_EQ(Days(p), "1011111");   // "10" padded with "1"
    EXPECT_EQ(p->StartHour->value(), 9);
    EXPECT_EQ(p->StartMin->value(), 30);
    EXPECT_EQ(p->EndHour->value(), 11);
    EXPECT_EQ(p->PriceLevel->value(), 3);
    EXPECT_EQ(p->cbDiscount->currentIndex(), 2);
    EXPECT_EQ(p->cbDiscount->itemText(0), "(none)");
    EXPECT_EQ(p->cbDiscount->count(), 11);
    EXPECT_EQ(p->cbMenu->currentText(), "No Menu Change");
    EXPECT_EQ(p->eDiscDol->text(), "$0.00");

    // The multiplier also writes the row shown: DAYS is stored padded.
    p->cbPointsX->setCurrentIndex(2);
    EXPECT_EQ(Ours(), "STORENUM=100|CATEGORY=Brunch|ACTIVE=True|DAYS=1011111|START=0930|END=1100|PRICE=3|"
                      "MAINMENU=|DISC_NO=2|DISC_DOL=|CONTINUE=");
    for (QCheckBox* d : p->Day)
        if (d->isChecked()) d->click();
    p->EndHour->setValue(13);
    p->EndMin->setValue(5);
    p->PriceLevel->setValue(6);
    p->cbDiscount->setCurrentIndex(0);
    p->eDiscDol->setText("$2.50");
    emit p->eDiscDol->editingFinished();
    p->cbContinue->click();
    EXPECT_EQ(Ours(), "STORENUM=100|CATEGORY=Brunch|ACTIVE=True|DAYS=0000000|START=0930|END=1305|PRICE=6|"
                      "MAINMENU=|DISC_NO=|DISC_DOL=2.5|CONTINUE=True");

    // Unticking Active saves at once and disables the details; the row stays.
    p->cbActive->click();
    EXPECT_FALSE(p->PriceLevel->isEnabled());
    EXPECT_FALSE(p->Day[0]->isEnabled());
    EXPECT_NE(Ours().find("ACTIVE=|"), std::string::npos);
    nav->ClosePage();
    EXPECT_EQ(Stored("FreqShop:PointsHappyX"), "2");
    EXPECT_FALSE(DM->tHappyHour.Active());
}

// The money pad's third decimal is refused by the amount's label and the row keeps its
// amount; a whole amount is written.
TEST_F(HappyHours, ThePadsAmountIsRefusedNeverRounded) {
    TfHappyHour* p = Open();
    p->Links.TouchScreen = [] { return true; };
    std::string pad = "2.555";
    Hub().OnKeyBoardMoney = [&](Currency, const std::string&) { return Currency::Parse(pad); };
    auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), p->eDiscDol->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p->eDiscDol, &press);
    };
    const std::vector<std::string> before = Rows();
    click();
    EXPECT_EQ(p->eDiscDol->text(), "2.555");
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("takes at most 2 decimals"), std::string::npos) << messages.back();
    EXPECT_EQ(Rows(), before);
    pad = "2.5";
    click();
    EXPECT_EQ(p->eDiscDol->text(), "$2.50");
    EXPECT_NE(Ours().find("DISC_DOL=2.5|"), std::string::npos) << Ours();
}

TEST_F(HappyHours, ANewRowWithNoNameIsLunchHourAndARenameIsKeptAtClose) {
    TfHappyHour* p = Open();
    answer = "";
    p->NavButton("Insert")->click();
    ASSERT_EQ(p->ID_Category->count(), 2);
    EXPECT_EQ(p->ID_Category->currentItem()->text(), "Lunch Hour");
    EXPECT_EQ(Days(p), "1111111");
    EXPECT_EQ(p->PriceLevel->value(), 2);
    EXPECT_TRUE(p->cbActive->isChecked());
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], "STORENUM=100|CATEGORY=Lunch Hour|ACTIVE=True|DAYS=1111111|START=1130|END=1330|PRICE=2|"
                       "MAINMENU=|DISC_NO=|DISC_DOL=|CONTINUE=");

    // A rename is posted with the next change, or when the page closes.
    answer = "Early Bird";
    p->Rename(0);
    EXPECT_EQ(p->ID_Category->item(0)->text(), "Early Bird");
    nav->setGeometry(0, 0, 1024, 768);
    SavePicture(nav, "happy-hours.png");
    nav->OpenPage("Close Setup");
    rows = Rows();
    EXPECT_EQ(rows.at(0), kOther);
    EXPECT_NE(rows.at(1).find("CATEGORY=Early Bird"), std::string::npos);
}

TEST_F(HappyHours, WithoutTheTerminalsMenusAStoredMenuIsLeftAlone) {
    Start();
    TPosMenu* was = Menu;
    Menu = nullptr;
    AppendRow(Table(), {{"STORENUM", "100"}, {"CATEGORY", "Dinner"}, {"ACTIVE", "T"}, {"DAYS", "1111111"},
                        {"START", "1800"}, {"END", "2000"}, {"PRICE", "2"}, {"MAINMENU", "7"}});
    auto* p = OpenEntry<TfHappyHour>("Happy Hour");
    EXPECT_EQ(p->cbMenu->count(), 1);
    p->PriceLevel->setValue(5);
    nav->ClosePage();
    Menu = was;
    EXPECT_EQ(ReadRows(Table(), "MAINMENU,PRICE"), std::vector<std::string>{"MAINMENU=7|PRICE=5"});
}

// The store server answers the happy hour from this store's rows (storepeer --data): a
// Lunch Hour added here, 11:30 to 13:30 at level 2 on every day, prices a Flat White
// (4.50 at level 1, 3.50 at level 2) sold at 12:00 at 3.50, and one sold at 14:00 at 4.50.
TEST_F(HappyHours, AHappyHourAddedHerePricesTheNextSale) {
    peerArgs = {"--data", data, "--today", "20261214"};
    Start();
    Hub().OnKeyBoardText = [](const std::string&, int, const std::string&, bool) { return std::string(); };
    auto* p = OpenEntry<TfHappyHour>("Happy Hour");
    p->NavButton("Insert")->click();
    nav->ClosePage();
    EXPECT_EQ(Rows(), std::vector<std::string>{"STORENUM=100|CATEGORY=Lunch Hour|ACTIVE=True|DAYS=1111111|START=1130|"
                                               "END=1330|PRICE=2|MAINMENU=|DISC_NO=|DISC_DOL=|CONTINUE="});
    SetItem("1", {{"PRICE2", "3.50"}});
    struct {
        int hour, minute;
        const char* total;
    } cases[] = {{12, 0, "3.50"}, {14, 0, "4.50"}, {11, 29, "4.50"}, {13, 30, "4.50"}};
    for (const auto& c : cases) {
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, c.hour, c.minute));
        THeadlessSale sale;
        sale.NewSale();
        EXPECT_EQ(sale.SellOne("1"), C(c.total)) << c.hour << ":" << c.minute;
        sale.main->ResetForNewSale();
    }
    TClock::UseRealClock();
}

// Another terminal adds Dinner, then packs the table without the other store's row while
// Brunch is shown, so that Dinner now sits at Brunch's record: a day ticked, Active
// unticked, a rename or the Delete button is told in words and changes no row; the page can
// be left.
TEST_F(HappyHours, ARowMovedByAPackElsewhereIsNeitherWrittenOverNorDeleted) {
    Open();
    nav->OpenPage("$ Modifiers");
    const std::string start = postest::ReadFile(Table());
    const std::string gone = ": the record was removed at another terminal meanwhile. Nothing was changed.";
    const char* const actions[] = {"day", "active", "rename", "Delete"};
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        postest::WriteFile(Table(), start);
        TfHappyHour* p = OpenEntry<TfHappyHour>("Happy Hour");
        ASSERT_EQ(p->ID_Category->count(), 1);
        ASSERT_EQ(p->ID_Category->item(0)->text(), "Brunch");
        AppendRow(Table(), {{"STORENUM", "100"}, {"CATEGORY", "Dinner"}, {"ACTIVE", "T"}, {"DAYS", "1111111"},
                            {"START", "1800"}, {"END", "2000"}, {"PRICE", "2"}});
        auto run = postest::RunProgram({"/usr/bin/python3", "-c", accountstest::kDropElsewhere, Table(), "pack", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const std::vector<std::string> left = Rows();
        ASSERT_EQ(left.size(), 2u);
        messages.clear();
        answer = "Supper";
        const std::string a = action;
        if (a == "day") QTest::mouseClick(p->Day[1], Qt::LeftButton, {}, QPoint(6, p->Day[1]->height() / 2));
        else if (a == "active") QTest::mouseClick(p->cbActive, Qt::LeftButton, {}, QPoint(6, p->cbActive->height() / 2));
        else if (a == "rename")
            QTest::mouseClick(p->ID_Category->viewport(), Qt::LeftButton, {},
                              p->ID_Category->visualItemRect(p->ID_Category->item(0)).center());
        else QTest::mouseClick(p->NavButton(action), Qt::LeftButton);
        nav->OpenPage("$ Modifiers");
        EXPECT_EQ(nav->CurrentEntry(), "$ Modifiers");
        EXPECT_EQ(messages, std::vector<std::string>{std::string("POS: The happy hour could not be ") +
                                                     (a == "Delete" ? "changed" : "saved") + gone});
        EXPECT_EQ(Rows(), left);
    }
}
