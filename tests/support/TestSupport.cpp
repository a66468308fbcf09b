#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <stdexcept>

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

TRunResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinText) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!stdinText.empty()) {
        ssize_t w = write(in[1], stdinText.data(), stdinText.size());
        (void)w;
    }
    close(in[1]);
    TRunResult r;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

} // namespace postest
