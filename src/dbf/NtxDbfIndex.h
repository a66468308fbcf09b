#pragma once
// NTX index files on a dataset (TDbfTable): the table's index seam implemented by an
// NTX order, and the operations the program uses on a table's indexes: open the index
// files named with a table, create one (unique, descending, FOR), temporary ordered
// tags ("cOrder"), select the active tag, key search (exact or near), ranges on the
// active index, reindex.
//
// Keys are built from the bytes as stored (code page 437 on translated tables, as the
// other stations' engines build them); a text seek value is translated the same way.
#include <memory>
#include <string>
#include <string_view>

#include "dbf/DbfTable.h"
#include "dbf/NtxOrder.h"

// The table's fields as the expression compiler sees them.
std::vector<TDbfExprField> DbfExprFields(const TDbfTable& table);

// A record of the table as expressions see it: translate = character fields and memos
// in Windows-1252 (filters on translated tables); false = the bytes as stored (keys).
class TDbfExprRecordView : public IDbfExprRecord {
public:
    TDbfExprRecordView(const TDbfRecord& rec, bool translate);
    std::string_view FieldText(int index) const override;
    std::string MemoText(int index) const override;
    bool Deleted() const override { return FRec.Deleted(); }
    uint32_t RecNo() const override { return FRec.RecNo(); }
private:
    const TDbfRecord& FRec;
    bool FTranslate;
    mutable std::string FScratch;
};

class TNtxDbfIndex : public TDbfIndex {
public:
    static std::unique_ptr<TNtxDbfIndex> Open(TDbfTable& table, const std::string& path);
    static std::unique_ptr<TNtxDbfIndex> Create(TDbfTable& table, const std::string& path, const TNtxOrderOptions& options);
    static std::unique_ptr<TNtxDbfIndex> CreateTemporary(TDbfTable& table, const std::string& tagName,
                                                         const TNtxOrderOptions& options);

    std::string FileName() const override;
    std::string TagName() const override { return FOrder->TagName(); }
    void RecordAppended(const TDbfRecord& rec) override;
    void RecordChanged(const TDbfRecord& oldRec, const TDbfRecord& newRec) override;
    void RecordDeleted(const TDbfRecord& rec) override;
    void RecordRecalled(const TDbfRecord& rec) override;
    void Rebuild(TDbfTable& table) override;
    bool EnsureRecord(const TDbfRecord& rec) override;
    bool Dirty() override { return FOrder->Index().Dirty(); }
    void Flush() override { FOrder->Index().Flush(); }
    uint32_t First() override;
    uint32_t Last() override;
    uint32_t Next() override;
    uint32_t Prior() override;
    void Position(const TDbfRecord& rec) override;

    TNtxOrder& Order() { return *FOrder; }
    // Keys of the active range, compared on their own length (a prefix); empty = open end.
    void SetRange(std::string low, std::string high);
    void ClearRange();
    bool HasRange() const override { return FRanged; }
    bool InRange(std::string_view key) const;
    // Key bytes for a seek value on this index (translated, for text keys on OEM tables).
    std::string SeekKey(const TXValue& value) const;
    // A key from text: numeric indexes read the number, date indexes "yyyymmdd".
    std::string SeekKeyFromText(std::string_view text) const;

private:
    TNtxDbfIndex(TDbfTable& table, std::unique_ptr<TNtxOrder> order) : FTable(&table), FOrder(std::move(order)) {}
    bool KeyOf(const TDbfRecord& rec, std::string& key);
    uint32_t Current();
    TDbfTable* FTable;
    std::unique_ptr<TNtxOrder> FOrder;
    bool FRanged = false;
    std::string FLow, FHigh;
};

// Opens an index file of the table's folder (".NTX" added when the name has none;
// matched without regard to case) and adds it to the table's indexes.
TNtxDbfIndex& NtxOpenIndex(TDbfTable& table, const std::string& fileName);
// Writes a new index file in the table's folder from the table's records and adds it.
TNtxDbfIndex& NtxCreateIndex(TDbfTable& table, const std::string& fileName, const TNtxOrderOptions& options);
// A temporary ordered tag (its file in the terminal folder), added and made active.
TNtxDbfIndex& NtxCreateTemporaryTag(TDbfTable& table, const std::string& tagName, const TNtxOrderOptions& options);
// Removes a tag from the table (a temporary one also loses its file).
void NtxDropTag(TDbfTable& table, const std::string& tagName);
// The number of the open index with that tag (any case), -1 when none.
int NtxFindTag(TDbfTable& table, std::string_view tagName);
// Makes the tag the active index; an empty name selects the physical order.
// EDatabaseError when no open index has that tag.
void NtxSelectTag(TDbfTable& table, std::string_view tagName);
std::string NtxActiveTag(TDbfTable& table);

// Key search on the active index. exact: the whole key must match (the text padded with
// blanks), else the text is a prefix; near (soft): when not found, the table stands on
// the next key in index order. Deleted and filtered records are passed over. Without a
// match (and not near) the table ends at EOF. EDatabaseError without an active index.
bool NtxFindKey(TDbfTable& table, std::string_view key, bool exact = false, bool near = false);
bool NtxSeek(TDbfTable& table, const TXValue& value, bool near = false, bool last = false);
// Restricts the active index to keys from low to high (each compared as a prefix) and
// goes to the first record in range; true when there is one.
bool NtxSetRange(TDbfTable& table, std::string_view low, std::string_view high);
void NtxClearRange(TDbfTable& table);
// Rebuilds every open index of the table from its records.
void NtxReindex(TDbfTable& table);
