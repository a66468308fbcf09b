/*
 * A modal dialog lists count-down items in a five-column grid and lets the operator change a
 * remaining quantity by clicking it. Execute fills the grid, arms the refresh and starts a poll;
 * the poll compares the program's clock with FTimerStart and, once TimerInterval has passed, has
 * Timer1Timer refill the grid. EditQuantity switches that refresh off through FTimerOn while the
 * number pad is up, then sends the difference to the menu. FillGrid replaces the cell items, so
 * pointers to them must not be kept across a call.
 */
#include "ui/sale/CountDown.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "bpl/sale/ZelSaleText.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "ui/sale/DialogLook.h"
#include "ui/services/AnsiText.h"

TfCountDown* fCountDown = nullptr;

namespace {

constexpr int kRowHeight = 30;

// The PLU and quantity columns: right-aligned, 4 pixels from the right, 2 from the top.
class TRightCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        // With the text cleared, the style paints just the background and the selection; left in
        // place, the text would show a second time under the one drawn below.
        o.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, p);
        p->save();
        p->setPen(o.palette.color((o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(o.rect.adjusted(0, 2, -4, 0), Qt::AlignRight | Qt::AlignTop, text);
        p->restore();
    }
};

} // namespace

TfCountDown::TfCountDown(QWidget* parent) : QDialog(parent) {
    setObjectName("fCountDown");
    setWindowTitle(QStringLiteral("Countdown PLU Items Editor"));
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setColumnCount(5);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Without a minimum of 0 the header could widen the 3-pixel mark column to the style's own
    // minimum.
    StringGrid1->horizontalHeader()->setMinimumSectionSize(0);
    StringGrid1->setColumnWidth(0, 3);
    StringGrid1->setColumnWidth(1, 110);
    StringGrid1->setColumnWidth(2, 220);
    StringGrid1->setColumnWidth(3, 90);
    StringGrid1->setColumnWidth(4, 90);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    auto* right = new TRightCellDelegate(StringGrid1);
    StringGrid1->setItemDelegateForColumn(1, right);
    StringGrid1->setItemDelegateForColumn(3, right);
    layout->addWidget(StringGrid1);

    btnDone = new QPushButton(QStringLiteral("&Done"), this);
    btnDone->setObjectName("btnDone");
    btnDone->setMinimumSize(110, 44);
    MainButtonLook(btnDone);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDone);
    layout->addLayout(buttons);
    connect(btnDone, &QPushButton::clicked, this, &QDialog::accept);

    connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 3) EditQuantity(row);
    });
    FPoll = new QTimer(this);
    FPoll->setInterval(100);
    connect(FPoll, &QTimer::timeout, this, [this] {
        // With FTimerStart at 20000, the first poll at tick 25000 or later refreshes. The 100 ms
        // poll is what ties the refresh to TClock instead of to Qt's own timing.
        if (FTimerOn && TClock::TickMs() - FTimerStart >= TimerInterval) Timer1Timer();
    });
    fCountDown = this;
}

TfCountDown::~TfCountDown() {
    // A later dialog may have taken the global pointer over, and its entry must survive the end of
    // this one.
    if (fCountDown == this) fCountDown = nullptr;
}

// The first fill runs outside a catch, so an exception from it reaches the caller before the
// dialog is shown. After exec both the flag and the poll are stopped, so a closed dialog does not
// go on refreshing.
void TfCountDown::Execute() {
    StringGrid1->setRowCount(2);
    FillGrid();
    StartTimer();
    FPoll->start();
    exec();
    FTimerOn = false;
    FPoll->stop();
}

void TfCountDown::StartTimer() {
    FTimerOn = true;
    FTimerStart = TClock::TickMs();
}

// The flag stays off during the refill and StartTimer runs after it, so the 5 seconds count from
// the end of a refresh. A standard exception is logged and the next round is still scheduled.
void TfCountDown::Timer1Timer() {
    FTimerOn = false;
    try {
        FillGrid();
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("TfCountDown.Timer1Timer: ") + e.what());
    }
    StartTimer();
}

void TfCountDown::FillGrid() {
    TCountDownTable rows;
    if (TZelMenu* menu = ZelMenu())
        menu->FillCountDownGrid(rows);
    else
        rows = {TCountDownRow{"", "PLU #", "Caption", "Quantity", "Reorder"}};
    // The selected cell stays where it was when its row is still there.
    const int current = StringGrid1->currentRow();
    StringGrid1->setRowCount(static_cast<int>(rows.size()));
    const QBrush fixed = palette().brush(QPalette::Button);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        // A data row is in use when its mark in column 0 is not blank, and just its quantity cell
        // becomes selectable. EditQuantity applies the same test to the mark before it asks for a
        // number.
        const bool used = r > 0 && !SaleTrim(rows[static_cast<size_t>(r)][0]).empty();
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(AnsiToQ(rows[static_cast<size_t>(r)][static_cast<size_t>(c)]));
            Qt::ItemFlags flags = Qt::ItemIsEnabled;
            if (c == 3 && used) flags |= Qt::ItemIsSelectable;
            item->setFlags(flags);
            if (r == 0) item->setBackground(fixed);
            StringGrid1->setItem(r, c, item);
        }
    }
    // The row was read before setRowCount, because removing rows can move the current cell.
    if (current >= StringGrid1->rowCount()) StringGrid1->clearSelection();
}

void TfCountDown::EditQuantity(int Row) {
    if (Row < 1 || Row >= StringGrid1->rowCount()) return;
    QTableWidgetItem* mark = StringGrid1->item(Row, 0);
    QTableWidgetItem* cell = StringGrid1->item(Row, 3);
    if (!mark || !cell || mark->text().trimmed().isEmpty() || !PosGlobals) return;
    // A refresh while the pad is up would replace the items and leave cell pointing to a deleted
    // one.
    FTimerOn = false;
    Currency old;
    Currency::TryParse(SaleTrim(QToAnsi(cell->text())), old);   // not stored: the pad's start
    try {
        const Currency value = PosGlobals->KeyBoardFloat(old, true, "Enter Quantity");   // left: answers old, the count stays
        // Zero is accepted as a new quantity; a negative or unchanged value sends nothing.
        if (value >= Currency() && value != old) {
            cell->setText(AnsiToQ(value.ToString(3)));   // not a box: a grid cell keeps it whole
            // The menu takes a reduction: going from 10 to 7 sends 3, going from 10 to 12 sends
            // -2. Without a menu, taken is 0 and differs from by, so the grid is refilled and the
            // typed value disappears.
            const Currency by = old - value;
            const std::string code = SaleTrim(QToAnsi(StringGrid1->item(Row, 1)->text()));   // not typed: the grid's own rows
            TZelMenu* menu = ZelMenu();
            const Currency taken = menu ? menu->ReduceCountDown(code, by) : Currency();
            // The server took another amount: its own figures are shown.
            if (taken != by) FillGrid();
        }
    } catch (const EAbort&) {
        // declined: the quantity stays
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("TfCountDown.EditQuantity: ") + e.what());
        FillGrid();
    }
    // A decline and a logged failure also get here, so refreshing resumes with a full interval.
    StartTimer();
}
