// The printer spooler's hot paths.
// (a) A 60-line receipt translated from the markup and written to a network printer (a
//     loopback sink), against its raw bytes written to the same sink: "ratio: N" is the
//     translated time over the raw time (target at most 3).
// (b) From "PRINT¦PRINT" to the last byte at the sink through the store-server peer, the
//     spooler thread woken by the pushed kick: "ratio: N" is that time over one 300 ms
//     cycle (target at most 1.5). Needs the storepeer target built beside it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "BenchHub.h"
#include "bpl/print/PrinterPort.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/shell/ZelAppLock.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/FileNames.h"
#include "common/MainThread.h"
#include "dbf/DbfTable.h"
#include "mkstore/MkStore.h"

// Handed to posix_spawn so that the peer inherits this process's environment, including the
// folders KickedJobMs sets.
extern char** environ;

namespace {

// The mark in front of each markup code, as the single byte A6 and not the two bytes it takes in
// UTF-8.
const std::string S = "\xA6";

// Counts what it is sent.
class TSink {
public:
    // Binding with port 0 lets the system pick a free port, which getsockname then reads back into
    // Port. The socket is listening before the constructor returns, so a client may connect at
    // once, even if the thread has not reached accept yet.
    TSink() {
        FFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        listen(FFd, 8);
        FThread = std::thread([this] {
            while (!FStop) {
                pollfd p {FFd, POLLIN, 0};
                // Wakes at least every 20 ms when no client comes, so that FStop is noticed.
                if (poll(&p, 1, 20) <= 0) continue;
                // One client is served at a time, until it closes its end; others wait in the
                // listen queue. FStop is not looked at during that read, so a client left open
                // would hold up the destructor.
                const int c = accept(FFd, nullptr, nullptr);
                char buf[65536];
                ssize_t n;
                while (c >= 0 && (n = read(c, buf, sizeof buf)) > 0) Bytes += static_cast<size_t>(n);
                if (c >= 0) close(c);
            }
        });
    }
    // The thread is joined before the socket is closed, so it never polls a descriptor that is
    // already gone.
    ~TSink() {
        FStop = true;
        FThread.join();
        close(FFd);
    }
    int Port = 0;
    // Raised on the sink's thread and read by the waiting loops in KickedJobMs, hence atomic. It
    // runs on over all connections, so callers compare it with an earlier reading.
    std::atomic<size_t> Bytes {0};

private:
    int FFd = -1;
    std::thread FThread;
    std::atomic<bool> FStop {false};
};

TSink* gSink = nullptr;

// 2 heading lines, 52 items and 6 closing lines make the 60. An item line is 26 + 4 + 3 + 1 + 7 +
// 1 + 2 = 44 characters, which fits the buffer of 64.
std::vector<std::string> Receipt() {
    std::vector<std::string> lines {S + "LDemo Store", S + "B1TAX INVOICE" + S + "B0"};
    for (int i = 0; i < 52; ++i) {
        char l[64];
        std::snprintf(l, sizeof l, "%-26s%4d   $%7d.%02d", "Sourdough loaf sliced", i % 5 + 1, i * 7 % 90, i % 100);
        lines.push_back(l);
    }
    for (const std::string& l : std::vector<std::string>{"----------------------------------------", "",
                                                         S + "T1           TOTAL   $  213.40" + S + "T0", "Thank you",
                                                         S + "C", S + "O"})
        lines.push_back(l);
    return lines;
}

// Both benchmarks translate with this one list, so the raw side sends the bytes the translated
// side produces.
TPrintCodeList EscPos() {
    TPrintCodeList c;
    for (auto [n, v] : std::vector<std::pair<const char*, const char*>>{
             {"C", "29,86,1"}, {"B1", "27,33,48"}, {"B0", "27,33,0"}, {"T1", "27,33,16"}, {"T0", "27,33,0"},
             {"O", "27,112,0,25,250"}, {"BLANK", "4"}})
        c.Add(n, v);
    return c;
}

void BM_TranslatedReceipt(benchmark::State& state) {
    const auto lines = Receipt();
    const TPrintCodeList codes = EscPos();
    // The connection is opened once, outside the timed loop; only translating and writing are
    // measured.
    TZelTcpDriver d("NBENCH", "bench");
    d.Host = "127.0.0.1:" + std::to_string(gSink->Port);
    d.Open();
    // A short write counts as a failure: the translator is told true only when the whole block
    // went out.
    TMarkupTranslator t(codes, [&](const std::string& b) { return d.WriteString(b) == static_cast<int>(b.size()); });
    for (auto _ : state) {
        t.StartJob();
        for (const auto& l : lines) t.PrintLine(l);
        t.EndJob();
    }
    d.Close();
}

void BM_RawReceipt(benchmark::State& state) {
    // The same bytes, already translated, written line by line.
    const auto lines = Receipt();
    const TPrintCodeList codes = EscPos();
    std::vector<std::string> raw;
    // Collects the translated blocks in memory instead of sending them, so the translation is done
    // before timing starts.
    TMarkupTranslator t(codes, [&](const std::string& b) {
        raw.push_back(b);
        return true;
    });
    t.StartJob();
    for (const auto& l : lines) t.PrintLine(l);
    t.EndJob();
    std::string all;
    for (const auto& b : raw) all += b;
    TZelTcpDriver d("NBENCH", "bench");
    d.Host = "127.0.0.1:" + std::to_string(gSink->Port);
    d.Open();
    for (auto _ : state)
        for (size_t i = 0; i < lines.size(); ++i) {
            // Cuts the bytes into as many near-equal pieces as there are lines, not at the real
            // line ends. Each piece starts where the last one stopped, so nothing is lost or sent
            // twice: 1000 bytes over 60 lines give 0 to 16, 16 to 33, and at the end 983 to 1000.
            const size_t from = all.size() * i / lines.size(), to = all.size() * (i + 1) / lines.size();
            d.Write(all.data() + from, static_cast<int>(to - from));
        }
    d.Close();
}

double gTranslated = 0, gRaw = 0;

// Prints as the console reporter does and also keeps the two times main divides. It finds them by
// "Translated" and "Raw" in the benchmark names, so renaming a benchmark in main must keep those
// words.
class TCollect : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.benchmark_name().find("Translated") != std::string::npos) gTranslated = r.GetAdjustedRealTime();
            if (r.benchmark_name().find("Raw") != std::string::npos) gRaw = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// ---------------------------------------------------------------- (b) the whole road

pid_t StartPeer(const std::string& folder, const std::string& printDir, int& port) {
    const std::string exe = std::string(POS_BINARY_DIR) + "/servers/storepeer/storepeer";
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Derived from the process id so that parallel runs tend to differ, and kept within 20000
        // to 49999. Process 1234 tries 28638 first, then 28651.
        port = 20000 + (getpid() * 7 + attempt * 13) % 30000;
        const std::string out = folder + "/peer.out";
        std::vector<std::string> args {exe, "--port", std::to_string(port), "--dir", folder, "--print-dir", printDir};
        std::vector<char*> argv;
        // These pointers lead into the strings of args, which must stay unchanged until the spawn.
        // The list has to end in a null pointer.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The peer's standard output goes to a file that the loop below reads. O_TRUNC drops what
        // an earlier attempt wrote.
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) return -1;
        posix_spawn_file_actions_destroy(&fa);
        // Waits up to about 2 s (100 times 20 ms) for "ready" in the first line of the output.
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::FILE* f = std::fopen(out.c_str(), "r");
            char buf[256] = {};
            const bool ready = f && std::fgets(buf, sizeof buf, f) && std::string(buf).find("ready") != std::string::npos;
            if (f) std::fclose(f);
            if (ready) return pid;
            int st = 0;
            // WNOHANG asks without blocking whether the peer has already ended, so a failed start
            // does not use up the full wait.
            if (waitpid(pid, &st, WNOHANG) == pid) break;
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

// Returns the mean time of ten jobs in milliseconds, or -1 when the peer does not start or the
// link does not connect. It builds a store whose receipt printer is the sink, starts the peer on
// that store's Print folder, then times each job from PrnDisconnect to the last byte counted.
double KickedJobMs() {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("printbench." + std::to_string(getpid()));
    fs::create_directories(root / "terminal");
    fs::create_directories(root / "common");
    fs::create_directories(root / "peer");
    setenv("POS_TERMINAL_DIR", (root / "terminal").c_str(), 1);
    setenv("POS_COMMON_DATA", (root / "common").c_str(), 1);
    const std::string data = (root / "store").string();
    mkstore::TOptions o;
    o.AliasFile = "-";
    mkstore::MakeStore(data, o);
    fs::create_directories(fs::path(data) / "Print");
    {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PRNTPORT.DBF"));
        t.Open();
        t.Locate({"FILENAME"}, {"NRECEIPT"});
        t.Edit();
        // Points the receipt printer at the sink. The table is closed again before the peer and
        // the spooler start.
        t.FieldByName("PORTPAR1").SetAsString("127.0.0.1:" + std::to_string(gSink->Port));
        t.Post();
        t.Close();
    }
    int port = 0;
    const pid_t peer = StartPeer((root / "peer").string(), JoinPath(data, "Print"), port);
    if (peer <= 0) return -1;

    double ms = -1;
    {
        TPosChat link;
        TPosGlobals hub;
        PosGlobals = &hub;
        hub.SetDataPath(data);
        hub.OnBugTrack = [](const std::string&) {};
        hub.OnYieldFor = [](int) {};
        hub.OnSplashMessage = [](const std::string&) {};
        hub.OnMessageOk = [](const std::string&, const std::string&) { return true; };
        hub.OnGetPosServer = [&] { return &link; };
        hub.OnSendQuery = [&](TRxTx& r, int t) { return link.SendQuery(r, t); };
        hub.OnTx = [&](const std::string& q, int t, bool b) { return link.Tx(q, t, b); };
        hub.CommandLineMode = true;
        hub.CreateGlobals(true);
        hub.TerminalID = "001";
        TDM dm;
        UseDataModule(dm, data);
        link.ServerAddress = "127.0.0.1";
        link.SetClientPort(port);
        link.ConnectWindowMs = 2000;
        TfPrinterPort spooler;
        // Passes a pushed job on to the spooler. It is set before Connect, so no push can arrive
        // without a handler.
        link.OnPrintJob = [&](const std::string& name) { spooler.KickPrinter(name); };
        if (link.Connect()) {
            spooler.StartPrinters();
            TPosPrinter printer;
            printer.OnAddToMemo = [](const std::string&) {};
            printer.OnShowPreview = [] {};
            printer.OnHidePreview = [] {};
            std::string text;
            for (const auto& l : Receipt()) text += l + "\r\n";
            const int rounds = 10;
            double total = 0;
            for (int i = 0; i < rounds; ++i) {
                std::string job = printer.PrnConnect("NRECEIPT");
                printer.WriteSpool(job, text);
                // Read before the job is released, so that even bytes arriving at once show as
                // growth. Connecting and writing the spool text lie before t0 and are not timed.
                const size_t before = gSink->Bytes;
                const auto t0 = std::chrono::steady_clock::now();
                printer.PrnDisconnect("NRECEIPT", job, 1);
                // Waits for the first byte, handling messages between short sleeps, and gives up
                // after 5 s so that a lost job cannot hang the run.
                while (gSink->Bytes == before || std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(1)) {
                    AppLock().ProcessMessages();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(5)) break;
                }
                // the last byte: the sink stops growing
                size_t seen = gSink->Bytes;
                auto last = std::chrono::steady_clock::now();
                // The job counts as finished after 30 ms without growth. The time is taken at the
                // last growth, so the quiet wait is not counted: bytes seen at 12 and 15 ms give
                // 15, though the loop runs on to about 45.
                while (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(30)) {
                    AppLock().ProcessMessages();
                    if (gSink->Bytes != seen) {
                        seen = gSink->Bytes;
                        last = std::chrono::steady_clock::now();
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                total += std::chrono::duration<double, std::milli>(last - t0).count();
                std::this_thread::sleep_for(std::chrono::milliseconds(700));   // past the idle poll gap
            }
            ms = total / rounds;
            // The spooler is shut down while the link, the hub and the data module it works beside
            // still exist.
            spooler.FormDestroy();
        }
        link.Disconnect();
        DM = nullptr;
        PosGlobals = nullptr;
    }
    kill(peer, SIGTERM);
    // Waits for the peer to end before its folder under root is deleted.
    waitpid(peer, nullptr, 0);
    fs::remove_all(root);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    // Writing to a connection the other end has closed would otherwise kill the process; now the
    // write just fails.
    signal(SIGPIPE, SIG_IGN);
    TSink sink;
    gSink = &sink;
    benchmark::RegisterBenchmark("BM_TranslatedReceipt", BM_TranslatedReceipt);
    benchmark::RegisterBenchmark("BM_RawReceipt", BM_RawReceipt);
    benchmark::Initialize(&argc, argv);
    TCollect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // gRaw stays 0 when a filter on the command line leaves the raw benchmark out, and then no
    // ratio is printed.
    if (gRaw > 0) std::printf("(a) translated receipt over raw bytes\nratio: %.2f\n", gTranslated / gRaw);
    const double ms = KickedJobMs();
    // A mean of 45 ms would print 0.15.
    if (ms > 0) std::printf("(b) PRINT to last byte %.1f ms over one 300 ms cycle\nratio: %.2f\n", ms, ms / 300.0);
    else std::printf("(b) the store-server peer did not start\n");
    return 0;
}
