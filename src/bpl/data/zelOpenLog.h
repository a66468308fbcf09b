#pragma once
// The plain-text logs of the terminal: the bug-tracker log (one line per noteworthy
// event, written by the main thread and the printer spooler threads of this and other
// processes), the table log "TableLog.csv" and the purge report "pos.log". TDM
// (ZelData.h) decides where they go; this unit only builds and writes the lines.
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

// Blanks and control characters off both ends (bytes up to 32).
std::string TrimLogText(std::string_view text);

// "dd/mm/yy hh:nn:ss:zzz " then one more blank, the trimmed text and CR LF.
std::string BugTrackLine(TDateTime when, std::string_view text);

// Appends line to the file, creating it and its missing folders. The write is one
// O_APPEND write under an exclusive flock, so lines of several threads and processes
// never interleave or get lost while the file is busy: a writer waits its turn.
// False (nothing raised) when the file cannot be written.
bool AppendLogLine(const std::string& path, std::string_view line);

// The table log's file name inside the Debug folder.
extern std::string TableLogFileName;

// A value as the table log writes it: between double quotes, inner quotes doubled, when
// it holds a blank, a control character, a comma or a double quote; bare otherwise.
std::string TableLogValue(std::string_view value);
// date "dd/mm/yyyy", time "hh:nn:ss", terminal id, clerk number, then the values; CR LF.
std::string TableLogLine(TDateTime when, std::string_view termId, std::string_view clerk,
                         const std::vector<std::string>& values);

// The purge report "pos.log": one block per table processed.
class TPurgeReport {
public:
    // A block: blank separator (not before the first), title, "Records before: n".
    void BeginBlock(const std::string& title, int before, bool lowerCase = false);
    // "Records after: n" and "Reduction p%" ((before - after) * 100 div before; 0 when empty).
    void EndBlock(int before, int after, bool lowerCase = false);
    void Add(const std::string& line) { FLines.push_back(line); }
    const std::vector<std::string>& Lines() const { return FLines; }
    // Lines ended by CR LF.
    std::string Text() const;
    // Replaces the file; false when it cannot be written.
    bool SaveToFile(const std::string& path) const;

private:
    std::vector<std::string> FLines;
};
