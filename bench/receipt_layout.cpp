// Laying out and writing a 60-line cash receipt: the layout writes the job file and the
// preview file a line at a time, as the receipt printer does. Against it, in the same
// run, the same final bytes written to the same two files in one write each. Prints
// "ratio: N" (layout time over bare time).
// Usage: bench_receipt_layout [--receipts N] [google benchmark flags]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bpl/print/ZelInvoice.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/sale/ZelSell.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/shell/ZelMoney.h"
#include "common/Clock.h"
#include "mkstore/MkStore.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 60;
const char* const kJob = "NRECEIPT.1";

// Copies the stream buffer whole, byte for byte. A file that cannot be opened yields an empty
// string, which the size check in the constructor turns into an abort.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed open or a short write aborts the run, so a bare time can't come from a partly written
// file.
void WriteOnce(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
}

// A store, the global state and a 60-line cash sale on the receipt printer.
class TBench {
public:
    // Order matters here: folders and environment variables come first, then the store, the
    // globals that read it, the sale, and last the printer. The closing trial layout supplies the
    // bytes that Bare() replays.
    TBench() {
        std::error_code ec;
        // /dev/shm is memory-backed on Linux, which keeps disk speed out of both times. The
        // error_code overload makes a missing folder read as false instead of throwing.
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The process id keeps two runs at the same time out of each other's folder.
        FDir = base / ("receiptbench_" + std::to_string(::getpid()));
        fs::create_directories(FDir / "terminal");
        fs::create_directories(FDir / "common");
        ::setenv("POS_TERMINAL_DIR", (FDir / "terminal").c_str(), 1);
        ::setenv("POS_COMMON_DATA", (FDir / "common").c_str(), 1);
        const std::string data = (FDir / "data").string();
        mkstore::TOptions o;
        o.AliasFile = "-";
        mkstore::MakeStore(data, o);
        fs::create_directories(FDir / "data" / "Print");

        FHub = std::make_unique<TPosGlobals>();
        // A borrowed pointer: FHub keeps ownership, and the destructor clears this after the hub
        // is gone.
        PosGlobals = FHub.get();
        FHub->SetDataPath(data);
        FHub->OnBugTrack = [](const std::string&) {};
        FHub->OnSplashMessage = [](const std::string&) {};
        FHub->CommandLineMode = true;
        FHub->CreateGlobals(true);
        FHub->TerminalID = "004";
        FHub->SetTransNum("1234");
        FHub->SetWhen(TClock::Now());

        Currency total;
        // Sale lines are numbered from 1, so the loop includes kLines.
        for (int i = 1; i <= kLines; ++i) {
            TSellItem& l = CurrentSale->Items(i);
            l.CODE = std::to_string(i);
            l.DESC = "Item number " + std::to_string(i);
            l.PRTPRICE = true;
            l.TAX = 1;
            l.QTY = Currency(i % 3 == 0 ? 2 : 1);
            l.PRICE[0] = Currency(3) + Currency::FromRaw(i * 500);
            l.LINETOT = l.QTY * l.PRICE[0];
            total += l.LINETOT;
        }
        SaleMoney->ResetTotal(total);
        SaleMoney->SetNetSale(total);
        // Cash exceeds the net sale by 5, so the payment isn't exact.
        SaleMoney->SetCashAmt(total + Currency(5));

        FPrinter = std::make_unique<TPosPrinter>();
        FPrinter->OnAddToMemo = [](const std::string&) {};
        FPrinter->OnShowPreview = [] {};
        FPrinter->OnHidePreview = [] {};
        FJob = (FDir / "data" / "Print" / kJob).string();
        Layout();
        FJobBytes = ReadAll(FJob);
        FPreviewBytes = ReadAll(FPrinter->PreviewFile);
        // Requires at least 1200 bytes, an average of 20 for each sale line, and identical job and
        // preview files. An empty or missing job file stops here too.
        if (FJobBytes.size() < 60 * 20 || FJobBytes != FPreviewBytes) std::abort();
    }
    ~TBench() {
        FHub.reset();
        PosGlobals = nullptr;
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(FDir, ec);
    }
    // Starts from deleted files and sets the printer's spool settings again on each call, so every
    // pass does the same work.
    void Layout() {
        Clean();
        FPrinter->SpoolFile = kJob;
        FPrinter->SpoolOutput = true;
        FPrinter->Echo = true;
        TInvoicePrinter& layout = InvoicePrinter();
        layout.Printer = FPrinter.get();
        layout.PrintSale("1234", 0, 1, false, false, false);
    }
    // Deletes the files first as Layout() does, so both sides pay for the removal and creation.
    void Bare() {
        Clean();
        WriteOnce(FJob, FJobBytes);
        WriteOnce(FPrinter->PreviewFile, FPreviewBytes);
    }

private:
    void Clean() {
        ::unlink(FJob.c_str());
        ::unlink(FPrinter->PreviewFile.c_str());
    }
    fs::path FDir;
    std::unique_ptr<TPosGlobals> FHub;
    std::unique_ptr<TPosPrinter> FPrinter;   // made once the terminal folder is set
    std::string FJob, FJobBytes, FPreviewBytes;
};

// Borrowed from main, because the registered benchmark functions take only a State. It must be set
// before the benchmarks run.
TBench* Bench = nullptr;

void BM_LayoutReceipt(benchmark::State& state) {
    for (auto _ : state) Bench->Layout();
}
BENCHMARK(BM_LayoutReceipt)->Unit(benchmark::kMicrosecond);

void BM_BareWrites(benchmark::State& state) {
    for (auto _ : state) Bench->Bare();
}
BENCHMARK(BM_BareWrites)->Unit(benchmark::kMicrosecond);

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

} // namespace

int main(int argc, char** argv) {
    int receipts = 200;
    // Stopping one short of argc means a trailing --receipts without a value is ignored and the
    // default stays.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--receipts") == 0) receipts = std::atoi(argv[i + 1]);
    TBench bench;
    Bench = &bench;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratio from one timed loop of each, side by side.
    Clock::time_point t = Clock::now();
    for (int i = 0; i < receipts; ++i) bench.Layout();
    const double layout = Seconds(t);
    t = Clock::now();
    for (int i = 0; i < receipts; ++i) bench.Bare();
    const double bare = Seconds(t);
    // Seconds for the whole loop become microseconds per receipt: 0.1 s over 200 receipts prints
    // as 500.0 us.
    std::printf("receipts: %d, layout %.1f us, bare %.1f us\n", receipts, layout / receipts * 1e6, bare / receipts * 1e6);
    // Both loops run the same number of receipts, so the totals divide directly.
    std::printf("ratio: %.2f\n", layout / bare);
    Bench = nullptr;
    return 0;
}
