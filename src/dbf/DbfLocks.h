#pragma once
// Byte-range locks of the Clipper protocol, taken as open-file-description locks
// (F_OFD_SETLK): they belong to one open file, not to the process, so closing another
// descriptor of the same file never drops them, and two opens of one file inside the
// process exclude each other exactly as two stations do.
#include <sys/types.h>

#include <cstdint>

namespace dbflock {

// Offsets of the Clipper lock protocol (.dbf and .ntx).
inline constexpr off_t kHeader = 1000000000;            // header / append lock, length 1
inline constexpr off_t kRecordBase = 1000000000;        // record r at kRecordBase + r, length 1
inline constexpr off_t kTableStart = 1000000001;        // FLOCK, length kTableLength
inline constexpr off_t kTableLength = 1000000000;
inline constexpr off_t kIndex = 1000000000;              // .ntx read / write lock, length 1
// Our own share marker, clear of every Clipper range: shared opens hold it for reading,
// an exclusive open for writing.
inline constexpr off_t kShare = 4000000000LL;

// One attempt (wait = false) or a blocking wait. True when granted; false when another
// open file holds a conflicting lock. Other failures raise EDatabaseError.
bool Lock(int fd, off_t start, off_t length, bool exclusive = true, bool wait = false);
void Unlock(int fd, off_t start, off_t length);

// Tries every delayMs until granted or tries are used up.
bool LockTries(int fd, off_t start, off_t length, int tries, int delayMs);
// Tries until granted or timeoutMs passed (timeoutMs < 0: no limit).
bool LockWithin(int fd, off_t start, off_t length, int64_t timeoutMs);

} // namespace dbflock
