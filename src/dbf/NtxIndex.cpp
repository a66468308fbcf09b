#include "dbf/NtxIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "dbf/DbfWriteHook.h"
#include "dbf/NtxBatch.h"

namespace {

constexpr off_t kNtxLockOffset = 1000000000;
constexpr int kMaxDepth = 40;
// Set in the header's unused tail while a change of several pages is under way: a file
// that still has it was cut short in the middle of one and needs a reindex.
constexpr size_t kDirtyAt = 1016;
constexpr char kDirtyMark[8] = {'C', 'U', 'T', 'S', 'H', 'O', 'R', 'T'};

uint16_t Get16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t Get32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
void Put16(char* p, uint16_t v) { p[0] = char(v & 0xFF); p[1] = char(v >> 8); }
void Put32(char* p, uint32_t v) {
    p[0] = char(v & 0xFF); p[1] = char((v >> 8) & 0xFF); p[2] = char((v >> 16) & 0xFF); p[3] = char(v >> 24);
}

std::string CString(const char* p, size_t max) {
    size_t n = 0;
    while (n < max && p[n]) ++n;
    std::string s(p, n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

EDbfError SysError(const std::string& what, const std::string& path) {
    return EDbfError(path, what + ": " + std::strerror(errno));
}

}  // namespace

int NtxMaxItems(int keyLength) {
    int m = (int(kNtxPageSize) - 2) / (keyLength + 10) - 1;
    if (m > 2 && (m % 2)) --m;
    return m;
}

// ---------------------------------------------------------------------------------
// locking, header, pages

class TNtxIndex::TLockGuard {
public:
    TLockGuard(TNtxIndex& ix, bool write) : FIx(ix) { FIx.Lock(write); }
    ~TLockGuard() { FIx.Unlock(); }
private:
    TNtxIndex& FIx;
};

// Changes search with the cursor; it is put back afterwards (and found again by its key
// and record number on the next move, the file's version having changed).
class TNtxIndex::TCursorKeeper {
public:
    explicit TCursorKeeper(TNtxIndex& ix)
        : FIx(ix), FKey(ix.FCurKey), FRec(ix.FCurRec), FValid(ix.FCurValid), FEof(ix.FEof), FBof(ix.FBof),
          FStack(ix.FStack), FVersion(ix.FCurVersion), FStale(ix.FStackStale) {}
    void Release() { FReleased = true; }
    ~TCursorKeeper() {
        if (FReleased) return;
        FIx.FCurKey = FKey;
        FIx.FCurRec = FRec;
        FIx.FCurValid = FValid;
        FIx.FEof = FEof;
        FIx.FBof = FBof;
        FIx.FStack = FStack;
        FIx.FCurVersion = FVersion;
        FIx.FStackStale = FStale;
    }
private:
    TNtxIndex& FIx;
    std::string FKey;
    uint32_t FRec;
    bool FValid, FEof, FBof;
    std::vector<TPos> FStack;
    uint16_t FVersion;
    bool FStale;
    bool FReleased = false;
};

TNtxIndex::~TNtxIndex() {
    try {
        if (FFd >= 0) WriteChanges();
    } catch (...) {
        // the dirty mark stays on the file: it wants a reindex
    }
    if (FFd >= 0) ::close(FFd);
}

void TNtxIndex::Damaged(const std::string& what) const {
    throw EDbfError(FPath, "index file is damaged: " + what);
}

void TNtxIndex::LockFile(bool write) {
    struct flock fl{};
    fl.l_type = short((write && !FReadOnly) ? F_WRLCK : F_RDLCK);
    fl.l_whence = SEEK_SET;
    fl.l_start = kNtxLockOffset;
    fl.l_len = 1;
    while (::fcntl(FFd, F_OFD_SETLKW, &fl) < 0) {
        if (errno == EINTR) continue;
        throw SysError("Cannot lock index", FPath);
    }
}

void TNtxIndex::UnlockFile() {
    struct flock fl{};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kNtxLockOffset;
    fl.l_len = 1;
    ::fcntl(FFd, F_OFD_SETLK, &fl);
}

// Reads on cached pages take no lock: a look at the header's first bytes shows whether
// another station wrote since. The lock is taken at the first page read from disk; if
// the header changed by then, the operation starts again under the lock.
struct TNtxIndex::TRetry {};

class TNtxIndex::TReadGuard {
public:
    explicit TReadGuard(TNtxIndex& ix) : FIx(ix) {
        if (!FIx.FShared || FIx.FLockDepth > 0) return;
        FMine = true;
        FIx.FLazy = true;
        FIx.FHeld = false;
        char h[12];
        if (::pread(FIx.FFd, h, sizeof h, 0) != ssize_t(sizeof h) || std::memcmp(h, FIx.FHeaderRaw.data(), sizeof h) != 0) {
            FIx.LockFile(false);
            FIx.FHeld = true;
            FIx.ReadHeader(false);
        }
    }
    ~TReadGuard() {
        if (!FMine) return;
        FIx.FLazy = false;
        if (FIx.FHeld) FIx.UnlockFile();
        FIx.FHeld = false;
    }
private:
    TNtxIndex& FIx;
    bool FMine = false;
};

template <class F>
bool TNtxIndex::ReadOp(F&& f) {
    FOnInserted = false;
    try {
        TReadGuard g(*this);
        return f();
    } catch (const TRetry&) {
        TLockGuard g(*this, false);
        return f();
    }
}

void TNtxIndex::Lock(bool write) {
    if (FLockDepth++ > 0) return;
    if (FShared) {
        try {
            LockFile(write);
        } catch (...) {
            --FLockDepth;
            throw;
        }
    }
    try {
        // an exclusive index changes only through this object
        if (FShared && !FHeaderRaw.empty()) ReadHeader(false);
    } catch (...) {
        Unlock();
        throw;
    }
}

void TNtxIndex::Unlock() {
    if (--FLockDepth > 0) return;
    if (FShared) UnlockFile();
}

void TNtxIndex::ReadHeader(bool initial) {
    char h[kNtxPageSize];
    if (!initial) {
        // the common case: nobody changed the file since our last look
        if (::pread(FFd, h, 12, 0) == 12 && std::memcmp(h, FHeaderRaw.data(), 12) == 0) return;
    }
    ssize_t n = ::pread(FFd, h, sizeof h, 0);
    if (n < 0) throw SysError("Cannot read index", FPath);
    if (size_t(n) < sizeof h) Damaged("the header page is cut short (" + std::to_string(n) + " bytes)");
    uint16_t version = Get16(h + 2);
    struct stat st{};
    if (::fstat(FFd, &st) < 0) throw SysError("Cannot read index", FPath);
    FFileSize = uint64_t(st.st_size);
    FCache.Clear();
    FHeaderRaw.assign(h, sizeof h);
    FVersion = version;
    FRoot = Get32(h + 4);
    FFreeHead = Get32(h + 8);
    FDirty = std::memcmp(h + kDirtyAt, kDirtyMark, sizeof kDirtyMark) == 0;
    if (initial) {
        FSignature = Get16(h);
        if (FSignature != 3 && FSignature != 6 && FSignature != 7)
            throw EDbfError(FPath, "not an NTX index (signature " + std::to_string(FSignature) + ")");
        int itemSize = Get16(h + 12);
        FKeyLen = Get16(h + 14);
        FKeyDec = Get16(h + 16);
        FMaxItems = Get16(h + 18);
        FHalf = Get16(h + 20);
        if (FKeyLen < 1 || FKeyLen > int(kNtxMaxKey)) Damaged("key length " + std::to_string(FKeyLen));
        if (itemSize != FKeyLen + 8) Damaged("item size " + std::to_string(itemSize) + " for a key of " + std::to_string(FKeyLen));
        if (FMaxItems < 2 || size_t(FMaxItems + 2) * 2 + size_t(FMaxItems + 1) * size_t(itemSize) > kNtxPageSize)
            Damaged("a page cannot hold " + std::to_string(FMaxItems) + " keys of " + std::to_string(FKeyLen) + " bytes");
        if (FHalf < 1 || FHalf > FMaxItems) FHalf = FMaxItems / 2;
        FKeyExpr = CString(h + 22, 256);
        FUnique = h[278] != 0;
        FDescending = h[280] != 0;
        FForExpr = CString(h + 282, 256);
    }
    if (FRoot < kNtxPageSize || FRoot % kNtxPageSize || FRoot + kNtxPageSize > FFileSize)
        Damaged("root page offset " + std::to_string(FRoot) + " outside the file");
}

// The whole header page in one write: the counters and the dirty mark together.
void TNtxIndex::WriteHeader() {
    if (Deferred()) {
        // The rest waits for the flush; the file on disk, still the old tree, is marked
        // meanwhile: the table's records may be ahead of it.
        WriteMark();
        ++FVersion;
        FHeaderChanged = true;
        return;
    }
    WriteHeaderNow(FDirty);
    ++FVersion;
}

namespace {
thread_local int gWriteBatches = 0;
thread_local bool gBatchAbandoned = false;
}

TNtxWriteBatch::TNtxWriteBatch() {
    if (gWriteBatches++ == 0) gBatchAbandoned = false;
}
TNtxWriteBatch::~TNtxWriteBatch() {
    if (--gWriteBatches == 0) gBatchAbandoned = false;
}
bool TNtxWriteBatch::Active() { return gWriteBatches > 0; }
void TNtxWriteBatch::Abandon() {
    if (gWriteBatches > 0) gBatchAbandoned = true;
}
bool TNtxWriteBatch::Abandoned() { return gBatchAbandoned; }

void TNtxIndex::Held(const std::function<void()>& Change) {
    TLockGuard g(*this, true);
    if (!TNtxWriteBatch::Active() || !FShared || FReadOnly || FLockDepth != 1) {
        Change();
        return;
    }
    // Nobody else changes the file while its write lock is held: the changes are kept as
    // an exclusive index keeps them (the file marked), and written at once at the end,
    // also when Change stops half way, so that the index follows the records written.
    // A write that fails, or a batch abandoned, leaves the mark on the file (it wants a
    // reindex); what is kept is dropped and the file read again, never written later over
    // what follows.
    const auto drop = [this] {
        FChanged.clear();
        FCache.Clear();
        FHeaderChanged = FMarkWritten = false;
        try {
            ReadHeader(true);
        } catch (...) {
        }
    };
    const auto write = [&] {
        if (TNtxWriteBatch::Abandoned()) {
            drop();
            return;
        }
        try {
            WriteChanges();
        } catch (...) {
            drop();
            throw;
        }
    };
    FShared = false;
    try {
        Change();
    } catch (...) {
        FShared = true;
        try {
            write();
        } catch (...) {
        }
        throw;
    }
    FShared = true;
    write();
}

void TNtxIndex::WriteMark() {
    if (FMarkWritten) return;
    std::string h = FHeaderRaw;
    h.resize(kNtxPageSize, '\0');
    std::memcpy(h.data() + kDirtyAt, kDirtyMark, sizeof kDirtyMark);
    DbfBeforeWrite(FPath);
    if (::pwrite(FFd, h.data(), h.size(), 0) != ssize_t(h.size())) throw SysError("Cannot write index", FPath);
    FHeaderRaw = std::move(h);
    FMarkWritten = true;
}

void TNtxIndex::WriteHeaderNow(bool dirty) {
    std::string h = FHeaderRaw;
    h.resize(kNtxPageSize, '\0');
    Put16(h.data(), FSignature);
    Put16(h.data() + 2, uint16_t(FVersion + 1));
    Put32(h.data() + 4, FRoot);
    Put32(h.data() + 8, FFreeHead);
    if (dirty) std::memcpy(h.data() + kDirtyAt, kDirtyMark, sizeof kDirtyMark);
    else std::memset(h.data() + kDirtyAt, 0, sizeof kDirtyMark);
    DbfBeforeWrite(FPath);
    if (::pwrite(FFd, h.data(), h.size(), 0) != ssize_t(h.size())) throw SysError("Cannot write index", FPath);
    FHeaderRaw = std::move(h);
}

// The pages kept in memory in the order of the file, then the header without the mark.
void TNtxIndex::WriteChanges() {
    if (!FHeaderChanged && FChanged.empty()) return;
    WriteMark();
    std::vector<uint32_t> offsets;
    offsets.reserve(FChanged.size());
    for (const auto& c : FChanged) offsets.push_back(c.first);
    std::sort(offsets.begin(), offsets.end());
    std::string run;
    uint32_t runAt = 0;
    auto writeRun = [&]() {
        if (run.empty()) return;
        DbfBeforeWrite(FPath);
        if (::pwrite(FFd, run.data(), run.size(), off_t(runAt)) != ssize_t(run.size()))
            throw SysError("Cannot write index", FPath);
        run.clear();
    };
    for (uint32_t off : offsets) {
        if (!run.empty() && (off != runAt + run.size() || run.size() >= 64 * kNtxPageSize)) writeRun();
        if (run.empty()) runAt = off;
        run.resize(run.size() + kNtxPageSize);
        Encode(*FChanged[off], run.data() + run.size() - kNtxPageSize);
    }
    writeRun();
    for (auto& c : FChanged) FCache.Put(c.first, std::move(c.second));
    FChanged.clear();
    --FVersion;  // the counter already counts this state
    WriteHeaderNow(FDirty);
    ++FVersion;
    FHeaderChanged = false;
    FMarkWritten = false;
}

void TNtxIndex::ReadRaw(uint32_t offset, char* raw) {
    if (auto it = FChanged.find(offset); it != FChanged.end()) {
        Encode(*it->second, raw);
        return;
    }
    if (::pread(FFd, raw, kNtxPageSize, off_t(offset)) != ssize_t(kNtxPageSize))
        throw SysError("Cannot read index", FPath);
}

void TNtxIndex::Flush() {
    if (FReadOnly) return;
    WriteChanges();
    DbfBeforeWrite(FPath, TDbfWriteKind::Sync);
    if (::fdatasync(FFd) != 0) throw SysError("Cannot sync index", FPath);
}

// About 1.3 KB each in memory: at most some 40 MB of pages per index, which holds every
// page of a million keys.
constexpr size_t kMaxCachedPages = 32768;

std::shared_ptr<TNtxIndex::TPage>* TNtxIndex::TPageCache::Find(uint32_t offset) {
    auto it = FMap.find(offset);
    if (it == FMap.end()) return nullptr;
    FOrder.splice(FOrder.begin(), FOrder, it->second.At);
    return &it->second.Page;
}

std::shared_ptr<TNtxIndex::TPage>& TNtxIndex::TPageCache::Put(uint32_t offset, std::shared_ptr<TPage> page) {
    auto it = FMap.find(offset);
    if (it != FMap.end()) {
        FOrder.splice(FOrder.begin(), FOrder, it->second.At);
        return it->second.Page = std::move(page);
    }
    while (FMap.size() >= kMaxCachedPages) {
        FMap.erase(FOrder.back());
        FOrder.pop_back();
    }
    FOrder.push_front(offset);
    TSlot& slot = FMap[offset];
    slot = TSlot{std::move(page), FOrder.begin()};
    return slot.Page;
}

void TNtxIndex::TPageCache::Erase(uint32_t offset) {
    auto it = FMap.find(offset);
    if (it == FMap.end()) return;
    FOrder.erase(it->second.At);
    FMap.erase(it);
}

const std::shared_ptr<TNtxIndex::TPage>& TNtxIndex::Load(uint32_t offset) {
    if (!FChanged.empty())
        if (auto it = FChanged.find(offset); it != FChanged.end()) return it->second;
    if (auto* hit = FCache.Find(offset)) return *hit;
    if (FLazy && !FHeld) {
        LockFile(false);
        FHeld = true;
        char h[12];
        if (::pread(FFd, h, sizeof h, 0) != ssize_t(sizeof h) || std::memcmp(h, FHeaderRaw.data(), sizeof h) != 0) {
            ReadHeader(false);
            throw TRetry();
        }
    }
    if (offset < kNtxPageSize || offset % kNtxPageSize || offset + kNtxPageSize > FFileSize)
        Damaged("page offset " + std::to_string(offset) + " outside the file");
    char raw[kNtxPageSize];
    if (::pread(FFd, raw, sizeof raw, off_t(offset)) != ssize_t(sizeof raw))
        throw SysError("Cannot read index", FPath);
    auto p = std::make_shared<TPage>();
    p->Offset = offset;
    size_t n = Get16(raw);
    // Named only when damaged: a walk loads many pages.
    auto where = [offset] { return "page at offset " + std::to_string(offset); };
    if (n > size_t(FMaxItems)) Damaged(where() + " holds " + std::to_string(n) + " keys, at most " + std::to_string(FMaxItems) + " fit");
    size_t item = size_t(FKeyLen) + 8;
    p->Child.resize(n + 1);
    p->Rec.resize(n);
    p->Keys.resize(n * size_t(FKeyLen));
    for (size_t i = 0; i <= n; ++i) {
        size_t slot = Get16(raw + 2 + 2 * i);
        if (slot < 2 + 2 * (n + 1) || slot + item > kNtxPageSize) Damaged(where() + " has item " + std::to_string(i) + " outside the page");
        uint32_t child = Get32(raw + slot);
        if (child && (child % kNtxPageSize || child + kNtxPageSize > FFileSize || child < kNtxPageSize))
            Damaged(where() + " points to page offset " + std::to_string(child) + " outside the file");
        p->Child[i] = child;
        if (i < n) {
            p->Rec[i] = Get32(raw + slot + 4);
            // record 0 would read as the end of every walk
            if (!p->Rec[i]) Damaged(where() + " has an entry for record 0");
            std::memcpy(&p->Keys[i * size_t(FKeyLen)], raw + slot + 8, size_t(FKeyLen));
        }
    }
    bool leaf = p->Child[0] == 0;
    for (auto c : p->Child)
        if ((c == 0) != leaf) Damaged(where() + " mixes leaf and branch items");
    return FCache.Put(offset, std::move(p));
}

void TNtxIndex::Store(const std::shared_ptr<TPage>& p) {
    if (!Deferred()) {
        Store(*p);
        return;
    }
    if (p->Count() > size_t(FMaxItems)) throw EDbfError(FPath, "page overflow while writing");
    if (p->Offset + kNtxPageSize > FFileSize) FFileSize = p->Offset + kNtxPageSize;
    FCache.Erase(p->Offset);
    FChanged[p->Offset] = p;
}

void TNtxIndex::Store(const TPage& p) {
    if (Deferred()) {
        Store(std::make_shared<TPage>(p));
        return;
    }
    char raw[kNtxPageSize];
    Encode(p, raw);
    DbfBeforeWrite(FPath);
    if (::pwrite(FFd, raw, sizeof raw, off_t(p.Offset)) != ssize_t(sizeof raw))
        throw SysError("Cannot write index", FPath);
    if (p.Offset + kNtxPageSize > FFileSize) FFileSize = p.Offset + kNtxPageSize;
    FCache.Put(p.Offset, std::make_shared<TPage>(p));
}

void TNtxIndex::Encode(const TPage& p, char* raw) const {
    if (p.Count() > size_t(FMaxItems)) throw EDbfError(FPath, "page overflow while writing");
    std::memset(raw, 0, kNtxPageSize);
    size_t item = size_t(FKeyLen) + 8;
    size_t base = size_t(FMaxItems + 2) * 2;
    Put16(raw, uint16_t(p.Count()));
    for (size_t i = 0; i <= size_t(FMaxItems); ++i) Put16(raw + 2 + 2 * i, uint16_t(base + i * item));
    for (size_t i = 0; i <= p.Count(); ++i) {
        char* it = raw + base + i * item;
        Put32(it, p.Child[i]);
        if (i < p.Count()) {
            Put32(it + 4, p.Rec[i]);
            std::memcpy(it + 8, KeyAt(p, i), size_t(FKeyLen));
        }
    }
}

// Takes the head of the free list (or a page at the end). Changes are planned with every
// page they need taken first, so a damaged free list stops them before any write: a free
// page holds no keys, is not the root and is not taken twice by one change.
uint32_t TNtxIndex::AllocPage(std::vector<uint32_t>& taken) {
    if (FFreeHead) {
        uint32_t off = FFreeHead;
        if (off % kNtxPageSize || off + kNtxPageSize > FFileSize || off < kNtxPageSize)
            Damaged("free page offset " + std::to_string(off) + " outside the file");
        const std::string broken = "the free page list is broken at offset " + std::to_string(off);
        if (off == FRoot || std::find(taken.begin(), taken.end(), off) != taken.end())
            Damaged(broken + " (a page in use)");
        char raw[kNtxPageSize];
        ReadRaw(off, raw);
        if (Get16(raw) != 0) Damaged(broken + " (the page holds keys)");
        size_t slot = Get16(raw + 2);
        uint32_t next = slot + 4 <= kNtxPageSize ? Get32(raw + slot) : 0;
        if (next % kNtxPageSize || next + kNtxPageSize > FFileSize || next == off) Damaged(broken);
        FFreeHead = next;
        FCache.Erase(off);
        taken.push_back(off);
        return off;
    }
    uint64_t off = (FFileSize + kNtxPageSize - 1) / kNtxPageSize * kNtxPageSize;
    if (off > 0xFFFFFC00ULL) throw EDbfError(FPath, "the index is full (4 GB)");
    FFileSize = off + kNtxPageSize;
    taken.push_back(uint32_t(off));
    return uint32_t(off);
}

void TNtxIndex::FreePage(uint32_t offset) {
    TPage p;
    p.Offset = offset;
    p.Child = {FFreeHead};
    Store(p);
    FCache.Erase(offset);
    FFreeHead = offset;
}

std::string TNtxIndex::Pad(std::string_view key) const {
    std::string k(key.substr(0, size_t(FKeyLen)));
    k.resize(size_t(FKeyLen), ' ');
    return k;
}

int TNtxIndex::Compare(std::string_view a, std::string_view b) const {
    size_t n = std::min(a.size(), b.size());
    int r = std::memcmp(a.data(), b.data(), n);
    if (!r && a.size() != b.size()) r = a.size() < b.size() ? -1 : 1;
    r = r < 0 ? -1 : (r > 0 ? 1 : 0);
    return FDescending ? -r : r;
}

int TNtxIndex::CmpPrefix(const char* entry, std::string_view key) const {
    size_t n = std::min(key.size(), size_t(FKeyLen));
    int r = n ? std::memcmp(entry, key.data(), n) : 0;
    r = r < 0 ? -1 : (r > 0 ? 1 : 0);
    return FDescending ? -r : r;
}

int TNtxIndex::CmpFull(const char* entry, std::string_view key) const {
    int r = std::memcmp(entry, key.data(), size_t(FKeyLen));
    r = r < 0 ? -1 : (r > 0 ? 1 : 0);
    return FDescending ? -r : r;
}

// ---------------------------------------------------------------------------------
// open and create

std::unique_ptr<TNtxIndex> TNtxIndex::Open(const std::string& path, bool shared, bool readOnly) {
    std::unique_ptr<TNtxIndex> ix(new TNtxIndex);
    ix->FPath = path;
    ix->FShared = shared;
    ix->FReadOnly = readOnly;
    ix->FFd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (ix->FFd < 0) throw SysError("Cannot open index", path);
    TLockGuard g(*ix, false);
    ix->ReadHeader(true);
    return ix;
}

std::unique_ptr<TNtxIndex> TNtxIndex::Create(const std::string& path, const TNtxCreateInfo& info,
                                             const std::vector<TNtxEntry>& entries, bool shared) {
    TNtxKeyBuffer keys(size_t(std::clamp(info.KeyLength, 1, int(kNtxMaxKey))), entries.size());
    for (const auto& e : entries) keys.Add(e.Key, e.RecNo);
    return Create(path, info, keys, shared);
}

std::unique_ptr<TNtxIndex> TNtxIndex::Create(const std::string& path, const TNtxCreateInfo& info,
                                             const TNtxKeyBuffer& keys, bool shared) {
    if (info.KeyLength < 1 || info.KeyLength > int(kNtxMaxKey))
        throw EDbfError(path, "key length " + std::to_string(info.KeyLength) + " (1 to 250)");
    if (info.KeyExpr.size() > 255 || info.ForExpr.size() > 255)
        throw EDbfError(path, "key or FOR expression longer than 255 characters");
    std::unique_ptr<TNtxIndex> ix(new TNtxIndex);
    ix->FPath = path;
    ix->FShared = shared;
    ix->FKeyLen = info.KeyLength;
    ix->FKeyDec = info.KeyDecimals;
    ix->FMaxItems = NtxMaxItems(info.KeyLength);
    ix->FHalf = ix->FMaxItems / 2;
    ix->FUnique = info.Unique;
    ix->FDescending = info.Descending;
    ix->FKeyExpr = info.KeyExpr;
    ix->FForExpr = info.ForExpr;
    ix->FSignature = info.ForExpr.empty() ? 6 : 7;
    const size_t kl = size_t(info.KeyLength);
    if (keys.KeyLength() != kl) throw EDbfError(path, "keys of length " + std::to_string(keys.KeyLength()) + " for a key of " + std::to_string(kl));
    // Entries are sorted by their place in the buffer, each with eight bytes of its key as
    // a number (descending: inverted): most pairs are ordered by that alone, the rest by
    // the remaining bytes, ties by record. The eight are taken after the bytes every key
    // shares (zero-padded item codes all start with the same zeros), else nearly every
    // pair would fall back to comparing the keys themselves.
    struct TSortItem {
        uint64_t Prefix;
        uint32_t At;
    };
    const bool desc = info.Descending;
    size_t skip = keys.Size() ? kl : 0;
    for (uint32_t i = 1; i < keys.Size() && skip; ++i) {
        const char* a = keys.Key(0);
        const char* b = keys.Key(i);
        if (std::memcmp(a, b, skip) == 0) continue;
        size_t j = 0;
        while (a[j] == b[j]) ++j;
        skip = j;
    }
    if (skip == kl) skip = 0;   // every key alike: the order is the records'
    const size_t head = std::min<size_t>(8, kl - skip), tail = skip + head;
    std::vector<TSortItem> sorted;
    sorted.reserve(keys.Size());
    for (uint32_t i = 0; i < keys.Size(); ++i) {
        uint64_t p = 0;
        const auto* k = reinterpret_cast<const unsigned char*>(keys.Key(i)) + skip;
        for (size_t j = 0; j < 8; ++j) p = p << 8 | (j < head ? k[j] : 0);
        sorted.push_back({desc ? ~p : p, i});
    }
    std::sort(sorted.begin(), sorted.end(), [&](const TSortItem& a, const TSortItem& b) {
        if (a.Prefix != b.Prefix) return a.Prefix < b.Prefix;
        int c = kl > tail ? std::memcmp(keys.Key(a.At) + tail, keys.Key(b.At) + tail, kl - tail) : 0;
        if (desc) c = -c;
        return c ? c < 0 : keys.RecNo(a.At) < keys.RecNo(b.At);
    });
    if (info.Unique) {
        auto last = std::unique(sorted.begin(), sorted.end(), [&](const TSortItem& a, const TSortItem& b) {
            return std::memcmp(keys.Key(a.At), keys.Key(b.At), kl) == 0;
        });
        sorted.erase(last, sorted.end());
    }

    // Written beside the target and renamed over it at the end: a failed build leaves
    // the old file as it was.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    ix->FFd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (ix->FFd < 0) throw SysError("Cannot create index", path);
    struct TTempGuard {
        const std::string& Name;
        bool Done = false;
        ~TTempGuard() { if (!Done) ::unlink(Name.c_str()); }
    } guard{temp};
    ix->FFileSize = kNtxPageSize;
    ix->FVersion = 0;

    // Pack level by level: full pages with one separator between them, which goes up.
    // The leaves are taken straight from the sorted order; only the levels above them,
    // a page's worth smaller each, are copied out.
    struct TItem { uint32_t Child; uint32_t Rec; const char* Key; };
    std::vector<TItem> level;
    bool leaves = true;
    auto itemAt = [&](size_t i) {
        if (!leaves) return level[i];
        const uint32_t at = sorted[i].At;
        return TItem{0, keys.RecNo(at), keys.Key(at)};
    };
    uint32_t rightmost = 0;
    const size_t max = size_t(ix->FMaxItems), half = size_t(ix->FHalf);
    uint32_t next = uint32_t(kNtxPageSize);
    // Pages take consecutive offsets: they are written 64 at a time.
    std::string batch;
    uint32_t batchAt = next;
    auto flushBatch = [&]() {
        if (batch.empty()) return;
        DbfBeforeWrite(path);
        if (::pwrite(ix->FFd, batch.data(), batch.size(), off_t(batchAt)) != ssize_t(batch.size()))
            throw SysError("Cannot write index", path);
        batchAt += uint32_t(batch.size());
        batch.clear();
    };
    TPage p;
    auto writePage = [&](size_t from, size_t n, uint32_t right) {
        p.Offset = next;
        next += uint32_t(kNtxPageSize);
        p.Child.clear();
        p.Rec.clear();
        p.Keys.clear();
        for (size_t i = from; i < from + n; ++i) {
            const TItem it = itemAt(i);
            p.Child.push_back(it.Child);
            p.Rec.push_back(it.Rec);
            p.Keys.append(it.Key, kl);
        }
        p.Child.push_back(right);
        batch.resize(batch.size() + kNtxPageSize);
        ix->Encode(p, batch.data() + batch.size() - kNtxPageSize);
        if (batch.size() >= 64 * kNtxPageSize) flushBatch();
        return p.Offset;
    };
    for (;;) {
        const size_t count = leaves ? sorted.size() : level.size();
        if (count <= max) {
            ix->FRoot = writePage(0, count, rightmost);
            break;
        }
        // page boundaries: [start, count) then a separator
        std::vector<std::pair<size_t, size_t>> pages;
        size_t i = 0;
        while (count - i > max) {
            pages.push_back({i, max});
            i += max + 1;
        }
        size_t tail = count - i;
        if (tail < half && !pages.empty()) {
            size_t start = pages.back().first;
            size_t total = count - start;  // last full page, its separator and the tail
            size_t left = (total - 1) / 2;
            pages.back().second = left;
            pages.push_back({start + left + 1, total - left - 1});
        } else {
            pages.push_back({i, tail});
        }
        std::vector<TItem> up;
        up.reserve(pages.size());
        for (size_t k = 0; k < pages.size(); ++k) {
            auto [s, n] = pages[k];
            bool lastPage = k + 1 == pages.size();
            uint32_t right = lastPage ? rightmost : itemAt(s + n).Child;
            uint32_t off = writePage(s, n, right);
            if (lastPage) rightmost = off;
            else up.push_back({off, itemAt(s + n).Rec, itemAt(s + n).Key});
        }
        level.swap(up);
        if (leaves) {
            leaves = false;
            sorted = {};
        }
    }
    flushBatch();
    ix->FFileSize = next;

    char h[kNtxPageSize];
    std::memset(h, 0, sizeof h);
    Put16(h, ix->FSignature);
    Put16(h + 2, 1);
    Put32(h + 4, ix->FRoot);
    Put32(h + 8, 0);
    Put16(h + 12, uint16_t(kl + 8));
    Put16(h + 14, uint16_t(kl));
    Put16(h + 16, uint16_t(info.KeyDecimals));
    Put16(h + 18, uint16_t(ix->FMaxItems));
    Put16(h + 20, uint16_t(ix->FHalf));
    std::memcpy(h + 22, info.KeyExpr.data(), info.KeyExpr.size());
    h[278] = info.Unique ? 1 : 0;
    h[280] = info.Descending ? 1 : 0;
    std::memcpy(h + 282, info.ForExpr.data(), info.ForExpr.size());
    DbfBeforeWrite(path);
    if (::pwrite(ix->FFd, h, sizeof h, 0) != ssize_t(sizeof h)) throw SysError("Cannot write index", path);
    if (::rename(temp.c_str(), path.c_str()) != 0) throw SysError("Cannot replace index", path);
    guard.Done = true;
    ix->FVersion = 1;
    ix->FHeaderRaw.assign(h, sizeof h);
    ix->FFreeHead = 0;
    return ix;
}

// ---------------------------------------------------------------------------------
// cursor

bool TNtxIndex::SetCurrent() {
    while (!FStack.empty()) {
        const TPage& pg = *Load(FStack.back().Page);
        if (FStack.back().Index < int(pg.Count())) break;
        FStack.pop_back();
    }
    if (FStack.empty()) {
        FEof = true;
        FBof = false;
        FCurValid = false;
        return false;
    }
    const TPage& pg = *Load(FStack.back().Page);
    size_t i = size_t(FStack.back().Index);
    FCurKey.assign(KeyAt(pg, i), size_t(FKeyLen));
    FCurRec = pg.Rec[i];
    FEof = FBof = false;
    FCurValid = true;
    FCurVersion = FVersion;
    FStackStale = false;
    return true;
}

void TNtxIndex::DescendLeft(uint32_t page) {
    for (;;) {
        if (FStack.size() > size_t(kMaxDepth)) Damaged("the tree is deeper than 40 levels (a page loop)");
        const TPage& pg = *Load(page);
        FStack.push_back({page, 0});
        if (!pg.Child[0]) return;
        page = pg.Child[0];
    }
}

void TNtxIndex::DescendRight(uint32_t page) {
    for (;;) {
        if (FStack.size() > size_t(kMaxDepth)) Damaged("the tree is deeper than 40 levels (a page loop)");
        const TPage& pg = *Load(page);
        int n = int(pg.Count());
        if (pg.Child[size_t(n)]) {
            FStack.push_back({page, n});
            page = pg.Child[size_t(n)];
            continue;
        }
        FStack.push_back({page, n - 1});
        return;
    }
}

bool TNtxIndex::Bound(std::string_view key, bool upper, bool prefix, uint32_t recNo) {
    FStack.clear();
    uint32_t page = FRoot;
    for (;;) {
        if (FStack.size() > size_t(kMaxDepth)) Damaged("the tree is deeper than 40 levels (a page loop)");
        const TPage& pg = *Load(page);
        size_t lo = 0, hi = pg.Count();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            int c = prefix ? CmpPrefix(KeyAt(pg, mid), key) : CmpFull(KeyAt(pg, mid), key);
            if (upper ? c > 0 : (c > 0 || (c == 0 && pg.Rec[mid] >= recNo))) hi = mid;
            else lo = mid + 1;
        }
        FStack.push_back({page, int(lo)});
        uint32_t child = pg.Child[lo];
        if (!child) break;
        page = child;
    }
    return SetCurrent();
}

bool TNtxIndex::StepNext() {
    if (FStack.empty()) { FEof = true; FCurValid = false; return false; }
    auto& top = FStack.back();
    const TPage& pg = *Load(top.Page);
    uint32_t child = pg.Child[size_t(top.Index) + 1];
    top.Index += 1;
    if (child) DescendLeft(child);
    return SetCurrent();
}

bool TNtxIndex::StepPrev() {
    if (FStack.empty()) { FBof = true; FCurValid = false; return false; }
    auto& top = FStack.back();
    const TPage& pg = *Load(top.Page);
    uint32_t child = pg.Child[size_t(top.Index)];
    if (child) DescendRight(child);
    else top.Index -= 1;
    while (!FStack.empty() && FStack.back().Index < 0) {
        FStack.pop_back();
        if (!FStack.empty()) FStack.back().Index -= 1;
    }
    if (FStack.empty()) {
        FBof = true;
        FEof = false;
        FCurValid = false;
        return false;
    }
    return SetCurrent();
}

bool TNtxIndex::FindEntry(std::string_view key, uint32_t recNo) {
    // Equal keys stand in record order in what this engine writes: one descent, however
    // many records share the key (an update flag, a change stamp).
    if (Bound(key, false, false, recNo) && FCurRec == recNo && CmpFull(FCurKey.data(), key) == 0) return true;
    // Other engines add an equal key after those present: look at every equal one.
    if (!Bound(key, false, false)) return false;
    while (!FEof && CmpFull(FCurKey.data(), key) == 0) {
        if (FCurRec == recNo) return true;
        StepNext();
    }
    return false;
}

// After another station (or this object) changed the file: back onto the current entry.
// false when it is gone; the cursor then stands on an entry that followed it.
bool TNtxIndex::Revalidate() {
    if (FCurValid && FCurVersion == FVersion && !FStackStale) return true;
    if (!FCurValid) return true;
    std::string key = FCurKey;
    uint32_t rec = FCurRec;
    if (Bound(key, false, false, rec) && FCurRec == rec && CmpFull(FCurKey.data(), key) == 0) return true;
    if (!Bound(key, false, false)) return false;
    // Not where record order puts it: a file from another engine may hold equal keys in
    // the order they were added, so look at all of them. Gone: stand on the first equal
    // key with a higher record number, else on the first greater key.
    std::vector<TPos> after;
    while (!FEof && CmpFull(FCurKey.data(), key) == 0) {
        if (FCurRec == rec) return true;
        if (FCurRec > rec && after.empty()) after = FStack;
        StepNext();
    }
    if (!after.empty()) {
        FStack = std::move(after);
        SetCurrent();
    }
    return false;
}

bool TNtxIndex::First() {
    return ReadOp([&]() -> bool {
        FStack.clear();
        DescendLeft(FRoot);
        if (!SetCurrent()) { FBof = true; return false; }
        return true;
    });
}

bool TNtxIndex::Last() {
    return ReadOp([&]() -> bool {
        FStack.clear();
        DescendRight(FRoot);
        while (!FStack.empty() && FStack.back().Index < 0) {
            FStack.pop_back();
            if (!FStack.empty()) FStack.back().Index -= 1;
        }
        if (!SetCurrent()) { FBof = true; return false; }
        return true;
    });
}

bool TNtxIndex::Next() {
    return ReadOp([&]() -> bool {
        if (!FCurValid) { FEof = true; return false; }
        if (!Revalidate()) return !FEof;
        return StepNext();
    });
}

bool TNtxIndex::Prev() {
    return ReadOp([&]() -> bool {
        if (!FCurValid) {
            if (FEof) {  // from EOF back to the last entry
                FStack.clear();
                DescendRight(FRoot);
                while (!FStack.empty() && FStack.back().Index < 0) {
                    FStack.pop_back();
                    if (!FStack.empty()) FStack.back().Index -= 1;
                }
                if (SetCurrent()) return true;
            }
            FBof = true;
            return false;
        }
        if (!Revalidate() && FEof) {
            FStack.clear();
            DescendRight(FRoot);
            return SetCurrent();
        }
        return StepPrev();
    });
}

bool TNtxIndex::Seek(std::string_view key, bool soft, bool last) {
    return ReadOp([&]() -> bool {
        if (key.size() > size_t(FKeyLen)) key = key.substr(0, size_t(FKeyLen));
        if (last) {
            Bound(key, true, true);
            // one step back from the first greater key is the last equal one, if any
            if (FEof) {
                FStack.clear();
                DescendRight(FRoot);
                while (!FStack.empty() && FStack.back().Index < 0) {
                    FStack.pop_back();
                    if (!FStack.empty()) FStack.back().Index -= 1;
                }
                SetCurrent();
            } else {
                StepPrev();
            }
            if (FCurValid && CmpPrefix(FCurKey.data(), key) == 0) return true;
        }
        bool any = Bound(key, false, true);
        if (any && CmpPrefix(FCurKey.data(), key) == 0) return true;
        if (!soft) {
            FStack.clear();
            FEof = true;
            FCurValid = false;
        }
        return false;
    });
}

bool TNtxIndex::GoTo(std::string_view key, uint32_t recNo) {
    // An exclusive index after Insert: already there.
    if (FOnInserted && FCurValid && FCurRec == recNo && key.size() == FCurKey.size() && key == FCurKey) return true;
    return ReadOp([&]() -> bool {
        return FindEntry(Pad(key), recNo);
    });
}

// ---------------------------------------------------------------------------------
// changes

bool TNtxIndex::Insert(std::string_view keyIn, uint32_t recNo) {
    FOnInserted = false;
    if (FReadOnly) throw EDbfError(FPath, "the index is open read-only");
    TLockGuard g(*this, true);
    TCursorKeeper keep(*this);
    std::string key = Pad(keyIn);
    if (FUnique && Bound(key, false, false) && CmpFull(FCurKey.data(), key) == 0) return false;
    // The path's pages as cached; a page is copied only when it is to change, so that the
    // cache never holds what was not written.
    std::vector<std::shared_ptr<TPage>> path;
    std::vector<int> idx;
    uint32_t page = FRoot;
    for (;;) {
        if (path.size() > size_t(kMaxDepth)) Damaged("the tree is deeper than 40 levels (a page loop)");
        std::shared_ptr<TPage> p = Load(page);
        // Equal keys stand in record order, as a rebuild writes them: the tree does not
        // depend on which of two terminals inserted first.
        size_t lo = 0, hi = p->Count();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            const int c = CmpFull(KeyAt(*p, mid), key);
            if (c > 0 || (c == 0 && p->Rec[mid] > recNo)) hi = mid;
            else lo = mid + 1;
        }
        path.push_back(p);
        idx.push_back(int(lo));
        if (!p->Child[lo]) break;
        page = p->Child[lo];
    }
    const size_t kl = size_t(FKeyLen);
    {
        path.back() = std::make_shared<TPage>(*path.back());
        TPage& leaf = *path.back();
        size_t i = size_t(idx.back());
        leaf.Rec.insert(leaf.Rec.begin() + long(i), recNo);
        leaf.Keys.insert(i * kl, key);
        leaf.Child.push_back(0);
    }
    // Plan the splits from the leaf up, taking every new page before anything is written.
    std::vector<TPage> fresh;       // right halves, and a new root
    size_t top = path.size() - 1;   // the highest existing page that changes
    uint32_t newRoot = 0;
    const uint32_t oldFree = FFreeHead;
    const uint64_t oldSize = FFileSize;
    try {
        std::vector<uint32_t> taken;
        for (size_t level = path.size(); level-- > 0;) {
            top = level;
            TPage& p = *path[level];
            if (p.Count() <= size_t(FMaxItems)) break;
            size_t half = size_t(FHalf);
            TPage right;
            right.Offset = AllocPage(taken);
            right.Rec.assign(p.Rec.begin() + long(half) + 1, p.Rec.end());
            right.Keys = p.Keys.substr((half + 1) * kl);
            right.Child.assign(p.Child.begin() + long(half) + 1, p.Child.end());
            std::string medKey = p.Keys.substr(half * kl, kl);
            uint32_t medRec = p.Rec[half];
            p.Rec.resize(half);
            p.Keys.resize(half * kl);
            p.Child.resize(half + 1);
            const uint32_t rightOffset = right.Offset;
            fresh.push_back(std::move(right));
            if (level == 0) {
                TPage root;
                root.Offset = newRoot = AllocPage(taken);
                root.Rec = {medRec};
                root.Keys = medKey;
                root.Child = {p.Offset, rightOffset};
                fresh.push_back(std::move(root));
                break;
            }
            path[level - 1] = std::make_shared<TPage>(*path[level - 1]);
            TPage& parent = *path[level - 1];
            size_t j = size_t(idx[level - 1]);
            parent.Rec.insert(parent.Rec.begin() + long(j), medRec);
            parent.Keys.insert(j * kl, medKey);
            parent.Child.insert(parent.Child.begin() + long(j) + 1, rightOffset);
        }
    } catch (...) {
        FFreeHead = oldFree;
        FFileSize = oldSize;
        throw;
    }
    // Every state on disk is the old tree or holds more: the new pages first (nothing
    // points to them yet), then the changed pages from the top down, so that a page is
    // cut only after its upper half can be reached through its parent. A cut in between
    // leaves at worst entries found twice, and the dirty mark asks for a reindex.
    const bool several = !fresh.empty();
    const bool wasDirty = FDirty;  // a mark found at open stays until a reindex
    if (several) {
        FDirty = true;
        WriteHeader();  // the pages taken off the free list are no longer free
        for (const TPage& p : fresh) Store(p);
        if (newRoot) {
            FRoot = newRoot;
            WriteHeader();
        }
    }
    for (size_t level = top; level < path.size(); ++level) Store(path[level]);
    FDirty = wasDirty;
    WriteHeader();
    if (!FShared) {
        // Nobody else changes the file: the cursor stands on the new entry, and its page
        // path is found again only when the cursor moves.
        keep.Release();
        FCurKey = key;
        FCurRec = recNo;
        FCurValid = true;
        FEof = FBof = false;
        FStackStale = true;
        FOnInserted = true;
    }
    return true;
}

bool TNtxIndex::Remove(std::string_view keyIn, uint32_t recNo) {
    FOnInserted = false;
    if (FReadOnly) throw EDbfError(FPath, "the index is open read-only");
    TLockGuard g(*this, true);
    TCursorKeeper keep(*this);
    std::string key = Pad(keyIn);
    if (!FindEntry(key, recNo)) return false;
    const size_t kl = size_t(FKeyLen);
    // the pages as cached, each copied before it changes (as in Insert)
    std::vector<std::shared_ptr<TPage>> path;
    std::vector<int> idx;
    for (const auto& e : FStack) {
        path.push_back(Load(e.Page));
        idx.push_back(e.Index);
    }
    path.back() = std::make_shared<TPage>(*path.back());
    TPage& at = *path.back();
    size_t i = size_t(idx.back());
    if (!at.Child[i]) {
        at.Rec.erase(at.Rec.begin() + long(i));
        at.Keys.erase(i * kl, kl);
        at.Child.pop_back();
    } else {
        // replace by the predecessor, the last key of the left subtree's rightmost leaf
        size_t atLevel = path.size() - 1;
        uint32_t page = at.Child[i];
        for (;;) {
            if (path.size() > size_t(kMaxDepth)) Damaged("the tree is deeper than 40 levels (a page loop)");
            std::shared_ptr<TPage> p = Load(page);
            size_t n = p->Count();
            path.push_back(p);
            idx.push_back(int(n));
            if (!p->Child[n]) break;
            page = p->Child[n];
        }
        path.back() = std::make_shared<TPage>(*path.back());
        TPage& leaf = *path.back();
        if (leaf.Count() == 0) Damaged("page at offset " + std::to_string(leaf.Offset) + " is an empty leaf");
        size_t last = leaf.Count() - 1;
        TPage& holder = *path[atLevel];
        holder.Rec[i] = leaf.Rec[last];
        std::memcpy(&holder.Keys[i * kl], KeyAt(leaf, last), kl);
        leaf.Rec.pop_back();
        leaf.Keys.resize(last * kl);
        leaf.Child.pop_back();
        idx.back() = int(last);
    }
    Rebalance(path, idx);
    WriteHeader();
    return true;
}

void TNtxIndex::Rebalance(std::vector<std::shared_ptr<TPage>>& path, std::vector<int>& idx) {
    const size_t kl = size_t(FKeyLen);
    const size_t minKeys = size_t(FHalf);
    std::set<uint32_t> freed;
    std::vector<std::shared_ptr<TPage>> extra;  // siblings changed on the way
    for (size_t level = path.size() - 1; level >= 1; --level) {
        if (path[level]->Count() >= minKeys) break;
        path[level - 1] = std::make_shared<TPage>(*path[level - 1]);
        TPage& P = *path[level];   // a copy already: it lost an entry
        TPage& Q = *path[level - 1];
        size_t j = size_t(idx[level - 1]);
        std::shared_ptr<TPage> L, R;
        if (j > 0) L = std::make_shared<TPage>(*Load(Q.Child[j - 1]));
        if (j < Q.Count()) R = std::make_shared<TPage>(*Load(Q.Child[j + 1]));
        if (L && L->Count() > minKeys) {
            size_t ln = L->Count();
            P.Rec.insert(P.Rec.begin(), Q.Rec[j - 1]);
            P.Keys.insert(0, KeyAt(Q, j - 1), kl);
            P.Child.insert(P.Child.begin(), L->Child[ln]);
            Q.Rec[j - 1] = L->Rec[ln - 1];
            std::memcpy(&Q.Keys[(j - 1) * kl], KeyAt(*L, ln - 1), kl);
            L->Rec.pop_back();
            L->Keys.resize((ln - 1) * kl);
            L->Child.pop_back();
            extra.push_back(L);
            break;
        }
        if (R && R->Count() > minKeys) {
            P.Rec.push_back(Q.Rec[j]);
            P.Keys.append(KeyAt(Q, j), kl);
            P.Child.push_back(R->Child[0]);
            Q.Rec[j] = R->Rec[0];
            std::memcpy(&Q.Keys[j * kl], KeyAt(*R, 0), kl);
            R->Rec.erase(R->Rec.begin());
            R->Keys.erase(0, kl);
            R->Child.erase(R->Child.begin());
            extra.push_back(R);
            break;
        }
        if (L) {
            L->Rec.push_back(Q.Rec[j - 1]);
            L->Keys.append(KeyAt(Q, j - 1), kl);
            L->Rec.insert(L->Rec.end(), P.Rec.begin(), P.Rec.end());
            L->Keys += P.Keys;
            L->Child.insert(L->Child.end(), P.Child.begin(), P.Child.end());
            Q.Rec.erase(Q.Rec.begin() + long(j) - 1);
            Q.Keys.erase((j - 1) * kl, kl);
            Q.Child.erase(Q.Child.begin() + long(j));
            freed.insert(P.Offset);
            extra.push_back(L);
        } else if (R) {
            P.Rec.push_back(Q.Rec[j]);
            P.Keys.append(KeyAt(Q, j), kl);
            P.Rec.insert(P.Rec.end(), R->Rec.begin(), R->Rec.end());
            P.Keys += R->Keys;
            P.Child.insert(P.Child.end(), R->Child.begin(), R->Child.end());
            Q.Rec.erase(Q.Rec.begin() + long(j));
            Q.Keys.erase(j * kl, kl);
            Q.Child.erase(Q.Child.begin() + long(j) + 1);
            freed.insert(R->Offset);
        }
    }
    TPage& root = *path[0];
    if (root.Count() == 0 && root.Child[0]) {
        FRoot = root.Child[0];
        freed.insert(root.Offset);
    }
    std::vector<std::shared_ptr<TPage>> writes;
    for (auto* list : {&extra, &path})
        for (auto& p : *list) {
            if (freed.count(p->Offset)) continue;
            const std::shared_ptr<TPage>& cached = Load(p->Offset);
            if (cached == p) continue;   // never copied: unchanged
            const TPage& was = *cached;
            if (was.Rec != p->Rec || was.Keys != p->Keys || was.Child != p->Child) writes.push_back(p);
        }
    // A change of several pages carries the dirty mark while it is written.
    const bool wasDirty = FDirty;
    if (writes.size() + freed.size() > 1) {
        FDirty = true;
        WriteHeader();
    }
    for (auto& p : writes) Store(p);
    for (auto off : freed) FreePage(off);
    FDirty = wasDirty;
}

// ---------------------------------------------------------------------------------
// whole-tree walks

void TNtxIndex::ForEach(const std::function<void(std::string_view, uint32_t)>& fn) {
    TLockGuard g(*this, false);
    std::set<uint32_t> seen;
    std::vector<uint32_t> above;
    std::function<void(uint32_t, int)> visit = [&](uint32_t page, int depth) {
        if (depth > kMaxDepth) Damaged("the tree is deeper than 40 levels (a page loop)");
        if (std::find(above.begin(), above.end(), page) != above.end())
            Damaged("page at offset " + std::to_string(page) + " points back to itself (a page loop)");
        // A split cut short leaves a page under two parents: its entries are given once.
        if (!seen.insert(page).second) return;
        auto p = Load(page);
        above.push_back(page);
        for (size_t i = 0; i <= p->Count(); ++i) {
            if (p->Child[i]) visit(p->Child[i], depth + 1);
            if (i < p->Count()) fn(std::string_view(KeyAt(*p, i), size_t(FKeyLen)), p->Rec[i]);
        }
        above.pop_back();
    };
    visit(FRoot, 0);
}

void TNtxIndex::ForEachFrom(std::string_view key, const std::function<bool(std::string_view, uint32_t)>& fn) {
    TLockGuard g(*this, false);   // one lock for the walk, not a look at the header per step
    Seek(key, true);
    while (FCurValid && !FEof) {
        if (!fn(FCurKey, FCurRec)) return;
        StepNext();
    }
}

size_t TNtxIndex::Count() {
    size_t n = 0;
    ForEach([&](std::string_view, uint32_t) { ++n; });
    return n;
}

std::vector<uint32_t> TNtxIndex::FreePages() {
    TLockGuard g(*this, false);
    std::vector<uint32_t> out;
    uint32_t off = FFreeHead;
    while (off) {
        if (off % kNtxPageSize || off + kNtxPageSize > FFileSize || out.size() > FFileSize / kNtxPageSize)
            Damaged("the free page list is broken at offset " + std::to_string(off));
        out.push_back(off);
        char raw[kNtxPageSize];
        ReadRaw(off, raw);
        size_t slot = Get16(raw + 2);
        off = slot + 4 <= kNtxPageSize ? Get32(raw + slot) : 0;
    }
    return out;
}

void TNtxIndex::Check() {
    TLockGuard g(*this, false);
    std::set<uint32_t> seen;
    int leafDepth = -1;
    std::string prev;
    bool havePrev = false;
    std::function<void(uint32_t, int)> visit = [&](uint32_t page, int depth) {
        if (depth > kMaxDepth) Damaged("the tree is deeper than 40 levels (a page loop)");
        if (!seen.insert(page).second) Damaged("page at offset " + std::to_string(page) + " is reached twice");
        auto p = Load(page);
        bool leaf = p->Child[0] == 0;
        if (leaf) {
            if (leafDepth < 0) leafDepth = depth;
            else if (leafDepth != depth) Damaged("leaves at different depths");
        }
        for (size_t i = 0; i <= p->Count(); ++i) {
            if (p->Child[i]) visit(p->Child[i], depth + 1);
            if (i < p->Count()) {
                std::string_view k(KeyAt(*p, i), size_t(FKeyLen));
                if (havePrev && CmpFull(prev.data(), k) > 0)
                    Damaged("keys out of order in the page at offset " + std::to_string(page));
                prev.assign(k);
                havePrev = true;
            }
        }
    };
    visit(FRoot, 0);
}
