// The sales screen's item extras (function 5: warranty, certificate, scale, price enquiry,
// stock at other stores, stock transfer), item information (function 9), the debtor browse
// (function -10 and the manager menu), the blackboard, the menu button editor, the layby
// button and the sell grid taking the focus back whenever the application goes idle.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMenu>
#include <QPushButton>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/MiscFuncs.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"
#include "ui/shell/Welcome.h"
#include "ui/tender/Payment.h"

namespace {
// Runs the sales screen's item extras, item information, charge account, blackboard, menu editor
// and layby keys, and returns the focus to the sell grid when idle. Most handlers call a hook in
// Seams, or NotYet if it is not set, and then refresh the status or the layout. StockTransferMode
// is carried between calls and decides which buttons work. The layby key goes through fPayment's
// session when the sale has lines and through the welcome screen's links when it has none.
int Lines() { return CurrentSale ? CurrentSale->ItemCount() : 0; }
}  // namespace

// In table service the key asks for a seat instead of opening the menu.
void TfMain::ItemExtrasKey() {
    if (Store && Store->IsTableService()) {
        FPosMain->FSeat = PosMainGetSeat().substr(0, 3);
        FocusSellGrid();
        return;
    }
    // The menu is built once and reused, so whatever depends on the sale is set at each opening,
    // below.
    if (!popItems) {
        popItems = new QMenu(this);
        popItems->setObjectName("popItems");
        QMenu* m = popItems;
        ManagerItem(m, "Warranty1", "Warranty", [this] {
            // Counted at the click: with lines the chooser opens for the sale, without any the
            // warranty register.
            if (Lines() > 0) {
                if (Seams.ChooseWarranty) Seams.ChooseWarranty();
                else NotYet("The warranty chooser");
            } else if (Seams.EditWarranties) {
                Seams.EditWarranties();
            } else {
                NotYet("The warranty register");
            }
        });
        ManagerItem(m, "Certificate1", "Certificate", [this] {
            if (Seams.ShowCertificate) Seams.ShowCertificate();
            else NotYet("The certificate dialog");
        });
        ManagerItem(m, "ItemScale1", "SCALE", [this] { ScaleClick(); });
        ManagerItem(m, "PriceEnquiry1", "Price Enquiry", [this] {
            FPosMain->FPriceEnquiry = !FPosMain->FPriceEnquiry;
            SetStatusMsg(TStatMsg::msOK);
        });
        ManagerItem(m, "StockLookup1", "Stock at Other Stores", [this] {
            FPosMain->FItemInfo = !FPosMain->FItemInfo;
            SetStatusMsg(TStatMsg::msOK);
        });
        ManagerItem(m, "StockTransfer1", "Stock Transfer", [this] { StockTransferClick(); })->setCheckable(true);
    }
    if (QAction* a = popItems->findChild<QAction*>("Certificate1")) a->setVisible(Lines() > 0);
    // Qt flips a checkable item when it is clicked, even if no store is then chosen, so the tick
    // is set from the real mode each time.
    if (QAction* a = popItems->findChild<QAction*>("StockTransfer1")) a->setChecked(StockTransferMode);
    ShowBigMenuAt(btnItemExtra, popItems);
}

void TfMain::ScaleClick() {
    if (Seams.TareWeight) Seams.TareWeight();
    else NotYet("The tare and weigh dialog");
    SetStatusMsg(TStatMsg::msOK);
}

// Works as a switch: a running transfer is finished, otherwise one starts only if a store is
// picked.
void TfMain::StockTransferClick() {
    if (StockTransferMode) {
        if (Seams.FinishTransfer) Seams.FinishTransfer();
        else NotYet("The stock transfer docket");
        StockTransferMode = false;
    } else if (Seams.SelectTransferStore) {
        StockTransferMode = Seams.SelectTransferStore();
    } else {
        NotYet("The store chooser");
    }
    // Set after every path, so discount, suspend and the quick buttons follow the mode whichever
    // way it went.
    btnDiscount->setEnabled(!StockTransferMode);
    btnSuspend->setEnabled(!StockTransferMode);
    SetQuickButtonsEnabled({bQuickDue, bQuick50, bQuick20, bQuick10, bQuick5}, !StockTransferMode);
    SetStatusMsg(Status);
}

void TfMain::ShowItemInfo() {
    std::string code;
    // The line of the current row; on the entry row the one above it.
    if (const int lines = Lines(); lines > 0) code = CurrentSale->Line(std::clamp(ID_Sell->Row(), 1, lines)).CODE;
    if (Seams.ItemInfoKey) Seams.ItemInfoKey(code);
    else NotYet("Item information");
    FocusSellGrid();
}

void TfMain::DebtorBrowseClick() {
    if (!fPayment) {
        NotYet("The charge-account picker");
        return;
    }
    // Only a chosen account turns quick pay off; leaving the picker changes nothing.
    if (fPayment->Session.SelectChargeAccount()) EnableQuickPay(false);
    SetStatusMsg(TStatMsg::msOK);
}

void TfMain::BlackBoardClick() {
    if (Seams.ShowBlackBoard) Seams.ShowBlackBoard();
    else NotYet("The specials blackboard");
}

void TfMain::MenuButtons1Click() {
    if (Seams.EditMenus) Seams.EditMenus();
    else NotYet("The menu button editor");
    FormResize();
}

// With lines in the sale it tenders them as a layby; with none it asks for the number of a layby
// to pay.
void TfMain::LaybyKeyClick() {
    if (SaleBusy()) return;
    const std::string name = MainSettings::Text(72);
    if (Lines() > 0) {
        if (!fPayment) {
            NotYet("The tender screen");
            return;
        }
        fPayment->Session.LaybyDirect = true;
        // The destructor resets LaybyDirect even if TotalClick throws, so the next tender is not
        // taken for a layby. It tests fPayment again because the form may have gone meanwhile.
        struct TClear {
            ~TClear() {
                if (fPayment) fPayment->Session.LaybyDirect = false;
            }
        } clear;
        TotalClick(true);
        return;
    }
    const std::string number = PosGlobals->KeyBoardText("", 0, "Enter " + name + " number", true);   // not stored: a layby look-up; left: blank, nothing paid
    if (IsBlank(number)) return;
    if (!fWelcome || !fWelcome->Links.MakeLayby) {
        NotYet("Paying a layby");
        return;
    }
    if (auto f = fWelcome->Links.MakeLayby(this)) f->PayLaybyNumber(number);
}

// Takes the focus only from the speed panel and only in the active window, so other fields and
// dialogs keep theirs.
void TfMain::ApplicationEvents1Idle() {
    if (!KeepFocus || KeepFocusFailed || !isVisible()) return;
    try {
        QWidget* focused = QApplication::focusWidget();
        if (focused && SpeedPanel->isAncestorOf(focused) && ID_Sell->isEnabled() && ID_Sell->isVisible() &&
            QApplication::activeWindow() == this)
            ID_Sell->setFocus();
    } catch (...) {
        // Idle comes round constantly, so one failure stops further tries.
        KeepFocusFailed = true;
    }
}

// The signal comes just before the event loop waits. Call this once, as each call adds another
// connection.
void TfMain::WatchIdle() {
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TfMain::ApplicationEvents1Idle);
}
