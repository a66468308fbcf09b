#pragma once
// The auto-repeat of held buttons runs on a timer made through one factory, so tests
// can drive the repeat with a clock they advance by hand instead of waiting.
#include <functional>
#include <memory>

class TRepeatTimer {
public:
    virtual ~TRepeatTimer() = default;
    virtual void Start(int intervalMs) = 0;
    // Changing the interval of a running timer restarts its count from now.
    virtual void SetInterval(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    virtual int Interval() const = 0;

    // Runs on every tick. An exception thrown by it stops the timer.
    std::function<void()> OnTimer;
};

using TRepeatTimerFactory = std::function<std::unique_ptr<TRepeatTimer>()>;

// An empty factory restores the Qt timer.
void SetRepeatTimerFactory(TRepeatTimerFactory factory);
std::unique_ptr<TRepeatTimer> MakeRepeatTimer();
