#pragma once
// TAwkParser: splits one line at a one-character delimiter (0xA6 for server and table
// lines, ',' for comma lines) without copying; fields are cut out on request. Leading,
// trailing and consecutive delimiters give empty fields; a line without a delimiter is
// one field. One parser per user: not shared between threads.
#include <string>
#include <string_view>
#include <vector>

class TAwkParser {
public:
    // Delimiter NUL: set Delimiter before parsing.
    TAwkParser() = default;
    TAwkParser(char delimiter, std::string_view line);

    char Delimiter = '\0';

    void Parse(std::string_view line);
    // 0: the whole line; 1..Count: that field; anything else: empty.
    std::string Field(int index) const;
    // Count is always the number of delimiters in the line plus 1.
    int Count() const { return FCount; }
    // Resizes the field tables; kept entries stay, new ones are empty.
    void SetCount(int n);
    const std::string& Line() const { return FLine; }

private:
    std::string FLine;
    int FCount = 0;
    std::vector<int> FStart;   // 1-based; 0 = empty field
    std::vector<int> FLength;
};
