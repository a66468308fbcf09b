/*
 * Keeps settings as rows of a DBF table with two text columns: SECTION holds "Section:Key" and
 * VALUE the value as text. SetFileName must come first, since it sets the folders and loads the
 * table. Typed reads end in ReadText, which tries the cache, then the read table, then the
 * default. Writes end in WriteText, which changes the shared table and then the cache; in batch
 * mode a changed value waits in the cache for FlushBatch. The read table may be a local copy of
 * the shared one, renewed by Reload. Cache objects such as TIniInteger hold a parsed value on top
 * until invalidated.
 */
#include "ZelIni.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Errors.h"
#include "common/FileNames.h"
#include "common/TextCodec.h"
#include "common/IniObjectStorage.h"
#include "common/SecretBox.h"
#include "dbf/DbfLocks.h"
#include "dbf/DbfTable.h"

// One set of hooks for the whole process, built on the first call so that it is ready whatever the
// start-up order of other statics. A hook may be empty, so the callers here test it before use.
TIniLinks& IniLinks() {
    static TIniLinks links;
    return links;
}

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char holds for bytes above 127.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string ComposeKey(const std::string& section, const std::string& key) { return section + ":" + key; }

// The number is joined without a separator: section "Print", key "Port" and 2 give "Print:Port2".
// Key "Port1" with 2 would therefore give the same name as "Port" with 12.
std::string ComposeKey(const std::string& section, const std::string& key, int n) {
    return section + ":" + key + std::to_string(n);
}

std::string WithSlash(std::string folder) {
    folder = NormalizeSeparators(folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// "Tovrin.INI" gives "Tovrin.dbf": the name up to and including its first ".", then "dbf".
std::string TableNameOf(const std::string& fileName) {
    // The folder is cut off before the dot is looked for, so a dot in a folder name cannot end the
    // table name early. Since the first dot counts, "Store.old.ini" gives "Store.dbf".
    std::string name = NormalizeSeparators(fileName);
    auto slash = name.rfind('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
    auto dot = name.find('.');
    return dot == std::string::npos ? name + ".dbf" : name.substr(0, dot + 1) + "dbf";
}

std::string FolderOf(const std::string& fileName) {
    std::string name = NormalizeSeparators(fileName);
    auto slash = name.rfind('/');
    // A bare file name means the current folder. It is spelled "./" because WithSlash would turn
    // an empty folder into "/", the root.
    return slash == std::string::npos ? std::string("./") : name.substr(0, slash + 1);
}

// Throws instead of falling back to a default, so a damaged number is not mistaken for an unset
// one. The key serves only the message.
int32_t ToInteger(const std::string& text, const std::string& key) {
    int32_t v = 0;
    if (!TryParseIniInteger(text, v))
        throw EConvertError("'" + text + "' is not a valid integer value (" + key + ")");
    return v;
}

// The Currency parser goes first, and the way through double is taken only for text it refuses.
// When both refuse, the caller gets EConvertError with the key named.
Currency ToCurrency(const std::string& text, const std::string& key) {
    Currency c;
    if (Currency::TryParse(text, c)) return c;
    double d = 0;
    if (TryParseIniFloat(text, d)) return Currency::FromDouble(d);
    throw EConvertError("'" + text + "' is not a valid floating point value (" + key + ")");
}

// Shortest decimal text with "." (twelve and a half is "12.5").
std::string CurrencyText(Currency c) {
    std::string s = c.ToString(4);
    // Zeros are cut only behind a point: "12.5000" becomes "12.5" and "3.0000" becomes "3." and
    // then "3". Without this test a text such as "100" would shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

std::string IntText(int32_t v) { return std::to_string(v); }

// True when the old keys of the migration name a true value: T, t, Y, y, or the "1"
// this program writes.
bool MigratedBool(const std::string& text) {
    // Only the first character is looked at, so "True" and "yes" count as true just like "T" and
    // "y". Empty text is false.
    return !text.empty() && std::strchr("TtYy1", text[0]) != nullptr;
}

// Copies src to dst through a temporary file renamed into place, holding shared locks
// on the append lock and every record lock of src so no writer is half-way through,
// and checking that the copy holds every record its header counts.
bool CopyTableUnderSharedLock(const std::string& src, const std::string& dst) {
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    bool ok = false;
    // The process id keeps two programs copying at the same time from writing into one temporary
    // file. The file lies beside dst, so the rename stays within one file system and replaces dst
    // in a single step.
    std::string tmp = dst + ".tmp" + std::to_string(::getpid());
    int out = -1;
    try {
        // The append lock and every record lock, shared: writers finish first.
        constexpr off_t start = dbflock::kHeader;
        constexpr off_t length = dbflock::kTableStart + dbflock::kTableLength - dbflock::kHeader;
        bool locked = false;
        // Forty tries with a pause of 50 ms give writers about two seconds to finish. After that
        // the copy is given up and the caller stays with the previous one.
        for (int i = 0; i < 40 && !locked; ++i) {
            locked = dbflock::Lock(in, start, length, false, false);
            if (!locked) ::usleep(50000);
        }
        if (!locked) {
            ::close(in);
            return false;
        }
        // The whole table is read into memory and the locks are released before anything is
        // written, so writers wait for the read alone and not for the write and fsync of the copy.
        std::string bytes;
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(in, buf, sizeof buf);
            // A read broken off by a signal has failed without moving data, so it is simply tried
            // again. Other errors throw to the handler below, which turns them into false.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EPosError("read");
            if (n == 0) break;
            bytes.append(buf, static_cast<size_t>(n));
        }
        dbflock::Unlock(in, start, length);
        // The header must describe a whole table.
        if (bytes.size() >= 32) {
            // DBF header numbers are stored low byte first, so they are put together byte by byte.
            // The record count takes bytes 4 to 7, the header length 8 and 9, the record length 10
            // and 11.
            auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
                                                static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8; };
            uint32_t count = u16(4) | u16(6) << 16;
            uint32_t headerLen = u16(8), recordLen = u16(10);
            // A DBF header has at least 32 bytes and an end mark, hence 33. A header of 97 bytes
            // with 100 records of 50 needs at least 5097 bytes; fewer means a cut-off table, which
            // is not copied. The sum is done in 64 bits because count times length can overflow
            // 32.
            if (headerLen >= 33 && recordLen >= 1 &&
                static_cast<uint64_t>(headerLen) + static_cast<uint64_t>(count) * recordLen <= bytes.size()) {
                out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                // A short write counts as a failure. The fsync comes before the rename so that dst
                // does not get its new name before the data is on disk.
                if (out >= 0 && ::write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    ::fsync(out) == 0) {
                    ::close(out);
                    // Marks the descriptor as closed, so the cleanup below does not close the same
                    // number a second time.
                    out = -1;
                    ok = ::rename(tmp.c_str(), dst.c_str()) == 0;
                }
            }
        }
    } catch (...) {
        ok = false;
    }
    if (out >= 0) ::close(out);
    // Removes what a failed attempt left behind. When the temporary file was never made, the
    // unlink fails without harm.
    if (!ok) ::unlink(tmp.c_str());
    ::close(in);
    return ok;
}

} // namespace

// The link's answer goes first and the global data path is asked only when the link is unset or
// answers with an empty text. The result may lack a closing slash, which is why RenamePortIds
// passes it through WithSlash.
std::string DataFolderOf(const std::function<std::string()>& Link) {
    std::string folder = Link ? Link() : std::string();
    if (folder.empty() && PosGlobals) folder = PosGlobals->DataPath();
    if (folder.empty()) throw EPosError("The data folder is not known");
    return folder;
}

// Wraps one record change so that the table is not left half-way through an edit. Fill should only
// set fields: the record is already open for change when it runs, and Post follows it. If Fill or
// Post throws, the change is cancelled and the caller gets the same exception.
void PostRecord(TDbfTable& Table, bool Append, const std::function<void()>& Fill) {
    if (Append)
        Table.Append();   // posted under the append lock
    else
        Table.Edit();     // takes the record lock and re-reads the record
    try {
        Fill();
        Table.Post();
    } catch (...) {
        Table.Cancel();
        throw;
    }
}

// ---------------------------------------------------------------- cache objects

TIniCacheObject::TIniCacheObject(TDBFIni& owner, std::string section, std::string key)
    : Section(std::move(section)), Key(std::move(key)), FOwner(owner) {
    // The owner keeps the bare address, which TIni::Reload uses to invalidate the object. The
    // object must therefore not move in memory while the owner can still reload.
    FOwner.FCacheObjects.push_back(this);
}

// Asks the owner once and keeps the parsed number until Valid is cleared. Text that is no number
// throws out of ReadInteger before Valid is set, so the next call tries again.
int32_t TIniInteger::GetValue() {
    if (!Valid) {
        FValue = FOwner.ReadInteger(Section, Key, Default);
        Valid = true;
    }
    return FValue;
}

// Clearing Valid first makes the comparison use the owner's present value instead of an old
// FValue. A value equal to it, the default included, is not written: with Default 1 and no such
// key, setting 1 leaves the table alone. FValue changes only after the write has succeeded. The
// other three types work the same way.
void TIniInteger::SetValue(int32_t v) {
    Valid = false;
    if (GetValue() != v) {
        FOwner.WriteInteger(Section, Key, v);
        FValue = v;
    }
}

Currency TIniCurrency::GetValue() {
    if (!Valid) {
        // The default travels as text and comes back through the same parser as a stored value, so
        // both take one path. The joined name is only for the error message.
        FValue = ToCurrency(FOwner.ReadString(Section, Key, CurrencyText(Default)), Section + ":" + Key);
        Valid = true;
    }
    return FValue;
}

void TIniCurrency::SetValue(Currency v) {
    Valid = false;
    if (GetValue() != v) {
        FOwner.WriteString(Section, Key, CurrencyText(v));
        FValue = v;
    }
}

std::string TIniString::GetValue() {
    if (!Valid) {
        FValue = FOwner.ReadString(Section, Key, Default);
        Valid = true;
    }
    return FValue;
}

void TIniString::SetValue(const std::string& v) {
    Valid = false;
    if (GetValue() != v) {
        FOwner.WriteString(Section, Key, v);
        FValue = v;
    }
}

bool TIniBoolean::GetValue() {
    if (!Valid) {
        FValue = FOwner.ReadBool(Section, Key, Default);
        Valid = true;
    }
    return FValue;
}

void TIniBoolean::SetValue(bool v) {
    Valid = false;
    if (GetValue() != v) {
        FOwner.WriteBool(Section, Key, v);
        FValue = v;
    }
}

// ---------------------------------------------------------------- TDBFIni

namespace {
// A stamp kept elsewhere as 0 differs from the first one, since counting starts at 1. Relaxed
// order is enough for the count itself but orders no other memory, so a new stamp does not make
// settings data visible to another thread.
std::atomic<uint64_t> GIniChanges{1};
void NoteIniChange() { GIniChanges.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

// The number is shared by every TDBFIni object in the process, so it tells that something changed
// but not where. Compare it for being different from a stored stamp.
uint64_t TDBFIni::ChangeStamp() { return GIniChanges.load(std::memory_order_relaxed); }

// The read table is opened read-only because changes go through the write table alone. The two may
// stand for different files once SetFileName has run.
TDBFIni::TDBFIni() : FReadTable(std::make_unique<TDbfTable>()), FWriteTable(std::make_unique<TDbfTable>()) {
    FReadTable->SetReadOnly(true);
    FReadTable->SetTranslateASCII(true);
    FWriteTable->SetTranslateASCII(true);
    NoteIniChange();
}

// Ends an open edit before closing and swallows errors, because an exception leaving a destructor
// would end the program. Values still waiting in batch mode are not written here, so
// SetBatchMode(false) has to come before.
TDBFIni::~TDBFIni() {
    NoteIniChange();
    try {
        if (FWriteTable->State() != TDataSetState::Browse && FWriteTable->Active()) FWriteTable->Cancel();
        FWriteTable->Close();
        FReadTable->Close();
    } catch (...) {
    }
}

// CheckFits measures against the same two widths, so they must change together.
void TDBFIni::CreateSettingsTable(const std::string& path) {
    TDbfTable::CreateTable(path, {{"SECTION", 'C', kSectionWidth, 0}, {"VALUE", 'C', kValueWidth, 0}});
}

void TDBFIni::SetFileName(const std::string& fileName) {
    FFileName = fileName;
    // An empty name is stored and nothing else happens: tables that were open stay open under
    // their old names.
    if (fileName.empty()) return;
    FReadTable->Close();
    FWriteTable->Close();
    FWriteFolder = WithSlash(FolderOf(fileName));
    FReadFolder = WithSlash(TerminalDir());
    FTableName = TableNameOf(fileName);
    FWriteTable->SetDatabaseName(FWriteFolder);
    FWriteTable->SetTableName(FTableName);
    FReadTable->SetDatabaseName(FReadFolder);
    FReadTable->SetTableName(FTableName);
    // Runs once folders and names are set, since TLIni creates a missing table from them, and
    // before Reload, which opens that table.
    PrepareTable();
    Reload();
}

// Starts afresh from the files. Cached lines go, including changes that batch mode has not flushed
// yet, and so does the list of absent keys, which was true only for the former table. The cache is
// merely marked stale here; the first lookup or store fills it.
void TDBFIni::Reload() {
    NoteIniChange();
    FCache.clear();
    FCacheIndex.clear();
    FAbsent.clear();
    FWriteTable->Close();
    RefreshCopy();
    OpenReadOnly();
    FCacheStale = true;
}

void TDBFIni::RefreshCopy() {
    std::string src, dst;
    // The copy is made only when the shared table lives elsewhere; a failed copy keeps the
    // previous one in use.
    FReadsCopy = false;
    // With no shared table to be found there is nothing to copy, and the read table is opened as
    // it stands in the terminal folder.
    if (!FindFileNoCase(FWriteFolder, FTableName, src)) return;
    dst = ResolveFileName(FReadFolder, FTableName);
    struct stat a{}, b{};
    // Device and inode tell whether both paths lead to one file, even through a link or another
    // spelling. Copying it onto itself would put a new file under that name while programs that
    // have the old one open went on writing to the old.
    if (::stat(src.c_str(), &a) == 0 && ::stat(dst.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return;
    FReadsCopy = true;
    // Closed before the copy is renamed into place; a table left open would go on reading the
    // replaced file.
    FReadTable->Close();
    const bool copied = CopyTableUnderSharedLock(src, dst);
    // A damaged or locked shared table leaves this terminal on its last copy: said once.
    if (!copied && !FCopyFailed)
        GlobalsBugTrack("Settings table " + src + " could not be read (damaged or locked); the copy of " +
                        dst + " stays in use");
    // A success clears the flag, so a failure after it is logged again, while repeated failures in
    // a row give one message.
    FCopyFailed = !copied;
}

void TDBFIni::OpenReadOnly() {
    if (!FReadTable->Active()) FReadTable->Open();
}

void TDBFIni::OpenWritable() {
    if (!FWriteTable->Active()) FWriteTable->Open();
}

// Loads every row of the read table, marked as standing in the table and unchanged. The two field
// references are fetched once and give the current record's text as the loop moves on.
void TDBFIni::FillCache() {
    OpenReadOnly();
    FCache.clear();
    auto& section = FReadTable->FieldByName("SECTION");
    auto& value = FReadTable->FieldByName("VALUE");
    for (FReadTable->First(); !FReadTable->Eof(); FReadTable->Next())
        FCache.push_back({section.AsString(), value.AsString(), true, false});
    RebuildIndex();
    FCacheStale = false;
}

// Maps the upper-case name to a position in FCache, which makes cache lookups ignore case.
// Positions shift when a line is erased, so the index has to be rebuilt after that.
void TDBFIni::RebuildIndex() {
    FCacheIndex.clear();
    for (size_t i = 0; i < FCache.size(); ++i) FCacheIndex.emplace(Upper(FCache[i].Key), i);   // first one wins
}

// The pointer leads into FCache and holds only until the next store, fill or reload, any of which
// can move or drop the lines. Use it at once and do not keep it.
const TDBFIni::TCacheLine* TDBFIni::LookupCache(const std::string& Key) {
    if (FCacheStale) FillCache();
    auto it = FCacheIndex.find(Upper(Key));
    return it == FCacheIndex.end() ? nullptr : &FCache[it->second];
}

// Reads the read table directly, past the cache, and compares names with exact case, unlike
// LookupCache. Value is left as it was when nothing matches.
bool TDBFIni::FindKey(const std::string& Key, std::string& Value) {
    OpenReadOnly();
    auto& section = FReadTable->FieldByName("SECTION");
    for (FReadTable->First(); !FReadTable->Eof(); FReadTable->Next())
        if (section.AsString() == Key) {
            Value = FReadTable->FieldByName("VALUE").AsString();
            return true;
        }
    return false;
}

// Brings the cache in line with a value just written or with a default just handed out.
// FromDefault marks the second kind, which ReadText does not give to later readers as a stored
// value. An empty value for an unknown key is not kept at all.
void TDBFIni::StoreCache(const std::string& Key, const std::string& Value, bool FromDefault) {
    if (FCacheStale) FillCache();
    auto it = FCacheIndex.find(Upper(Key));
    if (it == FCacheIndex.end()) {
        if (Value.empty()) return;
        NoteIniChange();
        FCache.push_back({Key, Value, false, FBatch && !FromDefault, FromDefault});
        FCacheIndex.emplace(Upper(Key), FCache.size() - 1);
        return;
    }
    TCacheLine& line = FCache[it->second];
    // A write can name the same text as the cached default. Say a read left "100" as a default and
    // "100" is then written: the text stays the same, but from now on it is a real value that
    // readers with another default must get too.
    if (!FromDefault) line.Default = false;
    if (line.Value == Value) return;
    NoteIniChange();
    if (Value.empty()) {
        // An emptied key leaves the cache and is emptied in the shared table at once,
        // in batch mode too.
        std::string key = line.Key;
        // The name was copied beforehand because this erase ends the life of line. Lines behind it
        // move up one place, hence the rebuild.
        FCache.erase(FCache.begin() + static_cast<std::ptrdiff_t>(it->second));
        RebuildIndex();
        // Outside batch mode WriteText has already put the empty value into the table, so this is
        // needed in batch mode alone.
        if (FBatch) EditKey(key, "");
        return;
    }
    line.Value = Value;
    if (FBatch) line.Dirty = true;
}

// Lengths are counted in bytes. When the write table is open, its real column width decides
// instead of kValueWidth, as a table on disk may have been made with another one.
void TDBFIni::CheckFits(const std::string& Key, const std::string& Value) {
    if (Key.size() > static_cast<size_t>(kSectionWidth))
        throw EOverflow("The setting name " + Key + " is longer than " + std::to_string(kSectionWidth) + " characters");
    int width = kValueWidth;
    if (FWriteTable->Active()) width = FWriteTable->FieldByName("VALUE").Size();
    if (Value.size() > static_cast<size_t>(width))
        throw EOverflow("The value of " + Key + " is " + std::to_string(Value.size()) +
                        " characters long; the settings table holds at most " + std::to_string(width));
}

// Identifies one state of the read table's file by device, inode, size and change time in
// nanoseconds: 5 s and 20 ns become 5000000020. Returns false and leaves Stamp alone when there is
// no file name or the file cannot be examined.
bool TDBFIni::ReadTableStamp(TFileStamp& Stamp) const {
    struct stat st{};
    if (FReadTable->FileName().empty() || ::stat(FReadTable->FileName().c_str(), &st) != 0) return false;
    Stamp = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
             static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

// Looks in three places: the cache, then the read table if Scan is set, then the default. A row
// found by the scan is returned without being cached, and FirstCharOnly shortens only such a row.
// The default is cached as a default, so a later FlushBatch adds it to the shared table.
std::string TDBFIni::ReadText(const std::string& Key, const std::string& DefaultText, bool FirstCharOnly, bool Scan) {
    std::string v;
    // A key that stands in neither table reads as each reader's own default, not as the
    // default of whoever read it first.
    if (const TCacheLine* line = LookupCache(Key)) return line->Default ? DefaultText : line->Value;
    if (Scan) {
        // A key with an empty default is not cached: without this, every read of it would
        // scan the whole table (the shopper-card prefix is read at every code entered).
        // A copy of the shared table stays as it was until the next reload.
        TFileStamp now = FAbsentStamp;
        const bool stamped = FReadsCopy || ReadTableStamp(now);
        const std::string upper = Upper(Key);
        // The first read of an absent key scans and notes the name; a second one with the file
        // unchanged skips the scan. Without a usable stamp the scan is always made and nothing is
        // noted.
        const bool knownAbsent = stamped && now == FAbsentStamp && FAbsent.count(upper) > 0;
        if (!knownAbsent) {
            if (FindKey(Key, v)) return FirstCharOnly ? v.substr(0, 1) : v;
            if (stamped) {
                if (!(now == FAbsentStamp)) {
                    // The noted names were checked against an older state of the file and may
                    // stand in it now, so the list starts over with the new stamp.
                    FAbsent.clear();
                    FAbsentStamp = now;
                }
                FAbsent.insert(upper);
            }
        }
    }
    StoreCache(Key, DefaultText, true);
    return DefaultText;
}

// The table is opened first so that CheckFits sees its real width. Checking here makes a value
// that is too long fail at the write in batch mode too, not later in the flush. The cache follows
// last, so a failed table write leaves it unchanged.
void TDBFIni::WriteText(const std::string& Key, const std::string& Value) {
    OpenWritable();
    CheckFits(Key, Value);
    if (!FBatch) EditKey(Key, Value);
    StoreCache(Key, Value, false);
}

// Changes the first row whose name matches in exact case, or appends a new one. The cache is not
// touched; that is left to the callers. PostRecord takes the locks.
void TDBFIni::EditKey(const std::string& Key, const std::string& Value) {
    OpenWritable();
    CheckFits(Key, Value);
    auto& section = FWriteTable->FieldByName("SECTION");
    for (FWriteTable->First(); !FWriteTable->Eof(); FWriteTable->Next())
        if (section.AsString() == Key) {
            PostRecord(*FWriteTable, false, [&] { FWriteTable->FieldByName("VALUE").SetAsString(Value); });
            return;
        }
    PostRecord(*FWriteTable, true, [&] {
        section.SetAsString(Key);
        FWriteTable->FieldByName("VALUE").SetAsString(Value);
    });
}

// Deletes each matching row, not just the first. The cache is not touched, so a key already cached
// goes on being read from there until the next Reload.
void TDBFIni::DeleteKey(const std::string& Key) {
    OpenWritable();
    auto& section = FWriteTable->FieldByName("SECTION");
    FWriteTable->First();
    while (!FWriteTable->Eof()) {
        if (section.AsString() == Key)
            FWriteTable->Delete();   // moves on to the next record
        else
            FWriteTable->Next();
    }
}

// ---- typed reads and writes

bool TDBFIni::ReadBool(const std::string& Section, const std::string& Key, bool Default) {
    return ReadText(ComposeKey(Section, Key), Default ? "1" : "0", true, true) == "1";
}

// The default makes the round trip through text like a stored value. A stored text that is no
// integer throws instead of giving Default.
int32_t TDBFIni::ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) {
    const std::string key = ComposeKey(Section, Key);
    return ToInteger(ReadText(key, IntText(Default), false, true), key);
}

Currency TDBFIni::ReadCurrency(const std::string& Section, const std::string& Key, Currency Default) {
    const std::string key = ComposeKey(Section, Key);
    return ToCurrency(ReadText(key, CurrencyText(Default), false, true), key);
}

std::string TDBFIni::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) {
    return ReadText(ComposeKey(Section, Key), Default, false, true);
}

bool TDBFIni::ReadIndexedBool(const std::string& Section, const std::string& Key, int N, bool Default) {
    return ReadText(ComposeKey(Section, Key, N), Default ? "1" : "0", true, true) == "1";
}

std::string TDBFIni::ReadIndexedString(const std::string& Section, const std::string& Key, int N,
                                       const std::string& Default) {
    // The last argument turns the table scan off, unlike the other typed reads: a name missing
    // from the cache gives the default straight away.
    return ReadText(ComposeKey(Section, Key, N), Default, false, false);
}

void TDBFIni::WriteBool(const std::string& Section, const std::string& Key, bool Value) {
    WriteText(ComposeKey(Section, Key), Value ? "1" : "0");
}

void TDBFIni::WriteInteger(const std::string& Section, const std::string& Key, int32_t Value) {
    WriteText(ComposeKey(Section, Key), IntText(Value));
}

void TDBFIni::WriteCurrency(const std::string& Section, const std::string& Key, Currency Value) {
    WriteText(ComposeKey(Section, Key), CurrencyText(Value));
}

void TDBFIni::WriteString(const std::string& Section, const std::string& Key, const std::string& Value) {
    WriteText(ComposeKey(Section, Key), Value);
}

void TDBFIni::WriteIndexedBool(const std::string& Section, const std::string& Key, int N, bool Value) {
    WriteText(ComposeKey(Section, Key, N), Value ? "1" : "0");
}

void TDBFIni::WriteIndexedString(const std::string& Section, const std::string& Key, int N, const std::string& Value) {
    WriteText(ComposeKey(Section, Key, N), Value);
}

// ---- by id

namespace {

std::string Sec(const TSettingDef& d) { return std::string(d.Section); }
std::string Key(const TSettingDef& d) { return std::string(d.Key); }

// A sealed value that cannot be opened here (sealed on another terminal) reads as unset.
std::string OpenStored(const std::string& stored) {
    try {
        return OpenSecret(stored);
    } catch (const ESecretBox&) {
        return {};
    }
}

} // namespace

// The definition supplies section, key and default text, so callers pass only the id. The other
// setting methods follow the same pattern and differ in how the text is converted.
bool TDBFIni::ReadBoolSetting(TSettingId Id) {
    const auto& d = SettingDef(Id);
    return ReadBool(Sec(d), Key(d), SettingDefaultToBool(d.Default));
}

void TDBFIni::WriteBoolSetting(TSettingId Id, bool Value) {
    const auto& d = SettingDef(Id);
    WriteBool(Sec(d), Key(d), Value);
}

int32_t TDBFIni::ReadIntSetting(TSettingId Id) {
    const auto& d = SettingDef(Id);
    return ReadInteger(Sec(d), Key(d), SettingDefaultToInt(d.Default));
}

void TDBFIni::WriteIntSetting(TSettingId Id, int32_t Value) {
    const auto& d = SettingDef(Id);
    WriteInteger(Sec(d), Key(d), Value);
}

// Adds By to a stored counter and returns the number from before. The lock spans both the read and
// the write, and the row is read from the shared table instead of the cache, so two terminals do
// not draw the same number. A stored 41 raised by 1 becomes 42 and returns 41; a missing row
// counts from the default. The table is changed at once, in batch mode too.
int32_t TDBFIni::RaiseIntSetting(TSettingId Id, int32_t By) {
    const auto& d = SettingDef(Id);
    const std::string key = ComposeKey(Sec(d), Key(d));
    OpenWritable();
    if (!FWriteTable->FLockWithin(5000)) throw EZelGeneralError("The settings table " + FTableName + " stays locked");
    int32_t before = SettingDefaultToInt(d.Default);
    try {
        auto& section = FWriteTable->FieldByName("SECTION");
        for (FWriteTable->First(); !FWriteTable->Eof(); FWriteTable->Next())
            if (section.AsString() == key) {
                before = ToInteger(FWriteTable->FieldByName("VALUE").AsString(), key);
                break;
            }
        EditKey(key, IntText(before + By));
        StoreCache(key, IntText(before + By), false);
    } catch (...) {
        FWriteTable->Unlock();
        throw;
    }
    FWriteTable->Unlock();
    return before;
}

// A secret store setting is sealed with this terminal's key, which no other terminal
// holds: each terminal keeps its own sealed copy in its terminal table, same section and
// key. Null when the setting is not such a secret or there is no terminal table.
TDBFIni* TDBFIni::SecretCopyTable(const TSettingDef& d) {
    if (!d.Secret || d.KeptIn != TSettingStore::Store || !LIni || LIni == this) return nullptr;
    return LIni;
}

std::string TDBFIni::ReadStringSetting(TSettingId Id) {
    const auto& d = SettingDef(Id);
    TDBFIni* terminal = SecretCopyTable(d);
    if (terminal) {
        // This terminal's own copy goes first. An empty answer means it has none yet, and only
        // then is the store's table looked at.
        const std::string mine = terminal->ReadString(Sec(d), Key(d), "");
        if (!mine.empty()) return OpenStored(mine);
        // A clear value of an older version is taken over once: sealed into this
        // terminal's table and removed from the store's.
        std::string shared;
        const std::string key = ComposeKey(Sec(d), Key(d));
        if (FindKey(key, shared) && !shared.empty() && !IsSealedSecret(shared)) {
            // The sealed copy is written before the clear row is deleted; if the write throws, the
            // value still stands in the store's table.
            terminal->WriteString(Sec(d), Key(d), SealSecret(shared));
            DeleteKey(key);
            return shared;
        }
    }
    // Reached when there is no terminal copy and no clear value to take over. A store row sealed
    // elsewhere then ends as empty text in OpenStored.
    std::string v = ReadString(Sec(d), Key(d), std::string(d.Default));
    return d.Secret ? OpenStored(v) : v;
}

// A store secret goes to the terminal's table, the place where ReadStringSetting looks first.
// Other secrets are sealed into this table and plain values are written as they are.
void TDBFIni::WriteStringSetting(TSettingId Id, const std::string& Value) {
    const auto& d = SettingDef(Id);
    TDBFIni* table = SecretCopyTable(d);
    (table ? table : this)->WriteString(Sec(d), Key(d), d.Secret ? SealSecret(Value) : Value);
}

TColor TDBFIni::ReadColorSetting(TSettingId Id) {
    const auto& d = SettingDef(Id);
    return StringToColor(ReadString(Sec(d), Key(d), std::string(d.Default)));
}

void TDBFIni::WriteColorSetting(TSettingId Id, TColor Value) {
    const auto& d = SettingDef(Id);
    WriteString(Sec(d), Key(d), ColorToString(Value));
}

Currency TDBFIni::ReadCurrencySetting(TSettingId Id) {
    const auto& d = SettingDef(Id);
    return ReadCurrency(Sec(d), Key(d), SettingDefaultToCurrency(d.Default));
}

void TDBFIni::WriteCurrencySetting(TSettingId Id, Currency Value) {
    const auto& d = SettingDef(Id);
    WriteCurrency(Sec(d), Key(d), Value);
}

std::string TDBFIni::ReadIndexedStringSetting(int N, TSettingId Id) {
    const auto& d = SettingDef(Id);
    std::string v = ReadIndexedString(Sec(d), Key(d), N, std::string(d.Default));
    return d.Secret ? OpenStored(v) : v;
}

void TDBFIni::WriteIndexedStringSetting(int N, TSettingId Id, const std::string& Value) {
    const auto& d = SettingDef(Id);
    WriteIndexedString(Sec(d), Key(d), N, d.Secret ? SealSecret(Value) : Value);
}

bool TDBFIni::ReadIndexedBoolSetting(int N, TSettingId Id) {
    const auto& d = SettingDef(Id);
    return ReadIndexedBool(Sec(d), Key(d), N, SettingDefaultToBool(d.Default));
}

void TDBFIni::WriteIndexedBoolSetting(int N, TSettingId Id, bool Value) {
    const auto& d = SettingDef(Id);
    WriteIndexedBool(Sec(d), Key(d), N, Value);
}

// ---- batch mode

void TDBFIni::SetBatchMode(bool On) {
    // Only the step from on to off writes the collected changes; asking for the mode already in
    // force does nothing.
    if (On == FBatch) return;
    FBatch = On;
    if (!On) FlushBatch();
}

// Works in two passes: rows that exist are updated, then keys without a row are appended. Take A
// changed, B only read and C a handed-out default, with A and B in the table: A is rewritten, B is
// left alone and C is appended.
void TDBFIni::FlushBatch() {
    if (FCacheStale) return;   // nothing was read or written since the reload
    OpenWritable();
    std::vector<bool> noted(FCache.size(), false);
    auto& section = FWriteTable->FieldByName("SECTION");
    auto& value = FWriteTable->FieldByName("VALUE");
    for (FWriteTable->First(); !FWriteTable->Eof(); FWriteTable->Next()) {
        auto it = FCacheIndex.find(Upper(section.AsString()));
        if (it == FCacheIndex.end()) continue;
        // Noted even when unchanged, so the second pass does not append a row that is already
        // there. Dirty stays set until that pass, so if a key has several rows, each of them gets
        // the new value.
        noted[it->second] = true;
        TCacheLine& line = FCache[it->second];
        // Only what this terminal changed goes back; values it merely read stay as the
        // other terminals left them.
        if (!line.Dirty) continue;
        PostRecord(*FWriteTable, false, [&] { value.SetAsString(line.Value); });
    }
    for (size_t i = 0; i < FCache.size(); ++i) {
        if (i < noted.size() && noted[i]) {
            FCache[i].Dirty = false;
            continue;
        }
        TCacheLine& line = FCache[i];
        // Missing keys are added: changed ones and defaults. A key read from the copy that
        // is gone from the shared table was removed there and stays removed.
        if (line.InTable && !line.Dirty) continue;
        PostRecord(*FWriteTable, true, [&] {
            section.SetAsString(line.Key);
            value.SetAsString(line.Value);
        });
        // From here on the line is an ordinary stored value. With Default cleared, readers get
        // this text and no longer their own default.
        line.InTable = true;
        line.Dirty = false;
        line.Default = false;
    }
}

// ---- named settings

std::string TDBFIni::GetCust1() { return ReadString("Reg", "Cust1", "123 Anystreet"); }
// This setter and those below compare with what the getter gives, default included. On a table
// without the key, SetShopLocal(true) therefore writes nothing, because true is already what it
// reads.
void TDBFIni::SetCust1(const std::string& V) {
    if (V != GetCust1()) WriteString("Reg", "Cust1", V);
}
std::string TDBFIni::GetCust2() { return ReadString("Reg", "Cust2", "Anysuburb, 1234"); }
void TDBFIni::SetCust2(const std::string& V) {
    if (V != GetCust2()) WriteString("Reg", "Cust2", V);
}
std::string TDBFIni::GetPhone() { return ReadString("Reg", "Phone", ""); }
void TDBFIni::SetPhone(const std::string& V) {
    if (V != GetPhone()) WriteString("Reg", "Phone", V);
}
std::string TDBFIni::GetFax() { return ReadString("Reg", "Fax", ""); }
void TDBFIni::SetFax(const std::string& V) {
    if (V != GetFax()) WriteString("Reg", "Fax", V);
}
bool TDBFIni::GetInvBill(int N) { return ReadIndexedBool("Message", "InvBill", N, true); }
void TDBFIni::SetInvBill(int N, bool V) {
    if (V != GetInvBill(N)) WriteIndexedBool("Message", "InvBill", N, V);
}
bool TDBFIni::GetInvEx(int N) { return ReadIndexedBool("Message", "InvEx", N, false); }
void TDBFIni::SetInvEx(int N, bool V) {
    if (V != GetInvEx(N)) WriteIndexedBool("Message", "InvEx", N, V);
}
// A priority without a name reads as its number: 3 looks up "Priority:L3" and falls back to "3".
std::string TDBFIni::GetPriorityName(int N) { return ReadIndexedString("Priority", "L", N, std::to_string(N)); }
void TDBFIni::SetPriorityName(int N, const std::string& V) {
    if (V != GetPriorityName(N)) WriteIndexedString("Priority", "L", N, V);
}
bool TDBFIni::GetShopLocal() { return ReadBool("Store", "ShopLocal", true); }
void TDBFIni::SetShopLocal(bool V) {
    if (V != GetShopLocal()) WriteBool("Store", "ShopLocal", V);
}
std::string TDBFIni::GetStoreNumber() { return ReadString("Store", "Number", "100"); }
std::string TDBFIni::GetTermID() { return ReadString("Store", "TermID", "000"); }
std::string TDBFIni::GetPrinterPort(int N) { return ReadIndexedString("Print", "Port", N, ""); }
void TDBFIni::SetPrinterPort(int N, const std::string& V) {
    if (V != GetPrinterPort(N)) WriteIndexedString("Print", "Port", N, V);
}
std::string TDBFIni::GetPrinterOutput(int N) { return ReadIndexedString("Print", "Output", N, "None"); }
void TDBFIni::SetPrinterOutput(int N, const std::string& V) {
    if (V != GetPrinterOutput(N)) WriteIndexedString("Print", "Output", N, V);
}
int32_t TDBFIni::GetBkResumed() { return ReadInteger("Color", "BkResumed", 15066597); }
void TDBFIni::SetBkResumed(int32_t V) {
    if (V != GetBkResumed()) WriteInteger("Color", "BkResumed", V);
}

namespace {
constexpr const char* kMovePrinters = "Do you want to transfer the printers associated with this terminal?";
constexpr const char* kPrinterCaption = "Printer Configuration";

// The links default to the global state where it has the service.
bool AskMovePrinters() {
    auto& l = IniLinks();
    if (l.MessageYesNo) return l.MessageYesNo(kMovePrinters, kPrinterCaption);
    // With neither a link nor the global state nobody can be asked, and that counts as a no: the
    // ports keep their ids.
    return PosGlobals && PosGlobals->MessageYesNo(kMovePrinters, kPrinterCaption);
}

void SendRedirect() {
    const std::string request = std::string("PRINT") + kFieldSep + "REDIRECT";
    if (IniLinks().Tx)
        IniLinks().Tx(request);
    else if (PosGlobals)
        PosGlobals->Tx(request, 3, false);
}

void SplashProgress() {
    if (IniLinks().SplashProgress)
        IniLinks().SplashProgress();
    else if (PosGlobals)
        PosGlobals->SplashProgress();
}
} // namespace

// Opens its own table object on the port list and changes each row whose id matches exactly. The
// table is closed on both ways out, and an error goes on to the caller with earlier rows already
// renamed.
void TDBFIni::RenamePortIds(const std::string& OldPortId, const std::string& NewPortId) {
    const std::string folder = DataFolderOf(IniLinks().DataPath);
    TDbfTable ports;
    ports.SetTranslateASCII(true);
    ports.SetDatabaseName(WithSlash(folder));
    ports.SetTableName("PRNTPORT");
    ports.Open();
    try {
        auto& portId = ports.FieldByName("PORTID");
        for (ports.First(); !ports.Eof(); ports.Next())
            if (portId.AsString() == OldPortId) PostRecord(ports, false, [&] { portId.SetAsString(NewPortId); });
    } catch (...) {
        ports.Close();
        throw;
    }
    ports.Close();
}

void TDBFIni::SetTermID(const std::string& V) {
    const std::string current = GetTermID();
    if (V == current) return;
    // A port id is the store number followed by the terminal id: store "100" and terminal "000"
    // give "100000", and the new terminal "002" gives "100002". The old id has to be put together
    // before the write, after which GetTermID gives the new one.
    const std::string oldPortId = GetStoreNumber() + current;
    WriteString("Store", "TermID", V);
    // The new terminal id is already stored at this point, so a no leaves only the port rows under
    // the old id.
    if (!AskMovePrinters()) return;
    const std::string newPortId = GetStoreNumber() + V;
    try {
        RenamePortIds(oldPortId, newPortId);
    } catch (...) {
        try {
            // The redirect goes out even when the rename failed, perhaps after some rows were
            // changed.
            SendRedirect();
        } catch (...) {
            // the rename's error is the one to report
        }
        throw;
    }
    SendRedirect();
}

void TDBFIni::SetStoreNumber(const std::string& V) {
    const std::string current = GetStoreNumber();
    if (V == current) return;
    // Built before the write for the same reason as in SetTermID. Going from store "100" to "200"
    // on terminal "000" turns "100000" into "200000".
    const std::string oldPortId = current + GetTermID();
    WriteString("Store", "Number", V);
    auto& links = IniLinks();
    // Without a printer count, or with a count of zero, there is nothing to transfer and the
    // question is left out. The new number is stored by then.
    if (!links.PrinterCount || links.PrinterCount() <= 0) return;
    if (!AskMovePrinters()) return;
    RenamePortIds(oldPortId, V + GetTermID());
}

// Creates an empty table when none exists in any spelling of the name, so that the open in Reload
// finds one. An existing table is left as it is.
void TLIni::PrepareTable() {
    std::string found;
    if (!FindFileNoCase(WriteFolder(), TableName(), found)) CreateSettingsTable(JoinPath(WriteFolder(), TableName()));
}

TMoneySettings IniMoneySettings() {
    TMoneySettings s;
    // Without a settings object the caller gets a TMoneySettings as it is constructed, not an
    // error.
    if (!Ini) return s;
    s.DollarDecimals = Ini->DollarDecimals.GetValue();
    s.QuantityDecimals = Ini->QuantityDecimals.GetValue();
    s.CheckSurchargeType = Ini->SurchargeCheckType.GetValue();
    s.CheckSurchargeAmount = Ini->SurchargeCheckAmount.GetValue();
    s.ChargeSurchargeType = Ini->SurchargeChargeType.GetValue();
    s.ChargeSurchargeAmount = Ini->SurchargeChargeAmount.GetValue();
    s.RoomSurchargeType = Ini->SurchargeRoomType.GetValue();
    s.RoomSurchargeAmount = Ini->SurchargeRoomAmount.GetValue();
    s.SurchargeOnRefunds = Ini->ReadBoolSetting(70);
    return s;
}

// ---------------------------------------------------------------- TIni

TIni::TIni() {
    for (int n = 1; n <= 13; ++n) {
        InvMsg.push_back(std::make_unique<TIniString>(*this, "Message", "InvMsg" + std::to_string(n), ""));
        NumRcpt.push_back(std::make_unique<TIniInteger>(*this, "Print", "NumRcpt" + std::to_string(n), 1));
    }
}

// The base reload comes first, so that an invalidated object asked again reads from the new table.
// Without the loop the cache objects would go on giving their old parsed values.
void TIni::Reload() {
    TDBFIni::Reload();
    for (auto* o : FCacheObjects) o->Invalidate();
}

std::string TIni::GetInvMsg(int N) {
    if (N == 0) return {};
    if (N < 0 || N > 13) throw ERangeError("Receipt message line " + std::to_string(N) + " is out of range");
    std::string s = InvMsg[static_cast<size_t>(N - 1)]->GetValue();
    // Takes off the one quote that SetInvMsg puts in front. A text that begins with its own quote
    // keeps it, since it was stored with two.
    if (!s.empty() && s[0] == '"') s.erase(0, 1);
    return s;
}

void TIni::SetInvMsg(int N, const std::string& Text) {
    if (Text == GetInvMsg(N)) return;
    if (N == 0) throw ERangeError("Receipt message line 0 cannot be set");
    // Thanks to the leading quote an empty text is stored as one character and so is not handled
    // as an emptied key. The quote uses up one character of the column width.
    InvMsg[static_cast<size_t>(N - 1)]->SetValue("\"" + Text);
}

// Rebuilds the list from "Data1" up to the stored count, so pump 1 stands at position 0. A count
// of zero or less leaves the list empty.
void TIni::LoadFuelPumps() {
    FuelPumps.clear();
    const int32_t count = ReadInteger("FuelPump", "Count", 0);
    for (int i = 1; i <= count; ++i) FuelPumps.push_back(ReadString("FuelPump", "Data" + std::to_string(i), "00=1234"));
}

void TIni::MigrateDiscountsAndCards(TSettingsMigrationTarget& Target) {
    std::string v;
    // Hands a present key to the new record, then removes it from the shared table.
    auto move = [&](const std::string& key, const std::function<void(const std::string&)>& set) {
        // FindKey goes past the cache, so a cached default cannot pass for a stored value. The
        // record is set before the row is deleted, so a key whose value cannot be converted stays
        // in the table.
        if (!FindKey(key, v)) return false;
        set(v);
        DeleteKey(key);
        return true;
    };
    for (int n = 1; n <= Target.DiscountCount; ++n) {
        SplashProgress();
        const std::string s = std::to_string(n);
        // The name decides whether an entry exists. The first number without one ends the loop, so
        // with names 1, 2 and 4 the run stops at 3. The remaining keys are optional, and a missing
        // one leaves the target's field alone.
        if (!move("Disc:Name" + s, [&](const std::string& t) { Target.SetDiscountName(n, t); })) break;
        move("Disc:Rate" + s, [&](const std::string& t) { Target.SetDiscountRate(n, ToCurrency(t, "Disc:Rate" + s)); });
        move("Disc:Apply" + s, [&](const std::string& t) { Target.SetDiscountApply(n, ToInteger(t, "Disc:Apply" + s)); });
        move("Disc:Days" + s, [&](const std::string& t) { Target.SetDiscountDays(n, ToInteger(t, "Disc:Days" + s)); });
    }
    for (int n = 1; n <= Target.CardCount; ++n) {
        SplashProgress();
        const std::string s = std::to_string(n);
        // Cards follow the same rule as discounts: no name under this number means the end of the
        // list.
        if (!move("Credit:CardName" + s, [&](const std::string& t) { Target.SetCardName(n, t); })) break;
        move("Credit:CardMinimum" + s,
             [&](const std::string& t) { Target.SetCardMinimum(n, ToCurrency(t, "Credit:CardMinimum" + s)); });
        move("Credit:Surcharge" + s,
             [&](const std::string& t) { Target.SetCardSurcharge(n, ToCurrency(t, "Credit:Surcharge" + s)); });
        move("Credit:SType" + s,
             [&](const std::string& t) { Target.SetCardSurchargeType(n, ToInteger(t, "Credit:SType" + s)); });
        // These flags go through MigratedBool because the old keys use letters such as "T" or "Y",
        // which ReadBool would take as false.
        move("Credit:Sign" + s, [&](const std::string& t) { Target.SetCardSign(n, MigratedBool(t)); });
        move("Credit:CashOut" + s, [&](const std::string& t) { Target.SetCardCashOut(n, MigratedBool(t)); });
    }
}
