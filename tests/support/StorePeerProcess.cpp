/*
 * Spawns a server with its stdout on a pipe and counts it as started once it has printed its ready
 * line. FPid is positive only while a started child has not been reaped, and Kill(), Running() and
 * the destructor rely on that. The constructor may change ports between attempts; Restart() keeps
 * FPort, so clients can reconnect to the same address.
 */
#include "StorePeerProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"

extern char** environ;

namespace postest {

TServerProcess::TServerProcess(std::string program, const std::string& folder, std::vector<std::string> extra)
    : FProgram(std::move(program)), FFolder(folder), FExtra(std::move(extra)) {
    // another program may take one of the two ports between the choice and the start
    for (int attempt = 0;; ++attempt) {
        FPort = FreeLoopbackPort();
        try {
            // The first four ports get one try each, since a new port is the quicker way out; the
            // fifth gets 50 tries, and its failure reaches the caller.
            Start(attempt < 4 ? 1 : 50);
            return;
        } catch (const std::runtime_error&) {
            if (attempt >= 4) throw;
        }
    }
}

TServerProcess::~TServerProcess() {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
}

void TServerProcess::Start(int tries) {
    std::vector<std::string> argv{ProgramPath(FProgram), "--port", std::to_string(FPort), "--dir", FFolder,
                                  "--log", LogFile()};
    argv.insert(argv.end(), FExtra.begin(), FExtra.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    // the ports may still be held a moment after a kill; retry briefly
    for (int attempt = 0; attempt < tries; ++attempt) {
        pid_t pid = -1;
        // A program that cannot be spawned will not improve with retries; FPid stays unset and the
        // check at the end throws.
        if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) break;
        std::string got;
        char c;
        // The 10 s limit applies to each byte awaited, not to the whole start.
        pollfd p{out[0], POLLIN, 0};
        while (got.find("ready\n") == std::string::npos && poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1) got += c;
        if (got.find("ready\n") != std::string::npos) {
            FPid = pid;
            break;
        }
        // No ready line came: the child is killed and reaped before the next try, so it cannot
        // keep the ports from its successor.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    posix_spawn_file_actions_destroy(&fa);
    close(out[0]);
    close(out[1]);
    if (FPid <= 0) throw std::runtime_error(FProgram + " did not start");
}

void TServerProcess::Kill() {
    if (FPid <= 0) return;
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
    FPid = -1;
}

void TServerProcess::Restart() {
    // Also resets FPid to -1, which Start() needs: its final check would take an old pid for a
    // successful start.
    Kill();
    Start(50);
}

} // namespace postest
