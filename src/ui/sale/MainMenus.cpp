// The sales screen's touch-menu columns: the main menu in Menu1, the sub-menu chosen in it
// in Menu2, a manager's long press to edit a button, and the choice of the main menu.
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "ui/sale/F_Menu.h"
#include "ui/sale/Main.h"
#include "ui/services/AnsiText.h"
#include "ui/setup/PLUEdit.h"
#include "ui/shell/BigMenu.h"

namespace {

constexpr int kMainMenuSetting = 112;   // Store:MainMenu of the terminal
constexpr int kManagerRight = 15;
constexpr int kHoldMs = 800;             // a press this long by a manager edits the button

// Without an Ini the screen falls back to one main column and no second column.
int MainCols() { return Ini ? Ini->MainCols.GetValue() : 1; }
int SecCols() { return Ini ? Ini->SecCols.GetValue() : 0; }

// The first entry of a list carries the menu's heading rather than a button, which is why
// MenuGridClick accepts indexes from 1 upward. The empty test is needed because front() on an
// empty list is undefined.
QString FirstTitle(const TPosMenuList& List) { return List.empty() ? QString() : AnsiToQ(List.front()->Title); }

// Leaves the lock section however the action ends.
struct TSectionGuard {
    TLockSection& Section;
    const char* Name;
    ~TSectionGuard() { Section.Leave(Name); }
};

} // namespace

void TfMain::BuildMenuColumns(QWidget* Body) {
    Menu1Items.reserve(20);
    Menu2Items.reserve(20);
    Menu1 = new TMenuFrame(Body);
    Menu1->setObjectName("Menu1");
    Menu1->Kind = 1;
    // The frame points at the form's own list, so a reload of Menu1Items is seen without handing
    // it over again.
    Menu1->Items = &Menu1Items;
    Bevel1 = new QFrame(Body);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::VLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Menu2 = new TMenuFrame(Body);
    Menu2->setObjectName("Menu2");
    Menu2->Kind = 2;
    Menu2->Items = &Menu2Items;
    PopupMainMenu = new QMenu(this);
    PopupMainMenu->setObjectName("PopupMainMenu");
    for (TMenuFrame* f : {Menu1, Menu2}) {
        connect(f->MGrid, &TMenuGrid::MouseDown, this, [this, f] { MenuGridMouseDown(f); });
        connect(f->MGrid, &TMenuGrid::MouseUp, this, [this, f] { MenuGridMouseUp(f); });
    }
    connect(Menu1->MGrid, &QTableWidget::cellClicked, this, [this] { Menu1MGridClick(); });
    connect(Menu2->MGrid, &QTableWidget::cellClicked, this, [this] { Menu2MGridClick(); });
}

// FMenu1Name and FMenu2Name record what each column holds. With "00001" loaded and "00002" active,
// the old list is released, the new one loaded and its name recorded; a repeat call then finds
// them equal and skips the load. A change of Kind forgets both names and so forces a reload.
void TfMain::LoadMenus(int Kind) {
    if (Kind != FMenuKind) {
        FMenu1Name.clear();
        FMenu2Name.clear();
    }
    FMenuKind = Kind;
    if (MainCols() < -1) return;
    TZelMenu* menu = ZelMenu();
    if (!menu) return;
    const std::string active = FPosMain->FActiveMenu;
    if (FMenu1Name != active) ReleaseMenus(true, false);
    if (FMenu2Name != SecondMenu) ReleaseMenus(false, true);
    // An empty list is tried again even when the name matches, so an earlier load that brought
    // nothing does not stick.
    if (MainCols() > 0 && (FMenu1Name != active || Menu1Items.empty())) {
        Menu1->TopIndex = 0;
        menu->LoadMenu(active, Menu1Items);
        FMenu1Name = active;
        if (!Menu1Items.empty()) ID_MenuNameLeft->setText(FirstTitle(Menu1Items));
    }
    if (SecCols() > 0 && !SecondMenu.empty() && (FMenu2Name != SecondMenu || Menu2Items.empty())) {
        Menu2->TopIndex = 0;
        menu->LoadMenu(SecondMenu, Menu2Items);
        FMenu2Name = SecondMenu;
        ID_MenuNameRight->setText(FirstTitle(Menu2Items));
    }
}

void TfMain::ShowMenus() {
    if (MainCols() <= 0) {
        MenuPanel->hide();
        FormResize();
        return;
    }
    const std::string setting = LIni ? LIni->ReadStringSetting(kMainMenuSetting) : std::string();
    // Applies while Menu1 is still empty, so a menu already on screen is kept. "00012" is taken,
    // whereas "0012" is too short and ignored. SetActiveMenu has to come first because LoadMenus
    // reads the active menu.
    if (Menu1Items.empty() && setting.size() > 4) {
        FPosMain->SetActiveMenu(setting.substr(0, 5));
        MenuPanel->show();
        LoadMenus(5);
    } else {
        MenuPanel->show();
    }
    FormResize();
}

void TfMain::LayoutMenus() {
    QWidget* body = Menu1->parentWidget();
    const int height = body->height();
    for (TMenuFrame* f : {Menu1, Menu2}) {
        f->resize(f->width(), height);
        // The grids are laid out first, because the frame widths read below depend on it.
        f->LayoutGrid();
    }
    const int left = Menu1->FrameWidth, right = Menu2->FrameWidth;
    // The 4 pixels between the columns hold the 2-pixel bevel with one pixel on either side.
    // Frames of 200 and 120 make a panel of 324; with Menu2 first, the bevel sits at 121 and Menu1
    // at 124.
    if (MenuPanel->width() != left + 4 + right) {
        MenuPanel->setFixedWidth(left + 4 + right);
        // The columns take their room now, not after the next event.
        if (layout()) layout()->activate();
    }
    // A right-handed clerk has Menu1 on the outer (right) side.
    TMenuFrame* first = FMenusRight ? Menu2 : Menu1;
    TMenuFrame* second = FMenusRight ? Menu1 : Menu2;
    const int firstWidth = first->FrameWidth, secondWidth = second->FrameWidth;
    first->setGeometry(0, 0, firstWidth, height);
    Bevel1->setGeometry(firstWidth + 1, 0, 2, height);
    second->setGeometry(firstWidth + 4, 0, secondWidth, height);
    // Each heading takes its x from its own menu, so it follows when the columns swap sides; this
    // must come after the frames are placed.
    ID_MenuNameLeft->setGeometry(Menu1->x(), 0, left, 23);
    ID_MenuNameRight->setGeometry(Menu2->x(), 0, right, 23);
}

// Leaves FMenu1Name and FMenu2Name as they are, so a caller that wants a reload must clear or
// replace them itself.
void TfMain::ReleaseMenus(bool Left, bool Right) {
    TZelMenu* menu = ZelMenu();
    if (!menu) return;
    if (Left) menu->ReleaseItems(Menu1Items);
    if (Right) menu->ReleaseItems(Menu2Items);
}

void TfMain::MenuGridMouseDown(TMenuFrame* Frame) {
    Frame->MGrid->Tag = 1;
    Frame->MGrid->viewport()->update();
    // Cleared before starting, so the time counts from this press and not from an earlier one.
    HoldWatch.Clear();
    HoldWatch.Start();
}

void TfMain::MenuGridMouseUp(TMenuFrame* Frame) {
    Frame->MGrid->Tag = 0;
    Frame->MGrid->viewport()->update();
    FocusSellGrid();
    // Stopped but not cleared, because MenuGridClick reads the elapsed time to tell a hold from a
    // tap.
    HoldWatch.Stop();
}

void TfMain::SelectMenuItem(TPosMenuItem* Item) {
    // If the cell being edited cannot be taken over, the item is not selected.
    if (!TakeCellEdit()) return;
    Guard([this, Item] { FPosMain->SelectMenuItem(Item); });
}

// Returns false when the question was not answered with Yes, and true otherwise, even if no editor
// was available. Item comes from the lists released here, so callers must not use it after a true
// result.
bool TfMain::EditMenuButton(TPosMenuItem* Item, const char* Header) {
    if (!PosGlobals || !PosGlobals->MessageYesNo(Item->Title, Header)) return false;
    if (Item->L_PLU) {
        EditPLU(SaleTrim(Item->PLU_NUM), this);
    } else if (Seams.EditMenu) {
        Seams.EditMenu(SaleTrim(Item->PLU_NUM));
    } else {
        NotYet("Menu button editor");
    }
    ReleaseMenus(true, true);
    // Clearing the names makes LoadMenus read both columns again. SecondMenu is kept, so the same
    // sub-menu comes back.
    FMenu1Name.clear();
    FMenu2Name.clear();
    LoadMenus(5);
    FormResize();
    return true;
}

void TfMain::MenuGridClick(const char* Section, TMenuFrame* Frame,
                           const std::function<void(TPosMenuItem* Item, bool Held)>& Act) {
    // A click that arrives while an earlier one in this column is still being handled, for
    // instance behind a message box, is dropped.
    if (LockSection.IsLocked(Section) || SaleBusy()) {
        FocusSellGrid();
        return;
    }
    LockSection.Enter(Section);
    {
        TSectionGuard leave{LockSection, Section};
        Frame->MGridClick();
        const int index = Frame->ClickedIndex;
        // Index 0 is the heading entry, so a list of 12 accepts 1 to 11.
        if (index > 0 && index < static_cast<int>(Frame->Items->size())) {
            // A long press by a clerk without the manager right counts as an ordinary tap.
            const bool held = HoldWatch.ElapsedMs() >= kHoldMs && Clerk && Clerk->HasRight(kManagerRight);
            Act(Frame->Items->GetItem(index), held);
        }
    }
    FocusSellGrid();
}

void TfMain::Menu1MGridClick() {
    MenuGridClick("TfMain.Menu1MGridClick", Menu1, [this](TPosMenuItem* item, bool held) {
        // A held button here ends with the edit question: answering No does not sell, unlike in
        // the second column.
        if (held) {
            if (!SaleTrim(item->PLU_NUM).empty()) EditMenuButton(item, "Edit Menu");
        } else if (item->L_PLU || SecCols() <= 0) {
            SelectMenuItem(item);
        } else {
            SecondMenu = SaleTrim(item->PLU_NUM);
            Menu2->TopIndex = 0;
            ReleaseMenus(false, true);
            if (TZelMenu* menu = ZelMenu()) Guard([&] { menu->LoadMenu(SecondMenu, Menu2Items); });
            FMenu2Name = SecondMenu;
            ID_MenuNameRight->setText(FirstTitle(Menu2Items));
            LayoutMenus();
            // Half-typed text of the entry row does not stay behind the new menu.
            if (ID_Sell->Row() == ID_Sell->RowCount() - 1) ID_Sell->SetCell(ID_Sell->Col(), ID_Sell->Row(), "");
        }
    });
}

void TfMain::Menu2MGridClick() {
    // The second column never switches sub-menus; No to the edit question sells.
    MenuGridClick("TfMain.Menu2MGridClick", Menu2, [this](TPosMenuItem* item, bool held) {
        // After an edit the lists have been reloaded and item may be gone, so the handler must
        // leave before selling it.
        if (held && !SaleTrim(item->PLU_NUM).empty() && EditMenuButton(item, "Edit?")) return;
        // The whole window is disabled while the item is being sold, so further taps do not reach
        // it.
        setEnabled(false);
        SelectMenuItem(item);
        setEnabled(true);
    });
}

void TfMain::ChangeMenu() {
    TZelMenu* menu = ZelMenu();
    if (!menu) return;
    std::vector<std::string> names;
    menu->LoadMenuNames(names, false, false);
    if (names.empty()) return;
    // Clearing also deletes the actions the popup owns, and their connections with them, so
    // repeated openings do not pile up handlers.
    PopupMainMenu->clear();
    for (const std::string& line : names) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // A line "00012=Drinks" gives the tag 12 and the caption Drinks. The lost zeros are put
        // back by CM_SelectMenuClick.
        const int tag = std::atoi(line.substr(0, eq).c_str());
        QAction* a = PopupMainMenu->addAction(AnsiToQ(line.substr(eq + 1)));
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { Guard([this, tag] { CM_SelectMenuClick(tag); }); });
    }
    ShowBigMenuAt(btnChangeMenu, PopupMainMenu);
}

void TfMain::CM_SelectMenuClick(int Tag) {
    std::string number = std::to_string(Tag);
    // Pads to five digits, 12 becoming "00012", the length ShowMenus requires when it reads the
    // setting back.
    if (number.size() < 5) number.insert(0, 5 - number.size(), '0');
    FPosMain->SetActiveMenu(number);
    if (LIni) LIni->WriteStringSetting(kMainMenuSetting, number);
    MenuPanel->show();
    LoadMenus(5);
    Menu2->TopIndex = 0;
    // The open sub-menu belonged to the previous main menu. Emptying SecondMenu keeps LoadMenus
    // from bringing it back.
    SecondMenu.clear();
    ReleaseMenus(false, true);
    FMenu2Name.clear();
    ID_MenuNameRight->clear();
    LayoutMenus();
    FormResize();
}

void TfMain::PlaceMenus(bool Right) {
    FMenusRight = Right;
    if (auto* body = qobject_cast<QBoxLayout*>(MenuPanel->parentWidget()->layout()->itemAt(0)->layout())) {
        body->removeWidget(MenuPanel);
        // The count is read after the removal: of three items two remain, and index 2 puts the
        // panel last.
        body->insertWidget(Right ? body->count() : 0, MenuPanel);
    }
    LayoutMenus();
}
