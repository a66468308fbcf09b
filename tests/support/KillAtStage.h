// A child process killed when a posting reaches a named stage ("begin:tTracker",
// "write:tPosHead"): what the next start must complete.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "bpl/posting/ZelPostJournal.h"

namespace postest {

// The exit code of a child killed at its stage.
constexpr int kKilledAtStage = 9;

// Runs Work in a forked child that exits with kKilledAtStage when a posting reaches Stage.
// Returns the child's exit code: 0 when Work ran through (or threw) without reaching it.
inline int RunKilledAtStage(const std::string& Stage, const std::function<void()>& Work) {
    const pid_t pid = fork();
    if (pid == 0) {
        PostingStageHook = [Stage](const std::string& At) {
            if (At == Stage) _exit(kKilledAtStage);
        };
        try {
            Work();
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace postest
