// Append 100,000 records of a 20-field table, read them all back, and update 10,000 at
// random record numbers under record locks; python3-dbf does the same work in the same
// run and each phase prints "ratio: N" (python3-dbf's time over ours). Shared appends
// follow the lock protocol (header lock, file size, record, header count, unlock); a
// second line shows appends to a table opened exclusively.
// Usage: bench_dbf_append_read_update [--records N] [--updates N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dbf/DbfTable.h"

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

struct TTimes { double append = 0, read = 0, update = 0, appendExclusive = 0; };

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

    // The same appends on a table opened exclusively: no lock, size or header work per record.
    std::string second = path.substr(0, path.size() - 4) + "X.DBF";
    TDbfTable::CreateTable(second, kFields);
    TDbfTable x;
    x.SetTableName(second);
    x.SetExclusive(true);
    x.Open();
    std::vector<TDbfField*> g;
    for (int i = 0; i < x.FieldCount(); ++i) g.push_back(&x.Fields(i));
    start = Clock::now();
    for (int i = 0; i < records; ++i) {
        x.Append();
        FillRecord(x, g, i);
        x.Post();
    }
    x.Flush();
    times.appendExclusive = Seconds(start);
    x.Close();
    return times;
}

const char* const kPython = R"PY(
import sys, time, random, datetime, dbf
path, records, updates = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
layout = ('NAME C(20); CODE C(10); DESCR C(30); GRP C(3); QTY N(10,2); PRICE N(10,2); COST N(10,2); '
        'TAX N(6,2); CNT N(6,0); DAY D; SOLD D; OK L; FLAG L; NOTE C(20); CLERK C(4); STORE C(3); '
        'DRAWER C(2); TOTAL N(12,2); DISC N(8,2); REF C(10)')
t = dbf.Table(path, layout, codepage='cp1252', dbf_type='db3')
t.open(dbf.READ_WRITE)
start = time.perf_counter()
for i in range(records):
    t.append(('Item %d' % i, 'C%08d' % i, 'A description of the item', 'G12', (i % 1000) + 0.25, 19.99, 9.99,
              10.0, i % 100000, datetime.date(2024, 1 + i % 12, 1 + i % 28), datetime.date(2025, 1 + i % 12, 1 + i % 28),
              i % 2 == 0, i % 3 == 0, 'note', '0001', '100', '01', i / 100.0, 0.05, 'REF'))
append = time.perf_counter() - start
start = time.perf_counter()
total = 0
for rec in t:
    for k in range(20):
        v = rec[k]
        total += 1
read = time.perf_counter() - start
rng = random.Random(12345)
start = time.perf_counter()
for n in range(updates):
    rec = t[rng.randint(1, records) - 1]
    with rec:
        rec.qty = rec.qty + 1
        rec.note = 'updated'
update = time.perf_counter() - start
t.close()
print(append, read, update)
)PY";

bool RunPython(const std::string& path, int records, int updates, TTimes& out) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    std::string r = std::to_string(records), u = std::to_string(updates);
    std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-c"), const_cast<char*>(kPython),
                               const_cast<char*>(path.c_str()), r.data(), u.data(), nullptr};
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
    return static_cast<bool>(in >> out.append >> out.read >> out.update);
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
    TTimes ours = RunEngine((dir / "ENGINE.DBF").string(), records, updates);
    TTimes theirs;
    bool ok = RunPython((dir / "python.dbf").string(), records, updates, theirs);
    fs::remove_all(dir);
    std::printf("engine:      append %.3f s, read %.3f s, update %.3f s (%d records, %d updates)\n", ours.append, ours.read,
                ours.update, records, updates);
    if (!ok) {
        std::printf("python3-dbf did not run; no ratios\n");
        return 1;
    }
    std::printf("python3-dbf: append %.3f s, read %.3f s, update %.3f s\n", theirs.append, theirs.read, theirs.update);
    std::printf("append ratio: %.1f\n", theirs.append / ours.append);
    std::printf("append (exclusive open) ratio: %.1f\n", theirs.append / ours.appendExclusive);
    std::printf("read ratio: %.1f\n", theirs.read / ours.read);
    std::printf("update ratio: %.1f\n", theirs.update / ours.update);
    return 0;
}
