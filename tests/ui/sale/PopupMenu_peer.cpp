// The choice popup on the real sales screen: the repeat rule of a popup's MIN and MAX,
// a lone button sold without showing, the grid's columns, rows and pages, and the item
// search of "?" and "??".
#include <QLabel>
#include <QPushButton>

#include "SalesScreenFixture.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/settings/ZelIni.h"
#include "ui/sale/F_Menu.h"
#include "ui/sale/PopupMenu.h"

using namespace saletest;

namespace {

struct Popup : TSalesScreen {
    void SetUp() override {
        TSalesScreen::SetUp();
        storeOptions.ChoiceMenus = true;
    }
    // A popup menu of the items given, written to the menu table.
    void MakeMenu(const std::string& number, const std::string& title, int min, int max, const std::vector<int>& codes) {
        TPosMenuList list;
        TPosMenuItem* t = Menu->NewItem();
        t->MENU_NO = number;
        t->Title = title;
        t->MinRepeats = min;
        t->MAX = max;
        list.Add(t);
        for (int code : codes) {
            TPosMenuItem* b = Menu->NewItem();
            b->MENU_NO = number;
            b->Title = ".";
            b->Caption = "Item " + std::to_string(code);
            b->L_PLU = true;
            b->PLU_NUM = std::to_string(code);
            b->SetColours(0, 15);
            list.Add(b);
        }
        ZelMenu()->SaveMenu(list, nullptr);
        Menu->ReleaseItems(list);
    }
    TfPopupMenu& Form() { return *fMain->PopupMenu; }
    void Choose(int index) {
        const int col = (index - Form().TopIndex) / Form().Rows();
        Form().GridClick(col, index - Form().TopIndex - col * Form().Rows());
    }
    void Show(const std::string& menu) {
        ASSERT_TRUE(fMain->PosMain().QueuePopupMenu(menu));
        fMain->PosMain().ShowNextPopupMenu();
    }
};

TEST_F(Popup, MinAndMaxDecideOkAndTheRepeats) {
    Open();
    MakeMenu("00030", "Sizes", 2, 3, {101, 102, 103});
    Show("00030");
    ASSERT_TRUE(Form().isVisible());
    EXPECT_EQ(Form().ID_Name->text(), "Sizes");
    EXPECT_EQ(Form().ID_Repeats->text(), "Repeats:  Min:2  Max:3  Current:0");
    EXPECT_FALSE(Form().CM_BtnCancel->isEnabled());
    Choose(1);
    EXPECT_FALSE(Form().CM_BtnCancel->isEnabled());
    EXPECT_EQ(Form().ID_Repeats->text(), "Repeats:  Min:2  Max:3  Current:1");
    Choose(2);
    EXPECT_TRUE(Form().CM_BtnCancel->isEnabled());
    Choose(3);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Full Cream", "Skim Milk", "Soy Milk"}));
    EXPECT_TRUE(fMain->PosMain().FPendingPopups.empty());
    // OK after the least choices finishes the popup at once.
    Show("00030");
    Choose(1);
    Choose(1);
    ASSERT_TRUE(Form().CM_BtnCancel->isEnabled());
    Form().CM_BtnCancel->click();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Sale().ItemCount(), 5);
    EXPECT_TRUE(fMain->PosMain().FPendingPopups.empty());
}

TEST_F(Popup, ALoneButtonWithMinAndMaxOneSellsWithoutShowing) {
    Open();
    MakeMenu("00031", "Only", 1, 1, {103});
    Show("00031");
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Soy Milk"}));
    EXPECT_TRUE(fMain->PosMain().FPendingPopups.empty());
}

TEST_F(Popup, ColumnsRowsAndPages) {
    Open();
    std::vector<int> many;
    for (int i = 1; i <= 25; ++i) many.push_back(i);
    MakeMenu("00032", "Many", 0, 1, many);
    MakeMenu("00033", "Four", 0, 1, {101, 102, 103, 104});
    Ini->PopupCols.SetValue(2);
    Show("00032");
    EXPECT_EQ(Form().Columns(), 2);
    EXPECT_EQ(Form().Rows(), 10);
    EXPECT_TRUE(Form().CM_Next->isVisible());
    EXPECT_FALSE(Form().CM_Prev->isVisible());
    EXPECT_EQ(Form().CellIndex(1, 0), 11);   // top to bottom, then the next column
    Form().CM_Next->click();
    EXPECT_EQ(Form().TopIndex, 21);
    EXPECT_TRUE(Form().CM_Prev->isVisible());
    EXPECT_FALSE(Form().CM_Next->isVisible());
    Form().CM_Prev->click();
    EXPECT_EQ(Form().TopIndex, 1);
    Form().CM_BtnCancel->click();
    EXPECT_FALSE(Form().isVisible());

    Show("00033");
    EXPECT_EQ(Form().Columns(), 1);
    EXPECT_EQ(Form().Rows(), 5);
    EXPECT_EQ(Form().Grid->rowHeight(0), Form().Grid->height() / 10);
    EXPECT_FALSE(Form().CM_Next->isVisible());
}

TEST_F(Popup, ACoffeeAsksItsMilkThenItsExtras) {
    Open();
    Sell("3");   // Latte
    ASSERT_TRUE(Form().isVisible());
    EXPECT_EQ(Form().ID_Name->text(), "Milk");
    EXPECT_FALSE(Form().CM_BtnCancel->isEnabled());
    Form().repaint();
    fMain->repaint();
    EXPECT_TRUE(fMain->grab().save(QString::fromStdString(postest::GalleryDir() + "/popup-menu.png")));
    Choose(3);   // Soy Milk
    ASSERT_TRUE(Form().isVisible());
    EXPECT_EQ(Form().ID_Name->text(), "Extras");
    EXPECT_TRUE(Form().CM_BtnCancel->isEnabled());
    Choose(1);   // Extra Shot
    Choose(2);   // Vanilla
    Form().CM_BtnCancel->click();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Latte", "Soy Milk", "Extra Shot", "Vanilla Syrup"}));
    // 4.80 + 0.60 + 0.50 + 0.70
    EXPECT_NE(Total().find("6.60"), std::string::npos) << Total();
}

// A code typed while the choice is up is refused with a beep, never sold behind it nor
// dropped in silence; Escape leaves a choice only where it may be left.
TEST_F(Popup, KeysWhileAChoiceIsUpAreRefusedAloud) {
    Open();
    Sell("3");   // Latte
    ASSERT_TRUE(Form().isVisible());
    badBeeps = 0;
    Sell("9");   // Toast, typed over the milk
    Press(Qt::Key_Escape);
    EXPECT_EQ(badBeeps, 3);   // "9", Enter and Escape
    ASSERT_TRUE(Form().isVisible());
    EXPECT_EQ(Form().ID_Name->text(), "Milk");
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Latte"}));
    Choose(1);   // Full Cream
    ASSERT_EQ(Form().ID_Name->text(), "Extras");
    Press(Qt::Key_Escape);   // Min 0: the extras may be left
    EXPECT_FALSE(Form().isVisible());
    Sell("9");
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Latte", "Full Cream", "Toast"}));
}

TEST_F(Popup, SearchesByCaptionAndNotes) {
    Open();
    Sell("?latte");
    ASSERT_TRUE(Form().isVisible());
    EXPECT_TRUE(Form().SearchMode);
    EXPECT_EQ(Form().ID_Name->text(), "Searching for: \"latte\"");
    ASSERT_EQ(Form().Items.size(), 3u);   // the title, "Latte" and "Latte 15"
    EXPECT_EQ(Form().Items[1]->Title, "Latte");
    Form().repaint();
    fMain->repaint();
    EXPECT_TRUE(fMain->grab().save(QString::fromStdString(postest::GalleryDir() + "/item-search.png")));
    Choose(1);
    EXPECT_EQ(Descriptions().front(), "Latte");
    // The Latte's own popups follow in the same form.
    EXPECT_FALSE(Form().SearchMode);
    EXPECT_EQ(Form().ID_Name->text(), "Milk");
    while (Form().isVisible()) {
        if (!Form().CM_BtnCancel->isEnabled()) Choose(1);
        else Form().CM_BtnCancel->click();
    }

    Sell("??almonds");
    ASSERT_TRUE(Form().isVisible());
    EXPECT_EQ(Form().ID_Name->text(), "Searching Notes for: \"almonds\"");
    ASSERT_EQ(Form().Items.size(), 2u);
    EXPECT_EQ(Form().Items[1]->Title, "Almond Milk");
    EXPECT_EQ(Form().Items[1]->Detail, "Made with almonds");
    Form().CM_BtnCancel->click();
    EXPECT_FALSE(Form().isVisible());

    Sell("?no such thing");
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Message(), "No matching items found");
}

}  // namespace
