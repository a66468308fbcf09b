/*
 * Offers a list of menu items as a paged grid of buttons and passes on the one touched. ShowMenu
 * fills Items from a menu and SearchItems from search hits; both keep a title in element 0, start
 * at TopIndex 1 and end in LayoutGrid, which also shows the form. SearchMode records which of them
 * ran, and so decides whether a touch sells a code or goes to OnChoose, and what OK asks of the
 * controller. The items are handed back to Menu through ReleaseList before the list is filled
 * again.
 */
#include "ui/sale/PopupMenu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <algorithm>

#include "bpl/sale/ZelItemSearch.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/sale/F_Menu.h"
#include "ui/sale/MainSettings.h"
#include "ui/sale/MenuButton.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

TfPopupMenu* fPopupMenu = nullptr;

namespace {

// Never below 1, because LayoutGrid divides the grid's width by the column count. Without
// settings, or when reading the value throws, 2 is used.
int PopupCols() {
    try {
        return std::max(1, Ini ? static_cast<int>(Ini->PopupCols.GetValue()) : 2);
    } catch (...) {
        return 2;
    }
}

}  // namespace

TfPopupMenu::TfPopupMenu(QWidget* Owner) : TfZelChild(QStringLiteral("Popup Menu"), Owner) { Build(); }

TfPopupMenu::TfPopupMenu(InPanel, QWidget* Host) : TfZelChild(InPanel{}, QStringLiteral("Popup Menu"), Host) { Build(); }

void TfPopupMenu::Build() {
    setObjectName(QStringLiteral("fPopupMenu"));
    resize(405, 325);
    ID_Name = new QLabel(this);
    ID_Name->setObjectName(QStringLiteral("ID_Name"));
    ID_Name->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(20);
    f.setBold(true);
    ID_Name->setFont(f);
    ID_Repeats = new QLabel(this);
    ID_Repeats->setObjectName(QStringLiteral("ID_Repeats"));
    f.setPixelSize(13);
    ID_Repeats->setFont(f);
    ID_Repeats->setWordWrap(true);
    Grid = new TMenuGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setItemDelegate(new TCellPaintDelegate(
        this, [this](QPainter& p, const QRect& r, int c, int row) { GridDrawCell(p, r, c, row); }));
    CM_Prev = new QPushButton(QStringLiteral("Prev"), this);
    CM_Prev->setObjectName(QStringLiteral("CM_Prev"));
    CM_Next = new QPushButton(QStringLiteral("Next"), this);
    CM_Next->setObjectName(QStringLiteral("CM_Next"));
    CM_BtnCancel = new QPushButton(QStringLiteral("&OK"), this);
    CM_BtnCancel->setObjectName(QStringLiteral("CM_BtnCancel"));
    for (QPushButton* b : {CM_Prev, CM_Next, CM_BtnCancel}) b->resize(113, 44);
    // The signal delivers row then column, while GridClick takes column then row, hence the swap.
    connect(Grid, &QTableWidget::cellClicked, this, [this](int r, int c) { GridClick(c, r); });
    // Tag is 1 while the grid is pressed; GridDrawCell then inverts the current cell. Both the
    // click and the release set it back to 0.
    connect(Grid, &TMenuGrid::MouseDown, this, [this] { Grid->Tag = 1; });
    connect(Grid, &TMenuGrid::MouseUp, this, [this] { GridMouseUp(); });
    connect(CM_Next, &QPushButton::clicked, this, [this] { CM_NextClick(); });
    connect(CM_Prev, &QPushButton::clicked, this, [this] { CM_PrevClick(); });
    connect(CM_BtnCancel, &QPushButton::clicked, this, [this] { CM_BtnCancelClick(); });
    fPopupMenu = this;
}

TfPopupMenu::~TfPopupMenu() {
    // An exception leaving a destructor would end the program, so a failure while handing items
    // back is reported here instead.
    try {
        ReleaseList();
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->MessageOk("Cleanup error: " + FailureReason(e, "Cleanup error"), "POS");
    }
    // Build points the global at the newest form, so an older one being destroyed must leave a
    // newer entry alone.
    if (fPopupMenu == this) fPopupMenu = nullptr;
}

void TfPopupMenu::SetTitle(const QString& Text) {
    // A docked form is as narrow as the menu panel: the title gets smaller to fit.
    QFont f = ID_Name->font();
    // Starts from 20 pixels each time, so a short title after a long one is large again. A text
    // too wide even at 10 keeps that size.
    for (int px = 20; px >= 10; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(Text) <= ID_Name->width() - 4) break;
    }
    ID_Name->setFont(f);
    ID_Name->setText(Text);
}

// The items go back to Menu while the list still holds them, and only then is the list emptied.
// Anything needed from an item must be copied before this call.
void TfPopupMenu::ReleaseList() {
    if (Menu) Menu->ReleaseItems(Items);
    Items.clear();
}

void TfPopupMenu::keyPressEvent(QKeyEvent* e) { ChoiceKey(e->key()); }

void TfPopupMenu::ChoiceKey(int Key) {
    // A choice is made by touch: a key is never swallowed in silence.
    if (Key == Qt::Key_Shift || Key == Qt::Key_Control || Key == Qt::Key_Alt || Key == Qt::Key_Meta) return;
    // ShowMenu disables the button until the minimum is met, so Escape cannot get round it and
    // ends in the beep below.
    if (Key == Qt::Key_Escape && CM_BtnCancel->isVisible() && CM_BtnCancel->isEnabled()) {
        CM_BtnCancelClick();
        return;
    }
    if (PosGlobals) PosGlobals->BadBeep();
}

void TfPopupMenu::resizeEvent(QResizeEvent* e) {
    TfZelChild::resizeEvent(e);
    const int w = width(), h = height();
    ID_Name->setGeometry(0, 2, w, 28);
    ID_Repeats->setGeometry(4, 28, w - 8, 30);
    // The grid ends at h - 68 and the buttons start at h - 52, leaving 16 pixels between. The
    // floor of 10 keeps the row height, a tenth of the grid, at 1 or more.
    Grid->setGeometry(8, 58, std::max(10, w - 16), std::max(10, h - 50 - 60 - 16));
    const int y = h - 60 + 8;
    // A narrow panel shares its width between the three buttons.
    const int bw = std::clamp((w - 36) / 3, 40, 113);
    // At a width of 405 the share of 123 is cut to 113. At 200 each button is 54 wide, and placing
    // them from the right puts them at 137, 74 and 11.
    for (QPushButton* b : {CM_Prev, CM_Next, CM_BtnCancel}) b->resize(bw, 44);
    CM_BtnCancel->move(w - 9 - CM_BtnCancel->width(), y);
    CM_Next->move(CM_BtnCancel->x() - 9 - CM_Next->width(), y);
    CM_Prev->move(CM_Next->x() - 9 - CM_Prev->width(), y);
    // LayoutGrid shows a hidden form, so a resize before it is wanted must not reach it.
    if (isVisible()) LayoutGrid();
}

// ------------------------------------------------------------------ showing

void TfPopupMenu::ShowMenu(TPosMenuItem* Item) {
    SearchMode = false;
    // Repeats of the same menu reuse the loaded items. LoadedMenu stays blank during the load, so
    // if LoadMenu throws, the name does not vouch for an incomplete list.
    if (LoadedMenu != Item->MENU_NO || Items.empty()) {
        ReleaseList();
        LoadedMenu.clear();
        if (Menu) Menu->LoadMenu(Item->MENU_NO, Items);
        LoadedMenu = Item->MENU_NO;
    }
    SetTitle(AnsiToQ(Item->Title));
    // Only the title, or nothing at all, came back: there is nothing to ask.
    if (Items.size() <= 1) {
        if (MainController) MainController->ClosePopupMenu();
        return;
    }
    // The title plus one item that must be taken exactly once leaves no decision, so it is chosen
    // without showing the form. With a minimum of 0 the clerk could decline, and the form appears.
    if (Items.size() == 2 && Item->MinRepeats == 1 && Item->MAX == 1) {
        TPosMenuItem chosen = *Items[1];
        if (OnChoose) OnChoose(&chosen);
        return;
    }
    TopIndex = 1;
    // Shown is one ahead of the choices made, as the Current figure below shows. With a minimum of
    // 1, Shown 1 keeps OK disabled and reads Current 0; Shown 2 enables it and reads Current 1.
    CM_BtnCancel->setEnabled(Item->MinRepeats < Item->Shown);
    LayoutGrid();
    ID_Repeats->setText(AnsiToQ("Repeats:  Min:" + std::to_string(Item->MinRepeats) + "  Max:" + std::to_string(Item->MAX) +
                                "  Current:" + std::to_string(Item->Shown - 1)));
}

void TfPopupMenu::LayoutGrid() {
    // Flags and position are set only while the form is hidden: changing a window flag hides a
    // visible widget, and paging should not move the form.
    if (!isVisible()) {
        if (Embedded()) {
            setWindowFlag(Qt::WindowStaysOnTopHint, false);
            if (parentWidget()) setGeometry(parentWidget()->rect());
        } else {
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
            const QScreen* s = QGuiApplication::primaryScreen();
            const int height = s ? s->geometry().height() - 50 : 718;
            setGeometry(20, 20, 500, height);
        }
        show();
    }
    raise();
    const int count = static_cast<int>(Items.size());
    // The count includes the title. With 26 entries and two columns allowed, 25 / 10 + 1 = 3 is
    // limited to 2, giving pages of 20.
    if (count > 10) {
        FCols = std::min((count - 1) / 10 + 1, PopupCols());
        FRows = 10;
    } else {
        FCols = 1;
        FRows = std::max(1, count);
    }
    CM_Prev->setVisible(TopIndex > 1);
    // With those 26 entries the first page holds 1 to 20 and 21 < 26 offers Next; from TopIndex
    // 21, 41 is past the end and Next disappears.
    CM_Next->setVisible(TopIndex + FCols * 10 < count);
    Grid->setColumnCount(FCols);
    Grid->setRowCount(FRows);
    // A row is a tenth of the grid even when there are fewer rows, so short lists do not get
    // taller buttons.
    const int cw = Grid->width() / FCols, rh = Grid->height() / 10;
    for (int c = 0; c < FCols; ++c) Grid->setColumnWidth(c, cw);
    for (int r = 0; r < FRows; ++r) Grid->setRowHeight(r, rh);
    Grid->viewport()->update();
    if (CM_BtnCancel->isEnabled() && CM_BtnCancel->isVisible()) CM_BtnCancel->setFocus();
}

// ------------------------------------------------------------------ the search

void TfPopupMenu::SearchItems(const std::string& Text) {
    const TItemSearchPlan plan = PlanItemSearch(Text, MainSettings::Text(100));
    const bool showNotes = plan.Notes && MainSettings::TermBool("SearchNotes", "ShowNotes", true);
    SearchMode = true;
    // The list no longer matches any loaded menu, so the next ShowMenu must not take it for one.
    LoadedMenu.clear();
    ReleaseList();
    SetTitle(AnsiToQ((plan.Notes ? "Searching Notes for: \"" : "Searching for: \"") + plan.Text + "\""));
    ID_Repeats->clear();
    auto newItem = [] { return Menu ? Menu->NewItem() : nullptr; };
    TPosMenuItem* title = newItem();
    if (!title) return;
    title->MENU_NO = "Srch";
    title->Title = "Search for \"" + plan.Text + "\"";
    title->L_PLU = false;
    title->SetColours(0, 0);
    title->MinRepeats = 0;
    title->MAX = 1;
    // The title takes element 0 as in a loaded menu, so hits begin at 1 and the cell arithmetic is
    // the same for both.
    Items.Add(title);
    std::vector<TSearchHit> hits;
    if (Config().Debug.NoPluCache) hits = SearchItemTable(DMS->ItemTablePath(), plan);
    else hits = SearchItemCache(*DMS, plan, MainSettings::Bool(42));
    for (const TSearchHit& hit : hits) {
        TPosMenuItem* b = newItem();
        b->MENU_NO = "Srch";
        b->L_PLU = true;
        b->Title = hit.Caption;
        b->Caption = hit.Caption;
        if (showNotes) b->Detail = hit.Notes;
        b->PLU_NUM = hit.PluNum;
        b->SetColours(0, 15);
        b->Image.clear();
        Items.Add(b);
    }
    if (!hits.empty()) {
        TopIndex = 1;
        // A search may be left without choosing, so OK is enabled here without regard to any
        // minimum.
        CM_BtnCancel->setEnabled(true);
        LayoutGrid();
        return;
    }
    if (OnMessage) OnMessage("No matching items found");
    if (MainController) MainController->ShowNextPopupMenu();
}

// ------------------------------------------------------------------ the grid

void TfPopupMenu::GridDrawCell(QPainter& Canvas, const QRect& Rect, int Col, int Row) {
    // Cells run down each column before moving right: with 10 rows and TopIndex 21, column 1, row
    // 3 is item 34.
    const int index = CellIndex(Col, Row);
    TZelMenu* m = ZelMenu();
    const int g = m ? m->GetPopButGap() : 0;
    Canvas.fillRect(Rect, kButtonFace);
    // Each cell keeps the gap at its left and top, and only the last column and row add it at the
    // right and bottom, so neighbours are one gap apart and not two.
    QRect r = Rect.adjusted(g, g, 0, 0);
    if (Col == FCols - 1) r.setRight(r.right() - g);
    if (Row == FRows - 1) r.setBottom(r.bottom() - g);
    if (index >= static_cast<int>(Items.size()) || r.width() <= 0 || r.height() <= 0 || !m) return;
    TPosMenuItemPainter(*m).Draw(*Items[static_cast<size_t>(index)], Canvas, r);
    const QModelIndex current = Grid->currentIndex();
    if (Grid->Tag == 1 && current.isValid() && current.column() == Col && current.row() == Row) {
        Canvas.save();
        Canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
        Canvas.fillRect(r, Qt::black);
        Canvas.restore();
    }
}

void TfPopupMenu::GridClick(int Col, int Row) {
    Grid->Tag = 0;
    const int index = CellIndex(Col, Row);
    if (index < 1 || index >= static_cast<int>(Items.size())) return;
    if (SearchMode) {
        hide();
        // The code is copied out first because ReleaseList gives the item back before SellCode
        // uses it.
        const std::string code = Items[static_cast<size_t>(index)]->PLU_NUM;
        ReleaseList();
        if (MainController) MainController->SellCode(code);
        return;
    }
    if (PosGlobals) PosGlobals->GoodBeep();
    // A copy: the choice may load another menu into this list.
    TPosMenuItem chosen = *Items[static_cast<size_t>(index)];
    if (OnChoose) OnChoose(&chosen);
}

void TfPopupMenu::GridMouseUp() {
    Grid->Tag = 0;
    if (isVisible() && CM_BtnCancel->isEnabled()) CM_BtnCancel->setFocus();
    else Grid->viewport()->update();
}

void TfPopupMenu::CM_NextClick() {
    if (PosGlobals) PosGlobals->GoodBeep();
    TopIndex += FCols * 10;
    LayoutGrid();
}

void TfPopupMenu::CM_PrevClick() {
    if (PosGlobals) PosGlobals->GoodBeep();
    // Stopping at 1 keeps the title in element 0 out of the cells.
    TopIndex = std::max(1, TopIndex - FCols * 10);
    LayoutGrid();
}

void TfPopupMenu::CM_BtnCancelClick() {
    if (!MainController) return;
    // Leaving a search moves on to the next pending popup, while leaving a menu closes the popup
    // being asked.
    if (SearchMode) MainController->ShowNextPopupMenu();
    else MainController->ClosePopupMenu();
}
