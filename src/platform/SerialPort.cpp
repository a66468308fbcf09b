#include "platform/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

std::string Why(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

TSerialPort::~TSerialPort() { Close(); }

bool TSerialPort::IsStandardBaud(int baud) {
    speed_t s;
    return FindSpeed(baud, s);
}

void TSerialPort::Open(const std::string& path, int baud) {
    Close();
    speed_t speed;
    if (!FindSpeed(baud, speed)) throw ESerialPort("Unsupported baud rate " + std::to_string(baud) + " for " + path);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw ESerialPort(Why("Cannot open serial port", path));
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) {
        const std::string msg = Why("Not a serial port", path);
        ::close(fd);
        throw ESerialPort(msg);
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;   // with O_NONBLOCK: EAGAIN when empty, 0 only at hang-up
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const std::string msg = Why("Cannot set up serial port", path);
        ::close(fd);
        throw ESerialPort(msg);
    }
    ::tcflush(fd, TCIFLUSH);
    FFd = fd;
    FLineDown = false;
    FPath = path;
}

void TSerialPort::Close() {
    if (FFd >= 0) ::close(FFd);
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
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) throw ESerialPort(Why("Cannot wait on serial port", FPath));
    if (r == 0) return {};
    return ReadAvailable();
}

void TSerialPort::Write(std::string_view bytes) {
    if (FFd < 0) throw ESerialPort("Serial port is not open");
    while (!bytes.empty()) {
        const ssize_t n = ::write(FFd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p {FFd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0) throw ESerialPort("Serial port write timed out: " + FPath);
            continue;
        }
        throw ESerialPort(Why("Cannot write to serial port", FPath));
    }
}
