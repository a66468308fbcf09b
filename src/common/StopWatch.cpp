#include "StopWatch.h"

#include <limits>

#include "Clock.h"
#include "Errors.h"

// Through the one clock, so that a held button can be timed by advancing it.
int64_t TStopWatch::Counter() { return TClock::TickMs(); }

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
    int64_t ms = ticks;
    if (ms > std::numeric_limits<int32_t>::max()) throw EOverflow("Stopwatch elapsed time out of range");
    return static_cast<int32_t>(ms);
}
