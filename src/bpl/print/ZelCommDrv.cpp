/*
 * Keeps one process-wide table of port claims and sends bytes to serial, parallel, file, I/O-port,
 * CUPS and TCP devices behind a common interface. Making a driver claims its port, Open acquires
 * the device and sets Handle, Write does its work only while Handle marks the device open, Close
 * resets it, and the claim is given back last. Input is read on the serial side alone, where a
 * polling thread posts read steps to the main thread and these hand the bytes to OnData. Failures
 * reach the caller as false from Open, as 0 or a short count from Write, or as a thrown error;
 * which of these applies differs from driver to driver.
 */
#include "bpl/print/ZelCommDrv.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>

#include "bpl/print/ZelPrintText.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/FileNames.h"
#include "common/MainThread.h"
#include "common/MiscFuncs.h"
#include "platform/PortNames.h"

using printtext::Trim;
using printtext::Upper;

namespace {

// The base constructor and destructor must share this test: a port that was skipped when claiming
// would otherwise be released with RaiseIfNotOwned and raise. The match on "None" is exact in
// case.
bool Unclaimable(const std::string& Port) { return Port.empty() || Port == "None"; }

// Claims stay in the order they were made. Find and EnsureLoaded take no lock themselves: the
// caller holds Lock, which is not recursive, so neither may lock it again.
struct TRegistry {
    std::mutex Lock;
    std::vector<std::pair<std::string, std::string>> Claims;   // port, owner
    std::vector<std::string> PresentPorts;
    bool Loaded = false;

    // The claim of a port, compared without regard to case.
    std::vector<std::pair<std::string, std::string>>::iterator Find(const std::string& Port) {
        // Both sides are upper-cased only for the comparison; the stored claim keeps the spelling
        // of whoever claimed first, and Claims and PortOf return that spelling.
        const std::string key = Upper(Port);
        return std::find_if(Claims.begin(), Claims.end(), [&](const auto& c) { return Upper(c.first) == key; });
    }
    void EnsureLoaded() {
        if (!Loaded) {
            PresentPorts = PresentSerialPorts();
            Loaded = true;
        }
    }
};

// Built on first use, so a driver made during static initialization already finds a working
// registry.
TRegistry& Registry() {
    static TRegistry r;
    return r;
}

[[noreturn]] void AlreadyOwned(const std::string& Port, const std::string& Holder, const std::string& Owner) {
    throw EZelCommDriver("\"" + Port + "\" already owned by \"" + Holder + "\" when \"" + Owner + "\" tried to connect.");
}

// Reads errno, so call it directly after the failing call, before a close or another system call
// can change the value.
std::string OsError(const std::string& What) { return What + ": " + std::strerror(errno); }

// A path of the settings as a file path: "\" separators, relative to the terminal folder.
std::string LocalPath(const std::string& Path) {
    // For example "out\slip.txt" becomes EXEPath() followed by "out/slip.txt", joined without
    // adding a separator. A leading "\" turns into "/" and so counts as absolute; an empty path
    // stays empty.
    std::string p = Path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.empty() && p[0] != '/') p = TPosGlobals::EXEPath() + p;
    return p;
}

// Repeats after short writes until Count bytes are out. The result is below Count when a write
// fails or takes nothing, and the errno of a failed write is left for the caller's message.
int WriteFd(int Fd, const void* Buffer, int Count) {
    const auto* p = static_cast<const char*>(Buffer);
    int done = 0;
    while (done < Count) {
        const ssize_t n = ::write(Fd, p + done, static_cast<size_t>(Count - done));
        // A signal that interrupts the write is no failure; the same remainder is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int>(n);
    }
    return done;
}

} // namespace

// ---------------------------------------------------------------- the registry

bool TPortUsage::CanUse(const std::string& Port, const std::string& Owner, bool RaiseIfTaken) {
    if (Port.empty()) return false;
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> l(r.Lock);
    const auto it = r.Find(Port);
    if (it == r.Claims.end() || it->second == Owner) return true;
    if (RaiseIfTaken) AlreadyOwned(Port, it->second, Owner);
    return false;
}

// Claims are not counted: a second claim by the same owner adds nothing, so one Release frees the
// port however often it was claimed.
void TPortUsage::Claim(const std::string& Port, const std::string& Owner) {
    if (Port == "None") return;
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> l(r.Lock);
    const auto it = r.Find(Port);
    if (it == r.Claims.end()) r.Claims.emplace_back(Port, Owner);
    else if (it->second != Owner) AlreadyOwned(Port, it->second, Owner);
}

void TPortUsage::Release(const std::string& Port, const std::string& Owner, bool RaiseIfNotOwned) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> l(r.Lock);
    const auto it = r.Find(Port);
    if (it == r.Claims.end()) {
        if (RaiseIfNotOwned) throw EZelCommDriver(Owner + " tried to free " + Port + " which it did not own.");
        return;
    }
    // Raised whatever RaiseIfNotOwned says, since that flag covers only a port nobody holds.
    if (it->second != Owner)
        throw EZelCommDriver(Owner + " tried to free " + Port + " which is owned by " + it->second);
    r.Claims.erase(it);
}

bool TPortUsage::IsClaimed(const std::string& Port) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> l(r.Lock);
    return r.Find(Port) != r.Claims.end();
}

std::string TPortUsage::PortOf(const std::string& Owner) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> l(r.Lock);
    for (const auto& [port, owner] : r.Claims)
        if (owner == Owner) return port;
    return {};
}

bool TPortUsage::IsPresent(const std::string& Port) {
    if (Port.empty()) return false;
    // An absolute path is looked up in the file system each time, so the loaded list of serial
    // ports and its lock play no part.
    if (Port[0] == '/') {
        struct stat st {};
        return ::stat(Port.c_str(), &st) == 0;
    }
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> l(r.Lock);
    r.EnsureLoaded();
    const std::string key = Upper(Port);
    for (const std::string& name : r.PresentPorts) {
        const std::string u = Upper(name);
        // The closing parenthesis is part of the search text: "(COM1)" is not found in "(COM10)".
        if (u == key || u.find("(" + key + ")") != std::string::npos) return true;
    }
    return false;
}

void TPortUsage::LoadPresentDevices() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> l(r.Lock);
    // Clearing the flag makes EnsureLoaded scan again. Both happen under one lock, so no other
    // thread sees the list between the two steps.
    r.Loaded = false;
    r.EnsureLoaded();
}

std::vector<std::string> TPortUsage::Claims() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> l(r.Lock);
    std::vector<std::string> out;
    for (const auto& [port, owner] : r.Claims) out.push_back(port + "=" + owner);
    return out;
}

// ---------------------------------------------------------------- base

TZELPrintDriver::TZELPrintDriver(std::string Port, std::string Owner)
    : OwnerName(std::move(Owner)), PortName(std::move(Port)) {
    // When another owner holds the port this throws, no driver comes into being and the destructor
    // does not run, so the holder's claim stays untouched.
    if (!Unclaimable(PortName)) TPortUsage::Claim(PortName, OwnerName);
}

// By now the derived part is gone and a virtual Close could not reach it, which is why each
// derived destructor calls Close itself. That also sets the order: the device is closed before its
// port becomes free for another owner.
TZELPrintDriver::~TZELPrintDriver() {
    if (Unclaimable(PortName)) return;
    // An exception leaving a destructor ends the program, so a failed release is only passed to
    // BugTrack.
    try {
        TPortUsage::Release(PortName, OwnerName, true);
    } catch (const std::exception& e) {
        TDM::BugTrack(e.what());
    }
}

int TZELPrintDriver::WriteString(const std::string& Text) {
    // Stops an empty text before Write. This matters for the drawer driver, whose Write fires the
    // drawer whatever the count.
    if (Text.empty()) return 0;
    return Write(Text.data(), static_cast<int>(Text.size()));
}

// ---------------------------------------------------------------- serial

// Polls for its driver: every interval, while not paused, the main thread runs the read
// step and the reader waits for it. Freeing the driver stops it first; a read step still
// queued then finds no driver.
class TZELCommThread {
public:
    // Shared by the reader and every read step it has posted, so a step that runs after the reader
    // is gone still has a valid lock and a Driver pointer to test.
    struct TLink {
        std::mutex Lock;
        TZELCommDriver* Driver = nullptr;
    };
    explicit TZELCommThread(TZELCommDriver& Driver) : FLink(std::make_shared<TLink>()) {
        FLink->Driver = &Driver;
        FInterval = Driver.PollInterval();
        const std::string name = Driver.PortName;
        // Started last, when the link and the interval are set. The thread gets its own copy of
        // the name, and Paused keeps it from posting anything until Open.
        FThread = std::jthread([this, name](std::stop_token Stop) { Run(Stop, name); });
    }
    // The thread is joined first, so no new step can be posted; then Driver is cleared under the
    // lock, so a step still queued does nothing. The join can be made from the main thread
    // although that thread runs the steps, because Run gives up its wait once stop is requested.
    ~TZELCommThread() {
        FThread.request_stop();
        if (FThread.joinable()) FThread.join();
        std::lock_guard<std::mutex> l(FLink->Lock);
        FLink->Driver = nullptr;
    }
    // Written by the driver and read by the reader thread without the link's lock, hence atomic,
    // like the interval in milliseconds below.
    std::atomic<bool> Paused{true};
    std::atomic<int> FInterval{100};

private:
    void Run(std::stop_token Stop, const std::string& Name) {
        SetThreadName(Name);
        while (!Stop.stop_requested()) {
            if (!Paused) {
                // Shared with the posted step, because the reader may stop waiting and drop its
                // side before the step has run.
                auto done = std::make_shared<std::promise<void>>();
                std::future<void> f = done->get_future();
                std::shared_ptr<TLink> link = FLink;
                MainThread::Post([link, done] {
                    {
                        // Held for the whole read step, OnData included. A handler must therefore
                        // not free its own driver, whose destructor needs this same lock.
                        std::lock_guard<std::mutex> l(link->Lock);
                        if (link->Driver) link->Driver->ReadStep();
                    }
                    done->set_value();
                });
                // Waiting for the step keeps at most one queued per driver, however slow the main
                // thread is. The wait goes in slices of 20 ms so that a stop request is noticed.
                while (!Stop.stop_requested() && f.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
                }
            }
            // Sleeps in slices of at most 10 ms so that stopping does not take a whole interval.
            // An interval of 25 sleeps 10, 10 and 5.
            for (int slept = 0; slept < FInterval && !Stop.stop_requested(); slept += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, FInterval - slept)));
        }
    }
    std::shared_ptr<TLink> FLink;
    std::jthread FThread;
};

TZELCommDriver::TZELCommDriver(std::string Port, bool Reader, std::string Owner)
    : TZELPrintDriver(Port.empty() ? std::string("COM2") : std::move(Port), std::move(Owner)), WithReader(Reader) {
    FDevicePath = PortDevicePath(PortName);
    // Made last, since the reader's constructor reads PollInterval and PortName from this driver.
    if (WithReader) FReader = std::make_unique<TZELCommThread>(*this);
}

TZELCommDriver::~TZELCommDriver() {
    // The reader is stopped before the line is closed. Close tests FReader for null and so works
    // without it.
    FReader.reset();
    Close();
}

// Turns the stored codes into real values: with the defaults, index 6 gives 9600 baud and data
// code 3 gives 3 + 5 = 8 bits.
TSerialSettings TZELCommDriver::Settings() const {
    TSerialSettings s;
    s.Baud = kBauds[FBaudIndex];
    s.DataBits = FDataBits + 5;
    s.Parity = FParity;
    s.StopBits = FStopBits;
    s.Rtscts = FHardwareHandshake;
    s.XonXoff = FXonXoff;
    return s;
}

bool TZELCommDriver::Open() {
    if (IsOpen()) return true;
    // A name that maps to no device is a wrong setting and raises, while a port that exists but
    // cannot be opened gives false below.
    if (FDevicePath.empty())
        throw EZelCommDriver("\"" + PortName + "\" is not a serial port (" + OwnerName + ")");
    try {
        FLine.Open(FDevicePath, Settings(), true);
    } catch (const ESerialPort& e) {
        TDM::BugTrack(e.what());
        return false;
    }
    Handle = FLine.Fd();
    // Only now may the reader post steps. Close and ResumeReading keep the same rule: the reader
    // is unpaused only while the port is open.
    if (FReader) FReader->Paused = false;
    return true;
}

void TZELCommDriver::Close() {
    // Pausing does not recall a step already posted; that one finds the port closed through the
    // IsOpen test in ReadStep.
    if (FReader) FReader->Paused = true;
    if (!IsOpen()) return;
    // Drain needs the line still open, so it comes before Close.
    FLine.Drain();
    FLine.Close();
    Handle = 0;
}

void TZELCommDriver::Reapply() {
    // While the port is closed the setters only store their value; Open later passes the whole set
    // at once.
    if (IsOpen()) FLine.Apply(Settings());   // ESerialPort: the system's refusal
}

void TZELCommDriver::SetBaudRate(int Rate) {
    const auto* at = std::find(std::begin(kBauds), std::end(kBauds), Rate);
    // The rate must be in kBauds and also be accepted by TSerialPort. 19200 is stored as index 8;
    // a rate that fails either test changes nothing.
    if (at == std::end(kBauds) || !TSerialPort::IsStandardBaud(Rate)) return;
    FBaudIndex = static_cast<int>(at - std::begin(kBauds));
    Reapply();
}

int TZELCommDriver::BaudRate() const { return kBauds[FBaudIndex]; }

void TZELCommDriver::SetDataBits(int Code) {
    // Stored before Reapply, as in the setters below, so the new value stays even when the system
    // refuses it and ESerialPort reaches the caller.
    FDataBits = Code;
    Reapply();
}
void TZELCommDriver::SetStopBits(int Code) {
    FStopBits = Code;
    Reapply();
}
void TZELCommDriver::SetParity(int Code) {
    FParity = Code;
    Reapply();
}
void TZELCommDriver::SetHardwareHandshake(bool On) {
    FHardwareHandshake = On;
    Reapply();
}
void TZELCommDriver::SetXonXoff(bool On) {
    FXonXoff = On;
    Reapply();
}
void TZELCommDriver::SetPollInterval(int Ms) {
    FPollInterval = Ms;
    // The reader compares against the interval on every slice of its sleep, so a change takes
    // effect within the current pause.
    if (FReader) FReader->FInterval = Ms;
}

void TZELCommDriver::PauseReading() {
    if (FReader) FReader->Paused = true;
}

void TZELCommDriver::ResumeReading() {
    // Ignored while closed; Open unpauses the reader itself.
    if (FReader && IsOpen()) FReader->Paused = false;
}

void TZELCommDriver::Purge() {
    if (IsOpen()) FLine.Purge();
}

// With IgnoreDsr set this is true even for a closed port, so Write tests IsOpen separately.
bool TZELCommDriver::IsReady() const { return (IsOpen() && FLine.Dsr()) || IgnoreDsr; }

// Answers Count or 0, not a part. An ESerialPort error goes to BugTrack and gives 0, also when it
// comes from Drain, after the line's Write has returned.
int TZELCommDriver::Write(const void* Buffer, int Count) {
    if (!IsOpen() || Count <= 0) return 0;
    if (FHardwareHandshake && !IsReady()) return 0;
    try {
        FLine.Write(std::string_view(static_cast<const char*>(Buffer), static_cast<size_t>(Count)));
        FLine.Drain();
    } catch (const ESerialPort& e) {
        TDM::BugTrack(e.what());
        return 0;
    }
    return Count;
}

int TZELCommDriver::Read(void* Buffer, int Count) {
    if (!IsOpen() || Count <= 0) return 0;
    for (;;) {
        const ssize_t n = ::read(FLine.Fd(), Buffer, static_cast<size_t>(Count));
        if (n < 0 && errno == EINTR) continue;
        // End of file and errors other than an interruption both count as "nothing waiting".
        return n > 0 ? static_cast<int>(n) : 0;
    }
}

// Makes one read of at most 32 bytes per cycle, so the default interval of 100 ms lets through no
// more than 320 bytes a second.
void TZELCommDriver::ReadStep() {
    try {
        if (!IsOpen()) return;
        const int n = Read(FReadBuffer, kReadSize);
        if (n > 0 && OnData) OnData(FReadBuffer, n);
    } catch (...) {
        // the next cycle reads again
    }
}

// Asks only the system; whether another owner of this program has claimed the port is answered by
// TPortUsage::CanUse.
bool TZELCommDriver::PortAvailable(const std::string& Port) {
    if (!TPortUsage::IsPresent(Port)) return false;
    const std::string path = PortDevicePath(Port);
    if (path.empty()) return false;
    TSerialPort probe;
    try {
        probe.Open(path, TSerialSettings{}, true);
    } catch (const ESerialPort&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- parallel

TZELLptDriver::TZELLptDriver(std::string Port, std::string Owner)
    : TZELPrintDriver(Port.empty() ? std::string("LPT1") : std::move(Port), std::move(Owner)) {}

TZELLptDriver::~TZELLptDriver() { Close(); }

bool TZELLptDriver::PortAvailable(const std::string& Port) {
    if (!TPortUsage::IsPresent(Port)) return false;
    const std::string path = PortDevicePath(Port);
    if (path.empty()) return false;
    // Opened as the driver opens it, without making or emptying anything.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    // The lock belongs to this one opening of the file, so a driver of this same program that
    // holds the port also makes the answer false. Closing fd drops the trial lock again.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

bool TZELLptDriver::Open() {
    if (IsOpen()) return true;
    const std::string path = PortDevicePath(PortName);
    if (path.empty()) throw EZelCommDriver("\"" + PortName + "\" is not a parallel port (" + OwnerName + ")");
    // O_TRUNC is left out on purpose: it would empty the file before the lock below shows whether
    // somebody else is printing into it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        TDM::BugTrack(OsError("Printer " + OwnerName + " cannot open " + path));
        return false;
    }
    // LOCK_NB answers at once instead of waiting for the other holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The message is built before the close, which could overwrite errno.
        TDM::BugTrack(OsError("Printer " + OwnerName + ": " + path + " is held by another program"));
        ::close(fd);
        return false;
    }
    // A file standing in for the port starts empty, once the port is ours; a device
    // cannot be truncated and needs not be.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        TDM::BugTrack(OsError("Printer " + OwnerName + " cannot empty " + path));
        ::close(fd);
        return false;
    }
    // Set last, so each failure above leaves the driver closed.
    Handle = fd;
    return true;
}

void TZELLptDriver::Close() {
    // Closing the descriptor also gives up the lock taken in Open.
    if (IsOpen()) ::close(Handle);
    Handle = 0;
}

int TZELLptDriver::Write(const void* Buffer, int Count) {
    if (!IsOpen() || Count <= 0) return 0;
    const int done = WriteFd(Handle, Buffer, Count);
    // A capture of what parallel printers were sent, only when someone made the file.
    const std::string log = TPosGlobals::EXEPath() + "print.log";
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        // Logs only the bytes the port took. A failure to write the log does not change the
        // result.
        WriteFd(fd, Buffer, done);
        ::close(fd);
    }
    return done;
}

// ---------------------------------------------------------------- file

TZELFileDriver::TZELFileDriver(std::string Path, std::string Owner)
    : TZELPrintDriver(Path.empty() ? std::string("Default.txt") : std::move(Path), std::move(Owner)) {}

TZELFileDriver::~TZELFileDriver() { Close(); }

bool TZELFileDriver::Open() {
    if (IsOpen()) return true;
    const int fd = ::open(LocalPath(PortName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    Handle = fd;
    return true;
}

void TZELFileDriver::Close() {
    if (IsOpen()) ::close(Handle);
    Handle = 0;
}

int TZELFileDriver::Write(const void* Buffer, int Count) {
    if (!IsOpen() || Count <= 0) return 0;
    const int done = WriteFd(Handle, Buffer, Count);
    // A parallel port reports a short write through its count; a file raises instead, so a return
    // from here means all bytes were written.
    if (done < Count) throw EZelCommDriver(OsError("Cannot write to " + PortName));
    return done;
}

// ---------------------------------------------------------------- cash drawer on I/O ports

namespace {
constexpr uint16_t kIndexPort = 0x2E, kDataPort = 0x2F;
constexpr int kStepMs = 10;

// Accepts one to six digits, a length std::stoi can convert without overflow. "4" gives 4 and
// "007" gives 7; empty or other text gives 0, which is itself a variant that Write handles.
int VariantOf(const std::string& Text) {
    if (Text.empty() || Text.size() > 6 || Text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(Text);
}
} // namespace

TZelPortDriver::TZelPortDriver(std::string Variant, std::string Owner)
    : TZELPrintDriver(std::move(Variant), std::move(Owner)) {
    // Reads PortName because Variant was already moved into the base.
    DrawerVariant = VariantOf(PortName);
    // The bits of register 0xF1 that SuperIoPulse flips: bit 0 for variant 1, bits 3 and 5 (0x28)
    // for variant 2. The other variants do not use the mask.
    GpioMask = DrawerVariant == 1 ? 0x01 : DrawerVariant == 2 ? 0x28 : 0;
}

TZelPortDriver::~TZelPortDriver() { Close(); }

bool TZelPortDriver::Open() {
    if (IsOpen()) return true;
    FPorts = MakeIoPorts();
    if (!FPorts->Open()) {
        // Dropped on failure, so FPorts is set exactly while the driver is open; the register
        // methods use it without a test.
        FPorts.reset();
        return false;
    }
    // Only a mark for IsOpen; there is no descriptor behind it.
    Handle = 1;
    return true;
}

void TZelPortDriver::Close() {
    if (FPorts) FPorts->Close();
    FPorts.reset();
    Handle = 0;
}

// The register number must go out before its value, as both registers and values pass through the
// same pair of ports. Each access pauses twice for 10 ms.
void TZelPortDriver::WriteRegister(uint8_t Register, uint8_t Value) {
    FPorts->Out(kIndexPort, Register);
    FPorts->Pause(kStepMs);
    FPorts->Out(kDataPort, Value);
    FPorts->Pause(kStepMs);
}

uint8_t TZelPortDriver::ReadRegister(uint8_t Register) {
    FPorts->Out(kIndexPort, Register);
    FPorts->Pause(kStepMs);
    const uint8_t v = FPorts->In(kDataPort);
    FPorts->Pause(kStepMs);
    return v;
}

// Blocks its caller: 14 register accesses of 20 ms and two enter steps of 20 ms add up to 320 ms
// of pauses. The order of the writes is part of the exchange with the hardware.
void TZelPortDriver::SuperIoPulse() {
    auto enter = [this] {
        for (int i = 0; i < 2; ++i) {
            FPorts->Out(kIndexPort, 0x87);
            FPorts->Pause(kStepMs);
        }
    };
    enter();
    WriteRegister(0x2A, 0xFC);
    WriteRegister(0x07, 0x07);
    ReadRegister(0xF0);
    ReadRegister(0xF1);
    WriteRegister(0xF1, 0xFF);
    ReadRegister(0xF1);
    WriteRegister(0xF0, 0xFC);
    const uint8_t v = ReadRegister(0xF1);
    // Flips the mask bits and the next line puts them back, so the pulse works whichever level
    // they had. With v = 0xCF and mask 0x28 it writes 0xE7, then 0xCF again 20 ms later.
    WriteRegister(0xF1, static_cast<uint8_t>(v ^ GpioMask));
    WriteRegister(0xF1, v);
    enter();
    WriteRegister(0x07, 0x07);
    WriteRegister(0x2A, 0x2E);
    WriteRegister(0xF0, 0xFF);
    // The register ends at this fixed value, not at the v read earlier.
    WriteRegister(0xF1, 0xCF);
    FPorts->Out(kIndexPort, 0xAA);
    FPorts->Out(kIndexPort, 0xAA);
}

int TZelPortDriver::Write(const void*, int Count) {
    if (!IsOpen()) return 0;
    switch (DrawerVariant) {
    case 0:
        // Bit 3 goes low for one step of 10 ms and high again (0xF7 between two 0xFF).
        for (uint8_t v : {uint8_t(0xFF), uint8_t(0xF7), uint8_t(0xFF)}) {
            FPorts->Out(0x40B9, v);
            FPorts->Pause(kStepMs);
        }
        break;
    case 1:
    case 2: SuperIoPulse(); break;
    case 4:
        FPorts->Out(0x48C, 0x0C);
        FPorts->Pause(250);
        FPorts->Out(0x48C, 0x00);
        break;
    default: break;
    }
    // Count is returned for any variant, also one that sends nothing, so the caller sees its data
    // as accepted.
    return Count;
}

// ---------------------------------------------------------------- CUPS queue

namespace {
// "host:port" of CUPS_SERVER, else the client library's defaults.
void CupsServer(std::string& Host, int& Port) {
    const char* env = std::getenv("CUPS_SERVER");
    // The client library keeps the server it first met for the URIs of its requests: it
    // names the one this driver connects to.
    if (env && *env) cupsSetServer(env);
    // An empty CUPS_SERVER counts as unset.
    std::string s = env && *env ? env : cupsServer();
    Port = ippPort();
    const auto colon = s.rfind(':');
    // Splits at the last colon only where a port can follow: "printhost:8631" gives "printhost"
    // and 8631. A socket path starting with "/" stays whole, and so does a bracketed IPv6 address
    // without a port, whose last colon has a "]" after it.
    if (!s.empty() && s[0] != '/' && colon != std::string::npos && s.find(']', colon) == std::string::npos) {
        Port = std::atoi(s.c_str() + colon + 1);
        s.resize(colon);
    }
    Host = s;
}
} // namespace

std::vector<std::string> TZelWindowsDriver::Queues(bool& Reached) {
    std::vector<std::string> out;
    std::string host;
    int port = 0;
    CupsServer(host, port);
    // Waits at most 5000 ms for the server.
    http_t* http = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    // Lets the caller tell an unreachable server from one that has no queues, as the list is empty
    // in both cases.
    Reached = http != nullptr;
    if (!http) return out;
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(http, &dests);
    // Instances are saved option sets of a queue already listed; skipping them names each queue
    // once.
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance) out.emplace_back(dests[i].name);
    cupsFreeDests(n, dests);
    httpClose(http);
    return out;
}

TZelWindowsDriver::TZelWindowsDriver(std::string Printer, std::string Owner)
    : TZELPrintDriver(std::move(Printer), std::move(Owner)) {}

TZelWindowsDriver::~TZelWindowsDriver() { Close(); }

bool TZelWindowsDriver::Open() {
    if (IsOpen()) return true;
    std::string host;
    int port = 0;
    CupsServer(host, port);
    FHttp = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    if (!FHttp) {
        TDM::BugTrack("Cannot reach the print server " + host + ": " + cupsLastErrorString());
        return false;
    }
    // The queue of that name, else the server's default.
    cups_dest_t* dest = cupsGetNamedDest(FHttp, PortName.c_str(), nullptr);
    if (!dest) dest = cupsGetNamedDest(FHttp, nullptr, nullptr);
    if (!dest) {
        TDM::BugTrack("No print queue " + PortName + " on " + host);
        httpClose(FHttp);
        FHttp = nullptr;
        return false;
    }
    // FQueue is the queue really used, which may be the default instead of PortName. The name is
    // copied before the destination that owns it is freed.
    FQueue = dest->name;
    cupsFreeDests(1, dest);
    FJob = cupsCreateJob(FHttp, FQueue.c_str(), ("POS " + OwnerName).c_str(), 0, nullptr);
    if (FJob <= 0 || cupsStartDocument(FHttp, FQueue.c_str(), FJob, "receipt", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        // Reported before the cancel, whose own request would replace the library's last error
        // text.
        TDM::BugTrack("Cannot start a job on " + FQueue + ": " + cupsLastErrorString());
        // Without this a job that has no document would stay behind on the queue.
        if (FJob > 0) cupsCancelJob2(FHttp, FQueue.c_str(), FJob, 0);
        httpClose(FHttp);
        FHttp = nullptr;
        FJob = 0;
        return false;
    }
    Chunks.clear();
    Handle = 1;
    return true;
}

void TZelWindowsDriver::Close() {
    if (FHttp) {
        // Finishing the document tells the server the data is complete, so it must come before the
        // connection is closed. Close has no result, so a failure goes to BugTrack.
        if (FJob > 0 && cupsFinishDocument(FHttp, FQueue.c_str()) != IPP_STATUS_OK)
            TDM::BugTrack("Print job on " + FQueue + " failed: " + cupsLastErrorString());
        httpClose(FHttp);
    }
    FHttp = nullptr;
    FJob = 0;
    Handle = 0;
}

int TZelWindowsDriver::Write(const void* Buffer, int Count) {
    if (!IsOpen() || Count <= 0) return 0;
    const auto* p = static_cast<const char*>(Buffer);
    int done = 0;
    while (done < Count) {
        // 600 bytes go out as 256, 256 and 88. A refused chunk raises and leaves the driver open,
        // with the chunks already sent listed in Chunks.
        const int n = std::min(kChunk, Count - done);
        if (cupsWriteRequestData(FHttp, p + done, static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE)
            throw EZelCommDriver("Cannot send to print queue " + FQueue + ": " + cupsLastErrorString());
        Chunks.push_back(n);
        done += n;
    }
    return Count;
}

// ---------------------------------------------------------------- network printer

TZelTcpDriver::TZelTcpDriver(std::string Name, std::string Owner) : TZELPrintDriver(std::move(Name), std::move(Owner)) {}

TZelTcpDriver::~TZelTcpDriver() { Close(); }

bool TZelTcpDriver::Open() {
    if (IsOpen()) return true;
    // Host must be set before Open; the name given to the constructor serves only as the claimed
    // port.
    std::string host = Host;
    std::string port = "9100";
    const auto colon = host.rfind(':');
    // Splits only when there is exactly one colon, so "printer:9101" gives port 9101, while a bare
    // IPv6 address with several colons stays whole and uses 9100.
    if (colon != std::string::npos && host.find(':') == colon) {
        port = host.substr(colon + 1);
        host.resize(colon);
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        // -1 also counts as closed, so Open can be tried again.
        Handle = -1;
        return false;
    }
    int fd = -1;
    // Tries the resolved addresses in order and stops at the first that connects; a socket that
    // failed to connect is closed before the next attempt.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        Handle = -1;
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    FSocket = fd;
    // Only a mark, as the descriptor is kept in FSocket.
    Handle = 1;
    return true;
}

void TZelTcpDriver::Close() {
    if (FSocket >= 0) ::close(FSocket);
    // Reset so that a second Close cannot close a descriptor number that has since been given to
    // something else.
    FSocket = -1;
    Handle = 0;
}

// May accept only part of the data; the caller sends the rest from the returned count on.
int TZelTcpDriver::Write(const void* Buffer, int Count) {
    if (!IsOpen() || Count <= 0) return 0;
    // A printer that takes nothing for a while answers 0, so its writer can give up or
    // stop instead of hanging in send().
    pollfd p {FSocket, POLLOUT, 0};
    const int r = ::poll(&p, 1, 100);
    if (r == 0) return 0;
    if (r < 0) throw EZelCommDriver(OsError("Cannot send to " + Host));
    if (p.revents & (POLLERR | POLLHUP)) {
        // poll leaves errno as it was: the socket's own error says what happened.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err == 0) err = EPIPE;
        errno = err;
        throw EZelCommDriver(OsError("Cannot send to " + Host));
    }
    // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that would end the
    // program. MSG_DONTWAIT is needed because the socket is a blocking one and poll promises only
    // some room, not room for Count bytes.
    const ssize_t n = ::send(FSocket, Buffer, static_cast<size_t>(Count), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (n < 0) throw EZelCommDriver(OsError("Cannot send to " + Host));
    return static_cast<int>(n);
}
