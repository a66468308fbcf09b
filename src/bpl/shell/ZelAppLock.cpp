/*
 * Keeps two process-wide locks, each made on first use by the installed factory, or as a
 * TPlainAppLock when there is none. SetAppLockFactory replaces both objects at once, so a
 * reference taken earlier from AppLock or SecondAppLock must not be used afterwards.
 */
#include "ZelAppLock.h"

#include "common/MainThread.h"

void TPlainAppLock::ProcessMessages() {
    if (++FNesting > 1) {
        --FNesting;
        return;
    }
    // The destructor lowers the count even if Pump throws; otherwise later calls would return
    // without pumping.
    struct TUnwind {
        int& n;
        ~TUnwind() { --n; }
    } unwind{FNesting};
    MainThread::Pump();
}

namespace {
struct TLocks {
    TAppLockFactory factory;
    std::unique_ptr<TAppLock> first;
    std::unique_ptr<TAppLock> second;
};

TLocks& Locks() {
    static TLocks locks;
    return locks;
}

std::unique_ptr<TAppLock> MakeLock() {
    if (Locks().factory) return Locks().factory();
    return std::make_unique<TPlainAppLock>();
}
} // namespace

void SetAppLockFactory(TAppLockFactory factory) {
    Locks().factory = std::move(factory);
    Locks().first = MakeLock();
    Locks().second = MakeLock();
}

TAppLock& AppLock() {
    if (!Locks().first) Locks().first = MakeLock();
    return *Locks().first;
}

TAppLock& SecondAppLock() {
    if (!Locks().second) Locks().second = MakeLock();
    return *Locks().second;
}
