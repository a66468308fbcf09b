// Putting a finished backup archive where the clerk chose, over several disks when one is
// too small. A spanned set is laid out as split archives are: the spanning signature first,
// each file header on one disk, offsets relative to the disk holding them, the central
// directory and its end record whole on the last disk.
#include "bpl/shell/ZelBackup.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSpanSignature = 0x08074b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr size_t kChunk = 1 << 20;

uint32_t Get(const std::string& s, size_t at, int bytes) {
    if (at + static_cast<size_t>(bytes) > s.size()) throw EBackupError("The backup archive is damaged");
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

void Put(std::string& s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

class TSource {
public:
    explicit TSource(const std::string& Path) : F(std::fopen(Path.c_str(), "rb")) {
        if (!F) throw EBackupError("Cannot read " + Path);
        std::fseek(F, 0, SEEK_END);
        Size = static_cast<uint64_t>(std::ftell(F));
    }
    ~TSource() { std::fclose(F); }
    std::string Read(uint64_t At, size_t Len) {
        std::string out(Len, '\0');
        if (Len && (std::fseek(F, static_cast<long>(At), SEEK_SET) != 0 || std::fread(out.data(), 1, Len, F) != Len))
            throw EBackupError("The backup archive is damaged");
        return out;
    }
    uint64_t Size = 0;

private:
    FILE* F;
};

struct TRange {
    uint64_t Begin, End;
};

// The archive as it is laid out over the disks: the signature, the file area as written,
// then the central directory and end record, rewritten once the disks are known.
struct TSpanLayout {
    uint64_t CdOffset = 0;       // in the source
    std::string Cd, End;         // central directory and end record (with comment)
    std::vector<uint64_t> LocalOffsets;  // in the source, one per central entry
    std::vector<TRange> Atoms;   // stream ranges that must stay on one disk
    uint64_t Total = 0;          // stream length

    void Read(TSource& Src) {
        const uint64_t tail = std::min<uint64_t>(Src.Size, 65535 + 22);
        const std::string t = Src.Read(Src.Size - tail, static_cast<size_t>(tail));
        size_t e = std::string::npos;
        for (size_t i = t.size() >= 22 ? t.size() - 22 : std::string::npos; i != std::string::npos; --i) {
            if (Get(t, i, 4) == kEndRecord) {
                e = i;
                break;
            }
            if (i == 0) break;
        }
        if (e == std::string::npos) throw EBackupError("The backup archive has no end record");
        End = t.substr(e);
        const uint32_t entries = Get(End, 10, 2), cdSize = Get(End, 12, 4);
        CdOffset = Get(End, 16, 4);
        if (entries == 0xFFFF || cdSize == 0xFFFFFFFF || CdOffset == 0xFFFFFFFF)
            throw EBackupError("The backup is too large to span disks");
        Cd = Src.Read(CdOffset, cdSize);
        size_t at = 0;
        for (uint32_t n = 0; n < entries; ++n) {
            if (Get(Cd, at, 4) != kCentralHeader) throw EBackupError("The backup archive is damaged");
            const uint32_t flags = Get(Cd, at + 8, 2), packed = Get(Cd, at + 20, 4), local = Get(Cd, at + 42, 4);
            if (packed == 0xFFFFFFFF || local == 0xFFFFFFFF) throw EBackupError("The backup is too large to span disks");
            LocalOffsets.push_back(local);
            const std::string lh = Src.Read(local, 30);
            if (Get(lh, 0, 4) != kLocalHeader) throw EBackupError("The backup archive is damaged");
            const uint64_t header = 30 + Get(lh, 26, 2) + Get(lh, 28, 2);
            Atoms.push_back({4 + local, 4 + local + header});
            if (flags & 8) {  // a data descriptor follows the data
                const uint64_t d = local + header + packed;
                const uint64_t len = Get(Src.Read(d, 4), 0, 4) == kSpanSignature ? 16 : 12;
                Atoms.push_back({4 + d, 4 + d + len});
            }
            at += 46 + Get(Cd, at + 28, 2) + Get(Cd, at + 30, 2) + Get(Cd, at + 32, 2);
        }
        Total = 4 + CdOffset + Cd.size() + End.size();
        Atoms.push_back({4 + CdOffset, Total});
    }

    // The furthest cut at or before Want that splits no header.
    uint64_t Cut(uint64_t Want) const {
        for (const TRange& a : Atoms)
            if (a.Begin < Want && Want < a.End) Want = a.Begin;
        return Want;
    }

    // The directory and end record for disks starting at Starts (the last holds them).
    std::string Tail(const std::vector<uint64_t>& Starts) const {
        auto diskOf = [&](uint64_t pos) {
            size_t d = 0;
            while (d + 1 < Starts.size() && Starts[d + 1] <= pos) ++d;
            return d;
        };
        std::string cd = Cd;
        size_t at = 0;
        for (uint64_t local : LocalOffsets) {
            const size_t d = diskOf(4 + local);
            Put(cd, at + 34, static_cast<uint32_t>(d), 2);
            Put(cd, at + 42, static_cast<uint32_t>(4 + local - Starts[d]), 4);
            at += 46 + Get(cd, at + 28, 2) + Get(cd, at + 30, 2) + Get(cd, at + 32, 2);
        }
        std::string end = End;
        const auto last = static_cast<uint32_t>(Starts.size() - 1);
        Put(end, 4, last, 2);
        Put(end, 6, last, 2);
        Put(end, 8, Get(end, 10, 2), 2);
        Put(end, 16, static_cast<uint32_t>(4 + CdOffset - Starts.back()), 4);
        return cd + end;
    }
};

// Writes Bytes() for [Begin, End) of the stream to Path, syncs it and reads it back.
template <class Bytes>
void WriteVolume(const std::string& Path, uint64_t Begin, uint64_t End, Bytes Fetch) {
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw EBackupError("Cannot create " + Path + ": " + std::strerror(errno));
    bool ok = true;
    for (uint64_t p = Begin; p < End && ok; p += kChunk) {
        const std::string b = Fetch(p, static_cast<size_t>(std::min<uint64_t>(kChunk, End - p)));
        ok = ::write(fd, b.data(), b.size()) == static_cast<ssize_t>(b.size());
    }
    const std::string why = std::strerror(errno);
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw EBackupError("Cannot write " + Path + ": " + why);
    FILE* f = std::fopen(Path.c_str(), "rb");
    if (!f) throw EBackupError("Cannot read back " + Path);
    std::string got(kChunk, '\0');
    bool same = true;
    for (uint64_t p = Begin; p < End && same; p += kChunk) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, End - p));
        same = std::fread(got.data(), 1, n, f) == n && std::memcmp(got.data(), Fetch(p, n).data(), n) == 0;
    }
    same = same && std::fgetc(f) == EOF;
    std::fclose(f);
    if (!same) throw EBackupError("The copy on " + Path + " does not read back as written");
}

} // namespace

uint64_t FreeRoom(const std::string& Folder) {
    struct statvfs st {};
    if (::statvfs(Folder.c_str(), &st) != 0) return 0;
    const uint64_t free = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    const uint64_t keep = 64 * 1024;
    return free > keep ? free - keep : 0;
}

int PlaceBackupArchive(const std::string& Source, const std::string& Archive, const TBackupDisks& Disks) {
    TSource src(Source);
    const std::string folder = fs::path(Archive).parent_path().string();
    auto room = [&](int disk) { return Disks.Room ? Disks.Room(disk) : FreeRoom(folder.empty() ? "." : folder); };
    if (src.Size <= room(0)) {
        WriteVolume(Archive, 0, src.Size, [&](uint64_t p, size_t n) { return src.Read(p, n); });
        return 1;
    }

    TSpanLayout layout;
    layout.Read(src);
    std::string tail;
    std::vector<uint64_t> starts;
    auto fetch = [&](uint64_t p, size_t n) {
        std::string out;
        out.reserve(n);
        const uint64_t end = p + n;
        if (p < 4) {
            std::string sig(4, '\0');
            Put(sig, 0, kSpanSignature, 4);
            out += sig.substr(static_cast<size_t>(p), static_cast<size_t>(std::min<uint64_t>(4, end) - p));
            p = std::min<uint64_t>(4, end);
        }
        const uint64_t cd = 4 + layout.CdOffset;
        if (p < end && p < cd) {
            const uint64_t to = std::min(end, cd);
            out += src.Read(p - 4, static_cast<size_t>(to - p));
            p = to;
        }
        if (p < end) out += tail.substr(static_cast<size_t>(p - cd), static_cast<size_t>(end - p));
        return out;
    };
    const fs::path a(Archive);
    const std::string stem = (a.parent_path() / a.stem()).string();
    uint64_t pos = 0;
    int disk = 0;
    while (pos < layout.Total) {
        if (disk > 0 && (!Disks.NextDisk || !Disks.NextDisk(disk + 1))) throw EAbort();
        const uint64_t space = room(disk);
        uint64_t end = space >= layout.Total - pos ? layout.Total : layout.Cut(pos + space);
        if (end <= pos)
            throw EBackupError("Disk " + std::to_string(disk + 1) + " has room for " + std::to_string(space) +
                               " bytes, too few for the next part of the backup");
        starts.push_back(pos);
        if (end == layout.Total) tail = layout.Tail(starts);
        char ext[16];   // room for any int: the compiler cannot tell the disk count is small
        std::snprintf(ext, sizeof ext, ".z%02d", disk + 1);
        WriteVolume(end == layout.Total ? Archive : stem + ext, pos, end, fetch);
        pos = end;
        ++disk;
    }
    return disk;
}

int MakeBackup(const std::string& Archive, const std::string& Folder, const std::vector<std::string>& Files,
               const TBackupEvents& Events, const TBackupDisks& Disks) {
    // Written and checked beside the data first, so that a set of disks only ever
    // receives an archive known to be whole.
    const std::string work = (fs::path(Folder) / (".backup-" + std::to_string(::getpid()) + ".zip")).string();
    std::error_code ec;
    fs::remove(work, ec);
    struct TRemove {
        std::string Path;
        ~TRemove() {
            std::error_code e;
            fs::remove(Path, e);
        }
    } remove{work};
    WriteBackupArchive(work, Folder, Files, Events);
    CheckBackupArchive(work, Folder, Files);
    return PlaceBackupArchive(work, Archive, Disks);
}
