/*
 * Keeps the screen alive during a long wait while throwing the operator's input away.
 * ProcessMessages installs the lock as an application-wide event filter, lets Qt dispatch what is
 * pending, runs the main-thread work and takes the filter off again. In between, eventFilter drops
 * the input kinds unless a message box is active. DropQueuedInput uses the same list of kinds, but
 * for one window and a single pass.
 */
#include "AppLockQt.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>
#include <cstring>

#include "common/MainThread.h"

bool TAppLockQt::IsFilteredInput(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    // Timers count as input here, so that their handlers cannot start work in the middle of a
    // wait.
    case QEvent::Timer:
        return true;
    case QEvent::Close:
        // the window system's close (Alt+F4, the frame's button); the program's own
        // close() calls still go through
        return event->spontaneous();
    default:
        return false;
    }
}

bool TAppLockQt::MessageBoxIsActive() {
    // The modal window is asked first, because a box that is up need not be the active window.
    QWidget* active = QApplication::activeModalWidget();
    if (!active) active = QApplication::activeWindow();
    if (!active) return false;
    // inherits() also accepts classes derived from the named one, while the strcmp accepts that
    // one class name alone.
    return qobject_cast<QMessageBox*>(active) || active->inherits("TMyMsgBox") ||
           std::strcmp(active->metaObject()->className(), "TfMsgBox") == 0;
}

bool TAppLockQt::eventFilter(QObject* watched, QEvent* event) {
    if (IsFilteredInput(event) && !MessageBoxIsActive()) return true; // dropped, never dispatched
    return QObject::eventFilter(watched, event);
}

void TAppLockQt::Uninstall() {
    // May run twice for one pump, from RestoreHandler and again at its end; the flag makes the
    // second call do nothing. qApp is null once the application object is gone.
    if (FInstalled && qApp) qApp->removeEventFilter(this);
    FInstalled = false;
}

void TAppLockQt::ProcessMessages() {
    // The outer pump counts 1; a call from one of its handlers reaches 2, goes back to 1 and
    // returns at once.
    if (++FNesting > 1) {
        --FNesting; // called from a handler run by this pump: nested waits do not pump
        return;
    }
    // Its destructor removes the filter and lowers the count on every way out, the early return
    // below and an exception included.
    struct TUnwind {
        TAppLockQt& l;
        ~TUnwind() {
            l.Uninstall();
            --l.FNesting;
        }
    } unwind{*this};
    if (!qApp) return;
    qApp->installEventFilter(this);
    FInstalled = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Still under the filter, which comes off only when unwind is destroyed.
    MainThread::Pump();
}

void TAppLockQt::RestoreHandler() {
    // Called during a pump, this lets input through for the rest of it; the nesting count is left
    // to the pump itself.
    if (FNesting > 0) Uninstall();
}

namespace {

// Input for one window only; timers, painting and the other windows go on.
class TWindowInputDrop : public QObject {
public:
    explicit TWindowInputDrop(QWidget* Window) : FWindow(Window) { qApp->installEventFilter(this); }
    ~TWindowInputDrop() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Must come before the shared list, which would drop these two as well.
        if (event->type() == QEvent::Timer || event->type() == QEvent::Close) return false;
        if (!TAppLockQt::IsFilteredInput(event)) return false;
        // Child widgets share the window and match; a dialog opened from it is a window of its own
        // and does not.
        if (auto* w = qobject_cast<QWidget*>(watched)) return w->window() == FWindow;
        // Input also passes through the native window object, which is not a widget and so needs
        // its own test.
        return watched == static_cast<QObject*>(FWindow->windowHandle());
    }

private:
    QWidget* FWindow;
};

} // namespace

void DropQueuedInput(QWidget* Window) {
    if (!qApp || !Window) return;
    // Lives on the stack, so the filter covers exactly the one pass below.
    TWindowInputDrop drop(Window);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void InstallQtAppLock() {
    // Each call of the factory makes a new lock with its own filter state and nesting count.
    SetAppLockFactory([] { return std::make_unique<TAppLockQt>(); });
}
