/*
 * Divides the current sale's lines between two lists and rebuilds the sale from one of them on
 * request. SplitBill or TransferItems copies the sale into FSnapshot, puts its lines on one side
 * and runs the dialog. Buttons and drops then change Later and Now, and Refill redraws both
 * widgets from them, so the lists hold the state and the widgets only show it. TakeNowItems,
 * TakeLaterItems and RestoreSale write CurrentSale from the snapshot, so one of the two openings
 * must have run before them.
 */
#include "ui/tender/SplitBill.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "common/Cents.h"
#include "common/Clock.h"
#include "ui/services/AnsiText.h"
#include "ui/services/PasteGuard.h"
#include "ui/shell/KeyEntryModel.h"
#include "ui/tender/SeatForm.h"

TfSplitBill* fSplitBill = nullptr;

namespace {

// Rows 35 pixels high: a main line's seat (blue), quantity and description; a linked line
// only its description, in red.
class TSplitLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        return {QStyledItemDelegate::sizeHint(o, i).width(), 35};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        TSplitLine l;
        // The item's text is the whole line as Refill got it from Text(), parsed back here, so the
        // two forms must keep matching.
        TSplitLine::Parse(QToAnsi(i.data().toString()), l);
        const bool selected = o.state & QStyle::State_Selected;
        p->fillRect(o.rect, selected ? o.palette.highlight() : QBrush(Qt::white));
        // drawText wants the baseline, so the font's ascent is added to the 6 pixel margin at the
        // top.
        const int x = o.rect.x(), y = o.rect.y() + 6 + p->fontMetrics().ascent();
        if (l.Linked) {
            p->setPen(Qt::red);
            p->drawText(x + 60, y, AnsiToQ(l.Descr));
            return;
        }
        if (l.Seat.find_first_not_of(' ') != std::string::npos) {
            p->setPen(Qt::blue);
            p->drawText(x + 2, y, AnsiToQ(l.Seat));
        }
        p->setPen(selected ? o.palette.highlightedText().color() : QColor(Qt::black));
        p->drawText(x + 30, y, AnsiToQ(ShortDecimal(l.Qty)));
        p->drawText(x + 60, y, AnsiToQ(l.Descr));
    }
};

// False without a store, which hides the By Seat buttons.
bool TableIndustry() { return Store && Store->IsTableService(); }

} // namespace

TfSplitBill::TfSplitBill(QWidget* p) : QDialog(p), FSnapshot(std::make_unique<TSell>()) {
    setObjectName("TfSplitBill");
    setWindowTitle(QStringLiteral("Split Items from Bill"));
    resize(900, 600);
    auto* grid = new QGridLayout(this);
    lLater = new QLabel(QStringLiteral("Pay Later"), this);
    lLater->setObjectName("lLater");
    lNow = new QLabel(QStringLiteral("Pay Now"), this);
    lNow->setObjectName("lNow");
    ID_Later = new QListWidget(this);
    ID_Later->setObjectName("ID_Later");
    ID_Now = new QListWidget(this);
    ID_Now->setObjectName("ID_Now");
    for (QListWidget* l : {ID_Later, ID_Now}) {
        l->setItemDelegate(new TSplitLineDelegate(l));
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setDragEnabled(true);
        l->setAcceptDrops(true);
        l->setDragDropMode(QAbstractItemView::DragDrop);
        // Drag events reach a list's viewport and not the list itself, so the filter has to sit
        // there; eventFilter compares against the same viewports.
        l->viewport()->installEventFilter(this);
        // A linked line selects its main line.
        connect(l, &QListWidget::currentRowChanged, this, [this, l](int row) {
            const TSplitList& list = l == ID_Now ? Now : Later;
            // setCurrentRow raises this signal again; the nested call ends once the row is its own
            // main line.
            const int main = SplitMainIndex(list, row);
            if (main >= 0 && main != row) l->setCurrentRow(main);
        });
    }
    auto* middle = new QVBoxLayout;
    auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(name);
        b->setMinimumHeight(44);
        return b;
    };
    btnToNow = button("Selected >", "btnToNow");
    btnToLater = button("< Selected", "btnToLater");
    btnAllNow = button("All Items >", "btnAllNow");
    btnAllLater = button("< All Items", "btnAllLater");
    btnSeatNow = button("By Seat >", "btnSeatNow");
    btnSeatLater = button("< By Seat", "btnSeatLater");
    for (auto* b : {btnToNow, btnToLater, btnAllNow, btnAllLater, btnSeatNow, btnSeatLater}) middle->addWidget(b);
    cbAlwaysAsk = new QCheckBox(QStringLiteral("Always ask for split quantity"), this);
    cbAlwaysAsk->setObjectName("cbAlwaysAsk");
    middle->addWidget(cbAlwaysAsk);
    middle->addStretch();
    grid->addWidget(lLater, 0, 0);
    grid->addWidget(lNow, 0, 2);
    grid->addWidget(ID_Later, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(ID_Now, 1, 2);
    auto* bottom = new QHBoxLayout;
    btnPrintBill = button("Print Bill", "btnPrintBill");
    btnAccept = button("Accept", "btnAccept");
    btnCancel = button("Cancel", "btnCancel");
    for (auto* b : {btnPrintBill, btnAccept, btnCancel}) {
        QFont f = b->font();
        f.setPointSize(12);
        b->setFont(f);
        bottom->addWidget(b);
    }
    grid->addLayout(bottom, 2, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    SplitPanel = new QFrame(this);
    SplitPanel->setObjectName("SplitPanel");
    SplitPanel->setFrameShape(QFrame::Box);
    SplitPanel->setLineWidth(2);
    SplitPanel->setAutoFillBackground(true);
    auto* pv = new QVBoxLayout(SplitPanel);
    btnMoveAll = button("Move All of Them", "btnMoveAll");
    btnMoveOne = button("Move Only 1 of Them", "btnMoveOne");
    btnMoveNone = button("Move None of Them", "btnMoveNone");
    edCount = new QLineEdit(QStringLiteral("1"), SplitPanel);
    edCount->setObjectName("edCount");
    btnMoveMany = button("Move This Many", "btnMoveMany");
    // The button helper makes children of the dialog; they are given to the panel here so that
    // they show, hide and move with it.
    for (QWidget* w : std::initializer_list<QWidget*>{btnMoveAll, btnMoveOne, btnMoveNone, edCount, btnMoveMany}) {
        w->setParent(SplitPanel);
        pv->addWidget(w);
    }
    SplitPanel->hide();
    edCount->installEventFilter(this);

    connect(btnToNow, &QPushButton::clicked, this, [this] { MoveSelected(true); });
    connect(btnToLater, &QPushButton::clicked, this, [this] { MoveSelected(false); });
    connect(btnAllNow, &QPushButton::clicked, this, [this] { AllItems(true); });
    connect(btnAllLater, &QPushButton::clicked, this, [this] { AllItems(false); });
    connect(btnSeatNow, &QPushButton::clicked, this, [this] { BySeat(true); });
    connect(btnSeatLater, &QPushButton::clicked, this, [this] { BySeat(false); });
    connect(btnMoveAll, &QPushButton::clicked, this, [this] { SplitChoice(0); });
    connect(btnMoveOne, &QPushButton::clicked, this, [this] { SplitChoice(1); });
    connect(btnMoveNone, &QPushButton::clicked, this, [this] { SplitChoice(2); });
    connect(btnMoveMany, &QPushButton::clicked, this, [this] { SplitChoice(3); });
    connect(btnPrintBill, &QPushButton::clicked, this, [this] { PrintBillClick(); });
    connect(btnAccept, &QPushButton::clicked, this, [this] { AcceptClick(); });
    // Ends with 2, not with QDialog's own Rejected, which is 0.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    // The first dialog made becomes the process-wide one. A further one leaves the pointer alone,
    // and the destructor clears it only for the dialog it points to.
    if (!fSplitBill) fSplitBill = this;
}

TfSplitBill::~TfSplitBill() {
    if (fSplitBill == this) fSplitBill = nullptr;
}

bool TfSplitBill::eventFilter(QObject* o, QEvent* e) {
    // On a touch screen the count comes from the on-screen keyboard.
    if (o == edCount && e->type() == QEvent::MouseButtonPress && Store && Store->GetTouchScreen() && PosGlobals &&
        PosGlobals->OnKeyBoardFloat) {
        Currency count;
        ParseSplitQuantity(QToAnsi(edCount->text()), count);   // not stored: the pad's start
        count = PosGlobals->KeyBoardFloat(count, false, "Tranfer Quantity");
        // every digit the pad gave: a part of one is refused by Move This Many
        ShowWhole(edCount, AnsiToQ(FloatFieldText(count)));
        // The press is used up here, so the line edit doesn't act on it after the pad has closed.
        return true;
    }
    if (e->type() == QEvent::Drop || e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
        // Qt derives the drag-enter and drag-move events from QDropEvent, so one cast serves all
        // three types.
        auto* drop = static_cast<QDropEvent*>(e);
        QObject* from = drop->source();
        const bool onNow = o == ID_Now->viewport(), onLater = o == ID_Later->viewport();
        // Only from one list onto the other.
        const bool across = (onNow && from == ID_Later) || (onLater && from == ID_Now);
        // This also refuses a drop within one list, so rows can't be reordered, and a drop on the
        // count box, which shares this filter.
        if (!across) {
            e->ignore();
            return true;
        }
        if (e->type() == QEvent::Drop) {
            // IgnoreAction tells the source list that nothing was moved, so it doesn't remove the
            // row itself; MoveSelected changes the lists instead. A drop on Now is a move to the
            // right, hence onNow as the direction. The place of the drop within the list has no
            // effect.
            drop->setDropAction(Qt::IgnoreAction);
            drop->accept();
            MoveSelected(onNow);
            return true;
        }
        drop->acceptProposedAction();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void TfSplitBill::Start(bool Transfer) {
    // CurrentSale must exist by now. The copy is taken before any line moves, because later
    // rebuilds of the sale start from it.
    CurrentSale->CopyTo(*FSnapshot);
    FSnapshot->OrderBy(1);
    SplitPanel->hide();
    const bool partPaid = SaleMoney && !SaleMoney->PartPaid().IsZero();
    // For a transfer of a part-paid sale the By Seat and Selected buttons go and the All Items
    // pair remains. A plain split keeps Selected even when part paid, and By Seat needs table
    // service in either case.
    for (auto* b : {btnSeatNow, btnSeatLater}) b->setVisible(TableIndustry() && !(Transfer && partPaid));
    for (auto* b : {btnToNow, btnToLater}) b->setVisible(!(Transfer && partPaid));
}

int TfSplitBill::SplitBill() {
    // Start comes first because the lists are made from the snapshot it fills.
    Start(false);
    Later = SplitLinesOf(*FSnapshot);
    Now.clear();
    lNow->setText(QStringLiteral("Pay Now"));
    lLater->setText(QStringLiteral("Pay Later"));
    setWindowTitle(QStringLiteral("Split Items from Bill"));
    Refill();
    return exec();
}

int TfSplitBill::TransferItems(const std::string& Source, const std::string& Destination) {
    Start(true);
    // The reverse of SplitBill: everything is set to move, and the user sends back to the left
    // what should stay.
    Now = SplitLinesOf(*FSnapshot);
    Later.clear();
    lNow->setText(AnsiToQ("Transfer to " + Destination));
    lLater->setText(AnsiToQ("Leave on " + Source));
    setWindowTitle(QStringLiteral("Transfer Table Items"));
    Refill();
    return exec();
}

void TfSplitBill::Refill() {
    for (auto [w, list] : {std::pair{ID_Later, &Later}, std::pair{ID_Now, &Now}}) {
        // The row is read before clear() loses it and then fitted to the new length: row 4 of a
        // list now 3 long becomes 2, and -1 becomes 0.
        const int row = w->currentRow();
        // Keeps the linked-line handler from changing the row while the widget is being refilled.
        QSignalBlocker block(w);
        w->clear();
        for (const TSplitLine& l : *list) w->addItem(AnsiToQ(l.Text()));
        // An empty list is skipped because std::clamp needs an upper bound not below the lower
        // one, and here it would be -1 against 0.
        if (!list->empty()) w->setCurrentRow(std::clamp(row, 0, static_cast<int>(list->size()) - 1));
    }
}

void TfSplitBill::MoveSelected(bool ToRight) {
    QListWidget* from = ToRight ? ID_Later : ID_Now;
    TSplitList& list = ToRight ? Later : Now;
    // The main line is looked up again because Refill sets the row with signals blocked and can
    // leave a linked line current.
    const int index = SplitMainIndex(list, from->currentRow());
    if (index < 0 || list.empty()) return;
    const Currency q = list[static_cast<size_t>(index)].Qty;
    // Where no quantity is asked the whole line moves at once; otherwise nothing moves until
    // SplitChoice.
    if (!SplitAsksQuantity(q, cbAlwaysAsk->isChecked())) {
        MoveSplitLine(list, ToRight ? Now : Later, index, q);
        Refill();
        return;
    }
    ShowSplitPanel(ToRight, index);
}

void TfSplitBill::ShowSplitPanel(bool ToRight, int Index) {
    // The panel is no modal dialog: showing it returns at once, so side and index are stored for
    // SplitChoice to act on later.
    FPanelToRight = ToRight;
    FPanelIndex = Index;
    edCount->setText(QStringLiteral("1"));
    SplitPanel->adjustSize();
    SplitPanel->move((width() - SplitPanel->width()) / 2, (height() - SplitPanel->height()) / 2);
    // The panel is a sibling of the lists and must be raised to lie over them.
    SplitPanel->raise();
    SplitPanel->show();
}

void TfSplitBill::SplitChoice(int Choice) {
    SplitPanel->hide();
    // The side is the one stored when the panel opened, whatever is selected now.
    TSplitList& from = FPanelToRight ? Later : Now;
    TSplitList& to = FPanelToRight ? Now : Later;
    // The lists can change while the panel is open, so the stored index is tested against the
    // present size. Choice 2 ends here with the panel already hidden.
    if (FPanelIndex < 0 || FPanelIndex >= static_cast<int>(from.size()) || Choice == 2) return;
    const Currency q = from[static_cast<size_t>(FPanelIndex)].Qty;
    Currency m = q;
    if (Choice == 1) {
        // The sign follows the line: one out of -3 is -1.
        m = q < Currency() ? Currency(-1) : Currency(1);
    } else if (Choice == 3) {
        // a whole count, at most what the line holds; refused by the box's label, the panel
        // kept with what was typed
        std::string why;
        // not stored: a count, its check refuses anything but digits
        const std::optional<int64_t> count =
            TypedCount("The quantity to move", QToAnsi(edCount->text()), 1, q.Abs().Trunc(), why);
        // With q = -3.5 the upper limit is 3, so 4 is refused and 2 gives m = -2 below. The panel
        // was hidden on entry and has to be shown again for another try.
        if (!count) {
            SplitPanel->show();
            if (PosGlobals) PosGlobals->MessageOk(why, "Sorry");
            return;
        }
        m = q < Currency() ? -Currency(*count) : Currency(*count);
    }
    MoveSplitLine(from, to, FPanelIndex, m);
    Refill();
}

void TfSplitBill::AllItems(bool ToRight) {
    // PrintBillClick can have left only the Now lines in CurrentSale, so the whole sale is put
    // back first. The list is then made from the snapshot, which also undoes divided quantities: a
    // line of 3 split as 1 and 2 is one line of 3 again.
    RestoreSale();
    (ToRight ? Now : Later) = SplitLinesOf(*FSnapshot);
    (ToRight ? Later : Now).clear();
    Refill();
}

void TfSplitBill::BySeat(bool ToRight) {
    const std::string seat = SelectSeat();
    // Blank means that the picker closed without an answer, "-" that it was cancelled; neither
    // names a seat.
    if (seat.find_first_not_of(' ') == std::string::npos || seat == "-") return;
    MoveSplitSeat(ToRight ? Later : Now, ToRight ? Now : Later, seat, *FSnapshot);
    Refill();
}

// Only the result is settled here, from how the lines are divided. CurrentSale isn't loaded until
// a Take method is called.
void TfSplitBill::AcceptClick() { done(SplitResult(Later, Now)); }

void TfSplitBill::LoadSaleFromList(const TSplitList& List, bool IsRight) {
    // The source is the snapshot and not CurrentSale, so one side can be loaded after the other
    // although the first load replaced the sale's lines. Now is passed along even when List is
    // Later.
    LoadSaleFromSplitList(*FSnapshot, List, Now, IsRight, *CurrentSale);
    if (MainController) MainController->RefreshGrid();
}

void TfSplitBill::TakeNowItems() {
    // Money is cleared before the lines are replaced, so that amounts from the former contents
    // don't carry over.
    if (PosGlobals) PosGlobals->ClearMoney();
    LoadSaleFromList(Now, true);
}

void TfSplitBill::TakeLaterItems() {
    if (PosGlobals) PosGlobals->ClearMoney();
    LoadSaleFromList(Later, false);
}

void TfSplitBill::RestoreSale() {
    if (PosGlobals) PosGlobals->ClearMoney();
    // Later and Now are left alone, so the division on screen outlives a restore unless the caller
    // resets it, as AllItems does.
    FSnapshot->CopyTo(*CurrentSale);
    if (MainController) MainController->RefreshGrid();
}

void TfSplitBill::PrintBillClick() {
    if (!PosGlobals) return;
    // The Now lines become the current sale for the print and stay there afterwards; the dialog
    // remains open.
    LoadSaleFromList(Now, true);
    // The order counts: offers work on the lines just loaded, totals follow the offers, and the
    // amount due is calculated after the surcharge has been loaded.
    if (Offers) Offers->ApplyToSale();
    if (MainController) MainController->RecalcTotals();
    PosGlobals->SetWhen(TClock::Now());
    if (PosGlobals->SurchargeInfo && PosGlobals->Links.LoadSurcharge) PosGlobals->Links.LoadSurcharge(*PosGlobals->SurchargeInfo);
    if (SaleMoney) SaleMoney->SetTotalDue(SaleMoney->CalcTotal());
    // Without a handler or a printer the sale is still prepared as above, but nothing is printed.
    if (PosGlobals->OnGetPosPrinter)
        if (TPosPrinter* pr = PosGlobals->GetPosPrinter()) pr->PrintSale(PosGlobals->SaleID(), 1, 1, 2);
}
