// The port registry, the serial driver over a pseudo-terminal, the drawer sequences on a
// recording I/O port, and the markup translation with the ESC/POS code set.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bpl/print/ZelCommDrv.h"
#include "bpl/print/ZelMarkup.h"
#include "common/MainThread.h"
#include "platform/PortNames.h"
#include "TestValues.h"

namespace {

// ---------------------------------------------------------------- the registry

TEST(PortUsage, ClaimsReleasesAndTheirMessages) {
    // The rows run in order against one process-wide registry, so each answer depends on the
    // claims earlier rows left behind. Moving a row changes what it should expect: "COM71" is
    // claimed at the last-but-one release and free after it.
    struct TStep {
        std::string op, port, owner;
        std::string error;   // empty: no error
        bool answer = true;  // CanUse / IsClaimed
    } steps[] = {
        {"claim", "None", "Scales", ""},
        {"claim", "None", "Camera", ""},
        {"claimed", "None", "", "", false},
        {"claim", "COM71", "Barcode Scanner", ""},
        {"claim", "com71", "Barcode Scanner", ""},   // the same owner again; case ignored
        {"claim", "COM71", "Scales", "\"COM71\" already owned by \"Barcode Scanner\" when \"Scales\" tried to connect."},
        {"canuse", "COM71", "Scales", "", false},
        {"canuse!", "COM71", "Scales", "\"COM71\" already owned by \"Barcode Scanner\" when \"Scales\" tried to connect."},
        {"canuse", "COM71", "Barcode Scanner", "", true},
        {"canuse", "COM72", "Scales", "", true},
        {"canuse", "", "Scales", "", false},
        {"release", "COM71", "Scales", "Scales tried to free COM71 which is owned by Barcode Scanner"},
        {"release!", "COM72", "Scales", "Scales tried to free COM72 which it did not own."},
        {"release", "COM72", "Scales", ""},
        {"claimed", "COM71", "", "", true},
        {"claimed", "COM7", "", "", false},
        {"release", "COM71", "Barcode Scanner", ""},
        {"claimed", "COM71", "", "", false},
    };
    for (const auto& s : steps) {
        // The trace names the row, since a failed check inside the loop would otherwise show the
        // same source position for all of them.
        SCOPED_TRACE(s.op + " " + s.port + " " + s.owner);
        std::string error;
        // Claim and release rows set no answer. They pass the later comparison because this
        // default and the one in TStep are both true.
        bool answer = true;
        try {
            // The ops ending in "!" pass true as the last argument. With true, a port held by
            // someone else makes CanUse throw instead of answering false, and releasing an
            // unclaimed port throws instead of passing quietly. Releasing a port held by another
            // owner throws even with false.
            if (s.op == "claim") TPortUsage::Claim(s.port, s.owner);
            else if (s.op == "canuse") answer = TPortUsage::CanUse(s.port, s.owner, false);
            else if (s.op == "canuse!") answer = TPortUsage::CanUse(s.port, s.owner, true);
            else if (s.op == "release") TPortUsage::Release(s.port, s.owner, false);
            else if (s.op == "release!") TPortUsage::Release(s.port, s.owner, true);
            else if (s.op == "claimed") answer = TPortUsage::IsClaimed(s.port);
        } catch (const EZelCommDriver& e) {
            error = e.what();
        }
        // The text stays empty when nothing was thrown, so this one comparison catches a missing
        // exception, an unexpected one and a wrong message.
        EXPECT_EQ(error, s.error);
        // A throw leaves the assignment to answer undone, so the value means nothing on rows that
        // expect an error.
        if (s.error.empty()) {
            EXPECT_EQ(answer, s.answer);
        }
    }
    // "None" was claimed by two owners and never released, yet it must leave no entry. A leftover
    // claim would also reach the tests that run later in this process.
    EXPECT_TRUE(TPortUsage::Claims().empty());
}

TEST(PortUsage, PortOfAndWholeNamePresence) {
    TPortUsage::Claim("COM81", "Rear Display");
    TPortUsage::Claim("COM82", "Scales");
    // The lookup goes from owner to port, and an owner without a claim gets an empty string.
    EXPECT_EQ(TPortUsage::PortOf("Scales"), "COM82");
    EXPECT_EQ(TPortUsage::PortOf("Camera"), "");
    TPortUsage::Release("COM81", "Rear Display", true);
    TPortUsage::Release("COM82", "Scales", true);

    // A present COM10 never makes COM1 present; paths are present when they exist.
    bool com10 = false, com1 = false;
    for (const auto& n : PresentSerialPorts()) {
        com10 = com10 || n == "Communications Port (COM10)";
        com1 = com1 || n == "Communications Port (COM1)";
    }
    // A prefix match can be told from a whole-name match only on a machine that has COM10 but
    // lacks COM1, so elsewhere this check is skipped.
    if (com10 && !com1) {
        EXPECT_FALSE(TPortUsage::IsPresent("COM1"));
    }
    EXPECT_FALSE(TPortUsage::IsPresent("COM99999"));
    EXPECT_TRUE(TPortUsage::IsPresent("/dev/null"));
    EXPECT_FALSE(TPortUsage::IsPresent("/nonexistent/tty"));
}

// Port numbers count from one and device numbers from zero: COM10 gives 10 - 1 = 9, hence
// /dev/ttyS9, and LPT3 gives /dev/lp2. COM0 has no device below it and yields an empty path, as do
// a missing number and a trailing space. A name that is already a path comes back unchanged.
TEST(PortNames, EveryLengthOfNumberAndNothingElse) {
    struct TCase {
        std::string port, path;
    } cases[] = {{"COM1", "/dev/ttyS0"}, {"COM10", "/dev/ttyS9"}, {"com12", "/dev/ttyS11"}, {"LPT1", "/dev/lp0"},
                 {"LPT3", "/dev/lp2"},   {"COM0", ""},           {"COMX", ""},            {"COM", ""},
                 {"", ""},               {"/tmp/x", "/tmp/x"},   {"COM1 ", ""},           {"PRN", ""}};
    for (const auto& c : cases) EXPECT_EQ(PortDevicePath(c.port), c.path) << c.port;
}

TEST(CommDriver, PortsThatAreNotPortsAreRefusedByName) {
    for (const std::string port : {"COM0", "COMX", "LPT"}) {
        // The constructor stands outside the try, so making a driver on a bad name must succeed
        // and the refusal must come from Open.
        TZELCommDriver d(port, false, "Scales");
        try {
            d.Open();
            ADD_FAILURE() << port << " opened";
        } catch (const EZelCommDriver& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + port + "\""), std::string::npos) << e.what();
        }
    }
    // Each driver is destroyed at the end of its pass, so a failed open followed by destruction
    // must leave no claim behind.
    EXPECT_TRUE(TPortUsage::Claims().empty());
}

// ---------------------------------------------------------------- serial over a pty

struct TPty {
    // A descriptor of -1 means there is none. If openpty fails, master stays -1, which is what the
    // tests assert on before they use the name.
    int master = -1, slave = -1;
    char name[128] = {};
    TPty() {
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) master = slave = -1;
        // The test keeps no slave descriptor: the driver is the one that opens it.
        if (slave >= 0) ::close(slave);
        slave = -1;
    }
    ~TPty() {
        if (master >= 0) ::close(master);
    }
    // ASSERT_EQ returns from Send alone, so after a short write the calling test carries on and
    // fails there as well.
    void Send(const std::string& s) const { ASSERT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Waits until count bytes have come or ms has passed. The result can be shorter after a
    // timeout, or longer because one read takes whatever is waiting, so callers compare the whole
    // string.
    std::string Receive(size_t count, int ms = 2000) const {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buf[4096];
        while (got.size() < count && std::chrono::steady_clock::now() < until) {
            pollfd p {master, POLLIN, 0};
            // The short poll lets the loop look at the deadline about every 50 ms even when
            // nothing arrives.
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
};

// Reads the settings through the driver's own descriptor, so the driver must be open. If tcgetattr
// fails, the zeroed structure is returned.
termios Attr(const TZELCommDriver& d) {
    termios t {};
    tcgetattr(d.Line().Fd(), &t);
    return t;
}

TEST(CommDriver, SettingsOnOpenAndBySetters) {
    TPty pty;
    ASSERT_GE(pty.master, 0);
    TZELCommDriver d(pty.name, false, "EFTPOS Connection");
    // Kept as the driver's codes while closed (this sandbox's pseudo-terminals refuse
    // some sizes and parities, so the line itself is checked at 8 bits, no parity).
    d.SetDataBits(2);
    d.SetParity(3);
    EXPECT_EQ(d.DataBits(), 2);
    EXPECT_EQ(d.Parity(), 3);
    // These are the driver's codes, not bit counts: data bits 3 is seen below as CS8, and stop
    // bits 1 as CSTOPB. They are set before Open, which must then apply them to the line.
    d.SetDataBits(3);
    d.SetParity(0);
    d.SetBaudRate(19200);
    d.SetStopBits(1);     // one and a half: two
    d.SetXonXoff(true);
    ASSERT_TRUE(d.Open());
    EXPECT_TRUE(d.Open());   // open already
    termios t = Attr(d);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);

    d.SetBaudRate(12345);   // not in the table: the rate stays
    EXPECT_EQ(d.BaudRate(), 19200);
    // cfgetospeed needs an address and Attr returns a temporary, so t is refreshed inside the
    // call. Without the assignment the check would read the settings from before the setter.
    EXPECT_EQ(cfgetospeed(&(t = Attr(d))), static_cast<speed_t>(B19200));
    d.SetBaudRate(115200);  // applied at once
    EXPECT_EQ(cfgetospeed(&(t = Attr(d))), static_cast<speed_t>(B115200));
    // Both setters act on the open line, and each must change its own flags: hardware handshake
    // turns CRTSCTS on, and clearing XON/XOFF removes IXON and IXOFF together.
    d.SetHardwareHandshake(true);
    d.SetXonXoff(false);
    t = Attr(d);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    d.Close();
    EXPECT_FALSE(d.IsOpen());
}

TEST(CommDriver, ReaderDeliversOnTheMainThreadAtMost32BytesAtATime) {
    TPty pty;
    ASSERT_GE(pty.master, 0);
    std::string got;
    std::vector<int> sizes;
    // Once set, the flag stays set, so a single delivery on another thread is still seen at the
    // end.
    bool offMain = false;
    const auto mainId = std::this_thread::get_id();
    {
        TZELCommDriver d(pty.name, true, "Scales");
        d.SetPollInterval(10);
        // The callback holds references to locals declared outside the inner block, so they
        // outlive the driver that calls it.
        d.OnData = [&](const uint8_t* b, int n) {
            offMain = offMain || std::this_thread::get_id() != mainId;
            sizes.push_back(n);
            got.append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
        };
        ASSERT_TRUE(d.Open());
        std::string sent;
        for (int i = 0; i < 100; ++i) sent += static_cast<char>('A' + i % 26);
        pty.Send(sent);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Deliveries happen inside Pump, so this thread has to keep pumping or got would never
        // grow. That also lets got be read here without a lock. The deadline keeps lost data from
        // hanging the test.
        while (got.size() < sent.size() && std::chrono::steady_clock::now() < until) {
            MainThread::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(got, sent);
        // Paused: nothing is read.
        d.PauseReading();
        // Runs any read step queued before the pause, so that it cannot pick up the bytes sent
        // next.
        MainThread::Pump();
        pty.Send("late");
        // About 100 ms of pumping gives a reader that ignored the pause time to deliver "late".
        for (int i = 0; i < 20; ++i) {
            MainThread::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(got, sent);
    }   // freed with its reader: a queued read step finds no driver
    MainThread::Pump();
    EXPECT_FALSE(offMain);
    for (int n : sizes) EXPECT_TRUE(n >= 1 && n <= 32) << n;
    // 100 bytes in pieces of at most 32 need at least four deliveries, for example 32 + 32 + 32 +
    // 4.
    EXPECT_GE(sizes.size(), 4u);
    // Destroying the driver must have given its port back.
    EXPECT_FALSE(TPortUsage::IsClaimed(pty.name));
}

TEST(CommDriver, DsrOffWritesNothingWithHandshakeUnlessIgnored) {
    TPty pty;
    ASSERT_GE(pty.master, 0);
    bool dsr = false;
    // The hook stands in for the line's modem signals, so the test can switch DSR through the
    // local variable while the port stays open.
    TSerialPort::ModemLinesHook = [&](int, int& bits) {
        bits = dsr ? TIOCM_DSR : 0;
        return true;
    };
    TZELCommDriver d(pty.name, false, "Stub Printer");
    ASSERT_TRUE(d.Open());
    d.SetHardwareHandshake(true);
    EXPECT_FALSE(d.IsReady());
    // Zero is the count written; the refusal is neither an exception nor a partial write.
    EXPECT_EQ(d.WriteString("abc"), 0);
    d.IgnoreDsr = true;
    EXPECT_TRUE(d.IsReady());
    EXPECT_EQ(d.WriteString("abc"), 3);
    EXPECT_EQ(pty.Receive(3), "abc");
    d.IgnoreDsr = false;
    dsr = true;
    EXPECT_EQ(d.WriteString("de"), 2);
    // Bytes let through by the refused write would still turn up in one of the two reads, making
    // the first longer than "abc" or putting something before "de".
    EXPECT_EQ(pty.Receive(2), "de");
    // The hook is static and refers to a local of this test, so it must be cleared before that
    // local goes.
    TSerialPort::ModemLinesHook = nullptr;
}

TEST(CommDriver, APortAnotherOwnerHoldsIsNotMadeAndNotReleased) {
    TPortUsage::Claim("COM91", "Scales");
    // The claim is taken in the constructor, which is why it throws before any Open. No destructor
    // runs for an object whose constructor threw, and the first owner's claim must survive the
    // attempt.
    EXPECT_THROW(TZELCommDriver("COM91", true, "Camera"), EZelCommDriver);
    EXPECT_EQ(TPortUsage::PortOf("Scales"), "COM91");
    TPortUsage::Release("COM91", "Scales", true);
    { TZELCommDriver none("None", false, "Camera"), again("None", false, "Scales"); }
    // Two drivers on "None" existed side by side under different owners, and neither left an
    // entry.
    EXPECT_TRUE(TPortUsage::Claims().empty());
}

// ---------------------------------------------------------------- drawers

struct TRecordingPorts : TIoPorts {
    // Points at the test's own list, so whatever objects the factory makes, their calls end up in
    // one sequence.
    std::vector<std::string>* log;
    explicit TRecordingPorts(std::vector<std::string>* l) : log(l) {}
    bool Open() override { return true; }
    void Close() override {}
    uint8_t In(uint16_t p) override {
        // The log entry always carries 0 rather than the value returned, so a read of 2F is listed
        // as "in 2F 00".
        log->push_back(Hex("in", p, 0));
        return p == 0x2F ? 0x35 : 0;   // the Super-I/O's GPIO register reads 0x35
    }
    void Out(uint16_t p, uint8_t v) override { log->push_back(Hex("out", p, v)); }
    void Pause(int ms) override { log->push_back("pause " + std::to_string(ms)); }
    // The port is printed unpadded and the value with two digits, so port 0x48C with 0x0C gives
    // "out 48C 0C".
    static std::string Hex(const char* what, unsigned p, unsigned v) {
        char b[32];
        std::snprintf(b, sizeof b, "%s %X %02X", what, p, v);
        return b;
    }
};

TEST(DrawerDriver, EachVariantFiresItsSequence) {
    std::vector<std::string> log;
    SetIoPortsFactory([&] { return std::make_unique<TRecordingPorts>(&log); });
    // One register write: its number goes to port 2E, then its value to 2F, with a pause after
    // each. The reads below follow the same pattern.
    auto reg = [](unsigned r, unsigned v) {
        return std::vector<std::string>{TRecordingPorts::Hex("out", 0x2E, r), "pause 10", TRecordingPorts::Hex("out", 0x2F, v),
                                        "pause 10"};
    };
    auto rd = [](unsigned r) {
        return std::vector<std::string>{TRecordingPorts::Hex("out", 0x2E, r), "pause 10", TRecordingPorts::Hex("in", 0x2F, 0),
                                        "pause 10"};
    };
    // Variants 1 and 2 share this whole sequence and differ in the one value passed as pulsed.
    auto superIo = [&](unsigned pulsed) {
        std::vector<std::string> s = {"out 2E 87", "pause 10", "out 2E 87", "pause 10"};
        auto add = [&](const std::vector<std::string>& v) { s.insert(s.end(), v.begin(), v.end()); };
        add(reg(0x2A, 0xFC));
        add(reg(0x07, 0x07));
        add(rd(0xF0));
        add(rd(0xF1));
        add(reg(0xF1, 0xFF));
        add(rd(0xF1));
        add(reg(0xF0, 0xFC));
        add(rd(0xF1));
        // The pulsed value is the 0x35 read back with some bits flipped: 0x35 ^ 0x01 is 0x34 for
        // variant 1, and 0x35 ^ 0x28 is 0x1D for variant 2. The next write puts 0x35 back, which
        // ends the pulse.
        add(reg(0xF1, pulsed));
        add(reg(0xF1, 0x35));
        s.insert(s.end(), {"out 2E 87", "pause 10", "out 2E 87", "pause 10"});
        add(reg(0x07, 0x07));
        add(reg(0x2A, 0x2E));
        add(reg(0xF0, 0xFF));
        add(reg(0xF1, 0xCF));
        s.insert(s.end(), {"out 2E AA", "out 2E AA"});
        return s;
    };
    struct TCase {
        std::string variant;
        std::vector<std::string> sequence;
    } cases[] = {
        {"0", {"out 40B9 FF", "pause 10", "out 40B9 F7", "pause 10", "out 40B9 FF", "pause 10"}},
        {"1", superIo(0x35 ^ 0x01)},
        {"2", superIo(0x35 ^ 0x28)},
        {"3", {}},
        {"4", {"out 48C 0C", "pause 250", "out 48C 00"}},
        {"7", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("variant " + c.variant);
        // All variants share the log, so the previous one's entries have to go first.
        log.clear();
        TZelPortDriver d(c.variant, "IDRAWER");
        ASSERT_TRUE(d.Open());
        // Variants 3 and 7 touch no port at all, yet the write must still report its one byte.
        EXPECT_EQ(d.Write("\0", 1), 1);   // the full count whatever happens
        EXPECT_EQ(log, c.sequence);
    }
    // The factory refers to the local log, so it must not outlast the test.
    SetIoPortsFactory(nullptr);
}

// ---------------------------------------------------------------- markup

TPrintCodeList EscPos() {
    TPrintCodeList c;
    // Values are lists of decimal byte values, so "27,33,48" is sent as 1B 21 30. BLANK is a count
    // of line feeds instead, and L is left empty on purpose for the blank-code case.
    for (auto [n, v] : std::vector<std::pair<const char*, const char*>>{
             {"NAME", "ESC/POS"}, {"C", "29,86,1"}, {"B1", "27,33,48"}, {"B0", "27,33,0"}, {"T1", "27,33,16"},
             {"T0", "27,33,0"}, {"D1", "27,33,32"}, {"D0", "27,33,0"}, {"O", "27,112,0,25,250"}, {"L", ""},
             {"BLANK", "4"}})
        c.Add(n, v);
    return c;
}

// Runs one whole job and returns everything the translator wrote, joined together. With end false
// the job is left open, so codes still held back never reach the result.
std::string Translate(const TPrintCodeList& codes, const std::vector<std::string>& lines, bool end = true) {
    std::string out;
    TMarkupTranslator t(codes, [&](const std::string& b) {
        out += b;
        return true;
    });
    t.StartJob();
    for (const auto& l : lines) t.PrintLine(l);
    if (end) t.EndJob();
    return out;
}

TEST(Markup, LinesAndCodeSetsBecomeBytes) {
    // The lengths are given because some sequences contain a zero byte, at which a plain literal
    // would be cut: off would lose its third byte.
    const std::string on("\x1B\x21\x30", 3), off("\x1B\x21\x00", 3), cut("\x1D\x56\x01", 3);
    const std::string kick("\x1B\x70\x00\x19\xFA", 5);
    TPrintCodeList drawer;
    // The set ends up with two entries for O, this one and the ESC/POS one copied after it. The
    // case expects a single zero byte, so the first entry must win.
    drawer.Insert("O", "0");
    for (auto& l : EscPos().Lines()) drawer.Add(l.substr(0, l.find('=')), l.substr(l.find('=') + 1));
    TPrintCodeList none;
    TPrintCodeList bad;
    // Items that are not numbers are dropped and the rest still go out: "27,,33" sends 1B 21 and
    // "29,V,1" sends 1D 01. "x" leaves nothing to send, and its drawer line adds no line end
    // either.
    bad.Add("B1", "27,,33");
    bad.Add("C", "29,V,1");
    bad.Add("O", "x");
    struct TCase {
        const char* what;
        const TPrintCodeList* codes;
        std::vector<std::string> lines;
        std::string bytes;
        bool end = true;
    } cases[] = {
        {"plain lines", nullptr, {"Total", ""}, "Total\r\n\r\n"},
        {"code at a line start goes at once", nullptr, {S + "B1Big" + S + "B0"}, on + "Big\r\n" + off},
        {"held back to after the line end", nullptr, {"Loaf" + S + "B1", "Cake"}, "Loaf\r\n" + on + "Cake\r\n"},
        {"held back flushed at the job end", nullptr, {"Loaf" + S + "B1"}, "Loaf\r\n" + on},
        {"not flushed without the end", nullptr, {"Loaf" + S + "B1"}, "Loaf\r\n", false},
        {"a drawer line has no line end", nullptr, {S + "O"}, kick},
        {"an I/O drawer gets one zero byte", &drawer, {S + "O"}, std::string(1, '\0')},
        {"cut after BLANK line feeds", nullptr, {S + "C"}, "\r\n\r\n\r\n\r\n" + cut + "\r\n"},
        {"a blank logo code sends nothing", nullptr, {S + "L" + "Shop"}, "Shop\r\n"},
        {"unknown letters print as text", nullptr, {"a" + S + "x1", S + "9"}, "a" + S + "x1\r\n" + S + "9\r\n"},
        {"a trailing mark prints", nullptr, {"end" + S}, "end" + S + "\r\n"},
        {"H and P vanish", nullptr, {S + "HKitchen " + S + "Pcopy"}, "Kitchen copy\r\n"},
        {"a switch takes its next character", nullptr, {S + "B2x" + S + "R1y"}, "xy\r\n"},
        {"no code set: codes removed", &none, {S + "B1Big" + S + "B0 " + S + "Cend" + S + "O"}, "Big end"},
        {"bad items skipped", &bad, {S + "B1A", S + "C", S + "O"}, std::string("\x1B\x21", 2) + "A\r\n" + std::string("\x1D\x01", 2) + "\r\n"},
    };
    const TPrintCodeList esc = EscPos();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null code set in a row stands for the ESC/POS one.
        EXPECT_EQ(Translate(c.codes ? *c.codes : esc, c.lines, c.end), c.bytes);
    }
    EXPECT_EQ(bad.Value("O"), "");
}

TEST(Markup, AFailedWriteStopsTheJob) {
    const TPrintCodeList esc = EscPos();
    int writes = 0;
    // The first write succeeds and every later one fails.
    TMarkupTranslator t(esc, [&](const std::string&) { return ++writes < 2; });
    t.StartJob();
    EXPECT_FALSE(t.PrintLine("ok"));   // "ok", then the failed CR LF
    EXPECT_TRUE(t.Failed());
    // Once failed, the translator must refuse further lines and the job end without calling the
    // writer, which is why the count below is still 2.
    EXPECT_FALSE(t.PrintLine("more"));
    EXPECT_FALSE(t.EndJob());
    EXPECT_EQ(writes, 2);
    // A new job clears the failure, so one broken job does not block the next.
    t.StartJob();
    EXPECT_FALSE(t.Failed());
}

} // namespace
