/*
 * Runs the print spooler of a terminal. The form's part keeps a copy of each named printer row and
 * gives every row that belongs to this terminal a thread of its own. That thread steps through
 * four states: open the driver, ask the server for a job, print it, close. A job's text goes line
 * by line through the code translator into WriteText and from there to the driver. Drivers are
 * created and closed on the main thread, so whoever waits there for a printer thread must keep
 * serving its tasks. Stop, abort and abandon reach the threads through shared flags that they look
 * at between writes.
 */
#include "bpl/print/PrinterPort.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

#include "bpl/print/ZelPrint.h"
#include "bpl/print/ZelPrintText.h"
#include "bpl/shell/ZelAppLock.h"
#include "bpl/link/ZelChat.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/FileNames.h"
#include "dbf/DbfLocked.h"
#include "common/MainThread.h"
#include "common/MiniAwk.h"
#include "common/MiscFuncs.h"

using printtext::Trim;
using printtext::Upper;

namespace {

const std::string kSep = "\xA6";
constexpr int kQueryTimeOut = 3;
constexpr int sidAvoidSmb = 199;
using TClockT = std::chrono::steady_clock;

// Text other than these four words, blank included, gives Default: " true" is true, while "Y" or
// "1" falls back to Default.
bool TruthValue(const std::string& Text, bool Default) {
    const std::string t = Upper(Trim(Text));
    if (t == "TRUE" || t == "T") return true;
    if (t == "FALSE" || t == "F") return false;
    return Default;
}

// "PRINT¦STATUS¦GET": the lines of the reply's DATA block.
std::vector<std::string> ServerPrinterList() {
    std::vector<std::string> out;
    if (!PosGlobals) return out;
    TRxTx x;
    x.AddTxFields({"PRINT", "STATUS", "GET"});
    if (!PosGlobals->SendQuery(x, kQueryTimeOut)) return out;
    // Cursor may be negative, and cast to size_t that would become a huge index, so it is raised
    // to 0 first.
    size_t i = static_cast<size_t>(std::max(x.Cursor, 0));
    while (i < x.Rx.size() && x.Rx[i].rfind("DATA", 0) != 0) ++i;
    // Starts behind the DATA line and ends at the line that closes the block. With no DATA line, i
    // is already past the end after the increment and the list stays empty.
    for (++i; i < x.Rx.size() && x.Rx[i].rfind(kSep + "DATA", 0) != 0; ++i) out.push_back(x.Rx[i]);
    return out;
}

std::string FieldOf(const std::string& Line, int N) { return TAwkParser('\xA6', Line).Field(N); }

std::string ReadTable(TDbfTable& t, const char* Field) {
    TDbfField* f = t.FindField(Field);
    return f ? Trim(f->AsString()) : std::string();
}

// Opens a data-module table for a moment, leaving one already open as it was.
class TTableUse {
public:
    // Whether the table was closed is noted before it is opened, because only then may the
    // destructor close it. Only the open state is kept: a walk through a table that was already
    // open still moves its cursor.
    explicit TTableUse(TDMTable& t) : FTable(t), FOpened(!t.Active()) {
        if (FOpened) FTable.Open();
    }
    ~TTableUse() {
        if (FOpened) FTable.Close();
    }
    TTableUse(const TTableUse&) = delete;
    TTableUse& operator=(const TTableUse&) = delete;

private:
    TDMTable& FTable;
    bool FOpened;
};

} // namespace

std::string PrinterDescriptionFromServer(const std::string& Name) { return PrinterDescriptionsFromServer({Name}).front(); }

// One server query serves all the names. The result has one entry per name in the same order, and
// a name that is empty or unknown to the server keeps an empty description, so the single-name
// call above can take front() without a check. When all names are empty the server is not asked.
std::vector<std::string> PrinterDescriptionsFromServer(const std::vector<std::string>& Names) {
    std::vector<std::string> out(Names.size());
    bool any = false;
    for (const std::string& n : Names) any = any || !n.empty();
    if (!any) return out;
    for (const std::string& line : ServerPrinterList())
        for (size_t i = 0; i < Names.size(); ++i)
            if (!Names[i].empty() && FieldOf(line, 1) == Names[i]) out[i] = FieldOf(line, 2);
    return out;
}

// ---------------------------------------------------------------- the thread

TPrinterThread::TPrinterThread(std::shared_ptr<TPrinterRecord> Printer, std::shared_ptr<TSpoolerShared> Shared,
                               int IntervalMs)
    : FPrinter(std::move(Printer)), FShared(std::move(Shared)), FName(FPrinter->Name),
      FTranslator(FCodes, [this](const std::string& Bytes) { return WriteText(Bytes); }), FInterval(IntervalMs) {
    // Counting the poll gap from now means that the first question for a job waits a full kPollGap
    // unless the printer is kicked earlier.
    FLastStatusTime = FLastPoll = TClockT::now();
}

TPrinterThread::~TPrinterThread() {
    FStop.request_stop();
    // The last owner may be the thread itself, ending: it cannot wait for itself.
    if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id()) FThread.detach();
}

// The object must be owned by a shared_ptr, since shared_from_this needs one. The thread's closure
// holds that pointer, so the object outlives the printer record's own pointer until Execute has
// returned.
void TPrinterThread::Start() {
    std::shared_ptr<TPrinterThread> self = shared_from_this();
    // Set before the thread exists, so that a caller who looks at Running() straight after Start
    // does not take a thread that has not got going yet for one that has ended.
    FRunning = true;
    FLoop = true;
    FThread = std::jthread([self] { self->Execute(self->FStop.get_token()); });
}

void TPrinterThread::Stop() { FStop.request_stop(); }

// For a thread nobody will wait for any longer. Beyond the stop request, the flag ends the wait in
// OnMainThread, whose task may never be run, and turns SendStatus into a no-op.
void TPrinterThread::Abandon() {
    FStop.request_stop();
    FAbandoned = true;
}

// Called from outside the printer thread. The pointer is copied under the lock and the purge runs
// without it: the copy keeps the driver alive if CloseDriver swaps it out meanwhile, and a slow
// purge does not hold up SetDriver.
void TPrinterThread::PurgeDriver() {
    std::shared_ptr<TZELPrintDriver> d;
    {
        std::lock_guard<std::mutex> l(FDriverLock);
        d = FDriver;
    }
    if (d) d->Purge();
}

void TPrinterThread::SetDriver(std::shared_ptr<TZELPrintDriver> Driver) {
    std::lock_guard<std::mutex> l(FDriverLock);
    FDriver = std::move(Driver);
}

// Must be called on the printer thread: on the main thread it would wait for a task that only the
// main thread can run. False means the thread was abandoned while waiting; the task stays queued
// and may still run later, so it must own what it uses, as the callers' captured shared pointers
// do.
bool TPrinterThread::OnMainThread(std::function<void()> Task) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    MainThread::Post([Task = std::move(Task), done] {
        try {
            Task();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // The wait is cut into 20 ms slices so that Abandon is noticed soon, even when the main thread
    // no longer serves its queue.
    while (f.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (FAbandoned) return false;
    f.get();   // an error of the task is raised here, on the printer thread
    return true;
}

void TPrinterThread::Execute(std::stop_token) {
    // The outer loop is one life of the driver per pass. The inner loop steps until state 3 clears
    // FLoop; an exception leaves it with FLoop still set, which is how the code below tells a
    // failure from an ordered end.
    SetThreadName("Printer " + FName);
    for (;;) {
        bool restart = false;
        try {
            while (FLoop) {
                Step();
                // A stop only moves the state to 3, and the next Step then closes the driver and
                // reports OFFLINE. Without a stop the pause between steps is slept in 10 ms
                // pieces, so a kick or a stop cuts it short.
                if (Stopping() && FState != 3) FState = 3;
                else if (!Stopping())
                    for (int slept = 0; slept < FInterval && !Stopping() && FKicks == 0; slept += 10)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } catch (const EZelCommDriver& e) {
            // A printer of an unknown type or a port owned elsewhere stays silent until it
            // is saved again; anything else while printing retries after the back-off.
            TDM::BugTrack("Printer " + FName + ": " + e.what());
            // FState leaves 0 only after the driver has been made and, for a serial printer,
            // opened. A driver error still in state 0 is therefore a failure to open, and the
            // thread ends; the same error in state 1 or 2 is retried.
            restart = FState != 0;
        } catch (const std::exception& e) {
            TDM::BugTrack("Printer " + FName + ": " + e.what());
            restart = true;
        }
        if (!FLoop) break;
        SendStatus("ERROR");
        try {
            // Closing may itself fail on a broken port. That error is logged and swallowed, so the
            // OFFLINE status and the restart still follow.
            CloseDriver(true);
        } catch (const std::exception& e) {
            TDM::BugTrack("Printer " + FName + ": " + e.what());
        }
        SendStatus("OFFLINE");
        if (!restart) break;
        // The back-off keeps a printer that fails again at once from reopening in a tight loop. It
        // ends early on a stop, so WaitStopped need not sit it out.
        const auto until = TClockT::now() + kBackOff;
        while (TClockT::now() < until && !Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (Stopping()) break;
        // Back to state 0 because CloseDriver(true) took the driver away: the next pass builds a
        // new one from the record.
        FState = 0;
    }
    FLoop = false;
    FRunning = false;
}

// With Free false the driver is closed but kept for the next job; with Free true FDriver is
// emptied first, so a later call finds nothing to close. A driver that is not open is still passed
// on when it is to be freed.
void TPrinterThread::CloseDriver(bool Free) {
    std::shared_ptr<TZELPrintDriver> d = FDriver;
    if (!d) return;
    if (Free) SetDriver(nullptr);
    if (!d->IsOpen() && !Free) return;
    // Closed and freed on the main thread; an abandoned thread leaves the task queued.
    OnMainThread([d, Free]() mutable {
        d->Close();
        if (Free) d.reset();
    });
}

// Runs on through the states for as long as they change and returns once one stays the same. A
// waiting job is thus fetched, printed and followed by the next question in a single call, while
// an idle printer returns from state 1 and Execute sleeps.
void TPrinterThread::Step() {
    for (;;) {
        const int before = FState;
        switch (FState) {
        case 0: {
            std::shared_ptr<TPrinterThread> self = shared_from_this();
            // False only when the thread was abandoned. FDriver may then still be unset, so the
            // loop ends here without passing through state 3.
            if (!OnMainThread([self] { self->OpenDriver(); })) {
                FLoop = false;
                return;
            }
            // A serial port is opened here, on the printer thread, and stays open between jobs, so
            // that its readiness can be tested before a job is taken. The other kinds are opened
            // for each job in state 2.
            if (IsSerial()) FDriver->Open();
            FState = 1;
            break;
        }
        case 1: {
            if (Stopping()) {
                FState = 3;
                break;
            }
            if (IsSerial()) {
                auto* serial = static_cast<TZELCommDriver*>(FDriver.get());
                // A serial printer that is not ready takes no job, so the job stays with the
                // server. ERROR is reported only after kNotReadyCycles such steps in a row,
                // because a short pause is no fault; one ready step starts the count again.
                if (!serial->IsReady()) {
                    if (FNotReady < kNotReadyCycles) ++FNotReady;
                    else SendStatus("ERROR");
                    return;
                }
                FNotReady = 0;
            }
            if (GetNextJob()) FState = 2;
            break;
        }
        case 2:
            if (IsSerial()) {
                PrintJob();
            } else {
                // If the driver does not open, nothing is printed and COMPLETE is not sent, so the
                // server can offer the job again. The close after the job also follows a job that
                // failed.
                if (FDriver->IsOpen() || FDriver->Open()) PrintJob();
                else SendStatus("ERROR");
                if (FDriver->IsOpen()) CloseDriver(false);
            }
            FState = 1;
            break;
        case 3:
            CloseDriver(true);
            SendStatus("OFFLINE");
            FLoop = false;
            return;
        default: FState = 0; break;
        }
        if (FState == before) return;
    }
}

// Runs on the main thread while the printer thread waits in OnMainThread, which is why both can
// use FDriver and FCodes without a lock between them. The first letter of the printer's name, not
// its PORTTYPE, picks the driver: "C2" gets the serial one. A name with another letter throws
// before any driver is set.
void TPrinterThread::OpenDriver() {
    const TPrinterRecord& r = *FPrinter;
    const char kind = FName.empty() ? ' ' : FName[0];
    FCodes.Clear();
    std::shared_ptr<TZELPrintDriver> d;
    switch (kind) {
    case 'C': {
        TPortUsage::CanUse(r.PortName, FName, true);
        auto c = std::make_shared<TZELCommDriver>(r.PortName, false, FName);
        const std::string baud = Trim(r.PortPar1);
        // Only digits, and at most eight of them, reach stoi, so it can neither throw nor
        // overflow: the largest value is 99999999. Anything else, such as an empty text or
        // "9600,n", leaves the driver's own rate.
        if (!baud.empty() && baud.size() < 9 && baud.find_first_not_of("0123456789") == std::string::npos)
            c->SetBaudRate(std::stoi(baud));
        c->SetHardwareHandshake(!r.PortPar2.empty() && (r.PortPar2[0] == 'T' || r.PortPar2[0] == 't'));
        c->IgnoreDsr = TruthValue(r.PortPar3, false);
        d = c;
        break;
    }
    case 'F': d = std::make_shared<TZELFileDriver>(Trim(r.PortPath), FName); break;
    case 'I':
        d = std::make_shared<TZelPortDriver>(Trim(r.PortPar1), FName);
        FCodes.Add("O", "0");
        break;
    case 'N': {
        auto n = std::make_shared<TZelTcpDriver>(Trim(r.PortName), FName);
        n->Host = Trim(r.PortPar1);
        d = n;
        break;
    }
    case 'P':
        TPortUsage::CanUse(r.PortName, FName, true);
        d = std::make_shared<TZELLptDriver>(Trim(r.PortName), FName);
        break;
    case 'W': d = std::make_shared<TZelWindowsDriver>(Trim(r.PortName), FName); break;
    default: throw EZelCommDriver("Unknown printer type");
    }
    // Set before the code set is loaded, so that CloseDriver finds the driver and closes it if
    // loading throws.
    SetDriver(d);
    if (!Trim(r.PortPath).empty() && DM) {
        TTableUse use(DM->tPrntCode);
        if (!FCodes.LoadCodeSet(DM->tPrntCode, r.PortPath))
            TDM::BugTrack("Printer " + FName + ": no code set " + Trim(r.PortPath));
    }
    // Read once per opening: a change of the setting reaches a running printer only when its
    // driver is opened again.
    FAvoidSmb = LIni && LIni->ReadBoolSetting(sidAvoidSmb);
}

bool TPrinterThread::GetNextJob() {
    // Without a kick the server is asked at most once per kPollGap; a kick skips the gap.
    if (FKicks <= 0 && TClockT::now() - FLastPoll < kPollGap) return false;
    // Done before asking, so the server can drop a finished job from the head of its queue and
    // offer the next one in this same call.
    TellUntoldDone();
    std::string job;
    try {
        TRxTx x;
        x.AddTxFields({"PRINT", "NEXT", FName});
        if (PosGlobals && PosGlobals->SendQuery(x, kQueryTimeOut)) job = Trim(x.GetValue("PRINT"));
    } catch (const std::exception& e) {
        TDM::BugTrack("Printer " + FName + " asking for a job: " + e.what());
        job.clear();
    }
    FLastPoll = TClockT::now();
    // The name becomes part of the path that is read and, after printing, deleted, so only a plain
    // file name is accepted.
    if (!job.empty() && !IsPlainJobName(job)) {
        TDM::BugTrack("Refused print job name " + PrintableText(job));
        job.clear();
    }
    if (job.empty()) {
        // Kicks left over with no job waiting are dropped; otherwise they would keep cutting
        // Execute's sleep to nothing.
        FKicks = 0;
        return false;
    }
    // Still at the head because the server missed its COMPLETE: printing it again would
    // print it twice (or fail for ever on its deleted file).
    if (std::find(FDoneUntold.begin(), FDoneUntold.end(), job) != FDoneUntold.end()) return false;
    int k = FKicks;
    // Takes one kick per job and never goes below 0. Another thread may kick at the same moment:
    // the exchange then fails, k is read again and the new kick is kept. From 2 kicks, one
    // arriving meanwhile makes 3, and 2 remain.
    while (k > 0 && !FKicks.compare_exchange_weak(k, k - 1)) {
    }
    FJobFile = job;
    FJobPath = ResolveFileName(PosGlobals ? PosGlobals->PrintPath() : std::string(), job);
    return true;
}

void TPrinterThread::TellUntoldDone() {
    for (auto it = FDoneUntold.begin(); it != FDoneUntold.end();) {
        bool told = false;
        try {
            // An abandoned thread, or one without a server link, counts the job as told and
            // forgets it; a throw leaves told false, so the name is kept for the next round.
            told = FAbandoned || !PosGlobals ||
                   PosGlobals->Tx("PRINT" + kSep + "STATUS" + kSep + "COMPLETE" + kSep + FName + kSep + *it, kQueryTimeOut, false);
        } catch (...) {
        }
        it = told ? FDoneUntold.erase(it) : it + 1;
    }
}

// An empty Status is a heartbeat: it repeats the last message, but only when kHeartbeat has passed
// since the last one. The same status given again within that time is not sent either. True means
// sent or nothing to send, so PrintJob can take false from COMPLETE as "the server does not know".
bool TPrinterThread::SendStatus(const std::string& Status) {
    if (FAbandoned) return true;   // the program is going: its server link may be gone
    if (FLastStatus.empty() && Status.empty()) return true;
    if ((Status.empty() || Status == FLastStatus) && TClockT::now() - FLastStatusTime <= kHeartbeat) return true;
    if (!Status.empty()) {
        FLastStatus = Status;
        FLastMessage = "PRINT" + kSep + "STATUS" + kSep + Status + kSep + FName;
        // The message names the current job, so FJobFile must still be set when COMPLETE is sent
        // and must be cleared before IDLE.
        if (!FJobFile.empty()) FLastMessage += kSep + FJobFile;
    }
    // The time is taken before sending, so a failed send is not repeated before the next change of
    // status or the next heartbeat.
    FLastStatusTime = TClockT::now();
    try {
        return !PosGlobals || PosGlobals->Tx(FLastMessage, kQueryTimeOut, false);
    } catch (...) {
        // the next status or heartbeat goes again
        return false;
    }
}

// Writes until the driver has taken everything. The driver may take part of it: of 100 bytes it
// takes 60, and the next call offers the remaining 40. Only kWriteTries calls in a row that take
// nothing make it give up, since each success resets the count. Returning true for an aborted job
// makes PrintJob see it as finished and delete it.
bool TPrinterThread::WriteText(const std::string& Text) {
    size_t done = 0;
    int tries = 0;
    while (done < Text.size()) {
        // Told to stop: an aborted job is dropped; any other stays for the next start.
        if (Stopping()) return FShared->Abort;
        SendStatus();
        const int n = FDriver->WriteString(Text.substr(done));
        if (n > 0) {
            done += static_cast<size_t>(n);
            tries = 0;
            continue;
        }
        if (++tries >= kWriteTries) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void TPrinterThread::PrintJob() {
    FDriver->PauseReading();
    FTranslator.StartJob();
    FJobGood = true;
    // The part of the job name before the first dot is the printer it was made for; with no dot it
    // is the whole name. Job "C1.17" fetched by printer W2 thus gets the banner, naming C1's
    // description, before its text.
    const auto dot = FJobFile.find('.');
    const std::string madeFor = Upper(FJobFile.substr(0, dot));
    if (madeFor != FName) {
        const std::string stars = "* * * * * * * * * * * * * * * * * *\r\n";
        FJobGood = FTranslator.Init() && WriteText(stars) && WriteText("This print job has been redirected\r\n") &&
                   WriteText("from: " + PrinterDescriptionFromServer(madeFor) + "\r\n") && WriteText(stars);
    }
    bool got = false;
    if (FJobGood) {
        // ProcessFile returns false only when the file cannot be found. A failure while printing
        // returns true with FJobGood cleared, so PrintTcp never repeats a job that is already
        // partly on paper.
        got = FAvoidSmb ? PrintTcp() : ProcessFile() || PrintTcp();
        if (got && FJobGood && !FTranslator.EndJob()) FJobGood = false;
        if (!got) FJobGood = false;
    }
    FDriver->ResumeReading();
    if (FJobGood) {
        // COMPLETE goes out before the file is deleted and while FJobFile is still set. If the
        // server missed it, the name is remembered, so GetNextJob does not print the job again and
        // TellUntoldDone repeats the message.
        if (!SendStatus("COMPLETE")) FDoneUntold.push_back(FJobFile);
        ::unlink(FJobPath.c_str());
        FJobFile.clear();
        FJobPath.clear();
        SendStatus("IDLE");
    } else {
        // The file and FJobFile are kept: the job was not reported complete, and later status
        // messages still name it.
        SendStatus("ERROR");
    }
}

bool TPrinterThread::ProcessFile() {
    struct stat st {};
    if (::stat(FJobPath.c_str(), &st) != 0) {
        TDM::BugTrack("Print file not found: " + FJobPath + ". Error code " + std::to_string(errno) + ".");
        // A file that stat could not find but that opens now is printed all the same. Only when
        // this fails too does the caller turn to the server for the content.
        std::ifstream again(FJobPath, std::ios::binary);
        if (!again) {
            TDM::BugTrack("Second attempt failed");
            return false;
        }
    }
    std::ifstream in(FJobPath, std::ios::binary);
    if (!in)
        throw EPosError("IO Error in TPrinterThread.ProcessFile. PrintFile: \"" + FJobPath + "\". Exception text: \"" +
                        std::strerror(errno) + "\".");
    SendStatus("PRINTING");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Looks at the outcome of the line before, so a failure stops the job at the next line. A
        // failure on the last line is caught by the check after the loop.
        if (FTranslator.Failed() || !FJobGood) {
            FJobGood = false;
            SendStatus("ERROR");
            return true;
        }
        // Abort counts only together with a stop. FJobGood stays true here, so the job is treated
        // as complete and its file is removed.
        if (Stopping() && FShared->Abort) return true;
        std::this_thread::yield();
        if (!FTranslator.PrintLine(line)) FJobGood = false;
    }
    if (in.bad())
        throw EPosError("IO Error in TPrinterThread.ProcessFile. PrintFile: \"" + FJobPath + "\". Exception text: \"" +
                        std::strerror(errno) + "\".");
    if (FTranslator.Failed()) FJobGood = false;
    return true;
}

bool TPrinterThread::PrintTcp() {
    TRxTx x;
    x.AddTxFields({"PRINT", "CONTENT", FJobFile});
    if (!PosGlobals || !PosGlobals->SendQuery(x, kQueryTimeOut)) {
        TDM::BugTrack("POS Server (PrintTcp) Error " + (PosGlobals ? LastServerStatus() : std::string()));
        return false;
    }
    size_t from = x.Rx.size(), to = x.Rx.size();
    for (size_t i = 0; i < x.Rx.size(); ++i) {
        if (from == x.Rx.size() && x.Rx[i].rfind("DATA", 0) == 0) from = i;
        else if (from != x.Rx.size() && x.Rx[i].rfind(kSep + "DATA", 0) == 0) {
            to = i;
            break;
        }
    }
    // Both ends of the DATA block must be there before the first line is printed: a reply that was
    // cut short prints nothing instead of half a job.
    if (from == x.Rx.size() || to == x.Rx.size()) {
        TDM::BugTrack("Malformed server response in PrintTcp");
        return false;
    }
    SendStatus("PRINTING");
    for (size_t i = from + 1; i < to; ++i) {
        if (!FTranslator.PrintLine(x.Rx[i])) {
            FJobGood = false;
            SendStatus("ERROR");
            break;
        }
        if (Stopping() && FShared->Abort) break;
    }
    return true;
}

// ---------------------------------------------------------------- the form's part

TfPrinterPort::TfPrinterPort() : FShared(std::make_shared<TSpoolerShared>()) {}

TfPrinterPort::~TfPrinterPort() {
    if (!FDestroyed) FormDestroy();
}

void TfPrinterPort::ShowWindow(const std::string&, bool) {}
void TfPrinterPort::HideWindow() {}
void TfPrinterPort::ServeMainThread() { AppLock().ProcessMessages(); }

// Searched from the end, so of two records with the same name the later one wins. Case and outer
// blanks of Name do not matter.
std::shared_ptr<TPrinterRecord> TfPrinterPort::Find(const std::string& Name) const {
    const std::string key = Upper(Trim(Name));
    for (auto it = FRecords.rbegin(); it != FRecords.rend(); ++it)
        if (Upper((*it)->Name) == key) return *it;
    return nullptr;
}

// Any earlier thread must have been stopped, since its pointer is overwritten. Record and thread
// hold each other through shared pointers from here on; resetting Record->Thread, as WaitStopped
// and FormDestroy do, breaks that circle.
void TfPrinterPort::StartThread(const std::shared_ptr<TPrinterRecord>& Record) {
    Record->Thread = std::make_shared<TPrinterThread>(Record, FShared, CycleMs);
    Record->Thread->Start();
}

namespace {
// The printer row the table's cursor is on, as the spooler keeps it.
void ReadPrinterRow(TDbfTable& t, TPrinterRecord& r) {
    // Upper case matters: OpenDriver compares the first letter with capitals, and PrintJob
    // compares the whole name with an upper-cased job name. A column the table lacks reads as
    // empty text, and the two amounts below then keep their defaults.
    r.Name = Upper(ReadTable(t, "FILENAME"));
    r.Redir = ReadTable(t, "REDIR");
    r.PortName = ReadTable(t, "PORTNAME");
    r.PortDesc = ReadTable(t, "PORTDESC");
    r.PortPath = ReadTable(t, "PORTPATH");
    r.PortStatus = ReadTable(t, "PORTSTATUS");
    r.PortPar1 = ReadTable(t, "PORTPAR1");
    r.PortPar2 = ReadTable(t, "PORTPAR2");
    r.PortPar3 = ReadTable(t, "PORTPAR3");
    r.PortId = ReadTable(t, "PORTID");
    const std::string type = ReadTable(t, "PORTTYPE");
    r.PortType = type.empty() ? ' ' : type[0];
    if (TDbfField* f = t.FindField("MAXCASH")) r.MaxCash = f->AsCurrency();
    if (TDbfField* f = t.FindField("CASH")) r.Cash = f->AsCurrency();
}
} // namespace

void TfPrinterPort::StartPrinters() {
    if (!DM) return;
    // Store number and terminal id are joined without a separator: store "01" and terminal "05"
    // run the rows whose PORTID is "0105". Rows of other terminals are kept in the list too, but
    // get no thread.
    const std::string me = (Store ? Store->GetStoreNumber() : std::string()) + (PosGlobals ? PosGlobals->TerminalID : std::string());
    TDMTable& t = DM->tPrntPort;
    TTableUse use(t);
    for (t.First(); !t.Eof(); t.Next()) {
        auto r = std::make_shared<TPrinterRecord>();
        ReadPrinterRow(t, *r);
        if (r->Name.empty()) continue;
        FRecords.push_back(r);
        if (r->PortId == me) StartThread(r);
    }
}

void TfPrinterPort::KickPrinter(const std::string& PrinterName) {
    const std::string key = Upper(Trim(PrinterName));
    for (const auto& r : FRecords)
        if (r->Thread && r->Thread->Running() && Upper(r->Name) == key) r->Thread->Kick();
}

bool TfPrinterPort::GetPrinterRecord(const std::string& Name, TPrinterRecord& Record) const {
    const auto r = Find(Name);
    if (!r) return false;
    // The copy carries the Thread pointer as well, so a caller who keeps the record also keeps the
    // thread object alive.
    Record = *r;
    return true;
}

// The position counts from 1 and 0 means not found; like Find it takes the last match. A match in
// the third of three records gives 3.
int TfPrinterPort::IndexOfPrinter(const std::string& Name) const {
    const std::string key = Upper(Trim(Name));
    for (size_t i = FRecords.size(); i > 0; --i)
        if (Upper(FRecords[i - 1]->Name) == key) return static_cast<int>(i);
    return 0;
}

// Must run on the main thread. Closing the driver is a task for that thread, so waiting without
// ServeMainThread would leave both sides waiting for each other. There is no time limit, unlike in
// FormDestroy.
void TfPrinterPort::WaitStopped(const std::shared_ptr<TPrinterRecord>& Record) {
    std::shared_ptr<TPrinterThread> t = Record->Thread;
    if (!t) return;
    t->Stop();
    while (t->Running()) {
        ServeMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Record->Thread.reset();
}

void TfPrinterPort::StopPrinter(const std::string& Name) {
    const auto r = Find(Name);
    if (!r || !r->Thread) return;
    ShowWindow("Stopping Printer Driver", false);
    WaitStopped(r);
    HideWindow();
    ShowWindow(kIdleLabel, true);
    HideWindow();
}

bool TfPrinterPort::DeletePrinter(const std::string& Name) {
    if (!DM) return false;
    // The row first, under its lock and read again: a delete refused (the row held at
    // another terminal, the file read-only) throws and leaves the printer running here.
    bool deleted = false;
    {
        TDMTable& t = DM->tPrntPort;
        TTableUse use(t);
        const std::string key = Upper(Trim(Name));
        for (t.First(); !t.Eof(); t.Next()) {
            if (Upper(ReadTable(t, "FILENAME")) != key) continue;
            const uint32_t rec = t.RecNo();
            if (!t.RLock(rec)) throw EDbfLocked(t.TableName(), "record " + std::to_string(rec) + " is locked by another user");
            try {
                // Another terminal may have changed the row between the walk and the lock, so it
                // is read afresh and deleted only if it still holds the same name.
                t.Refresh();
                if (!t.Deleted() && Upper(ReadTable(t, "FILENAME")) == key) {
                    t.Delete();
                    deleted = true;
                }
            } catch (...) {
                t.RUnlock(rec);
                throw;
            }
            t.RUnlock(rec);
            break;
        }
    }
    // No row holds it now (deleted here or elsewhere): the copy and its thread go too.
    if (const auto r = Find(Name)) {
        StopPrinter(Name);
        // The record is erased only after its thread has ended, so the printer cannot be left
        // running without an entry in the list.
        FRecords.erase(std::find(FRecords.begin(), FRecords.end(), r));
    }
    return deleted;
}

void TfPrinterPort::SavePrinter(const std::string& Name, const TPrinterRecord& Record) {
    TPrinterRecord now = Record;
    // Name is the printer as it is known so far and Record.Name the one it is to have; the two
    // differ when a printer is renamed, and the row and the copy are both looked up by Name.
    now.Name = Upper(Trim(Record.Name.empty() ? Name : Record.Name));
    // A printer this spooler knows is edited: only what differs from the row it knows is
    // written, into the row as it is under its lock, so another terminal's change of another
    // field stays; a row deleted or renamed elsewhere meanwhile is refused, never made again.
    const auto known = Find(Name);
    // The row first, through the check the printer page tells: a value the row cannot hold
    // leaves the row and the running printer as they were.
    if (DM) {
        TDMTable& t = DM->tPrntPort;
        TTableUse use(t);
        const std::string key = Upper(Trim(Name));
        bool found = false;
        // The break leaves the cursor on the row found, before t.Next() could move it, because
        // Edit works on the row under the cursor.
        for (t.First(); !t.Eof() && !found; t.Next())
            if (Upper(ReadTable(t, "FILENAME")) == key) {
                found = true;
                break;
            }
        auto gone = [&] {
            return EDbfRecordGone(t.TableName(), "printer " + key + " was deleted or renamed elsewhere");
        };
        if (known && !found) throw gone();
        TCheckedWrite w(t);
        auto set = [&](const char* Field, const std::string& Label, const std::string& Value, const std::string& Was,
                       unsigned Flags = 0) {
            // A column the table lacks is passed over. For a known printer a value equal to the
            // old one is skipped; for a new one everything is written, since there is nothing to
            // compare with. Passing an empty Was, as for PORTTYPE and PORTID, writes any value
            // that is not empty.
            if (t.FindField(Field) && (!known || Value != Was)) w.Set(Field, Label, Value, Flags);
        };
        const TPrinterRecord was = known ? *known : TPrinterRecord();
        auto type = [](const TPrinterRecord& r) {
            // A blank type on printer "C1" is stored as "C"; a type that is set stays as it is.
            return std::string(1, r.PortType == ' ' && !r.Name.empty() ? r.Name[0] : r.PortType);
        };
        set("FILENAME", "Printer Name", now.Name, was.Name);
        set("REDIR", "Redirect", now.Redir, was.Redir);
        set("PORTTYPE", "Port type", type(now), std::string());   // the name's letter when the row has none
        set("PORTNAME", "Port", now.PortName, was.PortName);
        set("PORTDESC", "Description", now.PortDesc, was.PortDesc);
        set("PORTPATH", "Printer codes", now.PortPath, was.PortPath);
        set("PORTSTATUS", "Port status", now.PortStatus, was.PortStatus);
        set("PORTPAR1", "Port setting 1", now.PortPar1, was.PortPar1);
        set("PORTPAR2", "Port setting 2", now.PortPar2, was.PortPar2);
        now.PortId = (Store ? Store->GetStoreNumber() : std::string()) + (PosGlobals ? PosGlobals->TerminalID : std::string());
        set("PORTID", "Terminal", now.PortId, std::string());   // the terminal that saves runs it
        set("PORTPAR3", "Port setting 3", now.PortPar3, was.PortPar3);
        set("MAXCASH", "Cash in drawer limit", now.MaxCash.ToString(4), was.MaxCash.ToString(4), TCheckedWrite::kUnsigned);
        // Checked before Edit or Append, so a value that does not fit leaves no row begun and the
        // spooler's copy untouched.
        if (!w.Ok()) throw EFieldValue(w.Message());
        if (found) t.Edit();
        else t.Append();
        try {
            // decided on the row as it is now that nobody else can change it
            if (found && (t.Deleted() || Upper(ReadTable(t, "FILENAME")) != key)) throw gone();
            w.Store();
            t.Post();
            // the spooler follows the row as written, other terminals' fields with it
            if (known) {
                // what this terminal changed as given; the rest as the row holds it
                TPrinterRecord row;
                ReadPrinterRow(t, row);
                // Say this terminal changed the description from A to B while another changed
                // REDIR: the description stays B as given, and REDIR keeps what was just read from
                // the row.
                auto keep = [](std::string& Row, const std::string& Now, const std::string& Was) {
                    if (Now != Was) Row = Now;
                };
                keep(row.Redir, now.Redir, was.Redir);
                keep(row.PortName, now.PortName, was.PortName);
                keep(row.PortDesc, now.PortDesc, was.PortDesc);
                keep(row.PortPath, now.PortPath, was.PortPath);
                keep(row.PortStatus, now.PortStatus, was.PortStatus);
                keep(row.PortPar1, now.PortPar1, was.PortPar1);
                keep(row.PortPar2, now.PortPar2, was.PortPar2);
                keep(row.PortPar3, now.PortPar3, was.PortPar3);
                if (now.MaxCash != was.MaxCash) row.MaxCash = now.MaxCash;
                row.Name = now.Name;
                row.PortType = now.PortType;
                row.PortId = now.PortId;
                now = row;
            }
        } catch (...) {
            t.Cancel();
            throw;
        }
    }

    // Still looked up by the old name, because the copy in the list is renamed only below.
    auto r = Find(Name);
    TPrinterRecord before;
    const bool existed = r != nullptr;
    if (!r) {
        r = std::make_shared<TPrinterRecord>();
        FRecords.push_back(r);
    } else {
        before = *r;
    }
    // The assignment overwrites the whole record, Thread included, and the new values may carry
    // none or another. The running thread's pointer is therefore put aside and restored, or the
    // thread could no longer be stopped from here.
    const std::shared_ptr<TPrinterThread> thread = r->Thread;
    *r = now;
    r->Thread = thread;

    // Decides whether a running printer must be restarted. A new description, redirection or cash
    // limit alone leaves it running and does not interrupt a job.
    const bool same = existed && before.Name == r->Name && before.PortName == r->PortName &&
                      before.PortPar1 == r->PortPar1 && before.PortPar2 == r->PortPar2 && before.PortPar3 == r->PortPar3;
    if (r->Thread && same) return;
    if (r->Thread) {
        ShowWindow("Updating Printer Driver", false);
        // The old thread must have closed its driver before the new one opens, as both may use the
        // same port.
        WaitStopped(r);
        StartThread(r);
        HideWindow();
        ShowWindow(kIdleLabel, true);
        HideWindow();
        return;
    }
    StartThread(r);
}

std::vector<std::string> TfPrinterPort::PrinterList() { return ServerPrinterList(); }

std::string TfPrinterPort::GetPrinterDescription(const std::string& Name) { return PrinterDescriptionFromServer(Name); }

// The description must match exactly, case included; the first match wins and an empty result
// means none.
std::string TfPrinterPort::FindPrinterByDescription(const std::string& Description) {
    for (const std::string& line : PrinterList())
        if (FieldOf(line, 2) == Description) return FieldOf(line, 1);
    return {};
}

void TfPrinterPort::AbortPrintJob() {
    // Set before the purge, so that a write freed by the purge already finds the flag. The flag is
    // shared by all printers, and the threads act on it only once they have also been told to
    // stop.
    FShared->Abort = true;
    for (const auto& r : FRecords)
        if (r->Thread && r->Thread->Running()) r->Thread->PurgeDriver();
}

void TfPrinterPort::FormDestroy() {
    FDestroyed = true;
    bool any = false;
    // All threads are told to stop before the first is waited for, so they close side by side. The
    // 2000 ms below hold for each printer: three that hang take about six seconds in all.
    for (const auto& r : FRecords)
        if (r->Thread) {
            any = true;
            r->Thread->Stop();
        }
    if (any) ShowWindow(kIdleLabel, true);
    for (const auto& r : FRecords) {
        std::shared_ptr<TPrinterThread> t = r->Thread;
        if (!t) continue;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
        while (t->Running() && std::chrono::steady_clock::now() < until) {
            // The threads need the main thread to close their drivers, so its tasks are served
            // during the wait; otherwise each thread would run into the time limit.
            ServeMainThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One still running frees itself when it ends and no longer waits for us.
        if (t->Running()) t->Abandon();
        r->Thread.reset();
    }
    if (any) HideWindow();
}
