// Posting a 20-line cash sale: its running totals (department, group, hour and clerk rows
// of every line, the sale's own rows, the tenders) as one plan, its 20 POSLINE records
// and its POSHEAD record, to a store of 100,000 items with the tables open. Against it,
// in the same run, the bare file work of the same sale made with raw calls: the same
// number of record lock, read, write and unlock calls on the same rows, the same appends
// under the append lock with the count written, and the same sync, with no logic between
// them (the index pages the posting writes are not in the floor). Prints "ratio: N"
// (posting time over bare time). Also what each sale's end takes since a Z closes sales
// whole: the shared lock of POSTEND.LCK beside the tables, against the raw open, lock and
// close of the same file ("ends ratio: N", and its share of the posting).
// Usage: bench_calc_post [--items N] [--sales N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BareDbf.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxDbfIndex.h"
#include "mkstore/MkStore.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 20;

// Department and group numbers as their rows are numbered: "05", "12".
std::string TwoDigits(int n) {
    std::string s = std::to_string(n);
    if (s.size() < 2) s.insert(s.begin(), '0');
    return s;
}

// The store, the data module with its tables open, and a 20-line cash sale.
class TBench {
public:
    explicit TBench(int items) {
        // In memory when the machine has it: the flush of POSLINE then costs a call, not a
        // disk round trip that would swamp both sides.
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        FDir = base / ("calcbench_" + std::to_string(::getpid()));
        fs::create_directories(FDir / "terminal");
        fs::create_directories(FDir / "common");
        ::setenv("POS_TERMINAL_DIR", (FDir / "terminal").c_str(), 1);
        ::setenv("POS_COMMON_DATA", (FDir / "common").c_str(), 1);
        const std::string data = (FDir / "data").string();
        mkstore::TOptions o;
        o.Items = items;
        mkstore::MakeStore(data, o);

        FHub = std::make_unique<TPosGlobals>();
        PosGlobals = FHub.get();
        FHub->OnBugTrack = [](const std::string& s) { TDM::BugTrack(s); };
        FHub->OnSplashMessage = [](const std::string&) {};
        FHub->CommandLineMode = true;
        FHub->TerminalID = "004";
        FDM = std::make_unique<TDM>();
        DM = FDM.get();
        DM->SetDataPath(data);
        DM->OnGetStoreNumber = [] { return std::string("100"); };
        CalcLinks.StoreNumber = [] { return std::string("100"); };
        CalcLinks.ClerkNumber = [] { return std::string("    1"); };
        CalcLinks.SaleFlag = [] { return std::string(); };
        CalcLinks.Shopper = [](std::string&, std::string&, int&) {};
        FCalc = std::make_unique<TCalc>();
        SaleMoney = std::make_unique<TPosMoney>();
        FSale = std::make_unique<TSell>();
        CurrentSale = FSale.get();
        TClock::SetFixed(EncodeDateTime(2026, 12, 14, 14, 5, 30));

        Currency total;
        for (int i = 1; i <= kLines; ++i) {
            TSellItem& l = FSale->Items(i);
            l.CODE = std::to_string(1000 + i);
            l.DESC = "Item " + l.CODE;
            l.PRICE[0] = Currency::FromRaw(25000 + i * 1000);
            l.QTY = Currency(1 + i % 3);
            l.LINETOT = l.PRICE[0] * l.QTY;
            l.DEPT = 1 + i % 3;
            l.GROUP = 1 + i % 2;
            l.TIME = i < 10 ? "1359" : "1404";
            l.CLERK = i % 4 == 0 ? "    2" : "    1";
            total += l.LINETOT;
        }
        FHub->SetSaleType("PUR");
        FHub->SetWhen(TClock::Now());
        FHub->GrossSale = total;
        SaleMoney->ResetTotal(total);
        SaleMoney->SetNetSale(total);
        SaleMoney->SetCashAmt(total + Currency(20));

        DM->CheckTrSum("bench");
        DM->tTrSum.Open();
        DM->tPosLine.Open();
        DM->tPosHead.Open();
    }
    ~TBench() {
        DM->tPosHead.Close();
        DM->tPosLine.Close();
        DM->tTrSum.Close();
        CurrentSale = nullptr;
        FSale.reset();
        SaleMoney.reset();
        FCalc.reset();
        DM = nullptr;
        FDM.reset();
        PosGlobals = nullptr;
        FHub.reset();
        std::error_code ec;
        fs::remove_all(FDir, ec);
    }

    // The totals of the sale as one plan, then its records.
    void Post() {
        TPostingPlan plan;
        const Currency one(1);
        Currency qty;
        for (int i = 1; i <= kLines; ++i) {
            TSellItem& l = FSale->Line(i);
            const std::string dept = TwoDigits(l.DEPT);
            const std::string group = TwoDigits(l.GROUP);
            plan.Add("1", dept, "", l.QTY, l.LINETOT, l.LINETOT / 11).DescripIfNew = "Department " + dept;
            plan.Add("8", group, "", l.QTY, l.LINETOT, l.LINETOT / 11).DescripIfNew = "Group " + group;
            FCalc->PostSalesByTime(&l, one, &plan);
            plan.Add("5", l.CLERK, "", l.QTY, l.LINETOT);
            qty += l.QTY;
        }
        const TPosMoney& m = *SaleMoney;
        plan.Add("2", "01", "Gross Sales", qty, FHub->GrossSale);
        FCalc->PostGST(one, m.NetSale() / 11, Currency(), Currency(), &plan);
        plan.Add("2", "02", "Net Sales", one, m.NetSale());
        plan.Add("2", "03", "Number of Customers", one, Currency());
        plan.Add("3", "72", "Number of Covers", Currency(), Currency());
        plan.Touch("2", "32", "CCard Surcharge");
        FCalc->CashInDrawer(one, m.CashAmt() - m.GetChange(), &plan);
        FCalc->CashTaken(one, m.CashAmt() - m.GetChange(), &plan);
        FCalc->PostSalesByTime(nullptr, one, &plan);
        FCalc->ApplyPlan(plan);
        FHub->SetTransNum(std::to_string(++FNumber));
        FCalc->WritePosLines(false);
        FCalc->WritePosHead("", "");
        FRows.clear();
        for (const TTotalStep& s : plan.Steps()) FRows.insert(TCalc::TotalKey(s.Categ, s.Numbr));
    }

    // The same file calls with nothing between them, made raw: lock, read, write and
    // unlock of every row the plan touched, the same appends under the append lock with the
    // count written, the same sync.
    void Bare() {
        if (!FTotals) {
            FTotals = std::make_unique<TBareDbf>(DM->tTrSum.FullPath(), true);
            FLines = std::make_unique<TBareDbf>(DM->tPosLine.FullPath(), true);
            FHead = std::make_unique<TBareDbf>(DM->tPosHead.FullPath(), true);
        }
        std::string rec;
        for (uint32_t r : FRecNos) {
            Lock(*FTotals, 1000000000 + off_t(r), F_WRLCK);
            FTotals->Read(r, rec);
            ::pwrite(FTotals->Fd(), rec.data(), rec.size(), off_t(FTotals->HeaderLength() + (r - 1) * rec.size()));
            Lock(*FTotals, 1000000000 + off_t(r), F_UNLCK);
        }
        for (int i = 1; i <= kLines; ++i) Append(*FLines);
        ::fsync(FLines->Fd());
        Append(*FHead);
    }

    // A sale's end: the shared lock of the tables' POSTEND.LCK, taken and let go.
    void Ends() { TPostingEndsHeld ends({(FDir / "data").string()}, false); }
    // The same raw: open, a shared lock waited for, close.
    void BareEnds() {
        const int fd = ::open((FDir / "data" / "POSTEND.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        struct flock l {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLKW, &l);
        ::close(fd);
    }

    // The record numbers of the rows the posting wrote (after the first posting).
    void FindRows() {
        TDbfTable& t = DM->tTrSum;
        for (const std::string& key : FRows)
            if (NtxFindKey(t, key, true)) FRecNos.push_back(t.RecNo());
    }
    size_t Rows() const { return FRecNos.size(); }
    std::string Folder() const { return FDir.parent_path().string(); }

private:
    static void Lock(const TBareDbf& T, off_t At, short Type) {
        struct flock l {};
        l.l_type = Type;
        l.l_whence = SEEK_SET;
        l.l_start = At;
        l.l_len = 1;
        ::fcntl(T.Fd(), F_SETLK, &l);
    }
    // A copy of the last record appended, the header's count written.
    static void Append(const TBareDbf& T) {
        Lock(T, 1000000000, F_WRLCK);
        const uint32_t n = T.Count();
        std::string rec;
        T.Read(n, rec);
        ::pwrite(T.Fd(), rec.data(), rec.size(), off_t(T.HeaderLength() + n * rec.size()));
        const uint32_t m = n + 1;
        const unsigned char c[4] = {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)};
        ::pwrite(T.Fd(), c, 4, 4);
        Lock(T, 1000000000, F_UNLCK);
    }
    std::unique_ptr<TBareDbf> FTotals, FLines, FHead;
    fs::path FDir;
    std::unique_ptr<TPosGlobals> FHub;
    std::unique_ptr<TDM> FDM;
    std::unique_ptr<TCalc> FCalc;
    std::unique_ptr<TSell> FSale;
    std::set<std::string> FRows;
    std::vector<uint32_t> FRecNos;
    int FNumber = 1000;
};

TBench* gBench = nullptr;

void BM_PostSale(benchmark::State& state) {
    for (auto _ : state) gBench->Post();
}
BENCHMARK(BM_PostSale)->Unit(benchmark::kMicrosecond);

void BM_BareFileWork(benchmark::State& state) {
    for (auto _ : state) gBench->Bare();
}
BENCHMARK(BM_BareFileWork)->Unit(benchmark::kMicrosecond);

void BM_SaleEnds(benchmark::State& state) {
    for (auto _ : state) gBench->Ends();
}
BENCHMARK(BM_SaleEnds)->Unit(benchmark::kMicrosecond);

void BM_BareSaleEnds(benchmark::State& state) {
    for (auto _ : state) gBench->BareEnds();
}
BENCHMARK(BM_BareSaleEnds)->Unit(benchmark::kMicrosecond);

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

}  // namespace

int main(int argc, char** argv) {
    int items = 100000, sales = 300;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--items") && i + 1 < argc) items = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--sales") && i + 1 < argc) sales = std::atoi(argv[++i]);
        else rest.push_back(argv[i]);
    }
    TBench bench(items);
    gBench = &bench;
    bench.Post();   // makes the rows
    bench.FindRows();

    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();

    // Interleaved rounds, so both sides see the same machine load and table sizes.
    double posting = 0, bare = 0, ends = 0, bareEnds = 0;
    for (int i = 0; i < sales; ++i) {
        auto a = Clock::now();
        bench.Post();
        posting += Seconds(a);
        auto b = Clock::now();
        bench.Bare();
        bare += Seconds(b);
        auto c = Clock::now();
        bench.Ends();
        ends += Seconds(c);
        auto d = Clock::now();
        bench.BareEnds();
        bareEnds += Seconds(d);
    }
    std::printf("posting: %.1f us per sale, bare file work: %.1f us (%zu rows, %d lines, %d items, in %s)\n",
                posting / sales * 1e6, bare / sales * 1e6, bench.Rows(), kLines, items, bench.Folder().c_str());
    std::printf("sale end: %.2f us, bare: %.2f us (%.2f%% of a posting)\n", ends / sales * 1e6, bareEnds / sales * 1e6,
                ends / posting * 100);
    std::printf("ends ratio: %.2f\n", ends / bareEnds);
    std::printf("ratio: %.2f\n", posting / bare);
    gBench = nullptr;
    return 0;
}
