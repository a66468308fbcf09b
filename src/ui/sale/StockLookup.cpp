/*
 * Shows in a modal dialog how much of one item the other stores hold. ShowStock puts the item's
 * name on the label, empties the list, and fills it either from the stores' own tables or by
 * asking the shopper server, as the settings say. Both ways end in AddRow, and the dialog then
 * runs until it is closed, even when the look-up failed.
 */
#include "ui/sale/StockLookup.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bpl/sale/ZelItemExtras.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/settings/ZelStore.h"
#include "common/Format.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"

// Points at the instance built first while that one lives, otherwise null; a second instance
// neither takes it over nor clears it.
TfStockLookup* fStockLookup = nullptr;

TfStockLookup::TfStockLookup(QWidget* parent) : QDialog(parent) {
    setObjectName("fStockLookup");
    setWindowTitle(QStringLiteral("Stock at Other Stores"));
    resize(395, 293);
    auto* layout = new QVBoxLayout(this);
    lName = new QLabel(this);
    lName->setObjectName("lName");
    layout->addWidget(lName);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Store"), QStringLiteral("Name"), QStringLiteral("Qty")});
    ListView1->setColumnWidth(0, 70);
    ListView1->setColumnWidth(1, 180);
    ListView1->setColumnWidth(2, 70);
    ListView1->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(ListView1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CM_Close = new QPushButton(QStringLiteral("Close"), this);
    CM_Close->setObjectName("CM_Close");
    CM_Close->setDefault(true);
    connect(CM_Close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(CM_Close);
    layout->addLayout(buttons);
    if (!fStockLookup) fStockLookup = this;
}

TfStockLookup::~TfStockLookup() {
    if (fStockLookup == this) fStockLookup = nullptr;
}

void TfStockLookup::AddRow(const std::string& Store, const std::string& Name, const std::string& Qty) {
    // Given the list as parent, the item appends itself and belongs to the list, so the clear() in
    // ShowStock also frees it.
    auto* item = new QTreeWidgetItem(ListView1, {AnsiToQ(Store), AnsiToQ(Name), AnsiToQ(Qty)});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

void TfStockLookup::ShowStock(const std::string& StockCode) {
    std::string caption;
    // The name is a nicety: without DMS, or when the record throws, the caption stays empty and
    // the look-up goes on.
    try {
        if (DMS) caption = DMS->PluRecord().GetCaption();
    } catch (const std::exception&) {
        // no item found in the cache yet: no name
    }
    lName->setText(AnsiToQ(Format("Item Name %s", {caption})));
    ListView1->clear();
    // Without Ini, or with the setting absent, the server is asked. The two ways report failure
    // differently: the tables by an exception, the server by false.
    if (Ini && Ini->ReadBool("Stock", "LocalLookup", false)) {
        try {
            ReadStoreTables(StockCode);
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("Stock at other stores: ") + e.what());
            PosGlobals->MessageOk(FailureText(e, "The stock at other stores", "read"), "Stock at Other Stores");
        }
    } else if (!AskServer(StockCode)) {
        PosGlobals->MessageOk("Server request failed", "Stock at Other Stores");
    }
    exec();
}

// The answer is gathered in rows first and listed only once the request has succeeded, so false
// means that nothing was added.
bool TfStockLookup::AskServer(const std::string& StockCode) {
    TPosChat* server = PosGlobals ? PosGlobals->GetPosShopper() : nullptr;
    std::vector<TStoreStockRow> rows;
    if (!server || !AskStockServer(*server, StockCode, Store ? Store->GetStoreID() : std::string(), rows)) return false;
    for (const auto& r : rows) AddRow(r.Store, r.Name, r.Qty);
    return true;
}

bool TfStockLookup::ReadStoreTables(const std::string& StockCode) {
    // The leading :: picks the free function; the bare name would find this method instead.
    // PosGlobals and Store must both exist here.
    for (const auto& r : ::ReadStoreTables(PosGlobals->DataPath(), Store->GetStoreNumber(), StockCode))
        AddRow(r.Store, r.Name, r.Qty);
    return true;
}
