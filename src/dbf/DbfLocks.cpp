/*
 * Takes and drops byte-range locks through one fcntl loop; LockTries and LockWithin poll it
 * without blocking and differ in what ends the polling, a number of tries or a time.
 */
#include "DbfLocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "DbfErrors.h"
#include "common/Clock.h"

namespace dbflock {

namespace {
bool Apply(int fd, short type, off_t start, off_t length, bool wait) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;  // required for OFD locks
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno == EINTR) continue;
        // Either code means another open file holds a conflicting lock: an answer for the caller,
        // not a failure.
        if (errno == EAGAIN || errno == EACCES) return false;
        throw EDatabaseError(std::string("Byte-range lock failed: ") + std::strerror(errno));
    }
}
} // namespace

bool Lock(int fd, off_t start, off_t length, bool exclusive, bool wait) {
    return Apply(fd, exclusive ? F_WRLCK : F_RDLCK, start, length, wait);
}

void Unlock(int fd, off_t start, off_t length) { Apply(fd, F_UNLCK, start, length, false); }

bool LockTries(int fd, off_t start, off_t length, int tries, int delayMs) {
    for (int i = 0; i < tries; ++i) {
        if (Lock(fd, start, length)) return true;
        // No pause after the last try: 3 tries at 100 ms pause twice.
        if (i + 1 < tries) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    return false;
}

bool LockWithin(int fd, off_t start, off_t length, int64_t timeoutMs) {
    if (timeoutMs < 0) return Lock(fd, start, length, true, true);
    const int64_t end = TClock::TickMs() + timeoutMs;
    int delay = 1;
    for (;;) {
        if (Lock(fd, start, length)) return true;
        int64_t left = end - TClock::TickMs();
        if (left <= 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(delay, left)));
        // The pause doubles from 1 ms up to 50: 1, 2, 4, 8, 16, 32, 50. The line above cuts it to
        // the time left.
        delay = std::min(delay * 2, 50);
    }
}

} // namespace dbflock
