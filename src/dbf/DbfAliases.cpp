/*
 * Keeps a list of alias names with their folders, read from one section of a text file, and turns
 * database names into folders with it. Find, Set and what builds on them load the list on first
 * use through EnsureLoaded, which also settles the file name. Write changes the list first and
 * then the file, leaving the other lines in place. Instance gives the whole program the same list.
 */
#include "DbfAliases.h"

#include <strings.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "DbfErrors.h"
#include "common/FileNames.h"

namespace {

// A carriage return is dropped at the end only, which lets files with either kind of line end read
// alike.
std::string TrimText(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

// The sizes are compared first, so strncasecmp stays inside both views, which need not end in a
// zero byte.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Expects a trimmed line. "[Alias]" gives "Alias"; name stays untouched when the result is false.
bool IsSection(const std::string& line, std::string& name) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    name = line.substr(1, line.size() - 2);
    return true;
}

} // namespace

TDbfAliases::TDbfAliases() = default;

TDbfAliases& TDbfAliases::Instance() {
    static TDbfAliases instance;
    return instance;
}

std::string TDbfAliases::DefaultFileName() { return JoinPath(JoinPath(CommonDataDir(), "Orvane"), "halcyon.cfg"); }

void TDbfAliases::SetFileName(std::string path) {
    FFileName = std::move(path);
    Load();
}

void TDbfAliases::EnsureLoaded() {
    if (FFileName.empty()) FFileName = DefaultFileName();
    if (!FLoaded) Load();
}

void TDbfAliases::Load() {
    if (FFileName.empty()) FFileName = DefaultFileName();
    FList.clear();
    // Set before the file is opened, so a missing file counts as an empty list and is not tried
    // again at each lookup.
    FLoaded = true;
    std::ifstream in(FFileName, std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        line = TrimText(line);
        std::string name;
        if (IsSection(line, name)) {
            section = name;
            continue;
        }
        if (!SameName(section, "Alias")) continue;
        // The first '=' divides the line, so a folder may itself contain one. When a name is
        // listed twice, both entries are kept and Find returns the first.
        auto eq = line.find('=');
        if (eq == std::string::npos || line.empty() || line[0] == ';') continue;
        FList.emplace_back(TrimText(line.substr(0, eq)), TrimText(line.substr(eq + 1)));
    }
}

// Leaves folder untouched when the name is missing; Get relies on this to return an empty text.
bool TDbfAliases::Find(std::string_view name, std::string& folder) {
    EnsureLoaded();
    for (auto& [n, v] : FList)
        if (SameName(n, name)) {
            folder = v;
            return true;
        }
    return false;
}

std::string TDbfAliases::Get(std::string_view name) {
    std::string v;
    Find(name, v);
    return v;
}

void TDbfAliases::Set(std::string_view name, std::string_view folder) {
    EnsureLoaded();
    for (auto& [n, v] : FList)
        if (SameName(n, name)) {
            v = folder;
            return;
        }
    FList.emplace_back(std::string(name), std::string(folder));
}

void TDbfAliases::Write(std::string_view name, std::string_view folder) {
    // Set comes first because it loads the list and so makes sure that FFileName is filled before
    // the file is read below.
    Set(name, folder);
    // Rewrite the one line (or add it), keeping every other line of the file as it is.
    std::vector<std::string> lines;
    {
        std::ifstream in(FFileName, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            // Every line is written back with "\r\n", so a carriage return kept here would be
            // doubled.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    std::string section;
    // Index of the last line seen below an [Alias] header. With "[Alias]", "A=x", "[Other]" it
    // ends as 1, and a new alias goes in at index 2, still inside its section.
    int aliasEnd = -1;
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string t = TrimText(lines[i]), s;
        if (IsSection(t, s)) {
            section = s;
            continue;
        }
        if (!SameName(section, "Alias")) continue;
        aliasEnd = static_cast<int>(i);
        auto eq = t.find('=');
        if (eq != std::string::npos && SameName(TrimText(t.substr(0, eq)), name)) {
            lines[i] = std::string(name) + "=" + std::string(folder);
            done = true;
        }
    }
    if (!done) {
        if (aliasEnd < 0) {
            // Reached when no line stands below an [Alias] header: the new line then goes directly
            // after the header, which is added at the end of the file if there is none.
            int header = -1;
            for (size_t i = 0; i < lines.size(); ++i) {
                std::string s;
                if (IsSection(TrimText(lines[i]), s) && SameName(s, "Alias")) header = static_cast<int>(i);
            }
            if (header < 0) {
                lines.push_back("[Alias]");
                header = static_cast<int>(lines.size()) - 1;
            }
            aliasEnd = header;
        }
        lines.insert(lines.begin() + aliasEnd + 1, std::string(name) + "=" + std::string(folder));
    }
    auto slash = FFileName.rfind('/');
    // The result is ignored because the folder normally exists already.
    if (slash != std::string::npos) ::mkdir(FFileName.substr(0, slash).c_str(), 0775);
    std::ofstream out(FFileName, std::ios::binary | std::ios::trunc);
    for (auto& l : lines) out << l << "\r\n";
    if (!out) throw EDbfError(FFileName, "cannot write the alias file");
}

std::string TDbfAliases::ResolveFolder(std::string_view databaseName) {
    std::string n = TrimText(databaseName);
    if (n.empty() || n == "." || n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
        n.find(':') != std::string::npos)
        return ResolveTerminalPath(n.empty() ? "." : n);
    std::string folder;
    // Find has run EnsureLoaded by now, so the message can name the file that was searched.
    if (!Find(n, folder)) throw EDatabaseError("Unknown database alias '" + n + "' (" + FFileName + ")");
    return ResolveTerminalPath(folder);
}
