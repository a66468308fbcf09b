#include "ui/shell/PosApplication.h"

#include <QEvent>
#include <QTimer>
#include <exception>

#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "ui/services/FailureText.h"
#include "ui/services/PasteGuard.h"

namespace {
int gCaught = 0;
}

TPosApplication::TPosApplication(int& argc, char** argv) : QApplication(argc, argv) {
    installEventFilter(new TPasteGuard(this));
}

int TPosApplication::Caught() { return gCaught; }

bool TPosApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const EAbort&) {
        // declined by the operator: nothing to tell
    } catch (const std::exception& e) {
        // the engine's text goes to the log, the person reads plain words
        Report(FailureText(e, "That", "done"), Receiver, Event);
    } catch (...) {
        Report("Unknown failure", Receiver, Event);
    }
    return true;
}

void TPosApplication::Report(const std::string& What, QObject* Receiver, QEvent* Event) {
    ++gCaught;
    std::string where = Receiver ? Receiver->metaObject()->className() : "?";
    if (Receiver && !Receiver->objectName().isEmpty()) where += " " + Receiver->objectName().toStdString();
    GlobalsBugTrack("Unhandled failure in " + where + " (event " + std::to_string(int(Event ? Event->type() : 0)) +
                    "): " + What);
    // The box comes once the event is done: a failing paint or a timer must not show a box
    // from inside itself, and failures that follow while one shows are added to it.
    if (!FPending.empty()) FPending += "\r\n";
    FPending += What;
    if (!FShowing) QTimer::singleShot(0, this, [this] { ShowQueued(); });
    FShowing = true;
}

void TPosApplication::ShowQueued() {
    const std::string text = std::move(FPending);
    FPending.clear();
    try {
        if (PosGlobals) PosGlobals->MessageOk(text, "Error");
        else PlainDialogs().Error(text, "Error");
    } catch (const std::exception& e) {
        GlobalsBugTrack(std::string("The error box could not be shown: ") + e.what());
    }
    FShowing = false;
    if (!FPending.empty()) {
        FShowing = true;
        QTimer::singleShot(0, this, [this] { ShowQueued(); });
    }
}
