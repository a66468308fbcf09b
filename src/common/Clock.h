#pragma once
// The one clock of the program. Everything that depends on the date or time of day
// (end of day, happy hours, time slots, idle log-off, change stamps) asks TClock, so
// tests can set the time instead of waiting for it.
#include <chrono>
#include <cstdint>
#include <functional>

#include "DateTime.h"

class TClock {
public:
    // Local wall-clock date and time.
    static TDateTime Now();
    static TDateTime Today() { return DateOf(Now()); }
    // Milliseconds of a monotonic clock, for time-outs and stopwatches.
    static int64_t TickMs();

    // Tests: a fixed time (advanced by hand), or back to the real clock.
    static void SetFixed(TDateTime now);
    static void Advance(double seconds);
    static void UseRealClock();
    static bool IsFixed();
};
