/*
 * Builds a small dialog that turns the current shopper's history into report lines and sends them
 * to the receipt printer or to its preview. Both buttons run cmPrintClick, which takes its text
 * from ReportLines. That method connects the shopper link when the shop is not local, loads the
 * rows, and tells the clerk when there are none. An empty list stops the print there. Shopper,
 * settings, store and printer come from globals that are tested for null before use.
 */
#include "ui/accounts/FSHistory.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelShopperHistory.h"
#include "bpl/link/ZelChat.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Clock.h"
#include "ui/services/AnsiText.h"

TfFSHistory::TfFSHistory(QWidget* parent) : QDialog(parent) {
    setObjectName("fFSHistory");
    setWindowTitle("Shopper History");
    resize(400, 210);
    lCustomer = new QLabel("Customer: ", this);
    lCustomer->setObjectName("lCustomer");
    lCustomer->setGeometry(20, 16, 360, 28);
    auto* l = new QLabel("Count", this);
    l->setGeometry(20, 60, 180, 32);
    seCount = new QSpinBox(this);
    seCount->setObjectName("seCount");
    seCount->setRange(0, 100);
    seCount->setValue(10);
    seCount->setGeometry(210, 60, 90, 32);
    seCount->setToolTip("Transactions to list; 0 lists them all");
    l->setBuddy(seCount);
    auto button = [this](const char* name, const QString& text, int x) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(x, 140, 116, 44);
        return b;
    };
    btnPrint = button("btnPrint", "&Print", 20);
    btnShow = button("btnShow", "&Show", 142);
    btnDone = button("btnDone", "&Done", 264);
    connect(btnPrint, &QPushButton::clicked, this, [this] { cmPrintClick(false); });
    connect(btnShow, &QPushButton::clicked, this, [this] { cmPrintClick(true); });
    connect(btnDone, &QPushButton::clicked, this, &QDialog::accept);
}

void TfFSHistory::ShowModalFor(QWidget* owner) {
    TfFSHistory form(owner);
    form.lCustomer->setText(AnsiToQ("Customer: " + (Shopper ? Shopper->DisplayName : std::string())));
    form.exec();
}

std::vector<std::string> TfFSHistory::ReportLines() {
    auto tell = [](const std::string& text) {
        if (PosGlobals) PosGlobals->MessageOk(text, "Sorry");
    };
    const bool local = !Ini || Ini->GetShopLocal();
    // A connection that fails is not reported here; reached, set by the load below, decides which
    // message is told.
    if (!local) {
        TPosChat* link = PosGlobals && PosGlobals->OnGetPosShopper ? PosGlobals->GetPosShopper() : nullptr;
        if (link && !link->Connected()) link->Connect();
    }
    std::vector<TShopperHistoryRow> rows;
    bool reached = true;
    // With no shopper the load is skipped and reached stays true, so the clerk hears that there is
    // no history, not that the server is away.
    const bool found = Shopper && LoadShopperHistory(Shopper->AccountNum, seCount->value(), rows, reached);
    if (!reached) {
        tell("Could not connect to Frequent Shopper server.");
        return {};
    }
    if (!found) {
        tell("There is no history for the selected shopper.");
        return {};
    }
    TShopperHistoryHeader header;
    header.Printed = TClock::Now();
    // Without settings the store number is printed.
    header.PrintStoreNumber = !Ini || Ini->PrintStoreNumber.GetValue();
    header.Store = Store ? Store->GetStoreNumber() : std::string();
    header.Terminal = PosGlobals ? PosGlobals->TerminalID : std::string();
    return ShopperHistoryLines(header, rows);
}

void TfFSHistory::cmPrintClick(bool Show) {
    const std::vector<std::string> lines = ReportLines();
    // The reason for an empty list has been told by ReportLines, so nothing is said twice.
    if (lines.empty() || !PosGlobals) return;
    TPosPrinter* printer = PosGlobals->GetPosPrinter();
    if (!printer) return;
    if (Show) printer->ShowLines(lines);
    else printer->PrintLines(lines, true, true);
}
