#pragma once
// The comma-separated files a spreadsheet reads and writes: the item import, and the
// quoting and splitting the sales export, the item export and the accounting file share.
#include <functional>
#include <string>
#include <vector>

#include "common/DateTime.h"

class TDbfField;

// One value of a delimited line: in double quotes (its quotes doubled) when it holds a
// comma, a double quote or a control character, or (with Blanks) a blank.
std::string CsvQuoted(const std::string& Text, bool Blanks = true);
// A text cell as a spreadsheet may open it: one that it would take for a formula (first
// "=", "+", "-", "@", TAB or CR, after any "'") gets a "'" in front; a plain number such
// as "-2.50" stays as it is.
std::string CsvTextCell(const std::string& Text);
// The text a cell of CsvTextCell stands for: that "'" taken off again.
std::string CsvTextOfCell(const std::string& Cell);
// A field's text for a spreadsheet: CsvFieldText, made a safe text cell for C and M fields.
std::string CsvCellText(TDbfField& Field);
// The values joined by "," with CsvQuoted.
std::string CsvLine(const std::vector<std::string>& Values);
// The values of a line split at commas (and, with BlankSeparates, at blanks and control
// characters too), double quotes honoured.
std::vector<std::string> SplitCsv(const std::string& Line, bool BlankSeparates = false);

struct TPluImport {
    int Updated = 0, Added = 0;
};
// Items from a CSV file: its first line names item fields (any case, "plu_num" required,
// other names ignored); a quoted value may run over line breaks, and a cell the export
// wrote with CsvTextCell reads back as its text. The whole file is read and checked first
// (values per line, control characters other than a quoted line break, conversions, field
// widths, a caption for a new item, the records free to change); an EPosError names the
// first bad line (and column), quoting at most 60 characters of a cell, and nothing is
// changed. Then each item is updated
// or appended through the item editor's table, with one notice to the store server at the
// end, and the item cache is rebuilt.
class TDbfTable;
TPluImport ImportPLUsFromCsvFile(const std::string& FileName);
// The start menu's import of FileName: the failures shown as the operator's messages.
void ImportPLUsFromCsv(const std::string& FileName);

// ---- The sales export "sales.csv".

// One column of the sales export: a POSHEAD or POSLINE field, or "!blank N".
struct TExcelColumn {
    std::string Name, Title;
    int Sort = 0;   // the place of the field among the offered ones
};

// The two lists of the column picker. Load offers the fields (head first, then lines),
// leaving out those matching a mask (file-name masks, any case; card numbers always),
// and puts the last exported names back in their places with their titles.
class TExcelColumns {
public:
    void Load(const std::vector<std::string>& HeadFields, const std::vector<std::string>& LineFields,
              const std::vector<std::string>& Excluded, const std::vector<std::string>& LastNames,
              const std::vector<std::string>& LastTitles);
    std::vector<TExcelColumn> Relevant, Exported;
    // Relevant[Index] appended to the exported columns under Title.
    void Export(size_t Index, const std::string& Title);
    // Exported[Index] back among the relevant fields by its sort number.
    void Unexport(size_t Index);
    void ExportAll();
    void UnexportAll();
    // The name the next blank column takes: "!blank N", N the first not used.
    std::string NextBlank() const;
    void AddBlank(const std::string& Title);
    std::vector<std::string> Names() const;
    std::vector<std::string> Titles() const;

private:
    std::vector<std::string> FUsed;   // every name seen, blanks included
};

// Whether Name matches the mask ("?" one character, "*" any run), letter case ignored.
bool MaskMatches(const std::string& Mask, const std::string& Name);
// Text of a configuration list: one entry per line.
std::vector<std::string> ConfigLines(const std::string& Text);
std::string ConfigText(const std::vector<std::string>& Lines);

// The value of a column for the export: "%8.2f" for numbers with decimals, TR_TYPE as
// "Purchase" and "Cancelled", dates dd/mm/yyyy, other fields as text (CsvCellText).
std::string SaleCsvValue(TDbfField& Field);

struct TSalesCsvRange {
    TDateTime Start, End;   // whole days
    bool SkipPreps = false;
};
// The lines of sales.csv (header first, no line ends) from Head walked backwards from its
// last record while INVDATE is not before Start, and Lines in TRSNUM order (an index whose
// key is TRSNUM active). Values holding a comma, a quote or a line end are quoted.
std::vector<std::string> SalesCsvLines(TDbfTable& Head, TDbfTable& Lines, const std::vector<TExcelColumn>& Columns,
                                       const TSalesCsvRange& Range, const std::function<void(int Percent)>& Progress);

// ---- The item export "plu.csv".
// The names the item export offers, in list order; the first two are always exported.
extern const std::vector<std::string> kPluXlFields;
// The header of the names and, with Items (an open item table), one line per item in the
// table's order; values as CsvCellText gives them, quoted as CsvQuoted says.
std::vector<std::string> PluCsvLines(const std::vector<std::string>& Names, TDbfTable* Items);
// A field as text: trimmed; numbers with their decimals, dates dd/mm/yyyy, logicals
// "True"/"False".
std::string CsvFieldText(TDbfField& Field);
