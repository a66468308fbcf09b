/*
 * Keeps a dBASE III table as a cursor over one current record: FBuf holds that record's stored
 * bytes, and the field and record accessors decode or encode slices of it. Reads look first at
 * changes not yet on file (held records, gathered appends) and then at the file, in forward scans
 * through a read-ahead block. A change runs from Edit or Append through the field setters to Post,
 * which stores the record first and tells the open indexes afterwards. In shared use the
 * byte-range locks decide whether an image in memory still counts as current or must be read again
 * before a change. The record count comes from the file size in shared use and from memory in
 * exclusive use, with the header count brought into line under the header lock.
 */
#include "DbfTable.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "DbfAliases.h"
#include "DbfLocked.h"
#include "DbfLocks.h"
#include "DbfWriteHook.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/TextCodec.h"

namespace {

// A station that keeps the header lock longer than 30 seconds makes LockHeader raise EDbfLocked
// instead of blocking the caller for good.
constexpr int64_t kHeaderLockTimeoutMs = 30000;

// DBF numbers are little-endian. They are put together from unsigned bytes, so neither the host's
// byte order nor a signed char changes them: the bytes 0x41 0x01 give 0x0141 = 321.
uint16_t GetU16(const char* p) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(u[0] | u[1] << 8);
}
uint32_t GetU32(const char* p) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
void PutU16(char* p, uint16_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}
void PutU32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Errno() { return std::strerror(errno); }

// Announces the write to the hook once, then loops, because pwrite may take fewer bytes than
// asked; pointer, remaining length and file offset advance together. On a failure the bytes
// already written stay in the file, so callers that need the old state must restore it themselves.
void WriteAll(int fd, const char* p, size_t n, off_t at, const std::string& file) {
    DbfBeforeWrite(file);
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw EDbfError(file, "write failed: " + Errno());
        p += w;
        n -= static_cast<size_t>(w);
        at += w;
    }
}

// Bytes read; fewer than n only at the end of the file.
size_t ReadAt(int fd, char* p, size_t n, off_t at, const std::string& file) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw EDbfError(file, "read failed: " + Errno());
        // A short count alone does not mean the end of the file; only a read of 0 bytes does.
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

uint64_t FileSize(int fd, const std::string& file) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) throw EDbfError(file, "cannot read the file size: " + Errno());
    return static_cast<uint64_t>(st.st_size);
}

// The header keeps the year as one byte counted from 1900: 2024 is stored as 124. The clamp keeps
// years outside 1900 to 2155 from wrapping round.
void PutDate(char* p) {
    TDateParts d = DecodeDate(TClock::Today());
    p[0] = static_cast<char>(std::clamp(d.Year - 1900, 0, 255));
    p[1] = static_cast<char>(d.Month);
    p[2] = static_cast<char>(d.Day);
}

bool SameText(std::string_view a, std::string_view b) {
    // The sizes are compared first because the views need not end in a zero byte, and strncasecmp
    // must not read beyond either of them.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The memo file beside a table: same base name, ".dbt" in the case of the ".dbf".
std::string MemoNameFor(const std::string& dbfPath) {
    auto slash = dbfPath.rfind('/');
    auto dot = dbfPath.rfind('.');
    // A dot before the last slash belongs to a folder: "/data.v2/STOCK" becomes
    // "/data.v2/STOCK.dbt", not a name cut inside the folder.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return dbfPath + ".dbt";
    std::string ext = dbfPath.substr(dot + 1);
    // The first letter of the extension decides the case: "STOCK.DBF" gives "STOCK.DBT" and
    // "stock.dbf" gives "stock.dbt".
    bool upper = !ext.empty() && ext[0] >= 'A' && ext[0] <= 'Z';
    return dbfPath.substr(0, dot + 1) + (upper ? "DBT" : "dbt");
}

std::string FieldDescr(const TDbfFieldDef& d) {
    return d.Name + " " + d.Type + "(" + std::to_string(d.Width) + (d.Decimals ? "," + std::to_string(d.Decimals) : "") + ")";
}

const std::string kNotEditing = "Dataset not in edit or insert mode";

} // namespace

// ---------------------------------------------------------------------------------
// TDbfRecord

std::string_view TDbfRecord::RawField(int i) const {
    // The index is checked by at(), which throws when it is out of range. Offset already counts
    // the delete flag, so the first field begins at byte 1.
    const TDbfFieldDef& d = FTable->FDefs.at(static_cast<size_t>(i));
    // An image too short to hold the whole field gives an empty view instead of a partial value.
    if (FBytes.size() < static_cast<size_t>(d.Offset + d.Width)) return {};
    return FBytes.substr(static_cast<size_t>(d.Offset), static_cast<size_t>(d.Width));
}

bool TDbfRecord::IsNull(int i) const {
    std::string_view raw = RawField(i);
    switch (FTable->FDefs.at(static_cast<size_t>(i)).Type) {
    case 'D': return dbfvalue::IsEmptyDate(raw);
    // A question mark is how dBASE marks a logical field that was never set, so it counts as null
    // like a blank.
    case 'L': return dbfvalue::IsBlank(raw) || raw[0] == '?';
    default: return dbfvalue::IsBlank(raw);
    }
}

std::string TDbfRecord::AsString(int i) const {
    // The record number goes along so that a bad memo pointer can be reported with the record it
    // stands in.
    return FTable->FieldString(FTable->FDefs.at(static_cast<size_t>(i)), RawField(i), FRecNo);
}

Currency TDbfRecord::AsCurrency(int i) const {
    const TDbfFieldDef& d = FTable->FDefs.at(static_cast<size_t>(i));
    Currency c;
    if (d.Type == 'L') return Currency(AsBoolean(i) ? 1 : 0);
    if (d.Type == 'C' || d.Type == 'M') {
        std::string s = AsString(i);
        // Text that is no number is a conversion error of the caller's request; bad bytes in a
        // numeric field, further down, raise EDbfError with the record number because the table's
        // own data is at fault.
        if (!dbfvalue::TryParseCurrency(s, c)) throw EConvertError("'" + s + "' is not a valid number (field " + d.Name + ")");
        return c;
    }
    if (d.Type == 'D') return Currency::FromUnits(AsDateTime(i).Days());
    if (!dbfvalue::TryParseCurrency(RawField(i), c))
        throw EDbfError(FTable->FFileName, "record " + std::to_string(FRecNo) + ": field " + d.Name + " holds '" +
                                               std::string(RawField(i)) + "', not a number");
    return c;
}

// Whole-number fields are parsed digit by digit; other numeric content goes through a double, and
// character and memo fields through Currency.
int64_t TDbfRecord::AsInteger(int i) const {
    const TDbfFieldDef& d = FTable->FDefs.at(static_cast<size_t>(i));
    if (d.Type == 'N' || d.Type == 'F') {
        // Eighteen digits are at most 999999999999999999, below the int64 limit of about 9.22e18,
        // so the loop cannot overflow. Going through a double would lose digits above 2^53.
        if (d.Decimals == 0 && d.Width <= 18) {
            std::string_view t = dbfvalue::Trim(RawField(i));
            // Blank fields and fields filled with asterisks (a value that was too wide when
            // stored) read as 0.
            if (t.empty() || t.find('*') != std::string_view::npos) return 0;
            bool neg = false;
            size_t k = 0;
            // The index steps over the sign in either case: "-42" leaves neg true and k at 1, "+7"
            // leaves neg false and k at 1.
            if (t[0] == '-' || t[0] == '+') neg = t[k++] == '-';
            int64_t v = 0;
            // A sign with nothing after it is not accepted here and falls through to AsFloat,
            // which decides whether it is a number.
            bool ok = k < t.size();
            for (; k < t.size(); ++k) {
                if (t[k] < '0' || t[k] > '9') {
                    ok = false;
                    break;
                }
                v = v * 10 + (t[k] - '0');
            }
            if (ok) return neg ? -v : v;
        }
        double v = AsFloat(i);
        double r = std::round(v);  // halves away from zero
        // The test is negated so that NaN fails it too. The limit 9.2e18 stays a little below
        // 2^63, beyond which the cast would be undefined.
        if (!(std::fabs(r) < 9.2e18)) throw EOverflow("Field " + d.Name + " does not fit an integer");
        return static_cast<int64_t>(r);
    }
    if (d.Type == 'L') return AsBoolean(i) ? 1 : 0;
    if (d.Type == 'D') return AsDateTime(i).Days();
    Currency c = AsCurrency(i);
    // Rounded to a whole number before the cut, so that the decimals count: cutting alone would
    // turn 2.9 into 2.
    return c.Round(0).Trunc();
}

double TDbfRecord::AsFloat(int i) const {
    const TDbfFieldDef& d = FTable->FDefs.at(static_cast<size_t>(i));
    if (d.Type == 'N' || d.Type == 'F') {
        double v = 0;
        if (!dbfvalue::TryParseDouble(RawField(i), v))
            throw EDbfError(FTable->FFileName, "record " + std::to_string(FRecNo) + ": field " + d.Name + " holds '" +
                                                   std::string(RawField(i)) + "', not a number");
        return v;
    }
    if (d.Type == 'D') return AsDateTime(i).Value;
    if (d.Type == 'L') return AsBoolean(i) ? 1 : 0;
    // Character and memo fields end up here and are read as decoded text, so a memo is fetched
    // from the memo file first.
    std::string s = AsString(i);
    double v = 0;
    if (!dbfvalue::TryParseDouble(s, v)) throw EConvertError("'" + s + "' is not a valid number (field " + d.Name + ")");
    return v;
}

TDateTime TDbfRecord::AsDateTime(int i) const {
    const TDbfFieldDef& d = FTable->FDefs.at(static_cast<size_t>(i));
    std::string_view raw = RawField(i);
    if (d.Type == 'D') {
        // A blank date is not an error: it gives the default TDateTime, which stands for "no
        // date".
        if (dbfvalue::IsEmptyDate(raw)) return TDateTime();
        TDateTime dt;
        if (!TryDbfToDate(raw, dt))
            throw EDbfError(FTable->FFileName, "record " + std::to_string(FRecNo) + ": field " + d.Name + " holds '" +
                                                   std::string(raw) + "', not a date");
        return dt;
    }
    if (d.Type == 'C') {
        std::string s = AsString(i);
        std::string_view t = dbfvalue::Trim(s);
        if (t.empty()) return TDateTime();
        TDateTime dt;
        // Eight characters are tried as YYYYMMDD first, so "20240315" is taken as stored. When
        // TryDbfToDate refuses them they still get their chance as a short date.
        if (t.size() == 8 && TryDbfToDate(t, dt)) return dt;
        return ParseShortDate(t);
    }
    // A number in a numeric field is taken directly as a TDateTime value, so whole numbers are day
    // serials.
    if (d.Type == 'N' || d.Type == 'F') return TDateTime(AsFloat(i));
    throw EConvertError("Field " + d.Name + " holds no date");
}

bool TDbfRecord::AsBoolean(int i) const {
    const TDbfFieldDef& d = FTable->FDefs.at(static_cast<size_t>(i));
    // Read from the stored bytes without code page translation; trimming first keeps a leading
    // blank in a character field from hiding the letter.
    if (d.Type == 'L' || d.Type == 'C') return dbfvalue::ParseLogical(dbfvalue::Trim(RawField(i)));
    if (d.Type == 'N' || d.Type == 'F') return AsFloat(i) != 0;
    throw EConvertError("Field " + d.Name + " holds no logical value");
}

// ---------------------------------------------------------------------------------
// TDbfField

const TDbfFieldDef& TDbfField::Def() const { return FTable->FDefs[static_cast<size_t>(FIndex)]; }

// The record object is a temporary, but the view points into the table's FBuf. It must not be kept
// across a move, a load or a write of the field.
std::string_view TDbfField::RawText() const { return FTable->CurrentRecord().RawField(FIndex); }

std::string TDbfField::AsString() const {
    const TDbfFieldDef& d = Def();
    if (d.Type == 'M') {
        auto& pending = FTable->FPendingMemos[static_cast<size_t>(FIndex)];
        // A memo text set during this edit exists only in memory; FBuf still carries the old block
        // number. The pending text has to win, or the caller would read back the old memo.
        if (pending) return *pending;
    }
    return FTable->FieldString(d, RawText(), FTable->FRecNo);
}

Currency TDbfField::AsCurrency() const {
    // Taken through this field's AsString so that a pending memo text is seen; the record alone
    // knows only the stored block number.
    if (DataType() == 'M') return TDbfTable::TDbfFieldStringToCurrency(AsString(), Def());
    return FTable->CurrentRecord().AsCurrency(FIndex);
}
int64_t TDbfField::AsInteger() const { return FTable->CurrentRecord().AsInteger(FIndex); }
double TDbfField::AsFloat() const { return FTable->CurrentRecord().AsFloat(FIndex); }
TDateTime TDbfField::AsDateTime() const { return FTable->CurrentRecord().AsDateTime(FIndex); }
bool TDbfField::AsBoolean() const { return FTable->CurrentRecord().AsBoolean(FIndex); }

bool TDbfField::IsNull() const {
    if (DataType() == 'M') {
        auto& pending = FTable->FPendingMemos[static_cast<size_t>(FIndex)];
        // No pending value means the memo was not touched in this edit; an empty pending value
        // means it was cleared and is null already before Post.
        if (pending) return pending->empty();
    }
    return FTable->CurrentRecord().IsNull(FIndex);
}

// Converts typed text to the field's stored form inside FBuf, or keeps it pending for a memo.
// Blank text clears number, date and logical fields. Nothing reaches the file before Post, so a
// conversion error leaves the record in edit with the field as it was.
void TDbfField::SetAsString(std::string_view text) {
    FTable->CheckEditing("write a field");
    const TDbfFieldDef& d = Def();
    switch (d.Type) {
    case 'C':
    case 'M':
        FTable->SetFieldBytes(FIndex, text);
        return;
    case 'N':
    case 'F': {
        std::string_view t = dbfvalue::Trim(text);
        if (t.empty()) return Clear();
        // Through the decimal text, so that "1.005" rounds to 1.01 as typed.
        std::string s(t);
        if (s[0] == '+') s.erase(0, 1);
        double probe = 0;
        if (!dbfvalue::TryParseDouble(s, probe))
            throw EConvertError("'" + std::string(text) + "' is not a valid number (field " + d.Name + ")");
        char* dst = FTable->FBuf.data() + d.Offset;
        size_t e = s.find_first_of("eE");
        // Text with an exponent such as "1e3" has no plain digits to round, so the parsed value is
        // written out as decimal text first. Other input keeps the digits as typed.
        std::string dec = e == std::string::npos ? s : dbfvalue::ShortestText(probe);
        std::string out = dbfvalue::RoundDecimalText(dec, d.Decimals);
        // Checked before the field's bytes are changed. In a field of width 5 with 2 decimals,
        // "1234.5" becomes "1234.50", seven characters, and is refused.
        if (static_cast<int>(out.size()) > d.Width)
            throw EOverflow("Value " + std::string(t) + " too wide for field " + FieldDescr(d) + " of " + FTable->FFileName);
        // Numbers are right-aligned: "12.50" in a field of width 8 gets three leading blanks.
        std::memset(dst, ' ', static_cast<size_t>(d.Width) - out.size());
        std::memcpy(dst + d.Width - out.size(), out.data(), out.size());
        FTable->FModified = true;
        return;
    }
    case 'D': {
        std::string_view t = dbfvalue::Trim(text);
        if (t.empty()) return Clear();
        // Written from the calendar date, not through SetAsDateTime: 1899-12-30 is
        // TDateTime 0, which means "no date" there, but here it is a date like any other.
        TDateTime dt;
        if (!(t.size() == 8 && TryDbfToDate(t, dt))) dt = ParseShortDate(t);
        const TDateParts p = DecodeDate(dt);
        char ymd[16];
        std::snprintf(ymd, sizeof ymd, "%04d%02d%02d", p.Year, p.Month, p.Day);
        // A year of five digits would give nine characters, one more than the field holds, so it
        // is refused before the copy.
        if (std::strlen(ymd) != 8) throw EConvertError("Date out of range for field " + d.Name);
        std::memcpy(FTable->FBuf.data() + d.Offset, ymd, 8);
        FTable->FModified = true;
        return;
    }
    case 'L': {
        std::string_view t = dbfvalue::Trim(text);
        if (t.empty()) return Clear();
        // Only the first character decides, so "True" and "yes" both store T.
        char c = t[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return SetAsBoolean(true);
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return SetAsBoolean(false);
        throw EConvertError("'" + std::string(text) + "' is not a valid boolean (field " + d.Name + ")");
    }
    }
}

void TDbfField::SetAsCurrency(Currency v) {
    FTable->CheckEditing("write a field");
    const TDbfFieldDef& d = Def();
    if (d.Type == 'N' || d.Type == 'F') {
        // The digits go straight into the field's slice of FBuf. When the value does not fit, the
        // overflow is raised before FModified is set.
        if (!dbfvalue::FormatCurrency(v, d.Width, d.Decimals, FTable->FBuf.data() + d.Offset))
            throw EOverflow("Value " + v.ToString(std::min(d.Decimals, 4)) + " too wide for field " + FieldDescr(d) + " of " +
                            FTable->FFileName);
        FTable->FModified = true;
        return;
    }
    if (d.Type == 'L') return SetAsBoolean(!v.IsZero());
    // Four decimals are the starting point; the trimming below turns "12.5000" into "12.5".
    std::string s = v.ToString(4);
    // Plain text without trailing zeros for character fields.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        // For "3.0000" the zeros are gone and "3." remains, so the point is dropped as well.
        if (s.back() == '.') s.pop_back();
    }
    // Character, memo and date fields take the text through SetAsString, which applies their own
    // rules for length or date form.
    SetAsString(s);
}

void TDbfField::SetAsInteger(int64_t v) {
    FTable->CheckEditing("write a field");
    const TDbfFieldDef& d = Def();
    if (d.Type == 'N' || d.Type == 'F') {
        if (!dbfvalue::FormatInteger(v, d.Width, d.Decimals, FTable->FBuf.data() + d.Offset))
            throw EOverflow("Value " + std::to_string(v) + " too wide for field " + FieldDescr(d) + " of " + FTable->FFileName);
        FTable->FModified = true;
        return;
    }
    if (d.Type == 'L') return SetAsBoolean(v != 0);
    SetAsString(std::to_string(v));
}

void TDbfField::SetAsFloat(double v) {
    FTable->CheckEditing("write a field");
    const TDbfFieldDef& d = Def();
    if (d.Type == 'N' || d.Type == 'F') {
        if (!dbfvalue::FormatDouble(v, d.Width, d.Decimals, FTable->FBuf.data() + d.Offset))
            throw EOverflow("Value " + dbfvalue::ShortestText(v) + " too wide for field " + FieldDescr(d) + " of " +
                            FTable->FFileName);
        FTable->FModified = true;
        return;
    }
    // A plain number given to a date field is read as a TDateTime value, the reverse of what
    // AsFloat returns for one.
    if (d.Type == 'D') return SetAsDateTime(TDateTime(v));
    if (d.Type == 'L') return SetAsBoolean(v != 0);
    SetAsString(dbfvalue::ShortestText(v));
}

void TDbfField::SetAsDateTime(TDateTime v) {
    FTable->CheckEditing("write a field");
    const TDbfFieldDef& d = Def();
    if (d.Type == 'D') {
        std::string s = DateToDbf(v);
        // The length is the test for a date the eight-byte field can hold; copying a shorter or
        // longer text would damage this field or its neighbour.
        if (s.size() != 8) throw EConvertError("Date out of range for field " + d.Name);
        std::memcpy(FTable->FBuf.data() + d.Offset, s.data(), 8);
        FTable->FModified = true;
        return;
    }
    if (d.Type == 'N' || d.Type == 'F') return SetAsFloat(v.Value);
    // In a text field an empty date becomes empty text, so it does not come back as a real
    // calendar day.
    SetAsString(v.IsEmpty() ? std::string() : FormatShortDate(v));
}

void TDbfField::SetAsBoolean(bool v) {
    FTable->CheckEditing("write a field");
    const TDbfFieldDef& d = Def();
    if (d.Type == 'L') {
        FTable->FBuf[static_cast<size_t>(d.Offset)] = v ? 'T' : 'F';
        FTable->FModified = true;
        return;
    }
    // A numeric field stores a logical value as 1 or 0, which AsBoolean reads back as not zero or
    // zero.
    if (d.Type == 'N' || d.Type == 'F') return SetAsInteger(v ? 1 : 0);
    SetAsString(v ? "T" : "F");
}

void TDbfField::Clear() {
    FTable->CheckEditing("write a field");
    const TDbfFieldDef& d = Def();
    if (d.Type == 'M') {
        // The memo is only marked as emptied; StoreMemos blanks the block number at Post, so
        // Cancel can still bring the old memo back.
        FTable->FPendingMemos[static_cast<size_t>(FIndex)] = std::string();
    } else {
        std::memset(FTable->FBuf.data() + d.Offset, ' ', static_cast<size_t>(d.Width));
    }
    FTable->FModified = true;
}

// ---------------------------------------------------------------------------------
// TDbfTable: names, create, open, close

TDbfTable::TDbfTable() = default;

TDbfTable::~TDbfTable() {
    // Close writes out records still in memory and runs event handlers, so it can throw. An
    // exception leaving a destructor would end the program.
    try {
        Close();
    } catch (...) {
        // closing during unwinding: the files are closed below in any case
    }
    // Still open only when Close was left early, for instance by a handler that threw.
    if (FFd >= 0) ::close(FFd);
}

void TDbfTable::SetDatabaseName(std::string folderOrAlias) {
    // The path was worked out at Open; changing a part of it now would leave the names and the
    // open file telling different things.
    if (Active()) throw EDatabaseError("Cannot change DatabaseName of an open table " + FFileName);
    FDatabaseName = std::move(folderOrAlias);
}

void TDbfTable::SetTableName(std::string name) {
    if (Active()) throw EDatabaseError("Cannot change TableName of an open table " + FFileName);
    FTableName = std::move(name);
}

void TDbfTable::SetExclusive(bool on) {
    // The mode decides which share lock Open takes and whether later writes lock at all, so it
    // cannot change under an open file.
    if (Active()) throw EDatabaseError("Cannot change Exclusive of an open table " + FFileName);
    FExclusive = on;
}

void TDbfTable::SetAppendInBlocks(bool on) {
    // Records gathered so far are written before the mode goes off, so that no append stays in
    // memory only.
    if (!on && Active()) WriteAppended();
    FAppendInBlocks = on;
}

void TDbfTable::SetHoldWrites(bool on) {
    // Held images must go out first: ReadRecord prefers FHeld to the file, so a leftover image
    // would hide later direct writes and overwrite them when it was finally written.
    if (!on && Active()) WriteHeldRecords();
    FHoldWrites = on;
}

// The system's cost of a write into a large file grows with the part of the file's cache
// the write lands in, hardly with its bytes: held records a few blocks apart go out in one
// write, the records between them read and written back as they are, which under the
// table lock (or alone) nobody else writes meanwhile.
constexpr size_t kHeldGapBytes = 16384;
// The limit of 1 MiB per write also bounds the buffer that a long run of neighbouring held records
// needs.
constexpr size_t kHeldWriteBytes = 1u << 20;

// Writes the records kept back by Post, joined into spans. The map is ordered by record number, so
// a single pass finds neighbours and the file is written from front to back.
void TDbfTable::WriteHeldRecords() {
    if (FHeld.empty()) return;
    std::map<uint32_t, std::string> held;
    // The set is taken over into a local map, so the passes below work on something that no longer
    // changes and a second call finds nothing to do.
    held.swap(FHeld);
    // A held change may belong to a record that is still in the append block. The block goes out
    // first, so that the newer held image lands on top of the older one.
    WriteAppended();
    DropAhead();
    const auto offset = [this](uint32_t recNo) {
        return static_cast<off_t>(FHeaderLength) + static_cast<off_t>(recNo - 1) * FRecordLength;
    };
    // Without the table lock or exclusive use another station could change a record in a gap
    // between the read and the write back, and its change would be undone. Spans then join direct
    // neighbours only.
    const bool between = FTableLocked || FExclusive;
    std::string span;
    for (auto from = held.begin(); from != held.end();) {
        auto to = std::next(from);
        uint32_t last = from->first;
        size_t kept = 1;
        for (; to != held.end(); ++to, ++kept) {
            // Gap is the number of bytes between two held records. With records of 100 bytes and
            // 5, 6 and 9 held, the gap before 9 is 200 bytes, so one span covers 5 to 9 with kept
            // = 3 of 5 records.
            const size_t gap = static_cast<size_t>(to->first - last - 1) * FRecordLength;
            const size_t size = static_cast<size_t>(to->first - from->first + 1) * FRecordLength;
            if ((gap > 0 && (!between || gap > kHeldGapBytes)) || size > kHeldWriteBytes) break;
            last = to->first;
        }
        const uint32_t first = from->first;
        span.resize(static_cast<size_t>(last - first + 1) * FRecordLength);
        // A span without gaps is not read, since each of its bytes is about to be replaced. With
        // gaps the file's bytes are needed, and a short read must stop here, or filler would be
        // written over the records in between.
        if (kept < last - first + 1u && ReadAt(FFd, span.data(), span.size(), offset(first), FFileName) != span.size())
            throw EDbfError(FFileName, "records " + std::to_string(first) + " to " + std::to_string(last) + " cannot be read");
        // Lays the held images over the span and leaves from at the start of the next one.
        for (; from != to; ++from)
            std::memcpy(span.data() + static_cast<size_t>(from->first - first) * FRecordLength, from->second.data(), FRecordLength);
        WriteAll(FFd, span.data(), span.size(), offset(first), FFileName);
    }
    FTouched = true;
}

void TDbfTable::SetReadOnly(bool on) {
    if (Active()) throw EDatabaseError("Cannot change ReadOnly of an open table " + FFileName);
    FReadOnly = on;
}

// Works out the file to open from the alias or folder and the table name, adding ".DBF" when the
// name has no extension.
std::string TDbfTable::FullPath() const {
    std::string folder = TDbfAliases::Instance().ResolveFolder(FDatabaseName);
    std::string name = NormalizeSeparators(FTableName);
    if (name.empty()) throw EDatabaseError("No table name given");
    auto slash = name.rfind('/');
    auto dot = name.rfind('.');
    // As with the memo name, a dot inside a folder name is no extension: "old.d/STOCK" becomes
    // "old.d/STOCK.DBF".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".DBF";
    // An absolute name stands for itself; the database folder is not applied to it.
    if (!name.empty() && name.front() == '/') return name;
    return ResolveFileName(folder, name);
}

// Checks and normalises a copy of the field list, builds the whole header in memory and writes it
// in one go. All field checks come before the file is opened, so a bad definition does not harm a
// table that already has this name.
void TDbfTable::CreateTable(const std::string& path, const std::vector<TDbfFieldDef>& fields) {
    if (fields.empty()) throw EDbfError(path, "a table needs at least one field");
    if (fields.size() > 1000) throw EDbfError(path, "too many fields");
    std::vector<TDbfFieldDef> defs = fields;
    // Offsets start at 1 because byte 0 of a record is the delete flag. After the loop, offset is
    // the record length.
    int offset = 1;
    bool memo = false;
    for (size_t i = 0; i < defs.size(); ++i) {
        TDbfFieldDef& d = defs[i];
        for (auto& c : d.Name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        d.Type = static_cast<char>(std::toupper(static_cast<unsigned char>(d.Type)));
        // A descriptor has 11 bytes for the name and the last of them stays zero, which leaves 10
        // characters.
        if (d.Name.empty() || d.Name.size() > 10) throw EDbfError(path, "bad field name '" + d.Name + "'");
        for (size_t j = 0; j < i; ++j)
            if (defs[j].Name == d.Name) throw EDbfError(path, "field " + d.Name + " named twice");
        switch (d.Type) {
        case 'C':
            // Above 255 the high byte goes where the decimals are (Clipper's long fields).
            if (d.Width < 1 || d.Width > 32767) throw EDbfError(path, "bad width for " + FieldDescr(d));
            d.Decimals = 0;
            break;
        case 'N':
        case 'F':
            // Decimals need a point and at least one digit before them: a field of width 5 takes
            // at most 3, as in "9.999".
            if (d.Width < 1 || d.Width > 20 || d.Decimals < 0 || d.Decimals > 15 ||
                (d.Decimals > 0 && d.Decimals > d.Width - 2))
                throw EDbfError(path, "bad width or decimals for " + FieldDescr(d));
            break;
        case 'D': d.Width = 8; d.Decimals = 0; break;
        case 'L': d.Width = 1; d.Decimals = 0; break;
        case 'M': d.Width = 10; d.Decimals = 0; memo = true; break;
        default: throw EDbfError(path, "unknown field type '" + std::string(1, d.Type) + "' for " + d.Name);
        }
        d.Offset = offset;
        offset += d.Width;
    }
    // The header stores the record length in 16 bits.
    if (offset > 65535) throw EDbfError(path, "record too long");
    // 32 bytes of fixed header, 32 for each field and 2 that end the list: a table with 3 fields
    // has a header of 130 bytes.
    const size_t headerLen = 32 + 32 * defs.size() + 2;
    std::string head(headerLen + 1, '\0');
    // The high bit says that a memo file belongs to the table; the low three bits are 3 in both
    // cases, which is what ParseHeader asks for.
    head[0] = static_cast<char>(memo ? 0x83 : 0x03);
    PutDate(&head[1]);
    PutU32(&head[4], 0);
    PutU16(&head[8], static_cast<uint16_t>(headerLen));
    PutU16(&head[10], static_cast<uint16_t>(offset));
    for (size_t i = 0; i < defs.size(); ++i) {
        char* p = &head[32 + 32 * i];
        std::memcpy(p, defs[i].Name.data(), defs[i].Name.size());
        p[11] = defs[i].Type;
        p[16] = static_cast<char>(defs[i].Width & 0xFF);
        // For a character field of width 300 the low byte is 44 and this byte is 1, read back as
        // 44 + 1 * 256. Numeric fields keep their decimals here.
        p[17] = static_cast<char>(defs[i].Type == 'C' ? defs[i].Width >> 8 : defs[i].Decimals);
    }
    // 0x0D ends the field list. The 0x1A two bytes further is the end-of-file mark; it stands
    // where the first record will go and is overwritten by it.
    head[headerLen - 2] = 0x0D;
    head[headerLen - 1] = 0x00;
    head[headerLen] = 0x1A;
    // O_TRUNC empties an existing file of this name, so the caller has to decide beforehand
    // whether it may be replaced.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (fd < 0) throw EDbfError(path, "cannot create: " + Errno());
    try {
        WriteAll(fd, head.data(), head.size(), 0, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    // The memo file is made last; when that fails, the table file already exists.
    if (memo) TDbtFile::Create(MemoNameFor(path));
}

// Fills the header and record lengths and FDefs from the header bytes. The caller must pass at
// least the 32 fixed bytes. Offsets are added up from the widths here, and the other methods slice
// records by them without checking again.
void TDbfTable::ParseHeader(const std::string& head, uint64_t fileSize) {
    const std::string& f = FFileName;
    const unsigned char version = static_cast<unsigned char>(head[0]);
    // Only the low three bits count, so 0x03 and 0x83 both pass.
    if ((version & 0x07) != 0x03) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", version);
        throw EDbfError(f, std::string("not a dBASE III table (version byte ") + hex + ")");
    }
    FHeaderLength = GetU16(&head[8]);
    FRecordLength = GetU16(&head[10]);
    // The smallest usable header has the 32 fixed bytes, one descriptor and the terminator.
    if (FHeaderLength < 32 + 32 + 1) throw EDbfError(f, "header length " + std::to_string(FHeaderLength) + " too short");
    if (FHeaderLength > fileSize)
        throw EDbfError(f, "truncated header: header length " + std::to_string(FHeaderLength) + " beyond the end of the file (" +
                               std::to_string(fileSize) + " bytes)");
    FDefs.clear();
    size_t pos = 32;
    int offset = 1;
    for (;;) {
        if (pos >= head.size()) throw EDbfError(f, "field descriptors run past the header (no 0x0D terminator)");
        if (head[pos] == 0x0D) break;
        // A descriptor is read at fixed positions up to byte 17, so all of its 32 bytes must be
        // there before it is touched.
        if (pos + 32 > head.size()) throw EDbfError(f, "field descriptor " + std::to_string(FDefs.size() + 1) + " runs past the header");
        const char* p = &head[pos];
        TDbfFieldDef d;
        size_t n = 0;
        while (n < 11 && p[n] != '\0') ++n;
        // A name ends at the first zero byte or after 11 bytes, so a name without a terminator
        // does not run into the type byte.
        d.Name.assign(p, n);
        while (!d.Name.empty() && d.Name.back() == ' ') d.Name.pop_back();
        d.Type = static_cast<char>(std::toupper(static_cast<unsigned char>(p[11])));
        d.Width = static_cast<unsigned char>(p[16]);
        d.Decimals = static_cast<unsigned char>(p[17]);
        if (d.Type == 'C') {
            d.Width += d.Decimals * 256;  // Clipper's long character fields
            d.Decimals = 0;
        }
        std::string descr = "field " + std::to_string(FDefs.size() + 1) + " (" + d.Name + ")";
        if (d.Name.empty()) throw EDbfError(f, descr + " has no name");
        switch (d.Type) {
        case 'C': case 'N': case 'F': case 'D': case 'L': case 'M': break;
        default: throw EDbfError(f, descr + " has the unsupported type '" + std::string(1, p[11]) + "'");
        }
        if (d.Width == 0) throw EDbfError(f, descr + " has width 0");
        // Wider numbers than CreateTable makes are accepted from existing files, but the decimals
        // must leave room in the width.
        if ((d.Type == 'N' || d.Type == 'F') && (d.Width > 32 || d.Decimals >= d.Width))
            throw EDbfError(f, descr + " has a bad width or decimals");
        if (d.Type == 'D' && d.Width != 8) throw EDbfError(f, descr + " is a date of width " + std::to_string(d.Width));
        if (d.Type == 'M' && d.Width != 10) throw EDbfError(f, descr + " is a memo of width " + std::to_string(d.Width));
        // Open clears this flag before the call and looks for the memo file when it is set
        // afterwards.
        if (d.Type == 'M') FHasMemoFields = true;
        d.Offset = offset;
        offset += d.Width;
        FDefs.push_back(std::move(d));
        pos += 32;
    }
    if (FDefs.empty()) throw EDbfError(f, "the table has no fields");
    // The widths plus the delete flag must add up to the stored record length. If they did not,
    // each record after the first would be cut at the wrong place.
    if (offset != FRecordLength)
        throw EDbfError(f, "record length " + std::to_string(FRecordLength) + " does not match the fields (" + std::to_string(offset) + ")");
}

// Opens the file, takes the share lock, checks the header against the file size and finds the memo
// file before the cursor is set up. A failure up to that point closes everything again, and the
// table stays closed.
void TDbfTable::Open() {
    if (Active()) return;
    FFileName = FullPath();
    const std::string& f = FFileName;
    int fd = ::open(f.c_str(), (FReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) throw EDbfError(f, "cannot open: " + Errno());
    // Kept in the member at once, because the failure path below closes FFd.
    FFd = fd;
    try {
        // Shared opens hold this byte for reading and an exclusive open holds it for writing, so
        // shared users get along and an exclusive one stands alone. A read-only descriptor cannot
        // take a write lock, so it asks for the read lock even when FExclusive is set.
        if (!dbflock::Lock(fd, dbflock::kShare, 1, FExclusive && !FReadOnly))
            throw EDbfError(f, FExclusive ? "the table is in use by another user (exclusive open refused)"
                                          : "the table is opened exclusively by another user");
        // The header first and the size after: another station appends the record before
        // it counts it in the header, so the size read later holds every record counted.
        std::string head(32, '\0');
        const size_t got = ReadAt(fd, head.data(), 32, 0, f);
        uint16_t headerLen = got == 32 ? GetU16(&head[8]) : 0;
        if (headerLen > 32) {
            head.resize(headerLen);
            // The string shrinks to the bytes that were really there, so ParseHeader does not take
            // filler for field descriptors.
            head.resize(32 + ReadAt(fd, head.data() + 32, headerLen - 32u, 32, f));
        }
        uint64_t size = FileSize(fd, f);
        if (got < 32) throw EDbfError(f, "truncated header (" + std::to_string(size) + " bytes)");
        FHasMemoFields = false;
        ParseHeader(head, size);
        const uint32_t headerCount = GetU32(&head[4]);
        // The division drops the end mark and a half-written record: a size of 631 with a header
        // of 130 and records of 50 gives 501 / 50 = 10.
        const uint64_t available = (size - FHeaderLength) / FRecordLength;
        if (headerCount > available)
            throw EDbfError(f, "the header counts " + std::to_string(headerCount) + " records but the file size holds " +
                                   std::to_string(available));
        // Record numbers have 32 bits, 0 means no record, and Post refuses 0xFFFFFFFF as "table
        // full".
        if (available > 0xFFFFFFFEull) throw EDbfError(f, "too many records");
        // In shared use the size decides, since another station's append is on file a moment
        // before it is counted in the header.
        FCount = FExclusive ? headerCount : static_cast<uint32_t>(available);
        FCountSeen = static_cast<uint32_t>(available);
        // A record appended whose count a crash cut: shared opens see it from the size, so
        // an exclusive open must count it too, or its next append would overwrite it.
        FCountRepair = headerCount < available;
        // Exclusive use repairs the count now. Shared use only keeps the flag, and RepairCount or
        // the next append settles it under the header lock.
        if (FCountRepair && FExclusive) {
            FCount = static_cast<uint32_t>(available);
            if (!FReadOnly) WriteHeaderCount(FCount);
            FCountRepair = false;
        }
        if (FHasMemoFields) {
            std::string memo;
            std::string guess = MemoNameFor(f);
            auto slash = guess.rfind('/');
            std::string folder = slash == std::string::npos ? "." : guess.substr(0, slash);
            // The memo file is looked up without regard to case, as files brought over from other
            // systems may differ from the table in that.
            if (!FindFileNoCase(folder, guess.substr(slash == std::string::npos ? 0 : slash + 1), memo))
                throw EDbfError(guess, "memo file missing for " + f);
            FMemo.Open(memo, FReadOnly);
        }
    } catch (...) {
        ::close(FFd);
        // Closing the descriptor has also dropped the share lock; the remaining members go back to
        // the state of a closed table.
        FFd = -1;
        FMemo.Close();
        FDefs.clear();
        throw;
    }
    FFields.clear();
    // Reserved in full because callers get references into this vector, and growing it would move
    // the fields under them.
    FFields.reserve(FDefs.size());
    for (int i = 0; i < static_cast<int>(FDefs.size()); ++i) FFields.emplace_back(*this, i);
    // One slot per field, also for fields that are no memos, so that the field index can be used
    // directly.
    FPendingMemos.assign(FDefs.size(), std::nullopt);
    FBuf.assign(FRecordLength, ' ');
    FState = TDataSetState::Browse;
    FCountDirty = FTouched = false;
    FLockedRecords.clear();
    FTableLocked = false;
    FAutoLocked = 0;
    FActive = -1;
    DropAhead();
    // SeekFirst rather than First, so opening fires no scroll events before AfterOpen.
    SeekFirst(true);
    if (AfterOpen) AfterOpen(*this);
}

// Writes what is still in memory, settles the header and then releases everything. Failures on the
// way are kept in failure and raised at the end, so a full disk does not leave the file open and
// locked. When several steps fail, the last one is reported.
void TDbfTable::Close() {
    if (!Active()) return;
    // An unfinished edit is thrown away here, whereas moving to another record posts it.
    if (FState == TDataSetState::Edit || FState == TDataSetState::Insert) Cancel();
    if (BeforeClose) BeforeClose(*this);
    std::exception_ptr failure;
    try {
        WriteHeldRecords();
    } catch (...) {
        failure = std::current_exception();
    }
    FHoldWrites = false;
    try {
        WriteAppended();
    } catch (...) {
        // the records that did not reach the file are not counted
        failure = std::current_exception();
        // The count goes back to the record before the gathered block. The header must not promise
        // records that are not on file, or the next Open would refuse the table.
        FCount = FAppendFirst - 1;
        FCountDirty = true;
        FAppendBlock.clear();
    }
    try {
        RepairCount();
    } catch (const std::exception&) {
        // only a hint: the next writer or exclusive open repairs the count
    }
    try {
        if (!FReadOnly && (FCountDirty || FTouched)) {
            // Other stations write the same header bytes when they append, so shared use takes the
            // header lock for this.
            if (!FExclusive) LockHeader();
            try {
                // Writing the count also writes the date; with only the date due, the count on
                // file is left alone.
                if (FCountDirty) WriteHeaderCount(FCount);
                else WriteHeaderDate();
            } catch (...) {
                failure = std::current_exception();
            }
            if (!FExclusive) UnlockHeader();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed before the table's own descriptor, while the table they belong to is still open.
    CloseIndexes();
    ::close(FFd);  // drops every lock of this open file
    FFd = -1;
    FMemo.Close();
    DropAhead();
    FState = TDataSetState::Inactive;
    FLockedRecords.clear();
    FTableLocked = false;
    FAutoLocked = 0;
    FHeaderLocked = false;
    FFields.clear();
    FFilter = nullptr;
    FFiltered = false;
    // Both flags set is how the cursor says that there is no record at all.
    FEof = FBof = true;
    FRecNo = 0;
    if (AfterClose) AfterClose(*this);
    // Raised only now that the table is closed and AfterClose has run.
    if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------------
// Fields

void TDbfTable::CheckActive() const {
    if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset (" + FTableName + ")");
}

void TDbfTable::CheckEditing(const char* what) const {
    // A closed table is reported as such, not as one that is merely not in edit.
    CheckActive();
    if (FState != TDataSetState::Edit && FState != TDataSetState::Insert)
        throw EDatabaseError(kNotEditing + " (" + what + ", " + FFileName + ")");
}

void TDbfTable::CheckWritable() const {
    if (FReadOnly) throw EDbfError(FFileName, "the table is open read-only");
}

TDbfField& TDbfTable::Fields(int i) {
    CheckActive();
    if (i < 0 || i >= FieldCount()) throw EDatabaseError("Field index " + std::to_string(i) + " out of range in " + FFileName);
    return FFields[static_cast<size_t>(i)];
}

int TDbfTable::FieldIndex(std::string_view name) const {
    // ParseHeader does not refuse a repeated name; the first field of that name is the one found.
    for (size_t i = 0; i < FDefs.size(); ++i)
        if (SameText(FDefs[i].Name, name)) return static_cast<int>(i);
    return -1;
}

TDbfField* TDbfTable::FindField(std::string_view name) {
    // A closed table has no fields to hand out, so the answer is null instead of an exception;
    // FieldByName raises in both cases.
    int i = Active() ? FieldIndex(name) : -1;
    return i < 0 ? nullptr : &FFields[static_cast<size_t>(i)];
}

TDbfField& TDbfTable::FieldByName(std::string_view name) {
    CheckActive();
    int i = FieldIndex(name);
    if (i < 0) throw EDatabaseError("Field '" + std::string(name) + "' not found in " + FFileName);
    return FFields[static_cast<size_t>(i)];
}

// A record being inserted has no number until Post, so it is shown as record 0. The object views
// FBuf and changes with it.
TDbfRecord TDbfTable::CurrentRecord() const { return TDbfRecord(*this, FState == TDataSetState::Insert ? 0 : FRecNo, FBuf); }

// Bytes below 0x80 are the same in both code pages. Each character stays one byte, so the text is
// changed in place and keeps its length.
void TDbfTable::TranslateIn(char* p, size_t n) const {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) p[i] = Oem437ToCp1252Char(p[i]);
}

// The way back, for text on its way to the file.
void TDbfTable::TranslateOut(char* p, size_t n) const {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) p[i] = Cp1252ToOem437Char(p[i]);
}

Currency TDbfTable::TDbfFieldStringToCurrency(const std::string& s, const TDbfFieldDef& d) {
    Currency c;
    if (!dbfvalue::TryParseCurrency(s, c)) throw EConvertError("'" + s + "' is not a valid number (field " + d.Name + ")");
    return c;
}

// Gives the text the program sees for a field's stored bytes. RecNo is used only to name the
// record in a memo error and may be 0.
std::string TDbfTable::FieldString(const TDbfFieldDef& d, std::string_view raw, uint32_t recNo) const {
    switch (d.Type) {
    case 'C': {
        // Only trailing blanks are padding; leading ones are part of the value and stay.
        std::string s(dbfvalue::TrimRight(raw));
        if (FTranslate) TranslateIn(s.data(), s.size());
        return s;
    }
    case 'N':
    case 'F': {
        std::string_view t = dbfvalue::Trim(raw);
        if (t.empty()) return {};
        // A field full of asterisks holds a value that was too wide when stored and reads as 0, as
        // in AsInteger.
        if (t.find('*') != std::string_view::npos) return "0";
        double v = 0;
        if (!dbfvalue::TryParseDouble(t, v))
            throw EDbfError(FFileName, "field " + d.Name + " holds '" + std::string(raw) + "', not a number");
        // The stored text without padding, trailing zeros dropped ("12.50" -> "12.5").
        std::string s(t);
        if (s[0] == '+') s.erase(0, 1);
        if (s.find('.') != std::string::npos) {
            while (s.back() == '0') s.pop_back();
            if (s.back() == '.') s.pop_back();
        }
        // What trimming can leave of a zero: "-0.00" becomes "-0", ".00" becomes empty and "-.0"
        // becomes "-". All of them are shown as "0".
        if (s == "-0" || s.empty() || s == "-") s = "0";
        // A digit is put before a bare point: ".5" is shown as "0.5", and the next line turns
        // "-.5" into "-0.5".
        if (s[0] == '.') s.insert(0, "0");
        if (s.size() > 1 && s[0] == '-' && s[1] == '.') s.insert(1, "0");
        return s;
    }
    case 'D': {
        if (dbfvalue::IsEmptyDate(raw)) return {};
        TDateTime dt;
        if (!TryDbfToDate(raw, dt)) throw EDbfError(FFileName, "field " + d.Name + " holds '" + std::string(raw) + "', not a date");
        return FormatShortDate(dt);
    }
    case 'L':
        if (dbfvalue::IsBlank(raw) || raw[0] == '?') return {};
        return dbfvalue::ParseLogical(raw) ? "True" : "False";
    case 'M':
        return ReadMemo(raw, recNo, d.Name);
    }
    return std::string(raw);
}

// The stored pointer is the memo's block number as decimal text. Blank means no memo, and anything
// but digits is refused before the memo file is touched.
std::string TDbfTable::ReadMemo(std::string_view pointer, uint32_t recNo, std::string_view field) const {
    std::string_view t = dbfvalue::Trim(pointer);
    if (t.empty()) return {};
    uint64_t block = 0;
    for (char c : t) {
        if (c < '0' || c > '9') throw EDbfError(FFileName, "bad memo pointer '" + std::string(pointer) + "'");
        block = block * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so block stays below ten times 2^32 and the 64-bit value cannot
        // wrap on a long run of digits.
        if (block > 0xFFFFFFFFull) throw EDbfError(FFileName, "bad memo pointer '" + std::string(pointer) + "'");
    }
    // Block 0 is the memo file's own header and holds no text, so it counts as no memo.
    if (block == 0) return {};
    if (!FMemo.IsOpen()) throw EDbfError(FFileName, "memo pointer without a memo file");
    std::string s;
    try {
        s = FMemo.Read(static_cast<uint32_t>(block));
    } catch (const EDbfError& e) {
        // the memo file alone does not say where the bad pointer is
        std::string where = recNo ? "record " + std::to_string(recNo) : std::string("a record");
        if (!field.empty()) where += ", field " + std::string(field);
        throw EDbfError(FFileName, where + ": " + e.what());
    }
    // Memo text is stored in the same code page as the character fields, so it takes the same
    // translation.
    if (FTranslate) TranslateIn(s.data(), s.size());
    return s;
}

void TDbfTable::SetFieldBytes(int i, std::string_view text) {
    const TDbfFieldDef& d = FDefs[static_cast<size_t>(i)];
    if (d.Type == 'M') {
        // A memo cannot go into the record itself; the text waits here until StoreMemos gives it a
        // block at Post.
        FPendingMemos[static_cast<size_t>(i)] = std::string(text);
        FModified = true;
        return;
    }
    char* dst = FBuf.data() + d.Offset;
    // Text longer than the field is cut without an error, shorter text is filled with blanks: "AB"
    // in a field of width 5 is stored as "AB" and three blanks.
    size_t n = std::min(text.size(), static_cast<size_t>(d.Width));
    std::memcpy(dst, text.data(), n);
    std::memset(dst + n, ' ', static_cast<size_t>(d.Width) - n);
    // Translated after the copy, in the record's own bytes; the padding needs no translation.
    if (FTranslate) TranslateOut(dst, n);
    FModified = true;
}

// ---------------------------------------------------------------------------------
// Reading and navigation

bool TDbfTable::ReadRecord(uint32_t recNo, std::string& bytes) const {
    // Looks for the record where its newest image is: among the held changes, then in the gathered
    // appends, then in the file. False means that there is no such whole record.
    if (recNo == 0) return false;
    if (!FHeld.empty())
        if (const auto it = FHeld.find(recNo); it != FHeld.end()) {
            bytes = it->second;
            return true;
        }
    bytes.resize(FRecordLength);
    if (!FAppendBlock.empty() && recNo >= FAppendFirst) {
        // With FAppendFirst = 101 and records of 50 bytes, record 103 starts at byte 100 of the
        // block.
        const size_t from = static_cast<size_t>(recNo - FAppendFirst) * FRecordLength;
        if (from >= FAppendBlock.size()) return false;
        bytes.assign(FAppendBlock, from, FRecordLength);
        return true;
    }
    off_t at = static_cast<off_t>(FHeaderLength) + static_cast<off_t>(recNo - 1) * FRecordLength;
    // A short read means that the record is cut off or lies beyond the end; either way it does not
    // exist.
    return ReadAt(FFd, bytes.data(), FRecordLength, at, FFileName) == FRecordLength;
}

// Reads a run of records in one go and then lays held changes over them, so a scan sees the same
// images as ReadRecord. The result is the number of whole records in block, which may be fewer
// than asked.
uint32_t TDbfTable::ReadRecords(uint32_t first, uint32_t count, std::string& block) const {
    const uint32_t n = ReadRecordsOnFile(first, count, block);
    if (!FHeld.empty() && n > 0)
        for (auto it = FHeld.lower_bound(first); it != FHeld.end() && it->first - first < n; ++it)
            std::memcpy(block.data() + static_cast<size_t>(it->first - first) * FRecordLength, it->second.data(), FRecordLength);
    return n;
}

// Joins the part of the run on file with the part still in the append block. With FAppendFirst =
// 101, asking for 5 records from 99 takes 99 and 100 from the file and up to 3 from the block,
// starting at skip = 0.
uint32_t TDbfTable::ReadRecordsOnFile(uint32_t first, uint32_t count, std::string& block) const {
    if (first == 0 || count == 0) return 0;
    // The block is sized for the full request; what lies behind the records reported in the result
    // is not meaningful.
    block.resize(static_cast<size_t>(count) * FRecordLength);
    // records gathered by SetAppendInBlocks come from the gathered block
    const uint32_t onFile = FAppendBlock.empty() ? 0xFFFFFFFFu : FAppendFirst - 1;
    const uint32_t fromFile = first <= onFile ? std::min(count, onFile - first + 1) : 0;
    const size_t got = fromFile == 0 ? 0
                                     : ReadAt(FFd, block.data(), static_cast<size_t>(fromFile) * FRecordLength,
                                              static_cast<off_t>(FHeaderLength) + static_cast<off_t>(first - 1) * FRecordLength,
                                              FFileName);
    // A record cut off at the end of the file is not counted.
    const uint32_t read = static_cast<uint32_t>(got / FRecordLength);
    // Either the file ended early or the request is met. Going on is left to the case where
    // gathered records follow, so the subtraction from FAppendFirst below makes sense.
    if (read < fromFile || read == count) return read;
    const uint32_t skip = first + read - FAppendFirst, gathered = static_cast<uint32_t>(FAppendBlock.size() / FRecordLength);
    // A run that starts behind the last gathered record takes nothing instead of wrapping below
    // zero.
    const uint32_t take = skip < gathered ? std::min(count - read, gathered - skip) : 0;
    std::memcpy(block.data() + static_cast<size_t>(read) * FRecordLength,
                FAppendBlock.data() + static_cast<size_t>(skip) * FRecordLength, static_cast<size_t>(take) * FRecordLength);
    return read + take;
}

bool TDbfTable::LoadRecord(uint32_t recNo) {
    // Read into the scratch buffer and swapped afterwards, so a failed read leaves the current
    // record whole.
    if (!ReadRecord(recNo, FScratch)) return false;
    FBuf.swap(FScratch);
    FRecNo = recNo;
    // Fresh means that the image was read while nobody else could change the record. Edit relies
    // on it to save a second read.
    FFresh = FExclusive || IsRecordLocked(recNo);
    return true;
}

// A record another process cut off the file is refused, never edited or deleted in its
// old image: a later write would land past the end or bring it back.
void TDbfTable::LoadExisting(uint32_t recNo) {
    if (recNo != 0 && LoadRecord(recNo)) return;
    throw EDbfRecordGone(FFileName, "record " + std::to_string(recNo) + " does not exist (" + std::to_string(RefreshCount()) +
                                        " records)");
}

// Re-reads the current record unless it was read while nobody else could change it.
void TDbfTable::LoadLatest() {
    // Both halves are needed: the image was read under a lock, and the record is still covered
    // now.
    if (!(FFresh && (FExclusive || IsRecordLocked(FRecNo)))) LoadExisting(FRecNo);
}

// In shared use the file size is the count, as other stations append at any time. In exclusive use
// FCount is kept in memory, because gathered appends are not part of the file size yet.
uint32_t TDbfTable::RefreshCount() {
    if (!FExclusive) {
        uint64_t size = FileSize(FFd, FFileName);
        uint64_t n = size > FHeaderLength ? (size - FHeaderLength) / FRecordLength : 0;
        const uint32_t before = FCount;
        FCount = static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFEull));
        // A different size means that another station appended or packed, so the read-ahead block
        // may no longer match the file.
        if (FCount != before) DropAhead();
        if (FCount > FCountSeen) {
            // more records than last seen: is each one counted in the header? (another
            // station between its record and its count only makes the next writer look)
            char b[4];
            // The header's count lies at offset 4. It is read only when the file has grown, so
            // ordinary calls cost one size query.
            if (ReadAt(FFd, b, 4, 4, FFileName) == 4 && GetU32(b) < FCount) FCountRepair = true;
        }
        FCountSeen = FCount;
    }
    return FCount;
}

// Counts the whole records there really are, whatever the header or FCount says.
uint32_t TDbfTable::WholeRecords() const {
    const uint64_t size = FileSize(FFd, FFileName);
    uint64_t n = size > FHeaderLength ? (size - FHeaderLength) / FRecordLength : 0;
    // The size does not include gathered records: with the first of them numbered 101 and 4 in the
    // block, the count is 100 + 4.
    if (!FAppendBlock.empty()) n = FAppendFirst - 1 + FAppendBlock.size() / FRecordLength;
    return static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFEull));
}

// Raises a header count that has fallen behind the records on file. It does nothing unless Open,
// RefreshCount or EnsureCounted saw a reason to look.
void TDbfTable::RepairCount() {
    if (!FCountRepair || FReadOnly) return;
    // LockHeader returns at once when the lock is already held, so this notes whether the release
    // is up to this method or to its caller.
    const bool held = FHeaderLocked;
    LockHeader();
    try {
        // under the header lock no station is between an append's record and its count
        char b[4];
        const uint32_t header = ReadAt(FFd, b, 4, 4, FFileName) == 4 ? GetU32(b) : 0;
        const uint32_t whole = WholeRecords();
        // The count is only ever raised here; a header that counts more than the file holds is
        // left as it is.
        if (header < whole) {
            WriteHeaderCount(whole);
            if (FExclusive) FCount = whole;
        }
        // Cleared even when nothing was behind, so that later calls do not take the header lock
        // again for no reason.
        FCountRepair = false;
    } catch (...) {
        if (!held) UnlockHeader();
        throw;
    }
    if (!held) UnlockHeader();
}

void TDbfTable::EnsureCounted() {
    CheckActive();
    CheckWritable();
    // Forces the check, even when nothing has pointed to a wrong count so far.
    FCountRepair = true;
    RepairCount();
}

// The one test of visibility for the scans, counts and deletes. Filtering switched on with no
// filter set lets each record through.
bool TDbfTable::Accepts(const TDbfRecord& rec) const {
    if (!FShowDeleted && rec.Deleted()) return false;
    if (FFiltered && FFilter && !FFilter(rec)) return false;
    return true;
}

// Loads recNo and tells whether it is visible.
bool TDbfTable::ReadVisible(uint32_t recNo, bool ahead) {
    // Reading ahead needs a file that cannot change behind the block, or FReadAheadShared. When
    // the record is not visible, FBuf and FRecNo stay as they were; Step counts on that to remain
    // on its record.
    if (ahead && (FExclusive || FTableLocked || FReadAheadShared)) {
        std::string_view bytes;
        if (!AheadRecord(recNo, bytes) || !Accepts(TDbfRecord(*this, recNo, bytes))) return false;
        FBuf.assign(bytes);
        FRecNo = recNo;
        FFresh = FExclusive || IsRecordLocked(recNo);
        return true;
    }
    if (!ReadRecord(recNo, FScratch)) return false;
    // The filter sees the scratch buffer, not FBuf, so a rejected record never becomes the current
    // one.
    if (!Accepts(TDbfRecord(*this, recNo, FScratch))) return false;
    FBuf.swap(FScratch);
    FRecNo = recNo;
    FFresh = FExclusive || IsRecordLocked(recNo);
    return true;
}

bool TDbfTable::AheadRecord(uint32_t recNo, std::string_view& bytes) {
    // A record outside the block makes a new block that starts at it. That pays off going forward;
    // going backward it would read a whole block per record, which is why those loops do not ask
    // for it.
    if (recNo < FAheadFirst || recNo - FAheadFirst >= FAheadCount) {
        FAheadFirst = recNo;
        FAheadCount = ReadRecords(recNo, RecordsPerBlock(), FAhead);
        if (FAheadCount == 0) return false;
    }
    bytes = std::string_view(FAhead).substr(static_cast<size_t>(recNo - FAheadFirst) * FRecordLength, FRecordLength);
    return true;
}

void TDbfTable::SetNotFound(bool atEnd) {
    if (atEnd) FEof = true;
    else FBof = true;
}

// Finds the first or last visible record in the order of the active index, or of the file when
// none is active. It runs no events and posts nothing, so it can be used inside other operations.
void TDbfTable::SeekFirst(bool forward) {
    FEof = FBof = false;
    bool found = false;
    if (TDbfIndex* idx = ActiveIndex()) {
        // The index hands out record numbers until 0; those hidden by the filter or the delete
        // flag are passed over.
        for (uint32_t r = forward ? idx->First() : idx->Last(); r != 0; r = forward ? idx->Next() : idx->Prior())
            if (ReadVisible(r)) {
                found = true;
                break;
            }
    } else {
        DropAhead();   // a new scan reads the file as it is now
        uint32_t n = RefreshCount();
        if (forward) {
            for (uint32_t r = 1; r <= n && !found; ++r) found = ReadVisible(r, true);
        } else {
            // The number is unsigned, so the loop ends on reaching 0 and does not start at all
            // when the table is empty.
            for (uint32_t r = n; r >= 1 && !found; --r) found = ReadVisible(r);
        }
    }
    // Nothing visible: both flags are set, there is no record number, and the buffer is blank so
    // that the fields read as empty.
    if (!found) {
        FEof = FBof = true;
        FRecNo = 0;
        FBuf.assign(FRecordLength, ' ');
        return;
    }
    // The cursor stands on a record and on that end at once, so a move further in that direction
    // does nothing.
    if (forward) FBof = true;
    else FEof = true;
}

// Moves to the next visible record in one direction. When there is none, the current record stays
// and only the flag for that end is set: the end is a mark beside the record, not a place behind
// it.
void TDbfTable::Step(bool forward) {
    bool found = false;
    if (TDbfIndex* idx = ActiveIndex()) {
        for (uint32_t r = forward ? idx->Next() : idx->Prior(); r != 0; r = forward ? idx->Next() : idx->Prior())
            if (ReadVisible(r)) {
                found = true;
                break;
            }
        if (!found && FRecNo != 0) {
            // Back on the record we stayed on, so that the next step starts from it.
            idx->Position(CurrentRecord());
        }
    } else if (forward) {
        for (uint32_t r = FRecNo + 1;; ++r) {
            // The file size is asked for only on passing the last known record. A scan therefore
            // costs no query per record and still finds records appended meanwhile.
            if (r > FCount && r > RefreshCount()) break;
            if ((found = ReadVisible(r, true))) break;
        }
    } else {
        // The number is lowered before the read: from record 5 it tries 4, 3, 2, 1. The minimum
        // covers a file that was cut below the current record; the walk then starts at its last
        // one.
        for (uint32_t r = std::min(FRecNo, RefreshCount() + 1); r > 1 && !found;) found = ReadVisible(--r);
    }
    if (found) {
        FEof = FBof = false;
    } else {
        SetNotFound(forward);
    }
}

// Common start of each move. An open edit is posted first, and when that Post fails its exception
// stops the move with the record still in edit.
void TDbfTable::ScrollStart() {
    CheckActive();
    CheckBrowseMode();
    if (BeforeScroll) BeforeScroll(*this);
}

void TDbfTable::ScrollDone() {
    if (AfterScroll) AfterScroll(*this);
}

void TDbfTable::CheckBrowseMode() {
    if (FState == TDataSetState::Edit || FState == TDataSetState::Insert) Post();
}

void TDbfTable::First() {
    ScrollStart();
    SeekFirst(true);
    ScrollDone();
}

void TDbfTable::Last() {
    ScrollStart();
    SeekFirst(false);
    ScrollDone();
}

void TDbfTable::Move(bool forward) {
    ScrollStart();
    // Already at that end: the record stays and AfterScroll is not fired.
    if (forward ? FEof : FBof) return;
    if (FRecNo == 0) {
        SeekFirst(forward);
    } else {
        Step(forward);
    }
    ScrollDone();
}

void TDbfTable::Next() { Move(true); }

void TDbfTable::Prior() { Move(false); }

// Goes to the record by its number whether or not the filter or its delete flag would hide it. A
// missing record raises and leaves the current one in place.
void TDbfTable::GoTo(uint32_t recNo) {
    ScrollStart();
    DropAhead();
    LoadExisting(recNo);
    FEof = FBof = false;
    // Puts the index on this record's key, so that Next and Prior go on from here and not from the
    // last indexed position.
    if (TDbfIndex* idx = ActiveIndex()) idx->Position(CurrentRecord());
    ScrollDone();
}

// Leaves the cursor without a record, in the same state as an empty table, and reads nothing from
// the file.
void TDbfTable::GoNowhere() {
    ScrollStart();
    FEof = FBof = true;
    FRecNo = 0;
    FBuf.assign(FRecordLength, ' ');
    ScrollDone();
}

// Makes a record the caller has already read the current one, which saves reading it again.
void TDbfTable::GoToRead(uint32_t recNo, std::string& bytes) {
    // A record being edited is posted first, and scroll events may change records: then
    // the record is read again.
    if (FState != TDataSetState::Browse || BeforeScroll || recNo == 0 || bytes.size() != FRecordLength) {
        GoTo(recNo);
        return;
    }
    ScrollStart();
    // Swapped, not copied: the caller gets the former record's image back in bytes.
    FBuf.swap(bytes);
    FRecNo = recNo;
    FFresh = FExclusive || IsRecordLocked(recNo);
    FEof = FBof = false;
    ScrollDone();
}

void TDbfTable::Refresh() {
    CheckActive();
    CheckBrowseMode();
    DropAhead();
    // Reads the record again to show what other stations have written; raises when the record is
    // gone.
    if (FRecNo != 0) LoadExisting(FRecNo);
}

// Counts all records of the file, deleted and filtered ones included; ExactCount gives the visible
// ones.
uint32_t TDbfTable::RecordCount() {
    CheckActive();
    return RefreshCount();
}

// Counts the visible records without moving the cursor. With a range it walks the index, otherwise
// it reads the file in blocks, unless the plain count is already the answer.
uint32_t TDbfTable::ExactCount() {
    CheckActive();
    if (TDbfIndex* idx = ActiveIndex(); idx && idx->HasRange()) {
        uint32_t count = 0;
        std::string rec;
        for (uint32_t r = idx->First(); r != 0; r = idx->Next())
            if (ReadRecord(r, rec) && Accepts(TDbfRecord(*this, r, rec))) ++count;
        // The walk moved the index's position; it goes back to the current record so that the next
        // step is not lost.
        if (FRecNo != 0) idx->Position(CurrentRecord());
        return count;
    }
    uint32_t n = RefreshCount();
    if (FShowDeleted && !(FFiltered && FFilter)) return n;
    // Whole blocks of records at a time: a count is a scan of the file.
    const uint32_t per = RecordsPerBlock();
    std::string block;
    uint32_t count = 0;
    for (uint32_t r = 1; r <= n; r += per) {
        // The last block is smaller: with 250 records and 100 per block the requests are 100, 100
        // and 50.
        uint32_t k = ReadRecords(r, std::min(per, n - r + 1), block);
        for (uint32_t j = 0; j < k; ++j)
            if (Accepts(TDbfRecord(*this, r + j, std::string_view(block).substr(static_cast<size_t>(j) * FRecordLength, FRecordLength))))
                ++count;
    }
    return count;
}

bool TDbfTable::IsEmpty() {
    CheckActive();
    // The record being inserted counts as content although it is not on file yet.
    if (FState == TDataSetState::Insert) return false;
    // A current record answers the question without a scan. With both end flags set it does not,
    // so the records are counted.
    if (FRecNo != 0 && !(FEof && FBof)) return false;
    return ExactCount() == 0;
}

// Walks the visible records in the current order until one matches in all fields. Found, it
// becomes the current record and AfterScroll fires; otherwise the old position is put back without
// any event.
bool TDbfTable::Locate(const std::vector<std::string>& fieldNames, const std::vector<std::string>& values,
                       TLocateOptions options) {
    CheckActive();
    CheckBrowseMode();
    if (fieldNames.size() != values.size() || fieldNames.empty())
        throw EDatabaseError("Locate needs one value per field (" + FFileName + ")");
    std::vector<int> idx;
    // Names are looked up once before the scan, so an unknown field raises while the cursor is
    // still where it was.
    for (auto& n : fieldNames) idx.push_back(FieldByName(n).Index());
    auto matches = [&](const TDbfRecord& rec) {
        for (size_t k = 0; k < idx.size(); ++k) {
            // The comparison works on the text AsString gives, so a number stored as "12.50" is
            // found as "12.5".
            std::string v = rec.AsString(idx[k]);
            std::string_view a = dbfvalue::TrimRight(v), b = dbfvalue::TrimRight(values[k]);
            // For a partial match the field is cut to the length of the value: "SMITHSON" matches
            // "SMITH". A field shorter than the value fails the length test that follows.
            if (options.PartialKey && a.size() > b.size()) a = a.substr(0, b.size());
            if (a.size() != b.size()) return false;
            if (options.CaseInsensitive ? strncasecmp(a.data(), b.data(), a.size()) != 0 : a != b) return false;
        }
        return true;
    };
    const std::string saved = FBuf;
    const uint32_t savedRec = FRecNo;
    const bool savedEof = FEof, savedBof = FBof;
    SeekFirst(true);
    // Both flags at once mean that SeekFirst found nothing visible, so the loop is skipped.
    while (!FEof || !FBof) {
        if (matches(CurrentRecord())) {
            FEof = FBof = false;
            ScrollDone();
            return true;
        }
        Step(true);
        // At the end Step stays on the last record with only Eof set. Without this exit that
        // record would be tested over and over.
        if (FEof) break;
    }
    FBuf = saved;
    FRecNo = savedRec;
    FEof = savedEof;
    FBof = savedBof;
    // The search moved the index as well, so it goes back with the record.
    if (TDbfIndex* i = ActiveIndex(); i && FRecNo != 0) i->Position(CurrentRecord());
    return false;
}

// ---------------------------------------------------------------------------------
// Changing records

void TDbfTable::Append() {
    CheckActive();
    CheckWritable();
    // Posts a record that is still being edited, so its changes are not lost when the buffer is
    // blanked.
    CheckBrowseMode();
    if (BeforeScroll) BeforeScroll(*this);
    DropAhead();
    FOld = FBuf;   // the record to come back to on Cancel
    FOldRecNo = FRecNo;
    // Blanks are the empty value of the stored fields, and a blank delete flag means not deleted.
    FBuf.assign(FRecordLength, ' ');
    FPendingMemos.assign(FDefs.size(), std::nullopt);
    // Neither a lock nor a record number is taken yet; both come at Post, so an append that is
    // cancelled leaves no trace in the file.
    FState = TDataSetState::Insert;
    FModified = false;
    FEof = FBof = false;
    // Runs in Insert state, so that its handler can set default values.
    if (OnNewRecord) OnNewRecord(*this);
    if (AfterInsert) AfterInsert(*this);
    ScrollDone();
}

// Locks the record, reads its latest image and only then opens it for changes. The order matters:
// an image read before the lock could already be out of date, and Post would then undo another
// station's change.
void TDbfTable::Edit() {
    CheckActive();
    if (FState == TDataSetState::Edit || FState == TDataSetState::Insert) return;
    CheckWritable();
    // With no current record there is nothing to change, so editing becomes an append.
    if (FRecNo == 0) {
        Append();
        return;
    }
    if (BeforeEdit) BeforeEdit(*this);
    if (!FExclusive && !FTableLocked && !IsRecordLocked(FRecNo)) {
        if (!RLock(FRecNo)) throw EDbfLocked(FFileName, "record " + std::to_string(FRecNo) + " is locked by another user");
        // Remembers that the lock was taken here, so that Post and Cancel release it. A lock the
        // caller took beforehand stays.
        FAutoLocked = FRecNo;
    }
    try {
        LoadLatest();  // the latest image, now that nobody else can change it
    } catch (...) {
        ReleaseAutoLock();
        throw;
    }
    // Taken after the reload, because it serves twice: Cancel puts it back, and Post gives it to
    // the indexes as the old image whose key they must find.
    FOld = FBuf;
    FPendingMemos.assign(FDefs.size(), std::nullopt);
    FState = TDataSetState::Edit;
    FModified = false;
    if (AfterEdit) AfterEdit(*this);
}

void TDbfTable::ReleaseAutoLock() {
    if (FAutoLocked != 0) {
        uint32_t r = FAutoLocked;
        FAutoLocked = 0;
        // The caller may have released the lock meanwhile. Under a table lock RUnlock finds no
        // entry of its own and does nothing.
        if (IsRecordLocked(r)) RUnlock(r);
    }
}

// Guards the choice of a new record number, the header count and the memo writes. It is not
// counted: a second call returns at once and the first UnlockHeader releases it. Exclusive use
// needs no lock.
void TDbfTable::LockHeader() {
    if (FExclusive || FHeaderLocked) return;
    if (!dbflock::LockWithin(FFd, dbflock::kHeader, 1, kHeaderLockTimeoutMs))
        throw EDbfLocked(FFileName, "the table header stays locked by another user");
    FHeaderLocked = true;
}

// May be called without the lock, so error paths need not know how far they got.
void TDbfTable::UnlockHeader() {
    if (!FHeaderLocked) return;
    FHeaderLocked = false;
    dbflock::Unlock(FFd, dbflock::kHeader, 1);
}

// Writes the pending memo texts to the memo file and puts their block numbers into FBuf. Post
// calls it under the header lock, before the record is written, so the record does not point to a
// text that is not there.
void TDbfTable::StoreMemos() {
    for (size_t i = 0; i < FPendingMemos.size(); ++i) {
        auto& pending = FPendingMemos[i];
        // Not touched in this edit: the record keeps its old block number.
        if (!pending) continue;
        const TDbfFieldDef& d = FDefs[i];
        char* dst = FBuf.data() + d.Offset;
        if (pending->empty()) {
            std::memset(dst, ' ', 10);
            continue;
        }
        if (!FMemo.IsOpen()) throw EDbfError(FFileName, "memo field " + d.Name + " without a memo file");
        // Translated in a copy, so the pending text is still in the program's code page when Post
        // fails and is tried again.
        std::string text = *pending;
        if (FTranslate) TranslateOut(text.data(), text.size());
        uint32_t block = FMemo.Write(text);
        char num[16];
        // Right-aligned in ten characters, the width of a memo field. The largest number,
        // 4294967295, has just ten digits.
        std::snprintf(num, sizeof num, "%10u", block);
        std::memcpy(dst, num, 10);
    }
}

// Writes a record image at its place in the file. An appended record comes with the end mark
// behind it, so bytes may be one longer than the record.
void TDbfTable::WriteRecordAt(uint32_t recNo, const std::string& bytes) {
    // The record may still lie in the append block. Written out later, the block would put the old
    // image over this one.
    WriteAppended();
    // Record 1 begins right behind the header: with a header of 130 and records of 50, record 3 is
    // at 130 + 2 * 50 = 230.
    off_t at = static_cast<off_t>(FHeaderLength) + static_cast<off_t>(recNo - 1) * FRecordLength;
    DropAhead();
    WriteAll(FFd, bytes.data(), bytes.size(), at, FFileName);
    FTouched = true;
}

void TDbfTable::WriteAppended() {
    if (FAppendBlock.empty()) return;
    // The end mark goes out in the same write as the records it follows.
    FAppendBlock += '\x1A';
    const off_t at = static_cast<off_t>(FHeaderLength) + static_cast<off_t>(FAppendFirst - 1) * FRecordLength;
    try {
        WriteAll(FFd, FAppendBlock.data(), FAppendBlock.size(), at, FFileName);
    } catch (...) {
        // The mark comes off again, so the block holds whole records only. Its size gives the
        // number of gathered records, and a later call can try again.
        FAppendBlock.pop_back();
        throw;
    }
    FAppendBlock.clear();
    FTouched = true;
}

// Date and count lie side by side from offset 1, three bytes and four, and go out as one write.
// Both flags are cleared because the date is now up to date as well.
void TDbfTable::WriteHeaderCount(uint32_t count) {
    char b[7];
    PutDate(b);
    PutU32(b + 3, count);
    WriteAll(FFd, b, sizeof b, 1, FFileName);
    FCountDirty = false;
    FTouched = false;
}

// Writes the three date bytes only, so a count written by another station is not put back to an
// older one.
void TDbfTable::WriteHeaderDate() {
    char b[3];
    PutDate(b);
    WriteAll(FFd, b, sizeof b, 1, FFileName);
    FTouched = false;
}

// Stores the record being inserted or edited. Up to the write a failure restores FBuf and leaves
// the dataset in its state, so the user can correct and try again. After the write the dataset
// always goes back to Browse, and trouble with the indexes is reported last.
void TDbfTable::Post() {
    CheckEditing("post");
    if (BeforePost) BeforePost(*this);   // EAbort leaves the record in edit, nothing written
    // Memo pointers and an append go into FBuf: restored on failure. A change without memos
    // leaves it as it is, and is not copied.
    const bool memos = std::any_of(FPendingMemos.begin(), FPendingMemos.end(), [](auto& p) { return p.has_value(); });
    const bool restore = memos || FState == TDataSetState::Insert;
    const std::string saved = restore ? FBuf : std::string();
    std::string indexFault;
    if (FState == TDataSetState::Insert) {
        // Held from choosing the number until the count is written, so two stations cannot take
        // the same record number.
        LockHeader();
        uint32_t recNo = 0;
        try {
            StoreMemos();
            // Asked again under the lock, since others may have appended up to this moment.
            recNo = RefreshCount() + 1;
            if (recNo == 0xFFFFFFFFu) throw EDbfError(FFileName, "table full");
            if (BeforeAppendAt) BeforeAppendAt(recNo);
            if (FAppendInBlocks && FExclusive) {
                DropAhead();
                // The block remembers the number of its first record; the others follow without
                // gaps because the table is exclusive.
                if (FAppendBlock.empty()) FAppendFirst = recNo;
                FAppendBlock += FBuf;
                // Gathered records go out once 64 KB have come together. With records of 100 bytes
                // that is at the 656th.
                if (FAppendBlock.size() >= 65536) try {
                        WriteAppended();
                    } catch (...) {
                        // The block keeps the records posted earlier; only the one whose Post is
                        // failing is taken out again.
                        FAppendBlock.resize(FAppendBlock.size() - FRecordLength);   // this one was not appended
                        throw;
                    }
            } else {
                // The new record overwrites the old end mark, so it brings a new one along.
                std::string image = FBuf;
                image += '\x1A';
                WriteRecordAt(recNo, image);
            }
            // Counted only after the record is written. A crash in between leaves a record that
            // the file size shows and RepairCount can add, whereas the other order would count a
            // record that is not there.
            FCount = recNo;
            // Exclusive use puts the header off until Flush or Close; in shared use the other
            // stations need the count at once.
            if (FExclusive) FCountDirty = true;
            else WriteHeaderCount(recNo);
            FCountRepair = false;   // the count now holds every record before this one
            FCountSeen = recNo;
        } catch (...) {
            UnlockHeader();
            // Takes out the block numbers StoreMemos may have put in; the pending memo texts are
            // still there for another try.
            if (restore) FBuf = saved;
            throw;
        }
        UnlockHeader();
        FRecNo = recNo;
        const TDbfRecord rec(*this, recNo, FBuf);
        // The header lock is already released, so index upkeep does not hold up other stations'
        // appends.
        indexFault = TellIndexes([&](TDbfIndex& idx) { idx.RecordAppended(rec); });
    } else {
        try {
            // cut off the file since Edit read it: written there it would come back (not
            // while the table lock held since the record was read keeps it whole)
            if (!FExclusive && !(FTableLocked && FFresh) && FRecNo > RefreshCount())
                throw EDbfRecordGone(FFileName, "record " + std::to_string(FRecNo) + " does not exist (" +
                                                    std::to_string(FCount) + " records)");
            if (memos) {
                // Two stations must not extend the memo file at the same time; the header lock
                // serves for that too.
                LockHeader();
                StoreMemos();
                UnlockHeader();
            }
            // Holding back is allowed only while nobody else can read or write the record, since
            // its new image is visible to this table alone.
            if (FHoldWrites && (FTableLocked || FExclusive)) {
                DropAhead();
                // A later edit of the same record replaces the held image, so the record is
                // written once however often it was posted.
                FHeld[FRecNo] = FBuf;
            } else {
                WriteRecordAt(FRecNo, FBuf);
            }
        } catch (...) {
            UnlockHeader();
            if (restore) FBuf = saved;
            throw;
        }
        // The indexes get both images and can tell from them whether their key has changed.
        const TDbfRecord oldRec(*this, FRecNo, FOld), newRec(*this, FRecNo, FBuf);
        indexFault = TellIndexes([&](TDbfIndex& idx) { idx.RecordChanged(oldRec, newRec); });
    }
    // The record is written: the dataset leaves Insert/Edit whatever the indexes said,
    // so that a retry cannot write it a second time.
    FState = TDataSetState::Browse;
    FModified = false;
    FEof = FBof = false;
    FPendingMemos.assign(FDefs.size(), std::nullopt);
    // The lock taken by Edit lasts until the indexes have been told, so nobody changes the record
    // between its write and its keys.
    ReleaseAutoLock();
    ThrowIndexFault(indexFault);
    // A changed key may have moved the record, and an appended one is new to the index; Next must
    // go on from its present place.
    if (TDbfIndex* idx = ActiveIndex()) idx->Position(CurrentRecord());
    if (AfterPost) AfterPost(*this);
}

// Each index is told even after one has failed, since otherwise the rest would miss the change
// too. The first fault's text is returned, empty when all went well.
std::string TDbfTable::TellIndexes(const std::function<void(TDbfIndex&)>& tell) {
    std::string fault;
    for (auto& idx : FIndexes) {
        try {
            tell(*idx);
        } catch (const std::exception& e) {
            if (fault.empty()) fault = e.what();
        }
    }
    return fault;
}

// The message says that the record itself was saved, so the user does not enter it a second time.
void TDbfTable::ThrowIndexFault(const std::string& fault) const {
    if (fault.empty()) return;
    throw EDbfError(FFileName, "record " + std::to_string(FRecNo) + " was saved, but an index could not be updated (" + fault +
                                   "); the table needs a reindex");
}

// Goes back to the image kept by Append or Edit. There is nothing to undo on file, because the
// setters change only FBuf and the pending memos. In Browse it does nothing and fires no event.
void TDbfTable::Cancel() {
    CheckActive();
    if (FState == TDataSetState::Insert) {
        FBuf = FOld;
        // Returns to the record the cursor was on before the append; with none there, the flags
        // again say that there is no record.
        FRecNo = FOldRecNo;
        if (FRecNo == 0) FEof = FBof = true;
    } else if (FState == TDataSetState::Edit) {
        FBuf = FOld;
    } else {
        return;
    }
    FState = TDataSetState::Browse;
    FModified = false;
    FPendingMemos.assign(FDefs.size(), std::nullopt);
    ReleaseAutoLock();
    if (AfterCancel) AfterCancel(*this);
}

bool TDbfTable::Deleted() const { return FRecNo != 0 && !FBuf.empty() && FBuf[0] == '*'; }

// Marks the current record as deleted; its bytes stay in the file until Pack. The cursor then
// moves on if the record is no longer visible.
void TDbfTable::Delete() {
    CheckActive();
    if (FState == TDataSetState::Insert) {
        // A record that was never stored is simply given up.
        Cancel();
        return;
    }
    // Changes not yet posted are dropped; only the delete flag will be written.
    if (FState == TDataSetState::Edit) Cancel();
    CheckWritable();
    // No record is no record number: a scan of a one-record table ends on it with Eof and
    // Bof both set.
    if (FRecNo == 0) throw EDatabaseError("Cannot perform this operation on an empty dataset (" + FFileName + ")");
    if (BeforeDelete) BeforeDelete(*this);
    WriteDeleteFlag('*');
    if (AfterDelete) AfterDelete(*this);
    if (!Accepts(CurrentRecord())) {
        // Goes to the next visible record, or back when there is none. Deleting the last of
        // records 1, 2, 3 sets Eof, then steps back to 2 and leaves the cursor there with Eof set.
        Step(true);
        if (FEof) {
            // The failed step forward set this flag; it is cleared before the search goes the
            // other way.
            FEof = false;
            Step(false);
            if (FBof) {
                // Nothing is visible in either direction, so the cursor takes the state of an
                // empty table.
                FEof = FBof = true;
                FRecNo = 0;
                FBuf.assign(FRecordLength, ' ');
            } else {
                FEof = true;
                FBof = false;
            }
        }
    }
}

void TDbfTable::Recall() {
    CheckActive();
    CheckBrowseMode();
    CheckWritable();
    // A deleted record can be current only when deleted ones are shown or it was reached by
    // number, as with GoTo.
    if (FRecNo == 0) throw EDatabaseError("Cannot perform this operation on an empty dataset (" + FFileName + ")");
    WriteDeleteFlag(' ');
}

// Sets the delete flag of the current record under its lock and tells the indexes.
void TDbfTable::WriteDeleteFlag(char flag) {
    std::string indexFault;
    // A lock is taken only when none covers the record yet, and it is marked so that it is
    // released again below.
    if (!FExclusive && !FTableLocked && !IsRecordLocked(FRecNo)) {
        if (!RLock(FRecNo)) throw EDbfLocked(FFileName, "record " + std::to_string(FRecNo) + " is locked by another user");
        FAutoLocked = FRecNo;
    }
    try {
        // The flag goes straight into the file. A held image or gathered append of the same
        // record, written later, would put the old flag back.
        WriteHeldRecords();
        WriteAppended();
        // Another station may have changed the record or its flag before the lock was granted.
        LoadLatest();
        // With the flag already as wanted nothing is written and the indexes are not told a second
        // time.
        if (FBuf[0] != flag) {
            FBuf[0] = flag;
            off_t at = static_cast<off_t>(FHeaderLength) + static_cast<off_t>(FRecNo - 1) * FRecordLength;
            DropAhead();
            // One byte at the start of the record is written; the fields on file are not touched.
            WriteAll(FFd, &flag, 1, at, FFileName);
            FTouched = true;
            const TDbfRecord rec(*this, FRecNo, FBuf);
            indexFault = TellIndexes([&](TDbfIndex& idx) {
                if (flag == '*') idx.RecordDeleted(rec);
                else idx.RecordRecalled(rec);
            });
        }
    } catch (...) {
        ReleaseAutoLock();
        throw;
    }
    ReleaseAutoLock();
    ThrowIndexFault(indexFault);
}

// Removes deleted records by moving the kept ones down in place, then cuts the file. Records 1, 3
// and 5 of five become 1, 2 and 3. A record is never moved up, so a write cannot reach one that
// has not been read yet.
void TDbfTable::Pack() {
    CheckActive();
    CheckBrowseMode();
    CheckWritable();
    if (!FExclusive) throw EDbfError(FFileName, "pack needs the table opened exclusively");
    WriteHeldRecords();
    WriteAppended();
    DropAhead();
    const uint32_t n = RefreshCount();
    // Memos of the kept records go to a fresh memo file; the old one is replaced at the end.
    std::unique_ptr<TDbtFile> newMemo;
    std::string memoTemp;
    // The memos are copied beside the old file, which stays as it is until the table has been
    // rewritten.
    if (FMemo.IsOpen()) {
        memoTemp = FMemo.FileName() + ".pack";
        TDbtFile::Create(memoTemp);
        newMemo = std::make_unique<TDbtFile>();
        newMemo->Open(memoTemp, false);
    }
    uint32_t kept = 0;
    std::string rec;
    try {
        for (uint32_t r = 1; r <= n; ++r) {
            if (!ReadRecord(r, rec)) break;
            if (rec[0] == '*') continue;
            if (newMemo) {
                // The copy gives a memo a new block number, so the pointers in the record are
                // rewritten before it is stored.
                for (auto& d : FDefs) {
                    if (d.Type != 'M') continue;
                    std::string_view ptr(rec.data() + d.Offset, 10);
                    if (dbfvalue::IsBlank(ptr)) continue;
                    std::string_view t = dbfvalue::Trim(ptr);
                    uint32_t block = 0;
                    bool ok = !t.empty();
                    for (char c : t) ok = ok && c >= '0' && c <= '9';
                    if (ok) block = static_cast<uint32_t>(std::stoul(std::string(t)));
                    // A bad pointer stops the pack rather than dropping the memo in silence.
                    if (!ok || block == 0) throw EDbfError(FFileName, "record " + std::to_string(r) + ": bad memo pointer");
                    uint32_t nb = newMemo->Write(FMemo.Read(block));
                    char num[16];
                    std::snprintf(num, sizeof num, "%10u", nb);
                    std::memcpy(rec.data() + d.Offset, num, 10);
                }
            }
            ++kept;
            // A record that keeps its number needs no write, unless there is a memo file and its
            // pointers may have changed.
            if (kept != r || newMemo) WriteRecordAt(kept, rec);
        }
    } catch (...) {
        // The half-filled memo copy is removed; the old memo file is still in place.
        if (newMemo) {
            newMemo->Close();
            ::unlink(memoTemp.c_str());
        }
        throw;
    }
    // The end mark goes right behind the last kept record and the file is cut after it: with a
    // header of 130, records of 50 and 3 kept, the mark is at 280 and the file is 281 bytes long.
    WriteAll(FFd, "\x1A", 1, static_cast<off_t>(FHeaderLength) + static_cast<off_t>(kept) * FRecordLength, FFileName);
    DbfBeforeWrite(FFileName, TDbfWriteKind::Truncate);
    if (::ftruncate(FFd, static_cast<off_t>(FHeaderLength) + static_cast<off_t>(kept) * FRecordLength + 1) != 0)
        throw EDbfError(FFileName, "truncate failed: " + Errno());
    FCount = kept;
    WriteHeaderCount(kept);
    if (newMemo) {
        // Brought to its final state before the rename, which puts the new file in place of the
        // old one in a single step.
        newMemo->Flush();
        newMemo->Close();
        std::string memoName = FMemo.FileName();
        FMemo.Close();
        if (::rename(memoTemp.c_str(), memoName.c_str()) != 0) throw EDbfError(memoName, "cannot replace the memo file: " + Errno());
        FMemo.Open(memoName, false);
    }
    // The kept records have new numbers, so the old index entries would point to the wrong ones.
    for (auto& idx : FIndexes) idx->Rebuild(*this);
    SeekFirst(true);
}

// Empties the table but keeps its structure: the file is cut back to the header and gets a new end
// mark and a count of 0. Memos are cleared and the indexes built again from nothing.
void TDbfTable::Zap() {
    CheckActive();
    CheckBrowseMode();
    CheckWritable();
    if (!FExclusive) throw EDbfError(FFileName, "zap needs the table opened exclusively");
    FAppendBlock.clear();   // every record goes
    // Held images would otherwise be written later, beyond the end of the emptied file.
    FHeld.clear();
    DropAhead();
    DbfBeforeWrite(FFileName, TDbfWriteKind::Truncate);
    if (::ftruncate(FFd, FHeaderLength) != 0) throw EDbfError(FFileName, "truncate failed: " + Errno());
    WriteAll(FFd, "\x1A", 1, FHeaderLength, FFileName);
    FCount = 0;
    WriteHeaderCount(0);
    if (FMemo.IsOpen()) FMemo.Clear();
    for (auto& idx : FIndexes) idx->Rebuild(*this);
    SeekFirst(true);
}

// Adds the record to those open indexes that lack it and returns how many did. The result is also
// 0 when there is no such record.
int TDbfTable::EnsureIndexed(uint32_t recNo) {
    CheckActive();
    std::string bytes;
    if (!ReadRecord(recNo, bytes)) return 0;
    const TDbfRecord rec(*this, recNo, bytes);
    int added = 0;
    for (auto& idx : FIndexes) added += idx->EnsureRecord(rec) ? 1 : 0;
    return added;
}

// Rebuilds only the indexes that report an interrupted change, and returns their number.
int TDbfTable::RebuildDirtyIndexes() {
    CheckActive();
    int rebuilt = 0;
    for (auto& idx : FIndexes)
        if (idx->Dirty()) {
            idx->Rebuild(*this);
            ++rebuilt;
        }
    return rebuilt;
}

// Records are written before the count and the count before the sync, so the header that reaches
// the disk does not count records that were still in memory. Memo file and indexes follow.
void TDbfTable::Flush() {
    CheckActive();
    WriteHeldRecords();
    WriteAppended();
    RepairCount();
    // Only exclusive use puts the count off, so no header lock is needed here.
    if (FCountDirty) WriteHeaderCount(FCount);
    DbfBeforeWrite(FFileName, TDbfWriteKind::Sync);
    // a failed sync may have lost written records: never report it as done
    if (::fsync(FFd) != 0) throw EDbfError(FFileName, "cannot sync the table: " + Errno());
    FMemo.Flush();
    for (auto& idx : FIndexes) idx->Flush();
}

// ---------------------------------------------------------------------------------
// Locks

bool TDbfTable::IsRecordLocked(uint32_t recNo) const {
    // The table lock covers each record without listing it. Exclusive use is not looked at here,
    // so callers ask for it themselves.
    return FTableLocked || FLockedRecords.count(recNo) != 0;
}

// A single try without waiting; false when another station holds the record.
bool TDbfTable::TryRLock() { return RLock(FRecNo, 1, 0); }

bool TDbfTable::RLock() { return RLock(FRecNo); }

// Takes a lock on the record's byte, 1000000000 + recNo, so record 7 is the byte at 1000000007. At
// least one try is made even when tries is 0 or negative.
bool TDbfTable::RLock(uint32_t recNo, int tries, int delayMs) {
    CheckActive();
    if (recNo == 0) throw EDatabaseError("No current record to lock (" + FFileName + ")");
    // No lock is needed in exclusive use, under the table lock, or when the record is locked
    // already.
    if (FExclusive || IsRecordLocked(recNo)) return true;
    if (!dbflock::LockTries(FFd, dbflock::kRecordBase + recNo, 1, std::max(tries, 1), delayMs)) return false;
    // What was read ahead before the lock may have been changed by another station since.
    DropAhead();
    FLockedRecords.insert(recNo);
    return true;
}

void TDbfTable::RUnlock(uint32_t recNo) {
    CheckActive();
    // A record that has no lock of its own is left alone, which includes one covered only by the
    // table lock.
    if (FLockedRecords.erase(recNo) == 0) return;
    if (FAutoLocked == recNo) FAutoLocked = 0;
    // From now on others may change the record, so the next Edit must read it again.
    if (recNo == FRecNo) FFresh = false;
    // Under the table lock the byte is part of its range: leave it.
    if (!FTableLocked) dbflock::Unlock(FFd, dbflock::kRecordBase + recNo, 1);
}

bool TDbfTable::TryFLock() { return FLockWithin(0); }

// Waits without limit until the table lock is granted.
void TDbfTable::FLock() { FLockWithin(-1); }

// A timeout of 0 makes a single try, a negative one waits without limit. The locked range starts
// at the byte of record 1 and leaves out the header byte, which appends lock on their own.
bool TDbfTable::FLockWithin(int64_t timeoutMs) {
    CheckActive();
    if (FExclusive || FTableLocked) return true;
    bool ok = timeoutMs == 0 ? dbflock::Lock(FFd, dbflock::kTableStart, dbflock::kTableLength)
                             : dbflock::LockWithin(FFd, dbflock::kTableStart, dbflock::kTableLength, timeoutMs);
    if (!ok) return false;
    // The block may date from before the lock; from here on reading ahead can rely on the file
    // staying still.
    DropAhead();
    // Record locks of this open file merged into the range; the table lock covers them.
    FTableLocked = true;
    FLockedRecords.clear();
    return true;
}

// Releases the table lock and all record locks, including one taken by Edit. Held records are
// written first, while the lock still keeps others away from them.
void TDbfTable::Unlock() {
    CheckActive();
    WriteHeldRecords();   // before others may change them
    DropAhead();
    if (FTableLocked) {
        dbflock::Unlock(FFd, dbflock::kTableStart, dbflock::kTableLength);
        FTableLocked = false;
    }
    // Between the lowest and the highest held record this open file holds record locks
    // only (the header's byte lies below record 1): one unlock of the span lets them all
    // go, where one a record made the system split and walk its list of this file's locks.
    if (!FLockedRecords.empty() && dbflock::kRecordBase + *FLockedRecords.rbegin() < dbflock::kShare)
        dbflock::Unlock(FFd, dbflock::kRecordBase + *FLockedRecords.begin(),
                        static_cast<off_t>(*FLockedRecords.rbegin() - *FLockedRecords.begin()) + 1);
    else
        for (uint32_t r : FLockedRecords) dbflock::Unlock(FFd, dbflock::kRecordBase + r, 1);
    // With records 3, 7 and 20 locked, the single unlock above started at 1000000003 and covered
    // 18 bytes. Unlocking bytes in between that were not locked does no harm.
    FLockedRecords.clear();
    FAutoLocked = 0;
    // The current image may be out of date from this moment, so a later Edit reads it again.
    FFresh = false;
}

// ---------------------------------------------------------------------------------
// Indexes and filter

TDbfIndex& TDbfTable::AddIndex(std::unique_ptr<TDbfIndex> index) {
    // The table takes over the index but does not make it the active one, nor does it build it
    // here.
    CheckActive();
    if (!index) throw EDatabaseError("No index given");
    if (FIndexes.size() >= MaxIndexes) throw EDbfError(FFileName, "at most 8 indexes can be open");
    FIndexes.push_back(std::move(index));
    return *FIndexes.back();
}

void TDbfTable::CloseIndexes() {
    // Reset before the list is emptied, so that FActive never refers to an index that is gone.
    FActive = -1;
    FIndexes.clear();
}

void TDbfTable::RemoveIndex(int i) {
    if (i < 0 || i >= IndexCount()) throw EDatabaseError("Index " + std::to_string(i) + " is not open on " + FFileName);
    // Removing the active index goes back to the order of the file. One with a lower number shifts
    // the rest: with 3 active, removing 1 makes it 2.
    if (FActive == i) FActive = -1;
    else if (FActive > i) --FActive;
    FIndexes.erase(FIndexes.begin() + i);
}

// Changes the order but not the record; -1 selects the order of the file. The new index is put on
// the current record so that the next step follows from it.
void TDbfTable::SetActiveIndex(int i) {
    CheckActive();
    CheckBrowseMode();
    if (i < -1 || i >= IndexCount()) throw EDatabaseError("Index " + std::to_string(i) + " is not open on " + FFileName);
    FActive = i;
    if (TDbfIndex* idx = ActiveIndex(); idx && FRecNo != 0) idx->Position(CurrentRecord());
}

void TDbfTable::SetFilter(TFilter filter) {
    FFilter = std::move(filter);
    // The current record may not pass the new filter, so the cursor starts again at the first
    // visible one. With filtering off the filter is only kept.
    if (Active() && FFiltered) First();
}

void TDbfTable::SetFiltered(bool on) {
    // Setting the same value again must not move the cursor.
    if (FFiltered == on) return;
    FFiltered = on;
    if (Active()) First();
}
