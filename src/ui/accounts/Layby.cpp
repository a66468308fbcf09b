/*
 * Lists a shopper's laybys with their lines and lets the clerk pay, redo or delete one, see its
 * payments, or print the report of outstanding laybys. The form works on the shared layby, sale
 * header and sale line tables: OpenLaybys sets their filter and index order, and CloseLaybys must
 * follow to put them back. The layby table's current record is the selected layby, which the
 * button handlers act on, and FRecNos ties each grid row to its record number. Payments are made
 * under a row lock and posted before the drawer opens.
 */
#include "ui/accounts/Layby.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

#include "bpl/accounts/ZelLayby.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcLinks.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/settings/zelCards.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/tender/ZelTenderSession.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/print/PrintPreview.h"
#include "ui/print/RearDisplay.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/tender/Payment.h"
#include "ui/setup/RecordHolds.h"

namespace {

void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}
bool Ask(const std::string& Text, const std::string& Caption) { return PosGlobals && PosGlobals->MessageYesNo(Text, Caption); }
bool Training() { return Clerk && Clerk->HasRight(1); }
std::string ShopperName() { return Shopper ? Shopper->DisplayName : std::string(); }
std::string Trimmed(const std::string& s) { return CalcTrim(s); }

// The shopper of Account made current; false when it cannot be found.
bool SelectShopper(const std::string& Account) {
    if (!Shopper) return false;
    try {
        // Only EAbort counts as not found; any other error goes on to the caller.
        Shopper->SelectAccount(Trimmed(Account));
        return true;
    } catch (const EAbort&) {
        return false;
    }
}

// A display-only grid: clicks select whole rows, one at a time, and cells cannot be edited, so
// what it shows changes only through the fill methods.
QTableWidget* MakeGrid(QWidget* Parent, const char* Name, const QStringList& Captions) {
    auto* g = new QTableWidget(0, Captions.size(), Parent);
    g->setObjectName(Name);
    g->setHorizontalHeaderLabels(Captions);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

void SetCell(QTableWidget* g, int Row, int Col, const std::string& Text, bool Right = false) {
    auto* item = new QTableWidgetItem(AnsiToQ(Text));
    if (Right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->setItem(Row, Col, item);
}

std::string MoneyText(Currency v) { return Format("%.2f", {v}); }

} // namespace

TfLaybyForm::TfLaybyForm(QWidget* Owner) : QDialog(Owner) {
    setObjectName("fLayby");
    setFixedSize(760, 560);
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);
    // Two pages share the window: page 0 holds the laybys, their lines and the buttons, page 1 the
    // payment history. The handlers switch between them by index, so the order of the addWidget
    // calls matters.
    Pages = new QStackedWidget(this);
    Pages->setGeometry(0, 0, 760, 560);

    auto* p1 = new QWidget;
    lCustomer = new QLabel(p1);
    lCustomer->setObjectName("lCustomer");
    lCustomer->setGeometry(12, 8, 736, 28);
    lCustomer->setStyleSheet("font-size: 18px; font-weight: bold;");
    LaybyGrid = MakeGrid(p1, "LaybyGrid", {"Number", "Sale Total", "Owing", "Sale Date"});
    LaybyGrid->setGeometry(12, 40, 736, 170);
    LinesGrid = MakeGrid(p1, "LinesGrid", {"Code", "Description", "QTY", "Price", "Location"});
    LinesGrid->setGeometry(12, 218, 736, 220);
    LinesGrid->setColumnWidth(1, 300);
    auto* lSale = new QLabel(QStringLiteral("Select sale #"), p1);
    lSale->setGeometry(12, 452, 110, 40);
    eSaleNum = new QLineEdit(p1);
    eSaleNum->setObjectName("eSaleNum");
    eSaleNum->setGeometry(124, 452, 120, 40);
    btnJumpNum = new QPushButton(QStringLiteral("Go"), p1);
    btnJumpNum->setObjectName("btnJumpNum");
    btnJumpNum->setGeometry(250, 452, 60, 40);
    auto button = [p1](const char* name, const char* caption, int x, int y) {
        auto* b = new QPushButton(QString::fromLatin1(caption), p1);
        b->setObjectName(name);
        b->setGeometry(x, y, 136, 48);
        return b;
    };
    CM_Pay = button("CM_Pay", "&Pay", 12, 500);
    btnRedo = button("btnRedo", "&Redo", 160, 500);
    CM_Delete = button("CM_Delete", "Delete", 308, 500);
    CM_History = button("CM_History", "Payment History", 456, 500);
    CM_Close = button("CM_Close", "Close", 612, 500);
    Pages->addWidget(p1);

    auto* p2 = new QWidget;
    auto field = [p2](const char* caption, int y) {
        auto* l = new QLabel(QString::fromLatin1(caption), p2);
        l->setGeometry(12, y, 110, 26);
        auto* v = new QLabel(p2);
        v->setGeometry(124, y, 200, 26);
        v->setStyleSheet("font-weight: bold;");
        return v;
    };
    lNumber = field("Number", 10);
    lTotal = field("Sale Total", 38);
    lOwing = field("Owing", 66);
    lDate = field("Sale Date", 94);
    lNumber->setObjectName("lNumber");
    lOwing->setObjectName("lOwing");
    Memo = new QPlainTextEdit(p2);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setGeometry(12, 128, 736, 360);
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(15);
    Memo->setFont(mono);
    CM_Items = new QPushButton(p2);
    CM_Items->setObjectName("CM_Items");
    CM_Items->setGeometry(12, 500, 160, 48);
    Pages->addWidget(p2);

    connect(CM_Pay, &QPushButton::clicked, this, [this] { CM_PayClick(); });
    connect(btnRedo, &QPushButton::clicked, this, [this] { btnRedoClick(); });
    connect(CM_Delete, &QPushButton::clicked, this, [this] { CM_DeleteClick(); });
    connect(CM_History, &QPushButton::clicked, this, [this] { CM_HistoryClick(); });
    // Closing this way returns Accepted, the same result as after a payment; only a redo returns
    // 3.
    connect(CM_Close, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(CM_Items, &QPushButton::clicked, this, [this] { CM_ItemsClick(); });
    connect(btnJumpNum, &QPushButton::clicked, this, [this] { btnJumpNumClick(); });
    connect(eSaleNum, &QLineEdit::returnPressed, this, [this] { btnJumpNumClick(); });
    // This fires for changes made by code as well as by the user, which is why RowChanged checks
    // FFilling.
    connect(LaybyGrid, &QTableWidget::currentCellChanged, this, [this] { RowChanged(); });
}

TfLaybyForm::~TfLaybyForm() {
    // An exception leaving a destructor would end the program, so a failure while putting the
    // tables back is dropped here.
    try {
        CloseLaybys();
    } catch (...) {
    }
}

// The shop's own word for a layby, used in captions and messages; "Layby" when no settings are
// loaded.
std::string TfLaybyForm::Naming() const { return Ini ? Ini->ReadStringSetting(72) : std::string("Layby"); }

// The captions are set at each showing rather than in the constructor, so they follow the setting
// as it stands then.
void TfLaybyForm::showEvent(QShowEvent* e) {
    const std::string l = Naming();
    setWindowTitle(AnsiToQ(Format("Customer %s Details", {l})));
    CM_Items->setText(AnsiToQ(l + " Items"));
    QDialog::showEvent(e);
}

bool TfLaybyForm::Current() const { return DM && DM->tLaybyHead.OnRecord(); }

// Opens the layby table on the current shopper's laybys, or on all of them when Filtered is false,
// and puts the sale lines in sale number order. On false the layby table is closed again with its
// filter off, and the lines have not been touched.
bool TfLaybyForm::OpenLaybys(bool Filtered) {
    TDM& dm = CalcData();
    TDMTable& t = dm.tLaybyHead;
    // Closed first, so that the new filter is in place when the table opens.
    if (t.Active()) t.Close();
    t.SetFilterText(layby::ShopperFilter(Shopper ? Shopper->SelectedAccount : std::string()));
    t.SetFiltered(Filtered);
    t.Open();
    t.First();
    if (t.Eof()) {
        t.Close();
        t.SetFilterText("");
        t.SetFiltered(false);
        const std::string l = Naming();
        Tell("There are no " + l + "s recorded for " + ShopperName(), "No " + l + "s");
        return false;
    }
    TDMTable& lines = dm.tPosLine;
    // What CloseLaybys needs to undo this is noted before anything changes: the index name,
    // whether the table was opened here, and below the tag that was active.
    FLineIndex = lines.IndexName;
    FLinesOpened = !lines.Active();
    // A closed table gets its index name before it opens and is closed again afterwards. One
    // already open belongs to someone else, so only its active tag is switched, and later switched
    // back.
    if (FLinesOpened) {
        lines.IndexName = "POSNUMLN";
        lines.Open();
    } else {
        FLineTag = NtxActiveTag(lines);
        NtxSelectTag(lines, "POSNUMLN");
    }
    FillLaybys();
    return true;
}

void TfLaybyForm::CloseLaybys() {
    if (!DM) return;
    TDMTable& lines = DM->tPosLine;
    if (lines.Active() && !FLineIndex.empty()) {
        // The range was set on the POSNUMLN order, so it is lifted while that order is still
        // active, before the old tag returns.
        NtxClearRange(lines);
        if (FLinesOpened) lines.Close();
        else NtxSelectTag(lines, FLineTag);
        lines.IndexName = FLineIndex;
    }
    // An empty name marks the lines as put back, so a second call, such as the destructor's after
    // ShowShopperLaybys, leaves that table alone.
    FLineIndex.clear();
    TDMTable& t = DM->tLaybyHead;
    if (t.Active()) t.Close();
    t.SetFilterText("");
    t.SetFiltered(false);
    FRecNos.clear();
}

// Rebuilds the grid from the layby table and keeps the current layby selected if it is still
// there; otherwise the first row is chosen. FRecNos is filled in step with the rows, so index r in
// one is row r in the other.
void TfLaybyForm::FillLaybys() {
    TDMTable& t = CalcData().tLaybyHead;
    const uint32_t keep = t.OnRecord() ? t.RecNo() : 0;
    // Emptying and filling the grid can change the current cell; with this set RowChanged stays
    // out, or it would move the table in the middle of the loop.
    FFilling = true;
    FRecNos.clear();
    LaybyGrid->setRowCount(0);
    int select = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        const int r = LaybyGrid->rowCount();
        LaybyGrid->insertRow(r);
        SetCell(LaybyGrid, r, 0, Trimmed(t.FieldByName("NUMBER").AsString()), true);
        SetCell(LaybyGrid, r, 1, MoneyText(t.FieldByName("INVTOTAL").AsCurrency()), true);
        SetCell(LaybyGrid, r, 2, MoneyText(t.FieldByName("OWING").AsCurrency()), true);
        SetCell(LaybyGrid, r, 3, FormatDateTime("dd/mm/yyyy", t.FieldByName("INVDATE").AsDateTime()));
        if (t.RecNo() == keep) select = r;
        FRecNos.push_back(t.RecNo());
    }
    FFilling = false;
    if (!FRecNos.empty()) {
        LaybyGrid->selectRow(select);
        // The loop has left the table at its end, and selecting a row that is already current
        // raises no signal, so the record and the lines are set here without relying on
        // RowChanged.
        t.GoTo(FRecNos[select]);
    }
    FillLines();
}

void TfLaybyForm::RowChanged() {
    if (FFilling || !DM || !DM->tLaybyHead.Active()) return;
    const int r = LaybyGrid->currentRow();
    // The current row is -1 when nothing is selected, and there is then no record to go to.
    if (r < 0 || r >= static_cast<int>(FRecNos.size())) return;
    DM->tLaybyHead.GoTo(FRecNos[r]);
    FillLines();
}

void TfLaybyForm::FillLines() {
    LinesGrid->setRowCount(0);
    if (!Current() || !DM->tPosLine.Active()) return;
    TDMTable& pl = DM->tPosLine;
    const std::string number = DM->tLaybyHead.FieldByName("NUMBER").AsString();
    // The same number at both ends leaves only this sale's lines in view. The range stays on after
    // the grid is filled, and the receipt and invoice code reads the table through it.
    NtxSetRange(pl, number, number);
    for (pl.First(); !pl.Eof(); pl.Next()) {
        const int r = LinesGrid->rowCount();
        LinesGrid->insertRow(r);
        SetCell(LinesGrid, r, 0, Trimmed(pl.FieldByName("CODE").AsString()));
        SetCell(LinesGrid, r, 1, Trimmed(pl.FieldByName("DESC").AsString()));
        SetCell(LinesGrid, r, 2, pl.FieldByName("QTY").AsString(), true);
        SetCell(LinesGrid, r, 3, MoneyText(pl.FieldByName("PRICE").AsCurrency()), true);
        // Older stores have no location column.
        if (TDbfField* location = pl.FindField("TRDNUM")) SetCell(LinesGrid, r, 4, Trimmed(location->AsString()));
    }
    pl.First();
}

// Returns the dialog's result: 3 when a redo was started, Accepted after a payment or Close, and 7
// when there was nothing to show. The tables are put back on every path, errors included.
int TfLaybyForm::ShowShopperLaybys() {
    int result = 7;   // No: nothing owing
    try {
        if (OpenLaybys(true)) {
            lCustomer->setText(AnsiToQ("Customer: " + ShopperName()));
            Pages->setCurrentIndex(0);
            result = exec();
        }
    } catch (...) {
        CloseLaybys();
        throw;
    }
    CloseLaybys();
    return result;
}

// Pays a layby straight from its number, without showing the list. It needs the layby and its sale
// header both to exist; one already paid out gets the offer of a tax invoice instead.
void TfLaybyForm::PayLaybyNumber(const std::string& Number) {
    struct TClose {
        TfLaybyForm* F;
        // Made before the tag holder on the sale header, so it is destroyed after it: the old tag
        // returns while the table is still open, and then the tables are closed.
        ~TClose() {
            if (DM && DM->tPosHead.Active()) DM->tPosHead.Close();
            F->CloseLaybys();
        }
    } close{this};
    // Unfiltered, since the number may belong to any shopper; that shopper is selected once the
    // layby is found.
    if (!OpenLaybys(false)) return;
    TDM& dm = CalcData();
    // The index keys hold padded numbers, so the typed one is padded the same way before both
    // lookups.
    const std::string padded = layby::PadNumber(Number);
    if (!NtxFindKey(dm.tLaybyHead, padded, true)) {
        Tell(Format("Layby #%s not found", {Number}), "Sorry");
        return;
    }
    TTableOnTag head(dm.tPosHead, "POSNUMHD");
    if (!NtxFindKey(dm.tPosHead, padded, true)) {
        Tell(Format("Transaction #%s not found", {Number}), "Sorry");
        return;
    }
    // Called for the range it sets on the sale lines, which the printing further on depends on, as
    // the grid itself is not shown here.
    FillLines();
    SelectShopper(dm.tLaybyHead.FieldByName("CUSTOMER").AsString());
    if (fMain) fMain->SetStatusMsg(TStatMsg::msOK);
    if (!dm.tLaybyHead.FieldByName("OWING").AsCurrency().IsZero()) {
        TakePayment();
    } else if (Ask("Print a tax invoice?", "Layby paid out")) {
        TfJournal::ReprintTransaction(dm.tPosHead, dm.tPosLine);
    }
}

void TfLaybyForm::btnJumpNumClick() {
    if (!Current()) return;
    const std::string typed = QToAnsi(eSaleNum->text());   // not stored: a search
    // The search moves the layby table itself, record by record, so afterwards the table no longer
    // matches the highlighted row.
    const int at = static_cast<int>(std::find_if(FRecNos.begin(), FRecNos.end(), [&](uint32_t rec) {
                                        DM->tLaybyHead.GoTo(rec);
                                        return DM->tLaybyHead.FieldByName("NUMBER").AsString() == layby::PadNumber(typed);
                                    }) - FRecNos.begin());
    if (at >= static_cast<int>(FRecNos.size())) {
        // Brings the table back to the highlighted layby; otherwise the buttons would act on the
        // last record searched.
        if (!FRecNos.empty()) RowChanged();
        Tell(Format("Sale #%s not found", {typed}), "Sorry");
        return;
    }
    LaybyGrid->selectRow(at);
    DM->tLaybyHead.GoTo(FRecNos[at]);
    SelectShopper(DM->tLaybyHead.FieldByName("CUSTOMER").AsString());
    CM_Pay->click();
}

// The form closes whether or not a payment was taken, so after a cancelled or refused one the list
// has to be opened again.
void TfLaybyForm::CM_PayClick() {
    if (!Current()) return;
    TakePayment();
    done(QDialog::Accepted);
}

// Takes one payment on the current layby: lock, check the row, read the balance, tender, post,
// then drawer and printing. Each early return before the tender tells the clerk why, except when
// there is no money object.
void TfLaybyForm::TakePayment() {
    TPosGlobals& g = CalcHub();
    TDMTable& lay = CalcData().tLaybyHead;
    if (!SaleMoney) return;
    TPosMoney& m = *SaleMoney;
    const std::string l = Naming();
    g.SetWhen(TClock::Now());
    // The row is held from before the balance is read until the payment is written, so two
    // terminals cannot both take the same balance, nor pay into a layby deleted meanwhile.
    if (!layby::LockRow()) {
        Tell("This " + l + " is in use at another terminal. Please try again in a moment.", "Sorry");
        return;
    }
    // Releases the row on every way out, including the early returns and exceptions below.
    struct TUnlock {
        ~TUnlock() { layby::UnlockRow(); }
    } unlock;
    // Read again under the lock: another terminal may have deleted it, or packed the table
    // so that another layby sits at its record.
    const std::string shown = lay.FieldByName("NUMBER").AsString();
    try {
        lay.Refresh();
        records::EnsureRecordHolds(lay, lay.RecNo(), "NUMBER", shown);
    } catch (const EDbfRecordGone&) {
        Tell("This " + l + " was deleted at another terminal.", "Sorry");
        return;
    }
    Currency owingNow;
    try {
        owingNow = layby::OwingNow();
    } catch (const std::exception& e) {
        Tell(FailureText(e, "The amount owing", "read"), "Sorry");
        return;
    }
    m.ResetTotal(owingNow);
    if (!(m.CalcTotal() > Currency())) {
        Tell("This selected layby has been paid in FULL.", "Nothing to pay");
        return;
    }
    if (fRearDisplay) fRearDisplay->ShowPairs("Amount Owing", "", "", FormatMoney(m.CalcTotal(), true));
    // Without a tender screen the payment counts as not made, and the deposit state is cleared
    // just as after a cancelled tender.
    const bool paid = fPayment && fPayment->PayPart(PaymentMode::Layby);
    if (!paid) {
        m.SetDeposit(Currency());
        m.SetDepositMode(false);
        if (Shopper) SelectShopper("");
        if (fMain) fMain->SetStatusMsg(TStatMsg::msOK);
        return;
    }
    const bool training = Training();
    TPosPrinter* printer = g.GetPosPrinter();
    // Change is not part of the payment: 120.00 tendered with 20.00 change pays 100.00. On a
    // balance of 150.00 that leaves 50.00 owing.
    const Currency amount = m.GetTenderTotal() - m.GetChange();
    // A working figure, which is all a training clerk gets; for other clerks the posting replaces
    // it with the balance it wrote.
    Currency owing = owingNow - amount;
    std::string trans = g.TransNum();
    // Training payments take no number, post nothing and leave the drawer shut, but they still go
    // on to the printing below.
    if (!training) {
        // posted before the drawer opens: refused, nothing is taken
        std::string why;
        trans = PaymentNumberBeforeTheDrawer(why, layby::TakeNumber);
        // An empty reason means that all has gone well so far, so the posting runs only if a
        // number was obtained, and either failure ends in the same refusal.
        if (why.empty())
            PostPaymentOrWhy(l + " payment", trans, [&] { owing = layby::PostPayment(amount, trans).Owing; }, why);
        if (!why.empty()) {
            // The tenders entered are dropped along with the deposit, so the refused payment does
            // not stay in the sale's money.
            m.ClearTenders();
            m.SetDeposit(Currency());
            m.SetDepositMode(false);
            Tell(PaymentNotTaken(l + " payment", why), "Sorry");
            return;
        }
        // The posting has changed the balance, so the current record is read again.
        lay.Refresh();
    }
    if (!training && MainSettings::Bool(190) && printer) printer->OpenDrawer();
    const int copies = fPayment ? fPayment->ReceiptCopies() : 1;
    // The question is asked only when nothing is left owing. A part payment, or No as the answer,
    // prints the sale again from its lines instead.
    if (owing.IsZero() && Ask("Print tax invoice?", l)) {
        m.SetNetSale(m.GetTotalDue());
        if (DM->tPosLine.Active()) TfJournal::LoadSaleLines(DM->tPosLine, 0);
        if (printer) printer->PrintSale(trans, 0, copies, 0);
    } else if (Print && DM->tPosLine.Active()) {
        Print->ReprintSaleTo(copies, false, DM->tPosLine);
    }
    if (fMain) fMain->ShowChange();
    // Comes last, because the change display and the printing above still work with the figures of
    // this payment.
    if (MainController) MainController->ResetForNewSale();
}

// Loads an unpaid layby back into the sales screen so that it can be altered and posted again as a
// new version. What has been paid so far travels with it as a deposit. Completed laybys and
// training clerks are refused before anything is loaded.
void TfLaybyForm::btnRedoClick() {
    if (!Current()) return;
    const std::string l = Naming();
    TDM& dm = CalcData();
    TDMTable& lay = dm.tLaybyHead;
    if (Training()) {
        Tell("Training clerks can not edit " + l + "s", "Sorry");
        return;
    }
    if (!(lay.FieldByName("OWING").AsCurrency() > Currency())) {
        Tell("Can't redo a completed " + l, "Sorry");
        return;
    }
    const std::string number = lay.FieldByName("NUMBER").AsString();
    if (!Ask("Redo this " + l + ": # " + number + "?", "Are you sure?")) return;
    {
        TTableOnTag head(dm.tPosHead, "POSNUMHD");
        // The block limits how long the sale header stands on this index order: it is put back
        // before the lines are loaded.
        if (!NtxFindKey(dm.tPosHead, number, true)) {
            Tell("Could not find this layby in the journal", "Sorry");
            return;
        }
        TfJournal::LoadSaleHeader(dm.tPosHead);
    }
    NtxSetRange(dm.tPosLine, number, number);
    TfJournal::LoadSaleLines(dm.tPosLine, 0);
    TPosGlobals& g = CalcHub();
    // What has been paid so far: a total of 200.00 with 150.00 owing gives a deposit of 50.00.
    const Currency deposit = lay.FieldByName("INVTOTAL").AsCurrency() - lay.FieldByName("OWING").AsCurrency();
    // Both versions carry what was paid as their deposit and no tenders: the redone sale
    // is posted without a tender (its deposit is paid), so reversing the first version's
    // tenders would take money that is in the drawer out of its totals, and a deposit
    // kept only on one side would count the payments since twice.
    if (SaleMoney) {
        SaleMoney->ClearTenders();
        SaleMoney->SetDeposit(deposit);
    }
    // Called after the tenders are cleared and the deposit is set, so the version kept for
    // reversal carries those same figures.
    if (Calc) Calc->KeepPreviousVersion();
    g.LaybySeq = layby::NextSequence(lay.FieldByName("SALENUMBER").AsString());
    // The listener is optional, so both the controller and its callback are checked.
    if (MainController && MainController->OnPartPaidChanged) MainController->OnPartPaidChanged(deposit);
    if (fMain) {
        fMain->EnableQuickPay(false);
        fMain->FocusSellGrid();
    }
    // The tender screen in layby mode: the sale's next tender is its layby payment.
    if (fPayment) fPayment->Session.LaybyRedoTrans = g.TransNum();
    done(3);   // Abort
}

// Deletes an unpaid layby after a confirmation and a check of the clerk's rights, then prints the
// refund slip. The posting does the deletion and decides the refund; this method only gathers what
// the slip needs before and after it.
void TfLaybyForm::CM_DeleteClick() {
    if (!Current()) return;
    const std::string l = Naming();
    TDMTable& lay = CalcData().tLaybyHead;
    if (!(lay.FieldByName("OWING").AsCurrency() > Currency())) {
        Tell("Can't delete a completed " + l + " from here. Use Utilities button on opening menu.", "Sorry");
        return;
    }
    if (!Ask("DELETE this " + l + ": # " + lay.FieldByName("NUMBER").AsString() + "?", "Are you sure?")) return;
    if (Training()) {
        Tell("Training Clerk can not delete a Layby", "Sorry");
        return;
    }
    // Checked after the question but before anything is changed, so a clerk without the right
    // leaves the layby as it was.
    if (!Clerk || !Clerk->RequireRights({12})) return;
    // The slip names the layby as it stands now: the posting takes the row away. Its number,
    // date and total never change; the refund is decided by the posting under the row's lock.
    TPrintReports::TLaybyRefundSlip slip{lay.FieldByName("NUMBER").AsString(), lay.FieldByName("INVDATE").AsDateTime(),
                                         lay.FieldByName("INVTOTAL").AsCurrency(), {}, {}};
    // A posting that did not go through prints no slip and leaves the list as it was. The two
    // refund amounts, left empty in the slip above, are read only once it has succeeded.
    if (!Calc || !Calc->DeleteLayby()) return;
    slip.Refund = Calc->LaybyRefund();
    slip.Dollars = Calc->LaybyRefundDollars();
    if (Print) Print->PrintLaybyRefund(1, slip);
    // The deleted layby was the current record, so the table is moved before it is used again. If
    // the filter leaves no laybys the form closes; otherwise the list is rebuilt.
    lay.First();
    if (lay.Eof()) {
        done(QDialog::Accepted);
        return;
    }
    FillLaybys();
}

// Fills the second page from the current layby and its payments.
void TfLaybyForm::CM_HistoryClick() {
    if (!Current()) return;
    TDMTable& lay = DM->tLaybyHead;
    lNumber->setText(AnsiToQ(Trimmed(lay.FieldByName("NUMBER").AsString())));
    lTotal->setText(AnsiToQ(MoneyText(lay.FieldByName("INVTOTAL").AsCurrency())));
    lOwing->setText(AnsiToQ(MoneyText(lay.FieldByName("OWING").AsCurrency())));
    lDate->setText(AnsiToQ(FormatDateTime("dd/mm/yyyy", lay.FieldByName("INVDATE").AsDateTime())));
    std::vector<std::string> cards;
    // Cards are numbered from 1, and all six get a name even when no card settings are loaded, for
    // example "Card 3".
    for (int i = 1; i <= 6; ++i) cards.push_back(Cards ? Cards->Items(i).Name() : "Card " + std::to_string(i));
    // Reading the history may move the layby table, so its record is noted and restored. The
    // buttons on the first page still need it to match the selected row.
    const uint32_t keep = lay.RecNo();
    const auto lines = layby::HistoryLines(layby::ReadHistory(Naming(), ShopperName(), cards));
    lay.GoTo(keep);
    Memo->clear();
    for (const auto& line : lines) Memo->appendPlainText(AnsiToQ(line));
    Pages->setCurrentIndex(1);
}

void TfLaybyForm::CM_ItemsClick() { Pages->setCurrentIndex(0); }

// Prints the laybys still owing, for all shoppers. It does not need the form's grids or
// OpenLaybys.
void TfLaybyForm::PrintOutstanding() {
    const std::string before = Shopper ? Shopper->SelectedAccount : std::string();
    std::vector<layby::TOutstandingRow> rows;
    try {
        // The only way to a shopper's name here is to select the account, so each one becomes the
        // current shopper in turn; an account that cannot be found gives an empty name.
        rows = layby::ReadOutstanding([](const std::string& Account) {
            return SelectShopper(Account) ? ShopperName() : std::string();
        });
    } catch (...) {
        // An error must not leave the sales screen on some other shopper, so the earlier one is
        // put back before the error goes on.
        SelectShopper(before);
        throw;
    }
    // The shopper of the sales screen is put back: the report only borrowed it.
    SelectShopper(before);
    const std::string l = Naming();
    if (rows.empty()) {
        Tell("There are no outstanding " + l + "s.", "No " + l + "s");
        return;
    }
    layby::TOutstandingHeader h;
    h.Naming = l;
    h.Terminal = CalcHub().TerminalID;
    h.Store = CalcStoreNumber();
    h.ClerkName = Clerk ? Clerk->DisplayName() : std::string();
    h.Now = TClock::Now();
    // Without store settings the header falls back on 3 here and on 20 percent for the deposit
    // below.
    h.LaybyMax = Store ? Store->GetLaybyMax() : 3;
    h.DepositPercent = Store ? Store->GetLaybyDeposit() : 20;
    const auto lines = layby::OutstandingLines(h, rows);
    if (Print) Print->ShowAndPrintReport(lines);
    else Tell("The report cannot be shown: the print form is not made.", "Sorry");
}
