/*
 * Draws list rows with tab-aligned columns and keeps the scroll range at the widest item's width.
 * The delegate reads the tab stops and the extent back from the list box, while the box measures
 * items as its model reports rows inserted, removed or changed. Insertions can only raise the
 * maximum; a removal triggers a full rescan only when one of the widest rows goes.
 */
#include "ui/controls/Lbtab.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextOption>

namespace {

class TTabDelegate final : public QStyledItemDelegate {
public:
    explicit TTabDelegate(TddgTabListBox* box) : QStyledItemDelegate(box), FBox(box) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text cleared, the style draws the rest of the item, such as background and
        // selection; the text follows separately because it needs the tab stops.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        QTextOption to(Qt::AlignLeft | Qt::AlignVCenter);
        to.setWrapMode(QTextOption::NoWrap);
        QList<qreal> stops;
        for (int s : FBox->TabStops()) stops.append(s);
        to.setTabArray(stops);
        p->save();
        p->setFont(opt.font);
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(QRectF(opt.rect.adjusted(2, 0, 0, 0)), text, to);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Every row is as wide as the scroll range, so the view scrolls exactly that far.
        s.setWidth(FBox->HorizScroll() ? FBox->HorizontalExtent() : 0);
        return s;
    }

private:
    TddgTabListBox* FBox;
};

} // namespace

TddgTabListBox::TddgTabListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new TTabDelegate(this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // 32 dialog units are eight average character widths: at a base width of 6 pixels, 32 * 6 / 4
    // = 48.
    FTabStops = {DialogUnitsToPixels(32)};
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TddgTabListBox::RowsInserted);
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &TddgTabListBox::RowsAboutToBeRemoved);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { RowsRemoved(); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { FMaxWidth = 0; });
    connect(model(), &QAbstractItemModel::dataChanged, this, [this] { RecomputeWidest(); });
}

TddgTabListBox::~TddgTabListBox() {
    // The list widget empties its model while it dies; this part is gone by then.
    disconnect(model(), nullptr, this, nullptr);
}

// At least 1, because PixelsToDialogUnits divides by it.
int TddgTabListBox::DialogBaseWidth() const {
    return std::max(1, QFontMetrics(QApplication::font()).averageCharWidth());
}

void TddgTabListBox::SetHorizScroll(bool on) {
    FHorizScroll = on;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scheduleDelayedItemsLayout();
}

int TddgTabListBox::ItemWidth(const QString& text) const {
    const QFontMetrics fm(font());
    std::vector<int> stops(FTabStops);
    // Qt reads the tab array up to a terminating 0, so the stops are copied and one is appended.
    stops.push_back(0);
    return fm.size(Qt::TextExpandTabs | Qt::TextSingleLine, text, 0, stops.data()).width()
           + fm.horizontalAdvance(QLatin1Char('X'));
}

void TddgTabListBox::SetExtent(int extent) {
    FHorizontalExtent = extent;
    scheduleDelayedItemsLayout();
}

void TddgTabListBox::SetTabStops(const std::vector<int>& pixels) {
    // The list box takes stops in dialog units, ascending.
    int last = -1;
    // Stops must rise in whole dialog units, not just in pixels: at a base width of 8, pixels 10
    // and 11 both become 5 units, so the pair is refused. Negative pixels need their own test,
    // since -1 * 4 / 8 truncates to 0 and would pass. FTabStops is assigned only after the loop,
    // so a throw changes nothing.
    for (int px : pixels) {
        const int units = PixelsToDialogUnits(px);
        if (px < 0 || units <= last) throw EddgTabListboxError("Failed to set tabs.");
        last = units;
    }
    FTabStops = pixels;
    RecomputeWidest();
    viewport()->update();
}

// Measures every item again from zero; each new maximum is passed on, so the last SetExtent call
// carries the widest.
void TddgTabListBox::RecomputeWidest() {
    if (!FHorizScroll) return;
    FMaxWidth = 0;
    for (int i = 0; i < count(); ++i) {
        const int w = ItemWidth(item(i)->text());
        if (w > FMaxWidth) {
            FMaxWidth = w;
            SetExtent(w);
        }
    }
}

void TddgTabListBox::RowsInserted(const QModelIndex&, int first, int last) {
    if (!FHorizScroll) return;
    for (int i = first; i <= last; ++i) {
        const QModelIndex idx = model()->index(i, 0);
        const int w = ItemWidth(idx.data().toString());
        if (w > FMaxWidth) {
            FMaxWidth = w;
            SetExtent(w);
        }
    }
}

// Runs while the rows still exist, as their text can't be measured afterwards; FWidestDeleted
// carries the answer to RowsRemoved. A row as wide as the maximum counts even if another equally
// wide one stays, in which case the rescan finds the same width again.
void TddgTabListBox::RowsAboutToBeRemoved(const QModelIndex&, int first, int last) {
    FWidestDeleted = false;
    if (!FHorizScroll || !FSizeAfterDel) return;
    for (int i = first; i <= last; ++i)
        if (ItemWidth(model()->index(i, 0).data().toString()) >= FMaxWidth) FWidestDeleted = true;
}

void TddgTabListBox::RowsRemoved() {
    if (!FWidestDeleted) return;
    FWidestDeleted = false;
    RecomputeWidest();
}
