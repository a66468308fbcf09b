// The sales screen from the clerk to the next sale: the clerk log-on loop, the start step,
// Total with its pre-tender prompts, the tender loop around the tender screen, finalising
// with the change display, the drawer and the posting, split bills and the new sale.
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/clerks/ZelClerkLogOn.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/Errors.h"
#include "common/MiscFuncs.h"
#include "ui/sale/ClerkLogOn.h"
#include "ui/sale/Main.h"
#include "ui/print/RearDisplay.h"
#include "ui/print/CustomerPanel.h"
#include "ui/sale/MainRules.h"
#include "ui/sale/MainSettings.h"
#include "ui/sale/PopupMenu.h"
#include "ui/services/FailureText.h"
#include "ui/tender/SplitBill.h"
#include "ui/services/AnsiText.h"
#include "ui/services/AppLockQt.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/Welcome.h"

namespace {

using MainRules::Trimmed;

TPosGlobals& G() {
    if (!PosGlobals) throw EZelGeneralError("The global state is not made");
    return *PosGlobals;
}

TPosMoney& Money() {
    if (!SaleMoney) throw EZelGeneralError("The sale's money is not made");
    return *SaleMoney;
}

TPosPrinter* Printer() { return PosGlobals && PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr; }

int Industry() { return Store ? Store->GetIndustry() : indGeneralRetail; }

}  // namespace

// ------------------------------------------------------------------ clerk log-on

void TfMain::LogOnClerk() {
    if (!Clerk) return;
    const std::string previous = Clerk->ClerkNumber();
    Clerk->SetClerk("");
    while (Clerk->ClerkNumber().empty() && !ApplicationTerminated()) {
        if (MainSettings::Int(148) == 1 && fClerkLogOn) {
            const std::string picked = fClerkLogOn->Execute();
            if (!picked.empty()) {
                Clerk->SetClerk(picked);
            } else if (MainSettings::Bool(sidDevMode)) {
                Clerk->SetClerk(previous);
                close();
                return;
            }
            continue;
        }
        try {
            KeyboardLogOn();
        } catch (const EAbort&) {
            break;
        }
    }
    FormResize();
}

void TfMain::KeyboardLogOn() {
    const bool compulsory = MainSettings::Bool(125);
    QPushButton* on = fKeyBoard ? fKeyBoard->key("btnOn") : nullptr;
    QPushButton* off = fKeyBoard ? fKeyBoard->key("btnOff") : nullptr;
    for (QPushButton* b : {on, off})
        if (b) b->setVisible(compulsory);
    struct THide {
        QPushButton *On, *Off;
        ~THide() {
            for (QPushButton* b : {On, Off})
                if (b) {
                    b->setChecked(false);
                    b->hide();
                }
        }
    } hide{on, off};
    for (;;) {
        const std::string code = Trimmed(G().KeyBoardClerkNumber("", true, "Enter Clerk ID"));   // left: blank, given up below
        if (code.empty()) throw EAbort();   // the prompt was cancelled
        const bool logon = on && on->isChecked();
        const bool logoff = off && off->isChecked();
        for (QPushButton* b : {on, off})
            if (b) b->setChecked(false);
        try {
            Clerk->SignOn(code);
        } catch (const EClerk& e) {
            Clerk->SetClerk("");
            if (compulsory) Tell("Wrong clerk code entered", "Sorry");
            else Tell(FailureText(e, "The clerk", "signed on"), "POS");
            continue;
        }
        Clerk->ClerkTrusted = MainSettings::Int(148) == 0;
        const std::string number = Clerk->ClerkNumber();
        const std::string name = Clerk->Name();
        std::vector<TClerkOnServer> listed;
        ClerkServer::All(listed);
        const bool clocked = ClerkServer::IsListed(listed, number);
        if (logon) {
            if (clocked) {
                Tell("Clerk " + name + " already logged on", "POS");
            } else if (ClerkServer::On(number, "-1")) {
                SetStatusMsg(TStatMsg::msClerkLoggedOn);
            } else {
                Tell(LastServerStatus(), "Error");
            }
            continue;
        }
        if (logoff) {
            if (!clocked) {
                Tell("Clerk " + name + " not logged on", "POS");
            } else if (ClerkServer::Off(number)) {
                SetStatusMsg(TStatMsg::msClerkLoggedOff);
            } else {
                Tell(LastServerStatus(), "Error");
            }
            continue;
        }
        if (!compulsory || clocked) return;
        Clerk->SetClerk("");
        Tell("Clerk not logged on", "Sorry");
    }
}

void TfMain::ChangeClerk() {
    const std::string previous = Clerk ? Clerk->ClerkNumber() : std::string();
    LogOnClerk();
    const std::string now = Clerk ? Clerk->ClerkNumber() : std::string();
    if (now == previous || Industry() != indClerkInterrupt) {
        FPosMain->FocusGrid(true);
        return;
    }
    // Clerk Interrupt: each clerk keeps a sale on the table of the clerk's number.
    const std::string status = FPosMain->Links.GetTableStatus ? FPosMain->Links.GetTableStatus(now) : std::string(" ");
    if (status == " ") {
        FPosMain->SuspendTable();
        if (fSuspend) fSuspend->TransferTable(previous, now);
        G().SetSaleID(now);
        FPosMain->ResumeTable();
    } else if (Clerk) {
        Clerk->SetClerk(previous);
        FormResize();
    }
}

void TfMain::TimerInitTimer() {
    G().DebugMark("Timer1Timer");
    if (Industry() != indGeneralRetail) FunctionKeyPress(11);
    else FPosMain->HospitalityDone("TfMain.Timer1Timer");
    G().DebugElapsed("Timer1Timer (HospitalityDone)");
}

// ------------------------------------------------------------------ Total

// The sale on its way from Total to its posting. While it is held, the sales screen takes
// no second Total, tender or change of the sale, and the server link keeps its questions
// for afterwards (the program's wiring points the links at SaleBusy).
class TSaleBusy {
public:
    explicit TSaleBusy(TfMain& Form) : FForm(Form) { ++FForm.FSaleBusy; }
    ~TSaleBusy() { --FForm.FSaleBusy; }
    TSaleBusy(const TSaleBusy&) = delete;
    TSaleBusy& operator=(const TSaleBusy&) = delete;

private:
    TfMain& FForm;
};

bool TfMain::EnsureClerk() {
    if (!Clerk || !Clerk->ClerkNumber().empty()) return true;
    LogOnClerk();
    return !Clerk->ClerkNumber().empty();
}

void TfMain::TotalClick(bool FromTotalKey) {
    // Every way in (the total box, F12, Enter, quick pay, layby, the tables screen's Pay)
    // comes here: a second one while this sale is on its way does nothing, and nothing
    // totals behind a choice that is still up.
    if (SaleBusy() || (PopupMenu && PopupMenu->isVisible())) return;
    // A sale is never totalled past a cell whose typed value the line has not taken.
    if (!TakeCellEdit()) return;
    TPosGlobals& g = G();
    TPosMain& c = *FPosMain;
    g.DebugMark("Start: tMain.TotalClick");
    if (Store && Store->GetCashDrawer()) return;   // "Accept No Tender"
    // A sale is never stored without a clerk: the pad asks first.
    if (!EnsureClerk()) return;
    int result = 0;
    bool tendered = false;
    {
        TSaleBusy busy(*this);
        tendered = [&] {
            if (CurrentSale && CurrentSale->ItemCount() > 0) {
                g.GetSaleFlag(false);
                const std::string saleId = g.SaleID().substr(0, 16);
                const bool tabAtStart = c.FBistroTab;
                if (Industry() == indBistro && c.FEmptyTable && !c.FBistroTab && g.SaleID() != "OTC" &&
                    g.MessageYesNo("Is this part of a Bistro sale?", "Please Select")) {
                    c.SetBistro(true);
                    btnSuspend->setEnabled(false);
                }
                // "F/S every sale" at the end of the sale: the shopper key; a chosen shopper's
                // details when the store checks them at the end.
                const bool hasShopper = Shopper && !Shopper->SelectedAccount.empty();
                if (!hasShopper && MainSettings::Int(171) == 2) {
                    c.NewFreqShopper();
                } else if (hasShopper && MainSettings::Int(172) == 2) {
                    if (Seams.ShowShopperDetails) Seams.ShowShopperDetails();
                    else NotYet("F/S Details");
                }
                if (!c.FBistroTab) {
                    if (Store && Store->GetAskDelivery()) c.AskDeliveryCharge();
                    if (!(Store && Store->GetKPDelay())) c.SendKitchenOrders(false);
                }
                if (Offers && Offers->AskBuyOneMore() == 0) return false;
                result = TenderSale();
                if (result == 0 && tabAtStart && c.FBistroTab &&
                    g.MessageYesNo("Is this the last Person for this table?\r\n\r\nYes - Print bistro order to "
                                   "Kitchen\r\nNo - Carry on placing orders",
                                   "Bistro Sale")) {
                    c.SetBistro(false);
                    g.SetSaleID(saleId);
                    c.ResumeTable();
                    c.SendKitchenOrders(false);
                    c.ClearTable();
                }
                return true;
            }
            if (!Seams.MiscPayments) {
                NotYet("Miscellaneous payments");
                return false;
            }
            return Seams.MiscPayments() != 3;
        }();
        // Taps and keys that reached the sales screen while the sale was on its way are
        // dropped now, before the next sale could take them.
        DropQueuedInput(this);
    }
    if (!tendered) {
        FocusSellGrid();
        return;
    }
    if (FromTotalKey && result != 1) c.HospitalityDone("TfMain.ID_TotalClick");
    else if (!FromTotalKey && result == 1) c.SuspendTable();
    c.FocusGrid(true);
    if (QApplication::activeWindow() != this && isVisible()) RegainFocus();
    g.DebugElapsed("TMain.TotalClick");
}

int TfMain::TenderSale() {
    TPosGlobals& g = G();
    TPosMain& c = *FPosMain;
    TPosMoney& m = Money();
    const int covers = g.Covers;
    const std::string saleId = g.SaleID();
    const bool surcharge = g.SurchargeInfo && g.SurchargeInfo->IsActive();
    if ((!Ini || Ini->VIPSales.GetValue()) && !g.VIP && (!surcharge || !Store || Store->GetVIPSurch()) &&
        g.MessageYesNo("Is this a VIP customer?", "VIP"))
        g.VIP = true;
    int result = 1;
    for (;;) {
        ShowTotal(true);
        m.SetTotalDue(m.CalcTotal());
        bool turned = false;
        // A sale rung in refund mode holds its refund in its negative lines: the flag goes
        // off first, so that it too is handed over positive and in refund mode.
        const bool rungAsRefund = m.CalcTotal() < Currency() && g.Refund();
        if (m.CalcTotal() < Currency()) {
            if (MainSettings::Bool(93) && g.Reason.empty() && !AskRefundReason()) return 1;
            if (Calc) {
                if (rungAsRefund) g.SetRefund(false);
                Calc->ToggleRefund();
            }
            turned = true;
        }
        const bool allowSplit = !(g.Refund() || c.FBistroTab || m.PartPaid() > Currency());
        struct TTurnBack {
            bool On;
            bool RungAsRefund;
            void Run() {
                if (!On || !Calc) return;
                On = false;
                Calc->ToggleRefund();
                if (RungAsRefund && PosGlobals) PosGlobals->SetRefund(true);
            }
            ~TTurnBack() { Run(); }
        } turnBack{turned, rungAsRefund};
        result = FinalizeSale(allowSplit);
        // The sale turns back before the next one starts, never into it.
        turnBack.Run();
        if (result == 1) break;
        if (result == 0) {
            TableLog({"Paid off", saleId, FormatMoney(m.NetSale(), false)});
            if (c.FBistroTab) c.SuspendTable();
            else c.ClearTable();
            if (Industry() == indFineDining && Ini && Ini->TableClean.GetValue() && DM && !Trimmed(saleId).empty())
                DM->SetTableStatus("TakeMoney", saleId, ' ', 'C', ' ');
            NewSale();
            break;
        }
        if (result == 3) {
            TakePartPayment();
            m.SetDeposit(Currency());
            m.SetCashOutAmt(Currency());
            result = 1;
            break;
        }
        if (result == 2) {
            g.SetCovers(0);
            SplitSale();
            g.SetCovers(covers);
            continue;
        }
        break;
    }
    return result;
}

int TfMain::FinalizeSale(bool AllowSplit) {
    TPosGlobals& g = G();
    TPosMoney& m = Money();
    const Currency total = m.CalcTotal();
    if (!MainRules::SaleValueAllowed(total)) {
        Tell("Sale value too large", "Sorry");
        return 1;
    }
    // A redone layby cut below what was paid on it would owe less than nothing: it stays the
    // sale, with what was paid, until it is worth that again (or is deleted, refunding it).
    if (m.Deposit() > Currency() && m.Deposit() > total) {
        const std::string naming = Ini ? Ini->ReadString("Layby", "Naming", "Layby") : std::string("Layby");
        Tell("This " + naming + " is now " + FormatMoney(total, true) + ", less than the " +
                 FormatMoney(m.Deposit(), true) + " already paid on it. Add to it, or delete the " + naming +
                 " to refund what was paid.",
             "Sorry");
        return 1;
    }
    bool drawerOpened = false;
    try {
        ReceiptCopies = Store ? Store->GetReceiptCopies() : 1;
        if (!total.IsZero()) {
            m.SetCashAmt(m.QuickPay());
            g.GetSaleFlag(false);
            if (!MainRules::QuickPayCovers(m.QuickPay(), total) && !(m.Deposit() > Currency())) {
                int r = 1;
                if (PaySale) r = PaySale(AllowSplit);
                else NotYet("Payment");
                if (r != 0) {
                    if (r == 1) {
                        m.ClearTotals();
                        FPosMain->RecalcTotals();
                    }
                    return r;
                }
            }
        } else {
            m.ClearTotals();
        }
        // The references come before the change shows and the drawer opens, so that a
        // cancel there leaves the sale open with the drawer shut.
        if (!AskReferences()) {
            m.ClearTotals();
            FPosMain->RecalcTotals();
            return 1;
        }
        ShowChange();
        const bool training = Clerk && !Clerk->ClerkNumber().empty() && Clerk->HasRight(1);
        if (!training && g.SaleType() != "CHG" && g.SaleType() != "EXCH" && MainSettings::Bool(190) && !total.IsZero()) {
            OpenDrawer();
            drawerOpened = true;
        }
        if (!FPosMain->FBistroTab && Store && Store->GetKPDelay()) FPosMain->SendKitchenOrders(false);
        if (!Calc) throw EZelGeneralError("Posting is not available");
        Calc->FinaliseSale(ReceiptCopies);
    } catch (const EAbort& e) {
        // Declined before anything left the till: silent. Once the drawer is open the
        // operator must know that the sale was not posted.
        if (drawerOpened) Tell("Failed to finalize sale: " + FailureReason(e, "Failed to finalize sale"), "POS");
        return 1;
    } catch (const std::exception& e) {
        GlobalsBugTrack(std::string("TfMain.FinalizeSale: ") + e.what());
        Tell("Failed to finalize sale: " + FailureReason(e, "Failed to finalize sale"), "POS");
        return 1;
    }
    if (!CustomerPanel) LogOnce("The customer panel");
    return 0;
}

void TfMain::FinalizeSale() { AskReferences(); }

bool TfMain::AskReferences() {
    if (!MainSettings::Bool(8)) return true;
    TPosGlobals& g = G();
    const std::string names = MainSettings::StoreText("Options", "Ref No Name", "Reference No.");
    std::vector<std::string> list;
    for (size_t start = 0; list.size() < 3;) {
        const size_t semi = names.find(';', start);
        list.push_back(names.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    // the sale header's columns that keep them
    const char* const columns[3] = {"USERDEF1", "CARRIER", "CARDOCKET"};
    for (;;) {
        std::string summary;
        try {
            for (size_t i = 0; i < list.size(); ++i) {
                const TFieldRule rule = TextRuleOf(DM ? &DM->tPosHead : nullptr, columns[i], 25);
                const std::string title = "Please enter " + list[i];
                const std::optional<std::string> typed = AskTextUntilTaken(
                    list[i], rule, g.RefField[i], [&](const std::string& s) { return g.AskText(s, rule.Def.Width, title, true); },   // left: Skip keeps the field, Exit gives up the tender
                    [&g](const std::string& why) { g.MessageOk(why, "Sorry"); });
                if (typed) g.RefField[i] = *typed;
                summary += list[i] + " - " + g.RefField[i] + "\r\n";
            }
        } catch (const EAbort&) {
            return false;
        }
        if (names.find(';') == std::string::npos || g.MessageYesNo(summary, "Is this information Correct")) return true;
    }
}

void TfMain::OpenDrawer() {
    if (TPosPrinter* p = Printer()) {
        p->OpenDrawer();
        return;
    }
    GlobalsBugTrack("Cash drawer not opened: no receipt printer is set up in this version.");
}

void TfMain::ShowChange() {
    TPosGlobals& g = G();
    if (g.SaleType() == "LBY") return;
    TPosMoney& m = Money();
    const Currency change = m.GetChange();
    const Currency surcharges = m.GetCardSurchargeTotal();
    if (fRearDisplay)
        fRearDisplay->ShowPairs("Total", FormatMoney(CashRound(m.CalcTotal() + surcharges), true), "Change",
                                FormatMoney(change, true));
    if (!m.CashOutAmt().IsZero()) pMessage->setText(AnsiToQ("Cashout  " + FormatMoney(m.CashOutAmt(), true)));
    else pMessage->setText(AnsiToQ("Change   " + FormatMoney(change, true)));
    SetStatusMsg(TStatMsg::msChange);
    if (CustomerPanel) {
        CustomerPanel->ShowChange(change);
        if (CustomerPanel->isVisible()) CustomerPanel->repaint();
    }
    StatusBar->Text[3] = MainRules::LastSaleText(FormatMoney(m.GetTotalDue() - m.CashOutAmt() + surcharges, true),
                                                 FormatMoney(m.GetTenderTotal() + surcharges, true),
                                                 FormatMoney(change, true));
    if (!FPosMain->FLevelPending) StatusBar->Width[2] = 0;
    // Painted now: no event is handled between the tender and the end of the posting.
    pMessage->repaint();
    StatusBar->repaint();
}

// The pay-now lines are finalised as a sale of their own; the pay-later lines stay on the
// screen as the rest of the bill. Anything but a finished pay-now sale restores the bill.
int TfMain::SplitSale() {
    TfSplitBill* split = fSplitBill;
    if (!split) {
        NotYet("Split bill");
        return 1;
    }
    if (split->SplitBill() != 1) {
        split->RestoreSale();
        FPosMain->RefreshGrid();
        return 1;
    }
    split->TakeNowItems();
    FPosMain->RecalcTotals();
    FPosMain->RefreshGrid();
    ShowTotal(true);
    const int result = FinalizeSale(false);
    if (result != 0) {
        split->RestoreSale();
        FPosMain->RecalcTotals();
    } else {
        ShowChange();
        TellGiveChange();
        split->TakeLaterItems();
        G().SetTransNum("");
        if (Debtors) Debtors->SelectAccount("");
        FPosMain->RecalcTotals();
    }
    FPosMain->RefreshGrid();
    return result;
}

void TfMain::TellGiveChange() {
    TPosMoney& m = Money();
    const Currency change = m.GetChange();
    if (!change.IsZero())
        Tell("Sale: " + FormatMoney(m.GetTotalDue() - m.CashOutAmt(), true) + "\r\nTender: " +
                 FormatMoney(m.GetTenderTotal(), true) + "\r\nChange: " + FormatMoney(change, true),
             "Give Change");
}

void TfMain::NewSale() {
    FPosMain->ResetForNewSale();
    FPosMain->RecalcTotals();   // the balance of the empty sale
    bQuickDue->setText(AnsiToQ(MainSettings::Text(40)));
    if (PosGlobals && PosGlobals->DrawerOverLimit > Currency()) Tell("Drawer Limit Exceeded", "POS");
}
