/*
 * Builds the lines of the text logs and puts them on disk. Text is trimmed or quoted first, and
 * the line builders close it with CR LF; AppendLogLine writes the finished string as it stands and
 * adds no line end. The purge report gathers its lines in memory, BeginBlock before EndBlock for a
 * table, and reaches the disk in SaveToFile.
 */
#include "bpl/data/zelOpenLog.h"
#include "common/FileNames.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

std::string TableLogFileName = "TableLog.csv";

std::string TrimLogText(std::string_view text) {
    // The cast to unsigned char keeps bytes from 128 up, negative in a signed char, from counting
    // as blanks.
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

std::string BugTrackLine(TDateTime when, std::string_view text) {
    return FormatDateTime("dd/mm/yy hh:nn:ss:zzz ", when) + " " + TrimLogText(text) + "\r\n";
}

bool AppendLogLine(const std::string& path, std::string_view line) {
    try {
        std::error_code ec;
        std::filesystem::path p(path);
        // A folder that cannot be made raises nothing, as ec takes the error; the open below then
        // fails and gives false.
        if (p.has_parent_path() && !std::filesystem::is_directory(p.parent_path(), ec))
            std::filesystem::create_directories(p.parent_path(), ec);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        // flock locks belong to the open file description, so they order writers of
        // this process's threads as well as other processes'.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        bool ok = WriteAllFd(fd, line);
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return ok;
    } catch (...) {
        return false;
    }
}

std::string TableLogValue(std::string_view value) {
    bool quote = false;
    for (char c : value)
        if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"' || c == 127) {
            quote = true;
            break;
        }
    if (!quote) return std::string(value);
    // The value 5" pipe comes out as "5"" pipe".
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string TableLogLine(TDateTime when, std::string_view termId, std::string_view clerk,
                         const std::vector<std::string>& values) {
    std::string line = TableLogValue(FormatShortDate(when));
    line += ',' + TableLogValue(FormatTime(when));
    line += ',' + TableLogValue(termId);
    line += ',' + TableLogValue(clerk);
    for (const auto& v : values) line += ',' + TableLogValue(v);
    line += "\r\n";
    return line;
}

void TPurgeReport::BeginBlock(const std::string& title, int before, bool lowerCase) {
    if (!FLines.empty()) FLines.emplace_back();
    FLines.push_back(title);
    FLines.push_back(std::string(lowerCase ? "records" : "Records") + " before: " + std::to_string(before));
}

void TPurgeReport::EndBlock(int before, int after, bool lowerCase) {
    FLines.push_back(std::string(lowerCase ? "records" : "Records") + " after: " + std::to_string(after));
    // Integer division drops the fraction: 300 before and 200 after give 10000 / 300 = 33. An
    // empty table would divide by zero without the test.
    int pct = before > 0 ? (before - after) * 100 / before : 0;
    FLines.push_back("Reduction " + std::to_string(pct) + "%");
}

std::string TPurgeReport::Text() const {
    std::string out;
    for (const auto& l : FLines) out += l + "\r\n";
    return out;
}

bool TPurgeReport::SaveToFile(const std::string& path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << Text();
    // Buffered text may fail to reach the disk as late as the flush, so the result is taken after
    // it.
    return bool(f.flush());
}
