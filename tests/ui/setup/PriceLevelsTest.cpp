// The price level names page, docked in the navigator of a terminal started through the
// program's wiring; the settings are read back by dbfread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>

#include "SetupFixture.h"
#include "bpl/settings/ZelIni.h"
#include "ui/setup/PriceLevelSetup.h"

using namespace setuptest;

// Open starts the terminal only while Ini is null, so a test can call Start itself and write
// settings before the page reads them, and a second Open reuses the running terminal.
struct PriceLevels : SetupFixture {
    TfPriceLevelSetup* Open() {
        if (!Ini) Start();
        return OpenEntry<TfPriceLevelSetup>("Price Levels");
    }
};

TEST_F(PriceLevels, NamesAndAlwaysAskAreSavedWhenThePageCloses) {
    Start();
    // The first argument is the level and 192 the setting of the names: level 2 comes back below
    // as Name(2) on the page and as PriceLevel:Name2 in the store.
    Ini->WriteIndexedStringSetting(2, 192, "Staff");
    Ini->WriteIndexedStringSetting(3, 192, "Wholesale");
    TfPriceLevelSetup* p = Open();
    EXPECT_EQ(p->Name(2)->text(), "Staff");
    EXPECT_FALSE(p->cbAlwaysAsk->isChecked());
    p->Name(1)->setText("Retail");
    p->Name(2)->clear();
    Tick(p, "cbAlwaysAsk", true);
    // Nothing is written before the page closes.
    EXPECT_EQ(Stored("PriceLevel:Name1"), "");
    EXPECT_EQ(Stored("PriceLevel:AlwaysAsk"), "");
    nav->OpenPage("Close Setup");
    auto s = ReadSettings(StoreTable());
    EXPECT_EQ(s["PriceLevel:Name1"], "Retail");
    // The count has to come before the lookup, since s[...] gives an empty string for a missing
    // key too and would pass for a name never written.
    EXPECT_TRUE(s.count("PriceLevel:Name2"));
    EXPECT_EQ(s["PriceLevel:Name2"], "");   // a cleared name is written empty
    // Level 3 was not edited on the page, so closing must leave its name as it was.
    EXPECT_EQ(s["PriceLevel:Name3"], "Wholesale");
    EXPECT_EQ(s["PriceLevel:AlwaysAsk"], "1");
    EXPECT_TRUE(Ini->ReadBoolSetting(196));

    // And back: the page shows what was saved, and unticking round-trips.
    nav = nullptr;
    p = Open();
    EXPECT_EQ(p->Name(1)->text(), "Retail");
    EXPECT_TRUE(p->cbAlwaysAsk->isChecked());
    Tick(p, "cbAlwaysAsk", false);
    nav->ClosePage();
    EXPECT_EQ(Stored("PriceLevel:AlwaysAsk"), "0");
}

TEST_F(PriceLevels, AFortyFirstCharacterCannotBeTyped) {
    TfPriceLevelSetup* p = Open();
    QLineEdit* e = p->Name(4);
    // Of the 45 key presses the last five must be dropped, leaving 40 characters both in the box
    // and in the store.
    for (int i = 0; i < 45; ++i) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(e, &key);
    }
    EXPECT_EQ(e->text().size(), 40);
    nav->ClosePage();
    EXPECT_EQ(Stored("PriceLevel:Name4"), std::string(40, 'x'));
}

TEST_F(PriceLevels, TouchScreenClickPromptsWithTheNameAndItsLength) {
    TfPriceLevelSetup* p = Open();
    int asked = 0;
    // The answer is built on the text passed in, so a final "Happy" also proves that the prompt
    // was given the empty box's text.
    Hub().OnKeyBoardText = [&](const std::string& in, int len, const std::string& title, bool) {
        ++asked;
        EXPECT_EQ(title, "Enter String");
        EXPECT_EQ(len, 40);
        return in + "Happy";
    };
    auto click = [&](QWidget* w) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    // The page asks this link at the click, so one open page serves both cases.
    p->Links.TouchScreen = [] { return false; };
    click(p->Name(5));
    EXPECT_EQ(asked, 0);
    p->Links.TouchScreen = [] { return true; };
    click(p->Name(5));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(p->Name(5)->text(), "Happy");
    nav->setGeometry(0, 0, 1024, 768);
    SavePicture(nav, "price-levels.png");
}
