#include "StopWatch.h"

#include <chrono>
#include <limits>

#include "Errors.h"

int64_t TStopWatch::Counter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TStopWatch::Clear() {
    FAccumulated = 0;
    FRunning = false;
}

void TStopWatch::Start() {
    FRunning = true;
    FStart = Counter();
}

void TStopWatch::Stop() {
    if (!FRunning) return;
    FAccumulated += Counter() - FStart;
    FRunning = false;
}

int32_t TStopWatch::ElapsedMs() const {
    int64_t ticks = FAccumulated;
    if (FRunning) ticks += Counter() - FStart;
    int64_t ms = ticks / (kFrequency / 1000);
    if (ms > std::numeric_limits<int32_t>::max()) throw EOverflow("Stopwatch elapsed time out of range");
    return static_cast<int32_t>(ms);
}
