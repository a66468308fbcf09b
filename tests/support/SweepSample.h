// The points a write-by-write kill or failure sweep runs. Every point of every sweep takes
// too long for each whole run, so the "crash" label runs a sample: some points of each kind
// of write (each file a step writes, the journal, the pending marks), chosen from the
// commit under test, so that over commits every point is run. POS_FULL_SWEEPS=1 runs them
// all; POS_SWEEP_SEED=<text> runs the sample of another commit again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace postest {

// POS_FULL_SWEEPS=1: every point of every sweep.
bool FullSweeps();

// The text the sample is drawn from: POS_SWEEP_SEED, else the commit the source tree
// stands at ("none" outside a git checkout).
std::string SweepSeed();

// The points of a sweep to run, as indexes into Kinds (one entry per point: the kind of
// write it stops at), in order. Every point with FullSweeps(); else PerKind of each kind
// (every one of a kind with fewer), drawn from the seed and the sweep's name. Prints a
// line naming the sweep, the seed and the count, so that a failure can be run again.
std::vector<size_t> SweepSample(const std::string& Sweep, const std::vector<std::string>& Kinds, size_t PerKind = 1);

} // namespace postest
