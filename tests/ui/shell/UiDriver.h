#pragma once
// Drives modal screens from inside their own event loop: a step runs once the widget
// it waits for is shown, so a test can queue the operator's actions before the call
// that opens the modal form.
#include <QApplication>
#include <QTest>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "ScreenTestGuard.h"

namespace uitest {

// Runs step as soon as find() returns a visible widget (polled from the event loop). The
// answer belongs to the running test: it is dropped when the test ends.
inline void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> step) {
    auto shown = std::make_shared<QPointer<QWidget>>();
    WhenReady(
        [find, shown] {
            QWidget* w = find();
            if (!w || !w->isVisible()) return false;
            *shown = w;
            return true;
        },
        [step, shown] {
            if (*shown) step(*shown);
        });
}

// A widget freed before it shows is never touched again.
inline void WhenShown(QWidget* w, std::function<void()> step) {
    QPointer<QWidget> guard(w);
    WhenShown([guard]() -> QWidget* { return guard; }, [step](QWidget*) { step(); });
}

// The modal dialog on top, whatever it is.
inline void WhenModal(std::function<void(QWidget*)> step) {
    WhenShown([] { return QApplication::activeModalWidget(); }, std::move(step));
}

// Processes events until cond holds or a generous limit passes; returns cond(). The limit
// only ends a wait that failed: it is long enough for a machine running two suites at once.
inline bool WaitFor(const std::function<bool()>& cond, int limitMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < limitMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return cond();
}

// Types Text into w key by key, as a keyboard would, characters outside Latin-1 (the
// euro sign) included.
inline void TypeText(QWidget* w, const QString& Text) {
    for (const QChar ch : Text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
}

} // namespace uitest
