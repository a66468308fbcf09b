#pragma once
// Clipper NTX index files: a B-tree of 1024-byte pages holding fixed-length keys with
// their record numbers (see FORMATS.md). TNtxIndex works on key bytes; TNtxOrder
// (NtxOrder.h) adds the key and FOR expressions of a table.
//
// In shared mode every operation takes the Clipper index lock (1,000,000,000 in the
// .ntx) and checks the header's version counter, dropping its cached pages when another
// station changed the file. Every header write bumps the counter.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfErrors.h"

inline constexpr size_t kNtxPageSize = 1024;
inline constexpr size_t kNtxMaxKey = 250;

struct TNtxEntry {
    std::string Key;   // exactly the key length
    uint32_t RecNo = 0;
};

// The keys of a build in one buffer reserved once: each entry is the key (padded or cut
// to the key length) followed by its record number.
class TNtxKeyBuffer {
public:
    explicit TNtxKeyBuffer(size_t keyLength, size_t expected = 0) : FKeyLen(keyLength), FStride(keyLength + 4) {
        FBytes.reserve(expected * FStride);
    }
    void Add(std::string_view key, uint32_t recNo) {
        const size_t at = FBytes.size();
        FBytes.resize(at + FStride, ' ');
        std::memcpy(&FBytes[at], key.data(), std::min(key.size(), FKeyLen));
        std::memcpy(&FBytes[at + FKeyLen], &recNo, 4);
    }
    size_t KeyLength() const { return FKeyLen; }
    size_t Size() const { return FBytes.size() / FStride; }
    const char* Key(size_t i) const { return FBytes.data() + i * FStride; }
    uint32_t RecNo(size_t i) const {
        uint32_t r;
        std::memcpy(&r, Key(i) + FKeyLen, 4);
        return r;
    }

private:
    size_t FKeyLen, FStride;
    std::string FBytes;
};

struct TNtxCreateInfo {
    std::string KeyExpr;
    std::string ForExpr;
    int KeyLength = 0;
    int KeyDecimals = 0;
    bool Unique = false;
    bool Descending = false;
};

// Most keys a page holds for a key length: (1024 - 2) / (len + 10) - 1, made even.
int NtxMaxItems(int keyLength);

class TNtxIndex {
public:
    ~TNtxIndex();
    TNtxIndex(const TNtxIndex&) = delete;
    TNtxIndex& operator=(const TNtxIndex&) = delete;

    // EDbfError naming the file when it cannot be opened or its header is not an NTX one.
    static std::unique_ptr<TNtxIndex> Open(const std::string& path, bool shared = true, bool readOnly = false);
    // Writes a new file (replacing one of that name) holding the entries: sorted in
    // index order, ties by record number; with Unique only the first of equal keys.
    // Pages are filled completely, as a one-pass INDEX ON does.
    static std::unique_ptr<TNtxIndex> Create(const std::string& path, const TNtxCreateInfo& info,
                                             const std::vector<TNtxEntry>& entries, bool shared = true);
    // The same from a key buffer of the info's key length.
    static std::unique_ptr<TNtxIndex> Create(const std::string& path, const TNtxCreateInfo& info,
                                             const TNtxKeyBuffer& keys, bool shared = true);

    const std::string& Path() const { return FPath; }
    const std::string& KeyExpr() const { return FKeyExpr; }
    const std::string& ForExpr() const { return FForExpr; }
    bool Unique() const { return FUnique; }
    bool Descending() const { return FDescending; }
    int KeyLength() const { return FKeyLen; }
    int KeyDecimals() const { return FKeyDec; }
    int MaxItems() const { return FMaxItems; }
    uint16_t Signature() const { return FSignature; }
    // The header's dirty mark: a change of several pages was cut short (a station died in
    // the middle of it). The tree then still holds every key it held before, some of them
    // twice, and wants a reindex. Read at open and at every change of the file's version.
    bool Dirty() const { return FDirty; }

    // Cursor. Seek compares the first min(key length, size of key) bytes ("prefix"
    // seek, SET EXACT OFF). soft: when not found, stay on the next key in index order
    // instead of going to EOF; last: the last of the equal keys.
    bool First();
    bool Last();
    bool Next();
    bool Prev();
    bool Seek(std::string_view key, bool soft = false, bool last = false);
    // Positions on exactly this entry; false (and on the next key) when it is absent.
    bool GoTo(std::string_view key, uint32_t recNo);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    const std::string& Key() const { return FCurKey; }
    uint32_t RecNo() const { return FCurRec; }

    // Unique: a key already present is not added (false). Keys are padded or cut to
    // the key length. Equal keys stand in record order.
    bool Insert(std::string_view key, uint32_t recNo);
    // false when the entry is not in the index.
    bool Remove(std::string_view key, uint32_t recNo);
    // Runs Change (removes and inserts) under one hold of the file's write lock: a key a
    // record's change moved is taken out and put back with one lock and one look at the
    // header, and no other station sees the record missing between the two.
    void Held(const std::function<void()>& Change);

    // Every entry in index order (the cursor is left alone); a page reached twice (a
    // split cut short) is walked once.
    void ForEach(const std::function<void(std::string_view key, uint32_t recNo)>& fn);
    // The entries from the first key at or after Key (a prefix, as Seek) in index order,
    // under one read lock, until fn returns false; the cursor is left after the walk.
    void ForEachFrom(std::string_view key, const std::function<bool(std::string_view key, uint32_t recNo)>& fn);
    size_t Count();
    // The pages of the free list, head first.
    std::vector<uint32_t> FreePages();
    // Walks the whole tree checking every page; EDbfError naming the file when damaged.
    void Check();
    // Writes what an exclusive index keeps in memory and syncs the file's data to the disk.
    void Flush();

    // Index order of two keys (descending indexes reverse the bytes' order).
    int Compare(std::string_view a, std::string_view b) const;

private:
    struct TPage {
        uint32_t Offset = 0;
        std::vector<uint32_t> Child;  // Count + 1
        std::vector<uint32_t> Rec;    // Count
        std::string Keys;             // Count x key length
        size_t Count() const { return Rec.size(); }
    };
    struct TPos { uint32_t Page; int Index; };

    TNtxIndex() = default;
    int FFd = -1;
    std::string FPath;
    bool FShared = true;
    bool FReadOnly = false;
    uint16_t FSignature = 6, FVersion = 0;
    uint32_t FRoot = 0, FFreeHead = 0;
    int FKeyLen = 0, FKeyDec = 0, FMaxItems = 0, FHalf = 0;
    bool FUnique = false, FDescending = false, FDirty = false;
    std::string FKeyExpr, FForExpr, FHeaderRaw;
    // Pages by offset, the least recently used dropped first past kMaxCachedPages.
    class TPageCache {
    public:
        std::shared_ptr<TPage>* Find(uint32_t offset);
        std::shared_ptr<TPage>& Put(uint32_t offset, std::shared_ptr<TPage> page);
        void Erase(uint32_t offset);
        void Clear() { FMap.clear(); FOrder.clear(); }
    private:
        struct TSlot { std::shared_ptr<TPage> Page; std::list<uint32_t>::iterator At; };
        std::unordered_map<uint32_t, TSlot> FMap;
        std::list<uint32_t> FOrder;  // most recent first
    };
    TPageCache FCache;
    // Exclusive and writable: changed pages and the header stay in memory until Flush or
    // the close; the file carries the dirty mark meanwhile.
    bool Deferred() const { return !FShared && !FReadOnly; }
    std::unordered_map<uint32_t, std::shared_ptr<TPage>> FChanged;
    bool FHeaderChanged = false, FMarkWritten = false;
    void WriteChanges();
    void WriteHeaderNow(bool dirty);
    void WriteMark();
    void ReadRaw(uint32_t offset, char* raw);
    uint64_t FFileSize = 0;

    // cursor
    std::vector<TPos> FStack;
    bool FEof = true, FBof = true;
    std::string FCurKey;
    uint32_t FCurRec = 0;
    uint16_t FCurVersion = 0;
    bool FCurValid = false;
    bool FOnInserted = false;  // exclusive: the cursor was left on the entry Insert added
    bool FStackStale = false;  // the key and record stand, their page path is found again

    // locking and header
    class TLockGuard;
    class TCursorKeeper;
    class TReadGuard;
    struct TRetry;
    bool FLazy = false, FHeld = false;
    void LockFile(bool write);
    void UnlockFile();
    template <class F> bool ReadOp(F&& f);
    void Lock(bool write);
    void Unlock();
    int FLockDepth = 0;
    void ReadHeader(bool initial);
    void WriteHeader();
    [[noreturn]] void Damaged(const std::string& what) const;

    // The cached page; the reference lasts until the next Load or Store, so callers
    // that keep a page across those copy the shared pointer.
    const std::shared_ptr<TPage>& Load(uint32_t offset);
    void Store(const TPage& p);
    void Store(const std::shared_ptr<TPage>& p);
    void Encode(const TPage& p, char* raw) const;  // kNtxPageSize bytes
    uint32_t AllocPage(std::vector<uint32_t>& taken);
    void FreePage(uint32_t offset);

    const char* KeyAt(const TPage& p, size_t i) const { return p.Keys.data() + i * size_t(FKeyLen); }
    int CmpPrefix(const char* entry, std::string_view key) const;
    int CmpFull(const char* entry, std::string_view key) const;
    std::string Pad(std::string_view key) const;

    // positioning on the stack
    void DescendLeft(uint32_t page);
    void DescendRight(uint32_t page);
    // First entry >= (or >) key; with recNo, the first >= (key, recNo) in (key, record) order.
    bool Bound(std::string_view key, bool upper, bool prefix, uint32_t recNo = 0);
    bool SetCurrent();
    bool StepNext();
    bool StepPrev();
    bool Revalidate();
    bool FindEntry(std::string_view key, uint32_t recNo);
    void Rebalance(std::vector<std::shared_ptr<TPage>>& path, std::vector<int>& idx);
};
