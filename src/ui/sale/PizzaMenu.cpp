/*
 * Runs the modal dialog that builds a multi-part item on one sale line. FormShow finds the main
 * line, loads the item's part menus as sections, then restores earlier choices from the lines
 * after it. In the per-type layout here, section 0 picks types, each with a tab, and the other
 * sections pick parts for the selected type. A section's Shown is its running count, which
 * btnOKClick checks against MinRepeats and MAX before CollectParts fills the build for
 * RebuildMultiPartItem. In SectionItems, index 0 is the title record, so buttons count from 1.
 */
#include "ui/sale/PizzaMenu.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <algorithm>
#include <set>

#include "bpl/sale/ZelMain.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "ui/sale/F_Menu.h"
#include "ui/sale/MainSettings.h"
#include "ui/sale/MenuButton.h"
#include "ui/sale/PizzaMenu2.h"
#include "ui/services/AnsiText.h"

namespace {

constexpr int kMenuN = 22;   // the item field id of Menu<n>

void Say(const std::string& Text, const std::string& Caption) {
    // Without PosGlobals the message is dropped and the caller carries on.
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

std::string Key(int Type, int Section, int Button) {
    // The dashes keep the numbers apart: type 1, section 12 gives "1-12-3", while type 11, section
    // 2 gives "11-2-3".
    return std::to_string(Type) + "-" + std::to_string(Section) + "-" + std::to_string(Button);
}

}  // namespace

// ------------------------------------------------------------------ both layouts

TfCustomPizzaMenu* TfCustomPizzaMenu::CreateBuilder(int Value, QWidget* Parent) {
    if (Value > 1) return new TfPizzaMenu(Parent);
    return new TfPizzaMenu2(Parent);
}

TfCustomPizzaMenu::TfCustomPizzaMenu(QWidget* Parent, int Width) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Sandwich/Pizza"));
    setModal(true);
    setFixedSize(Width, 573);
    Sections.Name = "local";
    lPlu = new QLabel(this);
    lPlu->setObjectName(QStringLiteral("lPlu"));
    lPlu->setAlignment(Qt::AlignCenter);
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSize(14);
    lPlu->setFont(bold);
    lPlu->setGeometry(0, 0, Width, 32);
    tabPrices = new QTabBar(this);
    tabPrices->setObjectName(QStringLiteral("tabPrices"));
    tabPrices->setGeometry(8, 34, Width - 16, 36);
    tabPrices->setExpanding(false);
    FBody = new QWidget(this);
    // The body takes what the 72 pixels above and the 60 below leave of the height: 573 - 72 - 60
    // = 441.
    FBody->setGeometry(0, 72, Width, 573 - 72 - 60);
    lTotalC = new QLabel(QStringLiteral("Total value"), this);
    lTotalC->setGeometry(12, 573 - 48, 100, 36);
    lTotal = new QLabel(this);
    lTotal->setObjectName(QStringLiteral("lTotal"));
    lTotal->setFont(bold);
    lTotal->setGeometry(112, 573 - 48, 160, 36);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setGeometry(Width - 250, 573 - 52, 112, 44);
    RzBitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setGeometry(Width - 124, 573 - 52, 112, 44);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { RzBitBtn1Click(); });
    // currentChanged also fires when the first tab is added. The constructor adds none, so the
    // pure virtual UpdateTotals is first reached from FormShow, when the derived object is
    // complete.
    connect(tabPrices, &QTabBar::currentChanged, this, [this](int) {
        UpdateTotals();
        if (CurrentSale && LineNo >= 1 && LineNo <= CurrentSale->ItemCount()) {
            const TSellItem& line = CurrentSale->Line(LineNo);
            // LevelNames has six entries, so level 1 to 6 maps to index 0 to 5 and a higher tab
            // reads the last one.
            lPlu->setText(AnsiToQ(line.DESC + " " + line.LevelNames[static_cast<size_t>(std::clamp(Level(), 1, 6) - 1)]));
        }
    });
}

TfCustomPizzaMenu::~TfCustomPizzaMenu() {
    // Sections holds separate title copies made by NewItem, so releasing both lists gives back
    // each record once.
    for (auto& list : SectionItems)
        if (Menu) Menu->ReleaseItems(list);
    if (Menu) Menu->ReleaseItems(Sections);
}

// With no tab selected currentIndex is -1, which still gives level 1.
int TfCustomPizzaMenu::Level() const { return std::max(0, tabPrices->currentIndex()) + 1; }

void TfCustomPizzaMenu::SetValue(Currency V) {
    // The stored value and the label are set together, so Value() agrees with what the dialog
    // shows.
    FValue = V;
    lTotal->setText(AnsiToQ(MoneyToStr(true, V)));
}

// Besides answering, Find leaves the shared PluRecord on the item. PartPrice and AddTypeTab rely
// on this and read the record straight after the call.
bool TfCustomPizzaMenu::IsItem(const std::string& Code) { return DMS && DMS->PluRecord().Find(Code); }

Currency TfCustomPizzaMenu::PartPrice(const std::string& Code) {
    if (IsItem(Code)) return DMS->PluRecord().GetPriceAtOrBelow(Level());
    // Disabling OK first makes the message appear once, however many missing parts are priced
    // afterwards. btnOKClick reads the same state to stop the build. A missing part counts as
    // zero.
    if (btnOK->isEnabled()) {
        btnOK->setEnabled(false);
        Say("The item " + SaleTrim(Code) + " is no longer in the item cache", "POS");
    }
    return Currency();
}

void TfCustomPizzaMenu::AddSection(const std::string& MenuNo) {
    // The controller queued the item's part menus as popups: the builder takes their place.
    if (MainController && !MainController->FPendingPopups.empty()) {
        TPosMenuItem* last = MainController->FPendingPopups.back();
        MainController->FPendingPopups.pop_back();
        // The pointer is compared and cleared before the release, so FCurrentPopup is not left on
        // a released item.
        if (MainController->FCurrentPopup == last) MainController->FCurrentPopup = nullptr;
        if (Menu) Menu->ReleaseItem(last);
    }
    // SectionItems has four slots, which is the reason for the limit.
    if (MenuNo.size() != 5 || !Menu || Sections.size() >= 4) return;
    // The slot is chosen by the current section count, and the title is added to Sections only at
    // the end. The same index therefore serves both lists.
    TPosMenuList& items = SectionItems[Sections.size()];
    Menu->LoadMenu(MenuNo, items);
    // A menu with nothing but its title record makes no section. Its slot is emptied and the next
    // menu takes it, so section numbers have no gaps.
    if (items.size() <= 1) {
        Menu->ReleaseItems(items);
        return;
    }
    // Marked is the chosen flag of the type buttons, so each button must start unmarked.
    for (TPosMenuItem* i : items) i->Marked = 0;
    TPosMenuItem* title = Menu->NewItem();
    // The title is a copy, so Shown can serve as the section's counter without changing the loaded
    // record.
    title->Assign(*items.front());
    title->Shown = 0;
    Sections.Add(title);
}

bool TfCustomPizzaMenu::FormShow() {
    if (!CurrentSale) return false;
    TSell& sale = *CurrentSale;
    // The dialog may be opened on a part line: step back to the main line it belongs to. Each
    // layout has its own test for a part. Running off the top leaves LineNo at 0 and ends the
    // opening.
    while (LineNo >= 1 && LineNo <= sale.ItemCount()) {
        const TSellItem& l = sale.Line(LineNo);
        if (Layout() == 1 ? !l.IsPizzaPart() : l.LineKind() != 2) break;
        --LineNo;
    }
    if (LineNo < 1 || LineNo > sale.ItemCount()) return false;
    TSellItem& line = sale.Line(LineNo);
    for (int n = 1; n <= 6; ++n) {
        const std::string& level = line.LevelNames[static_cast<size_t>(n - 1)];
        const std::string& pizza = line.PizzaNames[static_cast<size_t>(n - 1)];
        // The level name wins over the pizza name, and a level with neither gets no tab.
        const std::string name = !SaleTrim(level).empty() ? SaleTrim(level) : SaleTrim(pizza);
        if (!name.empty()) tabPrices->addTab(AnsiToQ(name));
    }
    if (tabPrices->count() == 0) {
        // One unnamed, hidden tab keeps the current index at 0, so Level() gives 1. The body moves
        // up from 72 to 34 and grows by the same 38 pixels.
        tabPrices->addTab(QString());
        tabPrices->hide();
        FBody->setGeometry(0, 34, width(), FBody->height() + 38);
    }
    // A line level beyond the tabs falls back to the last one: LEVEL 3 with two tabs selects index
    // 1.
    tabPrices->setCurrentIndex(std::clamp(line.LEVEL - 1, 0, tabPrices->count() - 1));
    // Adding and selecting tabs has run the tab handler, which may have put a level name after the
    // description. This sets the plain description for the opening.
    lPlu->setText(AnsiToQ(line.DESC));
    FMainCode = SaleTrim(line.CODE);
    std::array<std::string, 4> menus;
    if (DMS && DMS->PluRecord().Find(FMainCode)) {
        // The menu numbers are copied out before any section is built, because the record they
        // come from is shared and moves with every Find.
        for (int i = 1; i <= 4; ++i) menus[static_cast<size_t>(i - 1)] = SaleTrim(DMS->PluRecord().GetIndexedFieldText(i, kMenuN));
    } else {
        FMainMissing = true;
        btnOK->setEnabled(false);
        Say("The item " + FMainCode + " is no longer in the item cache", "POS");
    }
    for (const std::string& m : menus)
        if (m.size() == 5 && Menu && Menu->MenuExists(m)) AddSection(m);
    // ShowSection zeroes each Shown and sizes the grids, so it has to come before RestoreChoices,
    // which counts the earlier choices up again.
    for (int n = 0; n < static_cast<int>(Sections.size()); ++n) ShowSection(n);
    RestoreChoices();
    if (Sections.size() < 3) {
        lTotalC->setText(QStringLiteral("T:"));
        lTotal->move(lTotalC->x() + lTotalC->fontMetrics().horizontalAdvance(QStringLiteral("T:")) + 25, lTotal->y());
    }
    return true;
}

int TfCustomPizzaMenu::Run() {
    if (!FormShow()) {
        // Nothing has been shown at this point; the caller only sees the rejected result and the
        // flag.
        Abandoned = true;
        return QDialog::Rejected;
    }
    UpdateTotals();
    return exec();
}

void TfCustomPizzaMenu::btnOKClick() {
    for (TPosMenuItem* s : Sections) {
        const int n = s->Shown;
        // Both limits are inclusive: with a minimum of 1 and a maximum of 3, a count of 0 or 4 is
        // refused and the dialog stays open.
        if (s->MinRepeats < 0 || s->MAX > 255 || n < s->MinRepeats || n > s->MAX) {
            Say("Item count is wrong", "Sorry");
            return;
        }
    }
    if (!MainController || FMainMissing) return;
    TMultiPartBuild build;
    build.Layout = Layout();
    build.MainLine = LineNo;
    build.MainCode = FMainCode;
    build.Level = Level();
    // At most six captions are copied, one for each price level.
    for (int t = 0; t < 6 && t < tabPrices->count(); ++t) build.TabCaptions[static_cast<size_t>(t)] = QToAnsi(tabPrices->tabText(t));
    build.Sections = static_cast<int>(Sections.size());
    CollectParts(build);
    if (!btnOK->isEnabled()) return;   // a part went missing while the parts were priced
    std::string error;
    // On failure the dialog stays open with its choices, and Built remains false.
    if (!RebuildMultiPartItem(*MainController, build, error)) {
        Say(error + ". The item is kept as it was.", "Sorry");
        return;
    }
    Built = true;
    accept();
}

void TfCustomPizzaMenu::RzBitBtn1Click() {
    // A just-sold item (the sale's last line) goes again; an existing one stays.
    if (MainController && CurrentSale && LineNo == CurrentSale->ItemCount())
        MainController->DeleteItem(LineNo, false, false);
    reject();
}

namespace {
TfCustomPizzaMenu* gActiveBuilder = nullptr;
}  // namespace

// The visibility test makes this 0 while FormShow is still preparing the dialog, even though the
// pointer is already set.
int ActiveBuilderLevel() { return gActiveBuilder && gActiveBuilder->isVisible() ? gActiveBuilder->tabPrices->currentIndex() + 1 : 0; }

void RunMultiPartBuilder(int Value, int LineNo, QWidget* Parent) {
    std::unique_ptr<TfCustomPizzaMenu> form(TfCustomPizzaMenu::CreateBuilder(Value, Parent));
    form->LineNo = LineNo;
    gActiveBuilder = form.get();
    try {
        form->Run();
    } catch (...) {
        // The pointer must not outlive the form, which the unique_ptr destroys as the exception
        // leaves.
        gActiveBuilder = nullptr;
        throw;
    }
    gActiveBuilder = nullptr;
    // Built is read before the form goes. The form is destroyed before the seat question and the
    // next popup, so its menu items are released by then.
    const bool built = form->Built;
    form.reset();
    if (!MainController) return;
    if (built) MainController->AskSeat(true);
    // Popups still queued are shown after a cancel too; only the seat question depends on a
    // rebuilt item.
    MainController->ShowNextPopupMenu();
}

// ------------------------------------------------------------------ layout 1

TfPizzaMenu::TfPizzaMenu(QWidget* Parent) : TfCustomPizzaMenu(Parent, 960) {
    setObjectName(QStringLiteral("fPizzaMenu"));
    tabType = new QTabBar(FBody);
    tabType->setObjectName(QStringLiteral("tabType"));
    tabType->setGeometry(330, 0, 620, 34);
    tabType->setExpanding(false);
    for (int n = 0; n < 4; ++n) {
        // Section 0 takes the left side, 310 wide. The others stand at x = 330, 538 and 746, each
        // 200 wide, and start 36 lower to leave room for the type tabs.
        const int x = n == 0 ? 8 : 330 + (n - 1) * 208;
        const int y = n == 0 ? 0 : 36;
        const int w = n == 0 ? 310 : 200;
        Panel[n] = new QWidget(FBody);
        Panel[n]->setObjectName(QStringLiteral("Panel%1").arg(n));
        Panel[n]->setGeometry(x, y, w, FBody->height() - y);
        Panel[n]->hide();
        lName[n] = new QLabel(Panel[n]);
        lName[n]->setGeometry(0, 0, w, 20);
        QFont b = lName[n]->font();
        b.setBold(true);
        lName[n]->setFont(b);
        lRep[n] = new QLabel(Panel[n]);
        lRep[n]->setObjectName(QStringLiteral("lRep%1").arg(n));
        lRep[n]->setGeometry(0, 20, w, 18);
        Grid[n] = new TMenuGrid(Panel[n]);
        Grid[n]->setObjectName(QStringLiteral("Grid%1").arg(n));
        Grid[n]->setGeometry(0, 40, w, Panel[n]->height() - 44);
        // The delegate passes column before row, while cellClicked below passes row before column.
        Grid[n]->setItemDelegate(new TCellPaintDelegate(
            this, [this, n](QPainter& p, const QRect& r, int c, int row) { Grid0DrawCell(n, p, r, c, row); }));
        QPalette pal = Grid[n]->palette();
        pal.setColor(QPalette::Base, kButtonFace);
        Grid[n]->setPalette(pal);
        connect(Grid[n], &QTableWidget::cellClicked, this, [this, n](int r, int c) { Grid0Click(n, r, c); });
    }
    connect(tabType, &QTabBar::currentChanged, this, [this](int) { tabTypeChange(); });
}

bool TfPizzaMenu::IsChosen(int Tab, int Section, int Button) const {
    auto it = Choices.find(Key(Tab, Section, Button));
    // A button never touched has no entry and reads the same as one stored as "0".
    return it != Choices.end() && it->second == "1";
}

void TfPizzaMenu::SetChosen(int Tab, int Section, int Button, bool Flag) { Choices[Key(Tab, Section, Button)] = Flag ? "1" : "0"; }

int TfPizzaMenu::SelectedType() const {
    const int t = tabType->currentIndex();
    // The type is read from the tab's data, not its position, because positions shift when a type
    // is removed.
    return t < 0 ? 0 : tabType->tabData(t).toInt();
}

void TfPizzaMenu::ShowSection(int n) {
    TPosMenuItem* s = Sections[static_cast<size_t>(n)];
    s->Shown = 0;
    Panel[n]->show();
    lName[n]->setText(AnsiToQ(s->Title));
    TMenuGrid* g = Grid[n];
    // The title record at index 0 is not a button.
    const int buttons = static_cast<int>(SectionItems[n].size()) - 1;
    int cols = 1, rows = buttons;
    // Rows are 45 high, so a grid 361 high fits 8. Eight buttons make one column; nine make two
    // columns of 5 rows.
    const int fit = g->height() / 45;
    if (rows > fit) {
        cols = 2;
        rows = (buttons + 1) / 2;
    }
    g->setColumnCount(cols);
    g->setRowCount(rows);
    int width = g->width() - 2;
    // Twenty buttons need 10 rows even in two columns, so the scroll bar is shown and the columns
    // give up room for it.
    if (rows > fit) {
        g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        width = g->width() - 16 - 10;
    }
    for (int c = 0; c < cols; ++c) g->setColumnWidth(c, width / cols);
    for (int r = 0; r < rows; ++r) g->setRowHeight(r, 45);
}

// Buttons run down the first column, then the second. With 5 rows, row 0 of column 1 is button 0 +
// 5 + 1 = 6.
int TfPizzaMenu::ButtonAt(int Section, int Row, int Col) const { return Row + Col * Grid[Section]->rowCount() + 1; }

void TfPizzaMenu::AddTypeTab(int Button) {
    TPosMenuItem* b = SectionItems[0][static_cast<size_t>(Button)];
    std::string caption = b->Title == "." || b->Title.empty() ? b->Caption : b->Title;
    if (IsItem(b->PLU_NUM)) caption = DMS->PluRecord().GetCaption();
    // The first tab added is selected at once, so tabTypeChange runs before the tab has its data
    // and sees type 0. Grid0Click calls it again once the data is set.
    const int t = tabType->addTab(AnsiToQ(caption));
    tabType->setTabData(t, Button);
}

void TfPizzaMenu::Grid0Click(int Section, int Row, int Col) {
    if (Section >= static_cast<int>(Sections.size())) return;
    const int type = SelectedType();
    // Parts belong to a type, so with no type tab there is nothing to attach them to.
    if (Section > 0 && tabType->count() == 0) return;
    const int button = ButtonAt(Section, Row, Col);
    TPosMenuList& items = SectionItems[Section];
    // An odd number of buttons in two columns leaves an empty last cell: 9 buttons in 5 rows give
    // button 10 there, which is ignored.
    if (button < 1 || button >= static_cast<int>(items.size())) return;
    TPosMenuItem* s = Sections[static_cast<size_t>(Section)];
    TPosMenuItem* b = items[static_cast<size_t>(button)];
    if (Section == 0 && b->Marked) {
        --s->Shown;
        b->Marked = 0;
        for (int t = 0; t < tabType->count(); ++t)
            if (tabType->tabData(t).toInt() == button) {
                // Only the tab goes. The type's part choices stay in Choices, uncounted while it
                // has no tab, and apply again if the type is picked later.
                tabType->removeTab(t);
                break;
            }
        if (tabType->count() > 0 && tabType->currentIndex() < 0) tabType->setCurrentIndex(0);
    } else if (Section > 0 && IsChosen(type, Section, button)) {
        --s->Shown;
        SetChosen(type, Section, button, false);
    } else if (s->Shown < s->MAX) {
        // A button whose code is not in the item cache cannot be a part, so it is refused before
        // any count changes.
        if (!IsItem(b->PLU_NUM)) {
            Say("Can't call a menu from a menu", "POS");
            return;
        }
        ++s->Shown;
        if (Section == 0) {
            b->Marked = 1;
            AddTypeTab(button);
        } else {
            SetChosen(type, Section, button, true);
        }
    }
    Grid[Section]->viewport()->update();
    if (Section == 0) tabTypeChange();
    else UpdateTotals();
}

void TfPizzaMenu::tabTypeChange() {
    const int type = SelectedType();
    for (int n = 1; n < static_cast<int>(Sections.size()); ++n) {
        int chosen = 0;
        for (int b = 1; b < static_cast<int>(SectionItems[n].size()); ++b) chosen += IsChosen(type, n, b) ? 1 : 0;
        // One Shown per section serves all types, so it is recounted for the selected one. Section
        // 0 is left out, as its count covers the types themselves.
        Sections[static_cast<size_t>(n)]->Shown = chosen;
        Grid[n]->viewport()->update();
    }
    UpdateTotals();
}

void TfPizzaMenu::Grid0DrawCell(int Section, QPainter& Canvas, const QRect& Rect, int Col, int Row) {
    TZelMenu* m = ZelMenu();
    const int g = m ? m->GetPopButGap() : 2;
    Canvas.fillRect(Rect, kButtonFace);
    if (Section >= static_cast<int>(Sections.size())) return;
    const int button = ButtonAt(Section, Row, Col);
    TPosMenuList& items = SectionItems[Section];
    if (button < 1 || button >= static_cast<int>(items.size()) || !m) return;
    // The gap is cut from the left and top only, so adjoining buttons are one gap apart, not two.
    const QRect r = Rect.adjusted(g, g, 0, 0);
    TPosMenuItem* b = items[static_cast<size_t>(button)];
    TPosMenuItemPainter(*m).Draw(*b, Canvas, r);
    const bool on = Section == 0 ? b->Marked != 0 : IsChosen(SelectedType(), Section, button);
    if (on) {
        Canvas.save();
        // This mode inverts the pixels already drawn and ignores the fill colour. The save and
        // restore keep it from the cells painted next.
        Canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
        Canvas.fillRect(r, Qt::black);
        Canvas.restore();
    }
}

void TfPizzaMenu::UpdateTotals() {
    for (int n = 0; n < static_cast<int>(Sections.size()); ++n) {
        const TPosMenuItem* s = Sections[static_cast<size_t>(n)];
        lRep[n]->setText(AnsiToQ("Min " + std::to_string(s->MinRepeats) + ", max " + std::to_string(s->MAX) + ", cur " +
                                 std::to_string(s->Shown)));
    }
    Currency value;
    if (CurrentSale && LineNo >= 1 && LineNo <= CurrentSale->ItemCount())
        value = CurrentSale->Line(LineNo).EffectiveLevelPrice(Level());
    const int types = tabType->count();
    if (types > 0 && tabType->currentIndex() >= 0) {
        for (int t = 0; t < types; ++t) {
            const int type = tabType->tabData(t).toInt();
            // Each part counts for its share of the item. With two types, a part priced 1.00 adds
            // 0.50 for one type and 1.00 when chosen for both. Section 0 is skipped, so the types
            // add nothing to the value shown.
            for (int n = 1; n < static_cast<int>(Sections.size()); ++n)
                for (int b = 1; b < static_cast<int>(SectionItems[n].size()); ++b)
                    if (IsChosen(type, n, b)) value += PartPrice(SectionItems[n][static_cast<size_t>(b)]->PLU_NUM) / int64_t(types);
        }
    }
    SetValue(value);
}

void TfPizzaMenu::RestoreChoices() {
    if (!CurrentSale || Sections.empty()) return;
    TSell& sale = *CurrentSale;
    int lastType = 0;
    // The lines are expected in the order CollectParts gives them: a type, then its parts. Kind 0
    // is a type line; any other kind is matched to the last type found, and skipped if there is
    // none yet.
    for (int i = LineNo + 1; i <= sale.ItemCount() && sale.Line(i).IsPizzaPart(); ++i) {
        const TSellItem& line = sale.Line(i);
        const std::string code = SaleTrim(line.CODE);
        if (line.LineKind() != 0) {
            for (int n = 1; n < static_cast<int>(Sections.size()); ++n)
                for (int b = 1; b < static_cast<int>(SectionItems[n].size()); ++b)
                    if (SaleTrim(SectionItems[n][static_cast<size_t>(b)]->PLU_NUM) == code && lastType > 0) {
                        SetChosen(lastType, n, b, true);
                        ++Sections[static_cast<size_t>(n)]->Shown;
                    }
        } else {
            for (int b = 1; b < static_cast<int>(SectionItems[0].size()); ++b) {
                TPosMenuItem* item = SectionItems[0][static_cast<size_t>(b)];
                // Skipping marked buttons lets two lines with the same code claim two different
                // buttons.
                if (SaleTrim(item->PLU_NUM) != code || item->Marked) continue;
                item->Marked = 1;
                ++Sections[0]->Shown;
                const int t = tabType->addTab(AnsiToQ(item->Title == "." ? item->Caption : item->Title));
                tabType->setTabData(t, b);
                lastType = b;
                break;
            }
        }
    }
    // The loop counted parts across all types; this recounts them for the selected type and
    // refreshes the total.
    tabTypeChange();
}

void TfPizzaMenu::CollectParts(TMultiPartBuild& Build) {
    // The count is at least 1, even with no type chosen.
    Build.TypeCount = std::max(1, tabType->count());
    Build.PizzaDearest = MainSettings::Bool(156);
    for (int t = 0; t < tabType->count(); ++t) {
        const int type = tabType->tabData(t).toInt();
        const std::string code = SaleTrim(SectionItems[0][static_cast<size_t>(type)]->PLU_NUM);
        // All types are priced before any part is listed. Pricing a missing type disables OK,
        // which makes btnOKClick drop the build.
        Build.DearestPrice = std::max(Build.DearestPrice, PartPrice(code));
    }
    for (int t = 0; t < tabType->count(); ++t) {
        const int type = tabType->tabData(t).toInt();
        // Each type is followed by its own parts. Types A and B with one part each give A, a part,
        // B, a part, and the flag is true only for the types.
        Build.Parts.push_back({SaleTrim(SectionItems[0][static_cast<size_t>(type)]->PLU_NUM), true});
        for (int n = 1; n < static_cast<int>(Sections.size()); ++n)
            for (int b = 1; b < static_cast<int>(SectionItems[n].size()); ++b)
                if (IsChosen(type, n, b)) Build.Parts.push_back({SaleTrim(SectionItems[n][static_cast<size_t>(b)]->PLU_NUM), false});
    }
}
