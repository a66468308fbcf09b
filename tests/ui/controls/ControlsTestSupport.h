#pragma once
// Helpers of the control tests: a hand-driven clock for the repeat timers, mouse and
// key events, and acting on a modal box once it is up.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ScreenTestGuard.h"
#include "ui/controls/RepeatTimer.h"

namespace ctltest {

// Repeat timers that tick only when the test advances the clock.
class TManualTimers {
public:
    class TTimer final : public TRepeatTimer {
    public:
        explicit TTimer(TManualTimers* owner) : FOwner(owner) { owner->FTimers.push_back(this); }
        ~TTimer() override {
            if (!FOwner) return;
            auto& v = FOwner->FTimers;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
        void Start(int ms) override {
            if (!FOwner) return;  // the clock is gone
            FActive = true;
            FInterval = ms;
            FDue = FOwner->FNow + ms;
        }
        void SetInterval(int ms) override {
            FInterval = ms;
            if (FActive && FOwner) FDue = FOwner->FNow + ms;
        }
        void Stop() override { FActive = false; }
        bool Active() const override { return FActive; }
        int Interval() const override { return FInterval; }

        TManualTimers* FOwner;
        bool FActive = false;
        int FInterval = 0;
        int64_t FDue = 0;
    };

    TManualTimers() {
        SetRepeatTimerFactory([this] { return std::unique_ptr<TRepeatTimer>(new TTimer(this)); });
    }
    // Timers may outlive the clock (a button made before it); they go quiet then.
    ~TManualTimers() {
        SetRepeatTimerFactory({});
        for (TTimer* t : FTimers) {
            t->FOwner = nullptr;
            t->FActive = false;
        }
    }

    int64_t Now() const { return FNow; }

    // Moves the clock on, firing every tick that falls due on the way, in order.
    void Advance(int ms) {
        const int64_t target = FNow + ms;
        for (;;) {
            TTimer* next = nullptr;
            for (TTimer* t : FTimers)
                if (t->FActive && t->FDue <= target && (!next || t->FDue < next->FDue)) next = t;
            if (!next) break;
            FNow = next->FDue;
            next->FDue = FNow + next->FInterval;
            if (next->OnTimer) next->OnTimer();
        }
        FNow = target;
    }

private:
    int64_t FNow = 0;
    std::vector<TTimer*> FTimers;
};

inline void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove       ? Qt::MouseButtons(Qt::LeftButton)
                                                                    : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
    Mouse(w, QEvent::MouseButtonPress, pos, b);
}
inline void Release(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
    Mouse(w, QEvent::MouseButtonRelease, pos, b);
}
inline void Move(QWidget* w, QPoint pos) { Mouse(w, QEvent::MouseMove, pos); }

inline void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &up);
}

// Runs act from the event loop once ready() holds (the box is up and waiting); dropped
// when the test ends.
inline void When(std::function<bool()> ready, std::function<void()> act) {
    uitest::WhenReady(std::move(ready), std::move(act), 2);
}

inline void WhenVisible(QWidget* w, std::function<void()> act) {
    QPointer<QWidget> guard(w);
    When([guard] { return guard && guard->isVisible(); }, std::move(act));
}

inline QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline int CountColour(const QImage& img, QColor c, const QRect& area = {}) {
    const QRect r = area.isNull() ? img.rect() : area.intersected(img.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (QColor(img.pixel(x, y)).rgb() == c.rgb()) ++n;
    return n;
}

} // namespace ctltest
