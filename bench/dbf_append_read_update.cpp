// Append 100,000 records of a 20-field table, read them all back, and update 10,000 at
// random record numbers under record locks; then the same appends to a table opened
// exclusively, without and with an NTX index. Each phase is timed beside its physical
// floor in the same run, the same file calls a minimal writer or reader makes on the
// same file: for a shared append, the header lock, the file size, one record write, one
// count update and the unlock; for the read, the file in 64 KB blocks; for an update, the
// record lock, one record read and write, the unlock; for an exclusive append, one
// record write (with an index, plus the finished index file in 64 KB blocks). Each prints
// "ratio: N" (ours over the floor). python3-dbf reads the table back as a check.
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

struct TTimes { double append = 0, read = 0, update = 0, appendExclusive = 0, appendIndexed = 0; };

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

TTimes RunEngine(const std::string& path, int records, int updates) {
    TTimes times;
    TDbfTable::CreateTable(path, kFields);
    TDbfTable t;
    t.SetTableName(path);
    t.Open();
    std::vector<TDbfField*> f;
    for (int i = 0; i < t.FieldCount(); ++i) f.push_back(&t.Fields(i));

    auto start = Clock::now();
    for (int i = 0; i < records; ++i) {
        t.Append();
        FillRecord(t, f, i);
        t.Post();
    }
    times.append = Seconds(start);

    start = Clock::now();
    Currency sum;
    size_t text = 0;
    int64_t days = 0, flags = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        for (int k : {0, 1, 2, 3, 13, 14, 15, 16, 19}) text += f[static_cast<size_t>(k)]->AsString().size();
        for (int k : {4, 5, 6, 7, 17, 18}) sum += f[static_cast<size_t>(k)]->AsCurrency();
        days += f[8]->AsInteger() + f[9]->AsDateTime().Days() + f[10]->AsDateTime().Days();
        flags += f[11]->AsBoolean() + f[12]->AsBoolean();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(days);
    benchmark::DoNotOptimize(flags);
    times.read = Seconds(start);

    start = Clock::now();
    for (uint32_t r : UpdateOrder(static_cast<uint32_t>(records), updates)) {
        if (!t.RLock(r)) throw std::runtime_error("record lock refused");
        t.GoTo(r);
        t.Edit();
        f[4]->SetAsCurrency(f[4]->AsCurrency() + Currency(1));
        f[13]->SetAsString("updated");
        t.Post();
        t.RUnlock(r);
    }
    times.update = Seconds(start);
    t.Close();

    // The same appends on a table opened exclusively: no lock, size or header work per
    // record; then with an index on CODE, the keys coming in no order.
    times.appendExclusive = ExclusiveAppends(path.substr(0, path.size() - 4) + "X.DBF", records, false);
    times.appendIndexed = ExclusiveAppends(path.substr(0, path.size() - 4) + "I.DBF", records, true);
    return times;
}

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

TTimes RunFloor(const std::string& enginePath, const std::string& path, int records, int updates, size_t indexBytes) {
    TTimes times;
    std::string image;
    {
        int fd = ::open(enginePath.c_str(), O_RDONLY);
        struct stat st{};
        ::fstat(fd, &st);
        image.resize(static_cast<size_t>(st.st_size));
        if (::pread(fd, image.data(), image.size(), 0) != ssize_t(image.size())) image.clear();
        ::close(fd);
    }
    const size_t head = uint8_t(image[8]) | size_t(uint8_t(image[9])) << 8;
    const size_t len = uint8_t(image[10]) | size_t(uint8_t(image[11])) << 8;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (::pwrite(fd, image.data(), head, 0) != ssize_t(head)) return times;
    TLockedFile f{fd};
    constexpr off_t kLocks = 1000000000;
    auto start = Clock::now();
    for (int i = 0; i < records; ++i) {
        f.Lock(kLocks);
        struct stat st{};
        ::fstat(fd, &st);
        off_t at = off_t(head + size_t(i) * len);
        benchmark::DoNotOptimize(st.st_size);
        if (::pwrite(fd, image.data() + at, len, at) != ssize_t(len)) break;
        char count[4] = {char((i + 1) & 0xFF), char(((i + 1) >> 8) & 0xFF), char(((i + 1) >> 16) & 0xFF), char((i + 1) >> 24)};
        if (::pwrite(fd, count, 4, 4) != 4) break;
        f.Unlock(kLocks);
    }
    times.append = Seconds(start);

    start = Clock::now();
    std::string block(65536, '\0');
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, block.data(), block.size(), at);
        if (n <= 0) break;
        at += n;
    }
    times.read = Seconds(start);

    start = Clock::now();
    std::string rec(len, ' ');
    for (uint32_t r : UpdateOrder(static_cast<uint32_t>(records), updates)) {
        f.Lock(kLocks + r);
        off_t at = off_t(head + size_t(r - 1) * len);
        if (::pread(fd, rec.data(), len, at) != ssize_t(len)) break;
        if (::pwrite(fd, rec.data(), len, at) != ssize_t(len)) break;
        f.Unlock(kLocks + r);
    }
    times.update = Seconds(start);
    ::close(fd);

    auto appendOnly = [&](size_t extra) {
        int x = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        auto t0 = Clock::now();
        if (::pwrite(x, image.data(), head, 0) != ssize_t(head)) return 0.0;
        for (int i = 0; i < records; ++i) {
            off_t at = off_t(head + size_t(i) * len);
            if (::pwrite(x, image.data() + at, len, at) != ssize_t(len)) break;
        }
        for (size_t at = 0; at < extra; at += block.size())
            if (::pwrite(x, block.data(), std::min(block.size(), extra - at), off_t(image.size() + at)) < 0) break;
        ::fdatasync(x);
        double t = Seconds(t0);
        ::close(x);
        return t;
    };
    times.appendExclusive = appendOnly(0);
    times.appendIndexed = appendOnly(indexBytes);
    return times;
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
    RunEngine(path, 10000, 0);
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
    TTimes ours = RunEngine(engine, records, updates);
    const size_t indexBytes = fs::file_size(dir / "ENGINEI.NTX");
    TTimes floor = RunFloor(engine, (dir / "FLOOR.DBF").string(), records, updates, indexBytes);
    long count = 0, cents = 0;
    bool ok = RunPython(engine, count, cents);
    long want = 0;
    for (int i = 0; i < records; ++i) want += (i % 1000) * 100 + 25;
    for (uint32_t r : UpdateOrder(static_cast<uint32_t>(records), updates)) { (void)r; want += 100; }
    fs::remove_all(dir);
    std::printf("engine: append %.3f s, read %.3f s, update %.3f s, exclusive append %.3f s, with an index %.3f s "
                "(%d records, %d updates)\n",
                ours.append, ours.read, ours.update, ours.appendExclusive, ours.appendIndexed, records, updates);
    std::printf("floor:  append %.3f s, read %.3f s, update %.3f s, exclusive append %.3f s, with an index %.3f s\n",
                floor.append, floor.read, floor.update, floor.appendExclusive, floor.appendIndexed);
    if (!ok) std::printf("python3-dbf did not run: the table was not checked\n");
    else if (count != records || cents != want)
        std::printf("WARNING: python3-dbf reads %ld records, QTY sum %ld cents (wanted %d, %ld)\n", count, cents, records, want);
    else std::printf("python3-dbf reads the %ld records and their QTY sum back\n", count);
    auto ratio = [](const char* what, double a, double b) {
        if (b > 0) std::printf("%s ratio: %.2f\nratio: %.2f\n", what, a / b, a / b);
    };
    ratio("shared append", ours.append, floor.append);
    ratio("read", ours.read, floor.read);
    ratio("update", ours.update, floor.update);
    ratio("exclusive append", ours.appendExclusive, floor.appendExclusive);
    ratio("exclusive append with an index", ours.appendIndexed, floor.appendIndexed);
    return 0;
}
