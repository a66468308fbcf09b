// The sales screen's part payment of a bill: the tender screen takes the part amount,
// the receipt prints, the drawer opens and the tenders become part-payment records of
// the sale, which stays open for the rest.
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelPartPay.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Errors.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/FailureText.h"

void TfMain::TakePartPayment() {
    if (!Seams.PartPayment) {
        NotYet("Part payments");
        return;
    }
    if (!SaleMoney || !PosGlobals || !Seams.PartPayment()) return;
    TPosMoney& m = *SaleMoney;
    TPosGlobals& g = *PosGlobals;
    // Posted before the drawer opens: a payment that cannot be posted (no number from the
    // store server, a row held elsewhere) is refused with nothing taken.
    std::string why = Calc ? "" : "Posting is not available";
    try {
        if (Calc) PostPartPayment(*Calc, m.GetTotalDue());
    } catch (const EAbort&) {
        m.ClearTenders();
        return;
    } catch (const std::exception& e) {
        why = FailureReason(e, "The part payment was not taken");
    }
    if (!why.empty()) {
        m.ClearTenders();
        Tell("The part payment was not taken: " + why, "POS");
        return;
    }
    if (Shopper && !Shopper->SelectedAccount.empty()) {
        Currency amount = m.GetTotalDue() - m.CashOutAmt();
        if (!Config().FreqShopCredAccrue) amount -= m.FSAmt();
        Shopper->ProcessSale(amount);
    }
    if (MainSettings::Bool(190)) OpenDrawer();
    if (TPosPrinter* p = g.GetPosPrinter()) p->PrintSale(g.TransNum(), 0, ReceiptCopies, 0);
    TellGiveChange();
    ShowChange();
    if (CurrentSale) CurrentSale->RecordPartPayment(false);
    FPosMain->RecalcTotals();
}
