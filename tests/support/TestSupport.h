#pragma once
#include <sys/types.h>
// Helpers shared by every test executable: temporary folders, paths of the
// source tree and of built programs, free loopback ports, child processes.
#include <string>
#include <vector>

namespace postest {

// A fresh folder removed again when the object dies.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& path() const { return FPath; }
    std::string file(const std::string& name) const { return FPath + "/" + name; }
private:
    std::string FPath;
};

std::string SourceDir();          // the checkout
std::string BinaryDir();          // the build folder
std::string TestDataDir();        // tests/data
std::string ProgramPath(const std::string& name); // a built program (storepeer, mkstore, posclient)
// Where screen tests write their pictures: <build>/gallery, made on first use. Never the
// checkout: scripts/test copies them into docs/gallery only when POS_GALLERY_COPY=1.
std::string GalleryDir();

int FreeLoopbackPort();           // a port nobody listens on right now (and port+1 too)

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
void CopyFile(const std::string& from, const std::string& to);

// Runs a program with an argument list (no shell); returns its exit code and output.
struct TRunResult { int exitCode = -1; std::string out; };
TRunResult RunProgram(const std::vector<std::string>& argv, const std::string& stdinText = {});
// Starts argv[0] (a path) with Env's "NAME=value" entries over the test's own environment,
// its output and errors into OutFd (-1: the test's own; kDropOutput: none), its input from
// InFd (-1: the test's own); returns its pid, or -1 with errno set when it cannot start.
// Spawned, not forked: a forked child of a threaded test must not allocate before exec.
constexpr int kDropOutput = -2;
pid_t SpawnProgram(const std::vector<std::string>& Argv, const std::vector<std::string>& Env = {}, int OutFd = -1,
                   int InFd = -1);

} // namespace postest
