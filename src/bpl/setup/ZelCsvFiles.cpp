#include "bpl/setup/ZelCsvFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <stdlib.h>
#include <unistd.h>

#include "bpl/data/ZelCashKept.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/data/ZelDataSQL.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/setup/ZelItemEdit.h"
#include "bpl/shell/FailureText.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/DateTime.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/Format.h"
#include "common/TextCodec.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxBatch.h"
#include "dbf/NtxDbfIndex.h"

namespace {

// How long the item import waits for the item table's lock: a sale at another terminal
// holds an item's record for a moment only.
constexpr int64_t kImportTableLockMs = 1000;
// Rows whose index changes are written together: a quarter of the item table, within these
// bounds. A run of shuffled codes touches nearly every page of the indexes the import moves
// (the change flag's and the stamp's), so a row's share of the page writes stays the same
// whatever the table's size only when a run grows with the table. The index files are held
// from other terminals' readers for a run (a quarter of the import, some hundreds of
// milliseconds at 100,000 items; other terminals cannot change items meanwhile anyway).
constexpr size_t kImportRowsPerWrite = 2000;
constexpr size_t kImportMostRowsPerWrite = 50000;
// The checked rows of a file up to this size are kept for the writes instead of checked
// a second time from the private copy.
constexpr size_t kImportMostKeptBytes = size_t(64) << 20;
// A file with more lines than this finds its codes in a map of the whole item table made
// from one read of its blocks, instead of a search of the code index a line.
constexpr size_t kImportLinesBeforeCodeMap = 2000;

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= ' '; }

// A cell's text in a message: at most its first 60 characters, in quotes.
std::string Shown(const std::string& v) {
    constexpr size_t kMost = 60;
    return "\"" + (v.size() > kMost ? v.substr(0, kMost) + "...\"" : v + "\"");
}

// Whether the text is a plain number ("-2.50"), which a spreadsheet reads as a number only.
bool PlainNumber(const std::string& t) {
    size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
    bool digits = false, dot = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') digits = true;
        else if (t[i] == '.' && !dot) dot = true;
        else return false;
    }
    return digits;
}

// Whether a spreadsheet takes a cell starting with c for a formula.
bool FormulaLead(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// The records of a delimited file, read one at a time: each ends at a line end (CR LF, LF
// or CR) outside double quotes, so a quoted value may hold line breaks. Line: the file's line each record
// starts on.
struct TCsvRecord {
    int Line = 0;
    std::string Text;
};

// A record longer than this is no item's line (a quote left open, or not a CSV file): it
// is refused before more of it is read.
constexpr size_t kMostRecordBytes = 1u << 20;

class TCsvStream {
public:
    // Copy, when given, receives every byte read, the mark included: the check's pass
    // leaves behind exactly what it checked.
    explicit TCsvStream(const std::string& FileName, std::ostream* Copy = nullptr) : FIn(FileName, std::ios::binary), FCopy(Copy) {
        if (!FIn)
            ThrowTold<EPosError>("The file could not be opened. Nothing was imported. The details are in the log.",
                                 "Cannot open " + FileName + ": " + std::strerror(errno));
        // UTF-8 with its byte-order mark
        char bom[3] = {};
        FIn.read(bom, 3);
        if (FIn.gcount() == 3 && std::string(bom, 3) == "\xEF\xBB\xBF") {
            FUtf8 = 1;
            if (FCopy) FCopy->write(bom, 3);
        } else {
            FIn.clear();
            FIn.seekg(0);
        }
    }
    // The next record; false at the end of the file.
    bool Next(TCsvRecord& Record) {
        std::streambuf* in = FIn.rdbuf();
        Record.Line = FLine;
        Record.Text.clear();
        bool quoted = false, any = false;
        for (int c; (c = in->sbumpc()) != std::char_traits<char>::eof();) {
            any = true;
            if (FCopy) FCopy->put(static_cast<char>(c));
            if (c == '"') quoted = !quoted;
            // a line ends at CR LF, LF or a CR alone (as older Macintosh programs write)
            if (c == '\r' && !quoted) {
                if (in->sgetc() == '\n') {
                    in->sbumpc();
                    if (FCopy) FCopy->put('\n');
                }
                ++FLine;
                break;
            }
            if (c == '\n') {
                ++FLine;
                if (!quoted) break;
            }
            if (Record.Text.size() >= kMostRecordBytes)
                throw EPosError("Line " + std::to_string(Record.Line) + " is longer than " + std::to_string(kMostRecordBytes) +
                                " bytes" + (quoted ? " (a double quote is not closed)" : "") + ". Nothing was imported.");
            Record.Text += static_cast<char>(c);
        }
        if (!any) return false;
        if (quoted) throw EPosError("Line " + std::to_string(Record.Line) + ": a double quote is not closed. Nothing was imported.");
        // without a mark, the file's first letters beyond ASCII tell UTF-8 from cp1252
        if (FUtf8 < 0)
            for (char c : Record.Text)
                if (static_cast<unsigned char>(c) >= 0x80) {
                    FUtf8 = ValidUtf8(Record.Text) ? 1 : 0;
                    break;
                }
        return true;
    }
    // A value of the record as the table keeps text (cp1252, or code page 437 for an OEM
    // table); refused, naming its line and column, when it is not UTF-8 in a UTF-8 file or
    // holds a character the table's code page lacks.
    std::string Text(const std::string& Value, int Line, size_t Column, const std::string& Name, bool Oem) const {
        const auto refuse = [&](const std::string& what) {
            return EPosError("Line " + std::to_string(Line) + ", column " + std::to_string(Column + 1) + " (" + Name + "): " +
                             what + ". Nothing was imported.");
        };
        std::string ansi;
        if (FUtf8 == 1) {
            for (size_t k = 0; k < Value.size();) {
                const size_t n = Utf8Length(Value, k);
                if (n == 0) throw refuse("the text is not UTF-8 as the rest of the file is");
                std::string one;
                if (!TryUtf8ToCp1252(std::string_view(Value).substr(k, n), one)) {
                    char code[16];
                    std::snprintf(code, sizeof code, "U+%04X", CodePoint(Value, k, n));
                    throw refuse("the character " + std::string(code) + " cannot be stored in the item table");
                }
                ansi += one;
                k += n;
            }
        } else {
            ansi = Value;
        }
        if (Oem) {
            const std::string lacking = FirstCharOutsideOem(ansi);
            if (!lacking.empty()) throw refuse("the character " + lacking + " cannot be stored in the item table");
        }
        return ansi;
    }

private:
    // The bytes of the UTF-8 character at k; 0 when none stands there.
    static size_t Utf8Length(const std::string& s, size_t k) {
        const unsigned char c = static_cast<unsigned char>(s[k]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || k + n > s.size() || (n == 2 && c < 0xC2)) return 0;
        for (size_t i = 1; i < n; ++i)
            if ((static_cast<unsigned char>(s[k + i]) & 0xC0) != 0x80) return 0;
        return n;
    }
    static unsigned CodePoint(const std::string& s, size_t k, size_t n) {
        unsigned v = static_cast<unsigned char>(s[k]) & (n == 1 ? 0x7F : n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (size_t i = 1; i < n; ++i) v = (v << 6) | (static_cast<unsigned char>(s[k + i]) & 0x3F);
        return v;
    }
    static bool ValidUtf8(const std::string& s) {
        for (size_t k = 0, n; k < s.size(); k += n)
            if ((n = Utf8Length(s, k)) == 0) return false;
        return true;
    }
    std::ifstream FIn;
    std::ostream* FCopy = nullptr;
    int FLine = 1;
    int FUtf8 = -1;   // -1: not told yet
};

// A private file of the terminal's, removed when it goes.
struct TPrivateCopy {
    std::string Name;
    std::ofstream Out;
    TPrivateCopy() {
        std::string pattern = JoinPath(TerminalDir(), ".import-XXXXXX");
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            ThrowTold<EPosError>("Cannot make a working copy of the file at this terminal. Nothing was imported. The details are in the log.",
                                 "Cannot make a working copy in " + TerminalDir() + ": " + std::strerror(errno));
        ::close(fd);
        Name = pattern;
        Out.open(Name, std::ios::binary | std::ios::trunc);
    }
    ~TPrivateCopy() { ::unlink(Name.c_str()); }
    TPrivateCopy(const TPrivateCopy&) = delete;
    TPrivateCopy& operator=(const TPrivateCopy&) = delete;
};

// Where a value holds a control byte other than a line break (LF, or CR before LF): its
// offset, or npos.
size_t ControlByteAt(const std::string& v) {
    for (size_t k = 0; k < v.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(v[k]);
        if (c == '\n' || (c == '\r' && k + 1 < v.size() && v[k + 1] == '\n')) continue;
        if (c < 0x20 || c == 0x7F) return k;
    }
    return std::string::npos;
}

// A value as the field takes it ("" when it cannot), with the reason.
std::string Converted(TDbfField& f, const std::string& v, std::string& why) {
    switch (f.DataType()) {
    case 'N':
    case 'F': {
        Currency c;
        if (!Currency::TryParse(v, c)) {
            why = Shown(v) + " is not a number";
            return {};
        }
        const std::string text = c.ToString(std::min(f.Decimals(), 4));
        if (Currency::Parse(text) != c || static_cast<int>(text.size()) > f.Size()) {
            why = (v.size() > 60 ? Shown(v) : v) + " does not fit " + f.FieldName() + " (" + std::to_string(f.Size()) + "," + std::to_string(f.Decimals()) + ")";
            return {};
        }
        return text;
    }
    case 'D': {
        TDateTime d;
        // eight digits are the stored form, taken as they are only when they name a day
        if (v.size() == 8 && v.find_first_not_of("0123456789") == std::string::npos) {
            if (TryDbfToDate(v, d)) return v;
            why = Shown(v) + " is not a date";
            return {};
        }
        if (!TryParseShortDate(v, d)) {
            why = Shown(v) + " is not a date";
            return {};
        }
        return FormatDateTime("yyyymmdd", d);
    }
    case 'L': {
        const std::string u = Upper(v);
        if (u == "T" || u == "TRUE" || u == "Y" || u == "YES" || u == "1") return "T";
        if (u == "F" || u == "FALSE" || u == "N" || u == "NO" || u == "0") return "F";
        why = Shown(v) + " is not true or false";
        return {};
    }
    case 'M': return v;
    default:
        if (static_cast<int>(v.size()) > f.Size()) {
            why = Shown(v) + " is longer than " + f.FieldName() + " (" + std::to_string(f.Size()) + ")";
            return {};
        }
        return v;
    }
}

struct TItemRow {
    int Line = 0;
    std::string Code;    // as stored
    uint32_t RecNo = 0;  // 0: a new item
    bool Named = false;  // the line gives a caption
    std::vector<std::pair<TDbfField*, std::string>> Values;
};

} // namespace

std::string CsvQuoted(const std::string& Text, bool Blanks) {
    bool quote = false;
    for (char c : Text) quote = quote || (IsBlankByte(c) && (Blanks || c != ' ')) || c == ',' || c == '"' || c == '\x7f';
    if (!quote) return Text;
    std::string out = "\"";
    for (char c : Text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string CsvTextCell(const std::string& Text) {
    size_t lead = 0;
    while (lead < Text.size() && Text[lead] == '\'') ++lead;
    if (lead < Text.size() && FormulaLead(Text[lead]) && !PlainNumber(Text)) return "'" + Text;
    return Text;
}

std::string CsvTextOfCell(const std::string& Cell) {
    size_t lead = 0;
    while (lead < Cell.size() && Cell[lead] == '\'') ++lead;
    return lead > 0 && lead < Cell.size() && FormulaLead(Cell[lead]) ? Cell.substr(1) : Cell;
}

std::string CsvLine(const std::vector<std::string>& Values) {
    std::string line;
    for (size_t i = 0; i < Values.size(); ++i) line += (i ? "," : "") + CsvQuoted(Values[i]);
    return line;
}

std::vector<std::string> SplitCsv(const std::string& Line, bool BlankSeparates) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 0; i < Line.size(); ++i) {
        const char c = Line[i];
        if (quoted) {
            if (c == '"' && i + 1 < Line.size() && Line[i + 1] == '"') {
                cur += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',' || (BlankSeparates && IsBlankByte(c))) {
            if (c == ',' || any || !cur.empty()) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (!BlankSeparates || any || !cur.empty() || (!Line.empty() && Line.back() == ',')) out.push_back(cur);
    return out;
}

TPluImport ImportPLUsFromCsvFile(const std::string& FileName) {
    if (!DM) throw EPosError("The data module is not open");
    // The file is read once, a record at a time, and checked whole (refused at its first bad
    // line, nothing changed) while its bytes go into a private copy. The checked rows are
    // kept and applied while they come within kImportMostKeptBytes; a larger file's copy is
    // read and checked again as it is applied. Either way what is applied is what was
    // checked, whatever happens to the file meanwhile.
    TPrivateCopy copy;
    TCsvStream checked(FileName, &copy.Out);
    std::vector<std::string> names;
    {
        TCsvRecord first;
        if (!checked.Next(first)) throw EPosError("The source file is empty");
        names = SplitCsv(first.Text, true);
        if (names.empty()) throw EPosError("The source file is empty");
        for (size_t i = 0; i < names.size(); ++i) names[i] = checked.Text(names[i], first.Line, i, names[i], false);
    }

    TDMTable& t = DM->tEditPLU;
    const bool wasOpen = t.Active();
    const std::string keepIndex = t.IndexName;
    const bool keepFiltered = t.WantFiltered();
    if (wasOpen) t.Close();
    t.IndexName = "PLNUL" + (Store ? Store->GetStoreNumber() : DM->OnGetStoreNumber ? DM->OnGetStoreNumber() : std::string("100"));
    t.SetFiltered(false);   // an item marked deleted is still the item of its code
    std::unordered_set<uint32_t> locked;
    const auto restore = [&] {
        if (t.Active()) t.SetHoldWrites(false);
        if (t.Active()) t.Unlock();
        if (t.Active()) t.Close();
        t.IndexName = keepIndex;
        t.SetFiltered(keepFiltered);
        if (wasOpen) t.Open();
    };
    TPluImport result;
    try {
        t.Open();
        std::vector<TDbfField*> fields;
        int code = -1;
        for (size_t i = 0; i < names.size(); ++i) {
            fields.push_back(t.FindField(names[i]));
            if (Upper(names[i]) == "PLU_NUM") code = static_cast<int>(i);
        }
        if (code < 0) throw EPosError("Required field PLU_NUM missing");
        TDbfField* caption = t.FindField("CAPTION");
        const bool oem = t.TranslateASCII();

        // One record checked: false for a blank line or code; fresh holds the codes the
        // file added before it. Known: the record the code named when the file was checked
        // (the second reading takes it from there instead of seeking the code again).
        std::unordered_set<std::string> fresh;
        // The record holding a code (0: none), as a search of the code index finds it; after
        // kImportLinesBeforeCodeMap lines from a map of every record's key in that index.
        size_t sought = 0;
        std::optional<std::unordered_map<std::string, uint32_t>> codeMap;
        auto* codeIndex = dynamic_cast<TNtxDbfIndex*>(t.ActiveIndex());
        const auto recordOf = [&](const std::string& Code) -> uint32_t {
            if (!codeIndex || ++sought <= kImportLinesBeforeCodeMap) return DM->FindKey(t, Code, true) ? t.RecNo() : 0;
            TNtxOrder& order = codeIndex->Order();
            if (!codeMap) {
                // in record order: the first record a key names is the one its index entries
                // (equal keys in record order) give first
                codeMap.emplace();
                std::string block, key;
                const uint32_t count = t.RecordCount(), length = t.RecordLength();
                for (uint32_t first = 1; first <= count;) {
                    const uint32_t got = t.ReadRecords(first, std::min(t.RecordsPerBlock(), count - first + 1), block);
                    if (got == 0) break;
                    for (uint32_t k = 0; k < got; ++k) {
                        const TDbfRecord rec(t, first + k, std::string_view(block).substr(size_t(k) * length, length));
                        if (!t.Accepts(rec)) continue;
                        const TDbfExprRecordView view(rec, false);
                        if (order.KeyOf(view, key)) codeMap->emplace(key, first + k);
                    }
                    first += got;
                }
            }
            std::string key = codeIndex->SeekKeyFromText(Code);
            if (order.KeyType() == TXType::Char) key.resize(size_t(order.Index().KeyLength()), ' ');
            const auto found = codeMap->find(key);
            return found == codeMap->end() ? 0 : found->second;
        };
        const auto check = [&](const TCsvStream& file, const TCsvRecord& record, TItemRow& row, const uint32_t* known) {
            const int lineNo = record.Line;
            const std::string& line = record.Text;
            if (TrimmedText(line).empty()) return false;
            std::vector<std::string> values = SplitCsv(line);
            if (values.size() < names.size())
                throw EPosError("Line " + std::to_string(lineNo) + " has " + std::to_string(values.size()) +
                                " values where the header names " + std::to_string(names.size()) + ". Nothing was imported.");
            // a control byte is refused where it stands; a line break in a quoted value is kept
            int breaks = 0;
            for (size_t i = 0; i < names.size(); ++i) {
                const size_t at = fields[i] ? ControlByteAt(values[i]) : std::string::npos;
                const int where = lineNo + breaks +
                                  static_cast<int>(std::count(values[i].begin(),
                                                              values[i].begin() + static_cast<std::ptrdiff_t>(
                                                                                      std::min(at, values[i].size())),
                                                              '\n'));
                if (at != std::string::npos) {
                    char code[8];
                    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(values[i][at]));
                    throw EPosError("Line " + std::to_string(where) + ", column " + std::to_string(i + 1) + " (" + names[i] +
                                    "): the control character " + code + " cannot be imported. Nothing was imported.");
                }
                if (fields[i]) values[i] = file.Text(values[i], lineNo + breaks, i, names[i], oem && fields[i]->DataType() != 'N');
                breaks += static_cast<int>(std::count(values[i].begin(), values[i].end(), '\n'));
            }
            row = TItemRow();
            row.Line = lineNo;
            const std::string plu = UpperText(CsvTextOfCell(TrimmedText(values[static_cast<size_t>(code)])));
            if (plu.empty()) return false;
            if (plu.size() > 16)
                throw EPosError("Line " + std::to_string(lineNo) + ": the code " + Shown(plu) +
                                " is longer than 16. Nothing was imported.");
            row.Code = StoredPluCode(plu);
            if (known) row.RecNo = *known;
            else row.RecNo = recordOf(row.Code);
            bool named = false;
            for (size_t i = 0; i < names.size(); ++i) {
                TDbfField* f = fields[i];
                const std::string v = CsvTextOfCell(TrimmedText(values[i]));
                if (!f || v.empty()) continue;
                if (static_cast<int>(i) == code) {
                    row.Values.emplace_back(f, row.Code);
                    continue;
                }
                std::string why;
                const std::string text = Converted(*f, v, why);
                if (!why.empty()) throw EPosError("Line " + std::to_string(lineNo) + ": " + why + ". Nothing was imported.");
                row.Values.emplace_back(f, text);
                named = named || f == caption;
            }
            row.Named = named;
            if (!row.RecNo && !fresh.count(row.Code) && !named)
                throw EPosError("Line " + std::to_string(lineNo) + ": the new item " + plu +
                                " needs a caption. Nothing was imported.");
            if (!row.RecNo) fresh.insert(row.Code);
            return true;
        };

        // every line checked before anything changes; the items it changes noted, and the
        // record each line's code named (0: a new item), in the file's order
        std::vector<std::pair<int, uint32_t>> changed;   // line, record
        std::vector<uint32_t> named;
        std::vector<TItemRow> kept;   // the rows checked, while keepRows
        bool keepRows = true;
        {
            TCsvRecord record;
            TItemRow row;
            size_t keptBytes = 0;
            while (checked.Next(record))
                if (check(checked, record, row, nullptr)) {
                    named.push_back(row.RecNo);
                    if (row.RecNo) changed.emplace_back(row.Line, row.RecNo);
                    keptBytes += record.Text.size() + sizeof(TItemRow);
                    if (keepRows && keptBytes > kImportMostKeptBytes) {
                        keepRows = false;
                        kept = {};
                    }
                    if (keepRows) kept.push_back(std::move(row));
                }
            copy.Out.close();
            if (!copy.Out)
                ThrowTold<EPosError>("Cannot keep a working copy of the file at this terminal (is the disk full?). Nothing was "
                                     "imported. The details are in the log.",
                                     "Cannot keep a working copy of " + FileName + " in " + TerminalDir());
        }
        // The items to change held before the first change: the whole table when it comes
        // within a moment (one lock, however long the file), else each item's record, so
        // the item another terminal holds is named.
        const bool changes = !changed.empty();
        const bool whole = changes && t.FLockWithin(kImportTableLockMs);
        // in record order, as the table lock's range would be: the system merges the
        // neighbouring locks of one file, where one held a record in file order made its list long
        if (changes && !whole)
            std::stable_sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        if (changes && !whole)
            for (const auto& [line, rec] : changed) {
                if (locked.count(rec)) continue;
                t.GoTo(rec);
                if (!DM->RLock(t))
                    throw EPosError("Line " + std::to_string(line) + ": the item " + TrimmedText(t.FieldByName("PLU_NUM").AsString()) +
                                    " is in use at another terminal. Nothing was imported.");
                locked.insert(rec);
            }
        changed = {};

        // an index an earlier import left marked (cut short) is built again first
        if (whole) t.RebuildDirtyIndexes();

        // Under the table lock a run of rows at a time: its changed records written at its
        // end in record order, then each changed index page once. A kill before that leaves
        // the table as it was; one while they are written leaves the run's indexes marked for
        // a rebuild with their old tree.
        std::optional<TNtxWriteBatch> batch;
        if (whole) batch.emplace();
        t.SetHoldWrites(whole);
        // The record the check found still holds the code (it is held now, but another
        // terminal may have changed it before): read without moving the code index, which
        // the post puts on it anyway. Else the code is sought again.
        TDbfField& codeField = t.FieldByName("PLU_NUM");
        std::string bytes;
        // Under the table lock the records a run changes are read in blocks before it: a
        // record's first look takes its bytes from there (Take: the last look before its
        // change), a later one reads the table, which holds what the run changed.
        std::unordered_map<uint32_t, std::string> ahead;
        const auto readAhead = [&](const std::vector<TItemRow>& Rows) {
            ahead.clear();
            if (!whole) return;
            std::vector<uint32_t> recs;
            for (const TItemRow& r : Rows)
                if (r.RecNo) recs.push_back(r.RecNo);
            std::sort(recs.begin(), recs.end());
            recs.erase(std::unique(recs.begin(), recs.end()), recs.end());
            const uint32_t length = t.RecordLength(), most = t.RecordsPerBlock(), gap = std::max<uint32_t>(1, 16384 / length);
            std::string block;
            for (size_t i = 0; i < recs.size();) {
                size_t j = i + 1;
                while (j < recs.size() && recs[j] - recs[i] < most && recs[j] - recs[j - 1] <= gap) ++j;
                const uint32_t got = t.ReadRecords(recs[i], recs[j - 1] - recs[i] + 1, block);
                for (size_t k = i; k < j && recs[k] - recs[i] < got; ++k)
                    ahead.emplace(recs[k], block.substr(size_t(recs[k] - recs[i]) * length, length));
                i = j;
            }
        };
        const auto stillNamed = [&](const TItemRow& r, bool Take) {
            if (!r.RecNo) return false;
            if (const auto it = ahead.find(r.RecNo); it != ahead.end()) {
                if (Take) {
                    bytes = std::move(it->second);
                    ahead.erase(it);
                } else {
                    bytes = it->second;
                }
            } else if (!t.ReadRecord(r.RecNo, bytes)) {
                return false;
            }
            t.GoToRead(r.RecNo, bytes);
            return t.RecNo() == r.RecNo && codeField.AsString() == r.Code;
        };
        const auto apply = [&](const TItemRow& r) {
            bool added = false;
            if (stillNamed(r, true)) {
                t.Edit();
            } else if (DM->FindKey(t, r.Code, true)) {   // added by an earlier line, or moved
                t.Edit();
            } else if (r.RecNo && !r.Named) {
                // the item was renumbered or removed at another terminal after the check:
                // its line holds no caption for a new item
                throw EPosError("the item " + TrimmedText(r.Code) +
                                " was changed at another terminal while the file was checked, and a new item needs a caption");
            } else {
                t.Append();
                added = true;
            }
            try {
                for (const auto& [f, v] : r.Values) f->SetAsString(v);
                t.Post();
            } catch (...) {
                if (t.State() != TDataSetState::Browse) t.Cancel();
                throw;
            }
            ++(added ? result.Added : result.Updated);
        };
        // A line that stops the import once rows are written (another terminal's change, a
        // failed write): the message names the line and says how many rows went in before it.
        // Inside a run applied in record order the rows in before it may not be those above
        // it in the file: then the message says so (FirstOfRun: the run's first line).
        const auto stopped = [&](const std::exception& e, const TItemRow& r, int FirstOfRun, int InOfRun) {
            const std::string line = "Line " + std::to_string(r.Line);
            std::string why;
            if (IsHeldElsewhere(e)) {
                why = "the item " + TrimmedText(r.Code) + " is in use at another terminal";
            } else if (IsEngineFailure(e)) {
                TDM::BugTrack("Item import: " + line + ": " + e.what());
                why = "the item " + TrimmedText(r.Code) + " could not be saved (the details are in the log)";
            } else {
                why = e.what();
            }
            const int done = result.Updated + result.Added;
            const std::string counts = std::to_string(done) + (done == 1 ? " row was" : " rows were") + " imported";
            const std::string kinds = "(" + std::to_string(result.Updated) + " updated, " + std::to_string(result.Added) + " added)";
            if (InOfRun > 0)
                return EPosError(line + ": " + why + ". " + counts + " " + kinds + ": every row before line " +
                                 std::to_string(FirstOfRun) + " and " + std::to_string(InOfRun) + " of the rows from line " +
                                 std::to_string(FirstOfRun) + " on, taken in the item table's order; that line and the "
                                 "other rows were not.");
            if (done == 0) return EPosError(line + ": " + why + ". Nothing was imported.");
            return EPosError(line + ": " + why + ". " + counts + " before it " + kinds +
                             "; that line and the rows after it were not.");
        };
        // The run's records, kept to be written together, did not all reach the table.
        const auto unwritten = [&](const std::exception& e, const TPluImport& before, int first, int last) {
            TDM::BugTrack("Item import: lines " + std::to_string(first) + " to " + std::to_string(last) + ": " + e.what());
            const std::string lines = first == last ? "Line " + std::to_string(first) + " could not be written"
                                                    : "Lines " + std::to_string(first) + " to " + std::to_string(last) +
                                                          " could not all be written";
            const int done = before.Updated + before.Added;
            return EPosError(lines + " to the item table (the details are in the log); " +
                             (first == last ? "it may be there in part" : "some of them may be there") +
                             ", and its indexes are built again at the next import. " +
                             (done == 0 ? std::string("No row before or after them was imported.")
                                        : std::to_string(done) + (done == 1 ? " row was" : " rows were") +
                                              " imported before them (" + std::to_string(before.Updated) + " updated, " +
                                              std::to_string(before.Added) + " added); the rows after them were not."));
        };
        // The order a run's rows are applied in. Under the table lock, when each row's record
        // still holds its code, by record number between the rows adding items: each index
        // then takes its entries in record order, as it keeps equal keys (the shared change
        // flag and stamp), instead of at random places of a long run of them, and the records
        // are read in the table's order. A code twice keeps its rows' order, so its last row wins.
        // A record another terminal changed after the check, or one the save would refuse
        // (no caption, none given): the file's order, which stops at that row with the rows
        // above it in.
        const auto applyOrder = [&](const std::vector<TItemRow>& Rows) {
            std::vector<size_t> order(Rows.size());
            std::iota(order.begin(), order.end(), size_t{0});
            if (!whole) return order;
            for (const TItemRow& r : Rows)
                if (r.RecNo && (!stillNamed(r, false) || (!r.Named && caption && TrimmedText(caption->AsString()).empty())))
                    return order;
            std::vector<uint64_t> place(Rows.size());
            uint64_t part = 0;   // a row adding an item is a part of its own, between two others
            for (size_t i = 0; i < Rows.size(); ++i) {
                if (!Rows[i].RecNo) part += 2;
                place[i] = Rows[i].RecNo ? part << 32 | Rows[i].RecNo : (part - 1) << 32;
            }
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return place[a] < place[b]; });
            return order;
        };
        // the rows kept, or the copy read again: the bytes that were checked
        fresh.clear();
        std::optional<TCsvStream> file;
        TCsvRecord record;
        if (!keepRows) {
            file.emplace(copy.Name);
            file->Next(record);   // the header
        }
        std::vector<TItemRow> rows;
        const size_t perRun = std::clamp<size_t>(t.RecordCount() / 4, kImportRowsPerWrite, kImportMostRowsPerWrite);
        size_t taken = 0;   // lines taken so far, to index named
        bool more = true;
        DM->SetPluNotify(false);
        try {
            while (more) {
                rows.clear();
                TItemRow row;
                if (keepRows) {
                    for (; rows.size() < perRun && taken < kept.size(); ++taken) rows.push_back(std::move(kept[taken]));
                    more = taken < kept.size();
                }
                while (!keepRows && rows.size() < perRun && (more = file->Next(record)))
                    if (check(*file, record, row, taken < named.size() ? &named[taken] : nullptr)) {
                        rows.push_back(std::move(row));
                        ++taken;
                    }
                const auto run = [&] {
                    const TPluImport before = result;
                    readAhead(rows);
                    const std::vector<size_t> order = applyOrder(rows);
                    int last = 0;   // the line of the run's last row applied
                    size_t above = 0;   // one past the latest file place among the rows applied
                    std::exception_ptr stop;
                    for (size_t k = 0; k < order.size(); ++k) {
                        const TItemRow& r = rows[order[k]];
                        try {
                            apply(r);
                            last = std::max(last, r.Line);
                            above = std::max(above, order[k] + 1);
                        } catch (const EAbort&) {
                            stop = std::current_exception();
                            break;
                        } catch (const std::exception& e) {
                            // the rows in are the lines above it unless one below it went in
                            const bool prefix = above <= order[k];
                            stop = std::make_exception_ptr(stopped(e, r, rows.front().Line, prefix ? 0 : static_cast<int>(k)));
                            break;
                        }
                    }
                    // the run's changed records in record order, then (as the holds end) its
                    // index pages; records that did not all go in leave the indexes marked
                    try {
                        t.WriteHeldRecords();
                    } catch (const std::exception& e) {
                        TNtxWriteBatch::Abandon();
                        throw unwritten(e, before, rows.front().Line, last);
                    }
                    if (stop) std::rethrow_exception(stop);
                };
                if (whole) NtxHeldIndexes(t, run);
                else run();
            }
        } catch (...) {
            DM->SetPluNotify(true);
            throw;
        }
        DM->SetPluNotify(true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (DMS) DMS->Refresh(false, true);
    return result;
}

void ImportPLUsFromCsv(const std::string& FileName) {
    TPosGlobals* g = PosGlobals;
    try {
        ImportPLUsFromCsvFile(FileName);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        const std::string text = FailureText(e, "The items", "imported");
        const std::string caption = text == "The source file is empty" ? "POS" : "Error";
        TDM::BugTrack("Item import from " + FileName + ": " + e.what());
        if (g) g->MessageOk(text, caption);
    }
}

// ---- sales.csv

bool MaskMatches(const std::string& Mask, const std::string& Name) {
    const std::string m = Upper(Mask), n = Upper(Name);
    // iterative glob with one backtrack point
    size_t i = 0, j = 0, star = std::string::npos, mark = 0;
    while (j < n.size()) {
        if (i < m.size() && (m[i] == '?' || m[i] == n[j])) {
            ++i;
            ++j;
        } else if (i < m.size() && m[i] == '*') {
            star = i++;
            mark = j;
        } else if (star != std::string::npos) {
            i = star + 1;
            j = ++mark;
        } else {
            return false;
        }
    }
    while (i < m.size() && m[i] == '*') ++i;
    return i == m.size();
}

std::vector<std::string> ConfigLines(const std::string& Text) {
    std::vector<std::string> out;
    std::istringstream in(Text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) out.push_back(l);
    }
    return out;
}

std::string ConfigText(const std::vector<std::string>& Lines) {
    std::string t;
    for (const auto& l : Lines) t += l + "\r\n";
    return t;
}

void TExcelColumns::Load(const std::vector<std::string>& HeadFields, const std::vector<std::string>& LineFields,
                         const std::vector<std::string>& Excluded, const std::vector<std::string>& LastNames,
                         const std::vector<std::string>& LastTitles) {
    Relevant.clear();
    Exported.clear();
    FUsed.clear();
    std::vector<std::string> masks = Excluded;
    masks.push_back("CCARD?_NUM");   // card numbers never reach the file
    int sort = 0;
    const auto add = [&](const std::string& name) {
        TExcelColumn c{name, name, sort++};
        FUsed.push_back(name);
        const auto at = std::find(LastNames.begin(), LastNames.end(), name);
        const size_t p = static_cast<size_t>(at - LastNames.begin());
        if (at != LastNames.end() && p < LastTitles.size()) {
            c.Title = LastTitles[p];
            Exported.insert(Exported.begin() + static_cast<std::ptrdiff_t>(std::min(p, Exported.size())), c);
        } else {
            Relevant.push_back(c);
        }
    };
    for (const auto* list : {&HeadFields, &LineFields})
        for (const auto& name : *list) {
            bool skip = false;
            for (const auto& m : masks) skip = skip || MaskMatches(m, name);
            if (skip) continue;
            add(name);
            masks.push_back(name);   // a line field named like a head field is offered once
        }
    for (const auto& name : LastNames)
        if (!name.empty() && name[0] == '!') add(name);
    // the exported columns keep the order they were saved in
    std::stable_sort(Exported.begin(), Exported.end(), [&](const TExcelColumn& a, const TExcelColumn& b) {
        return std::find(LastNames.begin(), LastNames.end(), a.Name) < std::find(LastNames.begin(), LastNames.end(), b.Name);
    });
    for (size_t i = 0; i < Exported.size(); ++i) Exported[i].Sort = static_cast<int>(i);
}

void TExcelColumns::Export(size_t Index, const std::string& Title) {
    if (Index >= Relevant.size()) return;
    TExcelColumn c = Relevant[Index];
    c.Title = Title;
    Relevant.erase(Relevant.begin() + static_cast<std::ptrdiff_t>(Index));
    Exported.push_back(c);
}

void TExcelColumns::Unexport(size_t Index) {
    if (Index >= Exported.size()) return;
    const TExcelColumn c = Exported[Index];
    Exported.erase(Exported.begin() + static_cast<std::ptrdiff_t>(Index));
    auto at = std::find_if(Relevant.begin(), Relevant.end(), [&](const TExcelColumn& r) { return r.Sort > c.Sort; });
    Relevant.insert(at, c);
}

void TExcelColumns::ExportAll() {
    while (!Relevant.empty()) Export(0, Relevant.front().Title);
}

void TExcelColumns::UnexportAll() {
    while (!Exported.empty()) Unexport(0);
}

std::string TExcelColumns::NextBlank() const {
    for (int n = 0;; ++n) {
        const std::string name = "!blank " + std::to_string(n);
        bool taken = std::find(FUsed.begin(), FUsed.end(), name) != FUsed.end();
        for (const auto* l : {&Relevant, &Exported})
            for (const auto& c : *l) taken = taken || c.Name == name;
        if (!taken) return name;
    }
}

void TExcelColumns::AddBlank(const std::string& Title) {
    const std::string name = NextBlank();
    FUsed.push_back(name);
    int sort = 0;
    for (const auto* l : {&Relevant, &Exported})
        for (const auto& c : *l) sort = std::max(sort, c.Sort + 1);
    Exported.push_back({name, Title, sort});
}

std::vector<std::string> TExcelColumns::Names() const {
    std::vector<std::string> n;
    for (const auto& c : Exported) n.push_back(c.Name);
    return n;
}

std::vector<std::string> TExcelColumns::Titles() const {
    std::vector<std::string> n;
    for (const auto& c : Exported) n.push_back(c.Title);
    return n;
}

std::string CsvFieldText(TDbfField& Field) {
    switch (Field.DataType()) {
    case 'N':
    case 'F': return TrimmedText(Field.AsString()).empty() ? std::string() : Field.AsCurrency().ToString(std::min(Field.Decimals(), 4));
    case 'D': {
        const TDateTime d = Field.AsDateTime();
        return d.IsEmpty() ? std::string() : FormatShortDate(d);
    }
    case 'L': return Field.AsBoolean() ? "True" : "False";
    default: return TrimmedText(Field.AsString());
    }
}

std::string CsvCellText(TDbfField& Field) {
    const char type = Field.DataType();
    return type == 'C' || type == 'M' ? CsvTextCell(CsvFieldText(Field)) : CsvFieldText(Field);
}

static std::string SaleCsvMoney(Currency Amount) {
    const std::string t = Amount.ToString(2);
    return t.size() < 8 ? std::string(8 - t.size(), ' ') + t : t;
}

std::string SaleCsvValue(TDbfField& Field) {
    const char type = Field.DataType();
    if ((type == 'N' && Field.Decimals() > 0) || type == 'F') return SaleCsvMoney(Field.AsCurrency());
    if (Upper(Field.FieldName()) == "TR_TYPE") {
        const std::string u = Upper(CsvFieldText(Field));
        if (u == "PUR") return "Purchase";
        if (u == "C") return "Cancelled";
    }
    return CsvCellText(Field);
}

std::vector<std::string> SalesCsvLines(TDbfTable& Head, TDbfTable& Lines, const std::vector<TExcelColumn>& Columns,
                                       const TSalesCsvRange& Range, const std::function<void(int Percent)>& Progress) {
    std::vector<std::string> out;
    std::string header;
    for (size_t i = 0; i < Columns.size(); ++i) header += (i ? "," : "") + CsvQuoted(CsvTextCell(Columns[i].Title), false);
    out.push_back(header);
    // each column: the line's field, else the head's on a sale's first line, else nothing
    std::vector<TDbfField*> lineField, headField;
    for (const auto& c : Columns) {
        const bool blank = !c.Name.empty() && c.Name[0] == '!';
        lineField.push_back(blank ? nullptr : Lines.FindField(c.Name));
        headField.push_back(blank || lineField.back() ? nullptr : Head.FindField(c.Name));
    }
    TDbfField& date = Head.FieldByName("INVDATE");
    TDbfField& number = Head.FieldByName("NUMBER");
    TDbfField& trsnum = Lines.FieldByName("TRSNUM");
    TDbfField* cond = Lines.FindField("LCOND");
    TDbfField* status = Lines.FindField("PSTATUS");
    TDbfField* code = Lines.FindField("CODE");
    TDbfField* price = Lines.FindField("PRICE");
    if (!code || !price) status = nullptr;
    TDbfField* prep = Lines.FindField("LPREP");
    const double start = DateOf(Range.Start).Value, end = DateOf(Range.End).Value;
    const uint32_t count = Head.RecordCount();
    uint32_t walked = 0;
    std::vector<std::string> values(Columns.size());
    for (Head.Last(); !Head.Bof() && count > 0; Head.Prior()) {
        ++walked;
        if (!Head.Deleted()) {
            const double day = DateOf(date.AsDateTime()).Value;
            if (day < start) break;
            if (day <= end) {
                const std::string key = number.AsString();
                bool first = true;
                // a part-paid sale's tenders from its part-payment rows (CashKept.h)
                std::map<std::string, Currency> partPays;
                if (NtxFindKey(Lines, key, false))
                    for (; !Lines.Eof() && TrimmedText(trsnum.AsString()) == TrimmedText(key); Lines.Next())
                        if (!Lines.Deleted() && status && TrimmedText(status->AsString()) == "PP")
                            partPays[PartPayHeadColumn(code->AsString())] += price->AsCurrency();
                if (NtxFindKey(Lines, key, false))
                    for (; !Lines.Eof() && TrimmedText(trsnum.AsString()) == TrimmedText(key); Lines.Next()) {
                        if (Lines.Deleted()) continue;
                        if (Range.SkipPreps && ((cond && cond->AsBoolean()) || (prep && prep->AsBoolean()))) continue;
                        for (size_t i = 0; i < Columns.size(); ++i) {
                            if (lineField[i]) values[i] = SaleCsvValue(*lineField[i]);
                            else if (headField[i] && first && !partPays.empty() && IsPartPayHeadColumn(headField[i]->FieldName()))
                                values[i] = SaleCsvMoney(partPays[Upper(headField[i]->FieldName())]);
                            else if (headField[i] && first) values[i] = SaleCsvValue(*headField[i]);
                            else values[i].clear();
                        }
                        std::string line;
                        for (size_t i = 0; i < values.size(); ++i) line += (i ? "," : "") + CsvQuoted(values[i], false);
                        out.push_back(std::move(line));
                        first = false;
                    }
            }
        }
        if (Progress) Progress(static_cast<int>(static_cast<uint64_t>(walked) * 100 / count));
        if (Head.RecNo() <= 1) break;
    }
    return out;
}

// ---- plu.csv

const std::vector<std::string> kPluXlFields = {
    "plu_num", "caption", "stokcode", "price1", "price2", "price3", "price4", "price5", "price6",
    "dept", "group", "kp1", "kp2", "kp3", "kp4", "kp5", "CONDIMENT", "PREPITEM", "DISC",
    "cost", "tax", "PB1", "PB2", "PB3", "PB4", "PB5", "supplier"};

std::vector<std::string> PluCsvLines(const std::vector<std::string>& Names, TDbfTable* Items) {
    std::vector<std::string> out{CsvLine(Names)};
    if (!Items) return out;
    std::vector<TDbfField*> fields;
    for (const auto& n : Names) fields.push_back(Items->FindField(n));
    std::vector<std::string> values(Names.size());
    for (Items->First(); !Items->Eof(); Items->Next()) {
        for (size_t i = 0; i < fields.size(); ++i) values[i] = fields[i] ? CsvCellText(*fields[i]) : std::string();
        out.push_back(CsvLine(values));
    }
    return out;
}
