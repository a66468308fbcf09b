// The sales screen's answers to the sale controller's events, the clerk change and the
// Already Paid list.
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/sale/ZelSaleText.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/data/ZelSQL_PLU.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelMoney.h"
#include "bpl/link/ZelRequest.h"
#include "bpl/settings/ZelStore.h"
#include "common/DateTime.h"
#include "common/Clock.h"
#include "common/Format.h"
#include "common/MainThread.h"
#include "common/MiscFuncs.h"
#include "ui/print/CustomerPanel.h"
#include "ui/print/PrintPreview.h"
#include "ui/print/RearDisplay.h"
#include "ui/sale/F_Menu.h"
#include "ui/shell/Welcome.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/PlaceholderForm.h"
#include "ui/tender/Covers.h"
#include "ui/tender/SeatForm.h"

namespace {

// Answers the sale controller's callbacks for the sales screen. WireEvents stores lambdas in
// FPosMain, so control normally arrives from the controller, and the PosMain methods either ask
// the clerk and return the answer or bring the widgets up to date. Many questions go through
// optional hooks in Seams; where one is not set, NotYet is called and a neutral answer goes back.
// The methods share CurrentSale, the controller's flags and PosGlobals->TableAction, which lets
// PosMainHospitalityDone work through tables one after another without prompts. WireEvents also
// builds the part payment buttons that PosMainPartPaidChanged writes to, so it has to run first.
bool TableIndustry() { return Store && Store->IsTableService(); }
// Subtracting 32 turns 'a' (97) into 'A' (65). Bytes outside a to z, accented letters included,
// pass through unchanged.
std::string UpperAscii(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    return s;
}
// Null when there are no globals or no printer handler is set, so callers test the result before
// using it.
TPosPrinter* Printer() { return PosGlobals && PosGlobals->OnGetPosPrinter ? PosGlobals->GetPosPrinter() : nullptr; }

}  // namespace

// Folds neighbouring payments with the same time and clerk into one entry, its fields parted by
// the byte A6: clerk name, time, then a description and an amount for each payment. Two payments
// by one clerk at 10:15 and a third at 11:00 give two entries, the first with two description and
// amount pairs. Payments count from 1, and a sale without any gives an empty list.
std::vector<std::string> PartPaymentEntries(TSell& Sale, const std::function<std::string(const std::string&)>& ClerkName) {
    std::vector<std::string> entries;
    std::string group, key;
    for (int i = 1; i <= Sale.PartPayCount; ++i) {
        TIPartPay& p = Sale.PartPay(i);
        // The clerk code is trimmed so that padding alone cannot split a group. The key is
        // compared with the previous payment's only, so a time and clerk that come back later open
        // a new entry.
        const std::string k = p.TIME + SaleTrim(p.CLERK);
        // The test for the first payment matters when its time and clerk are both blank: the key
        // would equal the empty starting key and the group would get no heading.
        if (i == 1 || k != key) {
            if (!group.empty()) entries.push_back(group);
            group = ClerkName(SaleTrim(p.CLERK)) + "\xA6" + p.TIME;
            key = k;
        }
        group += "\xA6" + p.DESC + "\xA6" + FormatMoney(p.Amount, true);
    }
    // The loop stores a group only when the next one begins, so the last is added here.
    if (!group.empty()) entries.push_back(group);
    return entries;
}

// The lambdas keep a bare pointer to this form, so the controller must not call them once the form
// is gone.
void TfMain::WireEvents() {
    TPosMain& c = *FPosMain;
    c.OnResetForNewSale = [this] { PosMainResetForNewSale(); };
    c.OnHospitalityDone = [this] { PosMainHospitalityDone(); };
    c.OnGetFrequentShopper = [] { return Shopper ? Shopper->SelectedAccount : std::string(); };
    c.OnSetFrequentShopper = [](const std::string& Account) {
        if (Shopper) Shopper->SelectAccount(Account);
    };
    // the journal notes each change of the sale's member
    if (Shopper)
        Shopper->OnChange = [] {
            // The print form is looked up at each change, not when wiring, so it may be created
            // later. If the link is empty or of another type, nothing is journaled.
            if (auto* print = fWelcome ? dynamic_cast<TfPrintForm*>(fWelcome->Links.Print) : nullptr)
                print->JournalShopper(Shopper->DisplayName);
        };
    c.OnGetGeneralResumedName = [this] { return Seams.PickSuspendedSale ? Seams.PickSuspendedSale() : NotYetText("Suspended sales"); };
    c.OnSetGeneralSuspendName = [this] { return PosMainSetGeneralSuspendName(); };
    c.OnGetCovers = [this] { return PosMainGetCovers(); };
    c.OnGetSeat = [this] { return PosMainGetSeat(); };
    c.OnTableArrayResume = [this](bool OTCMode) { return PosMainTableArrayResume(OTCMode); };
    c.OnNewFreqShopper = [this] { PosMainNewFreqShopper(); };
    c.OnCountDown = [this] { PosMainCountDown(); };
    c.OnShowItemInfo = [this](const std::string& Code) { PosMainShowItemInfo(Code); };
    c.OnStockLookup = [this](const std::string& StockCode) {
        if (Seams.StockLookup) Seams.StockLookup(StockCode);
        else NotYet("The stock look-up");
    };
    c.OnGetWeight = [this] { return PosMainGetWeight(); };
    c.OnRearDisplay = [](int Line) {
        if (fRearDisplay) fRearDisplay->ShowItem(Line);
    };
    c.OnSearchPLU = [this](const std::string& Text) { PosMainSearchPLU(Text); };
    c.OnShowPopupMenu = [this](TPosMenuItem* Item) { PosMainShowPopupMenu(Item); };
    c.OnHidePopupMenu = [this] { PosMainHidePopupMenu(); };
    c.OnPartPaidChanged = [this](Currency Value) { PosMainPartPaidChanged(Value); };
    c.OnJournal = [this](const std::string& Text) { JournalText(Text); };
    c.OnSuspend = [this] { PosMainSuspend(); };
    c.OnAskPriceLevel = [this] { return AskPriceLevel(); };
    c.OnAskShiftLevel = [this] { return AskPluShift(); };
    c.OnAskMatrix = [this] { return ShowMatrix(); };
    c.OnDebtorResumed = [this] { DebtorSelected(); };
    c.OnPizzaMenu = [this](TPosMenuItem* Item) { ShowMultiPartBuilder(Item); };
    c.OnExplainDelete = [this](int Row) { return AskDeleteReason(Row); };
    // Clerk is tested only now: without one at this point, ClerkChanged is not hooked up.
    if (Clerk) Clerk->OnChange = [this] { ClerkChanged(); };
    miOpenSales = new QAction(QStringLiteral("Open Sales Report"), this);
    miOpenSales->setObjectName("miOpenSales");
    BuildPartPayPanel();
}

// PartPayPanel must already exist and have no layout, since Qt does not accept a second one on the
// same widget.
void TfMain::BuildPartPayPanel() {
    auto* row = new QHBoxLayout(PartPayPanel);
    row->setContentsMargins(4, 0, 4, 0);
    lPartPay = new QPushButton(QStringLiteral("Already Paid"), PartPayPanel);
    lPartPay->setObjectName("lPartPay");
    ID_PartPay = new QPushButton(PartPayPanel);
    ID_PartPay->setObjectName("ID_PartPay");
    QFont big = font();
    big.setBold(true);
    big.setPixelSize(20);
    for (QPushButton* b : {lPartPay, ID_PartPay}) {
        b->setFlat(true);
        // Without focus of their own, the buttons leave the keyboard where it was when they are
        // clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(big);
        b->setStyleSheet(QStringLiteral("color: #0000a0; text-align: right;"));
        connect(b, &QPushButton::clicked, this, [this] { Guard([this] { CM_PartPayClick(); }); });
    }
    ID_PartPay->setFixedWidth(180);
    row->addStretch();
    row->addWidget(lPartPay);
    row->addWidget(ID_PartPay);
}

// Returning an empty string lets a missing hook be answered inside a conditional expression, as
// OnGetGeneralResumedName does.
std::string TfMain::NotYetText(const char* What) {
    NotYet(What);
    return {};
}

// ------------------------------------------------------------------ new sale, tables

void TfMain::PosMainResetForNewSale() {
    TPosMain& c = *FPosMain;
    btnExportSales->setDown(false);
    // The button and the controller's flag are reset together, so an export choice does not carry
    // over to the next sale.
    c.SetExportSale(false);
    // Every end of a sale passes here before the next one starts (the sales screen, the
    // tables screen's Pay mode, miscellaneous payments, suspend and cancel): refund mode
    // ends and the total box reads "Balance" again.
    if (PosGlobals && PosGlobals->Refund()) PosGlobals->SetRefund(false);
    RefundLabel->hide();
    lTotal->show();
    btnItemExtra->setText(TableIndustry() ? AnsiToQ("Seat = " + c.FSeat) : QStringLiteral("Item\nExtras"));
    QuickPayPanel->setVisible(MainSettings::StoreBool("Options", "QuickPay", false));
    pLaybyPanel->setVisible(MainSettings::Bool(89));
    const int industry = Store ? Store->GetIndustry() : 0;
    miOpenSales->setText(industry == 1   ? QStringLiteral("Open Tables Report")
                         : industry == 2 ? QStringLiteral("Open Clerk Sales Report")
                                         : QStringLiteral("Open Sales Report"));
    if (SaleMoney) SaleMoney->SetQuickPay(Currency());
    ID_Total->setText(AnsiToQ(FormatSettings.CurrencyString + "0.00"));
    ID_Count->setText(QStringLiteral("0"));
    // CellLook highlights the row held in Tag. Sold lines start at 1, so 0 highlights none.
    ID_Sell->Tag = 0;
    // While a price level is still pending its status panel keeps its width; only otherwise is it
    // collapsed.
    if (!c.FLevelPending) StatusBar->Width[2] = 0;
    // Undoes the disabling done when a charge account was chosen for the last sale.
    EnableQuickPay(true);
    // With setting 144 at 1 the PLU shift lasts until the sale ends; at 0 AskPluShift releases it
    // after one use. Other values leave it alone in both places.
    if (MainSettings::Int(144) == 1) {
        btnPluShift->setDown(false);
        c.FLevelShift = false;
    }
    FormResize();
    FocusSellGrid();
}

// Refreshes the screen, offers a price level if setting 196 is on, and then acts on TableAction.
// Action 1 sends the kitchen order and closes the table, action 8 goes through the total; with
// either, the next table is queued once this one is closed. Other actions end here with the sale
// on the screen.
void TfMain::PosMainHospitalityDone() {
    TPosMain& c = *FPosMain;
    if (TableIndustry()) btnSuspend->setEnabled(true);
    if (TZelMenu* menu = ZelMenu()) menu->RefreshCountDown();
    FormResize();
    if (!SaleTrim(c.FActiveMenu).empty()) {
        // A failed menu reload is only logged, so the rest of the handler still runs.
        try {
            LoadMenus(5);
        } catch (const std::exception& e) {
            TDM::BugTrack(std::string("TfMain.PosMainHospitalityDone failed to reload menu: ") + e.what());
        }
        Menu1->MGrid->viewport()->update();
        Menu2->MGrid->viewport()->update();
    }
    SetStatusMsg(Status);
    c.FForceClerkChange = false;
    if (MainSettings::Bool(196)) {
        // the chooser left: the sale keeps its own prices, no level nobody chose
        const int level = AskPriceLevel();
        // Choosing level 2, for example, leaves FPendingLevel at 2 with the pending flag set,
        // which also keeps the status panel open in PosMainResetForNewSale.
        if (level >= 1) {
            c.FLevelMode = 3;
            c.FLevelPending = true;
            c.FPendingLevel = level;
        }
    }
    FocusSellGrid();
    // Without a sale id there is no table to act on.
    if (!PosGlobals || IsBlank(PosGlobals->SaleID())) return;
    switch (PosGlobals->TableAction) {
    case 1: {
        // KPQTY is zeroed on every line before the sale goes to PrintKitchenOrder, and also when
        // there is no printer.
        for (int i = 1; i <= CurrentSale->ItemCount(); ++i) CurrentSale->Line(i).KPQTY = Currency();
        if (TPosPrinter* p = Printer()) p->PrintKitchenOrder(*CurrentSale, !c.FBistroRelease);
        // The flag is copied and cleared before closing, so it counts for this table only, even if
        // CloseTable fails and the handler returns early. The print call above needs it uncleared.
        const bool release = c.FBistroRelease;
        c.FBistroRelease = false;
        if (!CloseTable(release)) return;
        break;
    }
    case 8: TotalClick(false); break;
    default: return;
    }
    // After action 1 this is a second call; it returns at once if the sale id has become blank or
    // "OTC". A false answer ends the run of tables.
    if (!CloseTable(c.FBistroTab)) return;
    // The next table is served from the event loop, not from inside this handler, so a
    // long shift of tables never deepens the stack.
    MainThread::Post([self = QPointer<TfMain>(this)] {
        if (self) self->Guard([&self] { self->PosMain().HospitalityDone("TZelMain.SuspendResumeButton"); });
    });
}

// True means the run may go on. Clear chooses between clearing the table and suspending it, and a
// blank id or "OTC" counts as no table at all.
bool TfMain::CloseTable(bool Clear) {
    const std::string id = PosGlobals->SaleID();
    if (IsBlank(id) || id == "OTC") return true;
    if (!Clear) return FPosMain->SuspendTable();
    FPosMain->ClearTable();
    // Success is read from the sale id: if it is still the one copied before ClearTable, the table
    // was not cleared and the clerk is told.
    if (PosGlobals->SaleID() != id) return true;
    Tell("Table " + id + " was not cleared, so the sale stays on the screen.", "Suspend");
    return false;
}

std::string TfMain::PosMainSetGeneralSuspendName() {
    // The name becomes the sale id of the table requests: a separator or a line break is
    // said and asked again at what was typed. Left, no name: the sale is not parked.
    const std::optional<std::string> typed = AskTextUntilTaken(
        "Suspend Name", TextRuleOf(nullptr, "SALEID", 16), PosGlobals->SaleID(),
        [](const std::string& s) { return PosGlobals->AskText(s, 16, "Name of suspended sale", true); },   // left: no name, Exit leaves
        [](const std::string& why) {
            PosGlobals->BadBeep();
            PosGlobals->MessageOk(why, "Sorry");
        });
    // Upper case makes "bar 2" and "Bar 2" the same sale id.
    return typed ? UpperAscii(*typed) : std::string();
}

// Actions 1 and 8 run through tables unattended in PosMainHospitalityDone, so a dialog would halt
// them; they get 0 covers.
int TfMain::PosMainGetCovers() {
    if (PosGlobals && (PosGlobals->TableAction == 1 || PosGlobals->TableAction == 8)) return 0;
    TfCovers dialog(this);
    return dialog.AskCovers(0);
}

std::string TfMain::PosMainGetSeat() {
    if (PosGlobals && (PosGlobals->TableAction == 1 || PosGlobals->TableAction == 8)) return {};
    // A seat is at most three bytes: "12AB" becomes "12A", and shorter ones stay whole. Only the
    // caption is set here; keeping the seat is the caller's job.
    const std::string seat = SelectSeat().substr(0, 3);
    btnItemExtra->setText(AnsiToQ("Seat = " + seat));
    return seat;
}

// Without a table picker the answer is "OTC", the id CloseTable treats as no table. The journal
// line is written whatever was picked, an empty answer included.
std::string TfMain::PosMainTableArrayResume(bool OTCMode) {
    std::string table;
    if (Seams.PickTable) {
        table = Seams.PickTable(OTCMode);
    } else {
        NotYet("The table map");
        table = "OTC";
    }
    // In this format nn stands for minutes, because mm is the month.
    const std::string when = FormatDateTime("dd/mm/yy hh:nn", TClock::Now());
    JournalText(Format("#%s   %s %s %s", {table, when, Clerk ? Clerk->DisplayName() : std::string(),
                                           PosGlobals ? PosGlobals->TerminalID : std::string()}));
    return table;
}

// SelectShopper answers false when the server cannot be reached, not when the clerk picks nobody.
// Picking nobody returns quietly.
void TfMain::PosMainNewFreqShopper() {
    if (!Seams.SelectShopper) {
        NotYet("Frequent shopper");
        return;
    }
    if (Seams.SelectShopper()) {
        if (!Shopper || SaleTrim(Shopper->SelectedAccount).empty()) return;
        if (MainSettings::Int(172) == 1) {
            if (Seams.ShowShopperDetails) Seams.ShowShopperDetails();
            else NotYet("F/S Details");
        }
        return;
    }
    Tell("The Frequent Shopper server is not currently connected, so no frequent shopper transactions may be done "
         "at this time.",
         "Sorry");
    // Clears the account so that no member stays selected while the server is away.
    if (Shopper) Shopper->SelectAccount("");
}

void TfMain::PosMainCountDown() {
    if (TZelMenu* menu = ZelMenu()) menu->RefreshCountDown();
    Menu1->MGrid->viewport()->update();
    Menu2->MGrid->viewport()->update();
}

// Does nothing while the item information is already open, so a second request does not disturb
// it.
void TfMain::PosMainShowItemInfo(const std::string& Code) {
    if (Seams.ItemInfoOpen && Seams.ItemInfoOpen()) return;
    if (Seams.ShowItemInfo) Seams.ShowItemInfo(Code);
    else NotYet("Item information");
}

// The raw currency value counts ten-thousandths, so 1.25 becomes 12500. Rounding keeps a product
// that lands just under a whole number from losing a unit. Without a store the scale mode is 0.
Currency TfMain::PosMainGetWeight() {
    const double weight = ReadWeight(Store ? Store->GetScaleMode() : 0);
    return Currency::FromRaw(static_cast<int64_t>(std::llround(weight * 10000)));
}

// ------------------------------------------------------------------ popups

QList<QWidget*> TfMain::SaleControls() const {
    // Everything that can total, step, pay or change the sale.
    return {SellPanel(), SpeedPanel, QuickPayPanel, NamedPanel("Panel1"), NamedPanel("Panel2"), PartPayPanel};
}

// Blocks selling and paying behind a popup. PosMainHidePopupMenu is the reverse, so whoever dims
// the screen must see that it is called, or the controls stay disabled.
void TfMain::DimForPopup() {
    setStyleSheet(QStringLiteral("TfMain { background: black; }"));
    for (QWidget* w : SaleControls())
        if (w) w->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(Menu1), static_cast<QWidget*>(Menu2), MenuNamePanel()}) w->hide();
}

// The hook is tested before dimming, because without a popup nothing would bring the controls
// back.
void TfMain::PosMainSearchPLU(const std::string& Text) {
    if (!Seams.SearchPopupMenu) {
        NotYet("The item search");
        return;
    }
    DimForPopup();
    Seams.SearchPopupMenu(Text);
}

void TfMain::PosMainShowPopupMenu(TPosMenuItem* Item) {
    if (!Seams.ShowPopupMenu) {
        // The controller goes on as if the popup were closed.
        NotYet("The popup menus");
        FPosMain->ClosePopupMenu();
        FPosMain->ShowNextPopupMenu();
        return;
    }
    DimForPopup();
    Seams.ShowPopupMenu(Item);
}

// Reverses DimForPopup, then asks for the seat. The controls are enabled before the grid is
// focused, since Qt gives no focus to a disabled widget.
void TfMain::PosMainHidePopupMenu() {
    if (Seams.HidePopupMenu) Seams.HidePopupMenu();
    for (QWidget* w : {static_cast<QWidget*>(Menu1), static_cast<QWidget*>(Menu2), MenuNamePanel()}) w->show();
    // Setting even an empty sheet again re-polishes and repaints the whole form.
    if (!styleSheet().isEmpty()) setStyleSheet(QString());
    for (QWidget* w : SaleControls())
        if (w) w->setEnabled(true);
    FocusSellGrid();
    // A positive level means the multi-part builder is at work, so no seat is asked for yet.
    if (Seams.BuilderPriceLevel && Seams.BuilderPriceLevel() > 0) return;
    const std::string area = PosGlobals ? PosGlobals->AreaName : std::string();
    // The setting is kept per area: for an area named Bar it is read from the section "Area.Bar".
    // Without settings it counts as off.
    FPosMain->AskSeat(Ini && Ini->ReadBool("Area." + area, "GetSeatEach", false));
}

void TfMain::ShowMultiPartBuilder(TPosMenuItem* Item) {
    if (Seams.MultiPartBuilder) Seams.MultiPartBuilder(Item, CurrentSale ? CurrentSale->ItemCount() : 0);
    else NotYet("The multi-part item builder");
}

// ------------------------------------------------------------------ money and prompts

void TfMain::PosMainPartPaidChanged(Currency Value) {
    // A change that arrives while the form is hidden is dropped, not saved up for when it is
    // shown.
    if (!isVisible()) return;
    PartPayPanel->setVisible(!Value.IsZero());
    ID_PartPay->setText(AnsiToQ(FormatMoney(Value, true)));
}

// Without a printer the text is silently dropped, so callers need no check of their own.
void TfMain::JournalText(const std::string& Text) {
    if (TPosPrinter* p = Printer()) p->AddToJournal(Text);
}

void TfMain::PosMainSuspend() {
    JournalText(Format("#%s %m\r\n*Closed*", {PosGlobals ? PosGlobals->SaleID() : std::string(),
                                              SaleMoney ? SaleMoney->CalcTotal() : Currency()}));
    if (CustomerPanel) CustomerPanel->ClearSale();
}

// A level already set by the builder wins without a question. Otherwise the chooser's answer goes
// back as it is, and PosMainHospitalityDone reads anything below 1 as no choice. With no chooser
// the level is 1.
int TfMain::AskPriceLevel() {
    if (Seams.BuilderPriceLevel) {
        const int level = Seams.BuilderPriceLevel();
        if (level > 0) return level;
    }
    if (Seams.AskPriceLevel) return Seams.AskPriceLevel();
    NotYet("The price level chooser");
    return 1;
}

int TfMain::AskPluShift() {
    if (Seams.AskPluShift) Seams.AskPluShift(ID_Sell->Cell(2, ID_Sell->Row()));
    else NotYet("The PLU shift chooser");
    // At 0 the shift serves a single use and is released here; at 1 PosMainResetForNewSale
    // releases it.
    if (MainSettings::Int(144) == 0) {
        btnPluShift->setDown(false);
        FPosMain->FLevelShift = false;
    }
    return 0;
}

// Answers the chosen row, or 0 when there is no matrix or no line to describe.
int TfMain::ShowMatrix() {
    if (!Seams.Matrix) {
        NotYet("The size and colour matrix");
        return 0;
    }
    if (!DMS || !CurrentSale || CurrentSale->ItemCount() == 0) return 0;
    TSQL_PLU& item = DMS->PluRecord();
    std::string chosen;
    const int row = Seams.Matrix(item.GetPLUNum(), item.GetCaption(), chosen);
    if (row > 0) {   // nothing chosen leaves the line's description as it was
        TSellItem& last = CurrentSale->Line(CurrentSale->ItemCount());
        // The choice belongs to the last line of the sale: "Shirt" with "Red M" becomes "Shirt Red
        // M".
        last.DESC = last.DESC + " " + chosen;
    }
    return row;
}

// Quick pay stays off for a charge account until PosMainResetForNewSale turns it on again.
void TfMain::DebtorSelected() {
    EnableQuickPay(false);
}

// Answers true without asking when the row is no sold line or the line reports NoVoidRecord. Only
// the hook can answer false.
bool TfMain::AskDeleteReason(int Row) {
    if (!CurrentSale || Row < 1 || Row > CurrentSale->ItemCount()) return true;
    if (CurrentSale->Line(Row).NoVoidRecord()) return true;
    if (Seams.AskDeleteReason) return Seams.AskDeleteReason(Row);
    NotYet("The delete reason");
    return true;
}

// ------------------------------------------------------------------ clerk, part payments

void TfMain::ClerkChanged() {
    if (!Clerk) return;
    JournalText("** Clerk ** " + Clerk->DisplayName());
    // The menus depend on the clerk's hand, so they are placed anew at each change of clerk.
    PlaceMenus(Clerk->IsRightHanded());
}

void TfMain::CM_PartPayClick() {
    if (!CurrentSale) return;
    // Without DM the name stays blank and the entry begins with its separator.
    const auto entries = PartPaymentEntries(*CurrentSale, [](const std::string& Code) {
        std::string name;
        if (DM) DM->GetClerkName(Code, name);
        return name;
    });
    if (Seams.ShowPartPayments) Seams.ShowPartPayments(entries);
    else NotYet("The part payments list");
    FocusSellGrid();
}
