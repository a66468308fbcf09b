// The item search of the sales screen ("?latte 5") over a 100,000-item cache: the search
// plan, the query with its bound words and the popup's button list built from the pool
// (no drawing), against the bare sqlite3 statement with the same LIKE patterns on the
// same file, in the same run. Prints "ratio: N" (ours / bare; the goal is at most 2).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bpl/sale/ZelItemSearch.h"
#include "bpl/menu/ZelMenu.h"
#include "bpl/data/ZelDataSQL.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"

namespace {

constexpr int kItems = 100000;
const char* const kText = "latte 5";
// Points at main's local dms. The two searches and the benchmark bodies reach the data through it,
// so it must be set before the first search.
TDMS* gDms = nullptr;

// What the popup's search does short of drawing: the hits become pooled item buttons.
size_t OurSearch() {
    const TItemSearchPlan plan = PlanItemSearch(kText, "Caption");
    const std::vector<TSearchHit> hits = SearchItemCache(*gDms, plan, false);
    std::vector<TPosMenuItem*> list;
    list.reserve(hits.size() + 1);
    // One button beyond the hits is taken first, so 3 hits give a list of 4. BareSearch adds 1 to
    // its own count to match.
    list.push_back(PosMenuItemCache().Acquire());
    for (const TSearchHit& hit : hits) {
        TPosMenuItem* b = PosMenuItemCache().Acquire();
        b->MENU_NO = "Srch";
        b->L_PLU = true;
        b->Title = hit.Caption;
        b->Caption = hit.Caption;
        b->PLU_NUM = hit.PluNum;
        b->SetColours(0, 15);
        list.push_back(b);
    }
    // The size is taken first, then each button goes back to the pool, so repeated runs do not
    // keep buttons acquired.
    const size_t n = list.size();
    for (TPosMenuItem* i : list) PosMenuItemCache().Release(i);
    return n;
}

// Opens its own connection on each call, so opening, preparing and closing are part of the bare
// time.
size_t BareSearch() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(gDms->DatabaseName().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT PLU_NUM, Caption, Notes FROM PLU_Item WHERE Caption LIKE ?1 ESCAPE '\\' AND "
                       "Caption LIKE ?2 ESCAPE '\\' ORDER BY Caption, PLU_NUM",
                       -1, &st, nullptr);
    // The two words of kText written out as patterns by hand: a change to kText needs the same
    // change here, or the counts part. SQLITE_STATIC lets sqlite use the literals without copying
    // them, as they outlive the statement.
    sqlite3_bind_text(st, 1, "%latte%", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "%5%", -1, SQLITE_STATIC);
    struct THit {
        std::string Num, Caption, Notes;
    };
    std::vector<THit> hits;
    // A NULL column comes back as a null pointer, which std::string must not be given, so it
    // becomes an empty string. The text is copied because the pointer is good only until the next
    // step.
    auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    while (sqlite3_step(st) == SQLITE_ROW) hits.push_back({text(0), text(1), text(2)});
    // The statement goes before the connection: sqlite3_close refuses to close while a statement
    // is still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return hits.size() + 1;
}

void BM_SearchItems(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OurSearch());
}
void BM_BareStatement(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BareSearch());
}

// CPU time of the calling thread alone, so time spent waiting or taken by other processes does not
// count.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/item_search_bench.XXXXXX";
    // mkdtemp writes the folder's real name over the Xs, so tmpl has to be a writable array and
    // not a literal.
    const std::string root = mkdtemp(tmpl);
    const std::string terminal = JoinPath(root, "terminal");
    std::filesystem::create_directory(terminal);
    setenv("POS_TERMINAL_DIR", terminal.c_str(), 1);
    const std::string data = JoinPath(root, "store");
    std::fprintf(stderr, "Writing a store of %d items...\n", kItems);
    mkstore::TOptions o;
    o.Items = kItems;
    o.AliasFile = "-";
    o.WriteIndexes = false;
    mkstore::MakeStore(data, o);
    TDMS dms;
    gDms = &dms;
    dms.OnGetItemTable = [&] { return JoinPath(data, "PLU__100.DBF"); };
    dms.OnGetStoreNumber = [] { return std::string("100"); };
    dms.Refresh(false, false);
    // An untimed run of both sides before measuring. Only the counts are compared, and a
    // difference is reported without stopping the run.
    if (OurSearch() != BareSearch()) std::fprintf(stderr, "the two searches disagree\n");

    benchmark::RegisterBenchmark("search/SearchItems", BM_SearchItems)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("search/bare_statement", BM_BareStatement)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double bestOurs = 1e300, bestBare = 1e300;
    for (int r = 0; r < 5; ++r) {
        const double t0 = ThreadSeconds();
        benchmark::DoNotOptimize(OurSearch());
        const double t1 = ThreadSeconds();
        benchmark::DoNotOptimize(BareSearch());
        const double t2 = ThreadSeconds();
        // The lowest of five rounds is kept, since other load can only add time. The 1e300 start
        // lets the first round replace it. Bests of 0.012 s and 0.008 s print a ratio of 1.50.
        bestOurs = std::min(bestOurs, t1 - t0);
        bestBare = std::min(bestBare, t2 - t1);
    }
    std::printf("two-word search \"%s\" over %d items: ours %.4f s, bare %.4f s (CPU, best of 5)\n", kText, kItems,
                bestOurs, bestBare);
    std::printf("ratio: %.2f\n", bestOurs / bestBare);
    gDms = nullptr;
    std::filesystem::remove_all(root);
    return 0;
}
