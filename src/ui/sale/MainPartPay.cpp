// The sales screen's part payment of a bill: the tender screen takes the part amount,
// the receipt prints, the drawer opens and the tenders become part-payment records of
// the sale, which stays open for the rest.
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"

void TfMain::TakePartPayment() {
    if (!Seams.PartPayment) {
        NotYet("Part payments");
        return;
    }
    if (!SaleMoney || !PosGlobals || !Seams.PartPayment()) return;
    TPosMoney& m = *SaleMoney;
    TPosGlobals& g = *PosGlobals;
    if (Shopper && !Shopper->SelectedAccount.empty()) {
        Currency amount = m.GetTotalDue() - m.CashOutAmt();
        if (!Config().FreqShopCredAccrue) amount -= m.FSAmt();
        Shopper->ProcessSale(amount);
    }
    if (MainSettings::Bool(190)) OpenDrawer();
    if (TPosPrinter* p = g.GetPosPrinter()) p->PrintSale(g.TransNum(), 0, ReceiptCopies, 0);
    TellGiveChange();
    ShowChange();
    if (CurrentSale) CurrentSale->RecordPartPayment();
    FPosMain->RecalcTotals();
}
