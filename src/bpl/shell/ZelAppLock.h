#pragma once
// The input lock: lets the main thread keep the screen painting while it waits (for the
// store server, a table operation, the item-cache refresh) while keyboard, mouse, timer
// and system-command input is dropped, so the operator cannot start a second action in
// the middle of the first. The screens supply the implementation; without screens the
// lock runs the tasks queued for the main thread.
#include <functional>
#include <memory>

class TAppLock {
public:
    virtual ~TAppLock() = default;
    // Handles what is waiting for the main thread under the filter; a call made from
    // inside this lock's running pump returns at once.
    virtual void ProcessMessages() = 0;
    // Lifts the filter while this lock's pump runs (a modal box shown from within a
    // wait gets its input); nothing otherwise.
    virtual void RestoreHandler() = 0;
    // 0 when idle.
    virtual int NestingCount() const = 0;
};

// The lock without screens: its pump runs MainThread::Pump().
class TPlainAppLock : public TAppLock {
public:
    void ProcessMessages() override;
    void RestoreHandler() override {}
    int NestingCount() const override { return FNesting; }

private:
    int FNesting = 0;
};

using TAppLockFactory = std::function<std::unique_ptr<TAppLock>()>;
// The screens install their implementation at start-up; it replaces both process-wide
// locks. An empty factory goes back to TPlainAppLock.
void SetAppLockFactory(TAppLockFactory factory);

// The process-wide locks (main thread only).
TAppLock& AppLock();
TAppLock& SecondAppLock();
