#pragma once
// One running terminal per folder: an flock-held lock file. The kernel drops the lock
// when the holder ends in any way, so a crashed instance never blocks the next start.
#include <string>

class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Opens (or makes) the lock file and waits up to WaitMs for the exclusive lock.
    // True when this object now holds it; false when another holder kept it, or when
    // the file cannot be opened at all.
    bool Acquire(const std::string& Path, int WaitMs);
    bool Held() const { return FFd >= 0; }
    void Release();

    // The terminal's lock file: "ZEL_Tovrin.lock" in the given folder.
    static std::string FileIn(const std::string& Folder);

private:
    int FFd = -1;
};
