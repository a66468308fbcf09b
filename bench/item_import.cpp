// The item import ("Import PLUs from Excel") of a file updating every item of the store,
// at 1,000, 10,000 and 100,000 rows, codes in record order and shuffled, on a store as
// mkstore makes it (every item shares its update flag and change stamp, so the import
// moves each record's entry within runs of equal keys), against its bare floor in paired
// rounds: the file
// read and split, a code -> record map made from one scan of the item table in 64 KB
// blocks, the records read, patched (the file's prices, the change stamp and flag the
// import writes) and written back with pread/pwrite in record order, neighbours in one
// call of up to 1 MB (as the import writes them), and each index page the import
// changes written once with its new bytes (taken from an untimed run); no project code. Prints min / median
// / max of the per-round ratios, "ratio: N" for 10,000 and 100,000 rows in each order (goal:
// at most 3) and, per order, for the time a row at 100,000 over that at 10,000 (goal: at
// most 1.5); the 1,000-row size and the times a row under "info:". The item table and its
// indexes are put back before each side. The item cache is not refreshed (no cache open).
// Usage: bench_item_import [--rows N] [--rounds N] [--order 0|1|2] [--keep 1]
//   (--rows: that size alone; --order: 1 record order alone, 2 shuffled alone; --keep: the
//   last import's item table and indexes left in the store, to compare two builds' bytes;
//   the next run makes the store afresh)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BenchHub.h"
#include "BenchStore.h"
#include "PairedRatio.h"
#include "bpl/data/ZelData.h"
#include "bpl/setup/ZelCsvFiles.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "mkstore/MkStore.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every item with new prices: "PLU_NUM,PRICE1,PRICE2", codes 1..rows or shuffled (a
// price list sorted by name or department, as files from a supplier come).
std::string ImportFile(int rows, bool shuffled) {
    std::vector<int> codes(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) codes[size_t(i)] = i + 1;
    if (shuffled) std::shuffle(codes.begin(), codes.end(), std::mt19937(20261214));
    std::string text = "PLU_NUM,PRICE1,PRICE2\r\n";
    char line[64];
    for (int i : codes) {
        std::snprintf(line, sizeof line, "%d,%d.%02d,%d.%02d\r\n", i, 1 + i % 90, i % 100, 2 + i % 80, (i * 7) % 100);
        text += line;
    }
    return text;
}

struct TField {
    size_t Offset = 0, Width = 0;
    int Decimals = 0;
};

// The pages of an index file the import changes, with the bytes it leaves in them.
struct TIndexPages {
    std::string Path;
    std::vector<std::pair<off_t, std::string>> Pages;
};

// The floor: the file read and split, the table's codes mapped from one block scan, the
// named records read, patched and written in record order, a span of neighbours at a time; then each index page the import changes written
// once with the bytes the import leaves there (which keys move where is not worked out).
void Floor(const std::string& csv, const std::string& dbf, const std::string& stamp,
           const std::vector<TIndexPages>& indexes) {
    const std::string text = Slurp(csv);
    std::vector<std::vector<std::string_view>> rows;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> cells;
        for (size_t c = 0;;) {
            const size_t comma = line.find(',', c);
            cells.push_back(line.substr(c, comma == std::string_view::npos ? std::string_view::npos : comma - c));
            if (comma == std::string_view::npos) break;
            c = comma + 1;
        }
        rows.push_back(std::move(cells));
        at = end + 1;
    }
    const int fd = ::open(dbf.c_str(), O_RDWR);
    unsigned char head[32];
    if (::pread(fd, head, 32, 0) != 32) return;
    const uint32_t count = head[4] | head[5] << 8 | head[6] << 16 | uint32_t(head[7]) << 24;
    const size_t headLen = head[8] | head[9] << 8, recLen = head[10] | head[11] << 8;
    std::string fields(headLen - 32, '\0');
    if (::pread(fd, fields.data(), fields.size(), 32) != ssize_t(fields.size())) return;
    std::unordered_map<std::string, TField> byName;
    for (size_t d = 0, offset = 1; d + 32 <= fields.size() && fields[d] != '\x0D'; d += 32) {
        TField f{offset, static_cast<unsigned char>(fields[d + 16]), fields[d + 17]};
        byName[std::string(fields.c_str() + d)] = f;
        offset += f.Width;
    }
    std::vector<TField> columns;
    for (std::string_view name : rows[0]) {
        std::string upper(name);
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        columns.push_back(byName[upper]);
    }
    const TField code = byName["PLU_NUM"], flag = byName["UPDATEFLAG"], change = byName["LASTCHANGE"];
    std::unordered_map<std::string, uint32_t> records;
    records.reserve(count);
    std::string block(65536 / recLen * recLen, '\0');
    uint32_t rec = 0;
    for (off_t at = off_t(headLen); rec < count;) {
        const ssize_t n = ::pread(fd, block.data(), block.size(), at);
        if (n <= 0) break;
        at += n;
        for (size_t k = 0; k + recLen <= size_t(n) && rec < count; k += recLen) {
            std::string_view c(block.data() + k + code.Offset, code.Width);
            c.remove_prefix(std::min(c.find_first_not_of(' '), c.size()));
            records.emplace(std::string(c), ++rec);
        }
    }
    // the rows by the record they change (a code twice: its last row last), each span of
    // neighbouring records read, patched and written back with one call of at most 1 MB, as
    // the import writes them
    std::vector<std::pair<uint32_t, size_t>> changes;   // record, row
    for (size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].size() < columns.size()) continue;
        const auto found = records.find(std::string(rows[r][0]));
        if (found != records.end()) changes.emplace_back(found->second, r);
    }
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t mostRecords = std::max<size_t>(1, (size_t(1) << 20) / recLen);
    std::string span;
    for (size_t from = 0; from < changes.size();) {
        const uint32_t first = changes[from].first;
        size_t to = from + 1;
        while (to < changes.size() && changes[to].first - first < mostRecords && changes[to].first - changes[to - 1].first <= 1) ++to;
        const size_t n = changes[to - 1].first - first + 1;
        const off_t at = off_t(headLen + (first - 1) * recLen);
        span.resize(n * recLen);
        if (::pread(fd, span.data(), span.size(), at) != ssize_t(span.size())) break;
        for (size_t k = from; k < to; ++k) {
            char* record = span.data() + (changes[k].first - first) * recLen;
            const std::vector<std::string_view>& row = rows[changes[k].second];
            for (size_t c = 1; c < columns.size(); ++c) {   // numbers, right-aligned
                const std::string_view v = row[c];
                std::memset(record + columns[c].Offset, ' ', columns[c].Width);
                std::memcpy(record + columns[c].Offset + columns[c].Width - v.size(), v.data(), v.size());
            }
            record[flag.Offset] = 'U';
            std::memcpy(record + change.Offset, stamp.data(), std::min(stamp.size(), change.Width));
        }
        if (::pwrite(fd, span.data(), span.size(), at) != ssize_t(span.size())) break;
        from = to;
    }
    ::close(fd);
    for (const TIndexPages& x : indexes) {
        const int ix = ::open(x.Path.c_str(), O_RDWR);
        for (const auto& [at, page] : x.Pages)
            if (::pwrite(ix, page.data(), page.size(), at) != ssize_t(page.size())) break;
        ::close(ix);
    }
}

// The item table and its indexes, kept to be put back before each side.
struct TSaved {
    std::vector<std::pair<std::string, std::string>> Files;
    explicit TSaved(const std::string& data) {
        for (const char* name : {"PLU__100.DBF", "CAPTN100.NTX", "PSTCD100.NTX", "UPDFL100.NTX", "PLNUM100.NTX",
                                 "PLNML100.NTX", "PLNUL100.NTX", "RNDID100.NTX", "PLCHG100.NTX"}) {
            const std::string path = (fs::path(data) / name).string();
            if (fs::exists(path)) Files.emplace_back(path, Slurp(path));
        }
    }
    void Restore() const {
        for (const auto& [path, bytes] : Files) std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The 1 KB pages of each index that differ now from what was kept (a run of the import
    // done), with their new bytes.
    std::vector<TIndexPages> ChangedIndexPages() const {
        std::vector<TIndexPages> out;
        for (const auto& [path, before] : Files) {
            if (path.size() < 4 || path.compare(path.size() - 4, 4, ".NTX") != 0) continue;
            const std::string after = Slurp(path);
            TIndexPages x{path, {}};
            for (size_t at = 0; at < after.size(); at += 1024) {
                const std::string page = after.substr(at, 1024);
                if (before.compare(std::min(at, before.size()), page.size(), page) != 0) x.Pages.emplace_back(off_t(at), page);
            }
            if (!x.Pages.empty()) out.push_back(std::move(x));
        }
        return out;
    }
};

int gKeep = 0;

// The import's time a row (median) at this size and order.
double Run(int rows, int rounds, bool shuffled) {
    const fs::path dir = BenchFolder("item_import_" + std::to_string(rows));
    const std::string data = BenchStore(dir, "items " + std::to_string(rows) + "\n", [&](const std::string& work) {
        mkstore::TOptions o;
        o.Items = rows;
        o.AliasFile = "-";
        mkstore::MakeStore(work, o);
    });
    const std::string csv = (dir / "items.csv").string();
    std::ofstream(csv, std::ios::binary) << ImportFile(rows, shuffled);
    const std::string stamp = std::to_string(TDM::ChangeStamp(TClock::Now()));
    const TSaved saved(data);

    TPosGlobals hub;
    QuietTerminal(hub, data);
    TDM dm;
    UseDataModule(dm, data);
    int updated = 0;
    auto ours = [&] { updated = ImportPLUsFromCsvFile(csv).Updated; };
    saved.Restore();
    ours();
    if (updated != rows) std::printf("WARNING: the import updated %d of %d items\n", updated, rows);
    const std::vector<TIndexPages> pages = saved.ChangedIndexPages();
    size_t pageCount = 0;
    for (const TIndexPages& x : pages) pageCount += x.Pages.size();
    std::printf("info: the import changes %zu index pages in %zu files\n", pageCount, pages.size());
    auto floor = [&] { Floor(csv, (fs::path(data) / "PLU__100.DBF").string(), stamp, pages); };
    const std::string what = "item import, " + std::to_string(rows) + " rows, " + (shuffled ? "shuffled" : "record order");
    const TPairedRatio p = PairedRatio(what.c_str(), ours, floor, rounds, [&] { saved.Restore(); });
    std::printf("info: %s: %.1f us a row against %.1f us a row bare\n", what.c_str(), p.OursMedian * 1e6 / rows,
                p.FloorMedian * 1e6 / rows);
    std::printf("%sratio: %.2f\n", rows == 1000 ? "info: " : "", p.Median);
    saved.Restore();
    if (gKeep) {   // the import's result left in place, to compare the files with another build's
        ours();
        fs::remove(dir / "options.txt");   // the next run makes the store afresh
    }
    DM = nullptr;
    PosGlobals = nullptr;
    return p.OursMedian / rows;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 0, rounds = 7, order = 0;
    if (!IntOptions(argc, argv, {{"--rows", &rows}, {"--rounds", &rounds}, {"--order", &order}, {"--keep", &gKeep}},
                    "bench_item_import [--rows N] [--rounds N] [--order 0|1|2] [--keep 1]"))
        return 2;
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 30));
    for (bool shuffled : {false, true}) {
        if (order && shuffled != (order == 2)) continue;
        std::unordered_map<int, double> perRow;
        for (int n : {1000, 10000, 100000})
            if (!rows || rows == n) perRow[n] = Run(n, rounds, shuffled);
        if (rows && rows != 1000 && rows != 10000 && rows != 100000) Run(rows, rounds, shuffled);
        if (perRow.count(10000) && perRow.count(100000))
            std::printf("%s: the time a row at 100,000 over that at 10,000\nratio: %.2f\n",
                        shuffled ? "shuffled" : "record order", perRow[100000] / perRow[10000]);
    }
    return 0;
}
