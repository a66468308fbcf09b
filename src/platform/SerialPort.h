#pragma once
// A serial line on a tty device through termios: raw, at a chosen baud rate, data
// bits, parity, stop bits and flow control, non-blocking reads with a poll() time-out.
// The barcode scanner reads through it; the device drivers build on it.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/Errors.h"

class ESerialPort : public EPosError {
public:
    using EPosError::EPosError;
};

// The line settings, in the codes the device drivers keep.
struct TSerialSettings {
    int Baud = 9600;
    int DataBits = 8;       // 5 .. 8
    int Parity = 0;         // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int StopBits = 0;       // 0 one, 1 one and a half (sent as two), 2 two
    bool Rtscts = false;    // hardware handshake
    bool XonXoff = false;   // software flow control both ways
};

class TSerialPort {
public:
    // Reads the modem lines (TIOCM_* bits) of an open port; false when the port has none
    // (a pseudo-terminal). Tests set it to play a device's DSR line; empty: TIOCMGET.
    static std::function<bool(int fd, int& bits)> ModemLinesHook;

    TSerialPort() = default;
    ~TSerialPort();
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // Opens the device raw, 8 data bits, no parity, one stop bit, no flow control.
    // Raises ESerialPort when the device cannot be opened or the rate is not a
    // standard one (50 .. 4000000).
    void Open(const std::string& path, int baud);
    // Opens with the given settings; Exclusive keeps other processes off the line
    // (TIOCEXCL) while it is open.
    void Open(const std::string& path, const TSerialSettings& settings, bool Exclusive);
    // Applies new settings to the open line at once.
    void Apply(const TSerialSettings& settings);
    const TSerialSettings& Settings() const { return FSettings; }
    // Drops what waits in both directions.
    void Purge();
    // Waits until everything written has gone out, at most TimeoutMs.
    void Drain(int TimeoutMs = 2000);
    // The DSR line; a port without modem lines counts as ready.
    bool Dsr() const;
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }        // for an event loop's read notifier
    const std::string& Path() const { return FPath; }

    // What is waiting now, without blocking (empty when nothing is).
    std::string ReadAvailable();
    // The other end hung up (a read saw end of file or EIO); reads stay empty.
    bool LineDown() const { return FLineDown; }
    // Waits up to timeoutMs for bytes, then returns what is waiting (may be empty).
    std::string Read(int timeoutMs);
    // Writes all bytes (waiting for the line as needed); raises ESerialPort on failure.
    void Write(std::string_view bytes);

    static bool IsStandardBaud(int baud);

private:
    void Configure(int fd, const TSerialSettings& settings, const std::string& path);
    int FFd = -1;
    TSerialSettings FSettings;
    bool FLineDown = false;
    std::string FPath;
};
