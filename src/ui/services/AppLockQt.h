#pragma once
// The input lock on Qt: while its pump runs, an application event filter drops
// keyboard, mouse, touch, timer and window-close input, so the screen keeps painting
// during a long wait but the operator cannot start a second action. A message box
// that is the active window still gets its input.
#include <QObject>

#include "bpl/shell/ZelAppLock.h"

class QEvent;
class QWidget;

class TAppLockQt : public QObject, public TAppLock {
    Q_OBJECT
public:
    void ProcessMessages() override;
    void RestoreHandler() override;
    int NestingCount() const override { return FNesting; }

    // True for the events a wait drops.
    static bool IsFilteredInput(const QEvent* event);
    // True when the active window is one of the program's message boxes.
    static bool MessageBoxIsActive();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // FilterMessage

private:
    void Uninstall();
    int FNesting = 0;
    bool FInstalled = false;
};

// Drops the keys, taps and clicks already queued for Window (and its children) and lets
// everything else run: what reached a screen while it could not take it is not replayed
// into whatever comes next.
void DropQueuedInput(QWidget* Window);

// Makes both process-wide locks (AppLock, SecondAppLock) Qt locks; called at start-up.
void InstallQtAppLock();
