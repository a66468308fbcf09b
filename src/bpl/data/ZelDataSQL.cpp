/*
 * Keeps a local SQLite copy of the store's DBF item table and reads it back as text or typed
 * cells. TDMS owns the connection, and each TSQLQuery prepares its statement on it when first
 * needed. A refresh either writes the whole DBF table to a new file that is renamed over the
 * cache, or replaces the records stamped at or after the newest stored LastUpdate; both send rows
 * through TPluRowWriter. Schema differences are collected by EnsureColumn and applied by
 * ApplyTableChanges before rows are written. The constructor checks the file and sets a damaged
 * one aside first.
 */
#include "bpl/data/ZelDataSQL.h"

#include <sqlite3.h>
#include <strings.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_set>

#include "bpl/data/ZelDataUtil.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelTypes.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfValue.h"

TDMS* DMS = nullptr;

namespace {

// Marks files this module made, so another program's SQLite file is told apart.
constexpr int kApplicationId = 0x5A504C55;   // "ZPLU"
const char* const kItemTable = "PLU_Item";
const std::string kProgress = "+\xA6";

using dbfvalue::Trim;

// Schema entries have the form "name=definition"; an entry without '=' comes back whole, because
// substr takes npos as "to the end".
std::string NameOfEntry(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// xBase VAL(): the leading number of the text, 0 when there is none.
int64_t Val(std::string_view text) {
    // Reading stops at the first character that is no digit, so "-12kg" gives -12 and "abc" gives
    // 0.
    text = Trim(text);
    int64_t v = 0;
    bool neg = false;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Stops before a further digit could overflow; the digits read so far are then the result.
        if (v > (INT64_MAX - 9) / 10) break;
        v = v * 10 + (text[i] - '0');
    }
    return neg ? -v : v;
}

// A change stamp is eight digits of date followed by five digits of seconds since midnight, hence
// exactly 13 digits.
bool IsStamp(std::string_view text) {
    return text.size() == 13 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The error_code overload does not throw, so a file that is missing or cannot be removed is passed
// over silently.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// SQLite's side files belong to one particular database file. Left behind, they could be applied
// to another file that later takes the same name.
void RemoveCompanions(const std::string& path) {
    for (const char* s : {"-wal", "-shm", "-journal"}) RemoveFile(path + s);
}

// A statement owned for one scope.
class TStmt {
public:
    TStmt(sqlite3* db, const std::string& sql) {
        // When preparing fails SQLite leaves FStmt null, so throwing from the constructor, which
        // skips the destructor, leaks nothing.
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &FStmt, nullptr) != SQLITE_OK)
            throw EZelSQLError(std::string(sqlite3_errmsg(db)) + " in \"" + sql + "\"");
    }
    ~TStmt() { sqlite3_finalize(FStmt); }
    // Copying is barred because two owners would finalize the same statement twice.
    TStmt(const TStmt&) = delete;
    TStmt& operator=(const TStmt&) = delete;
    sqlite3_stmt* operator*() const { return FStmt; }
    // Names are passed without the colon. A name the statement lacks gives 0, which SQLite refuses
    // as an index when binding.
    int Param(const std::string& name) const { return sqlite3_bind_parameter_index(FStmt, (":" + name).c_str()); }
    // Steps once and resets at once, so the statement can be bound and run again. The reset keeps
    // the bindings and reports the step's error anew, so sqlite3_errmsg still has the right
    // message after it.
    void Run(sqlite3* db) {
        int rc = sqlite3_step(FStmt);
        sqlite3_reset(FStmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw EZelSQLError(sqlite3_errmsg(db));
    }

private:
    sqlite3_stmt* FStmt = nullptr;
};

// How one PLU_Item column is filled from the current DBF record.
struct TColumnSource {
    // The four named roles have their own rules in Bind and are written even when the DBF table
    // lacks the field; a Plain column always has one.
    enum TRole { Plain, PluNum, LastUpdate, Store, Caption };
    std::string Column;
    // Kind comes from the cache column's definition and FieldType from the DBF field. Bind needs
    // both, since the two may disagree, as with a number kept in a character field.
    TSqlColumnKind Kind = TSqlColumnKind::Text;
    TRole Role = Plain;
    int Field = -1;                 // DBF field index
    char FieldType = 'C';
    // ParseDefault sets at most one of the two defaults. With neither set, BindDefault writes
    // null.
    std::optional<int64_t> IntDefault;
    std::optional<double> RealDefault;
    // Stays 0 until the INSERT is prepared, as the parameter numbers are known only then.
    int Param = 0;
};

// "yyyy-mm-dd hh:nn:ss.000" straight from a 13-digit change stamp; the empty date-time
// when it is no valid stamp.
std::string StampText(std::string_view stamp) {
    // Made once, since a full refresh may need it for many rows.
    static const std::string kNone = SqlDateTimeText(TDateTime());
    if (!IsStamp(stamp)) return kNone;
    auto num = [&](size_t at, size_t n) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) v = v * 10 + (stamp[i] - '0');
        return v;
    };
    // "2024031545296" splits into 2024, 03, 15 and 45296 seconds. 45296 / 3600 is 12, 45296 / 60 %
    // 60 is 34 and 45296 % 60 is 56, giving "2024-03-15 12:34:56.000".
    int year = num(0, 4), month = num(4, 2), day = num(6, 2), seconds = num(8, 5);
    // Thirteen digits can still name an impossible day or a second past midnight, so the parts are
    // checked as well.
    if (!IsValidDate(year, month, day) || seconds >= 86400) return kNone;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.000", year, month, day, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Writes the current record of the DBF item table as one PLU_Item row through a prepared
// INSERT with a named parameter per column. Values are read from the stored bytes where
// that gives the same text as the field would (ASCII), which keeps a full refresh of a
// large table quick.
class TPluRowWriter {
public:
    // Works out once per table which DBF field feeds which column and builds the INSERT from that,
    // so that Write only has to bind. The writer keeps references to the connection and the table,
    // and both must outlive it.
    TPluRowWriter(sqlite3* db, TDbfTable& items, std::string store) : FDb(db), FItems(items), FStore(std::move(store)) {
        FPluField = items.FieldIndex("PLU_NUM");
        // Without an item number no row could be identified, so the refresh fails here, before a
        // row is written.
        if (FPluField < 0) throw EZelSQLError("The item table has no field PLU_NUM");
        std::string cols, values;
        for (const auto& pair : PluColumnMap) {
            TColumnSource s;
            s.Column = pair.Column;
            std::string_view def = PluColumnDefinition(pair.Column);
            s.Kind = SqlColumnKind(def);
            s.Field = items.FieldIndex(pair.DbfField);
            if (s.Field >= 0) s.FieldType = items.FieldDefs()[static_cast<size_t>(s.Field)].Type;
            if (SameSqlName(s.Column, "PLU_NUM")) s.Role = TColumnSource::PluNum;
            else if (SameSqlName(s.Column, "LastUpdate")) s.Role = TColumnSource::LastUpdate;
            else if (SameSqlName(s.Column, "Store")) s.Role = TColumnSource::Store;
            else if (SameSqlName(s.Column, "Caption")) s.Role = TColumnSource::Caption;
            else if (s.Field < 0) continue;   // the DBF table lacks it: the column's default
            ParseDefault(def, s);
            cols += (cols.empty() ? "" : ", ") + s.Column;
            values += (values.empty() ? ":" : ", :") + s.Column;
            FSources.push_back(std::move(s));
        }
        FInsert.emplace(db, "INSERT INTO PLU_Item(" + cols + ") VALUES(" + values + ")");
        // Filled in after the loop because the parameter indexes exist only once the complete
        // INSERT has been prepared.
        for (auto& s : FSources) s.Param = FInsert->Param(s.Column);
        // One buffer per column, sized here and not resized later. BindText hands SQLite pointers
        // into these strings, so they must stay where they are until the row has been stepped.
        FTexts.resize(FSources.size());
    }

    // The item number of the current record as the cache stores it.
    std::string PluNum() const { return PadPluNum(Text(FItems.CurrentRecord(), FPluField)); }

    // Writes the record the table currently stands on. The caller passes the number from PluNum(),
    // as it needs it anyway to spot duplicates or to delete the old row; pluNum must live until
    // the call returns.
    void Write(const std::string& pluNum) {
        sqlite3_stmt* st = **FInsert;
        TDbfRecord rec = FItems.CurrentRecord();
        for (size_t k = 0; k < FSources.size(); ++k) Bind(st, FSources[k], rec, FTexts[k], pluNum);
        FInsert->Run(FDb);
    }

private:
    // The field's text as TDbfField::AsString gives it.
    std::string Text(const TDbfRecord& rec, int field) const {
        // Only trailing blanks are dropped; leading ones are part of the text. The shortcut is for
        // character fields in plain ASCII. Other bytes go through AsString, which reads the
        // table's current record, so rec must be that record.
        std::string_view raw = dbfvalue::TrimRight(rec.RawField(field));
        if (FItems.FieldDefs()[static_cast<size_t>(field)].Type == 'C' && IsAscii(raw)) return std::string(raw);
        return FItems.Fields(field).AsString();
    }

    // Takes the default out of a column definition: "x boolean default true" gives the integer 1
    // and "x integer default 10" gives 10. A definition without one leaves both defaults unset.
    static void ParseDefault(std::string_view def, TColumnSource& s) {
        // The blanks on both sides are part of the match, which makes it the 9 characters skipped
        // below.
        size_t at = def.find(" default ");
        if (at == std::string_view::npos) return;
        std::string_view v = Trim(def.substr(at + 9));
        if (SameSqlName(v, "true")) s.IntDefault = 1;
        else if (SameSqlName(v, "false")) s.IntDefault = 0;
        else if (s.Kind == TSqlColumnKind::Integer || s.Kind == TSqlColumnKind::Boolean) s.IntDefault = Val(v);
        else s.RealDefault = static_cast<double>(Val(v));
    }

    // The INSERT names the column, and SQLite applies a column's own default only when the column
    // is left out. The default therefore has to be bound explicitly.
    static void BindDefault(sqlite3_stmt* st, const TColumnSource& s) {
        if (s.IntDefault) sqlite3_bind_int64(st, s.Param, *s.IntDefault);
        else if (s.RealDefault) sqlite3_bind_double(st, s.Param, *s.RealDefault);
        else sqlite3_bind_null(st, s.Param);
    }

    // The text stays in its buffer until the row is written.
    static void BindText(sqlite3_stmt* st, int param, const std::string& v) {
        // SQLITE_STATIC saves a copy per value but leaves SQLite with the caller's pointer, so a
        // temporary string must not be passed here.
        sqlite3_bind_text(st, param, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    }

    // Binds one column for the current record. Since a reset keeps old bindings, each path has to
    // bind something, or the previous row's value would be written again.
    void Bind(sqlite3_stmt* st, const TColumnSource& s, const TDbfRecord& rec, std::string& buf,
              const std::string& pluNum) {
        switch (s.Role) {
            case TColumnSource::PluNum: BindText(st, s.Param, pluNum); return;
            case TColumnSource::Store: BindText(st, s.Param, FStore); return;
            case TColumnSource::LastUpdate:
                // LastUpdate is never null: a missing field or a bad stamp becomes the empty
                // date-time, which sorts below real stamps when Refresh looks for the newest one.
                buf = StampText(s.Field >= 0 ? Trim(rec.RawField(s.Field)) : std::string_view());
                BindText(st, s.Param, buf);
                return;
            case TColumnSource::Caption:
                buf = s.Field >= 0 ? Text(rec, s.Field) : std::string();
                // An item without a caption shows its number. Both branches are existing strings
                // that outlive the step, so no temporary is bound.
                BindText(st, s.Param, Trim(buf).empty() ? pluNum : buf);
                return;
            case TColumnSource::Plain: break;
        }
        const bool numeric = s.FieldType == 'N' || s.FieldType == 'F';
        switch (s.Kind) {
            case TSqlColumnKind::Text:
                // A memo field with blank raw bytes refers to no memo, so empty text is bound
                // without looking one up.
                buf = s.FieldType == 'M' && dbfvalue::IsBlank(rec.RawField(s.Field)) ? std::string() : Text(rec, s.Field);
                BindText(st, s.Param, buf);
                return;
            case TSqlColumnKind::Date:
            case TSqlColumnKind::DateTime: {
                TDateTime d;
                // A real date field is read directly; other field types must hold a short date,
                // and text that fails to parse counts as no date.
                if (s.FieldType == 'D') d = rec.AsDateTime(s.Field);
                else if (!TryParseShortDate(Trim(Text(rec, s.Field)), d)) d = TDateTime();
                // Ordinary date columns store null for an empty date, unlike LastUpdate.
                if (d.IsEmpty()) {
                    sqlite3_bind_null(st, s.Param);
                    return;
                }
                buf = s.Kind == TSqlColumnKind::Date ? FormatDateTime("yyyy-mm-dd", d) : SqlDateTimeText(d);
                BindText(st, s.Param, buf);
                return;
            }
            case TSqlColumnKind::Boolean: {
                if (s.FieldType == 'L') {
                    sqlite3_bind_int(st, s.Param, rec.AsBoolean(s.Field) ? 1 : 0);
                    return;
                }
                std::string v(Trim(Text(rec, s.Field)));
                // Text that is neither a recognised true nor a recognised false falls to the
                // column's default instead of being taken as false.
                if (SameSqlName(v, "true") || v == "T" || v == "1") sqlite3_bind_int(st, s.Param, 1);
                else if (SameSqlName(v, "false") || v == "F" || v == "0") sqlite3_bind_int(st, s.Param, 0);
                else BindDefault(st, s);
                return;
            }
            case TSqlColumnKind::Integer: {
                if (numeric) {
                    sqlite3_bind_int64(st, s.Param, rec.AsInteger(s.Field));
                    return;
                }
                std::string v(Trim(Text(rec, s.Field)));
                // The whole text must be digits after an optional minus: "12" and "-7" pass, while
                // "1.5" and "12kg" get the default. A lone "-" leaves all_of an empty range, which
                // is true, so it is ruled out separately below.
                bool digits = !v.empty() && std::all_of(v.begin() + (v[0] == '-' ? 1 : 0), v.end(),
                                                        [](char c) { return c >= '0' && c <= '9'; });
                if (digits && v != "-") sqlite3_bind_int64(st, s.Param, Val(v));
                else BindDefault(st, s);
                return;
            }
            case TSqlColumnKind::Money:
            case TSqlColumnKind::Float: {
                if (numeric) {
                    // Money is read through AsCurrency and Float through AsFloat, yet both are
                    // stored as SQLite doubles.
                    sqlite3_bind_double(st, s.Param, s.Kind == TSqlColumnKind::Money ? rec.AsCurrency(s.Field).ToDouble()
                                                                                     : rec.AsFloat(s.Field));
                    return;
                }
                Currency c;
                // Numbers kept in a text field are parsed as currency for both kinds; blank or
                // unreadable text gets the default.
                if (Currency::TryParse(Trim(Text(rec, s.Field)), c)) sqlite3_bind_double(st, s.Param, c.ToDouble());
                else BindDefault(st, s);
                return;
            }
        }
    }

    sqlite3* FDb;
    TDbfTable& FItems;
    std::string FStore;
    int FPluField = -1;
    std::vector<TColumnSource> FSources;
    std::vector<std::string> FTexts;
    std::optional<TStmt> FInsert;
};

// Keeps the progress display up for the length of a refresh.
class TProgressScope {
public:
    TProgressScope() {
        if (PosGlobals && PosGlobals->OnShowProgress) PosGlobals->OnShowProgress();
    }
    // Being a destructor, this also takes the display down when a refresh ends in an exception.
    ~TProgressScope() {
        if (PosGlobals) PosGlobals->HideProgress();
    }
};

// Widened to 64 bits before the multiplication, as done * 100 would overflow 32 bits beyond about
// 42.9 million records. 250 of 1000 gives 25, and a count of 0 is skipped to avoid dividing by it.
void SetProgressPosition(uint32_t done, uint32_t count) {
    if (PosGlobals && count > 0) PosGlobals->SetProgress(static_cast<int>(uint64_t(done) * 100 / count));
}

}  // namespace

// --- Change stamps and stored date-times ---------------------------------------------------

TDateTime ChangeStampToDateTime(int64_t Stamp) {
    if (Stamp <= 0) return TDateTime();
    // 2024031545296 splits into the date 20240315 and 45296 seconds; the date then gives 2024, 3
    // and 15 by division and remainder.
    int64_t date = Stamp / 100000, seconds = Stamp % 100000;
    int year = static_cast<int>(date / 10000), month = static_cast<int>(date / 100 % 100),
        day = static_cast<int>(date % 100);
    // An impossible date or a seconds part of a full day or more gives the empty date-time, not an
    // error.
    if (!IsValidDate(year, month, day) || seconds >= 86400) return TDateTime();
    return TDateTime(EncodeDate(year, month, day).Value + static_cast<double>(seconds) / 86400.0);
}

// Noon on 15 March 2024 has the time fraction 0.5, so 43200 seconds, and gives 2024031543200. The
// added 0.5 rounds to the nearest second, because a fraction of a day seldom represents a whole
// second exactly.
int64_t DateTimeToChangeStamp(TDateTime When) {
    TDateParts d = DecodeDate(When);
    int64_t seconds = static_cast<int64_t>(When.TimeFraction() * 86400.0 + 0.5);
    int64_t ymd = int64_t(d.Year) * 10000 + d.Month * 100 + d.Day;
    return ymd * 100000 + seconds;   // 86400 at the very end of a day stays in that day, as the stamp reads
}

// The fixed-width, year-first text sorts in time order, which is what lets Refresh take
// max(lastupdate) on it.
std::string SqlDateTimeText(TDateTime When) {
    // Whole seconds, as the change stamps carry them.
    TDateTime rounded(std::floor(When.Value * 86400.0 + 0.5) / 86400.0);
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", rounded) + ".000";
}

TDateTime SqlTextToDateTime(const std::string& Text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Three parts are enough: a bare date keeps the zeros set above and means midnight. Anything
    // after the seconds is ignored, so the ".000" written by SqlDateTimeText reads back.
    int n = std::sscanf(Text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s);
    if (n < 3 || !IsValidDate(y, mo, d) || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return TDateTime();
    return TDateTime(EncodeDate(y, mo, d).Value + (h * 3600 + mi * 60 + s) / 86400.0);
}

// --- TSQLQuery ------------------------------------------------------------------------------

TSQLQuery::TSQLQuery(TDMS& Owner, std::string Sql) : FOwner(Owner), FSql(std::move(Sql)) {}

// The statement must be finalized before its connection can really close.
TSQLQuery::~TSQLQuery() { Unprepare(); }

void TSQLQuery::SetSQL(std::string Sql) {
    if (Sql == FSql && !FActive) return;   // keeps the prepared statement and its parameters
    Unprepare();
    FSql = std::move(Sql);
}

// Drops the statement together with its bound parameters and the cached column kinds, but keeps
// the SQL text, so the next Prepare builds it again. Calling it with nothing prepared does no
// harm.
void TSQLQuery::Unprepare() {
    if (FStmt) sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FActive = false;
    FEof = true;
    FKinds.clear();
}

void TSQLQuery::Prepare() {
    if (FStmt) return;
    if (!FOwner.FDb) throw EZelSQLError("The item cache is not connected");
    if (sqlite3_prepare_v2(FOwner.FDb, FSql.c_str(), static_cast<int>(FSql.size()), &FStmt, nullptr) != SQLITE_OK) {
        FStmt = nullptr;
        throw EZelSQLError(sqlite3_errmsg(FOwner.FDb));
    }
    // SQLite reports success with a null statement for text that is empty or only a comment, so
    // that case is caught here.
    if (!FStmt) throw EZelSQLError("No statement in \"" + FSql + "\"");
}

int TSQLQuery::ParamIndex(const std::string& Name) {
    Prepare();
    // SQLite refuses to bind while a statement is being stepped. Closing first resets it, which
    // ends the current result but keeps the other parameters.
    if (FActive) Close();
    int i = sqlite3_bind_parameter_index(FStmt, (":" + Name).c_str());
    if (i == 0) throw EZelSQLError("Parameter " + Name + " not found in \"" + FSql + "\"");
    return i;
}

void TSQLQuery::ParamByName(const std::string& Name, const std::string& Value) {
    int i = ParamIndex(Name);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the caller's string may be gone before
    // the query is opened.
    sqlite3_bind_text(FStmt, i, Value.data(), static_cast<int>(Value.size()), SQLITE_TRANSIENT);
}

void TSQLQuery::ParamByName(const std::string& Name, int64_t Value) { sqlite3_bind_int64(FStmt, ParamIndex(Name), Value); }

void TSQLQuery::ParamByName(const std::string& Name, double Value) { sqlite3_bind_double(FStmt, ParamIndex(Name), Value); }

void TSQLQuery::ParamNull(const std::string& Name) { sqlite3_bind_null(FStmt, ParamIndex(Name)); }

void TSQLQuery::Fail(int rc, const char* what) {
    (void)rc;
    // The message is copied before the reset. Afterwards the query counts as closed, so it can be
    // opened again once the cause has gone.
    std::string msg = FOwner.FDb ? sqlite3_errmsg(FOwner.FDb) : what;
    sqlite3_reset(FStmt);
    FActive = false;
    FEof = true;
    throw EZelSQLError(msg);
}

// The one place that moves the cursor: a row clears FEof, the end sets it, and anything else goes
// to Fail, which throws.
void TSQLQuery::Step() {
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) FEof = false;
    else if (rc == SQLITE_DONE) FEof = true;
    else Fail(rc, "step");
}

// Starts from the first row even when the query was already open, and keeps the bound parameters.
// On return the first row is current, or FEof is set when there is none.
void TSQLQuery::Open() {
    Prepare();
    sqlite3_reset(FStmt);
    FActive = true;
    Step();
}

void TSQLQuery::Next() {
    // Stepping a finished SQLite statement would start it over, so Next does nothing at the end.
    if (!FActive || FEof) return;
    Step();
}

// Resets but does not finalize, so reopening skips the preparation. An unfinished SELECT would
// also hold its read transaction open until this reset.
void TSQLQuery::Close() {
    if (FStmt) sqlite3_reset(FStmt);
    FActive = false;
    FEof = true;
}

// The single step in Open runs a statement that returns no rows to its end. One that does return
// rows is stopped after the first.
void TSQLQuery::ExecSQL() {
    Open();
    Close();
}

int TSQLQuery::FieldCount() const { return FStmt ? sqlite3_column_count(FStmt) : 0; }

std::string TSQLQuery::FieldName(int i) const {
    const char* n = FStmt ? sqlite3_column_name(FStmt, i) : nullptr;
    return n ? n : "";
}

// Goes through the columns on each call and returns the first match, or -1; a loop over many rows
// does better to keep the index.
int TSQLQuery::FieldIndex(const std::string& Name) const {
    for (int i = 0; i < FieldCount(); ++i)
        if (SameSqlName(FieldName(i), Name)) return i;
    return -1;
}

bool TSQLQuery::IsNull(int i) const { return !FActive || FEof || sqlite3_column_type(FStmt, i) == SQLITE_NULL; }

// The kinds of the result columns, made again when SQLite prepared the statement anew (the
// table gained or changed a column since): the columns may be others.
void TSQLQuery::MakeKinds() const {
    // The final 0 reads the counter without clearing it, so it can be compared with the value of
    // the last call.
    const int prepared = sqlite3_stmt_status(FStmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    const int n = FieldCount();
    if (!FKinds.empty() && prepared == FKindsPrepared && FKinds.size() == static_cast<size_t>(n)) return;
    FKindsPrepared = prepared;
    FKinds.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        const char* decl = sqlite3_column_decltype(FStmt, c);
        // SqlColumnKind expects a whole definition that starts with a column name, so "x " stands
        // in for it. An expression such as count(*) has no declared type and is treated as text.
        FKinds[static_cast<size_t>(c)] = decl ? SqlColumnKind(std::string("x ") + decl) : TSqlColumnKind::Text;
    }
}

// Gives the value as display text, shaped by the column's declared kind; null, or no current row,
// gives an empty string. The buffer belongs to the caller and can be reused from cell to cell.
void TSQLQuery::TextOf(int i, std::string& out) const {
    out.clear();
    if (!FActive || FEof) return;
    MakeKinds();
    // The type is asked for first because sqlite3_column_text may convert the value, after which
    // its type is no longer defined. For the same reason the byte count is taken only after the
    // text.
    int type = sqlite3_column_type(FStmt, i);
    if (type == SQLITE_NULL) return;
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, i));
    size_t n = static_cast<size_t>(sqlite3_column_bytes(FStmt, i));
    std::string_view v(t ? t : "", t ? n : 0);
    switch (FKinds[static_cast<size_t>(i)]) {
        case TSqlColumnKind::Boolean:
            if (type == SQLITE_INTEGER) {
                out = sqlite3_column_int64(FStmt, i) != 0 ? "True" : "False";
                return;
            }
            break;
        case TSqlColumnKind::Date:
        case TSqlColumnKind::DateTime:
            // "yyyy-mm-dd[ hh:nn:ss.zzz]" as "dd/mm/yyyy[ hh:nn:ss]"
            if (v.size() >= 10 && v[4] == '-' && v[7] == '-') {
                out.reserve(19);
                out.append(v.substr(8, 2)).append("/").append(v.substr(5, 2)).append("/").append(v.substr(0, 4));
                if (v.size() >= 19) out.append(" ").append(v.substr(11, 8));
                return;
            }
            break;
        case TSqlColumnKind::Money:
        case TSqlColumnKind::Float:
            if (type == SQLITE_FLOAT) {   // "1.5", "0": no trailing ".0"
                out = dbfvalue::ShortestText(sqlite3_column_double(FStmt, i));
                return;
            }
            break;
        default: break;
    }
    out.assign(v);
}

std::string TSQLQuery::AsText(int i) const {
    std::string s;
    TextOf(i, s);
    return s;
}

std::string TSQLQuery::FieldText(const std::string& Name) const {
    int i = FieldIndex(Name);
    // Unlike FieldIndex, an unknown name is an error here, so a misspelt column does not pass for
    // an empty value.
    if (i < 0) throw EZelSQLError("Field " + Name + " not found");
    return AsText(i);
}

// No current row reads as 0, just as SQLite gives 0 for null.
int64_t TSQLQuery::AsInteger(int i) const { return FActive && !FEof ? sqlite3_column_int64(FStmt, i) : 0; }

// Copies the current row into a record that can outlive the statement's position. The record's
// strings are reused from row to row, and names are assigned only where they differ.
void TSQLQuery::ReadRow(TSQL_Internal_Data& Into) const {
    const int n = FieldCount();
    auto& row = Into.FRow;
    bool renamed = row.size() != static_cast<size_t>(n);
    row.resize(static_cast<size_t>(n));
    Into.FCells.assign(static_cast<size_t>(n), TSqlCell());
    // Without a current row the kinds may never have been made, which is why the lookup below
    // checks the size of FKinds.
    if (FActive && !FEof) MakeKinds();
    for (int i = 0; i < n; ++i) {
        auto& [name, value] = row[static_cast<size_t>(i)];
        const char* cn = sqlite3_column_name(FStmt, i);
        if (name != cn) {
            name = cn;
            renamed = true;
        }
        // Numbers a column reads back as they are stored wait to be asked for; the rest is
        // read now, while the statement holds them.
        TSqlCell& cell = Into.FCells[static_cast<size_t>(i)];
        const TSqlColumnKind kind = i < static_cast<int>(FKinds.size()) ? FKinds[static_cast<size_t>(i)] : TSqlColumnKind::Text;
        const int type = FActive && !FEof ? sqlite3_column_type(FStmt, i) : SQLITE_NULL;
        // Integers in date columns are left out because their display text takes another path;
        // they are read as text below.
        if (type == SQLITE_INTEGER && kind != TSqlColumnKind::Date && kind != TSqlColumnKind::DateTime) {
            cell.What = kind == TSqlColumnKind::Boolean ? TSqlCell::Truth : TSqlCell::WholeNumber;
            cell.Integer = sqlite3_column_int64(FStmt, i);
        } else if (type == SQLITE_FLOAT && (kind == TSqlColumnKind::Money || kind == TSqlColumnKind::Float)) {
            cell.What = TSqlCell::Decimal;
            cell.Real = sqlite3_column_double(FStmt, i);
        } else {
            TextOf(i, value);
        }
    }
    // Reported only when the number or the names of the columns changed, so stepping through the
    // rows of one query does not trigger it again and again.
    if (renamed) Into.NamesChanged();
}

// --- TDMS -----------------------------------------------------------------------------------

TDMS::TDMS()
    : QExecSQL(*this), QCount(*this), Qry(*this), QPlu(*this, "select * from PLU_Item where plu_num=:plu_num"),
      QPLUs(*this, "select * from PLU_Item where stockcode=:stokcode") {
    // The queries above hold only their SQL so far; nothing is prepared before Connect has opened
    // the file.
    FDatabaseName = ResolveFileName(TerminalDir(), kFileName);
    if (Config().Debug.SqliteError) {
        bool rewrite = PosGlobals ? PosGlobals->MessageYesNo(
                                        "There was an error working with local sqlite DB. Do you want to rewrite it?", "POS")
                                  : PlainDialogs().Confirm(
                                        "There was an error working with local sqlite DB. Do you want to rewrite it?", "POS");
        if (rewrite) {
            // The side files go with the database, since a new empty file must not meet the old
            // one's log.
            RemoveFile(FDatabaseName);
            RemoveCompanions(FDatabaseName);
        }
        // Cleared whatever the answer was, so the question comes once for each recorded failure.
        Config().Debug.SqliteError = false;
    }
    // What a full refresh killed half-way left behind.
    RemoveFile(FDatabaseName + ".new");
    RemoveCompanions(FDatabaseName + ".new");

    std::string damage;
    try {
        // Opening can fail on a damaged file as well, so an exception and a finding of CheckFile
        // are handled alike as damage.
        Connect();
        damage = CheckFile();
    } catch (const EZelSQLError& e) {
        damage = e.what();
    }
    if (!damage.empty()) SetAside(damage);

    // The cast makes length count bytes instead of characters. Rows whose number is not exactly 16
    // bytes long would not match a padded number in later lookups and deletes.
    if (TableExists(kItemTable)) Exec("delete from plu_item where length(cast(plu_num as blob)) <> 16");
    FPluRecord = std::make_unique<TSQL_PLU>(*this);
    if (PosGlobals && PosGlobals->OnStartLog)
        PosGlobals->OnStartLog(std::string("Connected to SQLite ") + sqlite3_libversion() + " ... ");

    if (!damage.empty()) {
        // Rebuilt now when the store is known; otherwise the empty cache makes the next
        // refresh a full one.
        try {
            // ItemTablePath throws while the store is unknown. That lands in the catch below and
            // is only logged, so start-up goes on with an empty cache.
            std::string path = ItemTablePath();
            if (std::filesystem::exists(path)) Refresh(false, false);
        } catch (const std::exception& e) {
            BugTrack(std::string("Item cache not rebuilt yet: ") + e.what());
        }
    }
}

TDMS::~TDMS() {
    // The record is destroyed before the file is closed, as CloseFile would otherwise still call
    // into it.
    FPluRecord.reset();
    Disconnect();
}

void TDMS::BugTrack(const std::string& Text) {
    if (OnBugTrack) OnBugTrack(Text);
    else if (PosGlobals && PosGlobals->OnBugTrack) PosGlobals->BugTrack(Text);
}

std::string TDMS::StoreNumber() { return OnGetStoreNumber ? OnGetStoreNumber() : std::string(); }

std::string TDMS::ItemTablePath() {
    // A handler takes full precedence, and its path is used unchecked by this method. Without one,
    // both a data path and a valid store number are needed.
    if (OnGetItemTable) return OnGetItemTable();
    std::string store = StoreNumber();
    if (!PosGlobals || PosGlobals->DataPath().empty() || !IsValidStoreNumber(store))
        throw EZelSQLError("The store's item table is not known yet");
    return ResolveFileName(PosGlobals->DataPath(), "PLU__" + store + ".DBF");
}

void TDMS::Progress(const std::string& Text) {
    if (PosGlobals && PosGlobals->OnSplashMessage) PosGlobals->SplashMessage(kProgress + Text);
}

std::string TDMS::ErrorText() const { return FDb ? sqlite3_errmsg(FDb) : "not connected"; }

void TDMS::Exec(const std::string& Sql) {
    if (!FDb) throw EZelSQLError("The item cache is not connected");
    char* err = nullptr;
    if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases the buffer it came from.
        std::string msg = err ? err : ErrorText();
        sqlite3_free(err);
        throw EZelSQLError(msg);
    }
}

// Opens the file, creating it if missing, in place of the one currently open. If any later setup
// step fails the connection is closed again, so callers never get a half-configured one.
void TDMS::OpenFile(const std::string& Path, bool Wal) {
    CloseFile();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);   // main thread only
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It carries the error text
        // and has to be closed; a null handle means it could not be allocated.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw EZelSQLError("Cannot open " + Path + ": " + msg);
    }
    FDb = db;
    // Waits up to two seconds for a lock held by another connection before reporting the file as
    // busy.
    sqlite3_busy_timeout(FDb, 2000);
    try {
        if (Wal) {
            TStmt mode(FDb, "PRAGMA journal_mode=WAL");
            if (sqlite3_step(*mode) != SQLITE_ROW) throw EZelSQLError(ErrorText());
            const unsigned char* now = sqlite3_column_text(*mode, 0);
            // SQLite may decline WAL and answer with the mode it kept, so the flag follows the
            // answer, not the request. ReadChangeMark works only when it is set.
            FWal = now && SameSqlName(reinterpret_cast<const char*>(now), "wal");
        }
        if (!Config().Debug.SqliteSynchronous) Exec("PRAGMA synchronous = OFF;");
    } catch (...) {
        CloseFile();
        throw;
    }
}

// Kept record data is forgotten and the standing queries are unprepared before the close, because
// they all depend on this connection. Calling it with no file open is harmless.
void TDMS::CloseFile() {
    if (FPluRecord) FPluRecord->ForgetKept();
    FWal = false;
    for (TSQLQuery* q : {&QExecSQL, &QCount, &Qry, &QPlu, &QPLUs}) q->Unprepare();
    // A statement still open would keep the file open: close_v2 lets it go with the last.
    if (FDb && sqlite3_close(FDb) != SQLITE_OK) sqlite3_close_v2(FDb);
    FDb = nullptr;
}

void TDMS::Connect() { OpenFile(FDatabaseName, true); }

// Copies the start of the WAL index header, so a caller can compare two marks without running a
// query. Returns false, leaving Mark untouched, when the header cannot be read.
bool TDMS::ReadChangeMark(TChangeMark& Mark) const {
    // A transaction of this connection, or a statement of it still stepping, reads its
    // own snapshot, not the file as the header tells it.
    if (!FDb || !FWal || sqlite3_txn_state(FDb, nullptr) != SQLITE_TXN_NONE) return false;
    sqlite3_file* file = nullptr;
    // Shared-memory methods exist only from version 2 of SQLite's file interface; calling xShmMap
    // on an older one would read past its table.
    if (sqlite3_file_control(FDb, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return false;
    // The connection's own map of the index's first page (never grown here): its two
    // copies of the header, which a commit writes one after the other.
    void volatile* page = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &page) != SQLITE_OK || !page) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    const volatile unsigned char* header = static_cast<const volatile unsigned char*>(page);
    // Copied byte by byte through a volatile pointer, since other processes may be writing to this
    // shared memory during the read.
    for (size_t i = 0; i < Mark.size(); ++i) Mark[i] = header[i];
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

void TDMS::Disconnect() { CloseFile(); }

// Why the open file cannot serve as the item cache ("" when it can).
std::string TDMS::CheckFile() {
    try {
        TStmt app(FDb, "PRAGMA application_id");
        if (sqlite3_step(*app) != SQLITE_ROW) return ErrorText();
        int id = sqlite3_column_int(*app, 0);
        // 0 is SQLite's value for a file that was never marked, including one that Connect has
        // just created, so it is accepted.
        if (id != 0 && id != kApplicationId) return "made by another program";
        TStmt check(FDb, "PRAGMA quick_check");
        if (sqlite3_step(*check) != SQLITE_ROW) return ErrorText();
        std::string verdict = reinterpret_cast<const char*>(sqlite3_column_text(*check, 0));
        // A sound file gives the single row "ok"; otherwise the first row already describes a
        // problem, and one is enough to reject the file.
        if (verdict != "ok") return verdict;
        // A missing table is fine, as a refresh creates it. An existing one must have the two
        // columns that replacing and dating rows depend on.
        if (TableExists(kItemTable)) {
            TStmt cols(FDb, "PRAGMA table_info(PLU_Item)");
            bool num = false, stamp = false;
            int rc;
            while ((rc = sqlite3_step(*cols)) == SQLITE_ROW) {
                std::string name = reinterpret_cast<const char*>(sqlite3_column_text(*cols, 1));
                num = num || SameSqlName(name, "PLU_NUM");
                stamp = stamp || SameSqlName(name, "LastUpdate");
            }
            if (rc != SQLITE_DONE) return ErrorText();
            if (!num || !stamp) return "its PLU_Item table is not an item cache";
        }
    } catch (const EZelSQLError& e) {
        return e.what();
    }
    return {};
}

void TDMS::SetAside(const std::string& Why) {
    CloseFile();
    std::string bad = FDatabaseName + ".bad";
    std::error_code ec;
    std::filesystem::rename(FDatabaseName, bad, ec);
    // If the file cannot be moved away it is deleted, as Connect below has to start on an empty
    // file.
    if (ec) RemoveFile(FDatabaseName);
    RemoveCompanions(FDatabaseName);
    BugTrack("Local item cache " + FDatabaseName + " cannot be used (" + Why + "); set aside as " + bad +
             " and rebuilt from the item table");
    Connect();
    Exec("PRAGMA application_id=" + std::to_string(kApplicationId));
}

void TDMS::ExecSQL(const std::string& Text) {
    try {
        Exec(Text);
    } catch (const EZelSQLError& e) {
        BugTrack("Error executing sql " + Text + " " + e.what());
        // Without a handler the error reaches the caller. With one, its answer decides: 1
        // terminates, 2 synchronises, and both then abort the current operation.
        if (!OnSqlFailed) throw;
        switch (OnSqlFailed("Local database request failed. Details have been saved to statusXXX.txt. Please "
                            "contact your administrator.",
                            "Sorry")) {
            case 1:
                if (PosGlobals && PosGlobals->OnTerminate) PosGlobals->Terminate();
                throw EAbort();
            case 2:
                if (OnSynchronise) OnSynchronise();
                throw EAbort();
            default: return;   // Ignore: carry on as if it had run
        }
    }
}

void TDMS::OpenQuery(TSQLQuery& Query, const std::string& Text) {
    // Each standing query serves one reader at a time, so callers must close it before it is
    // opened again, also when they fail half-way.
    ZelAssert(!Query.Active(), "Table unexpectedly open", "ZelDataSQL");
    Query.SetSQL(Text);
    try {
        Query.Open();
    } catch (const EZelSQLError& e) {
        // The flag makes the next TDMS constructor offer to delete the cache file.
        Config().Debug.SqliteError = true;
        throw EZelSQLError("SQL query failed: \"" + Text + "\". Error message: \"" + e.what() + "\".");
    }
}

int TDMS::CountRows(const std::string& TableOrQuery) {
    // A blank marks the text as a query, which is wrapped as a subquery; a single word is taken as
    // a table name.
    std::string sql = TableOrQuery.find(' ') != std::string::npos
                          ? "select count(*) as count from (" + TableOrQuery + ")"
                          : "select count(*) as count from " + TableOrQuery;
    OpenQuery(QCount, sql);
    int n = static_cast<int>(QCount.AsInteger(0));
    QCount.Close();
    return n;
}

bool TDMS::TableExists(const std::string& Name) {
    TStmt st(FDb, "select count(*) from sqlite_master where type='table' and lower(name)=lower(:name)");
    sqlite3_bind_text(*st, st.Param("name"), Name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(*st) != SQLITE_ROW) throw EZelSQLError(ErrorText());
    return sqlite3_column_int(*st, 0) > 0;
}

// --- Schema upkeep --------------------------------------------------------------------------

void TDMS::EnsureColumn(const std::string& Table, const std::string& Definition) {
    // Calls for one table gather their differences; the first call for another table applies what
    // is still pending before starting over. The last table needs an explicit ApplyTableChanges.
    if (!SameSqlName(Table, SchemaTable)) {
        if (!SchemaTable.empty()) ApplyTableChanges();
        SchemaTable = Table;
        KeptColumns.clear();
        ChangedColumns.clear();
        NewColumns.clear();
        SchemaNewTable = false;
        if (TableExists(Table)) {
            TStmt st(FDb, "select sql from sqlite_master where type='table' and lower(name)=lower(:name)");
            sqlite3_bind_text(*st, st.Param("name"), Table.c_str(), -1, SQLITE_TRANSIENT);
            std::string sql;
            if (sqlite3_step(*st) == SQLITE_ROW) sql = reinterpret_cast<const char*>(sqlite3_column_text(*st, 0));
            std::vector<std::string> lines;
            size_t start = 0;
            for (size_t lf; (lf = sql.find('\n', start)) != std::string::npos; start = lf + 1)
                lines.push_back(sql.substr(start, lf - start));
            lines.push_back(sql.substr(start));
            // Relies on the layout ApplyTableChanges writes: the first line opens the CREATE, each
            // further line holds one column and the last is the closing bracket. Changing that
            // layout means changing this loop too.
            for (size_t i = 1; i + 1 < lines.size(); ++i) {
                std::string line = lines[i];
                while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ','))
                    line.pop_back();
                size_t blank = line.find(' ');
                // The first blank separates name and definition, so "Caption varchar(40)" becomes
                // "Caption=varchar(40)". The definition passed in gets the same treatment below,
                // which makes the two comparable.
                if (blank != std::string::npos) line[blank] = '=';
                if (!line.empty()) KeptColumns.push_back(line);
            }
        } else {
            SchemaNewTable = true;
        }
    }
    std::string entry = Definition;
    size_t blank = entry.find(' ');
    if (blank != std::string::npos) entry[blank] = '=';
    std::string name = NameOfEntry(entry);
    auto kept = std::find_if(KeptColumns.begin(), KeptColumns.end(),
                             [&](const std::string& k) { return SameSqlName(NameOfEntry(k), name); });
    if (kept == KeptColumns.end()) {
        NewColumns.push_back(entry);
    } else if (*kept != entry) {
        KeptColumns.erase(kept);
        ChangedColumns.push_back(entry);
    }
}

void TDMS::ApplyTableChanges() {
    if (SchemaTable.empty()) return;
    // The pending state is copied and cleared before any SQL runs. After a failure, the next
    // EnsureColumn reads the real table again instead of relying on stale lists.
    const std::string table = SchemaTable;
    const bool isNew = SchemaNewTable;
    std::vector<std::string> kept = KeptColumns, changed = ChangedColumns, added = NewColumns;
    SchemaTable.clear();
    SchemaNewTable = false;
    if (added.empty() && changed.empty()) return;

    // Changed columns move behind the kept ones and new ones come last, so code must not rely on
    // fixed column positions.
    std::vector<std::string> all = kept;
    all.insert(all.end(), changed.begin(), changed.end());
    all.insert(all.end(), added.begin(), added.end());
    std::string create = "CREATE TABLE " + table + " ( \r\n";
    for (size_t i = 0; i < all.size(); ++i) {
        std::string col = all[i];
        col[col.find('=')] = ' ';
        create += col + (i + 1 < all.size() ? "," : "") + "\r\n";
    }
    create += ")";
    if (isNew) {
        Exec(create);
        return;
    }
    std::string cols;
    // New columns are left out of the copy, so existing rows get their defaults from the new
    // table.
    for (const auto* list : {&kept, &changed})
        for (const auto& e : *list) cols += (cols.empty() ? "" : ", ") + NameOfEntry(e);
    // A savepoint nests inside the transaction Refresh already holds, where a second BEGIN would
    // fail, and it works on its own too.
    Exec("SAVEPOINT schema_change");
    try {
        // A backup table left from earlier would make the CREATE below fail.
        if (TableExists(table + "_BAK")) Exec("DROP TABLE " + table + "_BAK");
        Exec("CREATE TABLE " + table + "_BAK AS SELECT * FROM " + table);
        Exec("DROP TABLE " + table);
        Exec(create);
        Exec("INSERT INTO " + table + "(" + cols + ") SELECT " + cols + " FROM " + table + "_BAK");
        Exec("DROP TABLE " + table + "_BAK");
        Exec("RELEASE schema_change");
    } catch (...) {
        // Rolling back to a savepoint leaves it on the stack, so it is released as well. This uses
        // sqlite3_exec directly, so that a failure here cannot replace the original exception.
        sqlite3_exec(FDb, "ROLLBACK TO schema_change; RELEASE schema_change", nullptr, nullptr, nullptr);
        throw;
    }
}

void TDMS::EnsurePluSchema() {
    for (const char* d : PluSchemaList) EnsureColumn(kItemTable, d);
}

// --- Refresh --------------------------------------------------------------------------------

void TDMS::OpenItemTable(TDbfTable& Table) {
    Table.SetTableName(ItemTablePath());
    // Both settings are made before the table is opened; the item table is only read, never
    // written.
    Table.SetTranslateASCII(true);
    Table.SetReadOnly(true);
    Table.Open();
}

// Even an incremental request ends in a full rebuild when the cache holds no usable date. The
// rebuild starts empty, so CheckDeleted matters only to UpdateCache.
void TDMS::Refresh(bool Incremental, bool CheckDeleted) {
    TProgressScope progress;
    if (Incremental) {
        // IMMEDIATE takes the write lock at once, so a busy database shows up here and not
        // half-way through the schema change.
        Exec("BEGIN IMMEDIATE");
        TDateTime newest;
        try {
            EnsurePluSchema();
            ApplyTableChanges();
            // Comes after the schema change because dropping and recreating the table also drops
            // its indexes.
            Exec("create index if not exists plu_stockcode on PLU_Item(StockCode)");
            Progress("Rememeber last update time");
            {
                // On an empty table max gives one row holding null, and newest keeps its empty
                // value. The block finalizes the SELECT before the COMMIT.
                TStmt st(FDb, "select max(lastupdate) from plu_item");
                if (sqlite3_step(*st) == SQLITE_ROW && sqlite3_column_type(*st, 0) != SQLITE_NULL)
                    newest = SqlTextToDateTime(reinterpret_cast<const char*>(sqlite3_column_text(*st, 0)));
            }
            Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        if (newest.Value > 0) return UpdateCache(newest, CheckDeleted);
    }
    RebuildCache();
}

// A new file beside the cache, put in place by renaming once it is complete.
void TDMS::RebuildCache() {
    TDbfTable items;
    OpenItemTable(items);   // before anything is touched: a missing table keeps the cache
    items.SetReadAhead(true);   // a snapshot: the next refresh sees later changes by their stamps
    const std::string store = StoreNumber();
    const std::string fresh = FDatabaseName + ".new";
    // The new file takes over FDb while it is filled, so the old cache is closed first. Its file
    // stays in place until the final rename.
    Disconnect();
    RemoveFile(fresh);
    RemoveCompanions(fresh);
    try {
        // No WAL here: the rename moves only the one file, and rows still in a separate log would
        // not go with it.
        OpenFile(fresh, false);
        Exec("PRAGMA journal_mode=OFF");   // a half-made file is thrown away, never rolled back
        Exec("PRAGMA synchronous=OFF");
        Exec("PRAGMA application_id=" + std::to_string(kApplicationId));
        Exec("BEGIN");
        EnsurePluSchema();
        ApplyTableChanges();
        Progress("Opening server DB");
        const uint32_t count = items.RecordCount();
        {
        TPluRowWriter writer(FDb, items, store);
        std::unordered_set<std::string> loaded;
        // Room for all records up front avoids rehashing during the load.
        loaded.reserve(count);
        const int status = items.FieldIndex("PSTATUS");
        Progress("Loading data...");
        uint32_t rows = 0;
        int processed = 0, skipped = 0;
        for (items.First(); !items.Eof(); items.Next()) {
            ++rows;
            // Component records ("#") share their item's number and are not items.
            bool component = status >= 0 && items.Fields(status).RawText().substr(0, 1) == "#";
            if (!component) {
                std::string pluNum = writer.PluNum();
                // The first record with a number wins; later ones are counted as skipped. The set
                // starts empty, just as the new table does, so no lookup in SQLite is needed.
                if (loaded.insert(pluNum).second) {
                    writer.Write(pluNum);
                    ++processed;
                    if (OnRefreshRow) OnRefreshRow(processed);
                } else {
                    ++skipped;
                }
            }
            // Shown for every tenth record only, to keep the display from slowing the load.
            if (rows % 10 == 0 && PosGlobals) {
                char text[128];
                std::snprintf(text, sizeof text, "Total: %u. Processed: %d. Skipped: %d.", count, processed, skipped);
                Progress(text);
                SetProgressPosition(rows, count);
            }
        }
        }
        items.Close();
        Exec("create index if not exists plu_stockcode on PLU_Item(StockCode)");
        Exec("COMMIT");
        // Synchronous writing was switched off for the load, so when durability is configured the
        // file is flushed once here, before it can replace the cache.
        if (Config().Debug.SqliteSynchronous) {
            int fd = ::open(fresh.c_str(), O_RDONLY);
            if (fd >= 0) {
                ::fsync(fd);
                ::close(fd);
            }
        }
        CloseFile();
        // The old side files go before the rename, so that SQLite cannot apply an old log to the
        // new file.
        RemoveCompanions(FDatabaseName);
        std::filesystem::rename(fresh, FDatabaseName);
    } catch (...) {
        CloseFile();
        RemoveFile(fresh);
        // The old cache is normally still there and is opened again. A failure to do so is
        // swallowed, so the caller sees the error that stopped the rebuild.
        try {
            Connect();
        } catch (...) {
        }
        throw;
    }
    Connect();
}

// Replaces changed rows in one transaction, so the cache shows either the state before the update
// or the one after it. The table is opened and its fields checked before the write lock is taken.
void TDMS::UpdateCache(TDateTime Newest, bool CheckDeleted) {
    const int64_t stamp = DateTimeToChangeStamp(Newest);
    TDbfTable items;
    OpenItemTable(items);
    const int change = items.FieldIndex("LASTCHANGE");
    const int status = items.FieldIndex("PSTATUS");
    if (change < 0) throw EZelSQLError("The item table has no field LASTCHANGE");
    // Uses >= and not >, because further items may have changed within the same second as the
    // newest cached one. Records with exactly that stamp are therefore written again each time,
    // which does no harm.
    items.SetFilter([change, stamp](const TDbfRecord& r) { return Val(r.RawField(change)) >= stamp; });
    items.SetFiltered(true);
    const std::string store = StoreNumber();
    Exec("BEGIN IMMEDIATE");
    try {
        Progress("Opening server DB");
        TPluRowWriter writer(FDb, items, store);
        TStmt remove(FDb, "delete from PLU_Item where PLU_NUM = :plu_num");
        const int removeParam = remove.Param("plu_num");
        const uint32_t count = items.RecordCount();
        Progress("Scanning server DB");
        int done = 0;
        for (items.First(); !items.Eof(); items.Next()) {
            std::string stampText(Trim(items.Fields(change).AsString()));
            // The filter compares only the number, so a stamp of the wrong length can get this
            // far. It stops the update, and the rollback restores the earlier rows.
            if (stampText.size() != 13) throw EAssertionFailed("TDMS.Refresh - length(DM.tPLU_['LASTCHANGE']) = 13");
            if (status >= 0 && items.Fields(status).RawText().substr(0, 1) == "#") continue;
            std::string pluNum = writer.PluNum();
            sqlite3_bind_text(*remove, removeParam, pluNum.data(), static_cast<int>(pluNum.size()), SQLITE_TRANSIENT);
            // Delete and insert together serve both new and changed items; for a new number the
            // delete simply finds nothing.
            remove.Run(FDb);
            writer.Write(pluNum);
            ++done;
            if (OnRefreshRow) OnRefreshRow(done);
            // Follows the position in the DBF table and not the number of rows written, since the
            // filter may pass over long stretches.
            SetProgressPosition(items.RecNo(), count);
        }
        // The filter must be off before the deletion check, or each item that has not changed
        // lately would look deleted.
        items.SetFiltered(false);
        if (CheckDeleted) RemoveDeletedItems(items);
        items.Close();
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TDMS::RemoveDeletedItems(TDbfTable& Items) {
    // Both sides trimmed, upper-cased and padded on the right, so numbers that differ
    // only in case or blanks count as the same item.
    auto key = [](std::string_view s) {
        std::string k(Trim(s));
        for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (k.size() < 16) k.append(16 - k.size(), ' ');
        return k;
    };
    Progress("Checking deleted PLUs: step 1/2");
    std::set<std::string> numbers;
    const int field = Items.FieldIndex("PLU_NUM");
    // Goes through the whole unfiltered table; the caller's position in it is lost.
    for (Items.First(); !Items.Eof(); Items.Next()) numbers.insert(key(Items.Fields(field).AsString()));
    Progress("Checking deleted PLUs: step 2/2");
    std::vector<std::string> gone;
    {
        TStmt all(FDb, "select PLU_NUM from PLU_Item");
        // Numbers are gathered first and deleted afterwards, so no row is removed from a table
        // that is still being read.
        while (sqlite3_step(*all) == SQLITE_ROW) {
            const char* t = reinterpret_cast<const char*>(sqlite3_column_text(*all, 0));
            std::string stored(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(*all, 0)));
            // The stored text is kept, not the key, because the DELETE compares exactly. A row
            // added by AddQuickPLU goes too when the item table has no such number.
            if (!numbers.count(key(stored))) gone.push_back(stored);
        }
    }
    TStmt remove(FDb, "delete from PLU_Item where PLU_NUM = :plu_num");
    for (const auto& n : gone) {
        sqlite3_bind_text(*remove, remove.Param("plu_num"), n.data(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
        remove.Run(FDb);
    }
}

// The handler runs before the local insert, so an exception from it leaves the cache unchanged.
// The number also serves as the caption.
void TDMS::AddQuickPLU(const std::string& PluNum, Currency Price1) {
    if (OnAddQuickPLU) OnAddQuickPLU(PluNum, Price1);
    std::string pluNum = PadPluNum(PluNum);
    // Undated: a local addition must not move the mark the next incremental refresh
    // starts from.
    TStmt add(FDb, "INSERT INTO PLU_Item(LastUpdate, PLU_NUM, Caption, Price1, Store) "
                   "VALUES(:LastUpdate, :PLU_NUM, :Caption, :Price1, :Store)");
    std::string when = SqlDateTimeText(TDateTime()), store = StoreNumber();
    sqlite3_bind_text(*add, add.Param("LastUpdate"), when.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(*add, add.Param("PLU_NUM"), pluNum.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(*add, add.Param("Caption"), pluNum.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(*add, add.Param("Price1"), Price1.ToDouble());
    sqlite3_bind_text(*add, add.Param("Store"), store.c_str(), -1, SQLITE_TRANSIENT);
    add.Run(FDb);
}

// Each item becomes one line of 13 fields: "27", the 11 selected columns in order, and the store
// id. The values come from AsText, so they have the display form of their column kind.
void TDMS::GetItemExportLines(std::vector<std::string>& List) {
    List.clear();
    // The importers split fields at commas and records at line ends, and know no quoting.
    auto plain = [this](std::string value) {
        const std::string before = value;
        if (zeldata::BlankExportSeparators(value))
            BugTrack("Item export value with a comma or line break written with a blank: " + before);
        return value;
    };
    const std::string storeId = plain(zeldata::TrimText(OnGetExportStoreId ? OnGetExportStoreId() : std::string()));
    OpenQuery(Qry, "select Caption, PLU_NUM, Price1, Price2, Price3, Price4, Price5, Price6, GroupID, DeptID, Cost "
                   "from PLU_Item");
    try {
        for (; !Qry.Eof(); Qry.Next()) {
            std::string line = "27";
            // The 11 must match the number of columns in the SELECT above.
            for (int i = 0; i < 11; ++i) line.append(",").append(plain(Qry.AsText(i)));
            List.push_back(line.append(",").append(storeId));
        }
    } catch (...) {
        // Closed on failure too, since OpenQuery asserts that Qry is not active and the next user
        // of it would fail.
        Qry.Close();
        throw;
    }
    Qry.Close();
}
