#pragma once
// TDbfIndex: the seam between a table and its index files (NTX). A table holds up to 8
// open indexes and tells every one of them about each change after writing the record:
// the record images passed are the bytes as stored (delete flag first). One index may be
// the active one: it then drives First/Last/Next/Prior of the dataset. Record numbers
// are 1-based; 0 means "none" (empty index, or walked off an end).
#include <cstdint>
#include <string>

class TDbfRecord;
class TDbfTable;

class TDbfIndex {
public:
    virtual ~TDbfIndex() = default;

    virtual std::string FileName() const = 0;
    // The tag: the file name without folder and extension, in upper case ("PLNML100").
    virtual std::string TagName() const = 0;

    // Upkeep, called by the table under its locks after the record was written.
    virtual void RecordAppended(const TDbfRecord& rec) = 0;
    virtual void RecordChanged(const TDbfRecord& oldRec, const TDbfRecord& newRec) = 0;
    virtual void RecordDeleted(const TDbfRecord& rec) { (void)rec; }
    virtual void RecordRecalled(const TDbfRecord& rec) { (void)rec; }
    // After pack and zap: build the index again from the table's records.
    virtual void Rebuild(TDbfTable& table) = 0;
    // Adds the record's entry when it is missing (an append cut short before its index
    // upkeep); true when one was added.
    virtual bool EnsureRecord(const TDbfRecord& rec) { (void)rec; return false; }
    // A change of several pages was cut short: the index wants a rebuild.
    virtual bool Dirty() { return false; }
    virtual void Flush() {}

    // Order of the active index. Next/Prior move from the current position.
    virtual uint32_t First() = 0;
    virtual uint32_t Last() = 0;
    virtual uint32_t Next() = 0;
    virtual uint32_t Prior() = 0;
    // Puts the index position on this record's key (after GoTo, a post, a locate).
    virtual void Position(const TDbfRecord& rec) = 0;
    // A range restricts First..Last: counts then walk the index instead of the file.
    virtual bool HasRange() const { return false; }
};
