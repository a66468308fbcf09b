#pragma once
// The syncs an operation makes, counted while it runs: a floor that must reach the disk as
// often as the operation does makes as many. Include in one unit of a benchmark only.
#include <dlfcn.h>

inline bool gCountingSyncs = false;
inline int gSyncs = 0;

extern "C" int fsync(int Fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    if (gCountingSyncs) ++gSyncs;
    return real(Fd);
}

extern "C" int fdatasync(int Fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    if (gCountingSyncs) ++gSyncs;
    return real(Fd);
}
