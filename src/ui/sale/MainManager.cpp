// The sales screen's manager menu (function 1) and its report menu: which items show for
// the signed-on clerk and the terminal, and the handlers of the items.
#include <QMenu>
#include <QPushButton>

#include "bpl/print/ZelPrintServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/Clock.h"
#include "common/MiscFuncs.h"
#include "ui/print/P_Status.h"
#include "ui/print/PrintPreview.h"
#include "ui/print/RearDisplay.h"
#include "ui/sale/CountDown.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"
#include "ui/services/AnsiText.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/Welcome.h"

namespace {

constexpr int kRightTraining = 1;
constexpr int kRightExit = 13;
constexpr int kRightManager = 15;
constexpr int kRightEftposSettlement = 21;

// With nobody signed on this is false, so the menu items that depend on it are hidden instead of
// reading a null Clerk.
bool Has(int Right) { return Clerk && Clerk->HasRight(Right); }
bool PcEftpos() { return MainSettings::Int(58) == 1; }
// Null when there is no welcome form, no print link, or a link of another type; callers must test
// the result.
TfPrintForm* PrintForm() { return fWelcome ? dynamic_cast<TfPrintForm*>(fWelcome->Links.Print) : nullptr; }

}  // namespace

// The object name is the key by which ShowManagerMenu finds the action again, so a name changed
// here must change there too. The handler is copied into the connection and runs inside Guard.
QAction* TfMain::ManagerItem(QMenu* Menu, const char* Name, const char* Caption, std::function<void()> Handler) {
    QAction* a = Menu->addAction(QString::fromLatin1(Caption));
    a->setObjectName(QString::fromLatin1(Name));
    connect(a, &QAction::triggered, this, [this, Handler] { Guard(Handler); });
    return a;
}

// Meant to run once: ShowManagerMenu calls it while PopupManager is null. A second run would
// connect miOpenSales again, and one tap would then run its handler twice.
void TfMain::BuildManagerMenu() {
    PopupManager = new QMenu(this);
    PopupManager->setObjectName("PopupManager");
    popReports = new QMenu(this);
    popReports->setObjectName("popReports");
    ManagerItem(popReports, "EndOfShiftReport1", "End of Shift", [this] { EndOfShiftReport1Click(); });
    ManagerItem(popReports, "ShiftSnapshot1", "Shift Snapshot", [this] { ShiftSnapshotClick(0); });
    ManagerItem(popReports, "ClerkTender1", "Clerk Tender", [this] { ShiftSnapshotClick(1); });
    popReports->addAction(miOpenSales);
    connect(miOpenSales, &QAction::triggered, this, [this] { Guard([this] { miOpenSalesClick(); }); });
    ManagerItem(popReports, "VoucherUse1", "Voucher Use", [] {});

    QMenu* m = PopupManager;
    ManagerItem(m, "SetupPOS1", "Setup POS", [] { if (fWelcome) fWelcome->CM_SetupClick(false); });
    ManagerItem(m, "SynchroniseData1", "Synchronise Data", [this] { CM_SynchroniseDataClick(); });
    ManagerItem(m, "Reports1", "Reports", [this] {
        ShowBigMenuAt(SB_1, popReports);
    });
    ManagerItem(m, "ElectronicJournal1", "Electronic Journal", [this] { ElectronicJournal1Click(); });
    ManagerItem(m, "CountDown1", "Countdown PLU's", [this] { CM_CountDownClick(); });
    ManagerItem(m, "TimeAttendance1", "Time and Attendance", [this] {
        if (Seams.ShowAttendance) Seams.ShowAttendance();
        else NotYet("Time and attendance");
    });
    ManagerItem(m, "EftposSettlement1", "Eftpos Settlement", [] { if (fEftPos) fEftPos->BankCommand(0); });
    ManagerItem(m, "PrintLastEftpos1", "Print Last EFTPOS Transaction", [] { if (fEftPos) fEftPos->Reprint(); });
    ManagerItem(m, "DebtorBrowse1", "Debtor Browse", [this] { DebtorBrowseClick(); });
    ManagerItem(m, "ShowPrinterStatus1", "Show Printer Status", [] {
        if (TPosPrinter* p = PosGlobals ? PosGlobals->GetPosPrinter() : nullptr) ShowPrinterStatus(*p);
    });
    ManagerItem(m, "Scale1", "SCALE", [this] { ScaleClick(); });
    ManagerItem(m, "Calculator1", "Calculator", [this] { miCalculatorClick(); });
    ManagerItem(m, "MenuButtons1", "Menu Buttons", [this] { MenuButtons1Click(); });
    // Named so that ShowManagerMenu can hide it together with Exit1.
    m->addSeparator()->setObjectName("ExitSeparator");
    ManagerItem(m, "Exit1", "Exit", [this] { Exit1Click(); });
}

// The menus are built once, but visibility is worked out at each opening, because the signed-on
// clerk and the settings may have changed since the last one.
void TfMain::ShowManagerMenu() {
    if (!PopupManager) BuildManagerMenu();
    // Looks in both menus because popReports is a child of the form, not of PopupManager, so one
    // search would miss EndOfShiftReport1. A name found in neither is silently ignored.
    auto show = [this](const char* name, bool on) {
        if (QAction* a = PopupManager->findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(on);
        if (QAction* a = popReports->findChild<QAction*>(QString::fromLatin1(name))) a->setVisible(on);
    };
    show("Exit1", Has(kRightExit));
    show("ExitSeparator", Has(kRightExit));
    show("EndOfShiftReport1", Clerk && Clerk->ReportRight(1));
    show("PrintLastEftpos1", PcEftpos());
    // Needs the terminal setting and the clerk's right: with setting 58 at 1 and a clerk without
    // right 21, the reprint item shows but this one stays hidden.
    show("EftposSettlement1", PcEftpos() && Has(kRightEftposSettlement));
    show("TimeAttendance1", Has(kRightManager));
    show("DebtorBrowse1", MainSettings::Bool(94));
    ShowBigMenuAt(SB_1, PopupManager);
}

void TfMain::Exit1Click() {
    TPosGlobals& g = *PosGlobals;
    const bool lines = CurrentSale && CurrentSale->ItemCount() > 0;
    // The question comes up for a sale with lines whose ID is blank or "OTC". With three lines and
    // the ID "12" it is skipped, and control goes straight to the rights check.
    if (lines && (IsBlank(g.SaleID()) || g.SaleID() == "OTC") &&
        !g.MessageYesNo("Sale in Progress\r\n\r\nExit anyway?", "Are You Sure?"))
        return;
    // Development mode bypasses the rights check; otherwise a missing clerk also blocks the exit.
    if (!MainSettings::Bool(sidDevMode) && !(Clerk && Clerk->RequireRights(TPermArray{}))) return;
    if (TfRearDisplay* rear = fRearDisplay) rear->ShowLines(Store ? Store->GetRearClosed() : "Closed", "");
    // The sale is saved or suspended before its ID is cleared and the window closes. The name
    // passed to SuspendGeneral is not used afterwards.
    if (Store && Store->IsTableService()) {
        FPosMain->SaveTable("TfMain.Exit1Click");
    } else {
        std::string name;
        FPosMain->SuspendGeneral(false, name);
    }
    g.SetSaleID("");
    close();
}

// The journal loads what it shows into the sale and clears it on closing: a sale being rung
// up is refused, or parked on its table and resumed afterwards, never lost.
void TfMain::ElectronicJournal1Click() {
    // Tested before anything else, so that a sale is not parked for a journal that cannot open.
    if (!Seams.ShowJournal) {
        NotYet("The electronic journal");
        return;
    }
    TPosGlobals& g = *PosGlobals;
    const bool lines = CurrentSale && CurrentSale->ItemCount() > 0;
    // A copy, taken before SuspendTable and NewSale run, so the table can still be found when the
    // sale is resumed.
    const std::string id = g.SaleID();
    if (lines) {
        if (id == "OTC") {
            SetStatusMsg(TStatMsg::msOTCSave);
            return;
        }
        if (IsBlank(id)) {
            Tell("Please suspend this sale before using the Electronic Journal.", "Please Suspend Sale");
            return;
        }
        // If parking fails the journal stays closed, since it would overwrite the lines still in
        // the sale.
        if (!FPosMain->SuspendTable()) return;
    }
    // The code counts on this call returning once the journal is closed, because NewSale follows
    // directly.
    Seams.ShowJournal();
    NewSale();
    if (!lines) return;
    g.SetSaleID(id);
    FPosMain->ResumeTable();
}

// PosMainCountDown runs after the form closes, and also when there is no form.
void TfMain::CM_CountDownClick() {
    if (!Clerk || !Clerk->RequireRights(TPermArray{})) return;
    if (fCountDown) fCountDown->Execute();
    PosMainCountDown();
}

void TfMain::EndOfShiftReport1Click() {
    if (TfPrintForm* p = PrintForm()) p->PrintShiftReport();
    else NotYet("The shift report");
    // The settlement reminder follows whether or not the shift report could be printed, but needs
    // an EFTPOS object, setting 58 at 1 and setting 87 on.
    if (!fEftPos || !PcEftpos() || !MainSettings::Bool(87)) return;
    // A settlement taken in the last five minutes needs no reminder.
    const double since = TClock::Now().Value - fEftPos->LastSettlement.Value;
    // Times are in days, so five minutes is 5/1440, about 0.00347. A settlement three minutes old
    // gives 0.00208 and ends here. A zero time, or one in the future after the clock was set back,
    // still brings up the question.
    if (fEftPos->LastSettlement.Value != 0 && since >= 0 && since < 5.0 / (24 * 60)) return;
    if (PosGlobals->MessageYesNo("Ingenico EFTPOS Settlement not taken. Do you want to print a settlement", "EFTPOS"))
        fEftPos->BankCommand(0);
}

void TfMain::miOpenSalesClick() {
    if (Seams.PrintOpenSales) Seams.PrintOpenSales();
    else NotYet("The open sales report");
}

void TfMain::ShiftSnapshotClick(int Page) {
    if (!Clerk || !Clerk->RequireManager()) return;
    if (Seams.ShowShiftSnapshot) Seams.ShowShiftSnapshot(Page);
    else NotYet(Page == 0 ? "The shift snapshot" : "The clerk tender snapshot");
}

void TfMain::ReportMenuClick(int Tag) {
    // Training is tested first, so a training clerk gets that message even when holding the
    // report's right.
    if (Has(kRightTraining)) {
        SetStatusMsg(TStatMsg::msClerkTrain);
        return;
    }
    // Only a clerk holding the report's right runs it, as on the start menu.
    if (!Clerk || !ReportRightGranted(Clerk->ReportRights(), Tag)) {
        SetStatusMsg(TStatMsg::msAccessDenied);
        return;
    }
    if (fWelcome && fWelcome->Links.Print) fWelcome->Links.Print->RunEndOfDay(Tag, false, 'B');
}
