#pragma once
// A serial line on a tty device through termios: raw 8N1 at a chosen baud rate,
// non-blocking reads with a poll() time-out. The barcode scanner reads through it;
// the device drivers build on it.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/Errors.h"

class ESerialPort : public EPosError {
public:
    using EPosError::EPosError;
};

class TSerialPort {
public:
    TSerialPort() = default;
    ~TSerialPort();
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // Opens the device raw, 8 data bits, no parity, one stop bit, no flow control.
    // Raises ESerialPort when the device cannot be opened or the rate is not a
    // standard one (50 .. 4000000).
    void Open(const std::string& path, int baud);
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
    int FFd = -1;
    bool FLineDown = false;
    std::string FPath;
};
