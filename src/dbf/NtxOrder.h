#pragma once
// An index order of a table: an NTX file with its key and FOR expressions compiled
// against the table's fields. The dataset's side is NtxDbfIndex.h.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/DbfExpr.h"
#include "dbf/NtxIndex.h"

// The records of a table, for building an index.
class IDbfRecordSource {
public:
    virtual ~IDbfRecordSource() = default;
    virtual uint32_t RecordCount() = 0;
    // Record recNo (1-based); the reference stays valid until the next call.
    virtual const IDbfExprRecord& ReadRecord(uint32_t recNo) = 0;
    // The record's bytes as stored (the delete flag first) when the source reads the
    // table's blocks itself, else empty; valid until the next call. A build keyed on one
    // character field takes its keys straight from them.
    virtual std::string_view RecordBytes(uint32_t /*recNo*/) { return {}; }
};

// Clipper's key text of a number: STR(v, len, dec) with leading blanks as '0'; for a
// negative number the '-' becomes '0' and every digit d the byte 0x2C - d, so negative
// keys sort first. '*' x len when the number does not fit.
std::string NtxNumericKey(double v, int len, int dec);

struct TNtxOrderOptions {
    std::string KeyExpr;
    std::string ForExpr;
    bool Unique = false;
    bool Descending = false;
};

class TNtxOrder {
public:
    ~TNtxOrder();

    // EDbfError naming the file when the file or its expressions cannot be used.
    static std::unique_ptr<TNtxOrder> Open(const std::string& path, const std::vector<TDbfExprField>& fields,
                                           bool shared = true, bool readOnly = false);
    // Builds the file from every record of the source (the FOR condition decides which).
    static std::unique_ptr<TNtxOrder> Create(const std::string& path, const TNtxOrderOptions& options,
                                             const std::vector<TDbfExprField>& fields, IDbfRecordSource& source,
                                             bool shared = true);
    // A temporary order (a "cOrder" tag): a file "TIS_*.TMP" in the terminal folder,
    // removed when the order is dropped.
    static std::unique_ptr<TNtxOrder> CreateTemporary(const std::string& tagName, const TNtxOrderOptions& options,
                                                      const std::vector<TDbfExprField>& fields,
                                                      IDbfRecordSource& source);

    // The tag name: the file name without folder and extension, upper case (or the
    // name given to a temporary order).
    const std::string& TagName() const { return FTag; }
    bool Temporary() const { return FTemporary; }
    TNtxIndex& Index() { return *FIndex; }
    TXType KeyType() const { return FKeyType; }
    const TDbfExpr& KeyExpr() const { return FKey; }

    // The record's key; false when the FOR condition leaves the record out.
    bool KeyOf(const IDbfExprRecord& rec, std::string& key);
    // A seek value as key bytes: text is a prefix; numbers, dates and logicals give the
    // whole key. EDbfError when the value's type does not suit the key.
    std::string SeekKey(const TXValue& value) const;

    // Rebuilds the file from the records (after a pack or a zap, or on request).
    void Rebuild(IDbfRecordSource& source);

    // Whether two images of a record agree on every byte the key and FOR expressions read
    // (their fields, and the delete flag when one reads DELETED()): then the record's key
    // and whether the index holds it are the same for both.
    bool SameKeyBytes(std::string_view oldRec, std::string_view newRec) const;

private:
    TNtxOrder() = default;
    std::unique_ptr<TNtxIndex> FIndex;
    TDbfExpr FKey, FFor;
    TXType FKeyType = TXType::Char;
    std::string FTag, FPath;
    std::vector<TDbfExprField> FFields;
    bool FTemporary = false, FShared = true;
    int FKeyLen = 0, FKeyDec = 0;
    std::vector<std::pair<size_t, size_t>> FKeySpans;   // offset, width of each field read
    size_t PlainKeyOffset() const;
    TXValue FScratch;

    void Compile(const std::string& keyExpr, const std::string& forExpr);
    std::string Encode(const TXValue& v) const;
    void EncodeTo(const TXValue& v, std::string& key) const;
    static TNtxKeyBuffer Collect(TNtxOrder& o, IDbfRecordSource& source);
};
