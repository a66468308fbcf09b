/*
 * Lets the clerk pick the parts of a multi-part item from up to four sections shown side by side.
 * The constructor makes all four panels hidden, and ShowSection reveals one and ties it to its
 * section's buttons. A click flips Marked on the button and moves the section's Shown count with
 * it, then the grid and the price are refreshed; CollectParts later reads the marks. Sections,
 * SectionItems, Panel and MenuFrame share one index, and element 0 of each SectionItems list is
 * never treated as a choice.
 */
#include "ui/sale/PizzaMenu2.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <set>

#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/sale/F_Menu.h"
#include "ui/services/AnsiText.h"

namespace {

constexpr int kPanelLeft = 8, kPanelWidth = 240;

}  // namespace

TfPizzaMenu2::TfPizzaMenu2(QWidget* Parent) : TfCustomPizzaMenu(Parent, 978) {
    setObjectName(QStringLiteral("fPizzaMenu2"));
    for (int n = 0; n < 4; ++n) {
        Panel[n] = new QGroupBox(FBody);
        Panel[n]->setObjectName(QStringLiteral("Panel%1").arg(n));
        Panel[n]->setGeometry(kPanelLeft + n * (kPanelWidth + 2), 0, kPanelWidth, FBody->height());
        Panel[n]->hide();
        lRep[n] = new QLabel(Panel[n]);
        lRep[n]->setObjectName(QStringLiteral("lRep%1").arg(n));
        lRep[n]->setGeometry(8, 18, kPanelWidth - 16, 18);
        MenuFrame[n] = new TMenuFrame(Panel[n]);
        MenuFrame[n]->setObjectName(QStringLiteral("MenuFrame%1").arg(n));
        MenuFrame[n]->Kind = 0;
        MenuFrame[n]->setGeometry(4, 40, kPanelWidth - 8, FBody->height() - 44);
        MenuFrame[n]->MGrid->Tag = n;
        // The section number is captured by value, so the same two handlers serve all four grids
        // and each call knows which one it came from.
        MenuFrame[n]->MGrid->setItemDelegate(new TCellPaintDelegate(
            this, [this, n](QPainter& p, const QRect& r, int c, int row) { MenuFrame3MGridDrawCell(n, p, r, c, row); }));
        connect(MenuFrame[n]->MGrid, &QTableWidget::cellClicked, this, [this, n](int, int) { MenuFrame3MGridClick(n); });
    }
}

void TfPizzaMenu2::showEvent(QShowEvent* e) {
    TfCustomPizzaMenu::showEvent(e);
    // Stops at Sections.size(), because a frame beyond it was never given its Items by
    // ShowSection.
    for (int n = 0; n < static_cast<int>(Sections.size()); ++n) MenuFrame[n]->LayoutGrid();
}

void TfPizzaMenu2::ShowSection(int n) {
    TPosMenuItem* s = Sections[static_cast<size_t>(n)];
    // RestoreChoices only adds to this count, so it has to start from zero before earlier choices
    // are marked again.
    s->Shown = 0;
    Panel[n]->show();
    Panel[n]->setTitle(AnsiToQ(s->Title));
    MenuFrame[n]->Items = &SectionItems[n];
    MenuFrame[n]->TopIndex = 0;
    // One section still gets the width of two: 16 + 2 * 242 - 2 = 498. Three give 740 and four
    // give 982. The buttons are then placed from the new right edge.
    const int sections = std::max(2, static_cast<int>(Sections.size()));
    setFixedWidth(2 * kPanelLeft + sections * (kPanelWidth + 2) - 2);
    FBody->resize(width(), FBody->height());
    btnOK->move(width() - 250, btnOK->y());
    RzBitBtn1->move(width() - 124, RzBitBtn1->y());
    lPlu->resize(width(), lPlu->height());
    MenuFrame[n]->LayoutGrid();
}

void TfPizzaMenu2::MenuFrame3MGridClick(int Section) {
    if (Section >= static_cast<int>(Sections.size())) return;
    TMenuFrame* f = MenuFrame[Section];
    // The frame handles the click first and leaves its result in ClickedIndex, so the index may
    // only be read afterwards.
    f->MGridClick();
    const int index = f->ClickedIndex;
    if (index <= 0 || index >= static_cast<int>(SectionItems[Section].size())) return;   // paging or empty
    TPosMenuItem* s = Sections[static_cast<size_t>(Section)];
    TPosMenuItem* b = SectionItems[Section][static_cast<size_t>(index)];
    // A marked button can be cleared at any time, while a new mark needs Shown below MAX. With MAX
    // 2 and two marks, a third button is ignored until one of them is cleared and Shown drops to
    // 1.
    if (b->Marked) {
        b->Marked = 0;
        --s->Shown;
    } else if (s->Shown < s->MAX) {
        // The refusal returns before Marked or Shown changes, so the two stay in step.
        if (!IsItem(b->PLU_NUM)) {
            if (PosGlobals) PosGlobals->MessageOk("Can't call a menu from a menu", "POS");
            return;
        }
        b->Marked = 1;
        ++s->Shown;
    }
    f->LayoutGrid();
    UpdateTotals();
}

void TfPizzaMenu2::MenuFrame3MGridDrawCell(int Section, QPainter& Canvas, const QRect& Rect, int Col, int Row) {
    TMenuFrame* f = MenuFrame[Section];
    f->MGridDrawCell(Canvas, Rect, Col, Row);
    const int index = f->CellToIndex(Col, Row);
    if (index <= 0 || index >= static_cast<int>(SectionItems[Section].size())) return;
    if (!SectionItems[Section][static_cast<size_t>(index)]->Marked) return;
    TZelMenu* m = ZelMenu();
    const int g = m ? m->GetPopButGap() : 0;
    Canvas.save();
    // This mode inverts the pixels already there and ignores the black brush, so the button must
    // be drawn first. The gap at the left and top is left out of the inversion.
    Canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
    Canvas.fillRect(Rect.adjusted(g, g, 0, 0), Qt::black);
    Canvas.restore();
}

// Adds everything up afresh on each call: a line at 10.00 with two marked parts of 1.50 gives
// 13.00. LineNo counts from 1; outside the sale's range the sum starts from the default Currency.
void TfPizzaMenu2::UpdateTotals() {
    Currency value;
    if (CurrentSale && LineNo >= 1 && LineNo <= CurrentSale->ItemCount())
        value = CurrentSale->Line(LineNo).EffectiveLevelPrice(Level());
    for (int n = 0; n < static_cast<int>(Sections.size()); ++n) {
        const TPosMenuItem* s = Sections[static_cast<size_t>(n)];
        lRep[n]->setText(AnsiToQ("Min " + std::to_string(s->MinRepeats) + ", max " + std::to_string(s->MAX) + ", cur " +
                                 std::to_string(s->Shown)));
        for (size_t b = 1; b < SectionItems[n].size(); ++b)
            if (SectionItems[n][b]->Marked) value += PartPrice(SectionItems[n][b]->PLU_NUM);
    }
    SetValue(value);
}

void TfPizzaMenu2::RestoreChoices() {
    if (!CurrentSale) return;
    TSell& sale = *CurrentSale;
    std::set<std::string> codes;
    for (int i = LineNo + 1; i <= sale.ItemCount() && sale.Line(i).LineKind() == 2; ++i) codes.insert(SaleTrim(sale.Line(i).CODE));
    for (int n = 0; n < static_cast<int>(Sections.size()); ++n)
        for (size_t b = 1; b < SectionItems[n].size(); ++b)
            if (codes.count(SaleTrim(SectionItems[n][b]->PLU_NUM))) {
                SectionItems[n][b]->Marked = 1;
                ++Sections[static_cast<size_t>(n)]->Shown;
            }
}

// Parts are appended section by section in button order; whatever Build.Parts already holds is
// kept.
void TfPizzaMenu2::CollectParts(TMultiPartBuild& Build) {
    for (int n = 0; n < static_cast<int>(Sections.size()); ++n)
        for (size_t b = 1; b < SectionItems[n].size(); ++b)
            if (SectionItems[n][b]->Marked) Build.Parts.push_back({SaleTrim(SectionItems[n][b]->PLU_NUM), false});
}
