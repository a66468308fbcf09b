// The NTX page reader on arbitrary index files: opened as an order of a table, walked
// both ways, sought, checked, then changed by inserts and removes. Every input must end
// in a result or a clean exception, never a crash, a hang or a sanitizer report.
#include <cstdint>
#include <string>

#include "FuzzFields.h"
#include "FuzzSupport.h"
#include "dbf/NtxOrder.h"

namespace {

void Exercise(TNtxIndex& ix, const uint8_t* data, size_t size) {
    const int kSteps = 3000;
    int n = 0;
    for (bool ok = ix.First(); ok && n < kSteps; ok = ix.Next()) ++n;
    n = 0;
    for (bool ok = ix.Last(); ok && n < kSteps; ok = ix.Prev()) ++n;
    // keys to seek and add: pieces of the input itself
    const size_t kl = size_t(ix.KeyLength());
    for (size_t i = 0; i < 4 && size > 0; ++i) {
        const size_t at = (size_t(data[i % size]) * 131 + i * 17) % size;
        std::string key(reinterpret_cast<const char*>(data) + at, std::min(kl, size - at));
        ix.Seek(key, i & 1, i & 2);
        ix.Seek(key.substr(0, key.size() / 2), true, false);
    }
    ix.Check();
    (void)ix.FreePages();
    for (uint32_t i = 0; i < 64; ++i) {
        const size_t at = (i * 37) % (size ? size : 1);
        std::string key(reinterpret_cast<const char*>(data) + at, std::min(kl, size - at));
        ix.Insert(key, 1 + i);
        if (i % 3 == 0) ix.Remove(key, 1 + i);
    }
    (void)ix.Count();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::ScratchDir() + "/I.NTX";
    fuzzsupport::WriteFile(path, data, size);
    try {
        auto order = TNtxOrder::Open(path, fuzzsupport::Fields(), false, false);
        Exercise(order->Index(), data, size);
    } catch (const EPosError&) {
        // the key expression may not suit the fields: the bare index still must not crash
        try {
            fuzzsupport::WriteFile(path, data, size);
            auto ix = TNtxIndex::Open(path, false, false);
            Exercise(*ix, data, size);
        } catch (const EPosError&) {
        }
    }
    return 0;
}
