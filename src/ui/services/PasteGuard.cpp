#include "ui/services/PasteGuard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QSpinBox>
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

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/services/AnsiText.h"
#include "ui/services/TypedText.h"

namespace {

constexpr const char* kLabel = "posBoxLabel";
constexpr const char* kToldOn = "posToldOn";
constexpr const char* kTelling = "posTelling";
constexpr const char* kSpinWatched = "posSpinWatched";
// A box's text rule (SetTextRule) and the text it last held within it.
constexpr const char* kRuleRefused = "posRuleRefused";
constexpr const char* kRuleOem = "posRuleOem";
constexpr const char* kRuleLines = "posRuleLines";
constexpr const char* kRuleMost = "posRuleMost";
constexpr const char* kRuleKept = "posRuleKept";
constexpr const char* kRuleCursor = "posRuleCursor";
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

QLabel* LabelBeside(QLayout* Layout, QLayoutItem* Item);

QLabel* LabelAt(QGridLayout* Grid, int Row, int Col) {
    QLayoutItem* l = Grid->itemAtPosition(Row, Col);
    auto* label = l ? qobject_cast<QLabel*>(l->widget()) : nullptr;
    return label && !LabelWords(label).isEmpty() ? label : nullptr;
}

// The label that stands for Item in Layout: its form label, or the label just before it
// in its grid row or box. A box of a grid of boxes (none beside it) is named by its row's
// label and its column's title ("Plan A" and "PLU Start Position").
QString LabelBefore(QLayout* Layout, QLayoutItem* Item) {
    const int at = Layout->indexOf(Item);
    if (auto* grid = qobject_cast<QGridLayout*>(Layout); grid && at >= 0) {
        int row = 0, col = 0, rs = 0, cs = 0;
        grid->getItemPosition(at, &row, &col, &rs, &cs);
        if (col == 0) return {};
        if (QLabel* beside = LabelAt(grid, row, col - 1)) return LabelWords(beside);
        for (int r = row - 1; r >= 0; --r)
            if (QLabel* title = LabelAt(grid, r, col)) {
                const QLabel* name = LabelAt(grid, row, 0);
                return name ? LabelWords(name) + " " + LabelWords(title) : LabelWords(title);
            }
        return {};
    }
    return LabelWords(LabelBeside(Layout, Item));
}

// The form label of Item, or the label just before it in its box.
QLabel* LabelBeside(QLayout* Layout, QLayoutItem* Item) {
    const int at = Layout->indexOf(Item);
    if (at < 0) return nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(Layout)) {
        int row = 0;
        QFormLayout::ItemRole role{};
        form->getItemPosition(at, &row, &role);
        QLayoutItem* l = role == QFormLayout::FieldRole ? form->itemAt(row, QFormLayout::LabelRole) : nullptr;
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

void Tell(QWidget* Box, const QString& Why) {
    if (auto* line = qobject_cast<QLabel*>(Box->property(kToldOn).value<QObject*>())) {
        QApplication::beep();
        line->setText("Sorry: " + Why);
        return;
    }
    // keys typed on while the message is on its way are one refusal, told once
    if (Box->property(kTelling).toBool()) return;
    Box->setProperty(kTelling, true);
    // after the event: a drop or a menu must not wait on a message box
    QTimer::singleShot(0, Box, [Box, Why] {
        const std::string text = QToAnsi(Why);   // not typed: a label and two counts
        if (PosGlobals) PosGlobals->MessageOk(text, "Sorry");
        Box->setProperty(kTelling, false);
    });
}

// ---- spin boxes: Qt refuses a key or a paste past the range without a word, and puts a
// value it cannot take back to the last one on leaving

QAbstractSpinBox* SpinOf(QObject* Watched) {
    if (auto* s = qobject_cast<QAbstractSpinBox*>(Watched)) return s;
    auto* e = qobject_cast<QLineEdit*>(Watched);
    return e ? qobject_cast<QAbstractSpinBox*>(e->parentWidget()) : nullptr;
}

bool SpinTakes(const QAbstractSpinBox* Box) {
    return Box->isEnabled() && !Box->isReadOnly() &&
           (qobject_cast<const QSpinBox*>(Box) || qobject_cast<const QDoubleSpinBox*>(Box));
}

QString SpinValueText(const QAbstractSpinBox* Box) {
    if (auto* s = qobject_cast<const QSpinBox*>(Box)) return QString::number(s->value());
    auto* d = qobject_cast<const QDoubleSpinBox*>(Box);
    return d ? QString::number(d->value(), 'f', d->decimals()) : QString();
}

void WatchSpin(QAbstractSpinBox* Box) {
    if (Box->property(kSpinWatched).toBool()) return;
    Box->setProperty(kSpinWatched, true);
    if (auto* edit = Box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
        QObject::connect(edit, &QLineEdit::inputRejected, Box, [Box] {
            if (SpinTakes(Box)) Tell(Box, SpinLimit(Box) + ". Nothing was taken.");
        });
}

// Leaving a spin box (or Enter) with what is no value of its range: Qt puts the last
// value back, which is said.
void SpinLeft(QAbstractSpinBox* Box) {
    if (!SpinTakes(Box) || Box->hasAcceptableInput()) return;
    Tell(Box, SpinLimit(Box) + "; it keeps " + SpinValueText(Box) + ".");
}

// ---- the text rule

bool HasRule(const QWidget* Box) { return Box && Box->property(kRuleOem).isValid(); }

QString BoxText(const QWidget* Box) {
    if (auto* e = qobject_cast<const QLineEdit*>(Box)) return e->text();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(Box)) return m->toPlainText();
    return {};
}

// The box's text back to what it last held within its rule, told.
void RuleChanged(QWidget* Box) {
    const QString now = BoxText(Box);
    const QString why = TextRuleComplaint(Box, now);
    if (why.isEmpty()) {
        Box->setProperty(kRuleKept, now);
        if (auto* e = qobject_cast<QLineEdit*>(Box)) Box->setProperty(kRuleCursor, e->cursorPosition());
        if (auto* m = qobject_cast<QPlainTextEdit*>(Box)) Box->setProperty(kRuleCursor, m->textCursor().position());
        return;
    }
    const QString kept = Box->property(kRuleKept).toString();
    const int at = Box->property(kRuleCursor).toInt();
    {
        const QSignalBlocker quiet(Box);
        if (auto* e = qobject_cast<QLineEdit*>(Box)) {
            e->setText(kept);
            e->setCursorPosition(at);
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(Box)) {
            m->setPlainText(kept);
            QTextCursor c = m->textCursor();
            c.setPosition(std::min<int>(at, int(kept.size())));
            m->setTextCursor(c);
        }
    }
    Tell(Box, why + ". Nothing was taken.");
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
            if (QString t = LabelBefore(holder, item); !t.isEmpty()) return t;
            item = holder;   // the layout is an item of the one above it
        }
    }
    if (QString t = PlacedLabel(Box); !t.isEmpty()) return t;
    if (QString t = ColumnTitle(Box); !t.isEmpty()) return t;
    if (!Box->accessibleName().isEmpty()) return Box->accessibleName();
    return "The box";
}

QString SpinLimit(const QAbstractSpinBox* Box) {
    const QString label = BoxLabel(Box);
    if (auto* s = qobject_cast<const QSpinBox*>(Box))
        return label + " must be a whole number from " + QString::number(s->minimum()) + " to " + QString::number(s->maximum());
    if (auto* d = qobject_cast<const QDoubleSpinBox*>(Box)) {
        const int n = d->decimals();
        QString limit = label + " must be a number from " + QString::number(d->minimum(), 'f', n) + " to " +
                        QString::number(d->maximum(), 'f', n);
        if (n == 0) return label + " must be a whole number from " + QString::number(d->minimum(), 'f', 0) + " to " +
                           QString::number(d->maximum(), 'f', 0);
        return limit + " with at most " + QString::number(n) + (n == 1 ? " decimal" : " decimals");
    }
    return label + " must be a number";
}

void SetTextRule(QWidget* Box, const QString& Refused, bool Oem, bool Lines, int Most) {
    if (!Box) return;
    const bool watched = HasRule(Box);
    Box->setProperty(kRuleRefused, Refused);
    Box->setProperty(kRuleOem, Oem);
    Box->setProperty(kRuleLines, Lines);
    Box->setProperty(kRuleMost, Most);
    Box->setProperty(kRuleKept, BoxText(Box));
    if (watched) return;
    if (auto* e = qobject_cast<QLineEdit*>(Box)) {
        QObject::connect(e, &QLineEdit::textChanged, e, [e] { RuleChanged(e); });
        // a key past the box's length: Qt drops it without a word
        QObject::connect(e, &QLineEdit::inputRejected, e, [e] {
            if (e->maxLength() < kUnlimited)
                Tell(e, BoxLabel(e) + " must be at most " + QString::number(e->maxLength()) +
                            (e->maxLength() == 1 ? " character" : " characters") + ". Nothing was taken.");
        });
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(Box)) {
        QObject::connect(m, &QPlainTextEdit::textChanged, m, [m] { RuleChanged(m); });
    }
}

QString TextRuleComplaint(const QWidget* Box, const QString& Text) {
    if (!HasRule(Box)) return {};
    const std::string label = QToAnsi(BoxLabel(Box));   // not typed: the box's label
    for (const QChar c : Box->property(kRuleRefused).toString())
        if (c != '\r' && c != '\n' && Text.contains(c)) return AnsiToQ(label) + " cannot hold the character '" + c + "'";
    const TTypedText typed = TypedText(Text, label);
    if (!typed.Ok()) return AnsiToQ(typed.Complaint);
    TFieldRule rule;
    rule.Def.Type = 'C';
    rule.Oem = Box->property(kRuleOem).toBool();
    rule.Lines = Box->property(kRuleLines).toBool();
    std::string stored = typed.Text;
    if (rule.Lines) {   // kept with CR LF between lines
        std::string crlf;
        for (char c : stored) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        stored = crlf;
    }
    rule.Def.Width = int(stored.size());   // the length is the box's own limit
    if (const std::string why = FieldComplaint(label, rule, stored); !why.empty()) return AnsiToQ(why);
    const int most = Box->property(kRuleMost).toInt();
    if (most > 0 && int(stored.size()) > most)
        return AnsiToQ(label) + " must be at most " + QString::number(most) + " characters";
    return {};
}

bool TPasteGuard::eventFilter(QObject* Watched, QEvent* Event) {
    if (QAbstractSpinBox* spin = SpinOf(Watched)) {
        switch (Event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
        case QEvent::FocusIn:
        case QEvent::ContextMenu:
            WatchSpin(spin);
            break;
        case QEvent::FocusOut:
            if (Watched == spin) SpinLeft(spin);
            break;
        case QEvent::KeyPress: {
            WatchSpin(spin);
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (Watched == spin && (key == Qt::Key_Return || key == Qt::Key_Enter)) SpinLeft(spin);
            break;
        }
        default:
            break;
        }
        return false;
    }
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
