/*
 * Draws a grid of coloured squares and lets mouse or keyboard choose a foreground and a background
 * among them. The ordering and the widget's size give the square size, which painting and hit
 * testing share through EnsureLayout. Picks pass through PickForeground or PickBackground into the
 * index setters, which repaint and call OnChange only on a real change. The selection is a
 * separate cursor that the arrow keys move without touching either colour.
 */
#include "ui/controls/ColourGr.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/WinColors.h"

// A position here is what gets stored elsewhere, so reordering entries would change the colour of
// existing choices.
const std::array<uint32_t, 40> ColourGridColours = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0x808080, 0x0000FF,
    0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF, 0xFF8080, 0xFF8000, 0xFF0080, 0x80FF80,
    0x80FF00, 0x00FF80, 0x8080FF, 0x8000FF, 0x0080FF, 0x8080C0, 0x8000C0, 0x0080C0, 0xFFFF80, 0xFF80FF,
    0x80FFFF, 0xFFC040, 0xC0FF40, 0x40C0FF, 0xC0C040, 0xC040C0, 0x40C0C0, 0x4040C0, 0x40C040, 0xC04040,
};

namespace {

// The width holds the columns and the height the rows.
QSize ColumnsRows(TGridOrdering o) {
    switch (o) {
    case go8x1: return {8, 1};
    case go4x2: return {4, 2};
    case go2x4: return {2, 4};
    case go1x8: return {1, 8};
    case go8x2: return {8, 2};
    case go4x4: return {4, 4};
    case go2x8: return {2, 8};
    case go8x5: return {8, 5};
    }
    return {2, 4};
}

} // namespace

TColourGrid::TColourGrid(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    resize(100, 100);
    Layout();
}

// Shrinks the widget to a whole number of squares: at 100 by 100, go8x5 gives squares of 12 by 20
// and a widget of 96 by 100. The resize can come straight back through resizeEvent, which
// FInLayout stops. The square size is worked out again afterwards in case the widget did not take
// the size asked for.
void TColourGrid::Layout() {
    if (FInLayout) return;
    FInLayout = true;
    const QSize cr = ColumnsRows(FGridOrdering);
    FColumns = cr.width();
    FRows = cr.height();
    FSquareWidth = width() / FColumns;
    FSquareHeight = height() / FRows;
    resize(FColumns * FSquareWidth, FRows * FSquareHeight);
    FSquareWidth = width() / FColumns;
    FSquareHeight = height() / FRows;
    FLaidOut = size();
    FInLayout = false;
}

void TColourGrid::EnsureLayout() const {
    if (size() != FLaidOut) const_cast<TColourGrid*>(this)->Layout();
}

QSize TColourGrid::SquareSize() const {
    EnsureLayout();
    return {FSquareWidth, FSquareHeight};
}

void TColourGrid::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Layout();
}

void TColourGrid::SetGridOrdering(TGridOrdering ordering) {
    if (ordering == FGridOrdering) return;
    FGridOrdering = ordering;
    Layout();
    update();
}

QRect TColourGrid::SquareRect(int n) const {
    EnsureLayout();
    // Squares are numbered along each row: in a 2 by 4 grid of 50 by 25 squares, index 5 is column
    // 1, row 2, at (50, 50).
    return QRect((n % FColumns) * FSquareWidth, (n / FColumns) * FSquareHeight, FSquareWidth, FSquareHeight);
}

int TColourGrid::SquareAt(QPoint pos) const {
    EnsureLayout();
    // A widget too small for its squares would otherwise lead to a division by zero below.
    if (FSquareWidth <= 0 || FSquareHeight <= 0) return 0;
    // Positions outside are pulled to the nearest edge, so a drag that leaves the widget keeps
    // picking. In a 100 by 100 grid of 2 by 4, (130, 60) becomes (99, 60) and gives square 5.
    const int x = std::clamp(pos.x(), 0, width() - 1);
    const int y = std::clamp(pos.y(), 0, height() - 1);
    return (y / FSquareHeight) * FColumns + x / FSquareWidth;
}

QString TColourGrid::LabelOf(int n) const {
    const bool fg = FForegroundEnabled && n == FForegroundIndex;
    const bool bg = FBackgroundEnabled && n == FBackgroundIndex;
    if (fg && bg) return QStringLiteral("FB");
    if (fg) return QStringLiteral("FG");
    if (bg) return QStringLiteral("BG");
    return {};
}

void TColourGrid::SetForegroundIndex(int index) {
    // A disabled foreground ignores new indexes. The index is not range checked; one beyond the
    // grid simply labels no square.
    if (index == FForegroundIndex || !FForegroundEnabled) return;
    FForegroundIndex = index;
    update();
    if (OnChange) OnChange();
}

void TColourGrid::SetBackgroundIndex(int index) {
    if (index == FBackgroundIndex || !FBackgroundEnabled) return;
    FBackgroundIndex = index;
    update();
    if (OnChange) OnChange();
}

void TColourGrid::SetForegroundEnabled(bool on) {
    if (on == FForegroundEnabled) return;
    FForegroundEnabled = on;
    update();
}

void TColourGrid::SetBackgroundEnabled(bool on) {
    if (on == FBackgroundEnabled) return;
    FBackgroundEnabled = on;
    update();
}

void TColourGrid::SetSelection(int index) {
    if (index == FSelection) return;
    FSelection = index;
    update();
}

void TColourGrid::SetCtl3D(bool on) {
    if (on == FCtl3D) return;
    FCtl3D = on;
    update();
}

// With FClickEnablesColor off, a pick on a disabled foreground does nothing, because the setter
// refuses it.
void TColourGrid::PickForeground(int index) {
    if (!FForegroundEnabled && FClickEnablesColor) {
        FForegroundEnabled = true;
        FForegroundIndex = -1;  // so the pick below counts as a change
    }
    SetForegroundIndex(index);
}

void TColourGrid::PickBackground(int index) {
    if (!FBackgroundEnabled && FClickEnablesColor) {
        FBackgroundEnabled = true;
        FBackgroundIndex = -1;
    }
    SetBackgroundIndex(index);
}

void TColourGrid::PickAt(QPoint pos, Qt::MouseButton button) {
    const int n = SquareAt(pos);
    // Any button other than the left one sets the background. The colour is set before the
    // selection, so an OnChange handler still sees the previous Selection().
    if (button == Qt::LeftButton)
        PickForeground(n);
    else
        PickBackground(n);
    SetSelection(n);
    if (focusPolicy() & Qt::TabFocus) setFocus(Qt::MouseFocusReason);
}

void TColourGrid::mousePressEvent(QMouseEvent* e) {
    FDragButton = e->button();
    FDragging = true;
    PickAt(e->position().toPoint(), FDragButton);
}

void TColourGrid::mouseMoveEvent(QMouseEvent* e) {
    // Moves within one square cost nothing, since the setters return early on an unchanged index.
    if (FDragging) PickAt(e->position().toPoint(), FDragButton);
}

void TColourGrid::mouseReleaseEvent(QMouseEvent*) {
    FDragging = false;
    FDragButton = Qt::NoButton;
}

// Moves the selection, wrapping at the ends; F and B turn the selected square into a colour pick.
void TColourGrid::keyPressEvent(QKeyEvent* e) {
    EnsureLayout();
    const int n = FColumns * FRows;
    const int s = FSelection;
    int next = s;
    switch (e->key()) {
    case Qt::Key_Right:
    case Qt::Key_Space:
        next = s >= n - 1 ? 0 : s + 1;
        break;
    case Qt::Key_Left:
        next = s <= 0 ? n - 1 : s - 1;
        break;
    case Qt::Key_Down:
        // Past the bottom, the selection goes on at the top of the next column: in a 2 by 4 grid,
        // 6 goes to 6 % 2 + 1 = 1, and the last square, 7, goes to 0.
        if (s >= n - 1) next = 0;
        else if (s + FColumns >= n) next = s % FColumns + 1;
        else next = s + FColumns;
        break;
    case Qt::Key_Up:
        // The reverse of Down: in a 2 by 4 grid, 1 goes to 8 + 1 - 2 - 1 = 6, the bottom of the
        // column before, and 0 goes to 7.
        if (s <= 0) next = n - 1;
        else if (s - FColumns < 0) next = n + s - FColumns - 1;
        else next = s - FColumns;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = n - 1;
        break;
    case Qt::Key_F:
        PickForeground(s);
        if (OnClick) OnClick();
        return;
    case Qt::Key_B:
        PickBackground(s);
        if (OnClick) OnClick();
        return;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    SetSelection(next);
}

void TColourGrid::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    FFocused = true;
    update();
}

void TColourGrid::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    FFocused = false;
    update();
}

void TColourGrid::paintEvent(QPaintEvent*) {
    EnsureLayout();
    QPainter p(this);
    const QPalette pal = palette();
    // The widget is marked as painting itself opaquely, so Qt clears nothing and the whole area
    // must be filled here.
    p.fillRect(rect(), pal.color(QPalette::Button));
    const int n = std::min(FColumns * FRows, int(ColourGridColours.size()));
    auto inner = [&](int i) {
        QRect r = SquareRect(i);
        // In 3D the colour is inset by 3 pixels, one for the gap and two for the bevel. The flat
        // form gives up a pixel because drawRect with a thin pen reaches one past the rectangle's
        // size.
        return FCtl3D ? r.adjusted(3, 3, -3, -3) : r.adjusted(0, 0, -1, -1);
    };
    for (int i = 0; i < n; ++i) {
        const QRect r = SquareRect(i);
        const QColor colour = WinColor(ColourGridColours[size_t(i)]);
        if (FCtl3D) {
            p.setPen(pal.color(QPalette::Button));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            const QRect f = r.adjusted(1, 1, -1, -1);
            // Two nested outlines, dark at the top and left and light at the bottom and right,
            // make the square look sunken.
            for (int k = 0; k < 2; ++k) {
                const QRect e = f.adjusted(k, k, -k, -k);
                p.setPen(pal.color(QPalette::Dark));
                p.drawLine(e.topLeft(), e.topRight());
                p.drawLine(e.topLeft(), e.bottomLeft());
                p.setPen(pal.color(QPalette::Light));
                p.drawLine(e.bottomLeft(), e.bottomRight());
                p.drawLine(e.topRight(), e.bottomRight());
            }
            p.fillRect(inner(i), colour);
        } else {
            p.setPen(Qt::black);
            p.setBrush(colour);
            p.drawRect(inner(i));
        }
    }
    if (FFocused && FSelection >= 0 && FSelection < n) {
        const QRect r = inner(FSelection);
        p.setBrush(Qt::NoBrush);
        if (FCtl3D) {
            QPen dotted(Qt::black);
            dotted.setStyle(Qt::DotLine);
            p.setPen(dotted);
            p.drawRect(r.adjusted(1, 1, -2, -2));
        } else {
            // XOR with white turns the square's black outline white. The normal mode must be back
            // before the inner black outline, as XOR with black would change nothing.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(Qt::white);
            p.drawRect(r);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(2, 2, -2, -2));
        }
    }
    // A second pass, so that the labels lie on top of the selection marks.
    for (int i = 0; i < n; ++i) {
        const QString label = LabelOf(i);
        if (label.isEmpty()) continue;
        const uint32_t c = ColourGridColours[size_t(i)];
        const int sum = int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF);
        // Picks readable text by the sum of the three channels: 0x8000FF adds up to 383 and gets
        // white, 0x808080 to exactly 384 and gets black.
        p.setPen(sum < 384 ? Qt::white : Qt::black);
        p.drawText(SquareRect(i), Qt::AlignCenter | Qt::TextSingleLine, label);
    }
}
