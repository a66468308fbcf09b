/*
 * Runs TSerialPort against a pseudo-terminal, so no serial hardware is needed. TPty owns both
 * ends: the port opens the slave by name while the test sends and receives on the master. The
 * tests cover raw transfer both ways, refused devices and rates, and a device that disappears,
 * where a silent line must be told apart from a dead one.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/SerialPort.h"

namespace {

// A pseudo-terminal pair: the port opens the slave, the test plays the device on the master.
struct TPty {
    int master = -1;
    // Held open although only the port uses the slave side, so the master sees no hang-up when the
    // port closes.
    int slave = -1;
    char name[128] = {};
    TPty() {
        // A failed openpty leaves both at -1: the tests check master before going on, and the
        // destructor skips them.
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) master = slave = -1;
    }
    ~TPty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void Send(const std::string& s) const { ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

// A read may return only part of the data, so this collects up to 50 reads. If too little comes,
// the short result fails the caller's comparison.
std::string ReadUntil(TSerialPort& port, size_t count) {
    std::string got;
    for (int i = 0; i < 50 && got.size() < count; ++i) got += port.Read(100);
    return got;
}

TEST(SerialPort, ReadsAndWritesRawBytesThroughPty) {
    TPty pty;
    ASSERT_GE(pty.master, 0);
    TSerialPort port;
    port.Open(pty.name, 9600);
    ASSERT_TRUE(port.IsOpen());

    termios tio {};
    ASSERT_EQ(tcgetattr(port.Fd(), &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_lflag & ICANON, 0U);   // raw: no line editing

    EXPECT_EQ(port.ReadAvailable(), "");
    EXPECT_EQ(port.Read(20), "");          // time-out, nothing there

    // Raw bytes arrive unchanged: CR not turned into LF, high bytes and NUL kept.
    const std::string barcode("9300675\r\x00\xE9\x7F", 11);
    pty.Send(barcode);
    EXPECT_EQ(ReadUntil(port, barcode.size()), barcode);

    port.Write("ACK\r");
    char buf[16] = {};
    std::string back;
    for (int i = 0; i < 50 && back.size() < 4; ++i) {
        pollfd p {pty.master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(pty.master, buf, sizeof buf);
        if (n > 0) back.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(back, "ACK\r");

    port.Close();
    EXPECT_FALSE(port.IsOpen());
    // A closed port throws, while a time-out on an open one returns an empty string.
    EXPECT_THROW(port.Read(10), ESerialPort);
}

TEST(SerialPort, RefusesBadDevicesAndRates) {
    TPty pty;
    ASSERT_GE(pty.master, 0);
    TSerialPort port;
    // The device is good here, so the rate alone causes the refusal.
    EXPECT_THROW(port.Open(pty.name, 9601), ESerialPort);
    EXPECT_THROW(port.Open("/nonexistent/ttyS9", 9600), ESerialPort);
    EXPECT_THROW(port.Open("/dev/null", 9600), ESerialPort);   // not a terminal
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(TSerialPort::IsStandardBaud(115200));
    EXPECT_FALSE(TSerialPort::IsStandardBaud(0));
}

TEST(SerialPort, NoticesTheDeviceGoingAway) {
    TPty pty;
    ASSERT_GE(pty.master, 0);
    TSerialPort port;
    port.Open(pty.name, 19200);
    pty.Send("AB");
    EXPECT_EQ(ReadUntil(port, 2), "AB");
    EXPECT_FALSE(port.LineDown());
    close(pty.master);
    // Marks the master as closed, or the destructor would close that descriptor number a second
    // time.
    pty.master = -1;
    // The read comes back empty, just as after a time-out; LineDown is what tells the two apart.
    EXPECT_EQ(port.Read(100), "");
    EXPECT_TRUE(port.LineDown());
}

} // namespace
