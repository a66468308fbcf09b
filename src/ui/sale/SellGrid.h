#pragma once
// The sell grid of the sales screen (ID_Sell) and its status bar. The grid is a table
// view over a model that keeps the cell texts the sale controller writes; row 0 is the
// header, rows 1..n the sale lines and the last row the entry row. What a cell looks
// like is asked of the form at paint time; what a click or a typed key may do, too.
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bpl/sale/ZelSaleGridView.h"

class TSellGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kCols = 8;
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Grid rows (header included), as the controller counts them.
    int GridRows() const { return static_cast<int>(FRows.size()) + 1; }
    void SetGridRows(int Count);
    const std::string& Text(int Col, int Row) const;
    void SetText(int Col, int Row, const std::string& Text);
    // While held, changes are not announced one by one; Release announces them at once.
    void Hold() { ++FHeld; }
    void Release();
    // The first model row changed while held, not yet announced (-1: none).
    int HeldFrom() const { return FDirtyFirst; }

private:
    std::array<std::string, kCols> FHeader;
    std::vector<std::array<std::string, kCols>> FRows;  // grid rows 1..
    int FHeld = 0;
    // Model rows changed while held: only they are announced (and repainted).
    int FDirtyFirst = -1, FDirtyLast = -1;
};

// How the form wants one cell drawn.
struct TCellLook {
    std::string Text;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
    int Indent = 2;
    QColor Foreground;   // invalid: the grid's own
    QColor Background;   // invalid: the grid's own
    bool Own = false;    // its colours stand even on the current cell (a refused value)
};

class TSellGrid : public QTableView, public TSaleGridView {
    Q_OBJECT
public:
    explicit TSellGrid(QWidget* parent = nullptr);

    // --- TSaleGridView
    int RowCount() const override { return FModel->GridRows(); }
    void SetRowCount(int Count) override;
    std::string Cell(int Col, int Row) const override { return FModel->Text(Col, Row); }
    void SetCell(int Col, int Row, const std::string& Text) override;
    int Row() const override { return FRow; }
    void SetRow(int Row) override;
    int Col() const override { return FCol; }
    void SetCol(int Col) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void SetTotalText(const std::string& Text) override { if (OnTotal) OnTotal(Text); }
    void SetItemCountText(const std::string& Text) override { if (OnItemCount) OnItemCount(Text); }
    void ShowChangePanel(bool Visible, const std::string& Text) override { if (OnChangePanel) OnChangePanel(Visible, Text); }
    void SetTableLabel(const std::string& Text) override { if (OnTableLabel) OnTableLabel(Text); }
    void SetFocus() override;

    // The highlighted row (the grid's Tag).
    int Tag = 0;
    TSellGridModel* Model() const { return FModel; }
    // The column widths, header texts and row height of the layout.
    void SetColumnWidth(int Col, int Width);

    std::function<void(const std::string&)> OnTotal, OnItemCount, OnTableLabel;
    std::function<void(bool, const std::string&)> OnChangePanel;
    // A touch on a cell: true selects it.
    std::function<bool(int Col, int Row)> OnSelectCell;
    // A typed character or Backspace (Text empty) on the current cell.
    std::function<void(const QString& Text)> OnTyped;
    // The main keyboard's "*" on the current cell.
    std::function<void()> OnStar;
    std::function<TCellLook(int Col, int Row)> OnLook;
    // True for a row whose cells look by their own texts alone (not a sale line): a change
    // of one of its cells repaints that cell, not the row.
    std::function<bool(int Row)> OnPlainRow;
    std::function<void()> OnTopLeftChanged;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* e) override;
    void doItemsLayout() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    using QTableView::edit;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void ShowCurrent();
    void UpdateRows(int First, int Last);
    bool PaintRows(QPainter& p, const QRegion& Region);
    bool SetRowRange();
    void ScrollAbove(int Dy, int Top, int Bottom);
    // The first model row that rows inserted or removed since the last layout moved, or
    // that changed meanwhile (-1: none); a layout for those alone repaints from that row
    // to the last, not the whole view.
    int FMovedFrom = -1;
    bool FWholeLayout = false;
    // Since the last layout rows were only added at the end.
    bool FAppendedOnly = true;
    TSellGridModel* FModel;
    int FRow = 1, FCol = 2;
    int FUpdates = 0;
};

class TSellGridDelegate : public QStyledItemDelegate {
public:
    explicit TSellGridDelegate(TSellGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // One cell of the grid's model row and column in Cell, in the given colours and font.
    void PaintCell(QPainter& p, const QRect& Cell, const QPalette& Palette, const QFont& Font, int ModelRow,
                   int Col) const;

private:
    TSellGrid* FGrid;
    // Each text as laid out in the grid's font, with where its glyphs ink, from the top
    // left it is drawn at.
    struct TLaidText {
        QStaticText Text;
        QRectF Ink;
    };
    mutable std::unordered_map<std::string, TLaidText> FTexts;
    mutable QFont FTextFont;
};

// The status bar: 0 clock (yellow), 1 clerk, 2 price level, 3 last sale (split at "<red>",
// with the shopper link picture in a square at its right end).
class TMainStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TMainStatusBar(QWidget* parent = nullptr);
    static constexpr int kPanels = 4;
    std::array<std::string, kPanels> Text;
    std::array<int, kPanels> Width{199, 200, 0, -1};   // -1: the rest
    std::function<std::string()> ClockText;
    std::function<const QPixmap*()> ShopperPicture;      // null: none drawn
    std::function<void(int X)> OnDoubleClick;
    QRect PanelRect(int Panel) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};
