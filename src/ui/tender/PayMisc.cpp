/*
 * Runs a modal menu whose buttons each start one operation: opening the drawer, paying out, taking
 * a payment or asking a voucher's balance. A press goes through Run, which calls the handler and
 * turns its exceptions into a message and a cancelled menu. Most handlers hold a TFinishWith, so
 * that leaving them by any path ends the menu with the result it holds. Operations that record a
 * payment take a transaction number first, and the drawer opens only after the step before it has
 * succeeded. The sale's type, time, number and money are shared global state, written here just
 * before posting.
 */
#include "ui/tender/PayMisc.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "bpl/data/ZelFieldCheck.h"
#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataUtil.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/tender/ZelPayMisc.h"
#include "common/Clock.h"
#include "common/Errors.h"
#include "ui/accounts/DebtorPay.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/shell/PlaceholderForm.h"
#include "ui/shell/Welcome.h"
#include "ui/tender/Payment.h"
#include "ui/tender/Payout.h"

namespace {

constexpr int kOk = 1, kCancel = 2;

// For handlers that cannot go on without the global state: the throw reaches Run. Tell and Printer
// instead put up with a null PosGlobals.
TPosGlobals& G() {
    if (!PosGlobals) throw EZelGeneralError("The global state is not made");
    return *PosGlobals;
}

bool StoreBool(const char* Section, const char* Key, bool Default) {
    // With no settings store open the caller's default stands, the same as for a key that is not
    // there.
    return Ini ? Ini->ReadBool(Section, Key, Default) : Default;
}

// A null Clerk counts as not training, so the payment is then numbered and posted.
bool Training() { return Clerk && Clerk->HasRight(1); }

void Tell(const std::string& Text, const std::string& Caption) {
    if (PosGlobals) PosGlobals->MessageOk(Text, Caption);
}

void NotYet(const char* What) { Tell(QToAnsi(TfPlaceholderForm::NotYet(QString::fromLatin1(What))), "POS"); }

TPosPrinter* Printer() { return PosGlobals ? PosGlobals->GetPosPrinter() : nullptr; }

// The menu ends with Result however the operation ends.
struct TFinishWith {
    TfPayMisc* Form;
    int Result;
    // Runs during an exception too, before Run's handler. The menu is then already hidden, so the
    // handler's Finish(kCancel) only replaces the result. A cash-out that throws under a kOk guard
    // thus still ends as 2.
    ~TFinishWith() { Form->Finish(Result); }
};

}  // namespace

TfPayMisc::TfPayMisc(QWidget* parent) : QDialog(parent) {
    setObjectName("fPayMisc");
    setWindowTitle(QStringLiteral("Misc Payment Operations"));
    setFixedSize(595, 402);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    setFont(f);
    lCaption = new QLabel(QStringLiteral("Misc Payment Operations"), this);
    lCaption->setObjectName("lCaption");
    lCaption->setGeometry(0, 8, 595, 40);
    lCaption->setAlignment(Qt::AlignCenter);
    lCaption->setStyleSheet("font-size: 24px;");
    // Places a button on a grid of two columns and ties it to its handler through Run. Column 1,
    // row 4 lands at x 307, y 60 + 4 * 66 = 324, and ends at 382 within the height of 402.
    auto button = [this](const char* name, const char* caption, int column, int row, void (TfPayMisc::*click)()) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(name);
        b->setGeometry(column == 0 ? 24 : 307, 60 + row * 66, 264, 58);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, click] { Run(click); });
        return b;
    };
    CM_OpenDrawer = button("CM_OpenDrawer", "Open &Drawer", 0, 0, &TfPayMisc::CM_OpenDrawerClick);
    CM_CashOut = button("CM_CashOut", "Pay &Cash Out", 0, 1, &TfPayMisc::CM_CashOutClick);
    CM_PayLayby = button("CM_PayLayby", "Manage &Layby", 0, 2, &TfPayMisc::CM_PayLaybyClick);
    btnVoucherBalance = button("btnVoucherBalance", "Voucher Balance", 0, 3, &TfPayMisc::btnVoucherBalanceClick);
    CM_PayInvoice = button("CM_PayInvoice", "Receive &Invoice Payment", 1, 0, &TfPayMisc::CM_PayInvoiceClick);
    CM_ShopperDollars = button("CM_ShopperDollars", "Receive &Shopper Dollars", 1, 1, &TfPayMisc::CM_ShopperDollarsClick);
    btnEftposCashout = button("btnEftposCashout", "&Eftpos Cash Out", 1, 2, &TfPayMisc::btnEftposCashoutClick);
    RzBitBtn1 = button("RzBitBtn1", "Drawer Pickup", 1, 3, &TfPayMisc::RzBitBtn1Click);
    CM_Cancel = button("CM_Cancel", "Cancel", 1, 4, &TfPayMisc::CM_CancelClick);
    // Voucher balances are asked of the shopper server, which keeps them only when the
    // store's shopper data is not local.
    btnVoucherBalance->setEnabled(!StoreBool("Store", "ShopLocal", true));
}

void TfPayMisc::showEvent(QShowEvent* e) {
    // Read at each showing, unlike the voucher setting, so a new name or a switched-off layby
    // takes effect without making the form again.
    CM_PayLayby->setText(AnsiToQ("Manage &" + (Ini ? Ini->ReadString("Layby", "Naming", "Layby") : std::string("Layby"))));
    CM_PayLayby->setVisible(StoreBool("Options", "Accept Layby", true));
    QDialog::showEvent(e);
}

int TfPayMisc::ShowMenu() {
    // The refund state can differ from one showing to the next, so the caption is chosen on each
    // call.
    CM_CashOut->setText(PosGlobals && PosGlobals->Refund() ? QStringLiteral("Pay Cash Out - Refund")
                                                           : QStringLiteral("Pay Cash Out"));
    setResult(kCancel);
    return exec();
}

// May be called more than once for one press. The first call hides the dialog through done(), and
// a later one only overwrites the result, which exec() reads after its loop has ended.
void TfPayMisc::Finish(int Result) {
    if (isVisible())
        done(Result);
    else
        setResult(Result);
}

// A press: errors of the recording go to the operator; the menu closes as its operation says.
void TfPayMisc::Run(void (TfPayMisc::*Click)()) {
    // EAbort ends the menu without a message. Other standard exceptions are logged first and then
    // shown, so the log has the error even while the message box waits.
    try {
        (this->*Click)();
    } catch (const EAbort&) {
        Finish(kCancel);
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->BugTrack(std::string("TfPayMisc: ") + e.what());
        Tell(FailureText(e, "The payment", "taken"), "Error");
        Finish(kCancel);
    }
}

void TfPayMisc::OpenDrawer() {
    // Without a printer nothing opens and no error is raised, because the drawer is driven through
    // the printer.
    if (TPosPrinter* p = Printer()) p->OpenDrawer();
}

void TfPayMisc::CM_OpenDrawerClick() {
    TFinishWith close{this, kCancel};
    if (!PayMiscAllowed(TPayMiscOp::OpenDrawer)) return;
    // With the option on, the operator goes through the payout form's no-sale step, and leaving it
    // unfinished keeps the drawer shut. With it off, Calc makes the call itself, and a missing
    // Calc throws before the drawer is reached.
    if (StoreBool("Options", "NSExplain", true)) {
        TfPayout payout(this);
        if (!payout.NoSale(Currency())) return;
    } else {
        if (!Calc) throw EZelGeneralError("Posting is not available");
        Calc->OpenDrawer();
    }
    OpenDrawer();
}

void TfPayMisc::CM_CashOutClick() {
    TFinishWith close{this, kCancel};
    if (!PayMiscAllowed(TPayMiscOp::CashOut)) return;
    TfPayout payout(this);
    // The drawer opens only on a completed payout. The refund state goes along as the argument,
    // false when there is no global state.
    if (payout.PayOut(PosGlobals && PosGlobals->Refund())) OpenDrawer();
}

void TfPayMisc::RzBitBtn1Click() {
    TFinishWith close{this, kCancel};
    if (!PayMiscAllowed(TPayMiscOp::DrawerPickup)) return;
    TfPayout payout(this);
    if (payout.DrawerPickup()) OpenDrawer();
}

void TfPayMisc::CM_PayInvoiceClick() {
    if (!PayMiscAllowed(TPayMiscOp::InvoicePayment)) return;
    // Made after the permission check, unlike in the drawer and payout handlers, so a refusal here
    // leaves the menu open for another choice.
    TFinishWith close{this, kCancel};
    if (fDebtorPayment) fDebtorPayment->ReceivePayment();
}

// Makes sure an account is selected, asking for one if need be. On false the menu has already been
// ended with 2 and the caller must just return. On true Shopper is not null, and callers rely on
// that.
bool TfPayMisc::EnsureShopper(const std::string& What) {
    if (Shopper && !Shopper->SelectedAccount.empty()) return true;
    if (!PickShopper) NotYet(What.c_str());
    else if (!PickShopper())
        Tell("The Frequent Shopper server is not currently connected, so no frequent shopper transactions may be done "
             "at this time.",
             "Sorry");
    // Checked again whatever the picker answered, since it can come back without an account having
    // been chosen.
    if (Shopper && !Shopper->SelectedAccount.empty()) return true;
    Finish(kCancel);
    return false;
}

void TfPayMisc::CM_PayLaybyClick() {
    // Comes before the guard because a failed EnsureShopper ends the menu itself.
    if (!EnsureShopper("Manage Layby")) return;
    // The layby screen's answer is the menu's: 3 (a layby taken back into the sale to be
    // changed) keeps that sale on the sales screen instead of starting a new one.
    TFinishWith close{this, kCancel};
    if (!fWelcome || !fWelcome->Links.MakeLayby) {
        NotYet("Manage Layby");
        return;
    }
    // Overwrites the guard's result before it is used. If no screen is made, the cancel result
    // stays.
    if (auto f = fWelcome->Links.MakeLayby(this)) close.Result = f->ShowShopperLaybys();
}

void TfPayMisc::CM_ShopperDollarsClick() {
    TFinishWith close{this, kCancel};
    // The order matters: a shopper is needed before money is asked for, and a payment left
    // unfinished stops here with nothing numbered or posted.
    if (!EnsureShopper("Receive Shopper Dollars") || !fPayment || !fPayment->PayPart(PaymentMode::ShopperDeposit))
        return;
    TPosGlobals& g = G();
    TPosMoney& m = *SaleMoney;
    // In training no number is taken, nothing is posted and the drawer stays shut, but the receipt
    // and the change screen still follow.
    const bool training = Training();
    g.SetSaleType("FSD");
    g.SetWhen(TClock::Now());
    const Currency credit = ShopperDepositCredit();
    // The credit computed from the tenders becomes the net sale, so it has to be set before
    // posting.
    m.SetNetSale(credit);
    if (!training) {
        // numbered and posted before the drawer opens: refused, nothing is taken
        std::string why;
        const std::string number = PaymentNumberBeforeTheDrawer(why);
        // An empty reason, not the number, is the sign of success. A posting that is stored but
        // unfinished also leaves it empty, so the drawer and receipt follow as for a full one.
        if (why.empty()) {
            g.SetTransNum(number);
            // The records and the shopper's credit are one posting; a credit the shopper server
            // has not taken waits in the outbox.
            PostPaymentOrWhy("shopper deposit", number, [&] { PostShopperDeposit(credit); }, why);
        }
        if (!why.empty()) {
            // Undoes the money set above, so the refused deposit does not stay in the sale's
            // totals.
            m.ClearTenders();
            m.SetNetSale(Currency());
            Tell(PaymentNotTaken("shopper deposit", why), "Sorry");
            return;
        }
    }
    if (!training && MainSettings::Bool(190)) OpenDrawer();
    // Fetches the account again after posting and before the receipt is printed.
    Shopper->Reload();
    if (fWelcome && fWelcome->Links.Print)
        fWelcome->Links.Print->PrintShopperDepositReceipt(fPayment->ReceiptCopies(), false);
    if (fMain) fMain->ShowChange();
}

void TfPayMisc::btnEftposCashoutClick() {
    TFinishWith close{this, kOk};
    if (!fPayment || !DM) return;
    TPosGlobals& g = G();
    // Numbered before the card is charged: a cash-out the server cannot number charges nothing.
    std::string number;
    DM->GetNextTransNo(false, number);
    if (!fPayment->PayPart(PaymentMode::CashOut)) return;
    // Set only once the card payment is through, so a payment given up leaves the current
    // transaction number as it was.
    g.SetTransNum(number);
    g.SetSaleType("CSH");
    g.SetWhen(TClock::Now());
    PostEftposCashOut();
    if (fMain) fMain->ShowChange();
    if (TPosPrinter* p = Printer()) p->PrintSale(g.TransNum(), 0, fPayment->ReceiptCopies(), 0);
}

void TfPayMisc::btnVoucherBalanceClick() {
    TFinishWith close{this, kOk};
    // the number goes into a server request: a refusal is said by the box and the prompt
    // opens again at what was typed (an empty answer or the prompt left asks nothing)
    const std::optional<std::string> typed = AskTextUntilTaken(
        "Voucher Number", TextRuleOf(nullptr, "VOUCHNUM", 20), "",
        [](const std::string& s) { return G().AskText(s, 20, "Enter voucher number", false); },
        [](const std::string& why) { G().MessageOk(why, "Sorry"); });
    // An empty optional means the prompt was left and an empty string means nothing was typed;
    // neither sends a request.
    if (!typed || typed->empty()) return;
    const std::string& number = *typed;
    std::string balance;
    switch (AskVoucherBalance(number, balance)) {
    // Ends without a message from here, unlike a voucher that is not found.
    case TVoucherAnswer::Failed:
        return;
    case TVoucherAnswer::NotFound:
        Tell("Voucher not found", "POS");
        return;
    case TVoucherAnswer::Found:
        break;
    }
    // Yes prints the history and No shows the balance, so one press gives one or the other.
    if (G().MessageYesNo("List the tranctions that the voucher was used on?", "POS"))
        PrintVoucherHistory(number);
    else
        Tell("Voucher Balance $" + balance, "POS");
}

void TfPayMisc::PrintVoucherHistory(const std::string& Number) {
    // The history is fetched before the printer is looked for, so the request is made even if
    // there is nothing to print on.
    const std::vector<std::string> lines = VoucherHistoryLines(Number);
    if (TPosPrinter* p = Printer()) p->PrintLines(lines, true, true);
}

void TfPayMisc::CM_CancelClick() { Finish(kCancel); }
