// Random exact key searches on a shared NTX index as the program makes them (a table
// opened shared, NtxFindKey), INDEX ON, and a filtered count with a three-term xBase
// filter, on 100,000 and 1,000,000 records. Each is timed beside its physical floor in
// paired rounds (min / median / max of the per-round ratios): for a search, a minimal
// reader's header check, the page reads of one descent it has not read before (it keeps
// pages as the engine does) and one record read; for INDEX ON, reading the table in 64 KB
// blocks, sorting its keys as one flat array with std::sort and writing as many 1 KB
// pages as the index has, in order; for the count, the table read in 64 KB blocks and the
// filter written out as a plain loop. The goal's comparisons, printed as "ratio: N":
// INDEX ON against its floor at 100,000 and 1,000,000 records (at most 1.3; alone with
// --index-on-only); the search and the count print as "info: N", and so does INDEX ON of
// 1,000,000 zero-padded 13-digit item codes against the same keys reversed (the first
// bytes of every key differ), in paired rounds on two tables of the same layout.
// INDEX ON 100,000 is also timed in 10 fresh processes (this program started again on the
// same table, nothing of the engine warm but the page cache); the worst of the 10 counts.
// python3-dbf checks the results on 100,000 records (not timed).
#include <benchmark/benchmark.h>

#include "PairedRatio.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbf/DbfExpr.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"

extern char** environ;

namespace {

uint32_t kRecords = 100000;
constexpr int kSeeks = 100000;
const char* kFilter = "QTY > 0 .AND. \"AN\" $ UPPER(NAME) .AND. DTOS(SOLD) >= \"20100101\"";

const std::vector<TDbfExprField> kFields = {
    {"CODE", 'C', 10, 0}, {"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 2}, {"SOLD", 'D', 8, 0}, {"OK", 'L', 1, 0}};

struct TTable {
    std::string Path;
    std::string Bytes;
    size_t HeadLen = 0, RecLen = 0;
    std::vector<std::string> Codes;
};

std::string Pad(std::string s, size_t w, bool right = false) {
    if (s.size() >= w) return s.substr(0, w);
    return right ? std::string(w - s.size(), ' ') + s : s + std::string(w - s.size(), ' ');
}

// A dBASE III header for the records and fields; sets the header and record lengths.
std::string DbfHeader(uint32_t records, const std::vector<TDbfExprField>& fields, size_t& HeadLen, size_t& RecLen) {
    std::string head(32, '\0');
    head[0] = 3;
    head[1] = char(126);
    head[2] = 12;
    head[3] = 14;
    for (int i = 0; i < 4; ++i) head[4 + size_t(i)] = char((records >> (8 * i)) & 0xFF);
    HeadLen = 32 + 32 * fields.size() + 2;
    RecLen = 1;
    for (const auto& f : fields) RecLen += size_t(f.Width);
    head[8] = char(HeadLen & 0xFF);
    head[9] = char(HeadLen >> 8);
    head[10] = char(RecLen & 0xFF);
    head[11] = char(RecLen >> 8);
    for (const auto& f : fields) {
        std::string d(32, '\0');
        std::memcpy(d.data(), f.Name.data(), f.Name.size());
        d[11] = f.Type;
        d[16] = char(f.Width);
        d[17] = char(f.Decimals);
        head += d;
    }
    head += '\x0D';
    head += '\0';
    return head;
}

// The bench table, written byte by byte in dBASE III layout.
TTable MakeTable(const std::string& dir) {
    TTable t;
    t.Path = dir + "/bench.dbf";
    std::mt19937 rng(2026);
    const char* syl[] = {"an", "bel", "cor", "dun", "el", "far", "gil", "hol", "ir", "jam", "kel", "lor", "mar", "nor"};
    const std::string head = DbfHeader(kRecords, kFields, t.HeadLen, t.RecLen);
    std::vector<uint32_t> codes(kRecords);
    for (uint32_t i = 0; i < kRecords; ++i) codes[i] = 1000000 + i * 37;
    std::shuffle(codes.begin(), codes.end(), rng);
    std::string body;
    body.reserve(kRecords * t.RecLen);
    for (uint32_t r = 0; r < kRecords; ++r) {
        std::string code = std::to_string(codes[r]);
        code.insert(code.begin(), 'C');
        t.Codes.push_back(Pad(code, 10));
        std::string name;
        for (int k = 0; k < 2 + int(rng() % 2); ++k) name += syl[rng() % 14];
        name += " ";
        name += syl[rng() % 14];
        if (rng() % 2) for (auto& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        char qty[32];
        std::snprintf(qty, sizeof qty, "%.2f", (double(rng() % 200000) - 50000.0) / 100.0);
        std::string sold = "        ";
        if (rng() % 20) {
            char d[16];
            std::snprintf(d, sizeof d, "%04u%02u%02u", unsigned(2000 + rng() % 26), unsigned(1 + rng() % 12),
                          unsigned(1 + rng() % 28));
            sold = d;
        }
        body += ' ';
        body += Pad(code, 10);
        body += Pad(name, 20);
        body += Pad(qty, 10, true);
        body += sold;
        body += (rng() % 2) ? 'T' : 'F';
    }
    t.Bytes = head + body + '\x1A';
    std::ofstream(t.Path, std::ios::binary) << t.Bytes;
    return t;
}

const char* kPython = R"PY(
import sys, time, datetime
import dbf
path, seekfile = sys.argv[1], sys.argv[2]
codes = open(seekfile).read().split('\n')[:-1]
t = dbf.Table(path, codepage='cp1252')
t.open(dbf.READ_ONLY)
ix = t.create_index(lambda r: r.code)
start = time.perf_counter()
hits = 0
for c in codes:
    found = ix.search(match=(c,))
    if len(found):
        hits += found[0].code == c
seek = time.perf_counter() - start
limit = datetime.date(2010, 1, 1)
start = time.perf_counter()
n = 0
for r in t:
    if r.qty > 0 and 'AN' in r.name.upper() and r.sold and r.sold >= limit:
        n += 1
count = time.perf_counter() - start
print(hits, seek, n, count)
)PY";

// Runs a program with an argument list (no shell) and returns what it printed.
std::string RunProgram(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while (rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    close(out[0]);
    if (rc == 0) waitpid(pid, nullptr, 0);
    return text;
}

uint16_t Get16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
uint32_t Get32(const char* p) {
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 | uint32_t(uint8_t(p[3])) << 24;
}

// The floor of a shared key search: what a minimal reader must read from the files while
// it keeps the index pages it has read, as the engine does: the header (to see another
// station's change), the pages it has not read yet, and the record.
int FloorSeeks(const TTable& t, const std::string& ntx, const std::vector<std::string>& codes) {
    int fx = ::open(ntx.c_str(), O_RDONLY), fd = ::open(t.Path.c_str(), O_RDONLY);
    char head[12];
    std::unordered_map<uint32_t, std::array<char, 1024>> pages;
    std::string rec(t.RecLen, ' ');
    int hits = 0;
    for (const auto& code : codes) {
        if (::pread(fx, head, sizeof head, 0) != ssize_t(sizeof head)) break;
        uint32_t off = Get32(head + 4), found = 0;
        while (off && !found) {
            auto [at, added] = pages.try_emplace(off);
            const char* page = at->second.data();
            if (added && ::pread(fx, at->second.data(), 1024, off) != 1024) break;
            size_t n = Get16(page), lo = 0, hi = n;
            while (lo < hi) {
                size_t mid = (lo + hi) / 2;
                if (std::memcmp(page + Get16(page + 2 + 2 * mid) + 8, code.data(), 10) < 0) lo = mid + 1;
                else hi = mid;
            }
            const char* item = page + Get16(page + 2 + 2 * lo);
            if (lo < n && std::memcmp(item + 8, code.data(), 10) == 0) found = Get32(item + 4);
            else off = Get32(item);
        }
        if (found && ::pread(fd, rec.data(), rec.size(), off_t(t.HeadLen + (found - 1) * t.RecLen)) == ssize_t(rec.size()))
            hits += rec.compare(1, 10, code) == 0;
    }
    ::close(fx);
    ::close(fd);
    return hits;
}

// The floor of the count: the table read in 64 KB blocks and the filter's three terms
// written out by hand on each record's bytes (QTY > 0, "AN" in the upper-cased NAME,
// SOLD on or after 2010-01-01; deleted records not counted).
int FloorCount(const TTable& t) {
    std::string block(65536 / t.RecLen * t.RecLen, '\0');
    int fd = ::open(t.Path.c_str(), O_RDONLY);
    int counted = 0;
    uint32_t rec = 0;
    for (off_t at = off_t(t.HeadLen);;) {
        ssize_t n = ::pread(fd, block.data(), block.size(), at);
        if (n <= 0) break;
        at += n;
        for (size_t k = 0; k + t.RecLen <= size_t(n) && rec < kRecords; k += t.RecLen, ++rec) {
            const char* r = block.data() + k;
            if (r[0] == '*') continue;
            char qty[11];
            std::memcpy(qty, r + 31, 10);
            qty[10] = 0;
            if (!(std::strtod(qty, nullptr) > 0)) continue;
            char name[20];
            for (int i = 0; i < 20; ++i) name[i] = char(std::toupper(static_cast<unsigned char>(r[11 + i])));
            if (std::string_view(name, 20).find("AN") == std::string_view::npos) continue;
            if (std::memcmp(r + 41, "20100101", 8) < 0) continue;
            ++counted;
        }
    }
    ::close(fd);
    return counted;
}

// The floor of INDEX ON: the table read in 64 KB blocks, its keys (CODE, the first field)
// copied into one flat array with their record numbers and sorted with std::sort, and as
// many 1 KB pages as the index holds written in order, 64 at a time.
void FloorIndex(const TTable& t, size_t pages, const std::string& out) {
    struct TKey {
        char Key[10];
        uint32_t Rec;
    };
    std::vector<TKey> keys;
    keys.reserve(kRecords);
    std::string block(65536 / t.RecLen * t.RecLen, '\0');
    int fd = ::open(t.Path.c_str(), O_RDONLY);
    uint32_t rec = 0;
    for (off_t at = off_t(t.HeadLen);;) {
        ssize_t n = ::pread(fd, block.data(), block.size(), at);
        if (n <= 0) break;
        at += n;
        for (size_t k = 0; k + t.RecLen <= size_t(n) && rec < kRecords; k += t.RecLen) {
            TKey e;
            std::memcpy(e.Key, block.data() + k + 1, sizeof e.Key);
            e.Rec = ++rec;
            keys.push_back(e);
        }
    }
    ::close(fd);
    std::sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
        const int c = std::memcmp(a.Key, b.Key, sizeof a.Key);
        return c ? c < 0 : a.Rec < b.Rec;
    });
    std::string batch(64 * 1024, '\0');
    int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t next = 0;
    for (size_t p = 0; p < pages; p += 64) {
        const size_t n = std::min<size_t>(64, pages - p);
        for (size_t k = 0; k < n * 1024; k += 14, ++next)   // the keys go into the pages
            if (next < keys.size()) std::memcpy(batch.data() + k, keys[next].Key, std::min<size_t>(10, n * 1024 - k));
        if (::pwrite(fo, batch.data(), n * 1024, off_t(p * 1024)) < 0) break;
    }
    ::close(fo);
}

struct TRun {
    std::string Dir;
    TTable Table;
    std::vector<std::string> SeekCodes;
    std::unique_ptr<TDbfTable> Shared;  // opened shared with its index, as the program does
};

TRun Make(uint32_t records) {
    TRun x;
    kRecords = records;
    std::string tmpl = (std::filesystem::temp_directory_path() / "ntxbench.XXXXXX").string();
    x.Dir = mkdtemp(tmpl.data());
    x.Table = MakeTable(x.Dir);
    std::mt19937 rng(7);
    for (int i = 0; i < kSeeks; ++i) x.SeekCodes.push_back(x.Table.Codes[rng() % kRecords]);
    return x;
}

void IndexOn(TRun& r) {
    TDbfTable t;
    t.SetDatabaseName(r.Dir);
    t.SetTableName("bench.dbf");
    t.SetExclusive(true);
    t.Open();
    TNtxOrderOptions o;
    o.KeyExpr = "CODE";
    NtxCreateIndex(t, "bench_cd.ntx", o);
}

void OpenShared(TRun& r) {
    r.Shared = std::make_unique<TDbfTable>();
    r.Shared->SetDatabaseName(r.Dir);
    r.Shared->SetTableName("bench.dbf");
    r.Shared->Open();
    NtxOpenIndex(*r.Shared, "bench_cd.ntx");
    NtxSelectTag(*r.Shared, "BENCH_CD");
}

// Searches each code the way the program does; returns how many were found.
int EngineSeeks(TRun& r) {
    auto& t = *r.Shared;
    auto& code = t.FieldByName("CODE");
    int hits = 0;
    for (const auto& c : r.SeekCodes)
        if (NtxFindKey(t, c, true)) hits += code.AsString() == std::string_view(c).substr(0, c.find_last_not_of(' ') + 1);
    return hits;
}

// The exact count of the dataset under the filter, as the program asks for it.
int EngineCount(TRun& r) {
    TDbfTable t;
    t.SetDatabaseName(r.Dir);
    t.SetTableName("bench.dbf");
    t.Open();
    DbfSetFilterText(t, kFilter);
    return int(t.ExactCount());
}

struct TFigures {
    double Seek = 0, SeekFloor = 0, SeekRatio = 0, Index = 0, IndexFloor = 0, IndexRatio = 0, Count = 0, CountFloor = 0,
           CountRatio = 0;
    int Hits = 0, Counted = 0;
};

TFigures Measure(TRun& r) {
    TFigures f;
    IndexOn(r);
    const std::string ntx = r.Dir + "/bench_cd.ntx";
    const size_t ntxPages = std::filesystem::file_size(ntx) / 1024;
    const TPairedRatio index = PairedRatio(
        ("INDEX ON " + std::to_string(kRecords)).c_str(),
        [&] { IndexOn(r); }, [&] { FloorIndex(r.Table, ntxPages, r.Dir + "/floor.out"); });
    f.Index = index.OursMedian;
    f.IndexFloor = index.FloorMedian;
    f.IndexRatio = index.Median;
    OpenShared(r);
    EngineSeeks(r);  // warm: the engine keeps pages, and so does the floor after its first round
    int floorHits = 0;
    const TPairedRatio seek = PairedRatio(
        ("shared search " + std::to_string(kRecords)).c_str(), [&] { f.Hits = EngineSeeks(r); },
        [&] { floorHits = FloorSeeks(r.Table, ntx, r.SeekCodes); });
    f.Seek = seek.OursMedian;
    f.SeekFloor = seek.FloorMedian;
    f.SeekRatio = seek.Median;
    if (floorHits != f.Hits) std::printf("WARNING: the floor found %d, the engine %d\n", floorHits, f.Hits);
    int floorCounted = 0;
    const TPairedRatio count = PairedRatio(
        ("filtered count " + std::to_string(kRecords)).c_str(), [&] { f.Counted = EngineCount(r); },
        [&] { floorCounted = FloorCount(r.Table); });
    f.Count = count.OursMedian;
    f.CountFloor = count.FloorMedian;
    f.CountRatio = count.Median;
    if (floorCounted != f.Counted) std::printf("WARNING: the floor counted %d, the engine %d\n", floorCounted, f.Counted);
    return f;
}

void Report(uint32_t n, const TFigures& f) {
    std::printf("%u records: %d of %d shared searches found in %.4f s (floor %.4f s); INDEX ON %.4f s (floor %.4f s); "
                "filter counts %d in %.4f s (floor %.4f s)\n",
                n, f.Hits, kSeeks, f.Seek, f.SeekFloor, f.Index, f.IndexFloor, f.Counted, f.Count, f.CountFloor);
    std::printf("info: shared search %u against its floor %.2f\n", n, f.SeekRatio);
    std::printf("INDEX ON %u against its floor (goal: at most 1.3)\nratio: %.2f\n", n, f.IndexRatio);
    std::printf("info: filtered count %u against its floor %.2f\n", n, f.CountRatio);
}

// Starts this program again to build the index once; returns the seconds it reported
// (the INDEX ON alone) and sets Whole to the child's wall time from start to exit.
double FreshIndexOn(const std::string& dir, double& Whole) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = RunProgram({"/proc/self/exe", "--index-on-once", dir});
    Whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    char* end = nullptr;
    const double seconds = std::strtod(out.c_str(), &end);
    if (end == out.c_str()) std::printf("WARNING: a fresh INDEX ON printed no time\n");
    return seconds;
}

void ReportFreshIndexOn(const std::string& dir) {
    constexpr int kProcesses = 10;
    std::vector<double> inside, whole;
    for (int i = 0; i < kProcesses; ++i) {
        double w = 0;
        inside.push_back(FreshIndexOn(dir, w));
        whole.push_back(w);
    }
    std::printf("INDEX ON %u in %d fresh processes: worst %.4f s, median %.4f s, best %.4f s (process start to exit: "
                "worst %.4f s, median %.4f s)\n",
                kRecords, kProcesses, *std::max_element(inside.begin(), inside.end()), MedianOf(inside),
                *std::min_element(inside.begin(), inside.end()), *std::max_element(whole.begin(), whole.end()),
                MedianOf(whole));
}

// Item codes as stores keep them: 13 digits, zero-padded, so every key starts with the
// same zeros. Written once as they are and once with each key reversed (same bytes, the
// varying digits first); a name and a price make the records a real item's width.
std::string PaddedTable(const std::string& dir, const char* name, uint32_t records, bool reversed) {
    const std::vector<TDbfExprField> fields = {{"CODE", 'C', 13, 0}, {"NAME", 'C', 20, 0}, {"PRICE", 'N', 10, 2}};
    size_t headLen = 0, recLen = 0;
    const std::string head = DbfHeader(records, fields, headLen, recLen);
    std::mt19937 rng(97);
    std::vector<uint64_t> codes(records);
    for (uint32_t i = 0; i < records; ++i) codes[i] = 9300000 + uint64_t(i) * 37;
    std::shuffle(codes.begin(), codes.end(), rng);
    std::string body;
    body.reserve(records * recLen + 1);
    char code[16], rest[32];
    for (uint32_t r = 0; r < records; ++r) {
        std::snprintf(code, sizeof code, "%013llu", static_cast<unsigned long long>(codes[r]));
        if (reversed) std::reverse(code, code + 13);
        std::snprintf(rest, sizeof rest, "%-20s%10.2f", "ITEM", double(r % 1000) / 4);
        body += ' ';
        body.append(code, 13);
        body.append(rest, 30);
    }
    body += '\x1A';
    const std::string path = dir + "/" + name + ".dbf";
    std::ofstream(path, std::ios::binary) << head << body;
    return std::string(name) + ".dbf";
}

void IndexOnTable(const std::string& dir, const std::string& table) {
    TDbfTable t;
    t.SetDatabaseName(dir);
    t.SetTableName(table);
    t.SetExclusive(true);
    t.Open();
    TNtxOrderOptions o;
    o.KeyExpr = "CODE";
    NtxCreateIndex(t, table.substr(0, table.size() - 4) + ".ntx", o);
}

void ReportPaddedCodes(uint32_t records) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ntxpadded.XXXXXX").string();
    const std::string dir = mkdtemp(tmpl.data());
    const std::string padded = PaddedTable(dir, "padded", records, false);
    const std::string reversed = PaddedTable(dir, "reversed", records, true);
    IndexOnTable(dir, padded);   // warm: both tables in the page cache
    IndexOnTable(dir, reversed);
    const TPairedRatio p = PairedRatio(("INDEX ON " + std::to_string(records) + " zero-padded codes against them reversed").c_str(),
                                       [&] { IndexOnTable(dir, padded); }, [&] { IndexOnTable(dir, reversed); });
    std::printf("info: %.2f\n", p.Median);
    std::filesystem::remove_all(dir);
}

void BM_SharedFindKey(benchmark::State& st) {
    static TRun r = [] {
        TRun x = Make(100000);
        IndexOn(x);
        OpenShared(x);
        return x;
    }();
    for (auto _ : st) benchmark::DoNotOptimize(EngineSeeks(r));
    st.SetItemsProcessed(int64_t(st.iterations()) * kSeeks);
}
BENCHMARK(BM_SharedFindKey)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--index-on-once") {
        // One build of the index in a fresh process; prints its seconds.
        TRun r;
        r.Dir = argv[2];
        const auto t0 = std::chrono::steady_clock::now();
        IndexOn(r);
        std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--padded-only") {
        ReportPaddedCodes(1000000);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--index-on-only") {   // the goal's comparisons alone
        for (uint32_t n : {100000u, 1000000u}) {
            TRun r = Make(n);
            IndexOn(r);
            const size_t pages = std::filesystem::file_size(r.Dir + "/bench_cd.ntx") / 1024;
            const TPairedRatio p = PairedRatio(("INDEX ON " + std::to_string(n)).c_str(), [&] { IndexOn(r); },
                                               [&] { FloorIndex(r.Table, pages, r.Dir + "/floor.out"); });
            std::printf("INDEX ON %u against its floor (goal: at most 1.3)\nratio: %.2f\n", n, p.Median);
            std::filesystem::remove_all(r.Dir);
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    for (uint32_t n : {100000u, 1000000u}) {
        TRun r = Make(n);
        TFigures f = Measure(r);
        Report(n, f);
        if (n == 100000) {
            r.Shared.reset();   // the fresh processes open the table exclusive
            ReportFreshIndexOn(r.Dir);
            // python3-dbf: the same searches and count, checked, not timed
            std::string seekFile = r.Dir + "/codes.txt", script = r.Dir + "/peer.py";
            {
                std::ofstream out(seekFile);
                for (const auto& c : r.SeekCodes) out << c << '\n';
                std::ofstream(script) << kPython;
            }
            std::string out = RunProgram({"/usr/bin/python3", script, r.Table.Path, seekFile});
            int pyHits = -1, pyCount = -1;
            std::string skip;
            std::istringstream in(out);
            in >> pyHits >> skip >> pyCount;
            std::printf("python3-dbf: %d found, %d counted%s\n", pyHits, pyCount,
                        pyHits == f.Hits && pyCount == f.Counted ? "" : " -- WARNING: differs from the engine");
        }
        r.Shared.reset();
        std::filesystem::remove_all(r.Dir);
    }
    ReportPaddedCodes(1000000);
    return 0;
}
