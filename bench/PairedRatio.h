#pragma once
// Paired rounds: the operation and its floor run alternately, round after round, so that
// a machine loaded by others slows both sides of each pair alike. Prints min / median /
// max of the per-round ratios and "ratio: N" with the median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

struct TPairedRatio {
    double Min = 0, Median = 0, Max = 0;
    double OursMedian = 0, FloorMedian = 0;   // seconds
};

inline double MedianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double SecondsOf(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The calling thread's CPU time of f: on a shared machine a side of a few milliseconds is
// cut into time slices of other programs, which its wall time counts and its CPU time not.
inline double CpuSecondsOf(const std::function<void()>& f) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double t0 = now();
    f();
    return now() - t0;
}

// At least 7 rounds; the side that goes first alternates from round to round. SetUp, when
// given, runs untimed before each side (a fresh copy of what the side changes). FloorTimes:
// the floor side does that many times the work of ours (a floor too short to time well
// alone), and its times are divided by it. Cpu: each side timed by the thread's CPU time.
inline TPairedRatio PairedRatio(const char* what, const std::function<void()>& ours, const std::function<void()>& floor,
                                int rounds = 7, const std::function<void()>& SetUp = {}, int FloorTimes = 1,
                                bool Cpu = false) {
    rounds = std::max(rounds, 7);
    std::vector<double> ratios, o, f;
    for (int r = 0; r < rounds; ++r) {
        double a, b;
        auto timed = [&SetUp, Cpu](const std::function<void()>& side) {
            if (SetUp) SetUp();
            return Cpu ? CpuSecondsOf(side) : SecondsOf(side);
        };
        if (r % 2 == 0) {
            a = timed(ours);
            b = timed(floor);
        } else {
            b = timed(floor);
            a = timed(ours);
        }
        b /= FloorTimes;
        o.push_back(a);
        f.push_back(b);
        ratios.push_back(a / b);
    }
    TPairedRatio p;
    p.Min = *std::min_element(ratios.begin(), ratios.end());
    p.Max = *std::max_element(ratios.begin(), ratios.end());
    p.Median = MedianOf(ratios);
    p.OursMedian = MedianOf(o);
    p.FloorMedian = MedianOf(f);
    std::printf("%s: %.2f ms against a floor of %.2f ms (medians); paired ratios over %d rounds: min %.2f, median %.2f, "
                "max %.2f\n",
                what, p.OursMedian * 1e3, p.FloorMedian * 1e3, rounds, p.Min, p.Median, p.Max);
    return p;
}
