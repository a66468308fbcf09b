#include "ui/sale/SellGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include "ui/services/AnsiText.h"

// ------------------------------------------------------------------ model

int TSellGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSellGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kCols; }

QVariant TSellGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return AnsiToQ(FRows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())]);
}

QVariant TSellGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kCols) return {};
    if (role == Qt::DisplayRole) return AnsiToQ(FHeader[static_cast<size_t>(section)]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section >= 4 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

void TSellGridModel::SetGridRows(int Count) {
    const int want = std::max(Count - 1, 0);
    const int have = static_cast<int>(FRows.size());
    if (want > have) {
        beginInsertRows({}, have, want - 1);
        FRows.resize(static_cast<size_t>(want));
        endInsertRows();
    } else if (want < have) {
        beginRemoveRows({}, want, have - 1);
        FRows.resize(static_cast<size_t>(want));
        endRemoveRows();
    }
}

const std::string& TSellGridModel::Text(int Col, int Row) const {
    static const std::string none;
    if (Col < 0 || Col >= kCols) return none;
    if (Row == 0) return FHeader[static_cast<size_t>(Col)];
    if (Row < 1 || Row > static_cast<int>(FRows.size())) return none;
    return FRows[static_cast<size_t>(Row - 1)][static_cast<size_t>(Col)];
}

void TSellGridModel::SetText(int Col, int Row, const std::string& Text) {
    if (Col < 0 || Col >= kCols || Row < 0) return;
    if (Row == 0) {
        FHeader[static_cast<size_t>(Col)] = Text;
        emit headerDataChanged(Qt::Horizontal, Col, Col);
        return;
    }
    if (Row > static_cast<int>(FRows.size())) SetGridRows(Row + 1);
    std::string& cell = FRows[static_cast<size_t>(Row - 1)][static_cast<size_t>(Col)];
    if (cell == Text) return;
    cell = Text;
    if (FHeld > 0) {
        FDirtyFirst = FDirtyFirst < 0 ? Row - 1 : std::min(FDirtyFirst, Row - 1);
        FDirtyLast = std::max(FDirtyLast, Row - 1);
        return;
    }
    const QModelIndex i = index(Row - 1, Col);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void TSellGridModel::Release() {
    if (FHeld > 0 && --FHeld == 0 && FDirtyFirst >= 0) {
        const int last = std::min(FDirtyLast, static_cast<int>(FRows.size()) - 1);
        if (FDirtyFirst <= last) emit dataChanged(index(FDirtyFirst, 0), index(last, kCols - 1), {Qt::DisplayRole});
        FDirtyFirst = FDirtyLast = -1;
    }
}

// ------------------------------------------------------------------ grid

namespace {

// The flat style for the grid's scroll bar. The scroll bar is repainted with every sold
// line, so its pieces are drawn once per size, state and colours and then copied: the
// groove is a dithered pattern that the painter fills span by span on worker threads,
// and the arrow buttons and the slider are bevels the style builds from many lines.
class TFlatScrollStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget) const override {
        const bool page = Element == CE_ScrollBarAddPage || Element == CE_ScrollBarSubPage;
        const bool piece = Element == CE_ScrollBarAddLine || Element == CE_ScrollBarSubLine;
        const bool slider = Element == CE_ScrollBarSlider;
        // A pressed page, a picture brush or a scaled painter are drawn by the style itself.
        if (!(page || piece || slider) || (page && (Option->state & State_Sunken)) || !Widget ||
            Widget->devicePixelRatioF() != 1.0 ||
            Painter->transform().isScaling() || Option->palette.brush(QPalette::Light).style() == Qt::TexturePattern) {
            QProxyStyle::drawControl(Element, Option, Painter, Widget);
            return;
        }
        if (piece) {
            DrawPiece(Element, Option, Painter, Widget);
            return;
        }
        if (slider) {
            DrawSlider(Option, Painter, Widget);
            return;
        }
        const QSize size = Widget->size();
        const QColor light = Option->palette.light().color(), window = Option->palette.window().color();
        if (FGroove.size() != size || FLight != light || FWindow != window) {
            FGroove = QPixmap(size);
            FGroove.fill(window);
            FLight = light;
            FWindow = window;
            QPainter p(&FGroove);
            QStyleOption whole = *Option;
            whole.rect = FGroove.rect();
            QProxyStyle::drawControl(Element, &whole, &p, Widget);
        }
        Painter->drawPixmap(Option->rect.topLeft(), FGroove, Option->rect);
    }

private:
    struct TPieceKey {
        ControlElement Element;
        QSize Size;
        int State;
        Qt::LayoutDirection Direction;
        qint64 Palette;
        bool operator==(const TPieceKey&) const = default;
    };
    struct TPiece {
        TPieceKey Key;
        QPixmap Picture;
    };
    // Every pixel of an ARGB32 drawing opaque: it can be copied instead of blended.
    static bool Covered(const QImage& Drawn) {
        for (int y = 0; y < Drawn.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(Drawn.constScanLine(y));
            for (int x = 0; x < Drawn.width(); ++x)
                if (qAlpha(line[x]) != 255) return false;
        }
        return true;
    }

    // An arrow button: the same bevel wherever it sits.
    void DrawPiece(ControlElement Element, const QStyleOption* Option, QPainter* Painter, const QWidget* Widget) const {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(Option);
        if (!slider || Option->rect.isEmpty()) {
            QProxyStyle::drawControl(Element, Option, Painter, Widget);
            return;
        }
        const TPieceKey key{Element, Option->rect.size(), static_cast<int>(Option->state), Option->direction,
                            Option->palette.cacheKey()};
        auto it = std::find_if(FPieces.begin(), FPieces.end(), [&](const TPiece& p) { return p.Key == key; });
        if (it == FPieces.end()) {
            if (FPieces.size() >= 8) FPieces.erase(FPieces.begin());
            TPiece made{key, QPixmap(Option->rect.size())};
            made.Picture.fill(Qt::transparent);
            QPainter p(&made.Picture);
            QStyleOptionSlider at = *slider;
            at.rect = QRect(QPoint(), Option->rect.size());
            QProxyStyle::drawControl(Element, &at, &p, Widget);
            p.end();
            const QImage drawn = made.Picture.toImage().convertToFormat(QImage::Format_ARGB32);
            if (Covered(drawn)) made.Picture = QPixmap::fromImage(drawn.convertToFormat(QImage::Format_RGB32));
            FPieces.push_back(std::move(made));
            it = FPieces.end() - 1;
        }
        Painter->drawPixmap(Option->rect.topLeft(), it->Picture);
    }

    // The slider changes its length with nearly every line. It is a bevel whose rows between
    // its two edges are all alike, so it is put together from its top, a strip of its middle
    // row and its bottom, cut from one drawing; that is checked once against the style
    // drawing a slider of another length, and the style draws it when they differ.
    void DrawSlider(const QStyleOption* Option, QPainter* Painter, const QWidget* Widget) const {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(Option);
        const QRect r = Option->rect;
        const TPieceKey key{CE_ScrollBarSlider, QSize(r.width(), 0), static_cast<int>(Option->state), Option->direction,
                            Option->palette.cacheKey()};
        if (bar && !r.isEmpty() && (Option->state & State_Enabled) && !(key == FSliderKey)) MakeSlider(*bar, Widget, key);
        const bool vertical = bar && !(Option->state & State_Horizontal);
        if (bar && !(Option->state & State_Enabled) && !r.isEmpty()) {
            DrawDisabledSlider(*bar, Painter, Widget);
            return;
        }
        if (!bar || !vertical || !FSliderAlike || r.height() < 2 * kSliderEdge + 1 ||
            r.height() - 2 * kSliderEdge > FSliderMiddle.height()) {
            QProxyStyle::drawControl(CE_ScrollBarSlider, Option, Painter, Widget);
            return;
        }
        PutSlider(*Painter, r);
    }

    // A disabled slider is a dithered pattern that follows where it sits, as the groove is:
    // drawn once over the whole bar and copied where it lies.
    void DrawDisabledSlider(const QStyleOptionSlider& Bar, QPainter* Painter, const QWidget* Widget) const {
        const QSize size = Widget->size();
        const QColor light = Bar.palette.light().color(), back = Painter->background().color();
        if (FDisabled.size() != size || FDisabledLight != light || FDisabledBack != back ||
            FDisabledState != static_cast<int>(Bar.state)) {
            FDisabled = QPixmap(size);
            FDisabled.fill(back);
            FDisabledLight = light;
            FDisabledBack = back;
            FDisabledState = static_cast<int>(Bar.state);
            QPainter p(&FDisabled);
            p.setBackground(Painter->background());
            QStyleOptionSlider whole = Bar;
            whole.rect = FDisabled.rect();
            QProxyStyle::drawControl(CE_ScrollBarSlider, &whole, &p, Widget);
        }
        Painter->drawPixmap(Bar.rect.topLeft(), FDisabled, Bar.rect);
    }

    void PutSlider(QPainter& Painter, const QRect& r) const {
        const int w = r.width(), e = kSliderEdge;
        Painter.drawPixmap(r.topLeft(), FSliderEnds, QRect(0, 0, w, e));
        Painter.drawPixmap(QPoint(r.left(), r.top() + e), FSliderMiddle, QRect(0, 0, w, r.height() - 2 * e));
        Painter.drawPixmap(QPoint(r.left(), r.bottom() + 1 - e), FSliderEnds, QRect(0, e, w, e));
    }

    QImage DrawnSlider(const QStyleOptionSlider& Bar, const QWidget* Widget, int Height) const {
        QPixmap drawn(Bar.rect.width(), Height);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        QStyleOptionSlider at = Bar;
        at.rect = QRect(0, 0, Bar.rect.width(), Height);
        QProxyStyle::drawControl(CE_ScrollBarSlider, &at, &p, Widget);
        p.end();
        return drawn.toImage().convertToFormat(QImage::Format_ARGB32);
    }

    void MakeSlider(const QStyleOptionSlider& Bar, const QWidget* Widget, const TPieceKey& Key) const {
        FSliderKey = Key;
        FSliderAlike = false;
        const int w = Bar.rect.width(), e = kSliderEdge;
        const QImage drawn = DrawnSlider(Bar, Widget, 2 * e + 1);
        if (!Covered(drawn)) return;   // copies would not blend alike
        QImage ends(w, 2 * e, QImage::Format_RGB32), middle(w, kSliderStrip, QImage::Format_RGB32);
        for (int y = 0; y < e; ++y) {
            std::memcpy(ends.scanLine(y), drawn.constScanLine(y), size_t(w) * 4);
            std::memcpy(ends.scanLine(e + y), drawn.constScanLine(e + 1 + y), size_t(w) * 4);
        }
        for (int y = 0; y < kSliderStrip; ++y) std::memcpy(middle.scanLine(y), drawn.constScanLine(e), size_t(w) * 4);
        FSliderEnds = QPixmap::fromImage(ends);
        FSliderMiddle = QPixmap::fromImage(middle);
        // The check: a longer slider put together must be the one the style draws.
        const int check = 4 * e + 7;
        QPixmap put(w, check);
        QPainter p(&put);
        PutSlider(p, QRect(0, 0, w, check));
        p.end();
        FSliderAlike = put.toImage().convertToFormat(QImage::Format_ARGB32) == DrawnSlider(Bar, Widget, check);
    }

    static constexpr int kSliderEdge = 4, kSliderStrip = 1024;
    mutable bool FSliderAlike = false;
    mutable QPixmap FSliderEnds, FSliderMiddle;

    mutable QPixmap FDisabled;
    mutable QColor FDisabledLight, FDisabledBack;
    mutable int FDisabledState = 0;

    mutable QPixmap FGroove;
    mutable QColor FLight, FWindow;
    mutable std::vector<TPiece> FPieces;
    mutable TPieceKey FSliderKey{};
};

// The grid's scroll bar. A sold line moves its slider and changes its length, and a scroll
// bar repaints itself whole for that: drawn by the flat style, only where the slider was and
// where it is now are repainted, while nothing else the bar is drawn from changed since its
// last paint. That style draws the pages from where they lie, not from how long they are,
// and the arrows the same at any value, so the rest looks as it did.
class TSellScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange Change) override {
        QStyleOptionSlider now;
        initStyleOption(&now);
        const TLook look = Look(now);
        if (!FPainted || !(look == FLook) || !dynamic_cast<const TFlatScrollStyle*>(style())) {
            QScrollBar::sliderChange(Change);
            return;
        }
        update(FSlider | SliderRect(now));
    }
    void paintEvent(QPaintEvent* e) override {
        QScrollBar::paintEvent(e);
        QStyleOptionSlider drawn;
        initStyleOption(&drawn);
        FLook = Look(drawn);
        FSlider = SliderRect(drawn);
        FPainted = true;
    }
    void changeEvent(QEvent* e) override {
        FPainted = false;
        QScrollBar::changeEvent(e);
    }

private:
    // What the bar is drawn from besides its slider's place and length. The style draws the
    // whole bar disabled when it has no range.
    struct TLook {
        QRect Rect;
        int State = 0, Active = 0, Controls = 0;
        qint64 Palette = 0;
        Qt::LayoutDirection Direction = Qt::LeftToRight;
        Qt::Orientation Orientation = Qt::Vertical;
        bool NoRange = true, UpsideDown = false;
        const QStyle* Style = nullptr;
        bool operator==(const TLook&) const = default;
    };
    TLook Look(const QStyleOptionSlider& o) const {
        return {o.rect,           static_cast<int>(o.state), static_cast<int>(o.activeSubControls),
                static_cast<int>(o.subControls), o.palette.cacheKey(), o.direction, o.orientation,
                o.minimum == o.maximum, o.upsideDown, style()};
    }
    QRect SliderRect(const QStyleOptionSlider& o) const {
        return style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, this);
    }
    bool FPainted = false;
    TLook FLook;
    QRect FSlider;
};

// The header's height is measured again from its texts at every layout, which comes
// with every sold line: it is kept until its texts, font or style change.
class TSellGridHeader : public QHeaderView {
public:
    explicit TSellGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        connect(this, &QHeaderView::sectionCountChanged, this, [this] { Forget(); });
    }
    QSize sizeHint() const override {
        if (!FHint.isValid()) FHint = QHeaderView::sizeHint();
        return FHint;
    }
    void Forget() { FHint = QSize(); }
    void setModel(QAbstractItemModel* model) override {
        QHeaderView::setModel(model);
        Forget();
        if (model) connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { Forget(); });
    }

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) Forget();
        QHeaderView::changeEvent(e);
    }

private:
    mutable QSize FHint;
};

}  // namespace

TSellGrid::TSellGrid(QWidget* parent) : QTableView(parent), FModel(new TSellGridModel(this)) {
    setObjectName("ID_Sell");
    auto* header = new TSellGridHeader(this);
    header->setSectionsClickable(true);
    setHorizontalHeader(header);
    setModel(FModel);
    setItemDelegate(new TSellGridDelegate(this));
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    // The cells paint their own background; only the room beside and below them is filled.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bar changes with every line: it repaints its slider alone, and a flat style
    // draws it without gradients.
    auto* bar = new TSellScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(bar);
    // The connections the view made to the bar it was built with.
    connect(bar, &QScrollBar::actionTriggered, this, &TSellGrid::verticalScrollbarAction);
    connect(bar, &QScrollBar::valueChanged, this, &TSellGrid::verticalScrollbarValueChanged);
    if (QStyle* flat = QStyleFactory::create(QStringLiteral("Windows"))) {
        auto* style = new TFlatScrollStyle(flat);
        style->setParent(this);
        verticalScrollBar()->setStyle(style);
    }
    // Its pieces cover it whole: what lies under it is not painted first.
    verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
    auto moved = [this](const QModelIndex&, int first, int) {
        FMovedFrom = FMovedFrom < 0 ? first : std::min(FMovedFrom, first);
    };
    connect(FModel, &QAbstractItemModel::rowsInserted, this, [this, moved](const QModelIndex& p, int first, int last) {
        if (last != FModel->rowCount() - 1) FAppendedOnly = false;
        moved(p, first, last);
    });
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, [this, moved](const QModelIndex& p, int first, int last) {
        FAppendedOnly = false;
        moved(p, first, last);
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { FWholeLayout = true; });
    connect(FModel, &QAbstractItemModel::layoutChanged, this, [this] { FWholeLayout = true; });
}

void TSellGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // One cell of a plain row is repainted alone, by the view. Other changes repaint their
    // rows whole, here: the view's own handling would only add the same cells, besides
    // passing the change on to editors (the grid opens none) and assistive tools.
    const bool plainCell =
        topLeft == bottomRight && topLeft.isValid() && OnPlainRow && OnPlainRow(topLeft.row() + 1);
    if (plainCell || QAccessible::isActive() || editTriggers() != NoEditTriggers ||
        sizeAdjustPolicy() != AdjustIgnored)
        QTableView::dataChanged(topLeft, bottomRight, roles);
    // While a layout is pending the view leaves changed cells to it.
    if (FMovedFrom >= 0 && topLeft.isValid()) FMovedFrom = std::min(FMovedFrom, topLeft.row());
    else if (!plainCell && topLeft.isValid() && bottomRight.isValid()) UpdateRows(topLeft.row(), bottomRight.row());
}

void TSellGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (FMovedFrom >= 0) return;
    if (previous.isValid()) UpdateRows(previous.row(), previous.row());
    if (current.isValid()) UpdateRows(current.row(), current.row());
}

// A move of the current cell asks whether an editor opens, building a style option for the
// delegate, which, given no event, has nothing to answer: no editor opens on a move here.
bool TSellGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger == CurrentChanged && !event && !(editTriggers() & CurrentChanged) && !isPersistentEditorOpen(index))
        return false;
    return QTableView::edit(index, trigger, event);
}

// Changed cells are repainted with the rest of their rows: a few whole rows paint faster
// than the same cells clipped one by one.
void TSellGrid::UpdateRows(int First, int Last) {
    if (!isVisible()) return;
    const int top = std::max(rowViewportPosition(First), 0);
    const int bottom = std::min(rowViewportPosition(Last) + rowHeight(Last), viewport()->height());
    if (bottom > top) viewport()->update(QRect(0, top, viewport()->width(), bottom - top));
}

void TSellGrid::doItemsLayout() {
    const int from = FMovedFrom;
    const bool whole = FWholeLayout || from < 0;
    FMovedFrom = -1;
    FWholeLayout = false;
    if (whole || !verticalHeader()->updatesEnabled()) {
        FAppendedOnly = true;
        QTableView::doItemsLayout();
        return;
    }
    // Only rows came or went: the rows above the first of them are painted as they were,
    // moved by what the new geometry shifted the view (scrolling by whole rows, the last
    // row is kept at the bottom).
    const int wasX = horizontalHeader()->offset(), wasY = verticalHeader()->offset();
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = FAppendedOnly && bar->maximum() > 0 && bar->value() == bar->maximum();
    const bool appended = FAppendedOnly;
    FAppendedOnly = true;
    if (!appended || !SetRowRange()) updateGeometries();
    if (horizontalHeader()->offset() != wasX) {
        viewport()->update();
        return;
    }
    // A view at its last row stays there when rows are added below: moved once here, not a
    // part row here and the rest when the new row is made current.
    if (atEnd && bar->value() != bar->maximum()) {
        const QSignalBlocker quiet(bar);
        bar->setValue(bar->maximum());
        verticalHeader()->setOffsetToLastSection();
    }
    const int last = FModel->rowCount() - 1;
    // The row above the added ones, changed while the grid is held (the entry row the sold
    // line was written to), is repainted with them now rather than moved up first.
    const int changed = FModel->HeldFrom() == from - 1 ? from - 1 : from;
    const int top = std::max(rowViewportPosition(changed), 0);
    const int bottom = std::min(rowViewportPosition(last) + rowHeight(last), viewport()->height());
    if (const int dy = wasY - verticalHeader()->offset()) ScrollAbove(dy, top, bottom);
    // Under the last row the view was empty before and is now.
    if (bottom > top) viewport()->update(QRect(0, top, viewport()->width(), bottom - top));
}

// The rows moved up by Dy, those from Top to Bottom being repainted whole after: when they
// reach the view's bottom only the image above Top is moved, not the rows about to be
// painted over (a row less of the window's image copied with every sold line).
void TSellGrid::ScrollAbove(int Dy, int Top, int Bottom) {
    QWidget* view = viewport();
    const int h = view->height();
    if (Dy >= 0 || Top <= 0 || Bottom < h) {
        view->scroll(0, Dy);
        return;
    }
    view->scroll(0, Dy, QRect(0, 0, view->width(), std::min(Top - Dy, h)));
    // Widgets on the rows move with them, as a scroll of the whole view moves them.
    for (QObject* o : view->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow()) child->move(child->pos() + QPoint(0, Dy));
}

// Rows added at the end change only the vertical scroll bar: its range and page are set
// as the table sets them when it scrolls by whole rows, and the rest of its geometry, set
// again with every sold line, is left as it is. False: the table's own is needed.
bool TSellGrid::SetRowRange() {
    QHeaderView* down = verticalHeader();
    QHeaderView* across = horizontalHeader();
    if (verticalScrollMode() != ScrollPerItem || verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn ||
        !down->isHidden() || down->sectionsHidden() || down->sectionsMoved())
        return false;
    // A header measured again (its font, texts or columns changed) moves the rows.
    const int top = across->isHidden() ? 0 : std::max(across->minimumHeight(), across->sizeHint().height());
    if (viewportMargins() != QMargins(0, top, 0, 0)) return false;
    const int rows = down->count(), height = viewport()->height();
    int inView = 0;
    for (int used = 0, row = rows - 1; row >= 0; --row) {
        used += down->sectionSize(row);
        if (used > height) break;
        ++inView;
    }
    inView = std::max(inView, 1);
    QScrollBar* bar = verticalScrollBar();
    // A range that keeps the value: its signal would only have the scroll area lay out its
    // bars again, posted for the next turn of the event loop, which a bar always shown and
    // a view of the same size do not need.
    if (bar->value() <= rows - inView) {
        const QSignalBlocker quiet(bar);
        bar->setRange(0, rows - inView);
    } else {
        bar->setRange(0, rows - inView);
    }
    bar->setPageStep(inView);
    if (inView > rows) bar->setValue(0);
    bar->setSingleStep(1);
    return true;
}

void TSellGrid::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    {
        QRegion empty(e->rect());
        const int rows = FModel->rowCount();
        int bottom = 0, right = 0;
        if (rows > 0) bottom = rowViewportPosition(rows - 1) + rowHeight(rows - 1);
        for (int c = TSellGridModel::kCols - 1; c >= 0; --c)
            if (!isColumnHidden(c)) {
                right = columnViewportPosition(c) + columnWidth(c);
                break;
            }
        if (bottom > 0 && right > 0) empty -= QRegion(0, 0, right, bottom);
        for (const QRect& r : empty) p.fillRect(r, palette().base());
    }
    // Rectangles side by side are painted as whole bands of rows, still clipped to what
    // changed: the table would paint them cell by cell and draw grid lines for each.
    const QRect bounds = e->region().boundingRect();
    QRegion bands;
    for (const QRect& r : e->region()) bands += QRect(bounds.left(), r.top(), bounds.width(), r.height());
    if (bands.rectCount() >= e->region().rectCount()) bands = e->region();
    if (PaintRows(p, bands)) return;
    p.end();
    QPaintEvent merged(bands);
    QTableView::paintEvent(&merged);
}

// The rows painted as the table paints them, without its round of style and delegate calls
// and grid lines stroked one by one for every cell: each cell as the delegate draws it, the
// grid lines filled. Layouts the table paints in ways of its own are left to it (false).
bool TSellGrid::PaintRows(QPainter& p, const QRegion& Region) {
    QHeaderView* across = horizontalHeader();
    QHeaderView* down = verticalHeader();
    auto* delegate = dynamic_cast<TSellGridDelegate*>(itemDelegate());
    if (!delegate || isRightToLeft() || alternatingRowColors() || (showGrid() && gridStyle() != Qt::SolidLine) ||
        across->sectionsMoved() || down->sectionsMoved() || down->sectionsHidden() || across->count() == 0 ||
        down->count() == 0)
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int grid = showGrid() ? 1 : 0;
    if (grid && style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this)) return false;
    const QColor lines = QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    // The cells of an enabled grid are drawn in the normal colours, as the table draws them.
    if (option.state & QStyle::State_Enabled) option.palette.setCurrentColorGroup(QPalette::Normal);
    const int x = across->length() - across->offset() - 1;
    const int y = down->length() - down->offset() - 1;
    for (QRect dirty : Region) {
        dirty.setBottom(std::min(dirty.bottom(), y));
        dirty.setRight(std::min(dirty.right(), x));
        if (!dirty.isValid()) continue;
        int left = across->visualIndexAt(dirty.left()), right = across->visualIndexAt(dirty.right());
        if (left == -1) left = 0;
        if (right == -1) right = across->count() - 1;
        int top = down->visualIndexAt(dirty.top()), bottom = down->visualIndexAt(dirty.bottom());
        if (bottom == -1) bottom = down->count() - 1;
        if (top == -1 || top > bottom) continue;
        for (int row = top; row <= bottom; ++row) {
            const int rowY = rowViewportPosition(row), rowH = rowHeight(row) - grid;
            for (int col = left; col <= right; ++col) {
                if (isColumnHidden(col)) continue;
                const QRect cell(columnViewportPosition(col), rowY, columnWidth(col) - grid, rowH);
                delegate->PaintCell(p, cell, option.palette, option.font, row, col);
                p.setClipping(false);
            }
        }
        if (!grid) continue;
        for (int row = top; row <= bottom; ++row)
            p.fillRect(QRect(dirty.left(), rowViewportPosition(row) + rowHeight(row) - grid, dirty.width(), 1), lines);
        for (int col = left; col <= right; ++col) {
            if (isColumnHidden(col)) continue;
            p.fillRect(QRect(columnViewportPosition(col) + columnWidth(col) - grid, dirty.top(), 1, dirty.height()), lines);
        }
    }
    return true;
}

void TSellGrid::SetRowCount(int Count) {
    FModel->SetGridRows(Count);
    if (FRow >= Count) FRow = std::max(Count - 1, 1);
    ShowCurrent();
}

void TSellGrid::SetCell(int Col, int Row, const std::string& Text) { FModel->SetText(Col, Row, Text); }

void TSellGrid::SetRow(int Row) {
    FRow = Row;
    ShowCurrent();
}

void TSellGrid::SetCol(int Col) {
    FCol = Col;
    ShowCurrent();
}

void TSellGrid::BeginUpdate() {
    ++FUpdates;
    FModel->Hold();
}

void TSellGrid::EndUpdate() {
    if (FUpdates > 0) --FUpdates;
    FModel->Release();
    if (FUpdates == 0) ShowCurrent();
}

void TSellGrid::SetFocus() {
    if (QWidget* w = window()) w->setEnabled(true);
    if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
}

void TSellGrid::SetColumnWidth(int Col, int Width) {
    setColumnWidth(Col, Width);
    if (isColumnHidden(Col) != (Width <= 0)) {
        setColumnHidden(Col, Width <= 0);
        static_cast<TSellGridHeader*>(horizontalHeader())->Forget();
    }
}

void TSellGrid::ShowCurrent() {
    if (FUpdates > 0) return;
    const QModelIndex i = FModel->index(FRow - 1, FCol);
    if (!i.isValid()) return;
    // The grid draws its current cell itself: a selection would only repaint the header's
    // section as well with every move.
    if (currentIndex() != i) selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    scrollTo(i);
}

void TSellGrid::mousePressEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid()) return;
    const int row = i.row() + 1, col = i.column();
    if (OnSelectCell && !OnSelectCell(col, row)) return;
    FRow = row;
    FCol = col;
    ShowCurrent();
    setFocus(Qt::MouseFocusReason);
}

void TSellGrid::keyPressEvent(QKeyEvent* e) {
    // The form's key router has seen the key first; what is left is typing into the cell.
    if (e->key() == Qt::Key_Backspace) {
        if (OnTyped) OnTyped(QString());
        return;
    }
    if (e->key() == Qt::Key_Asterisk && !(e->modifiers() & Qt::KeypadModifier)) {
        if (OnStar) OnStar();
        return;
    }
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (OnTyped) OnTyped(text);
        return;
    }
    e->ignore();
}

void TSellGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (OnTopLeftChanged) OnTopLeftChanged();
}

void TSellGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    PaintCell(*p, option.rect, option.palette, option.font, index.row(), index.column());
    p->restore();
}

// Leaves the painter's pen, font and clip changed: the clip is the text's.
void TSellGridDelegate::PaintCell(QPainter& p, const QRect& Cell, const QPalette& Palette, const QFont& Font, int ModelRow,
                                  int Col) const {
    const int row = ModelRow + 1;
    TCellLook look;
    if (FGrid->OnLook) look = FGrid->OnLook(Col, row);
    else look.Text = FGrid->Cell(Col, row);
    const bool current = row == FGrid->Row() && Col == FGrid->Col() && FGrid->hasFocus() && !look.Own;
    QColor bg = look.Background.isValid() ? look.Background : Palette.base().color();
    if (current) bg = Palette.highlight().color();
    p.fillRect(Cell, bg);
    if (look.Text.empty()) return;
    QColor fg = look.Foreground.isValid() ? look.Foreground : Palette.text().color();
    if (current) fg = Palette.highlightedText().color();
    p.setPen(fg);
    if (p.font() != Font) p.setFont(Font);
    const QRect r = Cell.adjusted(look.Indent, 0, -look.Indent, 0);
    if (FTextFont != Font) {
        FTexts.clear();
        FTextFont = Font;
    }
    // Laid out once per text: a sale repeats its quantities, prices and descriptions.
    auto found = FTexts.find(look.Text);
    if (found == FTexts.end()) {
        if (FTexts.size() >= 4096) FTexts.clear();
        const QString text = AnsiToQ(look.Text);
        TLaidText laid{QStaticText(text), QRectF()};
        laid.Text.setTextFormat(Qt::PlainText);
        laid.Text.prepare(QTransform(), Font);
        const QFontMetricsF fm(Font);
        laid.Ink = fm.boundingRect(text).translated(0, fm.ascent());
        found = FTexts.emplace(look.Text, std::move(laid)).first;
    }
    const TLaidText& it = found->second;
    const QSizeF size = it.Text.size();
    qreal x = r.left();
    if (look.Align & Qt::AlignRight) x = r.right() + 1 - size.width();
    else if (look.Align & Qt::AlignHCenter) x = r.left() + (r.width() - size.width()) / 2;
    const qreal y = r.top() + (r.height() - size.height()) / 2;
    // A text too long for its room is cut at its room's edges. One that fits is clipped to
    // its cell, as item views clip, and only when its glyphs or their smoothed edges could
    // reach out of it: a clip a glyph touches makes the paint engine build clip lines for
    // the whole window, for every such cell. A glyph drawn at a fraction of a pixel may
    // ink one pixel further than its metrics say; the first glyph of a text at a whole
    // pixel does not.
    if (size.width() > r.width() || size.height() > r.height()) {
        p.setClipRect(r, Qt::IntersectClip);
    } else {
        const qreal left = x == std::floor(x) ? 0 : 1;
        if (!QRectF(Cell).contains(it.Ink.translated(x, y).adjusted(-left, -1, 1, 1))) p.setClipRect(Cell, Qt::IntersectClip);
    }
    p.drawStaticText(QPointF(x, y), it.Text);
}

// ------------------------------------------------------------------ status bar

TMainStatusBar::TMainStatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName("StatusBar");
    setFixedHeight(32);
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    f.setPixelSize(21);
    setFont(f);
}

QRect TMainStatusBar::PanelRect(int Panel) const {
    int x = 0;
    for (int i = 0; i < Panel; ++i) x += std::max(Width[static_cast<size_t>(i)], 0);
    const int w = Width[static_cast<size_t>(Panel)] < 0 ? std::max(width() - x, 0) : Width[static_cast<size_t>(Panel)];
    return QRect(x, 0, w, height());
}

namespace {
// Text drawn in a panel shrinks until it fits.
void DrawFitted(QPainter& p, const QRect& r, int flags, const QString& text) {
    QFont f = p.font();
    const QFont was = f;
    while (f.pixelSize() > 10 && QFontMetrics(f).horizontalAdvance(text) > r.width()) {
        f.setPixelSize(f.pixelSize() - 1);
        p.setFont(f);
    }
    p.drawText(r, flags, text);
    p.setFont(was);
}
}  // namespace

void TMainStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // 0: the clock on yellow
    QRect r0 = PanelRect(0);
    p.fillRect(r0, Qt::yellow);
    p.setPen(Qt::black);
    DrawFitted(p, r0.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, AnsiToQ(ClockText ? ClockText() : Text[0]));
    // 1 and 2: plain text
    p.setPen(palette().windowText().color());
    for (int i : {1, 2}) {
        QRect r = PanelRect(i);
        if (r.width() <= 0) continue;
        DrawFitted(p, r.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, AnsiToQ(Text[static_cast<size_t>(i)]));
        p.drawLine(r.topRight(), r.bottomRight());
    }
    // 3: the last sale, the part after "<red>" in red, right-aligned against the square
    QRect r3 = PanelRect(3);
    const int square = r3.height();
    QRect textRect = r3.adjusted(2, 0, -square - 2, 0);
    const std::string& t = Text[3];
    const size_t at = t.find("<red>");
    const QString normal = AnsiToQ(t.substr(0, at));
    const QString red = at == std::string::npos ? QString() : AnsiToQ(t.substr(at + 5));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, normal);
    p.setPen(Qt::red);
    p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, red);
    if (const QPixmap* pic = ShopperPicture ? ShopperPicture() : nullptr)
        p.drawPixmap(QRect(r3.right() - square + 1, r3.top(), square, square), *pic);
}

void TMainStatusBar::mouseDoubleClickEvent(QMouseEvent* e) {
    if (OnDoubleClick) OnDoubleClick(static_cast<int>(e->position().x()));
}
