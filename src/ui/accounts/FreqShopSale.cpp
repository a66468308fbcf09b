/*
 * Charges a club's membership fee through the tender screen and posts the member's new expiry,
 * takes shopper dollars from inside a sale, and scrolls the sale grid to lines just loaded. The
 * functions keep no state of their own: they work on the shared tables, money and globals. In a
 * subscription the checks come first, then the transaction number, the tender, the posting and
 * last the receipt, so a refusal at one step leaves the later ones undone.
 */
#include "ui/accounts/FreqShopSale.h"

#include <sstream>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "ui/print/PrintPreview.h"
#include "ui/sale/Main.h"
#include "ui/sale/SellGrid.h"
#include "ui/services/FailureText.h"
#include "ui/shell/Welcome.h"
#include "ui/tender/PayMisc.h"
#include "ui/tender/Payment.h"

namespace FreqShopSale {

namespace {

void Say(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

}  // namespace

// The setting holds terminal ids split by commas, semicolons or blanks: with "1,3;7" terminals 1,
// 3 and 7 get false. Whole ids are compared, so terminal 13 is not caught by 1 or 3.
bool MembershipTerminal() {
    if (!Ini || !PosGlobals) return true;
    std::string list = Ini->ReadStringSetting(154);
    for (char& c : list)
        if (c == ',' || c == ';') c = ' ';
    std::istringstream in(list);
    for (std::string id; in >> id;)
        if (id == freqshop::Trim(PosGlobals->TerminalID)) return false;
    return true;
}

bool ReceiveSubscription(uint32_t RecNo) {
    if (!DM || !Shopper || !SaleMoney || !PosGlobals || !fPayment || !DM->tTracker.Active()) return false;
    TDMTable& t = DM->tTracker;
    t.GoTo(RecNo);
    const std::string account = freqshop::Trim(t.FieldByName("ACCOUNTNUM").AsString());
    const std::string club = freqshop::Upper(freqshop::Trim(t.FieldByName("CLUB").AsString()));
    const TDateTime expiry = t.FieldByName("EXP_DATE").AsDateTime();
    Currency fee;
    TDateTime start;
    {
        TDMTable& c = DM->tClub;
        const bool opened = !c.Active();
        // The club table is closed again only if it was opened here, so another user of it keeps
        // it open.
        if (opened) c.Open();
        for (c.First(); !c.Eof(); c.Next())
            if (!c.Deleted() && freqshop::Upper(freqshop::Trim(c.FieldByName("CLUB").AsString())) == club) {
                fee = c.FieldByName("MEMCOST").AsCurrency();
                start = c.FieldByName("STARTDATE").AsDateTime();
                break;
            }
        if (opened) c.Close();
    }
    TPosGlobals& g = *PosGlobals;
    Shopper->SelectAccount(account);
    g.SetWhen(TClock::Now());
    SaleMoney->Clear();
    SaleMoney->AddToCalcTotal(fee);
    if (fee.IsZero()) {
        Say("The fee for subscription is not set", "Subscription");
        return false;
    }
    // The expiry counts from the club's start date, not from today or the old expiry: a start of 1
    // July 2022 gives 1 July 2023. A member already covered to that day or beyond is turned away
    // below.
    const TDateTime newExpiry(DateOf(start).Value + 365);
    if (!expiry.IsEmpty() && DateOf(expiry).Value >= newExpiry.Value) {
        Say("Too early to ask for the fee - expire date is OK", "Subscription");
        return false;
    }
    // Numbered before the money is taken: a number the server refuses takes nothing.
    std::string number;
    try {
        DM->GetNextTransNo(false, number);
    } catch (const EAbort&) {
        return false;
    } catch (const EPosError& e) {
        Say(FailureText(e, "A transaction number", "taken"), "Subscription");
        return false;
    }
    if (fPayment->PaySale(false) != 0) {
        SaleMoney->Clear();
        return false;
    }
    g.SetTransNum(number);
    g.SetSaleType("FSS");
    SaleMoney->SetNetSale(fee);
    // The tender screen has run since the member was read, so the table is put back on the record
    // before the posting writes to it.
    t.GoTo(RecNo);
    freqshop::PostSubscription(t, newExpiry);
    Shopper->Reload();
    if (fWelcome)
        if (auto* print = dynamic_cast<TfPrintForm*>(fWelcome->Links.Print))
            print->PrintMembershipReceipt(fPayment->ReceiptCopies(), false);
    if (fMain) fMain->ShowChange();
    return true;
}

void ReceiveDollars(QWidget* Owner) {
    if (!PosGlobals) return;
    TPosGlobals& g = *PosGlobals;
    const std::string number = g.TransNum(), type = g.SaleType();
    {
        TfPayMisc misc(Owner);
        misc.CM_ShopperDollarsClick();
    }
    g.SetTransNum(number);
    g.SetSaleType(type);
    // Cleared before the totals are recalculated, so the sale does not count this deposit as its
    // own.
    if (SaleMoney) SaleMoney->SetDeposit(Currency());
    if (fMain) fMain->PosMain().RecalcTotals();
}

void SaleLinesLoaded() {
    if (!fMain) return;
    fMain->PosMain().RefreshGrid();
    fMain->ID_Sell->SetRow(fMain->ID_Sell->RowCount() - 1);
}

}  // namespace FreqShopSale
