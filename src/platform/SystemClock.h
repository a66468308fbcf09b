#pragma once
// Setting the system clock. Only a process with the right to (CAP_SYS_TIME) may; the
// others get false and the reason, and the caller logs it.
#include <ctime>
#include <string>

namespace platform {

// Sets the wall clock to the given Unix time (seconds since 1970 in UTC). False with
// the system's reason in why when the process may not or the call fails.
bool SetSystemClock(std::time_t unixSeconds, std::string& why);

// The Unix time of a local date and time (the terminal's time zone); -1 when it does
// not exist.
std::time_t LocalToUnix(int year, int month, int day, int hour, int minute, int second);

} // namespace platform
