/*
 * Finds files whose names may differ in letter case from those on disk, and gives a few helpers
 * for paths and descriptors. FindFileNoCase splits a name into components and resolves them one at
 * a time, feeding the path found so far into the next lookup; ResolveFileName keeps that path and
 * drops the verdict. ResolveTerminalPath runs the same lookup from the terminal folder. The
 * functions share no state of their own, but the two folder functions look at the environment on
 * each call.
 */
#include "FileNames.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

std::string NormalizeSeparators(std::string_view path) {
    std::string out(path);
    for (auto& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string f = NormalizeSeparators(folder);
    std::string n = NormalizeSeparators(name);
    while (n.size() > 1 && n.compare(0, 2, "./") == 0) n.erase(0, 2);
    if (f.empty()) return n;
    if (n.empty()) return f;
    // A root folder "/" becomes empty here and the join puts the slash back, so "/" and "etc" give
    // "/etc".
    if (f.back() == '/') f.pop_back();
    if (n.front() == '/') n.erase(0, 1);
    return f + "/" + n;
}

namespace {

bool Exists(const std::string& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0;
}

// One component: exact match first, then a case-insensitive scan of the folder.
bool ResolveOne(const std::string& folder, const std::string& name, std::string& out) {
    std::string exact = JoinPath(folder, name);
    if (name == "." || name == ".." || Exists(exact)) {
        out = exact;
        return true;
    }
    // An empty folder means the working folder, which opendir needs spelled as ".".
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) {
        out = exact;
        return false;
    }
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            out = JoinPath(folder, e->d_name);
            found = true;
            break;
        }
    }
    closedir(d);
    if (!found) out = exact;
    return found;
}

std::vector<std::string> Components(std::string_view name) {
    std::vector<std::string> parts;
    std::string n = NormalizeSeparators(name);
    size_t start = 0;
    while (start <= n.size()) {
        auto p = n.find('/', start);
        auto piece = n.substr(start, p == std::string::npos ? std::string::npos : p - start);
        // Empty pieces and "." are dropped, so "a//./b" gives a and b; ".." is kept, and
        // ResolveOne passes it on without a lookup.
        if (!piece.empty() && piece != ".") parts.push_back(piece);
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

} // namespace

bool FindFileNoCase(std::string_view folder, std::string_view name, std::string& found) {
    std::string cur = NormalizeSeparators(folder);
    std::string n = NormalizeSeparators(name);
    if (!n.empty() && n.front() == '/') cur.assign(1, '/');   // not = "/": GCC 12 warns falsely (-Wrestrict) on that inlined copy
    bool all = true;
    for (const auto& part : Components(n)) {
        std::string next;
        if (!ResolveOne(cur, part, next)) all = false;
        // After a miss the walk goes on with the name as given, so found still holds a full path
        // the caller can create or report.
        cur = next;
    }
    found = cur;
    return all && Exists(cur);
}

std::string ResolveFileName(std::string_view folder, std::string_view name) {
    std::string found;
    FindFileNoCase(folder, name, found);
    return found;
}

std::string TerminalDir() {
    if (const char* e = std::getenv("POS_TERMINAL_DIR"); e && *e) return NormalizeSeparators(e);
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

std::string CommonDataDir() {
    if (const char* e = std::getenv("POS_COMMON_DATA"); e && *e) return NormalizeSeparators(e);
    return "/var/lib";
}

std::string ResolveTerminalPath(std::string_view path) {
    std::string p = NormalizeSeparators(path);
    if (!p.empty() && p.front() == '/') return p;
    return ResolveFileName(TerminalDir(), p);
}

bool WriteAllFd(int fd, std::string_view Bytes) {
    size_t done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
        // A signal that came before a byte was written is no failure; the same piece is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SameFile(int fd, const std::string& Path) {
    struct stat a {}, b {};
    // An inode number is unique within one device only, hence both fields are compared.
    return ::fstat(fd, &a) == 0 && ::stat(Path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
