/*
 * A grid of touch buttons shows one menu list and pages through it when the items outnumber the
 * cells. LayoutGrid sets columns, rows and sizes from Kind; CellToIndex then turns a cell into an
 * item index, a paging value or kEmpty. Drawing, clicking and drop positions all go through
 * CellToIndex, so what is painted and what is touched agree. MGridClick moves TopIndex on a paging
 * cell and leaves the result in ClickedIndex for the host. TopIndex, Items and the grid's current
 * row and column counts are the shared state, so a layout must come before cells are mapped.
 */
#include "F_Menu.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "MenuButton.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"

namespace {

// Every cell is painted by the frame.
class TMenuCellDelegate : public QStyledItemDelegate {
public:
    explicit TMenuCellDelegate(TMenuFrame* Frame) : QStyledItemDelegate(Frame), FFrame(Frame) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        FFrame->MGridDrawCell(*p, o.rect, i.column(), i.row());
    }

private:
    TMenuFrame* FFrame;
};

// The key is a pointer to a TIni member, so one function serves several settings. A null Ini or an
// exception gives Default, and the layout can go on.
int IniInt(TIniInteger TIni::*Key, int Default) {
    try {
        return Ini ? (Ini->*Key).GetValue() : Default;
    } catch (...) {
        return Default;
    }
}

int IntSetting(int Id, int Default) {
    try {
        return Ini ? Ini->ReadIntSetting(Id) : Default;
    } catch (...) {
        return Default;
    }
}

bool LeftToRight() {
    try {
        return Ini && Ini->ReadBoolSetting(138);
    } catch (...) {
        return false;
    }
}

QImage Arrow(bool Up) {
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    const QPolygon tri = Up ? QPolygon({QPoint(12, 3), QPoint(22, 19), QPoint(2, 19)})
                            : QPolygon({QPoint(2, 5), QPoint(22, 5), QPoint(12, 21)});
    p.drawPolygon(tri);
    return img;
}

} // namespace

// ------------------------------------------------------------------ grid

TMenuGrid::TMenuGrid(QWidget* parent) : TquibStringGrid(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAutoScroll(false);
    setFocusPolicy(Qt::NoFocus);
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
}

void TMenuGrid::mousePressEvent(QMouseEvent* e) {
    TquibStringGrid::mousePressEvent(e);
    // Sent after the base class has handled the press, so the pressed cell can already be the
    // current one when the host reacts.
    emit MouseDown();
}

void TMenuGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    TquibStringGrid::mouseDoubleClickEvent(e);
    // Qt delivers the second press of a double click here instead of to mousePressEvent; without
    // this signal the host would see a release with no press.
    emit MouseDown();
}

void TMenuGrid::mouseReleaseEvent(QMouseEvent* e) {
    // The host times the press before the click that the release makes.
    emit MouseUp();
    TquibStringGrid::mouseReleaseEvent(e);
}

// ------------------------------------------------------------------ frame

TMenuFrame::TMenuFrame(QWidget* parent) : QWidget(parent) {
    resize(122, 245);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MGrid = new TMenuGrid(this);
    MGrid->setObjectName(QStringLiteral("MGrid"));
    MGrid->setMinimumSize(1, 1);   // the host decides the height, however small
    layout->addWidget(MGrid);
    MGrid->setColumnCount(2);
    MGrid->setRowCount(3);
    for (int c = 0; c < 2; ++c) MGrid->setColumnWidth(c, 40);
    for (int r = 0; r < 3; ++r) MGrid->setRowHeight(r, 44);
    MGrid->setItemDelegate(new TMenuCellDelegate(this));
}

int TMenuFrame::Gap() const {
    TZelMenu* m = ZelMenu();
    if (!m) return 0;
    return Kind == 1 ? m->GetButGap() : Kind == 2 ? m->GetSecButGap() : m->GetPopButGap();
}

int TMenuFrame::ItemCount() const { return Items ? static_cast<int>(Items->size()) : 0; }

void TMenuFrame::LayoutGrid() {
    // The sizes come from the viewport, so a hidden frame is left as it was and needs another call
    // once it is visible.
    if (!isVisible()) return;
    TZelMenu* m = ZelMenu();
    const int gridHeight = MGrid->viewport()->height();
    int columns = 2, gap = 0, cellWidth = 0, cellHeight = 0;
    if (Kind == 1) {
        columns = IniInt(&TIni::MainCols, 1);
        gap = m ? m->GetButGap() : 0;
        cellWidth = gap + (m ? m->GetButWid() : 0);
        cellHeight = gap + (m ? m->GetButHgt() : 0);
    } else if (Kind == 2) {
        columns = IniInt(&TIni::SecCols, 0);
        gap = m ? m->GetSecButGap() : 0;
        // With SecCols at 0 the cell width becomes 0 before the column count falls back to 2
        // below, so FrameWidth shrinks to the gap plus 2 pixels.
        cellWidth = columns != 0 ? gap + (m ? m->GetSecButWid() : 0) : 0;
        cellHeight = gap + (m ? m->GetSecButHgt() : 0);
    } else if (Kind >= 3) {
        gap = m ? m->GetPopButGap() : 0;
        cellWidth = gap + (m ? m->GetPopButWid() : 0);
        cellHeight = (gridHeight - gap) / 10;
    } else {
        columns = IntSetting(3, 2);
        gap = m ? m->GetPopButGap() : 0;
    }
    if (columns <= 0) columns = 2;
    if (Kind == 0) cellWidth = MGrid->viewport()->width() / columns - gap;
    cellWidth = std::max(0, cellWidth);
    cellHeight = std::max(0, cellHeight);

    QPalette pal = MGrid->palette();
    pal.setColor(QPalette::Base, kButtonFace);
    MGrid->setPalette(pal);
    MGrid->setColumnCount(columns);
    // A cell carries the gap on its left, and the last column also carries the closing gap on the
    // right. Three columns of 80-pixel buttons with gap 4 are 84, 84 and 88 wide, and FrameWidth
    // is 3 * 84 + 4 + 2 = 258.
    for (int c = 0; c < columns; ++c) MGrid->setColumnWidth(c, c == columns - 1 ? cellWidth + gap : cellWidth);
    FrameWidth = columns * cellWidth + gap + 2;
    if (Kind == 0) {
        Rows = 10;
        MGrid->setRowCount(Rows);
        for (int r = 0; r < Rows; ++r) MGrid->setRowHeight(r, std::max(0, gridHeight / 10));
    } else {
        // A frame too short for one row still gets one.
        Rows = cellHeight == 0 ? 10 : std::max(1, (gridHeight - gap - 4) / cellHeight);
        MGrid->setRowCount(Rows);
        // The last row carries the closing gap. A height of 400 with gap 4 and 44-pixel buttons
        // gives cells of 48 and (400 - 4 - 4) / 48 = 8 rows, the last one 52 high.
        for (int r = 0; r < Rows; ++r) MGrid->setRowHeight(r, r == Rows - 1 ? cellHeight + gap : cellHeight);
        MGrid->Tag = 0;
    }
    MGrid->viewport()->update();
}

int TMenuFrame::CellToIndex(int Col, int Row) const {
    const int columns = MGrid->columnCount(), rows = MGrid->rowCount();
    const int n = rows * columns, count = ItemCount();
    // The cell's position in reading order. With 2 columns and 5 rows, column 1 of row 2 is
    // position 5 when filling left to right and 7 when filling downwards.
    const int c = LeftToRight() ? Col + Row * columns : Row + Col * rows;
    int value;
    if (Kind >= 3 || n < 3) {
        // Popup levels page themselves; a grid of fewer than 3 cells has no room for paging.
        value = c + (Kind >= 3 ? TopIndex : 0) + 1;
    } else if (TopIndex == 0) {
        // Indexes start at 1 because item 0 is the title. On 10 cells, a count of 11 fits exactly
        // and the last cell shows item 10; with 12 that cell becomes the next-page button and the
        // page ends at item 9.
        if (c < n - 1)
            value = c + 1;
        else
            value = count > n + 1 ? kNextPage : count == n + 1 ? n : kEmpty;
    } else if (c == 0) {
        value = kPrevPage;
    } else if (c < n - 1) {
        // On later pages cell 0 goes back, so cell 1 shows item TopIndex. With 10 cells and
        // TopIndex 10, cells 1 to 8 show items 10 to 17.
        value = c + TopIndex - 1;
    } else {
        // The last cell shows the final item if that is the one item left for it; with 10 cells
        // and TopIndex 10 this happens at a count of 19, and 20 brings the next-page button.
        value = count - TopIndex > n - 1 ? kNextPage : count - TopIndex == n - 1 ? count - 1 : kEmpty;
    }
    // Negative paging values pass through. With Items null the count is 0, so no positive index
    // gets out and the drawing code does not touch the null list.
    return value > 0 && value >= count ? kEmpty : value;
}

int TMenuFrame::MouseToIndex(int X, int Y) const {
    const int col = MGrid->columnAt(X), row = MGrid->rowAt(Y);
    if (col < 0 || row < 0) return kEmpty;
    return CellToIndex(col, row);
}

int TMenuFrame::DropIndexAt(int X, int Y) const {
    const int value = MouseToIndex(X, Y), n = CellCount();
    if (value == kEmpty) return ItemCount();
    // A drop on a paging cell lands on the neighbouring page: its last item when going back, its
    // first when going on. With 10 cells and TopIndex 10 these are items 9 and 18.
    if (value == kPrevPage) return TopIndex - 1;
    if (value == kNextPage) return TopIndex == 0 ? n : TopIndex + n - 2;
    return value;
}

void TMenuFrame::MGridDrawCell(QPainter& Canvas, const QRect& Rect, int Col, int Row) {
    const int value = CellToIndex(Col, Row);
    const int g = Gap();
    Canvas.fillRect(Rect, kButtonFace);   // the gap strips around the button
    // The button starts after the gap on its left and top; the last column and row give up a
    // further gap at the right and bottom, matching the extra size from LayoutGrid.
    QRect r = Rect.adjusted(g, g, 0, 0);
    if (Col == MGrid->columnCount() - 1) r.setRight(r.right() - g);
    if (Row == MGrid->rowCount() - 1) r.setBottom(r.bottom() - g);
    if (r.width() <= 0 || r.height() <= 0 || value == kEmpty) return;
    if (value < 0) {
        Canvas.fillRect(r, kButtonFace);
        for (int i = 0; i < 2; ++i) {
            const QRect e = r.adjusted(i, i, -i, -i);
            Canvas.fillRect(e.left(), e.top(), e.width(), 1, Qt::white);
            Canvas.fillRect(e.left(), e.top(), 1, e.height(), Qt::white);
            Canvas.fillRect(e.left(), e.bottom(), e.width(), 1, Qt::black);
            Canvas.fillRect(e.right(), e.top(), 1, e.height(), Qt::black);
        }
        const QImage& img = PagingImage(value == kPrevPage ? 0 : 1);
        Canvas.drawImage(r.left() + (r.width() - img.width()) / 2, r.top() + (r.height() - img.height()) / 2, img);
    } else if (TZelMenu* m = ZelMenu()) {
        TPosMenuItemPainter(*m).Draw(*Items->GetItem(value), Canvas, r);
        if (Kind == 0) return;
    }
    const QModelIndex current = MGrid->currentIndex();
    if (MGrid->Tag == 1 && current.isValid() && current.column() == Col && current.row() == Row) {
        Canvas.save();
        // The pressed look inverts what is already painted, so it has to come after the button is
        // drawn.
        Canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
        Canvas.fillRect(r, Qt::black);
        // Inverting the inner area again restores it, which leaves an inverted border 5 pixels
        // wide.
        if (InnerFrame) Canvas.fillRect(r.adjusted(5, 5, -5, -5), Qt::black);
        Canvas.restore();
    }
}

void TMenuFrame::MGridClick() {
    if (Kind != 0) MGrid->Tag = 0;
    const QModelIndex current = MGrid->currentIndex();
    ClickedIndex = current.isValid() ? CellToIndex(current.column(), current.row()) : kEmpty;
    const int n = CellCount();
    if (ClickedIndex == kPrevPage) {
        // Undoes the forward steps. With 10 cells TopIndex runs 0, 10, 18, 26: the first step
        // skips 10 and later ones 8, so 18 goes back to 10, and a value below 18 goes to 0.
        TopIndex = TopIndex < 2 * n - 2 ? 0 : std::max(0, TopIndex - (n - 2));
    } else if (ClickedIndex == kNextPage) {
        TopIndex += TopIndex == 0 ? n : n - 2;
    } else if (ClickedIndex > 0) {
        if (PosGlobals) PosGlobals->GoodBeep();
        return;
    }
    MGrid->viewport()->update();
}

const QImage& TMenuFrame::PagingImage(int Index) {
    static const QImage up = Arrow(true), down = Arrow(false);
    return Index == 0 ? up : down;
}
