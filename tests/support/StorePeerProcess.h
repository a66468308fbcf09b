#pragma once
// Runs a server program (the store-server peer storepeer, the frequent-shopper server
// fsserver) on free loopback ports for a test, and stops it again. Kill() and Restart()
// play a server that dies and comes back.
#include <string>
#include <sys/types.h>
#include <vector>

namespace postest {

class TServerProcess {
public:
    // Starts the program on a free port pair with its state in folder; extra arguments
    // (--delay-ms ...) go on its command line. Waits for its "ready" line.
    TServerProcess(std::string program, const std::string& folder, std::vector<std::string> extra = {});
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    int Port() const { return FPort; }           // pushed lines; exchanges on Port() + 1
    void Kill();                                 // SIGKILL, as a crash
    void Restart();                              // again on the same ports and folder
    bool Running() const { return FPid > 0; }
    pid_t Pid() const { return FPid; }
    std::string LogFile() const { return FFolder + "/requests.log"; }

private:
    void Start(int tries);
    std::string FProgram;
    std::string FFolder;
    std::vector<std::string> FExtra;
    int FPort = 0;
    pid_t FPid = -1;
};

// storepeer, the store-server peer.
class TStorePeerProcess : public TServerProcess {
public:
    explicit TStorePeerProcess(const std::string& folder, std::vector<std::string> extra = {})
        : TServerProcess("storepeer", folder, std::move(extra)) {}
};

// fsserver, the frequent-shopper server, on a folder written by mkstore --fsserver.
class TFsServerProcess : public TServerProcess {
public:
    explicit TFsServerProcess(const std::string& folder, std::vector<std::string> extra = {})
        : TServerProcess("fsserver", folder, std::move(extra)) {}
};

} // namespace postest
