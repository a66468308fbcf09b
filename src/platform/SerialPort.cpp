/*
 * Drives a serial line through a non-blocking descriptor and termios. Open configures the
 * descriptor before storing it, so the object holds either a working port or none, and Apply
 * changes the settings of an open one. Reads collect whatever has arrived and note a lost line in
 * FLineDown, while writes wait for room in the queue. Set-up and write failures are thrown as
 * ESerialPort; Purge, Drain, Dsr and ReadAvailable simply do nothing or return a default on a
 * closed port.
 */
#include "platform/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct TBaud { int Rate; speed_t Speed; };

constexpr TBaud kBauds[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool FindSpeed(int baud, speed_t& out) {
    for (const TBaud& b : kBauds) {
        if (b.Rate == baud) { out = b.Speed; return true; }
    }
    return false;
}

// Reads errno, so it must be called before any other system call can change it.
std::string Why(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

TSerialPort::~TSerialPort() { Close(); }

bool TSerialPort::IsStandardBaud(int baud) {
    speed_t s;
    return FindSpeed(baud, s);
}

// When set, it replaces the modem line query in Dsr: it gets the descriptor, fills in the line
// bits and returns whether they are known.
std::function<bool(int, int&)> TSerialPort::ModemLinesHook;

void TSerialPort::Open(const std::string& path, int baud) {
    TSerialSettings settings;
    settings.Baud = baud;
    Open(path, settings, false);
}

void TSerialPort::Configure(int fd, const TSerialSettings& st, const std::string& path) {
    speed_t speed;
    // All values are checked before the device is touched, so a refused setting leaves the line as
    // it was.
    if (!FindSpeed(st.Baud, speed)) throw ESerialPort("Unsupported baud rate " + std::to_string(st.Baud) + " for " + path);
    if (st.DataBits < 5 || st.DataBits > 8) throw ESerialPort("Unsupported data bits " + std::to_string(st.DataBits) + " for " + path);
    if (st.Parity < 0 || st.Parity > 4) throw ESerialPort("Unsupported parity " + std::to_string(st.Parity) + " for " + path);
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) throw ESerialPort(Why("Not a serial port", path));
    ::cfmakeraw(&tio);
    // Clears every bit set below, so nothing of the port's earlier configuration survives.
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR | CSTOPB | CSIZE | CRTSCTS);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // DataBits 5 to 8 index the table: 8 picks entry 3, CS8. CLOCAL ignores the carrier line and
    // CREAD turns the receiver on.
    tio.c_cflag |= kSizes[st.DataBits - 5] | CLOCAL | CREAD;
    // 1 is odd, 2 even, 3 mark and 4 space; CMSPAR makes the parity bit constant, and PARODD then
    // selects mark.
    switch (st.Parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (st.StopBits != 0) tio.c_cflag |= CSTOPB;   // termios has no 1.5: two
    if (st.Rtscts) tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (st.XonXoff) tio.c_iflag |= IXON | IXOFF;
    // The start and stop characters matter only when XonXoff has set IXON and IXOFF.
    tio.c_cc[VSTART] = 17;
    tio.c_cc[VSTOP] = 19;
    tio.c_cc[VMIN] = 1;   // with O_NONBLOCK: EAGAIN when empty, 0 only at hang-up
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) throw ESerialPort(Why("Cannot set up serial port", path));
}

void TSerialPort::Open(const std::string& path, const TSerialSettings& settings, bool Exclusive) {
    // The earlier port is closed first, so a failed Open leaves the object closed.
    Close();
    if (!TSerialPort::IsStandardBaud(settings.Baud))
        throw ESerialPort("Unsupported baud rate " + std::to_string(settings.Baud) + " for " + path);
    // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the port from becoming
    // the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw ESerialPort(Why("Cannot open serial port", path));
    try {
        Configure(fd, settings, path);
        if (Exclusive && ::ioctl(fd, TIOCEXCL) != 0) throw ESerialPort(Why("Cannot hold serial port", path));
    } catch (...) {
        ::close(fd);
        // FFd is not set yet, so Close would not free this descriptor. The message was built
        // before close could alter errno.
        throw;
    }
    ::tcflush(fd, TCIFLUSH);
    // Input that arrived before the set-up was flushed above, as it may have been received at the
    // wrong speed.
    FFd = fd;
    FLineDown = false;
    FPath = path;
    FSettings = settings;
}

void TSerialPort::Apply(const TSerialSettings& settings) {
    if (FFd < 0) throw ESerialPort("Serial port is not open");
    Configure(FFd, settings, FPath);
    // Reached only when Configure did not throw, so FSettings keeps the last settings that were
    // accepted.
    FSettings = settings;
}

void TSerialPort::Purge() {
    if (FFd >= 0) ::tcflush(FFd, TCIOFLUSH);
}

void TSerialPort::Drain(int TimeoutMs) {
    // tcdrain has no time-out: a device that stopped reading would hold us for ever.
    for (int waited = 0; FFd >= 0 && waited < TimeoutMs; waited += 2) {
        int queued = 0;
        if (::ioctl(FFd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        ::usleep(2000);
    }
}

bool TSerialPort::Dsr() const {
    if (FFd < 0) return false;
    int bits = 0;
    const bool known = ModemLinesHook ? ModemLinesHook(FFd, bits) : ::ioctl(FFd, TIOCMGET, &bits) == 0;
    // A device that cannot report its lines, such as a pseudo-terminal, counts as ready; a closed
    // port does not.
    return !known || (bits & TIOCM_DSR) != 0;
}

void TSerialPort::Close() {
    if (FFd >= 0) {
        ::ioctl(FFd, TIOCNXCL);
        ::close(FFd);
    }
    FFd = -1;
}

std::string TSerialPort::ReadAvailable() {
    std::string out;
    if (FFd < 0) return out;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(FFd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN: nothing more now; 0 or EIO: the other end went away (a pty master
        // closing), which reads as "nothing" until the port is closed.
        if (n == 0 || errno != EAGAIN) FLineDown = true;
        break;
    }
    return out;
}

std::string TSerialPort::Read(int timeoutMs) {
    if (FFd < 0) throw ESerialPort("Serial port is not open");
    pollfd p {FFd, POLLIN, 0};
    int r;
    do {
        // An interrupted wait starts again with the full time-out, and a negative one waits
        // without limit.
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) throw ESerialPort(Why("Cannot wait on serial port", FPath));
    if (r == 0) return {};
    // A hang-up also wakes poll, so an empty result can mean a time-out or a lost line; FLineDown
    // is set for the latter.
    return ReadAvailable();
}

void TSerialPort::Write(std::string_view bytes) {
    if (FFd < 0) throw ESerialPort("Serial port is not open");
    while (!bytes.empty()) {
        const ssize_t n = ::write(FFd, bytes.data(), bytes.size());
        if (n > 0) {
            // The driver may take only part of the data; the rest goes out in the next round.
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p {FFd, POLLOUT, 0};
            // The 2 seconds apply to each wait for room, not to the whole write. When this throws,
            // earlier bytes may already have been sent.
            if (::poll(&p, 1, 2000) <= 0) throw ESerialPort("Serial port write timed out: " + FPath);
            continue;
        }
        throw ESerialPort(Why("Cannot write to serial port", FPath));
    }
}
