#pragma once
// The comma-separated files a spreadsheet reads and writes: the item import, and the
// quoting and splitting the sales export, the item export and the accounting file share.
#include <string>
#include <vector>

// One value of a delimited line: in double quotes (its quotes doubled) when it holds a
// blank, a control character, a comma or a double quote.
std::string CsvQuoted(const std::string& Text);
// The values joined by "," with CsvQuoted.
std::string CsvLine(const std::vector<std::string>& Values);
// The values of a line split at commas (and, with BlankSeparates, at blanks and control
// characters too), double quotes honoured.
std::vector<std::string> SplitCsv(const std::string& Line, bool BlankSeparates = false);

struct TPluImport {
    int Updated = 0, Added = 0;
};
// Items from a CSV file: its first line names item fields (any case, "plu_num" required,
// other names ignored). The whole file is read and checked first (values per line,
// conversions, field widths, a caption for a new item, the records free to change); an
// EPosError names the first bad line and nothing is changed. Then each item is updated
// or appended through the item editor's table, with one notice to the store server at the
// end, and the item cache is rebuilt.
TPluImport ImportPLUsFromCsvFile(const std::string& FileName);
// The start menu's import of FileName: the failures shown as the operator's messages.
void ImportPLUsFromCsv(const std::string& FileName);
