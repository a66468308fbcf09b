#pragma once
// The bare floor of a table read: the DBF header parsed by hand, the records read with
// pread in 64 KB blocks and each field sliced at its offset. No project code: what a
// benchmark's floor costs is the file work a report cannot avoid, not our own engine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TBareDbf {
public:
    struct TField {
        std::string Name;
        char Type = 'C';
        size_t Offset = 0, Width = 0;
    };

    explicit TBareDbf(const std::string& Path, bool Write = false) : FPath(Path) {
        FFd = ::open(Path.c_str(), Write ? O_RDWR : O_RDONLY);
        if (FFd < 0) throw std::runtime_error("bare: cannot open " + Path);
        unsigned char h[32];
        if (::pread(FFd, h, 32, 0) != 32) throw std::runtime_error("bare: short header in " + Path);
        FHeader = h[8] | (h[9] << 8);
        FRecLen = h[10] | (h[11] << 8);
        std::string d(FHeader, '\0');
        if (::pread(FFd, d.data(), FHeader, 0) != static_cast<ssize_t>(FHeader)) throw std::runtime_error("bare: header");
        size_t offset = 1;
        for (size_t at = 32; at + 32 <= FHeader && d[at] != '\r'; at += 32) {
            TField f;
            f.Name.assign(d.data() + at, strnlen(d.data() + at, 11));
            f.Type = d[at + 11];
            f.Offset = offset;
            f.Width = static_cast<unsigned char>(d[at + 16]);
            offset += f.Width;
            FFields.push_back(f);
        }
    }
    ~TBareDbf() {
        if (FFd >= 0) ::close(FFd);
    }
    TBareDbf(const TBareDbf&) = delete;
    TBareDbf& operator=(const TBareDbf&) = delete;

    int Fd() const { return FFd; }
    size_t RecordLength() const { return FRecLen; }
    size_t HeaderLength() const { return FHeader; }
    const std::vector<TField>& Fields() const { return FFields; }
    // Records from the file size, as a shared reader counts them.
    uint32_t Count() const {
        struct stat st {};
        ::fstat(FFd, &st);
        return st.st_size <= static_cast<off_t>(FHeader) ? 0 : static_cast<uint32_t>((st.st_size - FHeader) / FRecLen);
    }
    const TField& Field(std::string_view Name) const {
        for (const TField& f : FFields)
            if (strncasecmp(f.Name.c_str(), Name.data(), Name.size()) == 0 && f.Name.size() == Name.size()) return f;
        throw std::runtime_error("bare: no field " + std::string(Name) + " in " + FPath);
    }

    // Every record that is not deleted, in file order: Each(record bytes, record number).
    template <class F>
    void Scan(F&& Each, uint32_t From = 1) const {
        const uint32_t n = Count();
        const size_t per = std::max<size_t>(1, 65536 / FRecLen);
        std::string block(per * FRecLen, '\0');
        for (uint32_t r = From; r <= n;) {
            const size_t want = std::min<size_t>(per, n - r + 1);
            const ssize_t got = ::pread(FFd, block.data(), want * FRecLen, FHeader + off_t(r - 1) * FRecLen);
            if (got <= 0) break;
            const size_t recs = static_cast<size_t>(got) / FRecLen;
            for (size_t i = 0; i < recs; ++i, ++r) {
                const char* rec = block.data() + i * FRecLen;
                if (rec[0] != '*') Each(rec, r);
            }
            if (recs < want) break;
        }
    }

    // One record read (an index's look-up lands on it).
    void Read(uint32_t RecNo, std::string& Bytes) const {
        Bytes.resize(FRecLen);
        if (::pread(FFd, Bytes.data(), FRecLen, FHeader + off_t(RecNo - 1) * FRecLen) != static_cast<ssize_t>(FRecLen))
            throw std::runtime_error("bare: short record in " + FPath);
    }

    // The first record whose field is not below Text, by halving over a table kept in that
    // field's order (a journal by date or number); Count() + 1 when none.
    uint32_t FirstFrom(const TField& F, std::string_view Text) const {
        uint32_t lo = 1, hi = Count() + 1;
        std::string rec;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            Read(mid, rec);
            if (std::string_view(rec.data() + F.Offset, F.Width).substr(0, Text.size()) < Text) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

private:
    std::string FPath;
    int FFd = -1;
    size_t FHeader = 0, FRecLen = 0;
    std::vector<TField> FFields;
};

// A field's text with its blanks trimmed on both sides.
inline std::string_view BareText(const char* Rec, const TBareDbf::TField& F) {
    std::string_view s(Rec + F.Offset, F.Width);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// A numeric field as ten-thousandths (the scale the money type keeps).
inline int64_t BareNumber(const char* Rec, const TBareDbf::TField& F) {
    const char* p = Rec + F.Offset;
    const char* e = p + F.Width;
    while (p < e && *p == ' ') ++p;
    bool neg = false;
    if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
    int64_t v = 0;
    int frac = -1;
    for (; p < e; ++p) {
        if (*p == '.' && frac < 0) frac = 0;
        else if (*p >= '0' && *p <= '9') {
            if (frac >= 4) continue;
            v = v * 10 + (*p - '0');
            if (frac >= 0) ++frac;
        } else break;
    }
    for (int k = frac < 0 ? 0 : frac; k < 4; ++k) v *= 10;
    return neg ? -v : v;
}

// The floor's output: the same bytes the operation produced, copied out line by line.
inline size_t BareWrite(std::string& Out, std::string_view Text) {
    Out.append(Text);
    Out.push_back('\n');
    return Out.size();
}

// The bare floor of an index search: an NTX file's pages read with pread from the root
// down, the first key not below the one asked (a prefix for a partial key) found.
class TBareNtx {
public:
    explicit TBareNtx(const std::string& Path) {
        FFd = ::open(Path.c_str(), O_RDONLY);
        if (FFd < 0) throw std::runtime_error("bare: cannot open " + Path);
        unsigned char h[16];
        if (::pread(FFd, h, 16, 0) != 16) throw std::runtime_error("bare: short index header in " + Path);
        FRoot = h[4] | (h[5] << 8) | (h[6] << 16) | (uint32_t(h[7]) << 24);
        FKeyLen = h[14] | (h[15] << 8);
    }
    ~TBareNtx() {
        if (FFd >= 0) ::close(FFd);
    }
    TBareNtx(const TBareNtx&) = delete;
    TBareNtx& operator=(const TBareNtx&) = delete;

    // The record number of the first key not below Key; 0 past the last.
    uint32_t Seek(std::string_view Key) const {
        unsigned char page[1024];
        uint32_t found = 0;
        for (uint32_t at = FRoot; at != 0;) {
            if (::pread(FFd, page, sizeof page, at) != static_cast<ssize_t>(sizeof page)) return found;
            const unsigned n = page[0] | (page[1] << 8);
            uint32_t child = 0;
            unsigned i = 0;
            for (; i <= n; ++i) {
                const unsigned off = page[2 + 2 * i] | (page[3 + 2 * i] << 8);
                const unsigned char* item = page + off;
                child = U32(item);
                if (i == n) break;
                const std::string_view key(reinterpret_cast<const char*>(item + 8), FKeyLen);
                if (key.substr(0, Key.size()) >= Key) {
                    found = U32(item + 4);
                    break;
                }
            }
            at = child;
        }
        return found;
    }

private:
    static uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
    int FFd = -1;
    uint32_t FRoot = 0;
    size_t FKeyLen = 0;
};

// A journal (kept in date order) read raw in 64 KB blocks from the first record of a day
// ("yyyymmdd", found by halving; empty: from its start) to its end, the named columns
// sliced at their offsets.
class TBareJournal {
public:
    TBareJournal(const std::string& Data, const std::vector<std::string>& Columns)
        : FTable(Data + "/POSHEAD.DBF"), FDate(FTable.Field("INVDATE")) {
        for (const std::string& c : Columns) FColumns.push_back(&FTable.Field(c));
    }
    size_t ReadFrom(std::string_view Day) {
        size_t n = 0;
        FTable.Scan(
            [&](const char* r, uint32_t) {
                ++n;
                for (const auto* f : FColumns) FSink += BareText(r, *f).size();
            },
            Day.empty() ? 1 : FTable.FirstFrom(FDate, Day));
        return n;
    }
    size_t Sink() const { return FSink; }

private:
    TBareDbf FTable;
    const TBareDbf::TField& FDate;
    std::vector<const TBareDbf::TField*> FColumns;
    size_t FSink = 0;
};
