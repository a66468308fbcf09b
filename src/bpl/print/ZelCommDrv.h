#pragma once
// The port drivers of every device reached through a port (receipt, kitchen and slip
// printers, cash drawers, the scanner, the EFTPOS terminal, the scales, the rear display,
// the camera text port) and TPortUsage, the one registry of which owner holds which port,
// so that no two devices of the terminal open the same port.
//
// Drivers are made, opened, written and closed by one thread at a time; making and
// freeing them (the registry) happens on the main thread. A serial driver's reader never
// touches the port itself: it has the main thread run the read step, so OnData always
// runs on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Errors.h"
#include "platform/IoPorts.h"
#include "platform/SerialPort.h"

typedef struct _http_s http_t;

// The error of the port drivers and the registry.
class EZelCommDriver : public EPosError {
public:
    using EPosError::EPosError;
};

// Which owner holds which port ("COM3=Barcode Scanner"). Port names compare without
// regard to case, owner names exactly. "None" is never claimed. Process-wide.
class TPortUsage {
public:
    // True when the port is unclaimed or this owner's; false for an empty port name or
    // another owner's port, which with RaiseIfTaken raises the already-owned error.
    static bool CanUse(const std::string& Port, const std::string& Owner, bool RaiseIfTaken);
    // Adds the claim; nothing when this owner holds it; the already-owned error when
    // another owner does.
    static void Claim(const std::string& Port, const std::string& Owner);
    // Removes this owner's claim; the owned-by error when another owner holds it; for an
    // unclaimed port the did-not-own error only with RaiseIfNotOwned.
    static void Release(const std::string& Port, const std::string& Owner, bool RaiseIfNotOwned);
    static bool IsClaimed(const std::string& Port);
    // The port of the owner's first claim; empty when none.
    static std::string PortOf(const std::string& Owner);
    // True when a present device is that port: its whole name ("COM3" matches
    // "Communications Port (COM3)", never "COM10"), or an existing absolute path.
    static bool IsPresent(const std::string& Port);
    // Reads the present serial ports again (made once at start).
    static void LoadPresentDevices();
    // The claim lines, "port=owner", oldest first.
    static std::vector<std::string> Claims();
};

// The base of the drivers. Making one claims its port for the owner (unless the port
// name is empty or "None"); freeing it closes the device and releases the claim.
class TZELPrintDriver {
public:
    TZELPrintDriver(std::string PortName, std::string OwnerName);
    virtual ~TZELPrintDriver();
    TZELPrintDriver(const TZELPrintDriver&) = delete;
    TZELPrintDriver& operator=(const TZELPrintDriver&) = delete;

    // True when the device is open afterwards (an open driver answers true at once).
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // The number of bytes accepted (0 when the device took none just now).
    virtual int Write(const void* Buffer, int Count) = 0;
    virtual void PauseReading() {}
    virtual void ResumeReading() {}
    // Drops what is queued both ways (serial ports; nothing for the others).
    virtual void Purge() {}
    int WriteString(const std::string& Text);
    bool IsOpen() const { return Handle != 0 && Handle != -1; }

    const std::string OwnerName;
    const std::string PortName;
    int Handle = 0;   // 0 and -1: closed
};

class TZELCommThread;

// A serial port: "COMn" (any n from 1) or an absolute tty path. Settings are kept as
// the codes of the Windows device control block and applied on open and by each setter
// while open.
class TZELCommDriver : public TZELPrintDriver {
public:
    using TDataHandler = std::function<void(const uint8_t* Buffer, int Count)>;
    static constexpr int kBauds[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                     19200, 38400, 56000, 57600, 115200, 128000, 256000};
    static constexpr int kReadSize = 32;

    // Claims the port (default "COM2" when Port is empty); with WithReader the reader
    // thread is made, paused until Open.
    TZELCommDriver(std::string Port, bool WithReader, std::string Owner);
    ~TZELCommDriver() override;

    bool Open() override;
    void Close() override;
    // Nothing is written (0) while the hardware handshake is on and the line is not ready.
    int Write(const void* Buffer, int Count) override;
    void PauseReading() override;
    void ResumeReading() override;
    void Purge() override;
    // What waits now, up to Count bytes; 0 when closed or on an error.
    int Read(void* Buffer, int Count);
    // DSR on, else IgnoreDsr.
    bool IsReady() const;
    // A present port that can be held right now (it is let go again at once).
    static bool PortAvailable(const std::string& Port);

    // A rate outside the table leaves the previous one.
    void SetBaudRate(int Rate);
    int BaudRate() const;
    void SetDataBits(int Code);     // bits = Code + 5
    void SetStopBits(int Code);     // 0 one, 1 one and a half, 2 two
    void SetParity(int Code);       // 0 none, 1 odd, 2 even, 3 mark, 4 space
    void SetHardwareHandshake(bool On);
    void SetXonXoff(bool On);
    void SetPollInterval(int Ms);
    int DataBits() const { return FDataBits; }
    int StopBits() const { return FStopBits; }
    int Parity() const { return FParity; }
    bool HardwareHandshake() const { return FHardwareHandshake; }
    bool XonXoff() const { return FXonXoff; }
    int PollInterval() const { return FPollInterval; }
    const std::string& DevicePath() const { return FDevicePath; }
    const TSerialPort& Line() const { return FLine; }

    // Called on the main thread with 1 to 32 bytes read.
    TDataHandler OnData;
    std::string HandlerOwner;
    bool IgnoreDsr = false;
    const bool WithReader;

private:
    friend class TZELCommThread;
    TSerialSettings Settings() const;
    void Reapply();
    void ReadStep();
    TSerialPort FLine;
    std::string FDevicePath;
    int FBaudIndex = 6;   // 9600
    int FDataBits = 3;
    int FStopBits = 0;
    int FParity = 0;
    bool FHardwareHandshake = false;
    bool FXonXoff = false;
    int FPollInterval = 100;
    uint8_t FReadBuffer[kReadSize] = {};
    std::unique_ptr<TZELCommThread> FReader;
};

// A parallel port: "LPTn" (default "LPT1") or an absolute path. What it sends is also
// appended to "print.log" in the terminal folder when that file exists.
class TZELLptDriver : public TZELPrintDriver {
public:
    TZELLptDriver(std::string Port, std::string Owner);
    ~TZELLptDriver() override;
    // True when the port is present and nobody holds it open for printing now.
    static bool PortAvailable(const std::string& Port);
    bool Open() override;
    void Close() override;
    int Write(const void* Buffer, int Count) override;
};

// A file, made afresh on open (default "Default.txt" in the terminal folder). A failed
// write raises.
class TZELFileDriver : public TZELPrintDriver {
public:
    TZELFileDriver(std::string Path, std::string Owner);
    ~TZELFileDriver() override;
    bool Open() override;
    void Close() override;
    int Write(const void* Buffer, int Count) override;
};

// A cash drawer fired through I/O ports; the port name is the drawer variant (0 "PT-6000",
// 1 "PT-6212", 2 "DesirePos", 3 reserved, 4 "Nexa1651"). Writing ignores the data.
class TZelPortDriver : public TZELPrintDriver {
public:
    TZelPortDriver(std::string Variant, std::string Owner);
    ~TZelPortDriver() override;
    bool Open() override;
    void Close() override;
    int Write(const void* Buffer, int Count) override;
    int DrawerVariant = 0;
    uint8_t GpioMask = 0;

private:
    void WriteRegister(uint8_t Register, uint8_t Value);
    uint8_t ReadRegister(uint8_t Register);
    void SuperIoPulse();
    std::unique_ptr<TIoPorts> FPorts;
};

// A printer queue of the CUPS server, printed raw: each open is one job, the bytes go
// in chunks of at most 256. The server is CUPS_SERVER ("host:port") or the default.
class TZelWindowsDriver : public TZELPrintDriver {
public:
    static constexpr int kChunk = 256;
    TZelWindowsDriver(std::string Printer, std::string Owner);
    ~TZelWindowsDriver() override;
    // The queue names of the print server; Reached false when there is no server.
    static std::vector<std::string> Queues(bool& Reached);
    bool Open() override;
    void Close() override;
    int Write(const void* Buffer, int Count) override;
    // The sizes of the chunks sent since the job began.
    std::vector<int> Chunks;

private:
    http_t* FHttp = nullptr;
    std::string FQueue;
    int FJob = 0;
};

// A network printer: Host is "host" or "host:port" (9100 when no port is given).
class TZelTcpDriver : public TZELPrintDriver {
public:
    TZelTcpDriver(std::string Name, std::string Owner);
    ~TZelTcpDriver() override;
    bool Open() override;
    void Close() override;
    // What the printer takes within a short wait (0 when it takes nothing); a failed
    // send raises.
    int Write(const void* Buffer, int Count) override;
    std::string Host;

private:
    int FSocket = -1;
};
