// The daily Z and the date-to-date report against the bare table work they cannot avoid,
// each in paired rounds on a fresh copy of its store (the copy is not timed):
// (a) the daily Z on 100,000 items after a day of trading (its cost is the item and stock
//     roll) against a bare read of every item with a lock, write and unlock of each sold
//     item and stock record;
// (b) the daily Z on a store holding a year of history (each generated day closed by its
//     Z, then one more day of trading), from RunReport to its last history row, against a
//     bare read of the running totals and the items plus bare appends of as many history
//     rows as the Z writes: the Z must not slow down as the history grows;
// (c) the date-to-date report over that year against a bare read of the tables it reads
//     (TRSUM, Trssa, Plusa) plus the bare output it must make: its item lines laid out
//     again with snprintf from their figures, its printed text and its two work tables (the
//     A4 template's feed) written once (goal: at most 5; --date-to-date-only 1 runs it
//     alone).
// Each prints its paired ratios and "ratio: N" (the median). The stores are built once
// under the build folder and reused while the options match.
// Usage: bench_z_close [--items N] [--year-items N] [--year-days N] [--year-per-day N] [--rounds N]
//                      [--date-to-date-only 1] [--dump DIR]
// --dump DIR: after the rounds, one more date-to-date run's printed lines (lines.txt) and
// work tables copied to DIR, to compare one build's report with another's.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BareDbf.h"
#include "BenchStore.h"
#include "BenchTerminal.h"
#include "PairedRatio.h"
#include "SyncCount.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/print/ZelPrintServices.h"
#include "bpl/reports/ZelEndOfDay.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "dbf/DbfAliases.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkSales.h"
#include "mkstore/MkStore.h"

namespace {

namespace fs = std::filesystem;

struct TOptions {
    int Items = 100000, DayPerDay = 200;
    int YearItems = 2000, YearDays = 365, YearPerDay = 100;
    int Rounds = 7;
    int DateToDateOnly = 0;   // 1: (c) alone, on the year store
    std::string Dump;         // where the last date-to-date run's output is copied
};

void Posted(const mkstore::TSalesResult& r) {
    std::printf("%d sales posted in %.0f s, %d days closed by a Z\n", r.Sales, r.Seconds, r.Zs);
}

mkstore::TSalesOptions Sales(int Days, int PerDay, unsigned Seed, bool WithZ) {
    mkstore::TSalesOptions s;
    s.Days = Days;
    s.PerDay = PerDay;
    s.Seed = Seed;
    s.WithZ = WithZ;
    s.TermIds = {"001", "002"};
    s.Tell = [](const std::string& t) { std::fprintf(stderr, "sale engine: %s\n", t.c_str()); };
    return s;
}

// Items and one day of trading, not closed.
std::string DayStore(const fs::path& dir, const TOptions& o) {
    const std::string stamp = "items " + std::to_string(o.Items) + " days 1 per-day " + std::to_string(o.DayPerDay) + " seed 1\n";
    return BenchStore(dir, stamp, [&o](const std::string& work) {
        mkstore::TOptions store;
        store.Items = o.Items;
        store.AliasFile = "-";
        mkstore::MakeStore(work, store);
        TDbfAliases::Instance().Set("DEBTORSPATH", work);   // the store's own debtors
        Posted(mkstore::PostSales(work, Sales(1, o.DayPerDay, 1, false)));
    });
}

// A year of trading, each day closed by its Z, and one more day of trading left open.
std::string YearStore(const fs::path& dir, const TOptions& o) {
    const std::string stamp = "items " + std::to_string(o.YearItems) + " days " + std::to_string(o.YearDays) +
                              " per-day " + std::to_string(o.YearPerDay) + " with-z seed 1, then a day open\n";
    return BenchStore(dir, stamp, [&o](const std::string& work) {
        mkstore::TOptions store;
        store.Items = o.YearItems;
        store.AliasFile = "-";
        mkstore::MakeStore(work, store);
        TDbfAliases::Instance().Set("DEBTORSPATH", work);
        Posted(mkstore::PostSales(work, Sales(o.YearDays, o.YearPerDay, 1, true)));
        Posted(mkstore::PostSales(work, Sales(1, o.YearPerDay, 2, false)));
    });
}

class TTerminal : public TBenchTerminal {
public:
    explicit TTerminal(const std::string& Data) : TBenchTerminal(Data) {}
    void DailyZ() {
        TZelEndOfDay run(Printer, false);
        run.RunReport(1);
    }
    void DateToDate(TDateTime From, TDateTime To) {
        TZelEndOfDay run(Printer, false);
        run.DateToDate(From, To);
    }
};

// A fresh copy of the store for each side of a round, with a terminal over it.
struct TFresh {
    std::string From, To;
    std::unique_ptr<TTerminal> Term;
    void operator()() {
        Term.reset();
        std::error_code ec;
        fs::remove_all(To, ec);
        fs::copy(From, To, fs::copy_options::recursive);
        Term = std::make_unique<TTerminal>(To);
    }
};

TDbfTable& Opened(TDbfTable& T, const std::string& Folder, const std::string& Name, bool ReadOnly) {
    T.SetDatabaseName(Folder);
    T.SetTableName(Name);
    T.SetReadOnly(ReadOnly);
    T.Open();
    return T;
}

size_t gSink = 0;


// Every record of a table read raw; with Zero, each record with any of the columns not
// 0 locked, written back with them 0 and unlocked, as the close writes them. Returns the
// records written.
size_t BareReadAndZero(const std::string& Path, const std::vector<std::string>& Columns, bool Zero) {
    TBareDbf t(Path, Zero);
    std::vector<const TBareDbf::TField*> f;
    for (const std::string& c : Columns) f.push_back(&t.Field(c));
    size_t written = 0;
    std::vector<std::pair<uint32_t, std::string>> changed;
    t.Scan([&](const char* r, uint32_t n) {
        bool any = false;
        for (const auto* x : f) any = BareNumber(r, *x) != 0 || any;
        gSink += n;
        if (!any || !Zero) return;
        std::string rec(r, t.RecordLength());
        for (const auto* x : f) {
            std::memset(rec.data() + x->Offset, ' ', x->Width);
            rec[x->Offset + x->Width - 1] = '0';
        }
        changed.emplace_back(n, std::move(rec));
    });
    for (const auto& [n, rec] : changed) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = 1000000000 + off_t(n);
        l.l_len = 1;
        ::fcntl(t.Fd(), F_SETLK, &l);
        written += ::pwrite(t.Fd(), rec.data(), rec.size(), off_t(t.HeaderLength() + (n - 1) * t.RecordLength())) > 0;
        l.l_type = F_UNLCK;
        ::fcntl(t.Fd(), F_SETLK, &l);
    }
    return written;
}

// Rows appended raw under the append lock, each a copy of the last record, the header's
// count written at every append.
void BareAppend(const std::string& Path, uint32_t Rows) {
    if (!Rows) return;
    TBareDbf t(Path, true);
    std::string last(t.RecordLength(), ' ');
    uint32_t n = t.Count();
    if (n) t.Read(n, last);
    struct flock l {};
    l.l_whence = SEEK_SET;
    l.l_start = 1000000000;
    l.l_len = 1;
    for (uint32_t r = 0; r < Rows; ++r) {
        l.l_type = F_WRLCK;
        ::fcntl(t.Fd(), F_SETLK, &l);
        ::pwrite(t.Fd(), last.data(), last.size(), off_t(t.HeaderLength() + n * t.RecordLength()));
        ++n;
        unsigned char c[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        ::pwrite(t.Fd(), c, 4, 4);
        l.l_type = F_UNLCK;
        ::fcntl(t.Fd(), F_SETLK, &l);
    }
}

// A file's written pages to the disk.
void BareSync(const std::string& Path) {
    const int fd = ::open(Path.c_str(), O_WRONLY);
    ::fdatasync(fd);
    ::close(fd);
}

// The bare floor of a daily Z on the store in Folder: the running totals, the items and
// the stock read raw, the records the close zeroes written, the history rows appended,
// the Z's printed bytes written and as many syncs made as the Z made, each with something
// to take to the disk as each of the Z's has: every table written synced once, the rest
// each after a line of a bare journal (the Z's intent and marks).
struct TBareZ {
    std::string Folder;
    uint32_t Trssa = 0, Plusa = 0, Stlog = 0;
    int Syncs = 0;
    std::vector<std::string> Printed;
    void operator()() const {
        const std::string f = Folder + "/";
        int synced = 0;
        auto written = [&](const std::string& Path, bool Any) {
            if (!Any) return;
            BareSync(Path);
            ++synced;
        };
        written(f + "TRSUM100.DBF", BareReadAndZero(f + "TRSUM100.DBF", {"QYES", "DYES", "GSTYES"}, true) > 0);
        written(f + "PLU__100.DBF", BareReadAndZero(f + "PLU__100.DBF", {"QSALEP_YES", "DSALEP_YES", "DCOSTP_YES"}, true) > 0);
        written(f + "STOCK10_.DBF", BareReadAndZero(f + "STOCK10_.DBF", {"QSALES_YES", "DSALES_YES", "DCOSTS_YES"}, true) > 0);
        BareAppend(f + "Trssa100.dbf", Trssa);
        written(f + "Trssa100.dbf", Trssa > 0);
        BareAppend(f + "Plusa100.dbf", Plusa);
        written(f + "Plusa100.dbf", Plusa > 0);
        if (Stlog) BareAppend(f + "Stlog10_.dbf", Stlog);
        written(f + "Stlog10_.dbf", Stlog > 0);
        std::string out;
        for (const std::string& l : Printed) BareWrite(out, l);
        const int fd = ::open((f + "bare_z.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::write(fd, out.data(), out.size());
        ::close(fd);
        const int journal = ::open((f + "bare_journal.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        static const char kMark[] = "D 12345.6789.1.123456789 17\n";
        for (int i = synced; i < std::max(Syncs, synced + 1); ++i) {
            ::write(journal, kMark, sizeof kMark - 1);
            ::fdatasync(journal);
        }
        ::close(journal);
    }
};

// A figure kept in ten-thousandths as text with Decimals places, right-aligned in Width
// (wider figures take the room they need): std::to_chars of whole numbers, the cheapest
// standard way to the same digits printf gives.
void BareFixed(std::string& Out, int64_t Units, int Decimals, size_t Width) {
    static const int64_t kTen[] = {1, 10, 100, 1000, 10000};
    const int64_t scale = kTen[4 - Decimals];
    const bool neg = Units < 0;
    const int64_t rounded = ((neg ? -Units : Units) + scale / 2) / scale;
    char text[48], *at = text;
    if (neg && rounded) *at++ = '-';
    at = std::to_chars(at, text + 24, rounded / kTen[Decimals]).ptr;
    if (Decimals) {
        *at++ = '.';
        const int64_t frac = rounded % kTen[Decimals];
        for (int64_t d = kTen[Decimals - 1]; d > 0; d /= 10) *at++ = char('0' + frac / d % 10);
    }
    const size_t n = size_t(at - text);
    if (n < Width) Out.append(Width - n, ' ');
    Out.append(text, n);
}

// The output a date-to-date run must make, taken from one run (untimed): its item lines'
// figures from the item work table, its other printed lines as printed, the work tables'
// bytes. The floor lays out each item line from its figures (caption, ratio, quantity,
// amount), copies the other lines, and writes the text and each table with one write.
struct TBareReportOutput {
    struct TItem {
        std::string Caption;
        int64_t Qty = 0, Dollars = 0;   // ten-thousandths
    };
    std::vector<TItem> Items;
    std::vector<std::string> Other;
    std::string Folder, Totals, ItemTable;
    int64_t Gross = 0;

    static std::string FileBytes(const std::string& Path) {
        std::string b;
        const int fd = ::open(Path.c_str(), O_RDONLY);
        char buf[65536];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) b.append(buf, size_t(n));
        if (fd >= 0) ::close(fd);
        return b;
    }
    static void WriteFile(const std::string& Path, const std::string& Bytes) {
        const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        gSink += size_t(::write(fd, Bytes.data(), Bytes.size()));
        ::close(fd);
    }
    void Take(const std::string& Work, const std::string& Own, const std::vector<std::string>& Printed) {
        Folder = Work;
        Totals = FileBytes(Own + "/RepTrSum.dbf");
        ItemTable = FileBytes(Own + "/RepPLU.dbf");
        TBareDbf t(Own + "/RepPLU.dbf");
        const auto &caption = t.Field("CAPTION"), &qty = t.Field("QSALEP"), &doll = t.Field("DSALEP");
        Items.clear();
        Gross = 0;
        t.Scan([&](const char* r, uint32_t) {
            Items.push_back({std::string(BareText(r, caption)), BareNumber(r, qty), BareNumber(r, doll)});
            Gross += Items.back().Dollars;
        });
        // the printed lines that are not item lines (those after the item heading that hold
        // their ratio's '%')
        Other.clear();
        bool inItems = false;
        for (const std::string& l : Printed) {
            inItems = inItems || l.rfind("PLU items", 0) == 0;
            if (!inItems || l.size() != 40 || l[25] != '%') Other.push_back(l);
        }
    }
    void operator()() const {
        std::string out;
        out.reserve(64 * (Items.size() + Other.size()));
        for (const TItem& i : Items) {
            const size_t start = out.size();
            out.append(i.Caption.substr(0, 20));
            out.append(start + 20 - out.size(), ' ');
            BareFixed(out, Gross ? i.Dollars * 1000000 / Gross : 0, 1, 5);   // the ratio in ten-thousandths of a percent
            out.push_back('%');
            BareFixed(out, i.Qty, 2, 5);
            out.push_back(' ');
            BareFixed(out, i.Dollars, 2, 8);
            out.push_back('\n');
        }
        for (const std::string& l : Other) BareWrite(out, l);
        WriteFile(Folder + "/bare_report.txt", out);
        WriteFile(Folder + "/bare_RepTrSum.dbf", Totals);
        WriteFile(Folder + "/bare_RepPLU.dbf", ItemTable);
    }
};

uint32_t Records(const std::string& Folder, const std::string& Name) {
    TDbfTable t;
    Opened(t, Folder, Name, true);
    return t.RecordCount();
}

} // namespace

int main(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--dump") == 0) {
            o.Dump = argv[i + 1];
            for (int k = i; k + 2 < argc; ++k) argv[k] = argv[k + 2];
            argc -= 2;
            break;
        }
    if (!IntOptions(argc, argv,
                    {{"--items", &o.Items}, {"--year-items", &o.YearItems}, {"--year-days", &o.YearDays},
                     {"--year-per-day", &o.YearPerDay}, {"--rounds", &o.Rounds}, {"--date-to-date-only", &o.DateToDateOnly}},
                    "bench_z_close [--items N] [--year-items N] [--year-days N] [--year-per-day N] [--rounds N] "
                    "[--date-to-date-only 1]"))
        return 2;
    const fs::path dir = BenchFolder("z_close");
    try {
        const std::string year = YearStore(dir / "year", o);
        const std::string day = o.DateToDateOnly ? year : DayStore(dir / "day", o);
        const std::string work = (dir / "work").string();
        TFresh fresh{day, work, nullptr};

        // One Z on a fresh copy counts what the floor must do: the history rows it
        // appends, the syncs it makes, the lines it prints.
        auto probe = [&](TBareZ& z) {
            fresh();
            const uint32_t trssa = Records(work, "Trssa100.dbf"), plusa = Records(work, "Plusa100.dbf"),
                           stlog = Records(work, "Stlog10_.dbf");
            fresh.Term->Lines.clear();
            gSyncs = 0;
            gCountingSyncs = true;
            fresh.Term->DailyZ();
            gCountingSyncs = false;
            z.Folder = work;
            z.Syncs = gSyncs;
            z.Printed = fresh.Term->Lines;
            z.Trssa = Records(work, "Trssa100.dbf") - trssa;
            z.Plusa = Records(work, "Plusa100.dbf") - plusa;
            z.Stlog = Records(work, "Stlog10_.dbf") - stlog;
            std::printf("the Z appends %u running-total, %u item and %u stock history rows to %u, %u and %u, makes %d "
                        "syncs and prints %zu lines\n",
                        z.Trssa, z.Plusa, z.Stlog, trssa, plusa, stlog, z.Syncs, z.Printed.size());
        };

        if (!o.DateToDateOnly) {
            // (a) the roll of the items after a day of trading
            TBareZ dayFloor;
            probe(dayFloor);
            const TPairedRatio a = PairedRatio(
                "(a) daily Z on the items against its bare floor", [&] { fresh.Term->DailyZ(); }, dayFloor, o.Rounds,
                [&fresh] { fresh(); });
            std::printf("ratio: %.2f\n", a.Median);

            // (b) the whole daily Z on a year of history
            fresh.From = year;
            TBareZ yearFloor;
            probe(yearFloor);
            const TPairedRatio b = PairedRatio(
                "(b) daily Z on a year of history against its bare floor", [&] { fresh.Term->DailyZ(); }, yearFloor,
                o.Rounds, [&fresh] { fresh(); });
            std::printf("info: %.2f (the Z on a year of history against its floor)\n", b.Median);
        }

        // (c) the date-to-date report over the year (it changes only its work tables and
        // one POSHEAD record, so one copy serves every round)
        fresh();
        const TDateTime today = DateOf(TClock::Now());
        const TDateTime from(today.Value - o.YearDays - 1);
        auto dateToDate = [&] { fresh.Term->DateToDate(from, today); };
        // The screen's text panel and the preview file start each run empty in the program
        // (its launcher clears both); the captured lines and the file are cleared untimed.
        auto emptyPreview = [&] {
            fresh.Term->Lines.clear();
            fresh.Term->Printer.ClearPreviewFile();
        };
        TBareReportOutput output;
        emptyPreview();
        dateToDate();
        output.Take(work, TerminalDir(), fresh.Term->Lines);
        std::printf("the report prints %zu lines, %zu of them item lines\n", fresh.Term->Lines.size(),
                    output.Items.size());
        auto bareFloor = [&] {
            const TBareDbf totals(work + "/TRSUM100.DBF");
            const TBareDbf::TField* columns[] = {&totals.Field("CATEG"), &totals.Field("NUMBR"), &totals.Field("DESCRIP")};
            totals.Scan([&](const char* r, uint32_t) {
                for (const auto* c : columns) gSink += BareText(r, *c).size();
            });
            BareReadAndZero(work + "/Trssa100.dbf", {"QYES", "DYES"}, false);
            BareReadAndZero(work + "/Plusa100.dbf", {"QSALEP_YES", "DSALEP_YES"}, false);
            output();
        };
        const TPairedRatio c =
            PairedRatio("(c) date-to-date report over the year against the bare reads and output it must make", dateToDate,
                        bareFloor, o.Rounds, emptyPreview);
        const TPairedRatio cCpu =
            PairedRatio("(c) date-to-date report, CPU time", dateToDate, bareFloor, o.Rounds, emptyPreview, 1, true);
        std::printf("info: %.2f by CPU time\n", cCpu.Median);
        std::printf("ratio: %.2f (the date-to-date report against its floor)\n", c.Median);
        if (!o.Dump.empty()) {
            emptyPreview();
            dateToDate();
            fs::create_directories(o.Dump);
            std::string text;
            for (const std::string& l : fresh.Term->Lines) BareWrite(text, l);
            const int fd = ::open((o.Dump + "/lines.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::write(fd, text.data(), text.size());
            ::close(fd);
            const std::string own = TerminalDir();
            for (const char* name : {"RepTrSum.dbf", "RepPLU.dbf"})
                fs::copy_file(fs::path(own) / name, fs::path(o.Dump) / name, fs::copy_options::overwrite_existing);
        }
        fresh.Term.reset();
        std::printf("(%zu)\n", gSink % 10);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_z_close: %s\n", e.what());
        return 1;
    }
    return 0;
}
