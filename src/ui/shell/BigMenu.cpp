/*
 * Shows the actions of a QMenu as a popup list of tall, button-like rows and triggers the chosen
 * one. ShowMenu turns the actions into entries, BigMenuRows picks those to show, PlaceBigMenu fits
 * the popup to the host's window and the screen, and XRef keeps the action index behind each list
 * row. Clicks and Enter both end in ChooseRow, which reads the source menu again, so the order of
 * its actions must not change while the popup is up. The event filter sets Pressed, and the
 * delegate reads it to draw the selected row sunken.
 */
#include "ui/shell/BigMenu.h"

#include <QAction>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/services/AnsiText.h"

namespace {

constexpr int kItemHeight = 42;
constexpr int kSeparatorHeight = 14;
// Qt::UserRole itself holds the "index=caption" text, so the separator flag needs a role of its
// own.
constexpr int kSeparatorRole = Qt::UserRole + 1;

// A plain action whose text is "-" counts as a separator too.
bool IsSeparator(const QAction* a) { return a->isSeparator() || a->text() == QLatin1String("-"); }

// Tall rows with a raised (or, while pressed, sunken) gradient face.
class TBigMenuDelegate : public QStyledItemDelegate {
public:
    // The menu is also the delegate's parent and deletes it, so FMenu stays valid for as long as
    // the delegate exists.
    explicit TBigMenuDelegate(TfBigMenu* menu) : QStyledItemDelegate(menu), FMenu(menu) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(FMenu->MaxCaptionWidth, BigMenuRowHeight(index.data(kSeparatorRole).toBool()));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QColor face = option.palette.color(QPalette::Button);
        p->fillRect(option.rect, face);
        if (index.data(kSeparatorRole).toBool()) return;
        const QRect frame = option.rect.adjusted(4, 2, -4, -2);
        // The selected row stays selected after the button is let go, so both conditions are
        // needed to sink it only during the press.
        const bool sunken = FMenu->Pressed && (option.state & QStyle::State_Selected);
        const QColor topLeft = sunken ? Qt::black : Qt::white;
        const QColor bottomRight = sunken ? Qt::white : Qt::black;
        p->setPen(topLeft);
        p->drawLine(frame.topLeft(), frame.topRight());
        p->drawLine(frame.topLeft(), frame.bottomLeft());
        p->setPen(bottomRight);
        p->drawLine(frame.bottomLeft(), frame.bottomRight());
        p->drawLine(frame.topRight(), frame.bottomRight());
        const QRect inner = frame.adjusted(1, 1, -1, -1);
        const int h = std::max(1, inner.height());
        for (int i = 0; i < h; ++i) {
            // The face runs from light grey to blue. In a 42 pixel row h is 36: i = 0 gives 206,
            // 206, 206, i = 18 gives 160, 152, 230 and i = 35 gives 117, 101, 253.
            const int r = 206 + (-92) * i / h;
            const int g = 206 + (-108) * i / h;
            const int b = 206 + 49 * i / h;
            // A sunken row is filled from the bottom up, which turns the shading over along with
            // the swapped edge colours.
            const int y = sunken ? inner.bottom() - i : inner.top() + i;
            p->setPen(QColor(r, g, std::min(b, 255)));
            p->drawLine(inner.left(), y, inner.right(), y);
        }
        p->setPen(Qt::black);
        // The caption moves two pixels right and down while pressed, in step with the sunken face.
        const int off = sunken ? 6 : 4;
        // "&" marks the accelerator: drawn as the underlined letter ("&&" is one "&").
        p->drawText(inner.adjusted(off, off, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                    index.data(Qt::DisplayRole).toString());
    }

private:
    TfBigMenu* FMenu;
};

} // namespace

int BigMenuRowHeight(bool separator) { return separator ? kSeparatorHeight : kItemHeight; }

// Returns indexes into items, leaving out hidden entries and separators that would stand first,
// last or next to each other. For "-", "A", "-", a hidden "B", "-", "C", "-" the result is 1, 2,
// 5.
std::vector<int> BigMenuRows(const std::vector<TBigMenuEntry>& items) {
    std::vector<int> rows;
    bool lastWasSeparator = true;   // nothing shown yet: a separator would stand first
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].Visible) continue;
        const bool sep = items[i].Caption == "-";
        if (sep && lastWasSeparator) continue;
        rows.push_back(static_cast<int>(i));
        lastWasSeparator = sep;
    }
    // Runs of separators are already reduced to one, so a single pop clears the end.
    if (!rows.empty() && items[static_cast<size_t>(rows.back())].Caption == "-") rows.pop_back();
    return rows;
}

TBigMenuPlace PlaceBigMenu(int x, int y, bool below, int width, int height, int hostTop, int hostClientHeight,
                           int hostHeight, int screenWidth, int startTop, int startHeight) {
    TBigMenuPlace p;
    p.Width = width;
    p.Height = height;
    if (below) {
        p.Top = y;
        // A menu 200 high opened at y = 700 over a host whose client area ends at 800 is moved up
        // to 600.
        if (p.Top + height > hostTop + hostClientHeight) p.Top = hostTop + hostClientHeight - height;
    } else {
        p.Top = y - height;
    }
    p.Left = x;
    if (p.Left + width > screenWidth) p.Left = screenWidth - width;
    const int startBottom = startTop + startHeight;
    if (p.Top + height > startBottom) p.Top = hostHeight - height;
    // These two limits come after the moves up and left, so a menu too big for its space keeps its
    // top and left edges in view and runs over at the other side.
    p.Top = std::max(p.Top, startTop);
    p.Left = std::max(p.Left, 0);
    // With the start window and host both at 0 to 600 and a menu 700 high opened below y = 100,
    // Top first becomes -100 and then 0; since 700 still passes 600, the height is cut to 600.
    if (p.Top + p.Height > startBottom) {
        // Too tall for the start menu: cut it and leave room for a scroll bar.
        p.Height = (below ? hostTop + hostHeight : y) - p.Top;
        p.Width += 20;
    }
    return p;
}

TfBigMenu::TfBigMenu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fBigMenu"));
    setStyleSheet(QStringLiteral("#fBigMenu { background: black; }"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    MenuList = new QListWidget(this);
    MenuList->setObjectName(QStringLiteral("MenuList"));
    MenuList->setFrameShape(QFrame::NoFrame);
    MenuList->setUniformItemSizes(false);
    MenuList->setItemDelegate(new TBigMenuDelegate(this));
    QPalette pal = MenuList->palette();
    // The list's empty area takes the button colour, the same one the delegate fills behind each
    // row.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    MenuList->setPalette(pal);
    v->addWidget(MenuList);
    MenuList->installEventFilter(this);
    // Key presses reach the list but mouse events go to its viewport, so the filter has to watch
    // both.
    MenuList->viewport()->installEventFilter(this);
    connect(MenuList, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { ChooseRow(MenuList->row(it)); });
    connect(MenuList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) { ChooseRow(MenuList->row(it)); });
}

void TfBigMenu::ShowMenuAt(QWidget* Control, const QPoint& Point, bool Below, QMenu* Menu) {
    ShowMenu(Control, Point.x(), Point.y(), Below, Menu);
}

void TfBigMenu::ShowMenu(QWidget* Control, int X, int Y, bool Below, QMenu* Menu) {
    // A popup hidden between press and release never sees the release, and its rows would open
    // sunken.
    Pressed = false;
    SourceMenu = Menu;
    MenuList->clear();
    XRef.clear();
    MaxCaptionWidth = 0;
    if (!Menu) return;

    const QList<QAction*> actions = Menu->actions();
    std::vector<TBigMenuEntry> entries;
    for (QAction* a : actions) entries.push_back({IsSeparator(a) ? "-" : QToAnsi(a->text()), a->isVisible()});   // not typed: the menu's own captions
    const std::vector<int> rows = BigMenuRows(entries);
    if (rows.empty()) {
        hide();
        return;
    }
    const QFontMetrics fm(font());
    int height = 0;
    for (int index : rows) {
        QAction* a = actions[index];
        const bool sep = IsSeparator(a);
        const QString caption = sep ? QString() : a->text();
        auto* item = new QListWidgetItem(caption, MenuList);
        item->setData(Qt::UserRole, QStringLiteral("%1=%2").arg(index).arg(sep ? QStringLiteral("-") : caption));
        item->setData(kSeparatorRole, sep);
        if (sep) item->setFlags(Qt::NoItemFlags);
        XRef.push_back(index);
        height += BigMenuRowHeight(sep);
        // Measured with the mnemonic flag, as the row is drawn, so the "&" of an accelerator adds
        // no width.
        MaxCaptionWidth = std::max(MaxCaptionWidth, fm.boundingRect(QRect(), Qt::TextShowMnemonic, caption).width());
    }
    // The form is the list and its border; it is the form that must fit the start menu.
    constexpr int border = 2;
    const int width = MaxCaptionWidth + 23 + 2 * border;
    // Three items and one separator make 3 * 42 + 14 + 4 = 144.
    height += 2 * border;

    QWidget* host = Control ? Control : this;
    // X and Y are screen coordinates: they are compared with this global position and passed on to
    // a top-level popup, so a caller must map a widget's point first.
    const QPoint hostPos = host->mapToGlobal(QPoint(0, 0));
    const QRect start = host->window()->frameGeometry();
    const int screenWidth = host->screen() ? host->screen()->geometry().width() : 1024;
    const TBigMenuPlace place = PlaceBigMenu(X, Y, Below, width, height, hostPos.y(), host->height(),
                                             host->frameGeometry().height(), screenWidth, start.top(), start.height());
    // The bar appears only when the height was cut, which is also when the width was enlarged for
    // it.
    MenuList->setVerticalScrollBarPolicy(place.Height < height ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setGeometry(place.Left, place.Top, place.Width, place.Height);
    show();
    // BigMenuRows never puts a separator first, so row 0 can be selected.
    MenuList->setCurrentRow(0);
    MenuList->setFocus();
}

void TfBigMenu::ChooseRow(int row) {
    // Enter with no current row arrives here as -1.
    if (row < 0 || row >= static_cast<int>(XRef.size()) || !SourceMenu) return;
    if (PlayBeep) PlayBeep(false);
    const QList<QAction*> actions = SourceMenu->actions();
    const int index = XRef[static_cast<size_t>(row)];
    // The actions are read afresh, and the menu may have become shorter since it was shown.
    if (index >= actions.size()) return;
    QAction* a = actions[index];
    // A disabled item has nothing to run: the menu stays open.
    if (IsSeparator(a) || !a->isEnabled()) return;
    // Hidden before the action runs: an action that opens this menu again would otherwise have its
    // new popup closed on return.
    hide();
    a->trigger();
}

bool TfBigMenu::eventFilter(QObject* o, QEvent* e) {
    if (o == MenuList && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Escape:
            hide();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ChooseRow(MenuList->currentRow());
            return true;
        // The arrow keys are swallowed, so the keyboard does not move the selection and Enter runs
        // the row that is current already.
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            return true;
        default:
            break;
        }
    }
    // Only the pressed state is noted here. The event still goes on to the list, which needs it to
    // select the row and emit itemClicked.
    if (o == MenuList->viewport()) {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            Pressed = true;
            MenuList->viewport()->update();
        } else if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            Pressed = false;
            MenuList->viewport()->update();
        }
    }
    return QWidget::eventFilter(o, e);
}
