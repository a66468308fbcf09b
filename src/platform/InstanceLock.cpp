/*
 * Holds an exclusive flock on a file for as long as the object keeps its descriptor open; Release
 * unlocks the file but leaves it on disk.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/Clock.h"
#include "common/FileNames.h"

TInstanceLock::~TInstanceLock() { Release(); }

std::string TInstanceLock::FileIn(const std::string& Folder) { return JoinPath(Folder, "ZEL_Tovrin.lock"); }

bool TInstanceLock::Acquire(const std::string& Path, int WaitMs) {
    // Whatever this object held is given up first, even if the new lock is then not obtained.
    Release();
    // Close-on-exec: a program started from here must not inherit the lock and keep it
    // after this process has gone.
    int fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const int64_t deadline = TClock::TickMs() + WaitMs;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            FFd = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        // Checked after the attempt, so a WaitMs of 0 still tries once.
        if (TClock::TickMs() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return false;
}

void TInstanceLock::Release() {
    if (FFd < 0) return;
    ::flock(FFd, LOCK_UN);
    ::close(FFd);
    FFd = -1;
}
