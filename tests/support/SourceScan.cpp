/*
 * Walks the src tree, skips files by extension and by Allowed, and passes each remaining line to
 * Match, collecting the hits with their position.
 */
#include "SourceScan.h"

#include <filesystem>
#include <fstream>

namespace postest {

std::vector<std::string> SourceLinesMatching(const std::string& Root, const std::set<std::string>& Allowed,
                                             const std::function<bool(const std::string&)>& Match) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(Root) / "src")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        // Relative to Root with forward slashes, so an Allowed entry has to be spelled like
        // "src/app/Main.cpp" to match.
        const std::string shown = fs::relative(e.path(), Root).generic_string();
        if (Allowed.count(shown)) continue;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (Match(line)) out.push_back(shown + ":" + std::to_string(n) + ": " + line);
    }
    return out;
}

}  // namespace postest
