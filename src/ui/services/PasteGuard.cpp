#include "ui/services/PasteGuard.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "bpl/shell/ZelGlobals.h"
#include "ui/services/AnsiText.h"

namespace {

constexpr const char* kLabel = "posBoxLabel";
constexpr const char* kToldOn = "posToldOn";
// A QLineEdit's length when nobody limited it.
constexpr int kUnlimited = 32767;

QString LabelWords(const QLabel* Label) {
    if (!Label || Label->textFormat() == Qt::RichText) return {};
    QString t = Label->text().section('\n', 0, 0).trimmed();
    t.remove(QRegularExpression("&(?!&)"));
    while (t.endsWith(':')) t.chop(1);
    return t.trimmed();
}

// The layout among Root's that holds Item directly.
QLayout* Holder(QLayout* Root, const QLayoutItem* Item) {
    if (!Root) return nullptr;
    for (int i = 0; i < Root->count(); ++i) {
        QLayoutItem* it = Root->itemAt(i);
        if (it == Item) return Root;
        if (QLayout* found = Holder(it->layout(), Item)) return found;
    }
    return nullptr;
}

// Box's own item among Root's layouts.
QLayoutItem* ItemOf(QLayout* Root, const QWidget* Box) {
    for (int i = 0; Root && i < Root->count(); ++i) {
        QLayoutItem* it = Root->itemAt(i);
        if (it->widget() == Box) return it;
        if (QLayoutItem* found = ItemOf(it->layout(), Box)) return found;
    }
    return nullptr;
}

// The label that stands for Item in Layout: its form label, or the label just before it
// in its grid row or box.
QLabel* LabelBefore(QLayout* Layout, QLayoutItem* Item) {
    const int at = Layout->indexOf(Item);
    if (at < 0) return nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(Layout)) {
        int row = 0;
        QFormLayout::ItemRole role{};
        form->getItemPosition(at, &row, &role);
        QLayoutItem* l = role == QFormLayout::FieldRole ? form->itemAt(row, QFormLayout::LabelRole) : nullptr;
        return l ? qobject_cast<QLabel*>(l->widget()) : nullptr;
    }
    if (auto* grid = qobject_cast<QGridLayout*>(Layout)) {
        int row = 0, col = 0, rs = 0, cs = 0;
        grid->getItemPosition(at, &row, &col, &rs, &cs);
        QLayoutItem* l = col > 0 ? grid->itemAtPosition(row, col - 1) : nullptr;
        return l ? qobject_cast<QLabel*>(l->widget()) : nullptr;
    }
    if (qobject_cast<QBoxLayout*>(Layout) && at > 0) return qobject_cast<QLabel*>(Layout->itemAt(at - 1)->widget());
    return nullptr;
}

// A box placed by its position, with no layout: the label standing on its line just before
// it, or else the one just above it.
QString PlacedLabel(const QWidget* Box) {
    const QWidget* parent = Box->parentWidget();
    if (!parent || parent->layout()) return {};
    const QRect box = Box->geometry();
    const QLabel* best = nullptr;
    int bestRank = 0, bestGap = 0;
    for (const QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (LabelWords(l).isEmpty()) continue;
        const QRect r = l->geometry();
        const bool beside = r.right() <= box.left() + 2 && r.center().y() >= box.top() && r.center().y() <= box.bottom();
        const bool above = !beside && r.bottom() <= box.top() + 2 && r.left() <= box.right() && r.right() >= box.left();
        if (!beside && !above) continue;
        const int rank = beside ? 0 : 1;
        const int gap = beside ? box.left() - r.right() : box.top() - r.bottom();
        if (!best || rank < bestRank || (rank == bestRank && gap < bestGap)) {
            best = l;
            bestRank = rank;
            bestGap = gap;
        }
    }
    return LabelWords(best);
}

// A grid cell's editor: the title of the column it edits.
QString ColumnTitle(const QWidget* Box) {
    for (const QWidget* w = Box->parentWidget(); w; w = w->parentWidget())
        if (auto* view = qobject_cast<const QAbstractItemView*>(w)) {
            const QModelIndex at = view->currentIndex();
            if (!at.isValid() || !view->model()) return {};
            return view->model()->headerData(at.column(), Qt::Horizontal).toString().section('\n', 0, 0).trimmed();
        }
    return {};
}

void Tell(QLineEdit* Box, const QString& Why) {
    if (auto* line = qobject_cast<QLabel*>(Box->property(kToldOn).value<QObject*>())) {
        QApplication::beep();
        line->setText("Sorry: " + Why);
        return;
    }
    // after the event: a drop or a menu must not wait on a message box
    QTimer::singleShot(0, Box, [Why] {
        const std::string text = QToAnsi(Why);   // not typed: a label and two counts
        if (PosGlobals) PosGlobals->MessageOk(text, "Sorry");
    });
}

bool Guarded(const QLineEdit* Box) {
    return Box && !Box->isReadOnly() && Box->isEnabled() && Box->inputMask().isEmpty() && Box->maxLength() < kUnlimited;
}

// Why Pasted, put in over Replaced characters of Box, would be cut ("" when it fits).
QString Complaint(const QLineEdit* Box, const QString& Pasted, qsizetype Replaced, bool Scanned) {
    if (!Guarded(Box) || Pasted.isEmpty()) return {};
    const qsizetype after = Box->text().size() - Replaced + Pasted.size();
    if (after <= Box->maxLength()) return {};
    return BoxLabel(Box) + " must be at most " + QString::number(Box->maxLength()) +
           (Box->maxLength() == 1 ? " character" : " characters") + (Scanned ? "; the scan" : "; the paste") +
           " would make it " + QString::number(after) + (Scanned ? ". Nothing was taken." : ". Nothing was pasted.");
}

// True when Pasted would be cut: told, and the paste is not to happen.
bool Refused(QLineEdit* Box, const QString& Pasted, qsizetype Replaced, bool Scanned = false) {
    const QString why = Complaint(Box, Pasted, Replaced, Scanned);
    if (why.isEmpty()) return false;
    Tell(Box, why);
    return true;
}
bool Refused(QLineEdit* Box, const QString& Pasted) { return Refused(Box, Pasted, Box->selectedText().size()); }

// The box's own menu, its Paste checked first.
void ShowMenu(QLineEdit* Box, const QPoint& At) {
    QPointer<QMenu> menu = Box->createStandardContextMenu();
    if (!menu) return;
    // the entry that pastes is the one wired to the box's paste (either way Qt may wire it)
    for (QAction* a : menu->actions()) {
        const bool pastes = QObject::disconnect(a, &QAction::triggered, Box, &QLineEdit::paste) ||
                            QObject::disconnect(a, SIGNAL(triggered()), Box, SLOT(paste()));
        if (pastes)
            QObject::connect(a, &QAction::triggered, Box, [Box] {
                if (!Refused(Box, QGuiApplication::clipboard()->text())) Box->paste();
            });
    }
    menu->exec(At);
    delete menu;
}

} // namespace

bool ScanRefused(QLineEdit* Box, const QString& Scanned) {
    return Refused(Box, Scanned, Box ? Box->selectedText().size() : 0, true);
}

bool ReadRefused(QLineEdit* Box, const QString& Read) { return Refused(Box, Read, Box ? Box->text().size() : 0, true); }

void SetBoxLabel(QWidget* Box, const QString& Label) {
    if (Box) Box->setProperty(kLabel, Label);
}

void SetToldOn(QWidget* Box, QLabel* Line) {
    if (Box) Box->setProperty(kToldOn, QVariant::fromValue<QObject*>(Line));
}

QString BoxLabel(const QWidget* Box) {
    if (!Box) return "The box";
    if (const QString set = Box->property(kLabel).toString(); !set.isEmpty()) return set;
    if (const QWidget* win = Box->window())
        for (const QLabel* l : win->findChildren<QLabel*>())
            if (l->buddy() == Box)
                if (QString t = LabelWords(l); !t.isEmpty()) return t;
    // up through the layouts that hold it: a box in a row of its own with a button beside
    // it stands for that row
    if (const QWidget* parent = Box->parentWidget(); parent && parent->layout()) {
        QLayout* root = parent->layout();
        for (QLayoutItem* item = ItemOf(root, Box); item;) {
            QLayout* holder = Holder(root, item);
            if (!holder) break;
            if (QString t = LabelWords(LabelBefore(holder, item)); !t.isEmpty()) return t;
            item = holder;   // the layout is an item of the one above it
        }
    }
    if (QString t = PlacedLabel(Box); !t.isEmpty()) return t;
    if (QString t = ColumnTitle(Box); !t.isEmpty()) return t;
    if (!Box->accessibleName().isEmpty()) return Box->accessibleName();
    return "The box";
}

bool TPasteGuard::eventFilter(QObject* Watched, QEvent* Event) {
    auto* box = qobject_cast<QLineEdit*>(Watched);
    if (!box || !Guarded(box)) return false;
    switch (Event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Paste))
            return Refused(box, QGuiApplication::clipboard()->text());
        return false;
    case QEvent::MouseButtonRelease:
        // the middle button pastes the selection where the selection is supported
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::MiddleButton &&
            QGuiApplication::clipboard()->supportsSelection()) {
            // Qt drops the selection first and pastes beside it
            return Refused(box, QGuiApplication::clipboard()->text(QClipboard::Selection), 0);
        }
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(Event);
        if (!drop->mimeData() || !drop->mimeData()->hasText()) return false;
        // text dragged within the box moves; from elsewhere it goes in beside the selection
        const qsizetype moved = drop->source() == box ? box->selectedText().size() : 0;
        if (!Refused(box, drop->mimeData()->text(), moved)) return false;
        drop->ignore();
        return true;
    }
    case QEvent::ContextMenu:
        // a box with a menu of its own, or none, is left to it
        if (box->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
        ShowMenu(box, static_cast<QContextMenuEvent*>(Event)->globalPos());
        return true;
    default:
        return false;
    }
}

void ShowWhole(QLineEdit* Box, const QString& Text) {
    if (Text.size() > Box->maxLength()) Box->setMaxLength(int(Text.size()));
    Box->setText(Text);
}
