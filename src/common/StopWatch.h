#pragma once
// A millisecond stopwatch on TClock's steady tick; the sales screen tells a short press on a menu button
// from a long one with it. One thread uses an instance; it is not locked.
#include <cstdint>

class TStopWatch {
public:
    void Clear();
    // Starts a new interval; a call while running restarts it without adding the time so far.
    void Start();
    // Adds the running interval; nothing while stopped.
    void Stop();
    // Accumulated milliseconds, plus the running interval; EOverflow beyond 32 bits.
    int32_t ElapsedMs() const;
    bool Running() const { return FRunning; }

private:
    static int64_t Counter();

    int64_t FAccumulated = 0;
    int64_t FStart = 0;
    bool FRunning = false;
};
