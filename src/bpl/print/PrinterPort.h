#pragma once
// The printer spooler: one TPrinterThread per printer that this terminal drives (the
// PORTID of its PRNTPORT row). A thread asks the store server for its printer's next
// job, reads the job file (or its lines from the server), translates the markup into the
// printer's codes and writes it through the port driver, and reports the printer's
// status to the server. TfPrinterPort holds the printer records and the threads; the
// screen form adds its small window.
//
// Records and threads are shared-owned: a thread keeps its record, and a thread still
// running when the form goes away frees itself when it ends. Drivers are made and closed
// on the main thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bpl/print/ZelCommDrv.h"
#include "bpl/print/ZelMarkup.h"
#include "common/Currency.h"

class TPrinterThread;

// One row of PRNTPORT.
struct TPrinterRecord {
    std::string Name;        // FILENAME, upper-cased; its first letter is the driver type
    std::string Redir;
    std::string PortName;
    std::string PortDesc;
    std::string PortPath;    // the code set; an F printer's output file
    std::string PortStatus;
    std::string PortPar1;    // C baud, N host[:port], I drawer variant
    std::string PortPar2;    // C hardware handshake when it begins with "T"
    std::string PortPar3;    // C "True": ignore DSR
    std::string PortId;      // the store number and the id of the terminal that runs it
    char PortType = ' ';
    Currency MaxCash;
    Currency Cash;           // kept by the posting; read here, never written
    std::shared_ptr<TPrinterThread> Thread;   // none for another terminal's printers
};

// What the threads of one spooler share: the abort flag of "Abort Print Job".
struct TSpoolerShared {
    std::atomic<bool> Abort{false};
};

class TPrinterThread : public std::enable_shared_from_this<TPrinterThread> {
public:
    static constexpr int kNotReadyCycles = 10;
    static constexpr int kWriteTries = 60;
    static constexpr auto kPollGap = std::chrono::milliseconds(600);
    static constexpr auto kHeartbeat = std::chrono::seconds(3);
    static constexpr auto kBackOff = std::chrono::seconds(5);

    TPrinterThread(std::shared_ptr<TPrinterRecord> Printer, std::shared_ptr<TSpoolerShared> Shared, int IntervalMs);
    ~TPrinterThread();
    void Start();
    // Asks the loop to end (state 3 on its next step).
    void Stop();
    // Stops waiting for the main thread: the form is gone.
    void Abandon();
    bool Running() const { return FRunning; }
    // One more job is waiting (main thread).
    void Kick() { ++FKicks; }
    int Kicks() const { return FKicks; }
    void PurgeDriver();
    const std::string& PrinterName() const { return FName; }
    const std::shared_ptr<TPrinterRecord>& Printer() const { return FPrinter; }
    int State() const { return FState; }

private:
    void Execute(std::stop_token Stop);
    void Step();
    void OpenDriver();       // main thread
    bool GetNextJob();
    // False when the server could not be told.
    bool SendStatus(const std::string& Status = {});
    // Tells the server again of jobs printed whose COMPLETE it did not take.
    void TellUntoldDone();
    void PrintJob();
    bool ProcessFile();
    bool PrintTcp();
    bool WriteText(const std::string& Text);
    void CloseDriver(bool Free);
    void SetDriver(std::shared_ptr<TZELPrintDriver> Driver);
    // Runs Task on the main thread and waits for it; false when abandoned first.
    bool OnMainThread(std::function<void()> Task);
    bool Stopping() const { return FStop.stop_requested(); }
    bool IsSerial() const { return !FName.empty() && FName[0] == 'C'; }

    std::shared_ptr<TPrinterRecord> FPrinter;
    std::shared_ptr<TSpoolerShared> FShared;
    std::string FName;
    std::atomic<int> FState{0};
    std::mutex FDriverLock;                     // FDriver's changes against PurgeDriver
    std::shared_ptr<TZELPrintDriver> FDriver;
    int FNotReady = 0;
    std::atomic<int> FKicks{0};
    TPrintCodeList FCodes;
    TMarkupTranslator FTranslator;
    std::string FLastStatus;
    std::string FLastMessage;
    std::chrono::steady_clock::time_point FLastStatusTime;
    std::chrono::steady_clock::time_point FLastPoll;
    std::string FJobFile;
    std::string FJobPath;
    // Printed and deleted, but the server never took their COMPLETE: never printed again.
    std::vector<std::string> FDoneUntold;
    bool FAvoidSmb = false;
    bool FJobGood = true;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FLoop{false};
    std::atomic<bool> FAbandoned{false};
    int FInterval;
    std::stop_source FStop;
    std::jthread FThread;
};

// The printer-port form's business part.
class TfPrinterPort {
public:
    TfPrinterPort();
    virtual ~TfPrinterPort();
    TfPrinterPort(const TfPrinterPort&) = delete;
    TfPrinterPort& operator=(const TfPrinterPort&) = delete;

    // Loads the records from PRNTPORT and starts this terminal's threads.
    virtual void StartPrinters();
    // The store server pushed "PRINT¦<printer>": its running thread asks at once.
    virtual void KickPrinter(const std::string& PrinterName);
    // A copy of the named printer's record; Record unchanged and false when none.
    bool GetPrinterRecord(const std::string& Name, TPrinterRecord& Record) const;
    // 1-based position of the last record of that name; 0 when none.
    int IndexOfPrinter(const std::string& Name) const;
    void StopPrinter(const std::string& Name);
    // True when a PRNTPORT row was deleted.
    bool DeletePrinter(const std::string& Name);
    void SavePrinter(const std::string& Name, const TPrinterRecord& Record);
    // From the server's printer status list.
    std::string GetPrinterDescription(const std::string& Name);
    std::string FindPrinterByDescription(const std::string& Description);
    // "Abort Print Job": every running thread's driver is purged.
    void AbortPrintJob();
    // Stops every thread, waiting up to 2000 ms for them.
    void FormDestroy();

    const std::vector<std::shared_ptr<TPrinterRecord>>& Printers() const { return FRecords; }
    int CycleMs = 300;
    static constexpr const char* kIdleLabel = "Completing Active Print Jobs";

protected:
    // The form's window: shown with a label and the button enabled or not, and hidden.
    virtual void ShowWindow(const std::string& Label, bool ButtonEnabled);
    virtual void HideWindow();
    // Runs what the printer threads handed to the main thread while waiting for them.
    virtual void ServeMainThread();

private:
    std::shared_ptr<TPrinterRecord> Find(const std::string& Name) const;
    void StartThread(const std::shared_ptr<TPrinterRecord>& Record);
    void WaitStopped(const std::shared_ptr<TPrinterRecord>& Record);
    std::vector<std::string> PrinterList();
    std::shared_ptr<TSpoolerShared> FShared;
    std::vector<std::shared_ptr<TPrinterRecord>> FRecords;
    bool FDestroyed = false;
};

// The description of a printer in the server's status list (any thread).
std::string PrinterDescriptionFromServer(const std::string& Name);
// The descriptions of several printers from one status list; blank for a name not in it.
std::vector<std::string> PrinterDescriptionsFromServer(const std::vector<std::string>& Names);
