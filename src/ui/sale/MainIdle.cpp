// The sales screen's idle time: one application event filter notes the time of the last
// key or mouse input (through TClock, so tests set it), and the log-on timer locks the
// screen or puts the open table away when the store's time-outs are reached.
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelMain.h"
#include "bpl/sale/ZelSaleCommands.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "ui/sale/Main.h"
#include "ui/sale/MainSettings.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/Splash.h"
#include "ui/sale/ClerkLogOn.h"
#include "ui/sale/FingerPrint.h"

namespace {

TDateTime GLastInput;

class TInputWatch : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            GLastInput = TClock::Now();
            break;
        default:
            break;
        }
        return QObject::eventFilter(o, e);
    }
};

// The forms during which the idle lock waits: the keyboard, the log-on screens, the splash.
bool LockWaits() {
    QWidget* active = QApplication::activeWindow();
    if (qobject_cast<TfKeyBoard*>(active) || qobject_cast<TfClerkLogOn*>(active) || qobject_cast<TfFingerPrintForm*>(active))
        return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfSplash*>(w) && w->isVisible()) return true;
    return false;
}

}  // namespace

void TfMain::InstallInputWatch() {
    static TInputWatch* watch = nullptr;
    if (!watch && qApp) {
        watch = new TInputWatch;
        watch->setParent(qApp);
        qApp->installEventFilter(watch);
    }
    GLastInput = TClock::Now();
}

bool TfMain::LogonTimerEnabled() { return LogonTimer->isActive(); }

void TfMain::SetLogonTimerEnabled(bool On) {
    if (On && isVisible()) LogonTimer->start();
    else if (!On) LogonTimer->stop();
}

double TfMain::IdleMinutes() const { return (TClock::Now().Value - GLastInput.Value) * 24 * 60; }

void TfMain::LogonTimerTimer() {
    // Idle time never locks nor suspends a sale on its way to its posting.
    if (!Ini || !Clerk || FIdleBusy || !isVisible() || SaleBusy()) return;
    const double idle = IdleMinutes();
    FIdleBusy = true;
    struct TDone {
        bool& b;
        ~TDone() { b = false; }
    } done{FIdleBusy};
    if ((FIdleLocked || SaleCommands::LogonTimedOut(MainSettings::Money(9).ToDouble(), idle)) && !LockWaits()) {
        // The clerk stays signed on; until the next log-on every rights check asks again.
        // A refused code leaves the lock on: the next tick asks again.
        Clerk->ClerkTrusted = false;
        FIdleLocked = !Clerk->RequireRights(TPermArray{});
        if (!FIdleLocked) GLastInput = TClock::Now();
        return;
    }
    if (SaleCommands::AutoSuspendDue(MainSettings::Int(198), idle, Store && Store->IsTableService(),
                                     PosGlobals ? PosGlobals->SaleID() : std::string()) &&
        QApplication::activeWindow() == this) {
        // The value being typed into a line's cell goes away with the table, taken first as
        // every other way off the screen takes it; one the line refuses keeps the table
        // here, with the sale, until the clerk mends or drops it.
        if (!TakeCellEdit(false)) {
            if (FIdleWaitLogged != FEditRefusal)
                GlobalsBugTrack("Auto suspend of " + (PosGlobals ? PosGlobals->SaleID() : std::string()) + " waits: a cell holds a refused value (" +
                                FEditRefusal + ")");
            FIdleWaitLogged = FEditRefusal;
            return;
        }
        FIdleWaitLogged.clear();
        GLastInput = TClock::Now();
        FPosMain->SuspendResumeButton();
    }
}
