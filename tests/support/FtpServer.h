#pragma once
// A local FTP server for the export tests: pyftpdlib on a free loopback port.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace postest {

inline const char* const kDyingServer = R"py(
import os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, DTPHandler
from pyftpdlib.servers import FTPServer
port, root, limit = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
class Dtp(DTPHandler):
    ac_in_buffer_size = 4096
    def handle_read(self):
        DTPHandler.handle_read(self)
        if self.receive and self.tot_bytes_received >= limit:
            self.file_obj.flush()
            os._exit(9)
    handle_read_event = handle_read
auth = DummyAuthorizer()
auth.add_user("user", "s3cret-pw", root, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = auth
handler.dtp_handler = Dtp
FTPServer(("127.0.0.1", port), handler).serve_forever()
)py";

// pyftpdlib serving Root as USER / PASS on a free loopback port; read-only unless
// Writable. With DieAfter, the server ends itself (as a kill would) once an upload has
// brought it that many bytes, which it keeps.
class TFtpServer {
public:
    explicit TFtpServer(const std::string& Root, bool Writable = true, long DieAfter = 0) {
        Port = postest::FreeLoopbackPort();
        const std::string port = std::to_string(Port);
        std::vector<std::string> args = {"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", port,
                                         "-u", "user", "-P", "s3cret-pw", "-d", Root};
        if (Writable) args.push_back("-w");
        if (DieAfter > 0)
            args = {"/usr/bin/python3", "-c", kDyingServer, port, Root, std::to_string(DieAfter)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn(&FPid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        for (int i = 0; i < 200; ++i) {   // up to 10 s for the server to listen
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(Port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(s);
            if (up) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~TFtpServer() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(Port); }
    int Port = 0;

private:
    pid_t FPid = -1;
};

} // namespace postest
