/*
 * Gives the local date and time and a millisecond tick count, with a mutex over the state that can
 * override them. SetFixed freezes Now, while TickMs keeps running on the steady clock plus an
 * offset. Advance moves the fixed time and the ticks together, and UseRealClock drops both
 * overrides.
 */
#include "Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <sys/time.h>

namespace {
std::mutex gMutex;
bool gFixed = false;
TDateTime gNow;
int64_t gTickOffset = 0;
} // namespace

TDateTime TClock::Now() {
    {
        std::lock_guard<std::mutex> l(gMutex);
        if (gFixed) return gNow;
    }
    timeval tv{};
    gettimeofday(&tv, nullptr);
    time_t secs = tv.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    // A leap second can arrive as 60, so it is held at 59.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

int64_t TClock::TickMs() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::lock_guard<std::mutex> l(gMutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + gTickOffset;
}

void TClock::SetFixed(TDateTime now) {
    std::lock_guard<std::mutex> l(gMutex);
    gFixed = true;
    gNow = now;
}

void TClock::Advance(double seconds) {
    std::lock_guard<std::mutex> l(gMutex);
    // The value counts days: 43200 seconds add 0.5 here and 43200000 to the tick offset.
    gNow.Value += seconds / 86400.0;
    gTickOffset += static_cast<int64_t>(seconds * 1000.0);
}

void TClock::UseRealClock() {
    std::lock_guard<std::mutex> l(gMutex);
    gFixed = false;
    gTickOffset = 0;
}

bool TClock::IsFixed() {
    std::lock_guard<std::mutex> l(gMutex);
    return gFixed;
}
