// The local item cache on 100,000 items:
//  (a) item look-ups by number through DMS.PluRecord against a bare prepared SELECT on
//      the same file, in the same run;
//  (b) a full refresh from the DBF item table against a bare bulk insert of the same rows
//      into a new file with the same table.
// Each in paired rounds: prints min / median / max of the per-round ratios and "ratio: N"
// with the median (ours / bare; the goal is at most 2).
#include <benchmark/benchmark.h>

#include "PairedRatio.h"
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bpl/data/ZelDataSQL.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"

namespace {

// The table holds codes 1 to kItems and main draws its look-up codes from the same range, so the
// look-ups measure hits, not misses.
constexpr int kItems = 100000;
std::string gData;           // the data folder with the item table
std::string gItemTable;
// Points at the TDMS that is local to main. It must be set before a benchmark body, TBareLookup or
// LoadRows runs, since they use it without a null check.
TDMS* gDms = nullptr;
std::vector<std::string> gCodes;   // look-up codes, in a fixed random order

// Right-aligns a code in 16 characters, the width of PLU_NUM: "123" becomes 13 spaces and "123".
// The min keeps the unsigned subtraction from wrapping, so a longer code comes back unchanged.
std::string PadL(const std::string& s) { return std::string(16 - std::min<size_t>(16, s.size()), ' ') + s; }

// Creates the item table at gItemTable, then fills it through TDbfTable. The fields that the loop
// doesn't set stay as Append leaves them. main must have set gItemTable before this is called.
void MakeItemTable() {
    std::vector<TDbfFieldDef> f;
    auto C = [&](const char* n, int w) { f.push_back({n, 'C', w, 0, 0}); };
    auto N = [&](const std::string& n, int w, int d = 0) { f.push_back({n, 'N', w, d, 0}); };
    auto L = [&](const std::string& n) { f.push_back({n, 'L', 1, 0, 0}); };
    C("LASTCHANGE", 13); C("PSTATUS", 4); C("PLU_NUM", 16); C("STOKCODE", 16); C("CAPTION", 50);
    N("GROUP", 4); N("DEPT", 4);
    for (const char* n : {"CONDIMENT", "PREPITEM", "COUNTDOWN", "ZEROPRICE", "NEGITEM"}) L(n);
    for (int i = 1; i <= 6; ++i) N("PRICE" + std::to_string(i), 12, 2);
    L("DISC"); N("SPECIAL1", 12, 2);
    f.push_back({"STARTDATE", 'D', 8, 0, 0}); f.push_back({"ENDDATE", 'D', 8, 0, 0});
    f.push_back({"NOTES", 'M', 10, 0, 0});
    L("VALD"); N("TAX", 1); N("STUBS", 3);
    for (const char* n : {"CALCQTY", "ASKDESC", "ASKAMT", "DBLQTY", "ASKPRICE", "WEIGHITEM", "DESC", "REDPRINT"}) L(n);
    N("PRIORITY", 3);
    for (int i = 1; i <= 8; ++i) L("KP" + std::to_string(i));
    C("KPCAPTION", 20);
    for (int i = 1; i <= 8; ++i) L("KP" + std::to_string(i) + "_SYMP");
    L("NOSURCH"); C("MIXMATCH", 2);
    for (int i = 1; i <= 4; ++i) C(("MENU" + std::to_string(i)).c_str(), 16);
    N("COST", 12, 4);
    for (int i = 1; i <= 5; ++i) N("PB" + std::to_string(i), 12, 2);
    N("PQTYONHAND", 12, 3); N("QTYPERSALE", 10, 3); N("PKG_WEIGHT", 10, 3);
    for (int i = 1; i <= 6; ++i) C(("PRICENAME" + std::to_string(i)).c_str(), 8);
    C("TIMESALE", 16); C("LINK_PLU", 16); L("ASKPLEVEL"); C("STORE", 4); C("PICTURE", 32);
    L("ISMSG"); L("CHECK_ID"); L("ASKSN"); C("UPDATEFLAG", 1);
    TDbfTable::CreateTable(gItemTable, f);

    TDbfTable t;
    t.SetTableName(gItemTable);
    t.SetExclusive(true);
    t.SetTranslateASCII(true);
    t.Open();
    for (int i = 1; i <= kItems; ++i) {
        t.Append();
        // Eight date digits followed by five for a number below 86400, which fill the 13
        // characters of the field: item 1 gives 2025010100001 and item 100000 gives 2025010113600.
        // The product is beyond 32 bits, hence int64_t.
        t.FieldByName("LASTCHANGE").SetAsString(std::to_string(int64_t(20250101) * 100000 + i % 86400));
        // Padded in the same way as the key TBareLookup::Find binds. The bare SELECT compares the
        // text exactly, so different padding would make it miss.
        t.FieldByName("PLU_NUM").SetAsString(PadL(std::to_string(i)));
        t.FieldByName("STOKCODE").SetAsString(std::string("S").append(std::to_string(i)));
        t.FieldByName("CAPTION").SetAsString("Item number " + std::to_string(i));
        t.FieldByName("DEPT").SetAsInteger(i % 20);
        t.FieldByName("GROUP").SetAsInteger(i % 7);
        t.FieldByName("PRICE1").SetAsString(std::to_string(i % 100) + ".95");
        t.FieldByName("PRICE2").SetAsString(std::to_string(i % 90) + ".50");
        t.FieldByName("DISC").SetAsBoolean(true);
        t.FieldByName("DESC").SetAsBoolean(true);
        t.FieldByName("KP1").SetAsBoolean(i % 3 == 0);
        t.FieldByName("TAX").SetAsInteger(1);
        t.FieldByName("COST").SetAsString("1.2345");
        t.FieldByName("MENU1").SetAsString("00001");
        t.FieldByName("STORE").SetAsString("100");
        t.Post();
    }
    t.Close();
}

// --- (a) look-ups --------------------------------------------------------------------------

void BM_LookupPluRecord(benchmark::State& state) {
    // Walks gCodes in order and starts again at the front when the iterations outnumber the codes.
    size_t i = 0;
    for (auto _ : state) {
        bool found = gDms->PluRecord().Find(gCodes[i++ % gCodes.size()]);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(gDms->PluRecord().Row().data());
    }
}

// The bare peer: one prepared SELECT on the same file, every column read as text.
class TBareLookup {
public:
    // Opens its own read-only connection to the cache file and prepares the SELECT once, so that a
    // look-up costs a bind, a step and the column reads. The file and its PLU_Item table must
    // exist already, which the first Refresh in main sees to.
    TBareLookup() {
        sqlite3_open_v2(gDms->DatabaseName().c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(FDb, "select * from PLU_Item where plu_num=:plu_num", -1, &FStmt, nullptr);
    }
    ~TBareLookup() {
        // The statement goes first: sqlite3_close refuses to close a connection that still has an
        // unfinalized statement.
        sqlite3_finalize(FStmt);
        sqlite3_close(FDb);
    }
    // Returns whether the code was found. On a miss FRow keeps the row of the last hit.
    bool Find(const std::string& c) {
        std::string code = PadL(c);
        // SQLITE_TRANSIENT makes SQLite take its own copy. The binding outlasts this call, while
        // code is destroyed on return.
        sqlite3_bind_text(FStmt, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
        bool found = sqlite3_step(FStmt) == SQLITE_ROW;
        if (found) {
            int n = sqlite3_column_count(FStmt);
            // FRow is a member so that its strings keep their buffers from one look-up to the
            // next, instead of being allocated for each row.
            FRow.resize(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                // The text is asked for before the byte count, because the conversion to text can
                // change the length. A NULL column gives a null pointer and 0 bytes, and so
                // becomes an empty string.
                const unsigned char* t = sqlite3_column_text(FStmt, i);
                FRow[static_cast<size_t>(i)].assign(t ? reinterpret_cast<const char*>(t) : "",
                                                    static_cast<size_t>(sqlite3_column_bytes(FStmt, i)));
            }
        }
        // A hit leaves the statement standing on its row. Without the reset the next bind would be
        // refused, and the read lock on the file would stay held.
        sqlite3_reset(FStmt);
        return found;
    }

private:
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FStmt = nullptr;
    std::vector<std::string> FRow;
};

// The connection is opened and the statement prepared before the timed loop, so neither counts
// here.
void BM_LookupBareSelect(benchmark::State& state) {
    TBareLookup bare;
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bare.Find(gCodes[i++ % gCodes.size()]));
}

// The bare side of the paired look-ups. Each call opens the file and prepares the statement anew,
// a cost that is spread over the whole list of codes.
void BareLookups(const std::vector<std::string>& codes) {
    TBareLookup bare;
    for (const auto& c : codes) benchmark::DoNotOptimize(bare.Find(c));
}

// --- (b) full refresh ----------------------------------------------------------------------

struct TValue {
    // Holds the SQLite type code, which tells which one of i, d and t carries the value. The
    // default is a NULL.
    int type = SQLITE_NULL;
    int64_t i = 0;
    double d = 0;
    std::string t;
};
std::vector<std::vector<TValue>> gRows;
std::string gColumns, gParams, gCreate;

// Copies the refreshed cache table into memory, with its CREATE statement and the text for an
// INSERT, so that BareInsert spends no time reading a source. Call it once, after a Refresh: it
// appends to gRows, gColumns and gParams, and a second call would double them.
void LoadRows() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(gDms->DatabaseName().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select sql from sqlite_master where name = 'PLU_Item'", -1, &st, nullptr);
    sqlite3_step(st);
    // Copied into a string here because the finalize below frees SQLite's text.
    gCreate = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "select * from PLU_Item", -1, &st, nullptr);
    int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
        // Builds two matching lists; columns A, B and C would give "A, B, C" and "?, ?, ?".
        gColumns += std::string(c ? ", " : "") + sqlite3_column_name(st, c);
        gParams += std::string(c ? ", " : "") + "?";
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<TValue> row(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            TValue& v = row[static_cast<size_t>(c)];
            v.type = sqlite3_column_type(st, c);
            if (v.type == SQLITE_INTEGER) v.i = sqlite3_column_int64(st, c);
            else if (v.type == SQLITE_FLOAT) v.d = sqlite3_column_double(st, c);
            else if (v.type == SQLITE_TEXT) v.t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        }
        gRows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_RefreshFull(benchmark::State& state) {
    for (auto _ : state) gDms->Refresh(false, false);
}

void BareInsert();

void BM_RefreshBareInsert(benchmark::State& state) {
    for (auto _ : state) BareInsert();
}

// Builds the bare file from what LoadRows kept: table, rows, then index, all in one transaction.
// LoadRows must have run first.
void BareInsert() {
    const std::string path = JoinPath(gData, "bare.sqd");
    {
        // The file of the previous round has to go, or CREATE TABLE would fail and the rows would
        // be added to the old ones. On the first call there is nothing to remove, which is no
        // error.
        std::filesystem::remove(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(db, gCreate.c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("INSERT INTO PLU_Item(" + gColumns + ") VALUES(" + gParams + ")").c_str(), -1, &st,
                           nullptr);
        for (const auto& row : gRows) {
            for (size_t c = 0; c < row.size(); ++c) {
                const TValue& v = row[c];
                // SQLite numbers parameters from 1, the row's cells from 0.
                int p = static_cast<int>(c) + 1;
                // Binding by stored type keeps the values as the cache holds them. SQLITE_STATIC
                // avoids a copy of the text, which is valid as gRows isn't changed while the
                // statement lives.
                if (v.type == SQLITE_INTEGER) sqlite3_bind_int64(st, p, v.i);
                else if (v.type == SQLITE_FLOAT) sqlite3_bind_double(st, p, v.d);
                else if (v.type == SQLITE_TEXT) sqlite3_bind_text(st, p, v.t.data(), static_cast<int>(v.t.size()), SQLITE_STATIC);
                else sqlite3_bind_null(st, p);
            }
            sqlite3_step(st);
            // The reset readies the statement for the next row but keeps its bindings. Nothing
            // carries over, as each column is bound again, NULLs included.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // The index is built after the rows, in one pass, which costs less than updating it at
        // each insert. Without the COMMIT the close would roll everything back.
        sqlite3_exec(db, "create index plu_stockcode on PLU_Item(StockCode); COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/item_cache_bench.XXXXXX";
    gData = mkdtemp(tmpl);
    const std::string terminal = JoinPath(gData, "terminal");
    std::filesystem::create_directory(terminal);
    setenv("POS_TERMINAL_DIR", terminal.c_str(), 1);
    gItemTable = JoinPath(gData, "PLU__100.DBF");
    std::fprintf(stderr, "Writing %d items...\n", kItems);
    MakeItemTable();

    TDMS dms;
    gDms = &dms;
    // Both callbacks are set before the first Refresh. The store number agrees with the table's
    // file name and with the STORE field of its rows.
    dms.OnGetItemTable = [] { return gItemTable; };
    dms.OnGetStoreNumber = [] { return std::string("100"); };
    // Fills the cache file that LoadRows and TBareLookup open next.
    dms.Refresh(false, false);
    LoadRows();
    std::mt19937 rng(12);
    // The fixed seed gives the same codes in each run. The remainder is 0 to 99999, so adding 1
    // gives 1 to 100000; a code may be drawn more than once.
    for (int i = 0; i < 50000; ++i) gCodes.push_back(std::to_string(rng() % kItems + 1));

    benchmark::RegisterBenchmark("lookup/PluRecord", BM_LookupPluRecord);
    benchmark::RegisterBenchmark("lookup/bare_select", BM_LookupBareSelect);
    benchmark::RegisterBenchmark("refresh/full_from_dbf", BM_RefreshFull)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("refresh/bare_insert", BM_RefreshBareInsert)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The ratios: the same work in turns.
    std::printf("(a) 50000 look-ups by item number through DMS.PluRecord / a bare prepared SELECT\n");
    // Our side is passed first and the bare one second, so a ratio above 1 means that ours is
    // slower.
    const TPairedRatio a = PairedRatio(
        "look-ups",
        [] {
            for (const auto& code : gCodes) benchmark::DoNotOptimize(gDms->PluRecord().Find(code));
        },
        [] { BareLookups(gCodes); });
    std::printf("ratio: %.2f\n", a.Median);
    std::printf("(b) full refresh of %d items from the DBF table / a bare bulk insert of the same rows\n", kItems);
    const TPairedRatio b = PairedRatio("full refresh", [] { gDms->Refresh(false, false); }, [] { BareInsert(); });
    std::printf("ratio: %.2f\n", b.Median);
    gDms = nullptr;
    std::filesystem::remove_all(gData);
    return 0;
}
