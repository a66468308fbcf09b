#pragma once
// Runs the store-server peer (storepeer) on free loopback ports for a test, and stops
// it again. Kill() and Restart() play a store server that dies and comes back.
#include <string>
#include <sys/types.h>
#include <vector>

namespace postest {

class TStorePeerProcess {
public:
    // Starts storepeer on a free port pair with its state in folder; extra arguments
    // (--delay-ms ...) go on its command line. Waits for its "ready" line.
    explicit TStorePeerProcess(const std::string& folder, std::vector<std::string> extra = {});
    ~TStorePeerProcess();
    TStorePeerProcess(const TStorePeerProcess&) = delete;
    TStorePeerProcess& operator=(const TStorePeerProcess&) = delete;

    int Port() const { return FPort; }           // pushed lines; exchanges on Port() + 1
    void Kill();                                 // SIGKILL, as a crash
    void Restart();                              // again on the same ports and folder
    bool Running() const { return FPid > 0; }
    std::string LogFile() const { return FFolder + "/requests.log"; }

private:
    void Start(int tries);
    std::string FFolder;
    std::vector<std::string> FExtra;
    int FPort = 0;
    pid_t FPid = -1;
};

} // namespace postest
