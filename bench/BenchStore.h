#pragma once
// A store with generated trading for a benchmark: made once under the build folder and
// reused while the options that made it (its stamp) are the same. It is made in memory when
// the machine has room there (each sale's posting syncs its files, which on a disk costs
// far more than the posting) and then copied in.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// dir/data, made by Make into an empty work folder when dir/options.txt is not Stamp.
inline std::string BenchStore(const std::filesystem::path& dir, const std::string& Stamp,
                              const std::function<void(const std::string& Work)>& Make) {
    namespace fs = std::filesystem;
    const fs::path data = dir / "data", stamp = dir / "options.txt";
    if (fs::exists(stamp) && ReadAll(stamp) == Stamp) {
        std::printf("reusing the store in %s\n", data.c_str());
        return data.string();
    }
    fs::remove(stamp);
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::create_directories(dir);
    const fs::path work = fs::is_directory("/dev/shm", ec)
                              ? fs::path("/dev/shm") / (dir.filename().string() + "_" + std::to_string(::getpid()))
                              : data;
    const std::string what = Stamp.substr(0, Stamp.find_last_not_of('\n') + 1);
    std::printf("making the store in %s (%s) ...\n", data.c_str(), what.c_str());
    std::fflush(stdout);
    Make(work.string());
    if (work != data) {
        fs::copy(work, data, fs::copy_options::recursive);
        fs::remove_all(work, ec);
    }
    std::ofstream(stamp, std::ios::binary) << Stamp;
    return data.string();
}

// The benchmark's folder under the build folder, build/bench-stores/Name, with the terminal
// and common-data folders the program's settings go to.
inline std::filesystem::path BenchFolder(const std::string& Name) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(POS_BINARY_DIR) / "bench-stores" / Name;
    fs::create_directories(dir / "terminal");
    fs::create_directories(dir / "common");
    ::setenv("POS_TERMINAL_DIR", (dir / "terminal").c_str(), 1);
    ::setenv("POS_COMMON_DATA", (dir / "common").c_str(), 1);
    return dir;
}

// The whole-number options "--name N" of a benchmark into their fields; false, after the
// usage line, on any other word.
inline bool IntOptions(int argc, char** argv, const std::vector<std::pair<const char*, int*>>& Options,
                       const char* Usage) {
    for (int i = 1; i < argc; ++i) {
        int* into = nullptr;
        for (const auto& [name, field] : Options)
            if (!std::strcmp(argv[i], name)) into = field;
        if (!into) {
            std::fprintf(stderr, "usage: %s\n", Usage);
            return false;
        }
        if (i + 1 < argc) *into = std::atoi(argv[++i]);
    }
    return true;
}
