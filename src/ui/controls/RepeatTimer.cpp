/*
 * Supplies held buttons with a repeat timer, either from an installed factory or built on QTimer.
 * A factory set later affects just the timers made after that, since a timer already handed out is
 * not replaced.
 */
#include "ui/controls/RepeatTimer.h"

#include <QTimer>
#include <QtGlobal>
#include <exception>

namespace {

class TQtRepeatTimer final : public TRepeatTimer {
public:
    TQtRepeatTimer() {
        // OnTimer is read at each timeout, so it may be set or replaced after construction.
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (!OnTimer) return;
            try {
                OnTimer();
            } catch (const std::exception& e) {
                // The repeat stops; the error must not unwind through the event loop.
                FTimer.stop();
                qWarning("repeated press failed: %s", e.what());
            } catch (...) {
                FTimer.stop();
                qWarning("repeated press failed");
            }
        });
    }
    void Start(int intervalMs) override { FTimer.start(intervalMs); }
    void SetInterval(int intervalMs) override { FTimer.setInterval(intervalMs); }
    void Stop() override { FTimer.stop(); }
    bool Active() const override { return FTimer.isActive(); }
    int Interval() const override { return FTimer.interval(); }

private:
    QTimer FTimer;
};

TRepeatTimerFactory& Factory() {
    // A function-local static is built on first use, so a factory can be set even from another
    // file's static initialiser.
    static TRepeatTimerFactory factory;
    return factory;
}

} // namespace

void SetRepeatTimerFactory(TRepeatTimerFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TRepeatTimer> MakeRepeatTimer() {
    if (Factory()) return Factory()();
    return std::make_unique<TQtRepeatTimer>();
}
