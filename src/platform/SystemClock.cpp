/*
 * Sets the system's real-time clock and converts local dates to Unix time.
 */
#include "platform/SystemClock.h"

#include <cerrno>
#include <cstring>

namespace platform {

bool SetSystemClock(std::time_t unixSeconds, std::string& why) {
    timespec ts{};
    ts.tv_sec = unixSeconds;
    if (clock_settime(CLOCK_REALTIME, &ts) == 0) {
        why.clear();
        return true;
    }
    // Saved at once, as later calls may change errno.
    int e = errno;
    why = e == EPERM ? "the program may not set the system clock (it needs the CAP_SYS_TIME right)"
                     : std::string(std::strerror(e));
    return false;
}

std::time_t LocalToUnix(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Lets mktime work out summer time itself.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace platform
