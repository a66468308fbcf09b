#pragma once
// A private cupsd in a folder of its own, on a free loopback port, with a raw queue whose
// backend appends each job to a file: the print server of the CUPS printer tests.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace postest {

// A private cupsd in a folder of its own, on a free loopback port, with the raw queue
// POSRAW whose backend appends each job to Sink.
class TCupsServer {
public:
    explicit TCupsServer(const std::string& folder) : FFolder(folder) {
        namespace fs = std::filesystem;
        for (const char* d : {"spool", "cache", "state", "log", "tmp", "bin/backend"}) fs::create_directories(folder + "/" + d);
        fs::permissions(folder, fs::perms::all, fs::perm_options::add);   // the backend runs as lp
        fs::permissions(folder + "/tmp", fs::perms::all, fs::perm_options::add);
        for (const auto& e : fs::directory_iterator("/usr/lib/cups"))
            if (e.path().filename() != "backend") fs::create_symlink(e.path(), folder + "/bin/" + e.path().filename().string());
        Sink = folder + "/sink.bin";
        Port = FreeLoopbackPort();
        WriteFile(folder + "/bin/backend/tofile",
                           "#!/bin/sh\n"
                           "[ $# -eq 0 ] && { echo 'direct tofile \"Unknown\" \"File sink\"'; exit 0; }\n"
                           "out=\"${DEVICE_URI#tofile:}\"\n"
                           "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n");
        ::chmod((folder + "/bin/backend/tofile").c_str(), 0700);
        WriteFile(folder + "/cupsd.conf",
                           "Listen 127.0.0.1:" + std::to_string(Port) +
                               "\nBrowsing No\nWebInterface No\nDefaultAuthType None\nLogLevel warn\n"
                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
        WriteFile(folder + "/cups-files.conf",
                           "ServerRoot " + folder + "\nRequestRoot " + folder + "/spool\nCacheDir " + folder +
                               "/cache\nStateDir " + folder + "/state\nTempDir " + folder + "/tmp\nAccessLog " + folder +
                               "/log/access_log\nErrorLog " + folder + "/log/error_log\nPageLog " + folder +
                               "/log/page_log\nServerBin " + folder + "/bin\nDataDir /usr/share/cups\n");
        FPid = SpawnProgram({"/usr/sbin/cupsd", "-f", "-c", folder + "/cupsd.conf", "-s", folder + "/cups-files.conf"}, {},
                            kDropOutput);
        Server = "127.0.0.1:" + std::to_string(Port);
        // Ready once the queue is made and says it accepts jobs; a busy machine may take
        // many seconds to start cupsd.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool made = false;
        while (!Ready && std::chrono::steady_clock::now() < until) {
            if (!made) {
                const auto r = RunProgram({"/usr/sbin/lpadmin", "-h", Server, "-p", "POSRAW", "-E", "-v", "tofile:" + Sink});
                made = r.exitCode == 0;
                if (!made) FLastError = "waiting for lpadmin (" + std::to_string(r.exitCode) + "): " + r.out;
            }
            if (made) {
                const auto r = RunProgram({"/usr/bin/lpstat", "-h", Server, "-a", "POSRAW"});
                Ready = r.exitCode == 0 && r.out.find("accepting requests") != std::string::npos;
                if (!Ready) FLastError = "waiting for the queue to accept (lpstat -a): " + r.out;
            }
            if (!Ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~TCupsServer() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);   // the one child this object started
            ::waitpid(FPid, nullptr, 0);
        }
    }
    std::string Bytes() const {
        return std::filesystem::exists(Sink) ? ReadFile(Sink) : std::string();
    }
    std::string Log() const {
        const std::string f = FFolder + "/log/error_log";
        return FLastError + (std::filesystem::exists(f) ? ReadFile(f) : std::string("(no error log)"));
    }
    std::string Server, Sink;
    int Port = 0;
    bool Ready = false;

private:
    std::string FFolder, FLastError;
    pid_t FPid = -1;
};

} // namespace postest
