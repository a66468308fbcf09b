// Append 100,000 records of a 20-field table, read them all back, and update 10,000 at
// random record numbers under record locks; then the same appends to a table opened
// exclusively, without and with an NTX index. Each phase is timed beside its physical
// floor, the two sides alternating at every phase over 7 rounds (min / median / max of the
// per-round ratios): the same file calls a minimal writer or reader makes on the same
// file: for a shared append, the header lock, the file size, one record write, one count
// update and the unlock; for the read, the file in 64 KB blocks; for an update, the record
// lock, one record read and write, the unlock; for an exclusive append, one record write
// (with an index, plus the finished index file in 64 KB blocks). Each prints "ratio: N"
// (ours over the floor, the median). python3-dbf reads the table back as a check.
// Usage: bench_dbf_append_read_update [--records N] [--updates N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "PairedRatio.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::vector<TDbfFieldDef> kFields = {
    {"NAME", 'C', 20, 0},  {"CODE", 'C', 10, 0},  {"DESCR", 'C', 30, 0}, {"GRP", 'C', 3, 0},    {"QTY", 'N', 10, 2},
    {"PRICE", 'N', 10, 2}, {"COST", 'N', 10, 2},  {"TAX", 'N', 6, 2},    {"CNT", 'N', 6, 0},    {"DAY", 'D', 8, 0},
    {"SOLD", 'D', 8, 0},   {"OK", 'L', 1, 0},     {"FLAG", 'L', 1, 0},   {"NOTE", 'C', 20, 0},  {"CLERK", 'C', 4, 0},
    {"STORE", 'C', 3, 0},  {"DRAWER", 'C', 2, 0}, {"TOTAL", 'N', 12, 2}, {"DISC", 'N', 8, 2},   {"REF", 'C', 10, 0},
};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

void FillRecord(TDbfTable& t, std::vector<TDbfField*>& f, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Item %d", i);
    f[0]->SetAsString(name);
    std::snprintf(name, sizeof name, "C%08d", i);
    f[1]->SetAsString(name);
    f[2]->SetAsString("A description of the item");
    f[3]->SetAsString("G12");
    f[4]->SetAsCurrency(Currency::FromRaw(int64_t(i % 1000) * 10000 + 2500));
    f[5]->SetAsCurrency(Currency::FromRaw(199900));
    f[6]->SetAsCurrency(Currency::FromRaw(99900));
    f[7]->SetAsCurrency(Currency::FromRaw(100000));
    f[8]->SetAsInteger(i % 100000);
    f[9]->SetAsDateTime(EncodeDate(2024, 1 + i % 12, 1 + i % 28));
    f[10]->SetAsDateTime(EncodeDate(2025, 1 + i % 12, 1 + i % 28));
    f[11]->SetAsBoolean(i % 2 == 0);
    f[12]->SetAsBoolean(i % 3 == 0);
    f[13]->SetAsString("note");
    f[14]->SetAsString("0001");
    f[15]->SetAsString("100");
    f[16]->SetAsString("01");
    f[17]->SetAsCurrency(Currency::FromRaw(int64_t(i) * 100));
    f[18]->SetAsCurrency(Currency::FromRaw(500));
    f[19]->SetAsString("REF");
    (void)t;
}

std::vector<uint32_t> UpdateOrder(uint32_t records, int updates) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<uint32_t> d(1, records);
    std::vector<uint32_t> out(static_cast<size_t>(updates));
    for (auto& r : out) r = d(rng);
    return out;
}

// Appends to a new table opened exclusively, flushed at the end; seconds.
double ExclusiveAppends(const std::string& path, int records, bool indexed) {
    TDbfTable::CreateTable(path, kFields);
    TDbfTable x;
    x.SetTableName(path);
    x.SetExclusive(true);
    x.Open();
    if (indexed) {
        TNtxOrderOptions o;
        o.KeyExpr = "CODE";
        NtxCreateIndex(x, path.substr(0, path.size() - 4) + ".NTX", o);
    }
    std::vector<TDbfField*> g;
    for (int i = 0; i < x.FieldCount(); ++i) g.push_back(&x.Fields(i));
    std::vector<int> order(static_cast<size_t>(records));
    for (int i = 0; i < records; ++i) order[static_cast<size_t>(i)] = i;
    if (indexed) std::shuffle(order.begin(), order.end(), std::mt19937(99));
    auto start = Clock::now();
    for (int i : order) {
        x.Append();
        FillRecord(x, g, i);
        x.Post();
    }
    x.Flush();
    double t = Seconds(start);
    x.Close();
    return t;
}

// The engine's side, one phase at a time: appends to a shared table, the read, the
// updates under record locks, then the appends to tables opened exclusively.
struct TEngineSide {
    std::string Path;
    int Records, Updates;
    TDbfTable T;
    std::vector<TDbfField*> F;

    TEngineSide(std::string path, int records, int updates) : Path(std::move(path)), Records(records), Updates(updates) {
        TDbfTable::CreateTable(Path, kFields);
        T.SetTableName(Path);
        T.Open();
        for (int i = 0; i < T.FieldCount(); ++i) F.push_back(&T.Fields(i));
    }
    double Append() {
        auto start = Clock::now();
        for (int i = 0; i < Records; ++i) {
            T.Append();
            FillRecord(T, F, i);
            T.Post();
        }
        return Seconds(start);
    }
    double Read() {
        auto start = Clock::now();
        Currency sum;
        size_t text = 0;
        int64_t days = 0, flags = 0;
        for (T.First(); !T.Eof(); T.Next()) {
            for (int k : {0, 1, 2, 3, 13, 14, 15, 16, 19}) text += F[static_cast<size_t>(k)]->AsString().size();
            for (int k : {4, 5, 6, 7, 17, 18}) sum += F[static_cast<size_t>(k)]->AsCurrency();
            days += F[8]->AsInteger() + F[9]->AsDateTime().Days() + F[10]->AsDateTime().Days();
            flags += F[11]->AsBoolean() + F[12]->AsBoolean();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(days);
        benchmark::DoNotOptimize(flags);
        return Seconds(start);
    }
    double Update() {
        auto start = Clock::now();
        for (uint32_t r : UpdateOrder(static_cast<uint32_t>(Records), Updates)) {
            if (!T.RLock(r)) throw std::runtime_error("record lock refused");
            T.GoTo(r);
            T.Edit();
            F[4]->SetAsCurrency(F[4]->AsCurrency() + Currency(1));
            F[13]->SetAsString("updated");
            T.Post();
            T.RUnlock(r);
        }
        return Seconds(start);
    }
    // The same appends on a table opened exclusively: no lock, size or header work per
    // record; with an index on CODE, the keys coming in no order.
    double Exclusive() {
        T.Close();
        return ExclusiveAppends(Path.substr(0, Path.size() - 4) + "X.DBF", Records, false);
    }
    double Indexed() { return ExclusiveAppends(Path.substr(0, Path.size() - 4) + "I.DBF", Records, true); }
};

// The floors, on a copy of the engine's table: the same file calls a minimal program
// makes for each operation.
struct TLockedFile {
    int Fd;
    void Set(short type, off_t at) const {
        struct flock fl{};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = at;
        fl.l_len = 1;
        ::fcntl(Fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &fl);
    }
    void Lock(off_t at) const { Set(F_WRLCK, at); }
    void Unlock(off_t at) const { Set(F_UNLCK, at); }
};

struct TFloorSide {
    static constexpr off_t kLocks = 1000000000;
    std::string Path;
    int Records, Updates;
    size_t IndexBytes;
    std::string Image, Block = std::string(65536, '\0');
    size_t Head = 0, Len = 0;
    int Fd = -1;

    TFloorSide(const std::string& image, std::string path, int records, int updates, size_t indexBytes)
        : Path(std::move(path)), Records(records), Updates(updates), IndexBytes(indexBytes), Image(image) {
        Head = uint8_t(Image[8]) | size_t(uint8_t(Image[9])) << 8;
        Len = uint8_t(Image[10]) | size_t(uint8_t(Image[11])) << 8;
        Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (::pwrite(Fd, Image.data(), Head, 0) != ssize_t(Head)) throw std::runtime_error("floor header not written");
    }
    ~TFloorSide() { if (Fd >= 0) ::close(Fd); }
    double Append() {
        TLockedFile f{Fd};
        auto start = Clock::now();
        for (int i = 0; i < Records; ++i) {
            f.Lock(kLocks);
            struct stat st{};
            ::fstat(Fd, &st);
            off_t at = off_t(Head + size_t(i) * Len);
            benchmark::DoNotOptimize(st.st_size);
            if (::pwrite(Fd, Image.data() + at, Len, at) != ssize_t(Len)) break;
            char count[4] = {char((i + 1) & 0xFF), char(((i + 1) >> 8) & 0xFF), char(((i + 1) >> 16) & 0xFF), char((i + 1) >> 24)};
            if (::pwrite(Fd, count, 4, 4) != 4) break;
            f.Unlock(kLocks);
        }
        return Seconds(start);
    }
    double Read() {
        auto start = Clock::now();
        for (off_t at = 0;;) {
            ssize_t n = ::pread(Fd, Block.data(), Block.size(), at);
            if (n <= 0) break;
            at += n;
        }
        return Seconds(start);
    }
    double Update() {
        TLockedFile f{Fd};
        auto start = Clock::now();
        std::string rec(Len, ' ');
        for (uint32_t r : UpdateOrder(static_cast<uint32_t>(Records), Updates)) {
            f.Lock(kLocks + r);
            off_t at = off_t(Head + size_t(r - 1) * Len);
            if (::pread(Fd, rec.data(), Len, at) != ssize_t(Len)) break;
            if (::pwrite(Fd, rec.data(), Len, at) != ssize_t(Len)) break;
            f.Unlock(kLocks + r);
        }
        return Seconds(start);
    }
    double AppendOnly(size_t extra) {
        int x = ::open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        auto t0 = Clock::now();
        if (::pwrite(x, Image.data(), Head, 0) != ssize_t(Head)) return 0.0;
        for (int i = 0; i < Records; ++i) {
            off_t at = off_t(Head + size_t(i) * Len);
            if (::pwrite(x, Image.data() + at, Len, at) != ssize_t(Len)) break;
        }
        for (size_t at = 0; at < extra; at += Block.size())
            if (::pwrite(x, Block.data(), std::min(Block.size(), extra - at), off_t(Image.size() + at)) < 0) break;
        ::fdatasync(x);
        double t = Seconds(t0);
        ::close(x);
        return t;
    }
    double Exclusive() {
        ::close(Fd);
        Fd = -1;
        return AppendOnly(0);
    }
    double Indexed() { return AppendOnly(IndexBytes); }
};

std::string ReadWhole(const std::string& path) {
    std::string image;
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st{};
    ::fstat(fd, &st);
    image.resize(static_cast<size_t>(st.st_size));
    if (::pread(fd, image.data(), image.size(), 0) != ssize_t(image.size())) image.clear();
    ::close(fd);
    return image;
}

const char* const kPython = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
n, qty = 0, 0
for rec in t:
    n += 1
    qty += int(round(rec.qty * 100))
t.close()
print(n, qty)
)PY";

// python3-dbf's record count and sum of QTY (in cents) of a table.
bool RunPython(const std::string& path, long& count, long& qtyCents) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-c"), const_cast<char*>(kPython),
                               const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    if (rc != 0) {
        ::close(pipefd[0]);
        return false;
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::istringstream in(text);
    return static_cast<bool>(in >> count >> qtyCents);
}

// A small Google Benchmark case for repeated runs of the read path.
void BM_ReadAll(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("dbfbench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "READ.DBF").string();
    {
        TEngineSide made(path, 10000, 0);
        made.Append();
    }
    TDbfTable t;
    t.SetTableName(path);
    t.Open();
    TDbfField& qty = t.FieldByName("QTY");
    for (auto _ : state) {
        Currency sum;
        for (t.First(); !t.Eof(); t.Next()) sum += qty.AsCurrency();
        benchmark::DoNotOptimize(sum);
    }
    t.Close();
    fs::remove_all(dir);
}
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int records = 100000, updates = 10000;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--records") && i + 1 < argc) records = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--updates") && i + 1 < argc) updates = std::atoi(argv[++i]);
        else rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();

    fs::path dir = fs::temp_directory_path() / ("dbfbench_cmp_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string engine = (dir / "ENGINE.DBF").string();
    // A first engine run gives the floor its table image and index size.
    {
        TEngineSide first(engine, records, updates);
        first.Append();
        first.Update();
        first.Exclusive();
        first.Indexed();
    }
    const std::string image = ReadWhole(engine);
    const size_t indexBytes = fs::file_size(dir / "ENGINEI.NTX");

    // Paired rounds, alternating the two sides at every phase: each round starts both from
    // new files, the side that goes first changes from round to round.
    constexpr int kRounds = 7;
    const char* names[5] = {"shared append", "read", "update", "exclusive append", "exclusive append with an index"};
    std::vector<double> ratios[5], ours[5], floors[5];
    for (int round = 0; round < kRounds; ++round) {
        fs::remove(engine);
        TEngineSide e(engine, records, updates);
        TFloorSide f(image, (dir / "FLOOR.DBF").string(), records, updates, indexBytes);
        auto pair = [&](int phase, double (TEngineSide::*eng)(), double (TFloorSide::*flr)()) {
            double a, b;
            if (round % 2 == 0) {
                a = (e.*eng)();
                b = (f.*flr)();
            } else {
                b = (f.*flr)();
                a = (e.*eng)();
            }
            ours[phase].push_back(a);
            floors[phase].push_back(b);
            ratios[phase].push_back(a / b);
        };
        pair(0, &TEngineSide::Append, &TFloorSide::Append);
        pair(1, &TEngineSide::Read, &TFloorSide::Read);
        pair(2, &TEngineSide::Update, &TFloorSide::Update);
        pair(3, &TEngineSide::Exclusive, &TFloorSide::Exclusive);
        pair(4, &TEngineSide::Indexed, &TFloorSide::Indexed);
    }
    long count = 0, cents = 0;
    bool ok = RunPython(engine, count, cents);
    long want = 0;
    for (int i = 0; i < records; ++i) want += (i % 1000) * 100 + 25;
    for (uint32_t r : UpdateOrder(static_cast<uint32_t>(records), updates)) { (void)r; want += 100; }
    fs::remove_all(dir);
    std::printf("%d records, %d updates, %d paired rounds\n", records, updates, kRounds);
    if (!ok) std::printf("python3-dbf did not run: the table was not checked\n");
    else if (count != records || cents != want)
        std::printf("WARNING: python3-dbf reads %ld records, QTY sum %ld cents (wanted %d, %ld)\n", count, cents, records, want);
    else std::printf("python3-dbf reads the %ld records and their QTY sum back\n", count);
    for (int k = 0; k < 5; ++k) {
        const auto [lo, hi] = std::minmax_element(ratios[k].begin(), ratios[k].end());
        const double median = MedianOf(ratios[k]);
        std::printf("%s: %.3f s against a floor of %.3f s (medians); paired ratios: min %.2f, median %.2f, max %.2f\n",
                    names[k], MedianOf(ours[k]), MedianOf(floors[k]), *lo, median, *hi);
        std::printf("%s ratio: %.2f\nratio: %.2f\n", names[k], median, median);
    }
    return 0;
}
