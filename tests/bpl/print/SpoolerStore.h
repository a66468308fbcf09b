#pragma once
// The spooler's test bench: the print store with the peer, the printer rows written into
// PRNTPORT, the spooler form's business part, and the printers' far ends: a TCP sink on a
// free loopback port (that can also close once or never read) and a private CUPS server
// with a raw queue into a file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "CupsServer.h"
#include "PrintStore.h"
#include "TcpSink.h"
#include "bpl/print/PrinterPort.h"
#include "bpl/shell/ZelAppLock.h"
#include "common/MainThread.h"
#include "common/MiniAwk.h"

namespace printtest {

using postest::TTcpSink;

using postest::TCupsServer;

struct TSpoolerStore : TPrintStore {
    std::unique_ptr<TfPrinterPort> port;

    void SetUp() override {
        TPrintStore::SetUp();
        MainThread::MarkCurrentAsMain();
        // Each test writes its own printers.
        TDbfTable t;
        OpenPorts(t);
        for (t.First(); !t.Eof();) t.Delete();
        t.Close();
    }
    void TearDown() override {
        StopSpooler();
        // What the printer threads logged tells why a wait ran out.
        if (HasFailure() && std::filesystem::exists(TDM::StatusFileName()))
            std::cout << "The terminal's log:\n" << postest::ReadFile(TDM::StatusFileName()) << std::endl;
        TPrintStore::TearDown();
    }
    void StopSpooler() {
        if (!port) return;
        port->FormDestroy();
        port.reset();
        MainThread::Pump();
    }
    void OpenPorts(TDbfTable& t) {
        t.SetTableName(JoinPath(data, "PRNTPORT.DBF"));
        t.SetTranslateASCII(true);
        t.Open();
    }
    // A PRNTPORT row of this terminal (PORTID "100001") unless the fields say otherwise.
    void AddPrinter(const selltest::TFields& fields) {
        TDbfTable t;
        OpenPorts(t);
        t.Append();
        t.FieldByName("PORTID").SetAsString("100001");
        t.FieldByName("PORTPATH").SetAsString("ESC/POS");
        for (const auto& [name, value] : fields) {
            TDbfField& f = t.FieldByName(name);
            f.SetAsString(value);
            // A value the field cuts would test another printer than the one named.
            std::string stored = f.AsString();
            stored.erase(stored.find_last_not_of(' ') + 1);
            EXPECT_EQ(stored, value) << name << " cannot hold it";
        }
        t.Post();
        t.Close();
    }
    // A code set row copying ESC/POS under another name (an F printer's path).
    void AddCodeSet(const std::string& name) {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PRNTCODE.DBF"));
        t.SetTranslateASCII(true);
        t.Open();
        t.First();
        std::vector<std::pair<std::string, std::string>> row;
        for (int i = 0; i < t.FieldCount(); ++i) row.emplace_back(t.Fields(i).FieldName(), t.Fields(i).AsString());
        t.Append();
        for (const auto& [n, v] : row) t.FieldByName(n).SetAsString(n == "NAME" ? name : v);
        t.Post();
        t.Close();
    }
    void Start(int cycleMs = 300) {
        port = std::make_unique<TfPrinterPort>();
        port->CycleMs = cycleMs;
        port->StartPrinters();
    }
    // Serves the main thread until Done answers true or the time is up.
    template <class F>
    bool WaitFor(F Done, int ms = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            AppLock().ProcessMessages();
            if (Done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        AppLock().ProcessMessages();
        return Done();
    }
    void Idle(int ms) {
        WaitFor([] { return false; }, ms);
    }
    // A job for a printer through the receipt printer's protocol; its file name.
    std::string QueueJob(const std::string& printerName, const std::vector<std::string>& lines) {
        std::string job = printer->PrnConnect(printerName);
        const std::string name = job;
        std::string text;
        for (const auto& l : lines) text += l + "\r\n";
        printer->WriteSpool(job, text);
        printer->PrnDisconnect(printerName, job, 1);
        return name;
    }
    // The status words the peer was sent for a printer, in order.
    std::vector<std::string> Statuses(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& l : Sent("PRINT" + S + "STATUS" + S)) {
            TAwkParser f('\xA6', l);
            if (f.Field(3) != "GET" && f.Field(4) == name) out.push_back(f.Field(3));
        }
        return out;
    }
    size_t Count(const std::vector<std::string>& v, const std::string& what) {
        return static_cast<size_t>(std::count(v.begin(), v.end(), what));
    }
    std::string Bugs() { return BugLog(); }
};

// What the ESC/POS set sends before each job: ESC @, then ESC t 16 (Windows-1252).
inline const std::string kInit("\x1B\x40\x1B\x74\x10", 5);

// A receipt of about 600 bytes in the markup, and the bytes ESC/POS makes of it.
inline std::vector<std::string> ReceiptJob() {
    std::vector<std::string> lines {S + "B1DEMO STORE" + S + "B0"};
    for (int i = 1; i <= 18; ++i) {
        char l[64];
        std::snprintf(l, sizeof l, "Item %02d  Bread roll   %5d.%02d", i, i, i * 3 % 100);
        lines.push_back(l);
    }
    lines.push_back(S + "T1TOTAL 171.00" + S + "T0");
    lines.push_back(S + "C");
    return lines;
}

inline std::string ReceiptBytes() {
    const std::string on("\x1B\x21\x30", 3), off("\x1B\x21\x00", 3), tall("\x1B\x21\x10", 3), cut("\x1D\x56\x01", 3);
    const auto lines = ReceiptJob();
    std::string b = kInit + on + "DEMO STORE\r\n" + off;
    for (size_t i = 1; i <= 18; ++i) b += lines[i] + "\r\n";
    b += tall + "TOTAL 171.00\r\n" + off;
    b += "\r\n\r\n\r\n\r\n" + cut + "\r\n";
    return b;
}

} // namespace printtest
