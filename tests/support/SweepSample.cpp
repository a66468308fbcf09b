/*
 * Picks which points of a sweep to run, repeatably for a given seed. Points are grouped by kind,
 * and each group gets its own random sequence, started from a hash of seed, sweep name and kind.
 * Adding a kind therefore leaves the choice within the others unchanged.
 */
#include "SweepSample.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "TestSupport.h"

namespace postest {

namespace {

// FNV-1a: the same sample from every compiler and library.
uint64_t Hash(const std::string& text, uint64_t h = 14695981039346656037ull) {
    // Passing an earlier result as h continues that hash, which is how SweepSample chains several
    // texts.
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Advances state on each call, so successive calls give successive numbers of one sequence.
uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

bool FullSweeps() {
    const char* all = std::getenv("POS_FULL_SWEEPS");
    return all && std::string(all) == "1";
}

std::string SweepSeed() {
    // A variable set to empty counts as unset.
    if (const char* seed = std::getenv("POS_SWEEP_SEED"); seed && *seed) return seed;
    // Static, so git runs at most once per process.
    static const std::string commit = [] {
        const auto r = RunProgram({"/usr/bin/git", "-C", POS_SOURCE_DIR, "rev-parse", "--verify", "-q", "HEAD"});
        std::string out = r.out.substr(0, r.out.find('\n'));
        // Accepts only a full 40-character commit id; a failed git run or other output gives
        // "none".
        return r.exitCode == 0 && out.size() == 40 ? out : std::string("none");
    }();
    return commit;
}

std::vector<size_t> SweepSample(const std::string& Sweep, const std::vector<std::string>& Kinds, size_t PerKind) {
    std::vector<size_t> chosen;
    if (FullSweeps()) {
        for (size_t i = 0; i < Kinds.size(); ++i) chosen.push_back(i);
        std::printf("sweep %s: all %zu points (POS_FULL_SWEEPS=1)\n", Sweep.c_str(), Kinds.size());
        return chosen;
    }
    std::map<std::string, std::vector<size_t>> byKind;
    for (size_t i = 0; i < Kinds.size(); ++i) byKind[Kinds[i]].push_back(i);
    const std::string seed = SweepSeed();
    std::string list;
    for (auto& [kind, points] : byKind) {
        uint64_t state = Hash(kind, Hash(Sweep, Hash(seed)));
        // the first PerKind of a shuffle
        const size_t take = std::min(PerKind, points.size());
        list += "  " + kind + ":";
        for (size_t k = 0; k < take; ++k) {
            // Swaps a random one of the points not yet taken into place k, so none is chosen
            // twice. With points {2, 5, 9} and k = 0, a remainder of 2 gives j = 2: 9 moves to the
            // front and is chosen.
            const size_t j = k + static_cast<size_t>(SplitMix(state) % (points.size() - k));
            std::swap(points[k], points[j]);
            chosen.push_back(points[k]);
            // Printed counting from 1, while the returned indexes count from 0: index 9 shows as
            // 10.
            list += " " + std::to_string(points[k] + 1);
        }
        list += " of " + std::to_string(points.size()) + "\n";
    }
    // Points were gathered kind by kind; sorting restores sweep order.
    std::sort(chosen.begin(), chosen.end());
    std::printf("sweep %s: %zu of %zu points, %zu kinds of write (POS_SWEEP_SEED=%s; POS_FULL_SWEEPS=1 runs all)\n%s",
                Sweep.c_str(), chosen.size(), Kinds.size(), byKind.size(), seed.c_str(), list.c_str());
    std::fflush(stdout);
    return chosen;
}

} // namespace postest
