/*
 * Takes a weight from the scale over a driver that is already open, repainting the screen through
 * Breathe between steps. ScaleReading hands back the result of one attempt as it came, while
 * ReadWeight repeats the attempt until a weight above 0 arrives or the operator leaves the error
 * box another way.
 */
#include "ui/print/Scales.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <thread>

#include "bpl/print/ZelCommDrv.h"
#include "bpl/print/ZelScales.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/services/AnsiText.h"

namespace {
// A pause in which the screen keeps painting.
void Breathe(int Ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Ms) {
        // User input is held back here, so a click can't start another action in the middle of a
        // reading.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
}  // namespace

double ScaleReading(TZELCommDriver* Driver, int Protocol) {
    if (!Driver || !Driver->IsOpen()) return -4;
    return scales::Reading(*Driver, Protocol, Breathe);
}

double ReadWeight(TZELCommDriver* Driver, int Protocol, QWidget* Screen) {
    if (!Driver || !Driver->IsOpen()) return 0;
    if (Screen) Screen->setEnabled(false);
    // Enabled again whatever the outcome.
    struct TEnable {
        QWidget* W;
        ~TEnable() {
            if (W) W->setEnabled(true);
        }
    } enable{Screen};
    for (;;) {
        const double weight = scales::Reading(*Driver, Protocol, Breathe);
        // A reading of exactly 0 goes to the error box too, like the negative codes.
        if (weight > 0) return weight;
        if (PosGlobals) PosGlobals->BadBeep();
        QApplication::processEvents();
        const int choice = GetMsgBox()->ShowOptions3(AnsiToQ(scales::ResultText(static_cast<int>(weight))),
                                                     QStringLiteral("Scale Error"), QStringLiteral("Try Again"),
                                                     QStringLiteral("Manual Entry"), QStringLiteral("Cancel"));
        if (choice == mrYes) continue;
        return choice == mrNo ? 0 : -1;
    }
}
