#pragma once
// The dataset of the xBase engine: one dBASE III+ table (.dbf) with its memo file
// (.dbt), Clipper-compatible locks, OEM translation, hidden deleted records, filters and
// the index seam of DbfIndex.h. No Qt.
//
// TDbfRecord: a read-only view of one record image (the bytes as stored). Filters,
//   indexes and expressions read fields through it. Valid while the bytes it views live.
//
// TDbfField: a field of the open table; reads and writes the current record buffer.
//   Getters convert like the old components: AsString (C right-trimmed; N/F the number's
//   shortest text, "" when blank; D "dd/mm/yyyy"; L "True"/"False"; M the memo),
//   AsCurrency, AsInteger, AsFloat, AsDateTime, AsBoolean, IsNull. Setters need the
//   dataset in Edit or Insert state; C text is cut to the width; a number too wide for
//   its N/F field raises EOverflow (nothing is stored).
//
// TDbfTable: open by folder or alias (DatabaseName, see DbfAliases.h) and TableName
//   (".DBF" added when it has no extension; resolved without regard to case).
//   Shared by default: the record count comes from the file size, appends take the
//   header lock and rewrite the header; Edit and Delete take the record lock (10 tries,
//   50 ms apart) unless it is held already and release it after Post/Cancel.
//   Navigation: First/Next/Prior/Last/GoTo/Eof/Bof, in the active index's order when one
//   is set; deleted records are skipped unless ShowDeleted; the filter predicate skips
//   records while Filtered. Append/Edit/Post/Cancel/Delete/Recall write whole records
//   at Post, memos first. BeforePost/BeforeDelete may throw EAbort: nothing is written.
//   An index that fails after the record was written does not undo it: the dataset
//   leaves Insert/Edit and an EDbfError says the record was saved and asks for a reindex.
//   No automatic flush: Flush() syncs the files. Pack and Zap need exclusive use.
//   A forward scan in physical order reads 64 KB blocks ahead when nobody else can change
//   the records (exclusive, or under the table lock), or when SetReadAhead asked for it;
//   a write, lock, append or new scan through the handle drops the block, and so does a
//   change of the record count another station made.
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DbfErrors.h"
#include "DbfIndex.h"
#include "DbfValue.h"
#include "DbtMemo.h"

class TDbfTable;

class TDbfRecord {
public:
    TDbfRecord(const TDbfTable& table, uint32_t recNo, std::string_view bytes)
        : FTable(&table), FRecNo(recNo), FBytes(bytes) {}

    const TDbfTable& Table() const { return *FTable; }
    uint32_t RecNo() const { return FRecNo; }
    bool Deleted() const { return !FBytes.empty() && FBytes[0] == '*'; }
    std::string_view Bytes() const { return FBytes; }

    // The stored bytes of field i (no translation, padding kept).
    std::string_view RawField(int i) const;
    bool IsNull(int i) const;
    std::string AsString(int i) const;      // see TDbfField::AsString
    Currency AsCurrency(int i) const;
    int64_t AsInteger(int i) const;
    double AsFloat(int i) const;
    TDateTime AsDateTime(int i) const;
    bool AsBoolean(int i) const;

private:
    const TDbfTable* FTable;
    uint32_t FRecNo;
    std::string_view FBytes;
};

class TDbfField {
public:
    TDbfField(TDbfTable& table, int index) : FTable(&table), FIndex(index) {}

    const TDbfFieldDef& Def() const;
    const std::string& FieldName() const { return Def().Name; }
    char DataType() const { return Def().Type; }
    int Size() const { return Def().Width; }
    int Decimals() const { return Def().Decimals; }
    int Index() const { return FIndex; }

    std::string AsString() const;
    Currency AsCurrency() const;
    int64_t AsInteger() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    bool IsNull() const;
    std::string_view RawText() const;   // the stored bytes of the current record

    void SetAsString(std::string_view text);   // N/F parse the text, D "dd/mm/yyyy" or "yyyymmdd"
    void SetAsCurrency(Currency v);
    void SetAsInteger(int64_t v);
    void SetAsFloat(double v);
    void SetAsDateTime(TDateTime v);           // an empty TDateTime writes a blank date
    void SetAsBoolean(bool v);
    void Clear();                              // blanks: null
    // A memo (or any field) from a byte buffer.
    void LoadFromBuffer(const void* data, size_t length) { SetAsString(std::string_view(static_cast<const char*>(data), length)); }

private:
    TDbfTable* FTable;
    int FIndex;
};

enum class TDataSetState { Inactive, Browse, Edit, Insert };

struct TLocateOptions {
    bool CaseInsensitive = false;
    bool PartialKey = false;
};

class TDbfTable {
public:
    using TEvent = std::function<void(TDbfTable&)>;
    using TFilter = std::function<bool(const TDbfRecord&)>;
    static constexpr int MaxIndexes = 8;
    static constexpr int RecordLockTries = 10;
    static constexpr int RecordLockDelayMs = 50;

    TDbfTable();
    ~TDbfTable();
    TDbfTable(const TDbfTable&) = delete;
    TDbfTable& operator=(const TDbfTable&) = delete;

    // --- Where and how -------------------------------------------------------------
    void SetDatabaseName(std::string folderOrAlias);
    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetTableName(std::string name);
    const std::string& TableName() const { return FTableName; }
    void SetExclusive(bool on);
    bool Exclusive() const { return FExclusive; }
    void SetReadOnly(bool on);
    bool ReadOnly() const { return FReadOnly; }
    // Character fields (and memos) stored in code page 437, shown as Windows-1252.
    void SetTranslateASCII(bool on) { FTranslate = on; }
    bool TranslateASCII() const { return FTranslate; }
    void SetShowDeleted(bool on) { FShowDeleted = on; }
    // A shared scan reads ahead as well: another station's change to a record in a block
    // already read is not seen by this scan (for snapshot readers such as the item cache).
    void SetReadAhead(bool on) {
        FReadAheadShared = on;
        DropAhead();
    }
    bool ShowDeleted() const { return FShowDeleted; }
    // Exclusive only (a work table the run owns): appended records are gathered and written
    // in one write of up to 64 KB; reads see them, and a change of a record, Flush, Close
    // and switching this off write them first. The file ends byte for byte as one at a time.
    void SetAppendInBlocks(bool on);
    bool AppendInBlocks() const { return FAppendInBlocks; }
    // Under the table lock (a run of many changes, as an import's): a changed record is kept
    // instead of written, reads see it, and WriteHeldRecords writes all kept in record
    // order, neighbours in one write. Turning it off, Unlock, Flush, Close and a delete
    // flag's write write them first. The file ends as with the records written one by one.
    void SetHoldWrites(bool on);
    bool HoldWrites() const { return FHoldWrites; }
    // Writes the kept records; when a write fails the rest are dropped too (EDbfError).
    void WriteHeldRecords();
    // The full path of the .dbf file for the current names (alias resolved).
    std::string FullPath() const;

    // --- Creating, opening, closing -----------------------------------------------
    // A new empty table (and .dbt when a field is M) at path; an existing file is replaced.
    static void CreateTable(const std::string& path, const std::vector<TDbfFieldDef>& fields);
    void CreateTable(const std::vector<TDbfFieldDef>& fields) { CreateTable(FullPath(), fields); }
    void Open();
    void Close();
    bool Active() const { return FFd >= 0; }
    TDataSetState State() const { return FState; }

    // --- Fields -------------------------------------------------------------------
    int FieldCount() const { return static_cast<int>(FDefs.size()); }
    const std::vector<TDbfFieldDef>& FieldDefs() const { return FDefs; }
    TDbfField& Fields(int i);
    TDbfField& FieldByName(std::string_view name);   // EDatabaseError when missing
    TDbfField* FindField(std::string_view name);
    int FieldIndex(std::string_view name) const;      // -1 when missing
    // The current record buffer as a record view (RecNo 0 while appending).
    TDbfRecord CurrentRecord() const;

    // --- Navigation ---------------------------------------------------------------
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return FEof; }
    // Whether the cursor stands on a record. Not !Eof(): Last, a Next past the last record
    // and deleting the last one leave Eof set on the last record.
    bool OnRecord() const { return FFd >= 0 && FRecNo != 0; }
    bool Bof() const { return FBof; }
    // Goes to a physical record, visible or not; EDatabaseError past the end.
    void GoTo(uint32_t recNo);
    // The same for a record the active index already stands on, whose bytes were just
    // read (a key search): neither the record nor the index is looked up again.
    void GoToRead(uint32_t recNo, std::string& bytes);
    uint32_t RecNo() const { return FRecNo; }
    // Records in the file, deleted ones included (read from the file size when shared).
    uint32_t RecordCount();
    // Records visible now: not deleted (unless ShowDeleted) and accepted by the filter.
    uint32_t ExactCount();
    bool IsEmpty();
    // Searches from the first record in the current order for a record whose fields'
    // AsString equal the values (trailing blanks ignored). Stays put when none matches.
    bool Locate(const std::vector<std::string>& fieldNames, const std::vector<std::string>& values,
                TLocateOptions options = {});
    // Leaves the cursor on no record (Eof and Bof), as a search that found none does.
    void GoNowhere();
    // Re-reads the current record from the file; EDbfRecordGone when it is no longer there.
    void Refresh();

    // --- Changing -----------------------------------------------------------------
    void Append();
    void Insert() { Append(); }   // DBF records are always added at the end
    void Edit();
    void Post();
    void Cancel();
    void Delete();   // marks the current record deleted and moves to the next visible one
    void Recall();   // clears the delete mark of the current record
    bool Deleted() const;
    bool Modified() const { return FModified; }
    void Pack();     // exclusive: removes deleted records, compacts memos, rebuilds indexes
    void Zap();      // exclusive: removes every record
    void Flush();    // writes the header and syncs the table, memo and index files
    // Every open index holds record recNo (entries an interrupted append never made are
    // added); the number of entries added.
    int EnsureIndexed(uint32_t recNo);
    // The header counts every whole record of the file (an append a crash cut between its
    // record and its count is counted), written under the header lock.
    void EnsureCounted();
    // Rebuilds the open indexes whose change of several pages was cut short (callers hold
    // the table lock); how many.
    int RebuildDirtyIndexes();

    // --- Locks (Clipper protocol; no-ops when exclusive) ------------------------------
    bool TryRLock();                     // the current record, one attempt
    bool RLock();                        // 10 tries, 50 ms apart
    bool RLock(uint32_t recNo, int tries = RecordLockTries, int delayMs = RecordLockDelayMs);
    bool IsRecordLocked(uint32_t recNo) const;
    void RUnlock(uint32_t recNo);
    bool TryFLock();
    void FLock();                        // waits until granted
    bool FLockWithin(int64_t timeoutMs); // waits at most timeoutMs
    bool IsTableLocked() const { return FTableLocked; }
    void Unlock();                       // every record lock and the table lock

    // --- Indexes and filter ---------------------------------------------------------
    // The table owns its indexes; at most MaxIndexes.
    TDbfIndex& AddIndex(std::unique_ptr<TDbfIndex> index);
    void CloseIndexes();
    void RemoveIndex(int i);   // closes one index (the active one: physical order)
    int IndexCount() const { return static_cast<int>(FIndexes.size()); }
    TDbfIndex& Index(int i) { return *FIndexes.at(static_cast<size_t>(i)); }
    // -1 for physical order. Keeps the current record.
    void SetActiveIndex(int i);
    int ActiveIndexNo() const { return FActive; }
    TDbfIndex* ActiveIndex() { return FActive < 0 ? nullptr : FIndexes[static_cast<size_t>(FActive)].get(); }
    void SetFilter(TFilter filter);
    const TFilter& Filter() const { return FFilter; }
    void SetFiltered(bool on);
    // The filter set and switched on (or off) with the cursor left where it is: for a caller
    // that already knows which records pass and places the cursor itself.
    void SetFilterInPlace(TFilter filter, bool on) {
        FFilter = std::move(filter);
        FFiltered = on;
    }
    bool Filtered() const { return FFiltered; }
    // Whether a record would be shown (delete flag and filter).
    bool Accepts(const TDbfRecord& rec) const;

    // --- Events -----------------------------------------------------------------------
    TEvent AfterOpen, BeforeClose, AfterClose;
    TEvent OnNewRecord, AfterInsert, BeforeEdit, AfterEdit;
    TEvent BeforePost, AfterPost, AfterCancel;
    // An append's record number, told under the header lock before anything is written
    // (a journal notes it there); a throw leaves the table as it was.
    std::function<void(uint32_t RecNo)> BeforeAppendAt;
    TEvent BeforeDelete, AfterDelete;
    TEvent BeforeScroll, AfterScroll;

    // --- For the engine's other parts (indexes, memo readers) -------------------------
    const std::string& FileName() const { return FFileName; }
    uint16_t HeaderLength() const { return FHeaderLength; }
    uint16_t RecordLength() const { return FRecordLength; }
    // Reads a physical record image; false past the end of the file.
    bool ReadRecord(uint32_t recNo, std::string& bytes) const;
    // Up to count records from `first` in one read (a scan of the file); the number of
    // whole records read, fewer only at the end of the file.
    uint32_t ReadRecords(uint32_t first, uint32_t count, std::string& block) const;
    // Records per block of such a scan.
    uint32_t RecordsPerBlock() const { return std::max<uint32_t>(1, 65536u / FRecordLength); }
    // The memo a field's pointer names; errors name the record and field when given.
    std::string ReadMemo(std::string_view pointer, uint32_t recNo = 0, std::string_view field = {}) const;
    bool HasMemoFile() const { return FMemo.IsOpen(); }

private:
    friend class TDbfField;
    friend class TDbfRecord;

    void CheckActive() const;
    void CheckBrowseMode();
    void CheckEditing(const char* what) const;
    void CheckWritable() const;
    bool LoadRecord(uint32_t recNo);
    // LoadRecord, or EDbfRecordGone when the file no longer holds the record.
    void LoadExisting(uint32_t recNo);
    void LoadLatest();
    bool ReadVisible(uint32_t recNo, bool ahead = false);
    bool AheadRecord(uint32_t recNo, std::string_view& bytes);
    void DropAhead() { FAheadCount = 0; }
    uint32_t RefreshCount();
    uint32_t WholeRecords() const;   // from the file size
    uint32_t ReadRecordsOnFile(uint32_t first, uint32_t count, std::string& block) const;
    void RepairCount();              // when marked: the header counts every whole record
    void SeekFirst(bool forward);
    void Step(bool forward);
    void Move(bool forward);
    void WriteDeleteFlag(char flag);
    void SetNotFound(bool atEnd);
    void ScrollStart();
    void ScrollDone();
    void WriteRecordAt(uint32_t recNo, const std::string& bytes);
    void WriteAppended();   // the gathered appends, if any
    void WriteHeaderCount(uint32_t count);
    void WriteHeaderDate();
    void LockHeader();
    void UnlockHeader();
    void StoreMemos();
    void FinishLockAfterWrite();
    // Tells every index of a record written; the first failure's text, "" when none.
    std::string TellIndexes(const std::function<void(TDbfIndex&)>& tell);
    void ThrowIndexFault(const std::string& fault) const;
    void ReleaseAutoLock();
    void ParseHeader(const std::string& head, uint64_t fileSize);
    void TranslateIn(char* p, size_t n) const;   // 437 -> 1252
    void TranslateOut(char* p, size_t n) const;  // 1252 -> 437
    std::string FieldString(const TDbfFieldDef& d, std::string_view raw, uint32_t recNo) const;
    void SetFieldBytes(int i, std::string_view text);
    static Currency TDbfFieldStringToCurrency(const std::string& s, const TDbfFieldDef& d);

    std::string FDatabaseName, FTableName;
    bool FExclusive = false, FReadOnly = false, FTranslate = false, FShowDeleted = false;

    std::string FFileName;
    int FFd = -1;
    TDbtFile FMemo;
    uint16_t FHeaderLength = 0, FRecordLength = 0;
    bool FHasMemoFields = false;
    std::vector<TDbfFieldDef> FDefs;
    std::vector<TDbfField> FFields;
    uint32_t FCount = 0;            // records known to be in the file
    bool FCountDirty = false;       // exclusive: header count to write at flush/close
    bool FCountRepair = false;      // the header was seen counting fewer records than the file holds
    uint32_t FCountSeen = 0;        // records in the file when the header was last compared
    bool FTouched = false;          // the file was changed since open: date to write

    TDataSetState FState = TDataSetState::Inactive;
    std::string FBuf;               // current record image
    std::string FOld;               // the image when Edit began
    std::string FScratch;
    std::vector<std::optional<std::string>> FPendingMemos;
    uint32_t FRecNo = 0, FOldRecNo = 0;
    bool FEof = true, FBof = true, FModified = false;
    bool FFresh = false;            // FBuf was read under a lock that is still held

    // In record order: a look-up stays cheap with many records held, and they are let go
    // from the lowest up, in one range when nothing else of this file lies between.
    std::set<uint32_t> FLockedRecords;
    bool FTableLocked = false;
    uint32_t FAutoLocked = 0;       // record locked by Edit/Delete, released after the write
    bool FHeaderLocked = false;

    // Records read ahead by a forward scan: FAheadCount from FAheadFirst.
    std::string FAhead;
    uint32_t FAheadFirst = 0, FAheadCount = 0;
    bool FReadAheadShared = false;

    // Changed records kept by SetHoldWrites, by record number.
    bool FHoldWrites = false;
    std::map<uint32_t, std::string> FHeld;

    // Appends gathered by SetAppendInBlocks: records from FAppendFirst not yet on the file.
    bool FAppendInBlocks = false;
    std::string FAppendBlock;
    uint32_t FAppendFirst = 0;

    std::vector<std::unique_ptr<TDbfIndex>> FIndexes;
    int FActive = -1;
    TFilter FFilter;
    bool FFiltered = false;
};
