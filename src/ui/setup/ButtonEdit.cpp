/*
 * Runs the dialog in which a till's menus are edited: a preview of the open menu on the left, the
 * chosen button's text, colours and style on the right, and pages of items and menus to drag from.
 * The preview draws FButtons, so a handler changes an entry there and then calls Repaint; entry 0
 * is the menu's title and real buttons start at 1. OpenMenu saves the menu that was open, loads
 * another and keeps its rows in FLoaded, which SaveOpen hands to SaveMenuChecked so that a change
 * made elsewhere can be noticed. FSelected holds the chosen index, 0 for none, and FShowing is on
 * while the controls are filled from a button, so their handlers do not write back. Deleted
 * buttons wait in FDeleted until a save, an undo or a reload releases them.
 */
#include "ui/setup/ButtonEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "ui/controls/ColourGr.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/sale/F_Menu.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/ImageBrowser.h"
#include "ui/setup/MenuAppearance.h"
#include "ui/setup/PLUEdit.h"
#include "ui/shell/BigMenu.h"

namespace {

// The main menu's code is read as text through LIni, while the other two are yes/no settings read
// and written through Ini.
constexpr int kMainMenuSetting = 112, kLeftToRight = 138, kPizzaDearest = 156;
constexpr int kBarHeight = 56, kButtonPanelHeight = 200;
const char* const kAllDepts = "ALL DEPARTMENTS";
const char* const kNoDepts = "NO DEPARTMENTS";

// Text already as long as width comes back whole, never cut. AllItems relies on the padding: as
// text "10" sorts before "9", but with leading blanks "9" comes first, as the numbers do.
std::string PadLeft(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// A menu number as buttons hold it, zero-padded to 5 digits.
std::string MenuCode(const std::string& Text) {
    std::string s = SaleTrim(Text);
    // "12" gives "00012"; a longer number is kept as it is. OpenMenu loads codes of exactly five
    // characters, so a number from a button has to pass through here first.
    return s.size() >= 5 ? s : std::string(5 - s.size(), '0') + s;
}

// The cast to unsigned char matters: these texts hold ANSI characters above 127, which are
// negative in a signed char, and toupper is undefined for such values.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A missing Ini and a failing read both count as "off", so the pages can be built and shown
// without settings.
bool Setting(int Id) {
    try {
        return Ini && Ini->ReadBoolSetting(Id);
    } catch (...) {
        return false;
    }
}

// The setting is named by a pointer to its member of TIni, as in StoreInt(&TIni::MainCols, 1).
// Default stands in both when there is no Ini and when reading the value throws.
int StoreInt(TIniInteger TIni::*Key, int Default) {
    try {
        return Ini ? (Ini->*Key).GetValue() : Default;
    } catch (...) {
        return Default;
    }
}

// The menu table's TITLE field, which holds a button's text and a menu's name.
TFieldRule TitleRule() {
    // Raised rather than returning an empty rule, since a check against no rule would tell nothing
    // about what TITLE can hold. OpenMenu tests DM before it calls this, and PromptName catches
    // the error and tells it.
    if (!DM) throw EZelGeneralError("The data module is not open");
    return FieldRuleOfClosed(DM->tTOVNMenu, "TITLE");
}

// Without PosGlobals the message is dropped, so code after a Tell must not count on the operator
// having read it.
void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

// No PosGlobals counts as "no", so a deletion or a reload that needs consent does not go ahead
// unasked.
bool Ask(const std::string& Text, const std::string& Caption) { return PosGlobals && PosGlobals->MessageYesNo(Text, Caption); }

void Beep() {
    if (PosGlobals) PosGlobals->GoodBeep();
}

// The caption follows the checked state through the toggled signal, so it stays right when code
// sets the button too. SelectEntry reads the state with isChecked to decide whether a newly chosen
// button is painted or just shown.
QPushButton* Toggle(QWidget* Parent, const QString& Name) {
    auto* b = new QPushButton("Repeat Off", Parent);
    b->setObjectName(Name);
    b->setCheckable(true);
    QObject::connect(b, &QPushButton::toggled, b, [b](bool on) { b->setText(on ? "Repeat On" : "Repeat Off"); });
    return b;
}

} // namespace

// The parts are built before the first list is loaded and before the window gets its size, because
// LoadMenuList, ClearSelection and Relayout reach into controls of several pages. No menu is
// opened here: the caller does that with OpenMenu, and the first show checks the result.
TfButtonEdit::TfButtonEdit(QWidget* Owner) : QDialog(Owner) {
    setObjectName("fButtonEdit");
    setWindowTitle("Menu Button Editor");
    // No close box: "Exit" saves and ends.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    FButtons.Name = "ButtonEdit";
    FDeleted.Name = "ButtonEditDeleted";

    pnlLeft = new QWidget(this);
    pnlLeft->setObjectName("pnlMenu");
    lblMenuName = new QLabel(pnlLeft);
    lblMenuName->setObjectName("lblMenuName");
    lblMenuName->setAlignment(Qt::AlignCenter);
    QFont bold = lblMenuName->font();
    bold.setBold(true);
    lblMenuName->setFont(bold);
    Menu1 = new TMenuFrame(pnlLeft);
    Menu1->setObjectName("Menu1");
    // The preview works on the editor's own list, not on a copy. A change to FButtons therefore
    // needs just a repaint, and an index from the preview can be used on FButtons directly.
    Menu1->Items = &FButtons;
    Menu1->MGrid->viewport()->setAcceptDrops(true);
    Menu1->MGrid->viewport()->installEventFilter(this);
    // MGridClick runs first because ClickedIndex is read straight after it. Index 0 is the title
    // and a miss is not above 0, so both clear the selection.
    connect(Menu1->MGrid, &QTableWidget::cellClicked, this, [this] {
        Menu1->MGridClick();
        if (Menu1->ClickedIndex > 0)
            SelectEntry(Menu1->ClickedIndex);
        else
            ClearSelection();
    });
    // Here the cell decides whether there is a sub-menu to open, but OpenSubMenuClick works on
    // FSelected. That fits because the first click of the pair has already selected the same
    // button through cellClicked.
    connect(Menu1->MGrid, &QTableWidget::cellDoubleClicked, this, [this](int Row, int Col) {
        const int i = Menu1->CellToIndex(Col, Row);
        if (i > 0 && i < static_cast<int>(FButtons.size()) && !FButtons[static_cast<size_t>(i)]->L_PLU &&
            !FButtons[static_cast<size_t>(i)]->PLU_NUM.empty())
            OpenSubMenuClick();
    });

    auto* right = new QWidget(this);
    right->setObjectName("pnlRight");
    BuildButtonPanel(right);
    Pages = new QTabWidget(right);
    Pages->setObjectName("Pages");
    BuildFilterPage();
    BuildMenusPage();
    BuildStylePage();
    tsSizeFont = new TMenuSizePage(Pages);
    tsSizeFont->Changed = [this] { Relayout(); };
    tsSellArea = new TSellAreaPage(Pages);
    Pages->addTab(tsPluFilter, "PLU Filter");
    Pages->addTab(tsMenus, "Menus");
    Pages->addTab(tsStyle, "Style");
    Pages->addTab(tsSizeFont, "Size / Font");
    Pages->addTab(tsSellArea, "Sell Area");
    connect(Pages, &QTabWidget::currentChanged, this, [this] {
        if (Pages->currentWidget() == tsSizeFont) {
            // Without the blocker setChecked would emit toggled, whose handler writes the setting
            // back and lays the window out again although the operator changed nothing.
            const QSignalBlocker b(cbLeftToRight);
            cbLeftToRight->setChecked(Setting(kLeftToRight));
        } else if (Pages->currentWidget() == tsStyle) {
            const QSignalBlocker b(cbPizzaDearest);
            cbPizzaDearest->setChecked(Setting(kPizzaDearest));
        }
    });

    BuildBar();
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    StatusBar->addWidget(new QLabel("Tovrin"), 1);
    StatusBar->addWidget(new QLabel("Menu Button Editor"), 3);

    // AskOptions and ChoosePicture are held as functions, so whoever owns the editor can put
    // another way of asking in their place; the callers test them for empty first.
    AskOptions = [](const std::string& Text, const std::string& Caption, const std::string& Option1,
                    const std::string& Option2) {
        const int r = GetMsgBox()->ShowOptions2(AnsiToQ(Text), AnsiToQ(Caption), AnsiToQ(Option1), AnsiToQ(Option2));
        // The first option gives 1, the second 2 and any other way out 0, which AddDeptItemsClick
        // takes as "do nothing".
        return r == mrYes ? 1 : r == mrNo ? 2 : 0;
    };
    // Uses the image browser the PLU editor's links offer, and otherwise makes one that lives for
    // this call; own keeps it alive until the name has been taken from it. The answer is a bare
    // file name, empty when cancelled, and AddPictureClick looks for its folder itself.
    ChoosePicture = [this]() -> std::string {
        TfImageBrowser* b = PLUEditLinks.ImageBrowser ? PLUEditLinks.ImageBrowser() : nullptr;
        std::unique_ptr<TfImageBrowser> own;
        if (!b) {
            own = std::make_unique<TfImageBrowser>(this);
            b = own.get();
        }
        if (b->Execute() != QDialog::Accepted) return {};
        return std::filesystem::path(b->SelectedFile()).filename().string();
    };

    if (Menu) {
        // A failure is told but does not stop the editor from opening; the menu list is loaded
        // next in either case.
        try {
            Menu->CopyMenuTable();
        } catch (const std::exception& e) {
            Tell(FailureText(e, "The menus", "read"), "POS");
        }
    }
    LoadMenuList();
    FItems.clear();
    ShowItems(FItems);
    pnlLeft->setVisible(StoreInt(&TIni::MainCols, 1) > 0);
    // The filter goes onto the two boxes just for touch-screen operation. Elsewhere they take the
    // mouse click themselves and are typed into directly.
    if (Store && Store->GetTouchScreen()) {
        edText->installEventFilter(this);
        edFilter->installEventFilter(this);
    }
    resize(1024, 768);
    ClearSelection();
}

// Both lists go back to Menu, which made their entries. A button deleted since the last save sits
// in FDeleted and no longer in FButtons, so releasing one list would miss it.
TfButtonEdit::~TfButtonEdit() {
    if (Menu) {
        Menu->ReleaseItems(FButtons);
        Menu->ReleaseItems(FDeleted);
    }
}

// An empty or unknown main menu code is no error here: once the dialog is shown, CheckOpenMenu
// replaces it with the first menu of the list.
void TfButtonEdit::EditMenus(QWidget* Owner) {
    TfButtonEdit f(Owner);
    f.OpenMenu(LIni ? SaleTrim(LIni->ReadStringSetting(kMainMenuSetting)) : std::string(), true);
    f.exec();
}

void TfButtonEdit::EditMenu(const std::string& Code, QWidget* Owner) {
    TfButtonEdit f(Owner);
    f.OpenMenu(Code, true);
    f.exec();
}

// ------------------------------------------------------------------ layout

void TfButtonEdit::BuildBar() {
    pnlBar = new QWidget(this);
    pnlBar->setObjectName("pnlBar");
    auto make = [this](const char* Name, const char* Text, void (TfButtonEdit::*Click)()) {
        auto* b = new QPushButton(Text, pnlBar);
        b->setObjectName(Name);
        // The beep comes before the action, as the action may open a message box or another dialog
        // and return much later.
        connect(b, &QPushButton::clicked, this, [this, Click] {
            Beep();
            (this->*Click)();
        });
        return b;
    };
    btnMainMenu = make("btnMainMenu", "Main Menu", &TfButtonEdit::MainMenuClick);
    btnAddBlank = make("btnAddBlank", "Add Blank", &TfButtonEdit::AddBlankClick);
    btnUndo = make("btnUndo", "Undo", &TfButtonEdit::UndoClick);
    btnEditPlu = make("btnEditPlu", "Edit PLU\nDetails", &TfButtonEdit::EditPluClick);
    btnAddPicture = make("btnAddPicture", "Add\nPicture", &TfButtonEdit::AddPictureClick);
    btnRemovePicture = make("btnRemovePicture", "Remove\nPicture", &TfButtonEdit::RemovePictureClick);
    btnOpenSub = make("btnOpenSub", "Open\nSub-Menu", &TfButtonEdit::OpenSubMenuClick);
    btnDeleteItem = make("btnDeleteItem", "Delete Item", &TfButtonEdit::DeleteItemClick);
    btnExit = make("btnExit", "Exit", &TfButtonEdit::ExitClick);
    // The order here is the order on screen, since Relayout gives slot k its place. The nullptr
    // keeps an empty slot between "Open Sub-Menu" and "Delete Item", and code that walks the list
    // has to skip it.
    BarButtons = {btnMainMenu, btnAddBlank, btnUndo, btnEditPlu, btnAddPicture, btnRemovePicture, btnOpenSub,
                  nullptr, btnDeleteItem, btnExit};
}

void TfButtonEdit::BuildButtonPanel(QWidget* Parent) {
    auto* panel = new QWidget(Parent);
    panel->setObjectName("pnlButton");
    panel->setGeometry(0, 0, 660, kButtonPanelHeight);
    (new QLabel("Button Text", panel))->setGeometry(8, 8, 100, 24);
    edText = new QLineEdit(panel);
    edText->setObjectName("edText");
    // A starting value: OpenMenu replaces it with the width of TITLE as soon as the data module is
    // there.
    edText->setMaxLength(30);
    edText->setGeometry(110, 8, 250, 26);
    SetBoxLabel(edText, "Button text");   // named as its check names it: the label beside it is in no layout
    // textEdited fires for typing but not for setText, so filling the box from a button changes
    // nothing. Each keystroke updates the button at once, while a refusal waits in FTextRefused
    // until editingFinished, so the operator is not interrupted in mid-word.
    connect(edText, &QLineEdit::textEdited, this, [this] { TextChanged(); });
    connect(edText, &QLineEdit::editingFinished, this, [this] {
        TextChanged();
        TellRefusedText();
    });
    (new QLabel("PLU / Menu #", panel))->setGeometry(370, 8, 100, 24);
    edCode = new QLineEdit(panel);
    edCode->setObjectName("edCode");
    edCode->setReadOnly(true);
    edCode->setGeometry(470, 8, 180, 26);
    auto grid = [this, panel](const char* Name, const char* Title, int X) {
        auto* box = new QGroupBox(Title, panel);
        box->setGeometry(X, 40, 260, 150);
        auto* g = new TColourGrid(box);
        g->setObjectName(Name);
        g->SetGridOrdering(go8x5);
        // With its background choice off, each grid yields a single colour, its foreground index.
        // That is why the background colour of a button is read from cgBack->ForegroundIndex()
        // throughout.
        g->SetBackgroundEnabled(false);
        g->setGeometry(8, 20, 240, 120);
        g->OnChange = [this] { ColourChanged(); };
        return g;
    };
    cgText = grid("cgText", "Text Colour", 8);
    cgBack = grid("cgBack", "Background Colour", 276);
    (new QLabel("Colours", panel))->setGeometry(544, 44, 110, 20);
    btnColourRepeat = Toggle(panel, "btnColourRepeat");
    btnColourRepeat->setGeometry(544, 66, 110, 32);
    (new QLabel("Style", panel))->setGeometry(544, 110, 110, 20);
    btnStyleRepeat = Toggle(panel, "btnStyleRepeat");
    btnStyleRepeat->setGeometry(544, 132, 110, 32);
}

void TfButtonEdit::BuildFilterPage() {
    tsPluFilter = new QWidget(Pages);
    tsPluFilter->setObjectName("tsPluFilter");
    FilterPages = new QTabWidget(tsPluFilter);
    FilterPages->setObjectName("FilterPages");
    FilterPages->setGeometry(4, 4, 640, 440);
    auto* items = new QWidget(FilterPages);
    items->setObjectName("tsFilteredItems");
    lvItems = new QTableWidget(0, 2, items);
    lvItems->setObjectName("lvItems");
    lvItems->setHorizontalHeaderLabels({"PLU", "Caption"});
    lvItems->verticalHeader()->hide();
    lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvItems->setSelectionMode(QAbstractItemView::SingleSelection);
    lvItems->setColumnWidth(0, 130);
    lvItems->horizontalHeader()->setStretchLastSection(true);
    lvItems->setGeometry(4, 4, 400, 400);
    // The viewport receives the mouse events of a table, not the table itself, so the filter that
    // starts drags has to sit there.
    lvItems->viewport()->installEventFilter(this);
    connect(lvItems, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) {
        // A selected button becomes this item's button.
        if (FSelected <= 0 || Row < 0 || Row >= static_cast<int>(FItems.size())) return;
        // A row number can serve as an index into FItems because ShowItems lists FItems in its own
        // order; the two must be kept in step. Only the item and its texts change, so colours,
        // shape and place stay.
        TPosMenuItem& b = *FButtons[static_cast<size_t>(FSelected)];
        b.PLU_NUM = FItems[static_cast<size_t>(Row)].Code;
        b.Caption = b.Title = FItems[static_cast<size_t>(Row)].Caption;
        b.L_PLU = true;
        b.Invalidate();
        SelectEntry(FSelected);
        Repaint();
    });
    cbDept = new QComboBox(items);
    cbDept->setObjectName("cbDept");
    cbDept->setGeometry(412, 4, 216, 28);
    cbDept->addItem(kAllDepts);
    cbDept->addItem(kNoDepts);
    if (DM) {
        std::vector<std::string> depts;
        // A failure is written to the log and the box keeps its two fixed entries, so the rest of
        // the editor can still be used.
        try {
            DM->AddDepartmentPairs(depts);
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("TfButtonEdit: departments: ") + e.what());
        }
        for (const auto& d : depts) cbDept->addItem(AnsiToQ(d));
    }
    // Set before the signal is connected, so the item table is not read while the dialog is being
    // built. The list starts empty under "NO DEPARTMENTS".
    cbDept->setCurrentIndex(1);
    connect(cbDept, &QComboBox::currentIndexChanged, this, [this] { FillItems(); });
    rbSortPlu = new QRadioButton("Sort by PLU Number", items);
    rbSortPlu->setObjectName("rbSortPlu");
    rbSortPlu->setGeometry(412, 40, 216, 24);
    auto* byCaption = new QRadioButton("Sort by Caption", items);
    byCaption->setGeometry(412, 66, 216, 24);
    byCaption->setChecked(true);
    // The two radio buttons exclude each other, so the toggled signal of this one reports a switch
    // in either direction and the other needs no handler.
    connect(rbSortPlu, &QRadioButton::toggled, this, [this](bool on) {
        SortItems(on);
        ShowItems(FItems);
    });
    auto* clear = new QPushButton("Clear All", items);
    clear->setGeometry(412, 100, 216, 36);
    connect(clear, &QPushButton::clicked, this, [this] {
        FItems.clear();
        ShowItems(FItems);
    });
    auto* add = new QPushButton("Add Items from This Dept", items);
    add->setObjectName("btnAddDept");
    add->setGeometry(412, 142, 216, 36);
    connect(add, &QPushButton::clicked, this, [this] { AddDeptItemsClick(); });
    FilterPages->addTab(items, "Filtered Items");

    auto* filter = new QWidget(FilterPages);
    filter->setObjectName("tsFilter");
    auto choice = [filter](const char* Label, const char* Name, const QStringList& Items, int Y) {
        (new QLabel(Label, filter))->setGeometry(8, Y, 100, 24);
        auto* c = new QComboBox(filter);
        c->setObjectName(Name);
        c->addItems(Items);
        c->setCurrentIndex(1);   // "Caption", "Contains"
        c->setGeometry(110, Y, 160, 28);
        return c;
    };
    cbFilterField = choice("Field", "cbFilterField", {"Plu_Num", "Caption", "MixMatch"}, 8);
    cbFilterCond = choice("Condition", "cbFilterCond", {"Starts With", "Contains", "Ends With"}, 44);
    (new QLabel("Text", filter))->setGeometry(8, 80, 100, 24);
    edFilter = new QLineEdit(filter);
    edFilter->setObjectName("edFilter");
    edFilter->setGeometry(110, 80, 260, 28);
    auto* addFilter = new QPushButton("Add", filter);
    addFilter->setObjectName("btnFilterAdd");
    addFilter->setGeometry(110, 120, 120, 36);
    connect(addFilter, &QPushButton::clicked, this, [this] { FilterAddClick(); });
    cbAutoItems = new QCheckBox("Auto Change to Items Page", filter);
    cbAutoItems->setObjectName("cbAutoItems");
    cbAutoItems->setChecked(true);
    cbAutoItems->setGeometry(110, 166, 260, 24);
    FilterPages->addTab(filter, "Filter");
}

void TfButtonEdit::BuildMenusPage() {
    tsMenus = new QWidget(Pages);
    tsMenus->setObjectName("tsMenus");
    sgMenus = new QTableWidget(0, 5, tsMenus);
    sgMenus->setObjectName("sgMenus");
    sgMenus->setHorizontalHeaderLabels({"#", "Menu", "Min", "Max", "Main?"});
    sgMenus->verticalHeader()->hide();
    sgMenus->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgMenus->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgMenus->setSelectionMode(QAbstractItemView::SingleSelection);
    sgMenus->setGeometry(4, 4, 460, 430);
    const int widths[5] = {60, 220, 50, 50, 60};
    for (int c = 0; c < 5; ++c) sgMenus->setColumnWidth(c, widths[c]);
    sgMenus->viewport()->installEventFilter(this);
    connect(sgMenus, &QTableWidget::cellClicked, this, [this](int r, int c) { MenuCellClick(r, c); });
    // The columns # and Menu open the menu; Min, Max and Main? are changed by a single click in
    // MenuCellClick, so a double click there must not open it as well.
    connect(sgMenus, &QTableWidget::cellDoubleClicked, this, [this](int, int c) {
        if (c <= 1) EditMenuClick();
    });
    auto button = [this](const char* Name, const char* Text, int Y, void (TfButtonEdit::*Click)()) {
        auto* b = new QPushButton(Text, tsMenus);
        b->setObjectName(Name);
        b->setGeometry(476, Y, 150, 40);
        connect(b, &QPushButton::clicked, this, [this, Click] { (this->*Click)(); });
    };
    button("btnAddMenu", "Add New", 4, &TfButtonEdit::AddNewClick);
    button("btnDeleteMenu", "Delete", 50, &TfButtonEdit::DeleteMenuClick);
    button("btnRenameMenu", "Rename", 96, &TfButtonEdit::RenameClick);
    button("btnEditMenu", "Edit", 142, &TfButtonEdit::EditMenuClick);
    auto* sort = new QGroupBox("Sort By", tsMenus);
    sort->setGeometry(476, 200, 150, 80);
    rbSortNumber = new QRadioButton("Menu #", sort);
    rbSortNumber->setObjectName("rbSortNumber");
    rbSortNumber->setGeometry(8, 20, 130, 24);
    rbSortNumber->setChecked(true);
    auto* byName = new QRadioButton("Menu Name", sort);
    byName->setGeometry(8, 46, 130, 24);
    // Connected after the first setChecked, so building the page does not load the list. One
    // signal covers both choices, as LoadMenuList reads the checked state itself.
    connect(rbSortNumber, &QRadioButton::toggled, this, [this] { LoadMenuList(); });
}

void TfButtonEdit::BuildStylePage() {
    tsStyle = new QWidget(Pages);
    tsStyle->setObjectName("tsStyle");
    (new QLabel("Shape", tsStyle))->setGeometry(8, 8, 200, 24);
    lbShapes = new QListWidget(tsStyle);
    lbShapes->setObjectName("lbShapes");
    lbShapes->setGeometry(8, 34, 200, 300);
    // These two rows are fixed: SetShape treats row 0 as "no shape", and ShowStyle looks for shape
    // files from row 2 on. A further fixed row would shift both.
    lbShapes->addItems({"Original", "None"});
    std::vector<std::string> shapes;
    for (const std::string& folder : {TPosGlobals::LocalMediaPath(), PosGlobals ? PosGlobals->DataPath() + "Media/" : std::string()}) {
        // The error code keeps a folder that is missing or cannot be opened from raising; it
        // simply adds no shapes.
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(folder, ec)) {
            // The extension is compared in capitals, so "Oval.gib" and "Oval.GIB" both count. A
            // name found in both folders is listed once.
            std::string ext = Upper(f.path().extension().string());
            const std::string name = f.path().stem().string();
            if (ext == ".GIB" && std::find(shapes.begin(), shapes.end(), name) == shapes.end()) shapes.push_back(name);
        }
    }
    std::sort(shapes.begin(), shapes.end());
    for (const auto& s : shapes) lbShapes->addItem(AnsiToQ(s));
    connect(lbShapes, &QListWidget::currentRowChanged, this, [this] { ShapeChosen(); });
    cbPictureBack = new QCheckBox("Use the button picture as the button background", tsStyle);
    cbPictureBack->setObjectName("cbPictureBack");
    cbPictureBack->setGeometry(220, 34, 400, 24);
    connect(cbPictureBack, &QCheckBox::toggled, this, [this](bool on) {
        // Done before the FShowing test, so the list of shapes is greyed or freed as well when the
        // box is ticked by code for a newly shown button.
        lbShapes->setEnabled(!on);
        if (FShowing) return;
        TPosMenuItem& b = *FButtons[static_cast<size_t>(FSelected)];
        b.Style = on ? "1" : "";
        b.Invalidate();
        Repaint();
    });
    (new QLabel("Pizza Menu", tsStyle))->setGeometry(220, 72, 120, 24);
    cbPizza = new QComboBox(tsStyle);
    cbPizza->setObjectName("cbPizza");
    cbPizza->addItems({"None", "Standard", "Half and half"});
    cbPizza->setGeometry(340, 72, 160, 28);
    // "None" is stored as empty text and the others as their index, so "Half and half" becomes
    // "2". SelectEntry turns the text back into the same index.
    connect(cbPizza, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (FShowing || FSelected <= 0) return;
        FButtons[static_cast<size_t>(FSelected)]->PizzaNo = i == 0 ? std::string() : std::to_string(i);
    });
    cbLeftToRight = new QCheckBox("Left to right instead of top to bottom", tsStyle);
    cbLeftToRight->setObjectName("cbLeftToRight");
    cbLeftToRight->setGeometry(220, 120, 400, 24);
    cbLeftToRight->setChecked(Setting(kLeftToRight));
    connect(cbLeftToRight, &QCheckBox::toggled, this, [this](bool on) {
        // Written at once, unlike the changes to buttons, which wait for a save. "Undo" therefore
        // does not bring the old setting back.
        if (Ini) Ini->WriteBoolSetting(kLeftToRight, on);
        Relayout();
    });
    cbPizzaDearest = new QCheckBox("Choose the dearest", tsStyle);
    cbPizzaDearest->setObjectName("cbPizzaDearest");
    cbPizzaDearest->setGeometry(220, 152, 400, 24);
    cbPizzaDearest->setChecked(Setting(kPizzaDearest));
    connect(cbPizzaDearest, &QCheckBox::toggled, this, [](bool on) {
        if (Ini) Ini->WriteBoolSetting(kPizzaDearest, on);
    });
}

void TfButtonEdit::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // A resize drops the selection, so the button panel is empty afterwards and a button has to be
    // chosen again.
    ClearSelection();
    Relayout();
}

// Places everything by hand, as the dialog has no layouts. The preview gets the width its columns
// need, the right side the rest. Call it again after a change to the number of columns, the button
// size, the gap, or the kind of menu.
void TfButtonEdit::Relayout() {
    const int statusH = 22, h = height() - kBarHeight - statusH;
    TZelMenu* m = ZelMenu();
    const int kind = Menu1->Kind;
    int cols = kind == 1 ? StoreInt(&TIni::MainCols, 1) : StoreInt(&TIni::SecCols, 0);
    // A second-level menu without a column count of its own takes that of the main menus, and at
    // least one column is used in any case.
    if (cols <= 0) cols = std::max(1, StoreInt(&TIni::MainCols, 1));
    const int wid = m ? (kind == 1 ? m->GetButWid() : m->GetSecButWid()) : 80;
    const int gap = m ? (kind == 1 ? m->GetButGap() : m->GetSecButGap()) : 5;
    // Five columns of 80 with gap 5 need 5 * 85 + 5 + 2 = 432; eight would need 687 but are held
    // to half the window, 512 of 1024. Before the dialog is shown isVisible is false for its
    // children too, so the second test keeps room for the panel until then.
    const int left = pnlLeft->isVisible() || !isVisible() ? std::min(cols * (wid + gap) + gap + 2, width() / 2) : 0;
    pnlLeft->setGeometry(0, 0, left, h);
    lblMenuName->setGeometry(0, 0, left, 24);
    lblMenuName->setVisible(cols != 0);
    Menu1->setGeometry(0, 26, left, h - 26);
    if (auto* right = findChild<QWidget*>("pnlRight")) {
        right->setGeometry(left + 4, 0, width() - left - 8, h);
        Pages->setGeometry(0, kButtonPanelHeight, right->width(), h - kButtonPanelHeight);
    }
    tsSellArea->FormWidth = width();
    pnlBar->setGeometry(0, h, width(), kBarHeight);
    // Ten equal slots with gaps of 4: at a width of 1024 a slot is 97.2 wide, so slot 9 starts at
    // 4 + 9 * 101.2 = 914.8, rounded to 915, and ends at 1012. Rounding each place by itself keeps
    // the error from adding up along the bar.
    const double w = (width() - 52) / 10.0;
    for (size_t k = 0; k < BarButtons.size(); ++k)
        if (BarButtons[k])
            BarButtons[k]->setGeometry(static_cast<int>(std::lround(4 + k * (w + 4))), 4, static_cast<int>(std::lround(w)),
                                       kBarHeight - 8);
    StatusBar->setGeometry(0, height() - statusH, width(), statusH);
    if (m) m->InvalidateItems();
    Menu1->LayoutGrid();
}

void TfButtonEdit::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The open menu is checked on the first show alone, by which time the caller has named the
    // menu it wants. Later shows just lay the window out again.
    if (!FStarted) {
        FStarted = true;
        CheckOpenMenu();
    }
    Relayout();
}

void TfButtonEdit::keyPressEvent(QKeyEvent* e) {
    // Escape does not leave: "Exit" saves first.
    if (e->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(e);
}

// ------------------------------------------------------------------ the open menu

void TfButtonEdit::OpenMenu(const std::string& Code, bool Main) {
    // Asking for the open menu again does nothing, not even a reload. Code that needs it loaded
    // afresh clears FOpen first, as AddNewClick and RenameClick do, and so also skips the save
    // below.
    if (Code == FOpen) return;
    // When the save fails or the operator declines a reload, the old menu stays open with its
    // changes and the new one is not loaded.
    if (!FOpen.empty() && !SaveOpen()) return;
    if (Menu) {
        Menu->ReleaseItems(FButtons);
        Menu->ReleaseItems(FDeleted);
    }
    FOpen = Code;
    // Emptied before loading, so that a failed read does not leave the rows of the former menu to
    // be compared with at the next save.
    FLoaded.clear();
    if (DM) edText->setMaxLength(TitleRule().Def.Width);   // the box and its prompt as wide as TITLE
    Menu1->TopIndex = 0;
    // A code of any other length, such as an empty main menu setting, leaves the editor without
    // buttons until CheckOpenMenu chooses a menu.
    if (Code.size() == 5 && Menu) {
        try {
            Menu->LoadMenu(Code, FButtons);
            FLoaded = LocalMenuRows(Code);
        } catch (const std::exception& e) {
            Tell(FailureText(e, "The menu", "read"), "POS");
        }
        if (!FButtons.empty()) {
            const QSignalBlocker a(cgText), b(cgBack);
            // The grids start with the colours of the title, entry 0. AddDeptItemsClick takes its
            // colours from the grids, so new items match the menu unless others are picked.
            cgText->SetForegroundIndex(FButtons.front()->FgColour);
            cgBack->SetForegroundIndex(FButtons.front()->BgColour);
        }
        const int row = MenuRowOf(Code);
        // Kind 1 is a main menu, 2 any other, and Relayout picks columns and sizes by it. The
        // list's own flag decides; the caller's Main counts just for a code the list does not
        // hold.
        Menu1->Kind = row >= 0 ? (FMenus[static_cast<size_t>(row)].Flags == kMainMenuFlags ? 1 : 2) : (Main ? 1 : 2);
    }
    lblMenuName->setText(FButtons.empty() ? QString() : AnsiToQ(FButtons.front()->Title));
    // FSelected is an index into the list just replaced, so it must not survive the load.
    ClearSelection();
    Relayout();
}

void TfButtonEdit::CheckOpenMenu() {
    if (FMenus.empty() && Menu) {
        // A store without menus gets its first.
        if (TZelMenu* m = ZelMenu()) {
            std::vector<std::string> names;
            TPosMenuList list;
            m->AddMenu(names, list, "Main Menu");
            try {
                std::vector<std::string> none;
                SaveMenuChecked(list, none);
            } catch (const std::exception& e) {
                Tell(FailureText(e, "The menu", "added"), "POS");
            }
            // SaveMenuChecked does not take the entries over, so they are released here whether or
            // not the save went through.
            m->ReleaseItems(list);
        }
        LoadMenuList();
    }
    if (FOpen.size() < 5 || MenuRowOf(FOpen) < 0) {
        // Cleared first so that OpenMenu does not try to save the buttons of a menu that is not in
        // the list. DeleteMenuClick leads here with FOpen already empty.
        FOpen.clear();
        if (!FMenus.empty()) OpenMenu(FMenus.front().Code, FMenus.front().Flags == kMainMenuFlags);
    }
    FilterPages->setCurrentIndex(0);
}

// True means the caller may go on: saved, nothing to save, or reloaded with the operator's
// consent. FLoaded keeps the rows from before the save, so a caller that leaves the menu open
// loads it again, as EditPluClick does through ReloadOpen.
bool TfButtonEdit::SaveOpen() {
    if (FOpen.size() != 5 || FButtons.empty()) return true;
    try {
        SaveMenuChecked(FButtons, FLoaded);
        if (Menu) Menu->ReleaseItems(FDeleted);
        return true;
    } catch (const EMenuChanged& e) {
        // EMenuChanged is caught ahead of the general handler because it offers a choice: "yes"
        // drops the changes and lets the caller continue, "no" keeps them in the editor and stops
        // the caller.
        if (Ask(FailureText(e, "The menu", "saved") + "\nReload it? The changes made here since it was opened are dropped.",
                "Menu changed")) {
            ReloadOpen();
            return true;
        }
        return false;
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The menu", "saved"), "POS");
        return false;
    }
}

void TfButtonEdit::ReloadOpen() {
    if (!Menu || FOpen.size() != 5) return;
    try {
        // The order matters: fresh copy, then the buttons, then the rows to compare with. Buttons
        // and FLoaded must come from the same copy, or the next save would compare against a state
        // the buttons were not made from.
        Menu->CopyMenuTable();
        Menu->LoadMenu(FOpen, FButtons);
        FLoaded = LocalMenuRows(FOpen);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The menu", "read"), "POS");
    }
    Menu->ReleaseItems(FDeleted);
    ClearSelection();
    Repaint();
}

// ------------------------------------------------------------------ bottom bar

void TfButtonEdit::MainMenuClick() {
    // The popup outlives this call (a choice comes later): both are the editor's.
    if (!FMainMenus) FMainMenus = new QMenu(this);
    // Filled anew on each click, since menus may have been added, renamed or flagged since the
    // last time.
    FMainMenus->clear();
    for (const auto& r : FMenus)
        if (r.Flags == kMainMenuFlags) {
            // The code is copied into the action: FMenus may be loaded again before the operator
            // chooses, which would leave a reference into it dangling.
            const std::string code = r.Code;
            FMainMenus->addAction(AnsiToQ(r.Name), this, [this, code] { OpenMenu(code, true); });
        }
    if (!BigMenu) {
        BigMenu = new TfBigMenu(this);
        BigMenu->PlayBeep = [](bool) { Beep(); };
    }
    BigMenu->ShowMenu(btnMainMenu, 0, 0, false, FMainMenus);
}

// Puts a button before position At, or at the end when At is outside 1..n-1, with the look of its
// neighbour. With four entries, At 2 copies and precedes entry 2, while 0 or 4 copies entry 3 and
// appends. In a menu with just a title the title is the model. Null when no menu is loaded.
TPosMenuItem* TfButtonEdit::NewButton(int At) {
    if (!Menu || FButtons.empty()) return nullptr;
    TPosMenuItem* b = Menu->NewItem();
    const int n = static_cast<int>(FButtons.size());
    const TPosMenuItem& from = *FButtons[static_cast<size_t>(At >= 1 && At < n ? At : n - 1)];
    b->SetColours(from.FgColour, from.BgColour);
    b->Shape = from.Shape;
    b->Style = from.Style;
    b->MENU_NO = FOpen;
    b->MinRepeats = 0;
    b->SetMax(0);
    if (At >= 1 && At < n)
        FButtons.insert(FButtons.begin() + At, b);
    else
        FButtons.Add(b);
    return b;
}

void TfButtonEdit::AddBlankClick() {
    if (FButtons.empty() || !Menu) return;
    TPosMenuItem* b = Menu->NewItem();
    // A blank takes its look from the title, not from the last button as NewButton does. It has no
    // PLU number, so it counts neither as an item nor as a sub-menu until an item is put on it.
    const TPosMenuItem& title = *FButtons.front();
    b->SetColours(title.FgColour, title.BgColour);
    b->Shape = title.Shape;
    b->Style = title.Style;
    b->MENU_NO = FOpen;
    FButtons.Add(b);
    Repaint();
}

void TfButtonEdit::UndoClick() {
    if (!Menu || FOpen.size() != 5) return;
    // Not one step back but the whole menu again: every button change since it was last loaded
    // goes, and the buttons waiting in FDeleted are released as well.
    Menu->LoadMenu(FOpen, FButtons);
    Menu->ReleaseItems(FDeleted);
    ClearSelection();
    Repaint();
}

void TfButtonEdit::EditPluClick() {
    // Saved first, because ReloadOpen below drops whatever is unsaved. The selected button is
    // looked up after the save: SaveOpen may itself reload the menu and clear the selection, and
    // then the whole PLU list is opened instead.
    if (!SaveOpen()) return;
    const TPosMenuItem* b = FSelected > 0 ? FButtons[static_cast<size_t>(FSelected)] : nullptr;
    if (b && b->L_PLU)
        EditPLU(SaleTrim(b->PLU_NUM), this);
    else
        EditPLUs(this);
    ReloadOpen();
    FillItems();
}

void TfButtonEdit::AddPictureClick() {
    if (FSelected <= 0 || !ChoosePicture) return;
    const std::string file = ChoosePicture();
    if (file.empty()) return;
    // Tested on the bare file name with its extension, so a name of 30 characters passes and one
    // of 31 is refused before the button is touched.
    if (file.size() > 30) {
        Tell("Image file names are limited to 30 chars.", "Sorry!");
        return;
    }
    TPosMenuItem& b = *FButtons[static_cast<size_t>(FSelected)];
    b.Image = file;
    // The program folder is searched before the data folder and the first hit wins. The name is
    // compared without regard to case. When neither has the file, the button keeps the name and
    // has an empty path.
    std::string found;
    for (const std::string& folder : {TPosGlobals::EXEPath(), PosGlobals ? PosGlobals->DataPath() : std::string()})
        if (found.empty() && !folder.empty()) FindFileNoCase(folder, "Media/" + file, found);
    b.PicturePath = found;
    b.Invalidate();
    Repaint();
}

void TfButtonEdit::RemovePictureClick() {
    if (FSelected <= 0) return;
    TPosMenuItem& b = *FButtons[static_cast<size_t>(FSelected)];
    b.Image.clear();
    b.PicturePath.clear();
    b.Invalidate();
    Repaint();
}

void TfButtonEdit::OpenSubMenuClick() {
    if (FSelected <= 0) return;
    const TPosMenuItem& b = *FButtons[static_cast<size_t>(FSelected)];
    if (b.L_PLU || b.PLU_NUM.empty()) return;
    // MenuCode makes a string of its own, which matters because OpenMenu releases the button b
    // refers to. It also pads "12" to "00012", the form in which menus are found.
    OpenMenu(MenuCode(b.PLU_NUM), false);
}

void TfButtonEdit::DeleteItemClick() {
    // Index 0 is ruled out, so the title entry, which carries the menu's name, cannot be deleted.
    if (FSelected <= 0 || FSelected >= static_cast<int>(FButtons.size())) return;
    if (!Ask("Delete the selected button?", "Are you sure ?")) return;
    // The button is moved, not released: FDeleted takes the pointer before erase drops it from the
    // list, so it has an owner until the next save, undo or reload.
    FDeleted.Add(FButtons[static_cast<size_t>(FSelected)]);
    FButtons.erase(FButtons.begin() + FSelected);
    ClearSelection();
    Repaint();
}

void TfButtonEdit::ExitClick() {
    // A save that fails or is declined keeps the dialog open with the changes still in it.
    if (!SaveOpen()) return;
    accept();
}

// ------------------------------------------------------------------ selection and the button panel

void TfButtonEdit::ClearSelection() {
    // 0 can stand for "nothing selected" because entry 0 is the title. The handlers test for
    // FSelected above 0 before they treat it as a button.
    FSelected = 0;
    FTextRefused.clear();
    for (QPushButton* b : {btnDeleteItem, btnAddPicture, btnRemovePicture, btnOpenSub}) b->hide();
    FShowing = true;
    edText->clear();
    edCode->clear();
    edText->setEnabled(false);
    FShowing = false;
}

void TfButtonEdit::SelectEntry(int Index) {
    if (Index <= 0 || Index >= static_cast<int>(FButtons.size())) return ClearSelection();
    FSelected = Index;
    TPosMenuItem& b = *FButtons[static_cast<size_t>(Index)];
    // An entry is an item (L_PLU), a sub-menu (no item but with a number) or a blank (neither).
    // "Open Sub-Menu" is shown for the second kind alone.
    const bool subMenu = !b.L_PLU && !b.PLU_NUM.empty();
    for (QPushButton* w : {btnDeleteItem, btnAddPicture, btnRemovePicture}) w->show();
    btnOpenSub->setVisible(subMenu);
    edText->setEnabled(true);
    // The page follows the button just between the two lists. An operator working through the
    // buttons on the Style or Size page stays there.
    if (Pages->currentWidget() == tsPluFilter || Pages->currentWidget() == tsMenus) {
        Pages->setCurrentWidget(b.L_PLU ? tsPluFilter : tsMenus);
        // Menus are matched by the full code kept as the cell's user data; the visible text has
        // its leading zeros blanked and would not match "00012".
        if (subMenu)
            for (int r = 0; r < sgMenus->rowCount(); ++r)
                if (QToAnsi(sgMenus->item(r, 0)->data(Qt::UserRole).toString()) == MenuCode(b.PLU_NUM)) sgMenus->selectRow(r);
    }
    FShowing = true;
    // Kept so that TextChanged can put the title back when the typed text is refused.
    FTitleShown = b.Title;
    FTextRefused.clear();
    edText->setText(AnsiToQ(b.Title));
    edCode->setText(AnsiToQ(SaleTrim(b.PLU_NUM)));
    // With "Repeat On" the colours in the grids are painted onto the button just chosen, so a
    // click is enough to colour it. With it off the grids take the button's colours instead.
    if (btnColourRepeat->isChecked()) {
        b.SetColours(cgText->ForegroundIndex(), cgBack->ForegroundIndex());
        b.Invalidate();
    } else {
        // The grids are set one after the other and each may call ColourChanged. FShowing stops
        // it; otherwise the first change would store the new text colour together with the
        // previous button's background.
        cgText->SetForegroundIndex(b.FgColour);
        cgBack->SetForegroundIndex(b.BgColour);
    }
    // Anything outside the three choices is pulled in: "7" shows as 2, and empty or unreadable
    // text as 0.
    cbPizza->setCurrentIndex(std::clamp(b.PizzaNo.empty() ? 0 : std::atoi(b.PizzaNo.c_str()), 0, 2));
    if (btnStyleRepeat->isChecked()) {
        FShowing = false;
        ApplyStyle(b);
        FShowing = true;
    } else {
        ShowStyle(b);
    }
    FShowing = false;
    edText->setFocus();
    Repaint();
}

void TfButtonEdit::ShowStyle(TPosMenuItem& b) {
    // Showing a style never changes the button.
    const bool was = FShowing;
    // The former state is put back at the end rather than simply switched off, because SelectEntry
    // calls this with FShowing already on and still has work to do under it.
    FShowing = true;
    cbPictureBack->setChecked(b.Style == "1");
    lbShapes->setEnabled(b.Style != "1");
    int row = 0;
    if (b.Style == "2" || b.Style == "3") {
        // The list shows names without their extension, so "Oval.gib" is looked up as "Oval",
        // without regard to case.
        const QString name = AnsiToQ(b.Shape.substr(0, b.Shape.find('.')));
        row = 2;
        for (int i = 2; i < lbShapes->count(); ++i)
            if (lbShapes->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) row = i;
        // With no shape files there are just the two fixed rows, so row 2 does not exist and
        // "Original" is shown.
        if (row >= lbShapes->count()) row = 0;
    }
    lbShapes->setCurrentRow(std::min(row, lbShapes->count() - 1));
    FShowing = was;
}

void TfButtonEdit::ApplyStyle(TPosMenuItem& b) {
    b.PizzaNo = cbPizza->currentIndex() == 0 ? std::string() : std::to_string(cbPizza->currentIndex());
    if (cbPictureBack->isChecked())
        b.Style = "1";
    else
        SetShape(b);
    b.Invalidate();
}

void TfButtonEdit::SetShape(TPosMenuItem& b) {
    const int row = lbShapes->currentRow();
    // Row 0 and no row at all both clear shape and style. For a listed shape "Oval" is stored as
    // "Oval.gib"; a button that already has style 3 keeps it, and any other style becomes 2.
    if (row <= 0) {
        b.Shape.clear();
        b.Style.clear();
    } else {
        b.Shape = QToAnsi(lbShapes->item(row)->text()) + ".gib";   // not typed: a listed shape
        if (b.Style != "2" && b.Style != "3") b.Style = "2";
    }
}

void TfButtonEdit::ShapeChosen() {
    if (FShowing || FButtons.empty()) return;
    // With no button selected FSelected is 0, so the shape goes to the title entry, from which
    // AddBlankClick and AddDeptItemsClick take the look of new buttons.
    TPosMenuItem& b = *FButtons[static_cast<size_t>(FSelected)];
    SetShape(b);
    b.Invalidate();
    Repaint();
}

void TfButtonEdit::TextChanged() {
    if (FShowing || FSelected <= 0) return;
    TPosMenuItem& b = *FButtons[static_cast<size_t>(FSelected)];
    const TTypedText typed = TypedText(edText->text(), "Button text");
    const std::string text = typed.Text;
    // What the menu table cannot hold stays out of the button (told when the box is left).
    FTextRefused = typed.Ok() ? FieldComplaint("Button text", TitleRule(), text) : typed.Complaint;
    if (!FTextRefused.empty()) {
        // the button keeps the text it had, never the part typed before the refused character
        b.Title = FTitleShown;
        if (TZelMenu* m = ZelMenu()) m->InvalidateItems();
        Repaint();
        return;
    }
    // A box left blank gives the button its caption back, so it does not end up without text.
    // Other text is stored as typed, blanks included.
    b.Title = SaleTrim(text).empty() ? b.Caption : text;
    if (TZelMenu* m = ZelMenu()) m->InvalidateItems();
    Repaint();
}

void TfButtonEdit::ColourChanged() {
    if (FShowing || FSelected <= 0) return;
    TPosMenuItem& b = *FButtons[static_cast<size_t>(FSelected)];
    // Leaves when both colours are what the button has already, which saves a needless redraw.
    if (b.FgColour == cgText->ForegroundIndex() && b.BgColour == cgBack->ForegroundIndex()) return;
    b.SetColours(cgText->ForegroundIndex(), cgBack->ForegroundIndex());
    b.Invalidate();
    Repaint();
}

void TfButtonEdit::Repaint() {
    // The heading is read from entry 0 each time, so it is right after a load, a release of the
    // list or a change to the title.
    lblMenuName->setText(FButtons.empty() ? QString() : AnsiToQ(FButtons.front()->Title));
    Menu1->MGrid->viewport()->update();
}

// ------------------------------------------------------------------ drag and drop

QString TfButtonEdit::ItemPayload(int Row) const {
    if (Row < 0 || Row >= static_cast<int>(FItems.size())) return {};
    // The payload is a kind letter and tab-separated parts, here "P", the code and the caption.
    // The code goes with its padding, in the same form as in FItems.
    return "P\t" + AnsiToQ(FItems[static_cast<size_t>(Row)].Code) + "\t" + AnsiToQ(FItems[static_cast<size_t>(Row)].Caption);
}

QString TfButtonEdit::MenuPayload(int Row) const {
    if (Row < 0 || Row >= sgMenus->rowCount()) return {};
    return "M\t" + sgMenus->item(Row, 0)->data(Qt::UserRole).toString() + "\t" + sgMenus->item(Row, 1)->text();
}

// Carries an index and not the button itself, so it holds only while the list stays as it was at
// the press. DropPayload checks the range again.
QString TfButtonEdit::ButtonPayload(int Index) { return "B\t" + QString::number(Index); }

bool TfButtonEdit::DropPayload(const QString& Payload, int Index) {
    const QStringList parts = Payload.split('\t');
    if (parts.size() < 2 || FButtons.empty() || !Menu) return false;
    if (parts[0] == "B") {
        const int from = parts[1].toInt();
        const int n = static_cast<int>(FButtons.size());
        if (from <= 0 || from >= n) return false;
        // Position 0 belongs to the title, so a drop there lands at 1. With n = 5, moving 1 to 3
        // first closes the gap and then inserts at 3, so the button ends up as entry 3. A drop at
        // 9 becomes 4, the end of the shortened list.
        const int to = std::clamp(Index, 1, n - 1);
        if (to == from) return false;
        TPosMenuItem* b = FButtons[static_cast<size_t>(from)];
        FButtons.erase(FButtons.begin() + from);
        FButtons.insert(FButtons.begin() + to, b);
        // The move shifts the buttons in between, so the old FSelected could now point at a
        // different one.
        ClearSelection();
        Repaint();
        return true;
    }
    if (parts.size() < 3) return false;
    const std::string code = QToAnsi(parts[1]), caption = QToAnsi(parts[2]);
    // Only items are held to one place per menu; a sub-menu may be dropped more than once.
    if (parts[0] == "P" && FButtons.IndexOfPLU(code) >= 0) {
        Tell("This item is already on the menu", "Sorry");
        return false;
    }
    TPosMenuItem* b = NewButton(Index);
    if (!b) return false;
    b->PLU_NUM = code;
    b->Caption = b->Title = caption;
    b->L_PLU = parts[0] == "P";
    Repaint();
    return true;
}

bool TfButtonEdit::eventFilter(QObject* o, QEvent* e) {
    if (!Menu1 || !lvItems || !sgMenus) return QDialog::eventFilter(o, e);   // still being built
    // On a touch screen the text boxes are filled through the on-screen keyboard.
    if ((o == edText || o == edFilter) && e->type() == QEvent::MouseButtonPress) {
        auto* box = static_cast<QLineEdit*>(o);
        std::string start, text;
        // Prompting needs an enabled box, so a touch on the text box with no button selected does
        // nothing. The button text is limited by the box's own length, the filter by 50
        // characters.
        if (box->isEnabled() && TouchPromptStart(box->text(), start) &&
            Prompt("Enter String", start, text, box == edText ? box->maxLength() : 50)) {
            // an answer TITLE cannot hold is told whole, never cut by the box
            if (box == edText) {
                if (const std::string c = FieldComplaint("Button text", TitleRule(), text); !c.empty()) {
                    Tell(c, "Sorry");
                    return true;
                }
            }
            box->setText(AnsiToQ(text));
            if (box == edText) {
                // setText does not emit textEdited, so the button is updated and a refusal told by
                // hand here.
                TextChanged();
                TellRefusedText();
            }
        }
        // The press is used up in every case, cancelled prompt included, so the box does not also
        // react to it.
        return true;
    }
    QWidget* preview = Menu1->MGrid->viewport();
    const bool fromItems = o == lvItems->viewport(), fromMenus = o == sgMenus->viewport(), fromPreview = o == preview;
    if (!fromItems && !fromMenus && !fromPreview) return QDialog::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        // A press just notes what could be dragged, and the event still goes on to the table so
        // that a click selects. The payload stays empty over an empty row, the title or the limit
        // columns, and then no drag begins.
        FPressPayload.clear();
        FLastDrag.clear();
        if (m->button() != Qt::LeftButton) break;
        FPressAt = m->position().toPoint();
        if (fromItems) FPressPayload = ItemPayload(lvItems->rowAt(FPressAt.y()));
        else if (fromMenus && sgMenus->columnAt(FPressAt.x()) <= 1) FPressPayload = MenuPayload(sgMenus->rowAt(FPressAt.y()));
        else if (fromPreview) {
            const int i = Menu1->MouseToIndex(FPressAt.x(), FPressAt.y());
            if (i > 0) FPressPayload = ButtonPayload(i);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Less than 5 pixels of movement, across and down added together, is still a click;
        // without this a shaky tap would start a drag.
        if (FPressPayload.isEmpty() || !(m->buttons() & Qt::LeftButton) ||
            (m->position().toPoint() - FPressAt).manhattanLength() < 5)
            break;
        auto* data = new QMimeData;
        data->setData(kDragType, FPressPayload.toUtf8());
        // Emptied before the drag runs, so that further mouse moves do not start a second one from
        // the same press.
        FPressPayload.clear();
        auto* drag = new QDrag(o);
        drag->setMimeData(data);
        FLastDrag = FPressPayload.isEmpty() ? QString::fromUtf8(data->data(kDragType)) : FPressPayload;
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        return true;
    }
    case QEvent::MouseButtonRelease: FPressPayload.clear(); break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        if (!fromPreview) break;
        auto* d = static_cast<QDropEvent*>(e);
        // Data of another kind is left alone, so text or files dragged in from elsewhere do not
        // reach DropPayload.
        if (!d->mimeData()->hasFormat(kDragType)) return false;
        d->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        if (!fromPreview) break;
        auto* d = static_cast<QDropEvent*>(e);
        if (!d->mimeData()->hasFormat(kDragType)) return false;
        const QPoint at = d->position().toPoint();
        // The position is worked out now and captured by value with the payload, since the event
        // and its data are gone by the time the queued call runs.
        const int index = Menu1->DropIndexAt(at.x(), at.y());
        d->acceptProposedAction();
        // After the drag's own loop: a refusal's message box is not shown inside it.
        const QString payload = QString::fromUtf8(d->mimeData()->data(kDragType));
        QMetaObject::invokeMethod(this, [this, payload, index] { DropPayload(payload, index); }, Qt::QueuedConnection);
        return true;
    }
    default: break;
    }
    return QDialog::eventFilter(o, e);
}

// ------------------------------------------------------------------ the "Menus" page

int TfButtonEdit::MenuRowOf(const std::string& Code) const {
    // The result is an index into FMenus, which keeps the order it was loaded in. It is not a row
    // of sgMenus, as that table may be sorted by name.
    for (size_t i = 0; i < FMenus.size(); ++i)
        if (FMenus[i].Code == Code) return static_cast<int>(i);
    return -1;
}

void TfButtonEdit::LoadMenuList() {
    const int current = sgMenus->currentRow();
    try {
        FMenus = LoadMenuRows();
    } catch (const std::exception& e) {
        FMenus.clear();
        TDM::BugTrack(std::string("TfButtonEdit: menu list: ") + e.what());
    }
    // A copy is sorted for display, so FMenus keeps its own order and its first entry stays the
    // menu CheckOpenMenu falls back to.
    std::vector<TMenuRow> rows = FMenus;
    if (!rbSortNumber->isChecked())
        std::stable_sort(rows.begin(), rows.end(), [](const TMenuRow& a, const TMenuRow& b) { return a.Name < b.Name; });
    sgMenus->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TMenuRow& m = rows[static_cast<size_t>(r)];
        // "00012" is shown as "   12", while the true code goes into the cell's user data below,
        // where RowOf and SelectEntry read it.
        std::string shown = m.Code;
        for (char& c : shown) {
            if (c != '0') break;
            c = ' ';   // leading zeros show as blanks
        }
        auto cell = [&](int c, const std::string& text, Qt::Alignment align) {
            auto* item = new QTableWidgetItem(AnsiToQ(text));
            item->setTextAlignment(align | Qt::AlignVCenter);
            sgMenus->setItem(r, c, item);
            return item;
        };
        cell(0, shown, Qt::AlignRight)->setData(Qt::UserRole, AnsiToQ(m.Code));
        cell(1, m.Name, Qt::AlignLeft);
        cell(2, std::to_string(m.Min), Qt::AlignHCenter);
        cell(3, std::to_string(m.Max), Qt::AlignHCenter);
        cell(4, "", Qt::AlignHCenter)->setData(Qt::UserRole, AnsiToQ(m.Flags));
        if (m.Flags == kMainMenuFlags) sgMenus->item(r, 4)->setText(QString::fromUtf8("\u2714"));   // the tick
    }
    // The row number is restored, not the menu: after an added or deleted menu the same row may
    // hold another one.
    if (current >= 0 && current < sgMenus->rowCount()) sgMenus->selectRow(current);
}

// The row's menu as the list holds it.
static TMenuRow RowOf(QTableWidget* g, int r) {
    // Code and flags come from the user data, because the visible cells hold a code with blanked
    // zeros and a tick. What LoadMenuList puts into the cells and what is read here have to stay
    // matched.
    TMenuRow m;
    m.Code = QToAnsi(g->item(r, 0)->data(Qt::UserRole).toString());
    m.Name = QToAnsi(g->item(r, 1)->text());   // not typed: the list's own rows
    m.Min = g->item(r, 2)->text().toInt();
    m.Max = g->item(r, 3)->text().toInt();
    m.Flags = QToAnsi(g->item(r, 4)->data(Qt::UserRole).toString());
    return m;
}

bool TfButtonEdit::Prompt(const std::string& Title, const std::string& Start, std::string& Answer, int Width) {
    if (!PosGlobals) return false;
    try {
        Answer = PosGlobals->KeyBoardText(Start, Width, Title, true);
        // Cancelling the keyboard raises EAbort, which becomes a plain false; other failures pass
        // on to the caller.
        return true;
    } catch (const EAbort&) {
        return false;
    }
}

bool TfButtonEdit::PromptName(const std::string& Title, const std::string& Start, std::string& Answer) {
    // True is returned for a name that is not blank and fits TITLE, so callers can store it
    // without further checks. A cancelled or blank answer ends quietly, while a name that does not
    // fit is told. The try also covers a missing data module, for which TitleRule raises.
    try {
        const TFieldRule rule = TitleRule();
        if (!Prompt(Title, Start, Answer, rule.Def.Width) || SaleTrim(Answer).empty()) return false;
        const std::string c = FieldComplaint("Menu name", rule, Answer);
        if (c.empty()) return true;
        Tell(c, "Sorry");
    } catch (const std::exception& e) {
        Tell(WriteFailure("The menu", e), "POS");
    }
    return false;
}

void TfButtonEdit::TellRefusedText() {
    // The message box takes the focus from the text box, which makes it emit editingFinished again
    // and come back here. FTelling stops the same refusal from being told a second time on top of
    // the first.
    if (FTextRefused.empty() || FTelling) return;
    FTelling = true;
    Tell(FTextRefused, "Sorry");
    FTelling = false;
}

bool TfButtonEdit::AskNumber(const std::string& Title, int Start, Currency& Answer) {
    if (!PosGlobals) return false;
    try {
        // The answer stays a Currency, so a typed 2.5 reaches MenuCellClick as it is and can be
        // refused there instead of being silently cut to 2.
        Answer = PosGlobals->KeyBoardFloat(Currency(Start), false, Title);
        return true;
    } catch (const EAbort&) {
        return false;
    }
}

void TfButtonEdit::AddNewClick() {
    std::string name;
    if (!PromptName("Enter Menu Name", "(New Menu)", name)) return;
    const std::string was = FOpen;
    // The open menu is saved before the new one is made, since the reopening at the end loads it
    // again and would lose unsaved changes.
    if (!SaveOpen()) return;
    TZelMenu* m = ZelMenu();
    if (!m) return;
    std::vector<std::string> names;
    m->LoadMenuNames(names, false, false);
    TPosMenuList list;
    try {
        m->AddMenu(names, list, name);
        // A new menu has no rows loaded earlier, so there is nothing to compare with and an empty
        // list is passed.
        std::vector<std::string> none;
        SaveMenuChecked(list, none);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The menu", "added"), "POS");
    }
    m->ReleaseItems(list);
    LoadMenuList();
    // the open menu stays open
    FOpen.clear();
    OpenMenu(was, Menu1->Kind == 1);
}

void TfButtonEdit::DeleteMenuClick() {
    const int r = sgMenus->currentRow();
    // A table can have a current row with nothing marked, so both are tested; otherwise a menu the
    // operator does not see as selected could be deleted.
    if (r < 0 || sgMenus->selectionModel()->selectedRows().isEmpty()) {
        Tell("A menu needs to be selected before it can be deleted!", "Try Again !");
        return;
    }
    const TMenuRow row = RowOf(sgMenus, r);
    try {
        const std::string why = WhyMenuCannotGo(row.Code);
        if (!why.empty()) {
            Tell(why, "Try Again !");
            return;
        }
        if (!Ask("Are you sure you want to delete the selected menu ?", "Are you sure ?")) return;
        // The open menu is closed before it is deleted. If FOpen kept its code, the next OpenMenu
        // would save the buttons and so write the deleted menu back.
        if (row.Code == FOpen) {
            if (Menu) Menu->ReleaseItems(FButtons);
            FOpen.clear();
            FLoaded.clear();
        }
        if (TZelMenu* m = ZelMenu()) m->DeleteMenu(row.Code);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The menu", "deleted"), "POS");
    }
    LoadMenuList();
    if (FOpen.empty()) CheckOpenMenu();
    Repaint();
}

void TfButtonEdit::RenameClick() {
    const int r = sgMenus->currentRow();
    if (r < 0) return;
    const TMenuRow row = RowOf(sgMenus, r);
    std::string name;
    if (!PromptName("Enter New Menu Name", row.Name, name)) return;
    const bool open = row.Code == FOpen;
    // The title entry of the open menu holds its name. It is saved and closed before the renaming
    // and loaded again afterwards, or its next save would put the old name back.
    if (open) {
        if (!SaveOpen()) return;
        if (Menu) Menu->ReleaseItems(FButtons);
        FOpen.clear();
    }
    try {
        RenameMenu(row.Code, name);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The menu", "renamed"), "POS");
    }
    LoadMenuList();
    sgMenus->selectRow(r);
    if (open) OpenMenu(row.Code, row.Flags == kMainMenuFlags);
}

void TfButtonEdit::EditMenuClick() {
    const int r = sgMenus->currentRow();
    if (r < 0) return;
    const TMenuRow row = RowOf(sgMenus, r);
    OpenMenu(row.Code, row.Flags == kMainMenuFlags);
    // Set again because OpenMenu returns at once when this menu is open already, and its main flag
    // may have been changed in the list since it was loaded.
    Menu1->Kind = row.Flags == kMainMenuFlags ? 1 : 2;
    Relayout();
}

void TfButtonEdit::MenuCellClick(int Row, int Col) {
    if (Row < 0 || Col < 2) return;
    TMenuRow row = RowOf(sgMenus, Row);
    const TMenuRow before = row;
    if (Col == 2 || Col == 3) {
        const std::string label = Col == 2 ? "Minimum Repeats" : "Maximum Repeats";
        Currency v;
        if (!AskNumber(label, Col == 2 ? row.Min : row.Max, v)) return;
        // as typed: a part of a repeat or a number MIN/MAX cannot hold is refused, never rounded
        try {
            TFieldRule rule = FieldRuleOfClosed(DM->tTOVNMenu, Col == 2 ? "MIN" : "MAX");
            // Marks the rule as unsigned for this check, so a negative number of repeats is
            // refused too.
            rule.Unsigned = true;
            if (const std::string c = FieldComplaint(label, rule, v.ToString(4)); !c.empty()) {
                Tell(c, "Sorry");
                return;
            }
        } catch (const std::exception& e) {
            Tell(WriteFailure("The menu", e), "POS");
            return;
        }
        (Col == 2 ? row.Min : row.Max) = static_cast<int>(v.Trunc());
        // The last argument says which of the two numbers the operator has just typed.
        LinkMinMax(row.Min, row.Max, Col == 2);
    } else {
        row.Flags = row.Flags == kMainMenuFlags ? std::string() : std::string(kMainMenuFlags);
        // The first menu stays a main menu whatever is clicked, so there is one left to start
        // from. When it was one before, the test below finds no change and nothing is written.
        if (row.Code == kFirstMenu) row.Flags = kMainMenuFlags;
    }
    if (row.Min == before.Min && row.Max == before.Max && row.Flags == before.Flags) return;
    try {
        WriteMenuLimits(row);
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The menu", "saved"), "POS");
        return;
    }
    // The title entry carries the limits of the whole menu. Without this the open menu would still
    // hold the old numbers and write them back at its next save.
    if (row.Code == FOpen && !FButtons.empty()) {
        FButtons.front()->MinRepeats = row.Min;
        FButtons.front()->SetMax(row.Max);
        // what this editor wrote itself is no change of another terminal
        FLoaded = LocalMenuRows(FOpen);
    }
    LoadMenuList();
    sgMenus->selectRow(Row);
}

// ------------------------------------------------------------------ the "PLU Filter" page

std::vector<TEditorItem> TfButtonEdit::AllItems() const {
    std::vector<TEditorItem> items;
    if (!DM) return items;
    try {
        // A table object of its own, opened read-only, leaves the record position of the shared
        // PLU table alone. If reading fails part of the way, the items read so far are returned
        // and the failure is logged.
        TDbfTable plu;
        plu.SetTableName(DM->tPLU_.FullPath());
        plu.SetTranslateASCII(true);
        plu.SetReadOnly(true);
        plu.Open();
        for (plu.First(); !plu.Eof(); plu.Next()) {
            if (SaleTrim(plu.FieldByName("PSTATUS").AsString()) == "#") continue;
            TEditorItem i;
            // Blanks up to 16 characters make sorting by text agree with sorting by number. Code
            // that shows or searches the number trims it again.
            i.Code = PadLeft(SaleTrim(plu.FieldByName("PLU_NUM").AsString()), 16);
            i.Caption = SaleTrim(plu.FieldByName("CAPTION").AsString());
            i.Dept = std::atoi(SaleTrim(plu.FieldByName("DEPT").AsString()).c_str());
            // FindField gives null where FieldByName would raise, so a table without a MIXMATCH
            // column still yields its items, with this part empty.
            if (TDbfField* mm = plu.FindField("MIXMATCH")) i.MixMatch = SaleTrim(mm->AsString());
            items.push_back(std::move(i));
        }
        plu.Close();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("TfButtonEdit: items: ") + e.what());
    }
    return items;
}

void TfButtonEdit::FillItems() {
    const QString dept = cbDept->currentText();
    // The list is started afresh, so items gathered through the filter are gone once a department
    // is chosen.
    FItems.clear();
    if (dept != kNoDepts) {
        // The entries read number, "=", name: "12=Drinks" gives 12. The part before the first "="
        // is all that is compared with an item's department.
        const int number = dept == kAllDepts ? 0 : std::atoi(QToAnsi(dept.section('=', 0, 0)).c_str());   // not typed: a listed department
        for (auto& i : AllItems())
            if (dept == kAllDepts || i.Dept == number) FItems.push_back(std::move(i));
    }
    SortItems(rbSortPlu->isChecked());
    ShowItems(FItems);
}

void TfButtonEdit::SortItems(bool ByCode) {
    // Keys are compared in capitals, so "apple" and "Apple" sort together. The sort is stable and
    // keeps items with equal keys in the order they had.
    auto key = [ByCode](const TEditorItem& i) { return Upper(ByCode ? i.Code : i.Caption); };
    std::stable_sort(FItems.begin(), FItems.end(), [&](const TEditorItem& a, const TEditorItem& b) { return key(a) < key(b); });
}

void TfButtonEdit::ShowItems(const std::vector<TEditorItem>& Items) {
    lvItems->setRowCount(static_cast<int>(Items.size()));
    for (int r = 0; r < static_cast<int>(Items.size()); ++r) {
        // The padding is removed for display alone and stays in FItems. Row r must remain entry r
        // of FItems, because double clicks and drags find their item by row.
        auto* code = new QTableWidgetItem(AnsiToQ(SaleTrim(Items[static_cast<size_t>(r)].Code)));
        code->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lvItems->setItem(r, 0, code);
        lvItems->setItem(r, 1, new QTableWidgetItem(AnsiToQ(Items[static_cast<size_t>(r)].Caption)));
    }
}

void TfButtonEdit::AddDeptItemsClick() {
    const QString dept = cbDept->currentText();
    if (dept == kAllDepts || dept == kNoDepts) {
        Tell("Please select department", "Add Menu");
        return;
    }
    if (!Ask("Add ALL items from this department?", "Confirm") || FButtons.empty() || !Menu) return;
    const int order = AskOptions ? AskOptions("Add Items in what order?", "POS", "Item Number", "Item Name") : 0;
    if (order == 0) return;
    // A copy is sorted, so the order on the Filtered Items page does not change. What gets added
    // is the list shown there.
    std::vector<TEditorItem> items = FItems;
    auto key = [order](const TEditorItem& i) { return Upper(order == 1 ? i.Code : i.Caption); };
    std::stable_sort(items.begin(), items.end(), [&](const TEditorItem& a, const TEditorItem& b) { return key(a) < key(b); });
    const TPosMenuItem& title = *FButtons.front();
    for (const auto& i : items) {
        TPosMenuItem* b = Menu->NewItem();
        b->PLU_NUM = i.Code;
        b->Caption = b->Title = i.Caption;
        b->L_PLU = true;
        b->MENU_NO = FOpen;
        // Colours come from the two grids as they stand, shape and style from the title, so a
        // colour can be picked beforehand for the whole batch.
        b->SetColours(cgText->ForegroundIndex(), cgBack->ForegroundIndex());
        b->Shape = title.Shape;
        b->Style = title.Style;
        FButtons.Add(b);
    }
    Repaint();
}

void TfButtonEdit::FilterAddClick() {
    const std::string text = Upper(QToAnsi(edFilter->text()));   // not stored: a search filter
    // Empty text would match each item under every condition, so it is refused here instead of
    // filling the list with the whole table.
    if (text.empty() || cbFilterField->currentIndex() < 0 || cbFilterCond->currentIndex() < 0) return;
    const int field = cbFilterField->currentIndex(), cond = cbFilterCond->currentIndex();
    for (auto& i : AllItems()) {
        // The number is trimmed before comparing, or "Starts With" would meet the padding blanks.
        // Both sides are in capitals, so case does not matter.
        std::string value = Upper(field == 0 ? SaleTrim(i.Code) : field == 1 ? i.Caption : i.MixMatch);
        bool match = false;
        // rfind with position 0 looks at the start alone, so it does not search the rest of the
        // text. For "Ends With" the length is tested first, as the start position would otherwise
        // wrap around when the value is shorter than the text.
        if (cond == 0) match = value.rfind(text, 0) == 0;
        else if (cond == 1) match = value.find(text) != std::string::npos;
        else match = value.size() >= text.size() && value.compare(value.size() - text.size(), text.size(), text) == 0;
        if (!match) continue;
        // Matches are added to what is listed already, so several filters can be run one after the
        // other; an item found twice is recognised by its code and kept once.
        const bool listed = std::any_of(FItems.begin(), FItems.end(), [&](const TEditorItem& x) { return x.Code == i.Code; });
        if (!listed) FItems.push_back(std::move(i));
    }
    SortItems(false);
    ShowItems(FItems);
    if (cbAutoItems->isChecked()) FilterPages->setCurrentIndex(0);
}
