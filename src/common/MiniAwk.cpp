/*
 * Scans a line once and records each field's 1-based start and its length in two parallel tables,
 * from which Field cuts substrings of the stored copy.
 */
#include "MiniAwk.h"

TAwkParser::TAwkParser(char delimiter, std::string_view line) : Delimiter(delimiter) {
    Parse(line);
}

void TAwkParser::SetCount(int n) {
    if (n < 0) n = 0;
    FCount = n;
    FStart.resize(static_cast<size_t>(n), 0);
    FLength.resize(static_cast<size_t>(n), 0);
}

void TAwkParser::Parse(std::string_view line) {
    FLine.assign(line);
    FStart.clear();
    FLength.clear();
    SetCount(1);
    bool inField = false;
    for (size_t i = 0; i < FLine.size(); ++i) {
        size_t cur = static_cast<size_t>(FCount - 1);
        int pos = static_cast<int>(i) + 1;
        if (FLine[i] == Delimiter) {
            // A delimiter met outside a field ends an empty one: "a,,b" split at ',' gives starts
            // 1, 3, 4 and lengths 1, 0, 1.
            if (!inField) {
                FStart[cur] = pos;   // empty field: its length stays 0
                FLength[cur] = 0;
            }
            SetCount(FCount + 1);
            inField = false;
        } else if (inField) {
            ++FLength[cur];
        } else {
            FStart[cur] = pos;
            FLength[cur] = 1;
            inField = true;
        }
    }
}

std::string TAwkParser::Field(int index) const {
    if (index == 0) return FLine;
    if (index < 1 || index > FCount) return {};
    size_t i = static_cast<size_t>(index - 1);
    // Start 0 means no byte was assigned, as after a trailing delimiter; subtracting 1 would give
    // a huge offset.
    if (FStart[i] == 0) return {};
    return FLine.substr(static_cast<size_t>(FStart[i] - 1), static_cast<size_t>(FLength[i]));
}
