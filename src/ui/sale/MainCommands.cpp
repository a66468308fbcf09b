// The sales screen's smaller commands: cancel, refund mode, the discount keys, VIP, the
// shopper key, the status line's normal text, the quick-pay buttons, price levels and the
// refund menu with the refund of a prior transaction.
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelJournal.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSellPLU.h"
#include "bpl/sale/ZelOffers.h"
#include "bpl/sale/ZelSaleCommands.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/sale/zelDiscount.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/Cents.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "common/MiscFuncs.h"
#include "dbf/NtxDbfIndex.h"
#include "ui/print/CustomerPanel.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/PlaceholderForm.h"

using namespace SaleCommands;

namespace {

// These numbers are checked against the clerk's rights: through Require for the keys that must be
// permitted, and through HasRight for the compulsory tender, where holding the right blocks the
// key.
constexpr int kRightItemDeleteBeforeSuspend = 10;
constexpr int kRightCancelSale = 12;
constexpr int kRightRefund = 14;
constexpr int kRightDiscounts = 3;
constexpr int kRightCompulsoryTender = 6;

// Null when no printer hook is set, so callers must test the result.
TPosPrinter* Printer() { return PosGlobals && PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr; }
bool DevMode() { return MainSettings::Bool(sidDevMode); }
// With nobody signed on this is false, even for an empty list of rights.
bool Require(const TPermArray& Rights) { return Clerk && Clerk->RequireRights(Rights); }
bool PartPaid() { return SaleMoney && !SaleMoney->PartPaid().IsZero(); }
int Lines() { return CurrentSale ? CurrentSale->ItemCount() : 0; }

}  // namespace

// Adds up the positions of window, panel and key, which works for a key placed directly on
// SpeedPanel: a window at 100, a panel at 20 and a key at 5 put the menu at 125.
void TfMain::ShowBigMenuAt(QWidget* Key, QMenu* Menu) {
    FBigMenu->ShowMenu(Key, x() + SpeedPanel->x() + Key->x(), y() + SpeedPanel->y() + Key->y(), false, Menu);
}

// ------------------------------------------------------------------ cancel

void TfMain::CancelSale() {
    // All refusals and questions come before CancelLines, so a clerk who backs out leaves the
    // sale's lines as they were.
    TPosGlobals& g = *PosGlobals;
    if (g.SaleType() == "LBY") {
        const std::string name = MainSettings::Text(72);
        Tell(Format("You can't cancel %s during edit. Please go to the %s management screen", {name, name}), "Sorry");
        return;
    }
    if (Lines() == 0) return;
    if (PartPaid()) {
        Tell("A Part Paid sale may NOT be cancelled.", "Sorry");
        return;
    }
    // The cancellation is recorded in the clerk's name: the pad asks when nobody is on.
    if (!EnsureClerk()) return;
    if (!DevMode() && !Require({kRightCancelSale})) {
        FocusSellGrid();
        return;
    }
    TSell& sale = *CurrentSale;
    bool allItems = false;
    // The box appears only when OffersRecentItems agrees; otherwise the whole sale is meant and
    // the plain yes or no question further down covers it.
    if (OffersRecentItems(sale)) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Cancel Sale Option"), QStringLiteral("CANCEL WHAT ITEMS?"),
                        QMessageBox::NoButton, this);
        QPushButton* all = box.addButton(QStringLiteral("ALL ITEMS"), QMessageBox::AcceptRole);
        QPushButton* recent = box.addButton(QStringLiteral("RECENT ITEMS"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.exec();
        if (box.clickedButton() == recent) {
            // Dropping only the recent lines needs this right as well as the cancel right checked
            // above.
            if (!Require({kRightItemDeleteBeforeSuspend})) return;
            CancelLines(true);
            int lastResumed = 0;
            for (int i = 1; i <= sale.ItemCount(); ++i)
                if (sale.Line(i).Resumed) lastResumed = i;
            ID_Sell->SetRowCount(lastResumed + 2);
            FPosMain->ClearEntryRow();
            FPosMain->CheckItemCount();
            // Offers go first so that the totals take in what they change.
            if (Offers) Offers->ApplyToSale();
            FPosMain->RecalcTotals();
            FocusSellGrid();
            return;
        }
        // The Cancel button and closing the box both end here, with nothing cancelled.
        if (box.clickedButton() != all) return;
        allItems = true;
    }
    const bool explain = KeepsVoidRecords(MainSettings::Int(91), sale.Line(1).Resumed) && Store && Store->GetCancelExplain();
    if (explain) {
        if (Seams.AskCancelReason) {
            // A false answer from the prompt abandons the cancellation.
            if (!Seams.AskCancelReason(SaleMoney ? SaleMoney->CalcTotal() : Currency())) return;
        } else {
            NotYet("The cancel reason");
        }
    } else if (!allItems && !g.MessageYesNo("Cancel the Current Sale?", "Are you sure?")) {
        return;
    }
    // The order matters: CancelLines and the log need the real quantities and totals, the kitchen
    // order is then printed with every quantity at zero, and only after that are the lines
    // cleared.
    CancelLines(false);
    TableLog({"Sale cancelled", g.SaleID(), FormatFixed(sale.TotalLineTotals(false), 2)});
    for (int i = 1; i <= sale.ItemCount(); ++i) sale.Line(i).QTY = Currency();
    if (TPosPrinter* p = Printer()) p->PrintKitchenOrder(sale, false);
    if (!IsBlank(g.SaleID()) && !FPosMain->FBistroTab) FPosMain->ClearTable();
    sale.ClearItems();
    ID_Sell->SetRowCount(2);
    ID_Sell->SetRow(1);
    FPosMain->ClearEntryRow();
    FPosMain->RecalcTotals();
    if (CustomerPanel) CustomerPanel->ClearSale();
    FocusSellGrid();
    g.SetTransNum("");
    // Refund mode ends with the new-sale reset that HospitalityDone starts.
    FPosMain->HospitalityDone("TfMain.CancelSale");
}

// Journals the cancellation and undoes what the lines took from count-downs and stock. It does not
// clear the sale or the grid; CancelSale does that afterwards.
void TfMain::CancelLines(bool RecentOnly) {
    TSell& sale = *CurrentSale;
    // Takes the total due before RecalcTotals runs on the next line.
    JournalText(Format("Sale Cancelled - %m", {SaleMoney ? SaleMoney->GetTotalDue() : Currency()}));
    FPosMain->RecalcTotals();
    for (int i = 1; i <= sale.ItemCount(); ++i) {
        TSellItem& line = sale.Line(i);
        // Resumed lines stay in the sale when only recent items go, so nothing is given back for
        // them.
        if (RecentOnly && line.Resumed) continue;
        GiveBackCountDown(line);   // what the count-down granted the line, no more
        // The negated quantity reverses the line: a line of 3 passes -3, a refund line of -1
        // passes 1. The quantities must therefore not be zeroed before this.
        if (FPosMain->Links.UpdatePluSubOnHand) FPosMain->Links.UpdatePluSubOnHand(line, -line.QTY);
    }
    if (TZelMenu* menu = ZelMenu()) menu->RefreshCountDown();
    if (Calc && WritesCancelRecord(MainSettings::Int(91), RecentOnly)) Calc->CancelSale(RecentOnly);
}

// ------------------------------------------------------------------ refund mode

void TfMain::RefundKey() {
    TPosGlobals& g = *PosGlobals;
    if (PartPaid()) {
        Tell("A Part Paid sale may NOT be changed.", "Sorry");
        return;
    }
    // Either the label or the flag counts as refund mode being on. isHidden tells whether the
    // label itself was hidden, so the answer holds even while the whole window is not showing.
    const bool on = !RefundLabel->isHidden() || g.Refund();
    if (!on) {
        // Rights and reason are asked only when refund mode is being switched on; leaving it is
        // free.
        if (!Require({kRightRefund})) return;
        if (MainSettings::Bool(93) && !AskRefundReason()) return;
    }
    // Toggles only when the flag still has the old state. If the label shows but the flag is
    // already off, on is true and Refund() is false, so only the display is brought back in step.
    if (on == g.Refund()) {
        if (Calc) Calc->ToggleRefund();
        else g.SetRefund(!on);
    }
    // The refund label and the total label take turns: exactly one of them is set visible.
    RefundLabel->setVisible(!on);
    lTotal->setVisible(on);
    JournalText(on ? "** Refund OFF **" : "** Refund ON **");
    FPosMain->RefreshGrid();
    if (isVisible()) FocusSellGrid();
}

bool TfMain::AskRefundReason() {
    // Without a prompt wired in, the refund goes ahead after the notice.
    if (Seams.AskRefundReason) return Seams.AskRefundReason();
    NotYet("The refund reason");
    return true;
}

// ------------------------------------------------------------------ discount keys

namespace {
// Copies a discount key into a plain record. Number 0, used by Remove Discounts, gives a key with
// no name or rate, as does any number while no discount keys are loaded.
TDiscountKey KeyOf(int N) {
    TDiscountKey k;
    k.Number = N;
    if (N < 1 || !DiscountKeys) return k;
    TPosDiscount& d = DiscountKeys->Items(N);
    k.Name = d.Name();
    k.Rate = d.Rate();
    k.Days = d.Days();
    k.Apply = d.Apply();
    return k;
}
}  // namespace

void TfMain::ShowDiscountMenu() {
    if (!DevMode() && !Require({kRightDiscounts})) return;
    if (!PopupDiscounts) PopupDiscounts = new QMenu(this);
    // The menu is refilled at each press, since the offered keys depend on the clerk's rights and
    // today's date. Clearing also deletes the old actions and their connections.
    PopupDiscounts->clear();
    const std::string rights = Clerk ? Clerk->Info().Discounts : std::string();
    const TDateTime today = TClock::Now();
    for (int k = 1; k <= 10; ++k) {
        const TDiscountKey key = KeyOf(k);
        QAction* a = PopupDiscounts->addAction(AnsiToQ(key.Name));
        a->setObjectName(QStringLiteral("Discount%1").arg(k));
        // Keys not on offer are still added but hidden, so Discount1 to Discount10 can always be
        // found by name.
        a->setVisible(DiscountOffered(key, rights, today));
        connect(a, &QAction::triggered, this, [this, k] { Guard([this, k] { CM_DiscountsClick(k); }); });
    }
    QAction* remove = PopupDiscounts->addAction(QStringLiteral("Remove Discounts"));
    remove->setObjectName(QStringLiteral("RemoveDiscounts"));
    connect(remove, &QAction::triggered, this, [this] { Guard([this] { CM_DiscountsClick(0); }); });
    ShowBigMenuAt(btnDiscount, PopupDiscounts);
}

// Tag is the key number 1 to 10, or 0 to remove discounts. What ChooseDiscount returns is kept in
// FDiscountKey before the totals are worked out again.
void TfMain::CM_DiscountsClick(int Tag) {
    const TDiscountKey key = KeyOf(Tag);
    const bool special = MainSettings::Bool(185);
    FPosMain->FDiscountKey = ChooseDiscount(*CurrentSale, key, special);
    FPosMain->RecalcTotals();
    FPosMain->RefreshGrid();
    FocusSellGrid();
}

// ------------------------------------------------------------------ VIP and shopper

void TfMain::MakeVip() {
    // One way only: a second press changes nothing, and the offers are not applied again.
    if (PosGlobals && !PosGlobals->VIP) {
        PosGlobals->VIP = true;
        if (Offers) Offers->ApplyToSale();
        FPosMain->RecalcTotals();
    }
    FocusSellGrid();
}

void TfMain::SelectShopper() {
    FPosMain->NewFreqShopper();
    FPosMain->SetStatusMsg(TStatMsg::msOK);
    // The picker's window is gone: the sales screen asks for the keys at once, so the
    // clerk's next entry is not typed into no window.
    RegainFocus();
}

// ------------------------------------------------------------------ the status line

std::string TfMain::OkLineText(int& Colour) {
    // The first state that applies wins, in the order tare, debtor, shopper, stock transfer, the
    // three enquiry and export modes, then refund item. Colour goes back with the text: 1 for a
    // debtor, 2 for a shopper, 3 for the three modes and 0 for the rest.
    Colour = 0;
    if (PosGlobals && PosGlobals->TareWeight > Currency())
        return TareText(PosGlobals->TareWeight, Ini ? static_cast<int>(Ini->QuantityDecimals.GetValue()) : 2);
    if (Debtors && !IsBlank(Debtors->AccountNum)) {
        Colour = 1;
        return DebtorText(Debtors->CustomerName, Debtors->TradeName, Store ? Store->GetPrtBal() : true, Debtors->Balance);
    }
    if (Shopper && !IsBlank(Shopper->SelectedAccount)) {
        Colour = 2;
        return ShopperText(std::string(), Shopper->DisplayName, Shopper->DollarsAvailable);
    }
    // Returns before Colour is set to 3 below, so a transfer keeps colour 0.
    if (StockTransferMode) return "Transfer To - " + (Seams.TransferTarget ? Seams.TransferTarget() : std::string());
    Colour = 3;
    if (FPosMain->FPriceEnquiry) return "Price Enquiry";
    if (FPosMain->FItemInfo) return "Stock Lookup";
    if (FPosMain->FExportSale) return "Export";
    Colour = 0;
    if (PosGlobals && PosGlobals->RefundItem) return "Refund Item";
    return std::string();
}

// ------------------------------------------------------------------ quick pay

void TfMain::SetQuickButtonsEnabled(const std::vector<QPushButton*>& Buttons, bool Enabled) {
    // Either setting overrides the caller and keeps the buttons disabled; their captions are still
    // brought up to date.
    if ((Store && Store->GetCashDrawer()) || MainSettings::Bool(193)) Enabled = false;
    for (QPushButton* b : Buttons) {
        const std::string name = b->objectName().toStdString();
        // The first six characters of the object name are dropped: bQuick50 leaves 50, shown as
        // $50 when the currency string is $. A name accepted here must have at least six
        // characters, or substr throws.
        if (TakesCurrencySymbol(name))
            b->setText(AnsiToQ(FormatSettings.CurrencyString) + AnsiToQ(name.substr(6)));
        b->setEnabled(Enabled);
    }
}

void TfMain::EnableQuickPay(bool Enabled) {
    SetQuickButtonsEnabled({bBillPrint, bQuickDue, bQuick50, bQuick20, bQuick10, bQuick5}, Enabled);
}

// Presses add up until they cover the total. With 35.00 due, a press of 20 tenders 20.00 and
// waits; a second makes 40.00, and ApplyQuickPay completes the sale.
void TfMain::QuickCashClick(QPushButton* Button) {
    // A tap while the sale is on its way tenders nothing more.
    if (SaleBusy()) return;
    if (!SaleMoney || (PosGlobals && PosGlobals->Refund()) || SaleMoney->GetTotalDue() <= Currency()) return;
    Currency amount;
    // The amount comes from the caption, so the text set by SetQuickButtonsEnabled must stay
    // readable by QuickAmount.
    if (!QuickAmount(QToAnsi(Button->text()), amount)) return;   // not typed: the button's own caption
    // the presses add up no further than the tender keypad could type
    const Currency total = SaleMoney->QuickPay() + amount;
    if (const std::string why = KeypadAmountComplaint("Cash Amount", total); !why.empty()) {
        Tell(why, "Sorry");
        return;
    }
    // Only the first press clears earlier tenders; later ones build on the running amount.
    if (SaleMoney->QuickPay().IsZero()) SaleMoney->ClearTenders();
    SaleMoney->SetQuickPay(total);
    ApplyQuickPay();
}

void TfMain::QuickDueClick() {
    if (SaleBusy()) return;
    // The right works as a restriction here: a clerk who has it must pick a tender and cannot use
    // this key.
    if (Clerk && Clerk->HasRight(kRightCompulsoryTender)) {
        SetStatusMsg(TStatMsg::msTenderRequired);
        return;
    }
    if (!SaleMoney || (PosGlobals && PosGlobals->Refund()) || SaleMoney->GetTotalDue() <= Currency()) return;
    std::string why;
    // Passes on what stands in column 2 of the current row with the total due; a complaint in why
    // stops the payment before any tender is touched.
    const Currency due = DueAmount(ID_Sell->Cell(2, ID_Sell->Row()), SaleMoney->GetTotalDue(), why);
    if (!why.empty()) {
        Tell(why, "Sorry");
        return;
    }
    // Replaces the running amount instead of adding to it, so earlier quick cash presses do not
    // count on top.
    SaleMoney->ClearTenders();
    SaleMoney->SetQuickPay(due);
    ApplyQuickPay();
}

// Shared end of both quick-pay keys; SetQuickPay must have been called first. The amount is booked
// as cash even when it falls short.
void TfMain::ApplyQuickPay() {
    TPosMoney& m = *SaleMoney;
    pMessage->setText(AnsiToQ("Tendered: " + Format("%m", {m.QuickPay()})));
    pMessage->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 24pt;"));
    m.SetCashAmt(m.QuickPay());
    // Too little leaves the sale open with the message showing; the exact amount goes on to
    // completion.
    if (m.GetTotalDue() > m.QuickPay()) return;
    ReceiptCopies = Store ? Store->GetReceiptCopies() : 1;
    if (CustomerPanel) CustomerPanel->ClearSale();
    TotalClick(true);
}

void TfMain::BillPrintClick() {
    if (Lines() == 0) return;
    if (fSuspend) fSuspend->PrintTableBill();
    else NotYet("Bill Print");
}

// ------------------------------------------------------------------ price levels

void TfMain::PriceLevelKey() {
    // Both menus are built at the first press and kept, so an action's object name is what finds
    // it again later.
    if (!PriceLevelPopup) {
        PriceLevelPopup = new QMenu(this);
        LengthPopup = new QMenu(this);
        auto add = [this](QMenu* m, const QString& name, const QString& caption, std::function<void()> f) {
            QAction* a = m->addAction(caption);
            a->setObjectName(name);
            connect(a, &QAction::triggered, this, [this, f] { Guard(f); });
        };
        add(PriceLevelPopup, QStringLiteral("Clear"), QStringLiteral("Clear"), [this] { PriceLevelClick(-1); });
        for (int n = 1; n <= 6; ++n)
            add(PriceLevelPopup, QStringLiteral("PriceLevel%1").arg(n), QStringLiteral("PriceLevel%1").arg(n),
                [this, n] { PriceLevelClick(n); });
        // The tags are the values LengthClick stores in FLevelMode, and they do not follow the
        // menu order: 3 is the entire sale, 2 continues until cleared.
        const std::pair<const char*, int> lengths[] = {
            {"This item only", 0}, {"For remainder of this sale", 1}, {"For entire sale", 3}, {"Continue until cleared", 2}};
        // The tag is copied into t because a structured binding cannot be captured directly before
        // C++20.
        for (const auto& [caption, tag] : lengths)
            add(LengthPopup, QStringLiteral("miLength%1").arg(tag), QString::fromLatin1(caption), [this, t = tag] { LengthClick(t); });
    }
    // Names are read again at each press, so a changed setting shows without a restart; a blank
    // one leaves the caption as it was.
    for (int n = 1; n <= 6; ++n) {
        const std::string name = MainSettings::StoreText("PriceLevel", "Name" + std::to_string(n), "");
        if (IsBlank(name)) continue;
        if (QAction* a = PriceLevelPopup->findChild<QAction*>(QStringLiteral("PriceLevel%1").arg(n)))
            a->setText(AnsiToQ("Price Level " + std::to_string(n) + ": " + name));
    }
    // With a fixed level the key works as a switch: the first press chooses that level, and a
    // press while a level is pending clears it.
    if (const int fixed = FixedPriceLevel(MainSettings::Int(149))) {
        PriceLevelClick(FPosMain->FLevelPending ? -1 : fixed);
        return;
    }
    ShowBigMenuAt(btnPriceLevel, PriceLevelPopup);
}

// A negative tag drops the pending level and closes its status panel. Otherwise the level is only
// remembered here, and takes effect once LengthClick runs.
void TfMain::PriceLevelClick(int Tag) {
    if (Tag < 0) {
        StatusBar->Width[2] = 0;
        FPosMain->FLevelPending = false;
        StatusBar->update();
        return;
    }
    FChosenLevel = Tag;
    QAction* a = PriceLevelPopup->findChild<QAction*>(QStringLiteral("PriceLevel%1").arg(Tag));
    FChosenLevelCaption = a ? QToAnsi(a->text()) : "PriceLevel" + std::to_string(Tag);   // not typed: the menu's own caption
    // A fixed length skips the second menu; LengthTag turns the setting's value into a menu tag.
    if (const int fixed = FixedPriceLength(MainSettings::Int(152))) {
        LengthClick(LengthTag(fixed));
        return;
    }
    ShowBigMenuAt(btnPriceLevel, LengthPopup);
}

// Makes the level chosen in PriceLevelClick pending for coming items. Only tag 3 also reprices the
// lines already in the sale.
void TfMain::LengthClick(int Tag) {
    TPosMain& c = *FPosMain;
    // Repricing existing lines needs a check through Require, though with no particular right
    // named. A refusal comes before any field is set, so the earlier level stays in force.
    if (Tag == 3 && Lines() > 0 && !Require({})) return;
    c.FLevelMode = Tag;
    c.FLevelPending = true;
    c.FPendingLevel = FChosenLevel;
    if (Tag == 3) {
        for (int i = 1; i <= Lines(); ++i) {
            CurrentSale->Line(i).SetLevel(FChosenLevel);
            // Follows SetLevel so that each line total uses the new level; the sale totals are
            // worked out once, after the loop.
            CurrentSale->Line(i).CalcLineTotal();
            c.DrawRow(i);
        }
        c.RecalcTotals();
    }
    StatusBar->Text[2] = FChosenLevelCaption;
    // Makes the panel as wide as the caption in the current font, plus 10 pixels.
    StatusBar->Width[2] = StatusBar->fontMetrics().horizontalAdvance(AnsiToQ(FChosenLevelCaption)) + 10;
    StatusBar->update();
}

// ------------------------------------------------------------------ the refund menu

void TfMain::ShowRefundMenu() {
    if (!popRefund) {
        popRefund = new QMenu(this);
        auto add = [this](const char* caption, std::function<void()> f) {
            QAction* a = popRefund->addAction(QString::fromLatin1(caption));
            connect(a, &QAction::triggered, this, [this, f] { Guard(f); });
        };
        add("Refund Whole Sale", [this] { FunctionKeyPress(8); });
        add("Refund Item", [this] { RefundItemClick(); });
        add("Refund Prior Transaction", [this] { RefundPriorClick(); });
    }
    ShowBigMenuAt(btnRefund, popRefund);
}

// Switches item refund on or off, and asks for the right and the reason in both directions.
void TfMain::RefundItemClick() {
    if (!Require({kRightRefund})) return;
    if (MainSettings::Bool(93) && !AskRefundReason()) return;
    PosGlobals->RefundItem = !PosGlobals->RefundItem;
    SetStatusMsg(TStatMsg::msOK);
}

void TfMain::RefundPriorClick() {
    // Checked first, so the clerk is not asked for a reason or number that could not be used.
    if (RefusedOverOpenSale()) return;
    if (!DevMode() && !Require({kRightRefund})) return;
    if (MainSettings::Bool(93) && !AskRefundReason()) return;
    // The number is padded to nine characters to form the key that RefundTransaction looks up.
    const std::string number = PadLeft(PosGlobals->KeyBoardText("", 9, "Scan\\enter transaction number", true), 9);   // not stored: a journal look-up; left: blank, nothing refunded
    if (!IsBlank(number)) RefundTransaction(number);
}

// The journal's lines replace the sale's: one being rung up stays, and is told so.
bool TfMain::RefusedOverOpenSale() {
    if (!CurrentSale || CurrentSale->ItemCount() == 0) return false;
    Tell("Finish or cancel the current sale before refunding a prior transaction", "Sale in Progress");
    return true;
}

// Loads a past sale from the journal and turns it into a refund. Header and lines must both be
// found before the current sale is changed, so a failed search leaves it alone.
void TfMain::RefundTransaction(const std::string& Number) {
    if (RefusedOverOpenSale()) return;
    TDM& dm = CalcData();
    TTableOnTag head(dm.tPosHead, "POSNUMHD");
    if (!NtxFindKey(dm.tPosHead, Number, true)) {
        Tell("Could not find this transaction in the journal", "Sorry");
        return;
    }
    TTableOnTag lines(dm.tPosLine, "POSNUMLN");
    // Clears the range on every way out, including the early return below and an exception. It is
    // declared after lines and so destroyed before it, while the table is still on the tag the
    // range was set on. Errors are swallowed because an exception leaving a destructor would end
    // the program.
    struct TRange {
        TDbfTable& T;
        ~TRange() {
            try {
                NtxClearRange(T);
            } catch (...) {
            }
        }
    } range{dm.tPosLine};
    // The rows are looked for before the header is taken: a sale without them stays as it was.
    if (!NtxSetRange(dm.tPosLine, Number, Number)) {
        Tell("Could not find details for this transaction", "Sorry");
        return;
    }
    TfJournal::LoadSaleHeader(dm.tPosHead);
    // Blanked after the header is loaded, so the refund does not go on under the prior
    // transaction's number.
    PosGlobals->SetTransNum("");
    TfJournal::LoadSaleLines(dm.tPosLine, 0);
    TSell& sale = *CurrentSale;
    // Every line comes back negated, condiments with a quantity of their own too: the
    // refund gives back to the cent what the sale took.
    for (int i = 1; i <= sale.ItemCount(); ++i) sale.Line(i).QTY = -sale.Line(i).QTY;
    FPosMain->RefreshGrid();
    // Moves to the entry row, the last one in the grid.
    ID_Sell->SetRow(ID_Sell->RowCount() - 1);
}
