#pragma once
// Shared by the fuzz targets: a private scratch folder for the files under test.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        // tmpfs: rewriting a file on a disk file system waits for the disk.
        struct stat st{};
        const char* base = ::stat("/dev/shm", &st) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        std::string d = std::string(base && *base ? base : "/tmp") + "/posfuzz." + std::to_string(::getpid());
        ::mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

} // namespace fuzzsupport
