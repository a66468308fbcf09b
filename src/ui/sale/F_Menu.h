#pragma once
// TMenuFrame: the touch-button grid of one menu list, with previous- and next-page cells
// when the menu has more buttons than cells. It lays itself out from the button sizes of
// its kind, maps cells to item indexes and draws them; the host decides what a touched
// item does.
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

#include "ui/controls/QUIBControls.h"

class TPosMenuList;

// Hands every cell of a grid to a painting function (the popup and the builder's grids).
class TCellPaintDelegate : public QStyledItemDelegate {
public:
    using TPaint = std::function<void(QPainter& Canvas, const QRect& Rect, int Col, int Row)>;
    TCellPaintDelegate(QObject* Parent, TPaint Paint) : QStyledItemDelegate(Parent), FPaint(std::move(Paint)) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        FPaint(*p, o.rect, i.column(), i.row());
    }

private:
    TPaint FPaint;
};

// The owner-drawn grid of the frame. Tag is the pressed flag the host sets on mouse down
// (1) and up (0).
class TMenuGrid : public TquibStringGrid {
    Q_OBJECT
public:
    explicit TMenuGrid(QWidget* parent = nullptr);
    int Tag = 0;

signals:
    void MouseDown();
    void MouseUp();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// The host connects MGrid's cellClicked to its own handler, which calls MGridClick and
// then reads ClickedIndex. A double click gives two clicks, as a fast second touch should.
class TMenuFrame : public QWidget {
    Q_OBJECT
public:
    // Cell values besides item indexes.
    static constexpr int kPrevPage = -1, kNextPage = -2, kEmpty = 0;

    explicit TMenuFrame(QWidget* parent = nullptr);

    TMenuGrid* MGrid;
    int Kind = 1;            // 0 multi-part builder, 1 main, 2 second, 3 and above popup level
    int TopIndex = 0;
    TPosMenuList* Items = nullptr;   // not owned; item 0 is the title and is not shown
    int Rows = 0;
    int FrameWidth = 0;
    bool InnerFrame = false;
    int ClickedIndex = 0;

    void LayoutGrid();
    int CellToIndex(int Col, int Row) const;
    int MouseToIndex(int X, int Y) const;   // grid coordinates
    int DropIndexAt(int X, int Y) const;
    void MGridDrawCell(QPainter& Canvas, const QRect& Rect, int Col, int Row);
    void MGridClick();

    // The pictures of the paging cells (0 previous, 1 next).
    static const QImage& PagingImage(int Index);

private:
    int Gap() const;
    int CellCount() const { return MGrid->rowCount() * MGrid->columnCount(); }
    int ItemCount() const;
};
