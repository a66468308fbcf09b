// The two touch-menu columns of the sales screen on the real terminal: mkstore's menus,
// real mouse presses on the grids (held by advancing the clock), sales through the
// controller, and the terminal's choice of main menu read back by python3-dbfread.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

#include "SalesScreenFixture.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/settings/ZelIni.h"
#include "common/Clock.h"
#include "ui/sale/F_Menu.h"
#include "ui/sale/PopupMenu.h"
#include "ui/setup/ButtonEdit.h"
#include "ui/setup/PLUEdit.h"
#include "ui/shell/BigMenu.h"

using namespace saletest;

namespace {

// Drives the two menu grids with synthetic mouse events while time stands under the test's
// control. Touch turns a code into an item index and pages until that index shows, TouchCell turns
// the index into a cell, and Mouse delivers the press and release to it. A long press takes no
// real time, because the clock is advanced between the two events.
struct MenuColumns : TSalesScreen {
    void TearDown() override {
        // Setting 112 holds the terminal's main menu and "0" means none. It is put back while the
        // settings still exist, so before the base TearDown; the guard covers a test that failed
        // before the terminal was up.
        if (terminal && LIni) LIni->WriteStringSetting(112, "0");
        TClock::UseRealClock();
        TSalesScreen::TearDown();
    }
    void Mouse(TMenuFrame* f, QEvent::Type type, QPoint p) {
        // An item view receives its mouse events on the viewport, and visualRect gives positions
        // in the viewport's coordinates.
        QWidget* vp = f->MGrid->viewport();
        // Qt's buttons state describes the moment after the event, so a release carries the left
        // button as its cause but no button as still held.
        QMouseEvent e(type, p, vp->mapToGlobal(p), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    // Presses the cell showing value, held for the given seconds.
    void TouchCell(TMenuFrame* f, int value, double hold = 0) {
        for (int c = 0; c < f->MGrid->columnCount(); ++c)
            for (int r = 0; r < f->MGrid->rowCount(); ++r)
                if (f->CellToIndex(c, r) == value) {
                    // CellToIndex takes column then row, while the model's index takes row then
                    // column.
                    const QPoint p = f->MGrid->visualRect(f->MGrid->model()->index(r, c)).center();
                    Mouse(f, QEvent::MouseButtonPress, p);
                    if (hold > 0) TClock::Advance(hold);
                    Mouse(f, QEvent::MouseButtonRelease, p);
                    // The release may have paged or reloaded the grid, so the scan must not go on
                    // over the changed cells.
                    return;
                }
        ADD_FAILURE() << "no cell shows " << value;
    }
    // Pages back to the first page and forward until the button of the code shows, then
    // presses it.
    void Touch(TMenuFrame* f, const std::string& code, double hold = 0) {
        // Index 0 is the menu's title, so a real button is found at 1 or above. Sub-menu buttons
        // are found by their menu number, such as "00003", in the same way.
        const int index = f->Items->IndexOfPLU(code);
        ASSERT_GT(index, 0) << code;
        while (f->TopIndex > 0) TouchCell(f, TMenuFrame::kPrevPage);
        // The limit of ten pages makes a button that never shows a test failure instead of an
        // endless loop.
        for (int pages = 0; pages < 10; ++pages) {
            for (int c = 0; c < f->MGrid->columnCount(); ++c)
                for (int r = 0; r < f->MGrid->rowCount(); ++r)
                    if (f->CellToIndex(c, r) == index) return TouchCell(f, index, hold);
            TouchCell(f, TMenuFrame::kNextPage);
        }
        ADD_FAILURE() << code << " not found on any page";
    }
    void SignOn(const std::string& clerk) {
        // The code has to be waiting before ChangeClerk asks for it. A failed ASSERT here leaves
        // only this helper, and the calling test runs on.
        codes = {clerk};
        fMain->ChangeClerk();
        ASSERT_EQ(Clerk->ClerkNumber(), clerk);
    }
};

TEST_F(MenuColumns, ASubMenuFillsTheSecondColumnAndItsButtonsSell) {
    Open();
    // One second column must be set before the menu is selected; it is what makes "00003" open
    // beside the main menu and not as a popup.
    Ini->SecCols.SetValue(1);
    fMain->CM_SelectMenuClick(1);
    EXPECT_EQ(fMain->ID_MenuNameLeft->text(), "Main");
    EXPECT_EQ(fMain->Menu1Items.size(), 15u);   // the title, 12 items and 2 sub-menus
    Touch(fMain->Menu1, "3");
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Latte"}));
    EXPECT_NE(Total().find("4.80"), std::string::npos) << Total();

    Touch(fMain->Menu1, "00003");
    EXPECT_EQ(fMain->SecondMenu, "00003");
    EXPECT_EQ(fMain->ID_MenuNameRight->text(), "Bakery");
    ASSERT_EQ(fMain->Menu2Items.size(), 5u);
    // A frame is columns x (gap + button width) + gap + 2 wide, here with one column.
    EXPECT_EQ(fMain->Menu2->FrameWidth, 1 * (ZelMenu()->GetSecButGap() + ZelMenu()->GetSecButWid()) + ZelMenu()->GetSecButGap() + 2);
    EXPECT_EQ(fMain->MenuPanel->width(), fMain->Menu1->FrameWidth + 4 + fMain->Menu2->FrameWidth);
    EXPECT_EQ(fMain->Menu1Items.size(), 15u);
    Touch(fMain->Menu2, "10");
    EXPECT_EQ(Sale().ItemCount(), 2);
    EXPECT_EQ(fMain->SecondMenu, "00003");
    // Touching "00003" left the main menu on a later page, and opening the sub-menu did not reset
    // it. That is why a previous-page cell is there to press.
    TouchCell(fMain->Menu1, TMenuFrame::kPrevPage);
    EXPECT_EQ(fMain->Menu1->TopIndex, 0);
    fMain->repaint();
    EXPECT_TRUE(fMain->grab().save(QString::fromStdString(postest::GalleryDir() + "/sales-screen-menus.png")));
}

TEST_F(MenuColumns, WithoutASecondColumnASubMenuButtonGoesToTheController) {
    Open();
    fMain->CM_SelectMenuClick(1);
    // With no columns the width formula leaves just gap + 2.
    EXPECT_EQ(fMain->Menu2->FrameWidth, ZelMenu()->GetSecButGap() + 2);
    messages.clear();
    Touch(fMain->Menu1, "00003");
    ASSERT_NE(fMain->PopupMenu, nullptr);
    EXPECT_TRUE(fMain->PopupMenu->isVisible());
    EXPECT_EQ(fMain->PopupMenu->ID_Name->text(), "Bakery");
    EXPECT_TRUE(fMain->Menu2Items.empty());
    EXPECT_EQ(fMain->SecondMenu, "");
}

TEST_F(MenuColumns, AManagersLongPressAsksToEditTheButton) {
    Open();
    Ini->SecCols.SetValue(1);
    fMain->CM_SelectMenuClick(1);
    SignOn("1");
    // A fixed clock moves only by Advance, so each hold is exactly the seconds given. The tests
    // place the limit between 0.7 and 0.9.
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 12, 0));
    messages.clear();
    Touch(fMain->Menu1, "3", 0.7);   // short enough: sold
    EXPECT_EQ(Sale().ItemCount(), 1);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

    yesNoAnswer = false;
    Touch(fMain->Menu1, "3", 0.9);   // the question, answered No: nothing
    EXPECT_EQ(messages, (std::vector<std::string>{"Edit Menu: ."}));
    EXPECT_EQ(Sale().ItemCount(), 1);

    // Yes: the item editor opens on the button's item.
    yesNoAnswer = true;
    messages.clear();
    std::string edited;
    // The callback is set up before the touch because the editor opens and is closed within it;
    // edited is already filled when Touch returns.
    uitest::WhenShown([] { return static_cast<QWidget*>(fPLUEdit); }, [&](QWidget*) {
        edited = fPLUEdit->CurrentCode();
        fPLUEdit->close();
    });
    Touch(fMain->Menu1, "3", 0.9);
    EXPECT_EQ(SaleTrim(edited), "3");
    EXPECT_EQ(messages, (std::vector<std::string>{"Edit Menu: ."}));
    EXPECT_EQ(Sale().ItemCount(), 1);
    EXPECT_EQ(fMain->Menu1Items.size(), 15u);   // loaded again
    // Yes on a menu button: the menu editor opens on that menu.
    messages.clear();
    bool editorShown = false;
    // The cast gives null until the active modal widget is a menu editor, so other forms do not
    // set off the callback.
    uitest::WhenShown([] { return qobject_cast<TfButtonEdit*>(QApplication::activeModalWidget()); },
                      [&](QWidget* w) {
                          editorShown = true;
                          w->close();
                      });
    Touch(fMain->Menu1, "00003", 0.9);
    EXPECT_TRUE(editorShown);
    EXPECT_EQ(messages, (std::vector<std::string>{"Edit Menu: Bakery"}));
    // The long press edited Bakery and did not also open it in the second column.
    EXPECT_TRUE(fMain->Menu2Items.empty());

    // On the second column No sells the button.
    Touch(fMain->Menu1, "00003");
    yesNoAnswer = false;
    messages.clear();
    // The same answer has another effect here: No on the main column sells nothing, but on this
    // column the count goes from 1 to 2.
    Touch(fMain->Menu2, "10", 0.9);
    EXPECT_EQ(messages, (std::vector<std::string>{"Edit?: ."}));
    EXPECT_EQ(Sale().ItemCount(), 2);

    // A clerk without the manager's right sells however long the press.
    SignOn("2");
    messages.clear();
    Touch(fMain->Menu1, "3", 0.9);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    EXPECT_EQ(Sale().ItemCount(), 3);
}

TEST_F(MenuColumns, ATouchWhileTheSectionIsHeldIsDropped) {
    Open();
    fMain->CM_SelectMenuClick(1);
    // Holding the section from outside stands for a click handler still at work. The touch is
    // dropped, not queued: after Leave, one more touch gives one item, not two.
    fMain->LockSection.Enter("TfMain.Menu1MGridClick");
    Touch(fMain->Menu1, "3");
    EXPECT_EQ(Sale().ItemCount(), 0);
    fMain->LockSection.Leave("TfMain.Menu1MGridClick");
    Touch(fMain->Menu1, "3");
    EXPECT_EQ(Sale().ItemCount(), 1);
    // Enter and Leave must balance on both paths, the dropped touch and the sold one.
    EXPECT_EQ(fMain->LockSection.Count(), 0);
}

TEST_F(MenuColumns, ChangeMenuListsTheMenusAndStoresTheChoice) {
    Open();
    // A menu 00007 in the shared table.
    TZelMenu* menu = ZelMenu();
    TPosMenuList seven;
    TPosMenuItem* title = menu->NewItem();
    title->MENU_NO = "00007";
    title->ITEM_NO = "000";
    title->Title = "Seven";
    seven.Add(title);
    TPosMenuItem* button = menu->NewItem();
    button->MENU_NO = "00007";
    button->Title = "Flat White";
    button->PLU_NUM = "1";
    button->L_PLU = true;
    seven.Add(button);
    menu->SaveMenu(seven, nullptr);
    // SaveMenu has written the rows, so the items made by NewItem are handed back to the menu
    // model here.
    menu->ReleaseItems(seven);

    // The default "0" loads no menu; the column stays empty.
    EXPECT_TRUE(fMain->Menu1Items.empty());
    EXPECT_EQ(fMain->ID_MenuNameLeft->text(), "Main Menu");
    Ini->SecCols.SetValue(1);
    fMain->CM_SelectMenuClick(1);
    Touch(fMain->Menu1, "00003");
    ASSERT_FALSE(fMain->Menu2Items.empty());

    fMain->FunctionKeyPress(13);
    TfBigMenu* big = nullptr;
    // The form is still open when FunctionKeyPress returns, so it can be looked up among the
    // visible top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<TfBigMenu*>(w); b && b->isVisible()) big = b;
    ASSERT_NE(big, nullptr);
    std::vector<std::string> rows;
    for (int i = 0; i < big->MenuList->count(); ++i) rows.push_back(big->MenuList->item(i)->text().toStdString());
    EXPECT_EQ(rows, (std::vector<std::string>{"Main", "Bar", "Bakery", "Sides", "Seven"}));
    // Rows count from 0, so 4 is "Seven", the fifth in the list.
    big->ChooseRow(4);

    EXPECT_EQ(fMain->ID_MenuNameLeft->text(), "Seven");
    EXPECT_EQ(fMain->Menu1Items.size(), 2u);
    // Choosing another main menu also empties the second column, which still showed Bakery.
    EXPECT_TRUE(fMain->Menu2Items.empty());
    EXPECT_EQ(fMain->SecondMenu, "");
    EXPECT_EQ(fMain->ID_MenuNameRight->text(), "");
    // A separate program reads the table from disk, which shows that the choice was stored and not
    // just kept in memory.
    auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                  "import dbfread,sys\n"
                                  "for r in dbfread.DBF(sys.argv[1]):\n"
                                  "    if 'MainMenu' in r['SECTION']: print(r['SECTION'].strip(), r['VALUE'].strip())\n",
                                  ResolveFileName(TerminalDir(), "TovrinL.dbf")});
    EXPECT_NE(r.out.find("00007"), std::string::npos) << r.out;
}

TEST_F(MenuColumns, TheTerminalsMainMenuIsLoadedWhenShownAndNoColumnsHideThePanel) {
    Open();
    EXPECT_TRUE(fMain->Menu1Items.empty());
    // Written after Open, so the menu can only come from ShowMenus reading the setting again.
    LIni->WriteStringSetting(112, "00002");
    fMain->ShowMenus();
    EXPECT_EQ(fMain->PosMain().FActiveMenu, "00002");
    EXPECT_EQ(fMain->ID_MenuNameLeft->text(), "Bar");
    EXPECT_EQ(fMain->Menu1Items.size(), 4u);
    EXPECT_TRUE(fMain->MenuPanel->isVisible());
    // Zero main columns hides the whole panel, not just the first grid.
    Ini->MainCols.SetValue(0);
    fMain->ShowMenus();
    EXPECT_FALSE(fMain->MenuPanel->isVisible());
}

} // namespace
