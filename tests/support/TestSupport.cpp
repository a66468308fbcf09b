#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace postest {

TTempDir::TTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "postest.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    FPath = tmpl;
}

TTempDir::~TTempDir() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
}

std::string SourceDir() { return POS_SOURCE_DIR; }
std::string BinaryDir() { return POS_BINARY_DIR; }
std::string GalleryDir() {
    const std::string dir = BinaryDir() + "/gallery";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}
std::string TestDataDir() { return POS_TEST_DATA_DIR; }

std::string ProgramPath(const std::string& name) {
    for (const char* sub : {"servers", "tools", "src/app"}) {
        for (const auto& candidate : {fs::path(BinaryDir()) / sub / name / name, fs::path(BinaryDir()) / sub / name}) {
            if (fs::exists(candidate) && fs::is_regular_file(candidate)) return candidate.string();
        }
    }
    throw std::runtime_error("program not built: " + name);
}

namespace {
bool Bindable(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}
} // namespace

// Test servers listen below the kernel's range for outgoing connections, as a store's real
// ports do. Inside it, a terminal reconnecting while its server is down can be given the
// server's own port and join the socket to itself; the TIME_WAIT that leaves holds the port
// for a minute, so the restarted server could not listen (and other tests' connections can
// take a port between a server's kill and its restart).
int FreeLoopbackPort() {
    int low = 32768, high = 60999;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> low >> high;
    int first = std::max(1024, low - 12000), last = low - 2;   // P and P + 1 both below the range
    if (last - first < 2000) {
        first = high + 1;
        last = 65533;
    }
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int port = first + static_cast<int>(rng() % static_cast<unsigned>(last - first + 1));
        if (Bindable(port) && Bindable(port + 1)) return port;
    }
    throw std::runtime_error("no free loopback port");
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f << bytes;
}

void CopyFile(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The test process has threads (printers, server links), and a forked child that allocates
// before exec can hang on a lock one of them held: the program is spawned. The pipes are
// close-on-exec so that no other child keeps them open; stdin is fed while the output is
// read, so neither side can stall the other on a full pipe.
TRunResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinText) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = SpawnProgram(argv, {}, out[1], in[0]);
    const int spawnError = errno;
    close(in[0]);
    close(out[1]);
    TRunResult r;
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        r.exitCode = 127;
        r.out = "cannot run " + argv.front() + ": " + std::strerror(spawnError);
        return r;
    }
    size_t fed = 0;
    int feed = in[1];
    if (stdinText.empty()) {
        close(feed);
        feed = -1;
    } else {
        fcntl(feed, F_SETFL, O_NONBLOCK);   // a write takes what fits, so the output is read meanwhile
    }
    char buf[4096];
    for (;;) {
        pollfd p[2] = {{out[0], POLLIN, 0}, {feed, POLLOUT, 0}};
        if (poll(p, feed >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (feed >= 0 && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // A child that ends without reading all its input must not end the test with
            // SIGPIPE: its exit code and output say what happened.
            sigset_t pipeSignal, old;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
            const ssize_t w = write(feed, stdinText.data() + fed, stdinText.size() - fed);
            const int writeError = errno;
            const timespec now{};
            sigtimedwait(&pipeSignal, nullptr, &now);   // the signal a closed reader raised, if any
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            if (w > 0) fed += static_cast<size_t>(w);
            if ((w < 0 && writeError != EAGAIN && writeError != EINTR) || fed == stdinText.size()) {
                close(feed);
                feed = -1;
            }
        }
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n > 0) r.out.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR) break;
        }
    }
    if (feed >= 0) close(feed);
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

pid_t SpawnProgram(const std::vector<std::string>& Argv, const std::vector<std::string>& Env, int OutFd, int InFd) {
    std::vector<char*> args;
    for (const auto& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(Env.begin(), Env.end(), [&](const std::string& v) {
            const size_t eq = v.find('=');
            return entry.substr(0, entry.find('=')) == std::string_view(v).substr(0, eq);
        });
        if (!replaced) env.push_back(*e);
    }
    for (const auto& v : Env) env.push_back(const_cast<char*>(v.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (InFd >= 0) posix_spawn_file_actions_adddup2(&fa, InFd, 0);
    if (OutFd >= 0) {
        posix_spawn_file_actions_adddup2(&fa, OutFd, 1);
        posix_spawn_file_actions_adddup2(&fa, OutFd, 2);
    } else if (OutFd == kDropOutput) {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc == 0) return pid;
    errno = rc;
    return -1;
}

} // namespace postest
