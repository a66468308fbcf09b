/*
 * Lets the operator pick another store and turns the current sale into a stock transfer to it. The
 * list is filled when the dialog is first shown, and Save closes it only with a row selected.
 * PrintTransfer reads the choice back from the list's current row, so the list must still be as it
 * was left. It prints the docket, writes the transfer file and only then empties the sale, so a
 * failure in either of the first two steps leaves the sale standing.
 */
#include "ui/sale/StoreSelect.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelItemExtras.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "ui/sale/Main.h"
#include "ui/sale/SellGrid.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

// Set by the first instance built and cleared by that same one; null while it does not exist.
TfStoreSelect* fStoreSelect = nullptr;

TfStoreSelect::TfStoreSelect(QWidget* parent) : QDialog(parent) {
    setObjectName("fStoreSelect");
    setWindowTitle(QStringLiteral("Select Store"));
    resize(360, 320);
    auto* layout = new QVBoxLayout(this);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Store"), QStringLiteral("Name")});
    ListView1->setColumnWidth(0, 80);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { Save(); });
    layout->addWidget(ListView1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName("btnSave");
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName("btnCancel");
    for (auto* b : {btnSave, btnCancel}) {
        b->setMinimumSize(100, 40);
        buttons->addWidget(b);
    }
    connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
    if (!fStoreSelect) fStoreSelect = this;
}

TfStoreSelect::~TfStoreSelect() {
    if (fStoreSelect == this) fStoreSelect = nullptr;
}

void TfStoreSelect::showEvent(QShowEvent* e) {
    // Loaded before the base class shows the window. FLoaded is set only after a read that
    // succeeded, so a failed one is tried again at the next show.
    if (!FLoaded) LoadStores();
    QDialog::showEvent(e);
}

void TfStoreSelect::LoadStores() {
    // Emptied first, or a repeated load would list the stores twice.
    ListView1->clear();
    if (!PosGlobals || !Store) return;
    try {
        for (const auto& [num, name] : OtherStoreList(PosGlobals->DataPath(), Store->GetStoreNumber()))
            new QTreeWidgetItem(ListView1, {AnsiToQ(num), AnsiToQ(name)});
        FLoaded = true;
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Select Store: ") + e.what());
    }
}

void TfStoreSelect::Save() {
    // A tree can have a current row that is not selected, so both are asked; otherwise the dialog
    // just stays open.
    if (ListView1->currentItem() && ListView1->currentItem()->isSelected()) accept();
}

std::string TfStoreSelect::SelectedStore() const {
    // With no current row the result is empty, not an error.
    auto* i = ListView1->currentItem();
    return i ? QToAnsi(i->text(0)) : std::string();
}

std::string TfStoreSelect::SelectedName() const {
    auto* i = ListView1->currentItem();
    return i ? QToAnsi(i->text(1)) : std::string();
}

bool TfStoreSelect::PrintTransfer(TfMain& Main) {
    TPosGlobals& g = *PosGlobals;
    TSell& sale = *CurrentSale;
    TTransferInput in;
    in.SourceId = Store->GetStoreID();
    // A store without an ID goes by its number, and the name look-up below then uses that number
    // too.
    if (IsBlank(in.SourceId)) in.SourceId = Store->GetStoreNumber();
    try {
        in.SourceName = StoreListName(g.DataPath(), in.SourceId);
    } catch (const std::exception& e) {
        // A missing source name does not stop the transfer; it is only logged.
        TDM::BugTrack(std::string("Stock transfer: ") + e.what());
    }
    in.DestStore = SelectedStore();
    in.DestName = SelectedName();
    in.ClerkName = Clerk ? Clerk->DisplayName() : std::string();
    in.Today = TClock::Today();
    TPosPrinter* printer = g.GetPosPrinter();
    TTransfer t;
    try {
        // Thrown inside the try, so that a missing printer ends like a failed print: logged, told,
        // and false returned.
        if (!printer) throw EZelGeneralError("No receipt printer");
        // Must come before BuildTransfer, which is handed the whole of in, TillLine included.
        printer->PrintTillLine(&in.TillLine);
        // Built in full before the first docket line goes out, so a sale that BuildTransfer
        // refuses by throwing prints no docket.
        t = BuildTransfer(sale, in);
        printer->PrintLines(t.Docket, true, true);
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("Stock transfer not printed: ") + e.what());
        g.MessageOk(FailureText(e, "The stock transfer", "printed"), "Stock Transfer");
        return false;
    }
    // The docket is already printed at this point; a failure to write still returns false and
    // keeps the sale.
    try {
        WriteTransferFile(TPosGlobals::EXEPath(), t.FileLines, TClock::Now());
    } catch (const std::exception& e) {
        TDM::BugTrack(std::string("TRANSFERS.ecr not written: ") + e.what());
        g.MessageOk(FailureText(e, "The stock transfer", "written"), "Stock Transfer");
        return false;
    }
    // From here on the transfer counts as done and the sale is discarded. The lines count from 1
    // and go from the last one down: with three lines, 3, 2 and then 1 are deleted, so no
    // remaining line has to move up.
    TPosMain& c = Main.PosMain();
    if (!IsBlank(g.SaleID()) && !c.FBistroTab) c.ClearTable();
    while (sale.ItemCount() > 0) sale.DeleteItem(sale.ItemCount());
    // Two rows are the empty grid: row 0 the header and row 1 the entry row, on which the cursor
    // is put.
    Main.ID_Sell->SetRowCount(2);
    Main.ID_Sell->SetRow(1);
    c.ClearEntryRow();
    c.RecalcTotals();
    Main.FocusSellGrid();
    c.FForceClerkChange = true;
    // ToggleRefund flips the state, so it is called only while a refund is on; without Calc the
    // flag is cleared directly.
    if (g.Refund()) {
        if (Calc) Calc->ToggleRefund();
        else g.SetRefund(false);
    }
    g.SetTransNum("");
    c.HospitalityDone("TfMain.WasteSale");
    return true;
}
