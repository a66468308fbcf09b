#pragma once
// TDMS (one instance, DMS): the local item cache. Each terminal keeps the items of the
// shared DBF item table PLU__<store> in an SQLite database, "Client.SQD" in the terminal
// folder, table PLU_Item, because selling looks an item up on every key press and the
// DBF table lives on a network share. The module opens the database, keeps its schema,
// refreshes it from the DBF table (in full or by change stamp), serves every item look-up
// through PluRecord and runs the SQL of the rest of the program. Main thread only.
//
// One connection. A refresh is one transaction, so a look-up never sees half of one: an
// incremental refresh writes the live file (WAL journal); a full refresh builds a new
// file beside it and puts it in place by renaming, so a process killed at any point
// leaves the old items or the new ones. A damaged or foreign "Client.SQD" found at start
// is set aside as "Client.SQD.bad" and rebuilt from the DBF table.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bpl/data/ZelSQL_PLU.h"
#include "common/Currency.h"
#include "common/DateTime.h"

struct sqlite3;
struct sqlite3_stmt;
class TDMS;
class TDbfTable;

// A query of the module: one SQL text with named parameters (":name"), prepared once and
// reused until the text changes.
class TSQLQuery {
public:
    explicit TSQLQuery(TDMS& Owner, std::string Sql = {});
    ~TSQLQuery();
    TSQLQuery(const TSQLQuery&) = delete;
    TSQLQuery& operator=(const TSQLQuery&) = delete;

    void SetSQL(std::string Sql);
    const std::string& SQL() const { return FSql; }

    // Binds a parameter by name (without the colon); EZelSQLError when the text has none.
    void ParamByName(const std::string& Name, const std::string& Value);
    void ParamByName(const std::string& Name, int64_t Value);
    void ParamByName(const std::string& Name, double Value);
    void ParamNull(const std::string& Name);

    // Runs the statement and stands on its first row (Eof when there is none).
    void Open();
    void Next();
    bool Eof() const { return FEof; }
    bool Active() const { return FActive; }
    void Close();
    // Runs a statement that returns no rows.
    void ExecSQL();

    int FieldCount() const;
    std::string FieldName(int i) const;
    int FieldIndex(const std::string& Name) const;   // -1 when missing
    bool IsNull(int i) const;
    // The value as text, read back the way the column is declared: dates "dd/mm/yyyy",
    // date-times "dd/mm/yyyy hh:nn:ss", booleans "True"/"False", the rest as stored.
    std::string AsText(int i) const;
    std::string FieldText(const std::string& Name) const;
    int64_t AsInteger(int i) const;
    // The current row into Into: names (kept when they match already), texts copied and
    // numbers kept as numbers until asked for.
    void ReadRow(TSQL_Internal_Data& Into) const;

    // Frees the statement (the connection closes).
    void Unprepare();

private:
    void Prepare();
    int ParamIndex(const std::string& Name);
    void Step();
    void Fail(int rc, const char* what);
    void TextOf(int i, std::string& out) const;

    TDMS& FOwner;
    std::string FSql;
    sqlite3_stmt* FStmt = nullptr;
    bool FActive = false, FEof = true;
    mutable std::vector<TSqlColumnKind> FKinds;   // by result column, made on first read
    mutable int FKindsPrepared = 0;               // the statement's re-prepares they were made at
    void MakeKinds() const;
};

class TDMS {
public:
    // DMSCreate: the rewrite question after an earlier failure, the connection (a damaged
    // or foreign file is set aside and rebuilt), rows with a bad item number removed.
    TDMS();
    // DMSDestroy.
    ~TDMS();
    TDMS(const TDMS&) = delete;
    TDMS& operator=(const TDMS&) = delete;

    static constexpr const char* kFileName = "Client.SQD";

    // --- What the module asks of its neighbours. Unassigned members use the defaults.
    // The full path of the DBF item table; default: the data folder's "PLU__" + store.
    std::function<std::string()> OnGetItemTable;
    // The store number (TStore.GetStoreNumber); default: none.
    std::function<std::string()> OnGetStoreNumber;
    // The bug-tracker log; default: the hub's.
    std::function<void(const std::string& Text)> OnBugTrack;
    // A failed statement of ExecSQL: 1 Exit program, 2 Synchronize data, 3 Ignore.
    // Unassigned: the failure is raised as EZelSQLError.
    std::function<int(const std::string& Text, const std::string& Caption)> OnSqlFailed;
    // Asks the sales screen for a full refresh (its user message with parameter 1).
    std::function<void()> OnSynchronise;
    // TDM.AddQuickPLU: the item added to the DBF item table.
    std::function<void(const std::string& PluNum, Currency Price1)> OnAddQuickPLU;
    // The terminal setting VidevOR:StoreId for the export lines.
    std::function<std::string()> OnGetExportStoreId;
    // Called after each item a refresh wrote, inside its transaction (tests stop a
    // refresh half-way with it).
    std::function<void(int Done)> OnRefreshRow;

    // --- The database.
    const std::string& DatabaseName() const { return FDatabaseName; }
    sqlite3* PosDB() const { return FDb; }
    bool Connected() const { return FDb != nullptr; }
    // Every commit to the cache file, by this connection or another program's, rewrites
    // the header of its WAL index: while the mark read here is unchanged, no row read
    // since has changed (SQLite's own page cache is kept on the same test). False when
    // it cannot be read (no WAL index), or while this connection has a transaction open
    // (its own, or a statement still stepping), which reads another snapshot.
    using TChangeMark = std::array<unsigned char, 96>;
    bool ReadChangeMark(TChangeMark& Mark) const;
    void Connect();
    void Disconnect();

    TSQLQuery QExecSQL, QCount, Qry, QPlu, QPLUs;
    TSQL_PLU& PluRecord() { return *FPluRecord; }

    // Runs one statement; a failure goes to the bug log and to OnSqlFailed.
    void ExecSQL(const std::string& Text);
    // Opens Query on Text; a failure sets Debug.SqliteError and raises EZelSQLError.
    void OpenQuery(TSQLQuery& Query, const std::string& Text);
    int CountRows(const std::string& TableOrQuery);
    bool TableExists(const std::string& Name);

    // --- Schema upkeep, one column at a time (entries "name=definition").
    void EnsureColumn(const std::string& Table, const std::string& Definition);
    void ApplyTableChanges();
    void EnsurePluSchema();
    std::string SchemaTable;
    std::vector<std::string> KeptColumns, ChangedColumns, NewColumns;
    bool SchemaNewTable = false;

    // --- Refresh and the rest.
    void Refresh(bool Incremental, bool CheckDeleted);
    void AddQuickPLU(const std::string& PluNum, Currency Price1);
    void GetItemExportLines(std::vector<std::string>& List);

    std::string ItemTablePath();
    std::string StoreNumber();
    void BugTrack(const std::string& Text);

private:
    friend class TSQLQuery;
    void OpenFile(const std::string& Path, bool Wal);
    void CloseFile();
    std::string CheckFile();
    void SetAside(const std::string& Why);
    void Exec(const std::string& Sql);   // raises EZelSQLError
    std::string ErrorText() const;
    void RebuildCache();
    void UpdateCache(TDateTime Newest, bool CheckDeleted);
    void RemoveDeletedItems(TDbfTable& Items);
    void OpenItemTable(TDbfTable& Table);
    void Progress(const std::string& Text);

    std::string FDatabaseName;
    sqlite3* FDb = nullptr;
    bool FWal = false;   // the open file is in WAL mode
    std::unique_ptr<TSQL_PLU> FPluRecord;
};

// The item cache of the program; null until start-up makes it.
extern TDMS* DMS;

// LASTCHANGE (yyyymmdd * 100000 + seconds of the day) as a date-time; 0 when it is no
// valid stamp.
TDateTime ChangeStampToDateTime(int64_t Stamp);
// A date-time as a change stamp (seconds rounded).
int64_t DateTimeToChangeStamp(TDateTime When);
// "yyyy-mm-dd hh:nn:ss.000", the stored form of LastUpdate, and back (0 when unreadable).
std::string SqlDateTimeText(TDateTime When);
TDateTime SqlTextToDateTime(const std::string& Text);
