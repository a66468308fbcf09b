// 100,000 random exact seeks on an NTX index and a filtered count over 100,000 records
// with a three-term xBase filter, beside python3-dbf doing the same work on the same
// table in the same run (its in-memory index for the seeks, a scan for the count).
// Prints each ratio (python3-dbf time / engine time) as "ratio: N".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/DbfExpr.h"
#include "dbf/DbfExprFilter.h"
#include "dbf/NtxOrder.h"

extern char** environ;

namespace {

constexpr uint32_t kRecords = 100000;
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

// The bench table, written byte by byte in dBASE III layout.
TTable MakeTable(const std::string& dir) {
    TTable t;
    t.Path = dir + "/bench.dbf";
    std::mt19937 rng(2026);
    const char* syl[] = {"an", "bel", "cor", "dun", "el", "far", "gil", "hol", "ir", "jam", "kel", "lor", "mar", "nor"};
    std::string head(32, '\0');
    head[0] = 3;
    head[1] = char(126);
    head[2] = 12;
    head[3] = 14;
    for (int i = 0; i < 4; ++i) head[4 + size_t(i)] = char((kRecords >> (8 * i)) & 0xFF);
    t.HeadLen = 32 + 32 * kFields.size() + 2;
    t.RecLen = 1;
    for (const auto& f : kFields) t.RecLen += size_t(f.Width);
    head[8] = char(t.HeadLen & 0xFF);
    head[9] = char(t.HeadLen >> 8);
    head[10] = char(t.RecLen & 0xFF);
    head[11] = char(t.RecLen >> 8);
    for (const auto& f : kFields) {
        std::string d(32, '\0');
        std::memcpy(d.data(), f.Name.data(), f.Name.size());
        d[11] = f.Type;
        d[16] = char(f.Width);
        d[17] = char(f.Decimals);
        head += d;
    }
    head += '\x0D';
    head += '\0';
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

class TSource : public IDbfRecordSource {
public:
    explicit TSource(const TTable& t) : FT(t), FRec(kFields) {}
    uint32_t RecordCount() override { return kRecords; }
    const IDbfExprRecord& ReadRecord(uint32_t r) override {
        FRec.Set(std::string_view(FT.Bytes).substr(FT.HeadLen + (r - 1) * FT.RecLen, FT.RecLen), r);
        return FRec;
    }
private:
    const TTable& FT;
    TDbfBufferRecord FRec;
};

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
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

// Runs python3 with an argument list (no shell) and returns what it printed.
std::string RunPython(const std::vector<std::string>& args) {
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

struct TRun {
    std::string Dir;
    TTable Table;
    std::unique_ptr<TNtxOrder> Order;        // opened exclusively
    std::unique_ptr<TNtxOrder> SharedOrder;  // opened shared: index lock and version check per seek
    std::vector<std::string> SeekCodes;
};

TRun& Run() {
    static TRun r = [] {
        TRun x;
        std::string tmpl = (std::filesystem::temp_directory_path() / "ntxbench.XXXXXX").string();
        x.Dir = mkdtemp(tmpl.data());
        x.Table = MakeTable(x.Dir);
        TSource src(x.Table);
        TNtxOrderOptions o;
        o.KeyExpr = "CODE";
        x.Order = TNtxOrder::Create(x.Dir + "/bench_cd.ntx", o, kFields, src, false);
        x.SharedOrder = TNtxOrder::Open(x.Dir + "/bench_cd.ntx", kFields, true);
        std::mt19937 rng(7);
        for (int i = 0; i < kSeeks; ++i) x.SeekCodes.push_back(x.Table.Codes[rng() % kRecords]);
        return x;
    }();
    return r;
}

// Seeks each code and reads its record; returns how many were found.
int EngineSeeks(TRun& r, bool shared) {
    TSource src(r.Table);
    auto& ix = (shared ? r.SharedOrder : r.Order)->Index();
    int hits = 0;
    for (const auto& c : r.SeekCodes) {
        if (ix.Seek(c)) {
            const auto& rec = src.ReadRecord(ix.RecNo());
            hits += rec.FieldText(0) == c;
        }
    }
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

void BM_NtxRandomExactSeeks(benchmark::State& st) {
    auto& r = Run();
    for (auto _ : st) benchmark::DoNotOptimize(EngineSeeks(r, st.range(0) != 0));
    st.SetItemsProcessed(int64_t(st.iterations()) * kSeeks);
}
BENCHMARK(BM_NtxRandomExactSeeks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FilteredCount(benchmark::State& st) {
    auto& r = Run();
    for (auto _ : st) benchmark::DoNotOptimize(EngineCount(r));
    st.SetItemsProcessed(int64_t(st.iterations()) * kRecords);
}
BENCHMARK(BM_FilteredCount)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    auto& r = Run();
    auto t0 = std::chrono::steady_clock::now();
    int hits = EngineSeeks(r, false);
    double seek = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    int sharedHits = EngineSeeks(r, true);
    double sharedSeek = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    int count = EngineCount(r);
    double filt = Seconds(t0);

    std::string seekFile = r.Dir + "/codes.txt", script = r.Dir + "/peer.py";
    {
        std::ofstream f(seekFile);
        for (const auto& c : r.SeekCodes) f << c << '\n';
        std::ofstream(script) << kPython;
    }
    std::string out = RunPython({"/usr/bin/python3", script, r.Table.Path, seekFile});
    int pyHits = -1, pyCount = -1;
    double pySeek = 0, pyCountT = 0;
    std::istringstream(out) >> pyHits >> pySeek >> pyCount >> pyCountT;
    std::printf("engine: %d of %d seeks found in %.4f s exclusive, %d in %.4f s shared; filter \"%s\" counts %d of %u in %.4f s\n",
                hits, kSeeks, seek, sharedHits, sharedSeek, kFilter, count, kRecords, filt);
    std::printf("python3-dbf: %d seeks found in %.4f s; %d counted in %.4f s\n", pyHits, pySeek, pyCount, pyCountT);
    if (pyHits != hits || pyCount != count) std::printf("WARNING: the peer's results differ from the engine's\n");
    if (seek > 0 && pySeek > 0) std::printf("exclusive seeks ratio: %.1f\nratio: %.1f\n", pySeek / seek, pySeek / seek);
    if (sharedSeek > 0 && pySeek > 0)
        std::printf("shared seeks ratio: %.1f\nratio: %.1f\n", pySeek / sharedSeek, pySeek / sharedSeek);
    if (filt > 0 && pyCountT > 0) std::printf("filtered count ratio: %.1f\nratio: %.1f\n", pyCountT / filt, pyCountT / filt);
    std::filesystem::remove_all(r.Dir);
    return 0;
}
