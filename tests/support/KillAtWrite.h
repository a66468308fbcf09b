// A child process killed before its n-th table write: the crash-point sweeps run the same
// work once whole to count its writes, then once per write point.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <string>

#include "dbf/DbfWriteHook.h"

namespace postest {

// The exit code of a child killed at its write point.
constexpr int kKilledAtWrite = 3;

// Runs Work in a forked child. Arm, called by Work once its set-up is done, starts counting
// the child's table writes; the child exits with kKilledAtWrite before write KillAt (0:
// never). Returns the child's exit code: Work's result when it ran through, 5 when it threw.
// Writes gets the number of writes counted.
inline int RunKilledAtWrite(long KillAt, const std::function<int(const std::function<void()>& Arm)>& Work,
                            long* Writes = nullptr) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        long n = 0;
        int rc = 0;
        try {
            rc = Work([&] {
                DbfWriteHook = [&](const std::string&, TDbfWriteKind kind) {
                    if (kind == TDbfWriteKind::Write && ++n == KillAt) _exit(kKilledAtWrite);
                };
            });
            DbfWriteHook = nullptr;
        } catch (...) {
            rc = 5;
        }
        if (write(out[1], &n, sizeof n) != sizeof n) rc = 6;
        _exit(rc);
    }
    close(out[1]);
    long n = 0;
    if (read(out[0], &n, sizeof n) == sizeof n && Writes) *Writes = n;
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace postest
