// The multi-part item builder on the real sales screen with mkstore's pizza (halves,
// toppings, sauces): the money of layout 1 worked by hand, the dearest half, tabs that
// follow the halves, the count check, Cancel, the item's place in the sale, and layout 2.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include "SalesScreenFixture.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/ZelIni.h"
#include "ui/sale/F_Menu.h"
#include "ui/sale/PizzaMenu.h"
#include "ui/sale/PizzaMenu2.h"
#include "ui/sale/PLUItem.h"
#include "ui/sale/PopupMenu.h"

using namespace saletest;

namespace {

struct Builder : TSalesScreen {
    void SetUp() override {
        TSalesScreen::SetUp();
        storeOptions.ChoiceMenus = true;
    }
    void TearDown() override {
        if (terminal && Ini) Ini->WriteBoolSetting(156, false);
        TSalesScreen::TearDown();
    }
    // The pizza's menu button pressed; Act runs in the builder.
    void Press(const std::function<void(TfPizzaMenu&)>& Act) {
        uitest::WhenModal([Act](QWidget* w) {
            auto* f = qobject_cast<TfPizzaMenu*>(w);
            ASSERT_NE(f, nullptr);
            Act(*f);
            if (f->isVisible()) f->reject();
        });
        // The pizza's button: an item button whose PIZZA is 2.
        TPosMenuItem item;
        item.MENU_NO = "00001";
        item.L_PLU = true;
        item.PLU_NUM = "120";
        item.PizzaNo = "2";
        fMain->PosMain().SelectMenuItem(&item);
        Refocus();
    }
    // The sales screen active again after a modal form, its grid focused.
    void Refocus() {
        EXPECT_TRUE(saletest::BackToSalesScreen()) << "the sales screen never came back";
    }
    // The line dialog's "Edit Pizza" on line n; Act runs in the builder.
    template <class Form>
    void Edit(int line, const std::function<void(Form&)>& Act) {
        uitest::WhenModal([Act](QWidget* w) {
            auto* f = qobject_cast<Form*>(w);
            ASSERT_NE(f, nullptr) << w->metaObject()->className();
            Act(*f);
            if (f->isVisible()) f->reject();
        });
        fMain->EditMultiPartItem(line, -1);
        Refocus();
    }
    static void Click(TfPizzaMenu& f, int section, int button) { f.Grid0Click(section, button - 1, 0); }
    std::vector<std::string> Qty() {
        std::vector<std::string> out;
        for (int i = 1; i <= Sale().ItemCount(); ++i) out.push_back(ShortDecimal(Sale().Line(i).QTY));
        return out;
    }
};

TEST_F(Builder, LayoutOneTwoHalvesAndAnOptionWorkedByHand) {
    Open();
    Press([](TfPizzaMenu& f) {
        EXPECT_EQ(f.windowTitle(), "Sandwich/Pizza");
        ASSERT_EQ(f.Sections.size(), 3u);
        EXPECT_EQ(f.lName[0]->text(), "Halves");
        EXPECT_EQ(f.lRep[0]->text(), "Min 1, max 2, cur 0");
        Click(f, 0, 1);   // Margherita Half 10.00
        Click(f, 0, 2);   // Supreme Half 12.00
        ASSERT_EQ(f.tabType->count(), 2);
        EXPECT_EQ(f.tabType->tabText(0), "Margherita Half");
        Click(f, 1, 1);   // Olives 2.00 on the Margherita half
        EXPECT_EQ(f.lRep[1]->text(), "Min 0, max 4, cur 1");
        EXPECT_EQ(f.Value(), Currency(1));   // 0.00 + 2.00 / 2 halves
        EXPECT_EQ(f.lTotal->text(), "$1.00");
        f.tabType->setCurrentIndex(1);
        EXPECT_EQ(f.lRep[1]->text(), "Min 0, max 4, cur 0");
        Click(f, 2, 2);   // Garlic Sauce 0.50 on the Supreme half
        EXPECT_EQ(f.Value(), Currency::Parse("1.25"));
        f.repaint();
        EXPECT_TRUE(f.grab().save(QString::fromStdString(postest::GalleryDir() + "/builder-layout1.png")));
        f.btnOK->click();
    });
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Build a Pizza", "Margherita Half", "Olives", "Supreme Half", "Garlic Sauce"}));
    EXPECT_EQ(Qty(), (std::vector<std::string>{"1", "0.5", "0.5", "0.5", "0.5"}));
    // 0 + 10.00 x 0.5 + 2.00 x 0.5 + 12.00 x 0.5 + 0.50 x 0.5
    EXPECT_NE(Total().find("12.25"), std::string::npos) << Total();
    for (int i = 2; i <= 5; ++i) EXPECT_TRUE(Sale().Line(i).IsPizzaPart()) << i;
    EXPECT_FALSE(fPopupMenu && fPopupMenu->isVisible());
}

TEST_F(Builder, DearestHalfTabsCountsAndCancel) {
    Open();
    Ini->WriteBoolSetting(156, true);   // PizzaDearest
    Press([](TfPizzaMenu& f) {
        Click(f, 0, 1);
        Click(f, 0, 2);
        Click(f, 0, 1);   // unchosen: exactly its tab goes
        ASSERT_EQ(f.tabType->count(), 1);
        EXPECT_EQ(f.tabType->tabText(0), "Supreme Half");
        Click(f, 0, 1);
        f.btnOK->click();
    });
    ASSERT_EQ(Sale().ItemCount(), 3);
    EXPECT_EQ(Sale().Line(2).UnitPrice(), Currency(12));
    EXPECT_EQ(Sale().Line(3).UnitPrice(), Currency(12));
    EXPECT_NE(Total().find("12.00"), std::string::npos) << Total();

    // No half: the count is wrong and the sale stays; Cancel on the pizza just sold removes it.
    messages.clear();
    Press([this](TfPizzaMenu& f) {
        f.btnOK->click();
        EXPECT_TRUE(Said("Sorry: Item count is wrong"));
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(Sale().ItemCount(), 4);
        codes = {"1"};   // the deletion, as any, is the manager's when the clerk may not
        f.RzBitBtn1->click();
    });
    EXPECT_EQ(Sale().ItemCount(), 3);
    // Cancel on the existing pizza keeps it.
    Edit<TfPizzaMenu>(2, [](TfPizzaMenu& f) {
        EXPECT_EQ(f.tabType->count(), 2);   // the halves come back from the lines
        f.RzBitBtn1->click();
    });
    EXPECT_EQ(Sale().ItemCount(), 3);
}

// Touching a part line of a built item opens the builder on the item; its main line opens
// the line dialog; a part line with no main line above it opens nothing.
TEST_F(Builder, TouchingAPartLineOpensTheBuilderOnItsItem) {
    Open();
    Press([](TfPizzaMenu& f) {
        Click(f, 0, 1);
        Click(f, 0, 2);
        Click(f, 1, 1);
        f.btnOK->click();
    });
    ASSERT_EQ(Sale().ItemCount(), 4);   // the pizza, two halves and the olives
    bool builder = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* f = qobject_cast<TfPizzaMenu*>(w);
        ASSERT_NE(f, nullptr) << w->metaObject()->className();
        builder = true;
        EXPECT_EQ(f->LineNo, 1);
        EXPECT_EQ(f->tabType->count(), 2);   // the halves come back from the lines
        f->RzBitBtn1->click();
    });
    fMain->SoldLineTouched(3, 3);   // the olives
    Refocus();
    EXPECT_TRUE(builder);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Build a Pizza", "Margherita Half", "Olives", "Supreme Half"}));

    bool dialog = false;
    uitest::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfPLUItem*>(w);
        ASSERT_NE(d, nullptr) << w->metaObject()->className();
        dialog = true;
        d->reject();
    });
    fMain->SoldLineTouched(3, 1);   // the pizza's own line
    Refocus();
    EXPECT_TRUE(dialog);

    // A part line left without its main line: the walk reaches the top and nothing opens.
    Sale().Line(1).SetPizzaPart(true);
    fMain->SoldLineTouched(3, 3);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Sale().ItemCount(), 4);
}

TEST_F(Builder, TheRebuiltItemKeepsItsPlaceAndAMissingPartKeepsTheItem) {
    Open();
    Sell("6");
    Press([](TfPizzaMenu& f) {
        Click(f, 0, 1);
        f.btnOK->click();
    });
    Sell("7");
    ASSERT_EQ(Descriptions(), (std::vector<std::string>{"Orange Juice", "Build a Pizza", "Margherita Half", "Lemonade"}));
    // Edited from its half's line: a second half and an option.
    Edit<TfPizzaMenu>(3, [](TfPizzaMenu& f) {
        EXPECT_EQ(f.LineNo, 2);
        ASSERT_EQ(f.tabType->count(), 1);
        Click(f, 0, 2);
        f.tabType->setCurrentIndex(1);
        Click(f, 1, 3);   // Extra Cheese on the Supreme half
        f.btnOK->click();
    });
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Orange Juice", "Build a Pizza", "Margherita Half", "Supreme Half",
                                                        "Extra Cheese", "Lemonade"}));
    // 6.00 + 5.00 + 6.00 + 1.00 + 4.00
    EXPECT_NE(Total().find("22.00"), std::string::npos) << Total();
    // A part gone from the item cache while the builder is open: told, OK refused, item kept.
    messages.clear();
    Edit<TfPizzaMenu>(2, [this](TfPizzaMenu& f) {
        DMS->ExecSQL("DELETE FROM PLU_Item WHERE trim(PLU_NUM) = '133'");
        f.tabType->setCurrentIndex(1);
        f.UpdateTotals();
        EXPECT_TRUE(Said("The item 133 is no longer in the item cache"));
        EXPECT_FALSE(f.btnOK->isEnabled());
        f.btnOK->click();
    });
    EXPECT_EQ(Sale().ItemCount(), 6);
    EXPECT_NE(Total().find("22.00"), std::string::npos) << Total();
}

TEST_F(Builder, LayoutTwoMarksButtonsInPlainSections) {
    Open();
    Sell("120");   // by code: its part menus wait as popups, the builder takes their place
    ASSERT_EQ(Sale().ItemCount(), 1);
    Edit<TfPizzaMenu2>(1, [](TfPizzaMenu2& f) {
        ASSERT_EQ(f.Sections.size(), 3u);
        EXPECT_EQ(f.Panel[0]->title(), "Halves");
        EXPECT_EQ(f.width(), 2 * 8 + 3 * 242 - 2);
        EXPECT_TRUE(fMain->PosMain().FPendingPopups.empty());
        auto pick = [&](int section, int index) {
            for (int c = 0; c < f.MenuFrame[section]->MGrid->columnCount(); ++c)
                for (int r = 0; r < f.MenuFrame[section]->MGrid->rowCount(); ++r)
                    if (f.MenuFrame[section]->CellToIndex(c, r) == index) {
                        f.MenuFrame[section]->MGrid->setCurrentCell(r, c);
                        f.MenuFrame3MGridClick(section);
                        return;
                    }
            ADD_FAILURE() << "no cell " << index;
        };
        pick(0, 2);   // Supreme Half 12.00
        pick(1, 2);   // Mushrooms 1.50
        pick(2, 1);   // BBQ Sauce
        EXPECT_EQ(f.lRep[1]->text(), "Min 0, max 4, cur 1");
        EXPECT_EQ(f.Value(), Currency::Parse("13.50"));
        f.repaint();
        EXPECT_TRUE(f.grab().save(QString::fromStdString(postest::GalleryDir() + "/builder-layout2.png")));
        f.btnOK->click();
    });
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Build a Pizza", "Supreme Half", "Mushrooms", "BBQ Sauce"}));
    EXPECT_NE(Total().find("13.50"), std::string::npos) << Total();
    EXPECT_FALSE(fPopupMenu && fPopupMenu->isVisible());
}

}  // namespace
