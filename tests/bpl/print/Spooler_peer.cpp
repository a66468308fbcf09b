// The printer spooler's real threads against the store-server peer: jobs reaching every
// kind of printer, statuses, redirects, the server's copy of a job, serial readiness,
// kicks, saving printers, aborting, failures and shutting down.
#include <pty.h>
#include <sys/ioctl.h>
#include <numeric>

#include "SpoolerStore.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/settings/ZelIni.h"

using namespace printtest;

namespace {

// Runs the spooler's printer threads against a store-server peer and checks what arrives at the
// far ends: a TCP sink, a pseudo-terminal, plain files and a private CUPS server. The usual order
// is to start the peer, write the PRNTPORT rows, call Start and queue jobs; a printer's thread
// then asks the peer for its next job, prints it and reports statuses, which Statuses reads back
// from what the peer was sent. Waits go through WaitFor or Idle, because they keep serving the
// main thread while the printer threads work.
struct Spooler : TSpoolerStore {};

// Queues one receipt for a serial, a file, a parallel, a network and a CUPS printer and expects
// identical bytes from all five. The rows set no PORTTYPE; the names start with C, F, P, N and W
// for those kinds.
TEST_F(Spooler, TheSameJobReachesEveryKindOfPrinterByteForByte) {
    StartPrintPeer();
    TTcpSink tcp;
    TCupsServer cups(dir.path() + "/cups");
    ASSERT_TRUE(cups.Ready) << cups.Log();
    // The CUPS client library takes its server from this variable, so it has to be set before
    // Start lets the W printer's thread look for the queue.
    setenv("CUPS_SERVER", cups.Server.c_str(), 1);
    int master = -1, slave = -1;
    char pts[128] = {};
    // The test keeps the master end and reads there what the printer sends. The slave is closed at
    // once because the spooler opens it itself by the name in pts.
    ASSERT_EQ(openpty(&master, &slave, pts, nullptr, nullptr), 0);
    ::close(slave);
    // PORTNAME holds 40 characters: a scratch folder's path with the file's name may not fit.
    char lptName[] = "/tmp/lpt.XXXXXX";
    // mkstemp creates the file under a unique name; only the name is needed afterwards, as the
    // printer opens the file itself.
    const int lptFd = ::mkstemp(lptName);
    ASSERT_GE(lptFd, 0);
    ::close(lptFd);
    const std::string lpt = lptName;
    // A failed ASSERT returns from the test at once, so the file is removed by a destructor rather
    // than by a last statement.
    struct TRemove {
        std::string Path;
        ~TRemove() { std::filesystem::remove(Path); }
    } removeLpt{lpt};
    // The F printer's PORTPATH names both its code set and the file it writes in the terminal's
    // folder. Without a copy of the ESC/POS set under that name the bytes could not be expected to
    // match the others.
    AddCodeSet("fsink.bin");
    // PORTPAR3 "True" makes the printer ignore DSR, a line the pseudo-terminal does not have.
    AddPrinter({{"FILENAME", "CSERIAL"}, {"PORTNAME", pts}, {"PORTPAR1", "9600"}, {"PORTPAR3", "True"}});
    AddPrinter({{"FILENAME", "FFILE"}, {"PORTPATH", "fsink.bin"}});
    AddPrinter({{"FILENAME", "PPARALLEL"}, {"PORTNAME", lpt}});
    AddPrinter({{"FILENAME", "NNETWORK"}, {"PORTNAME", "NNETWORK"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    AddPrinter({{"FILENAME", "WQUEUE"}, {"PORTNAME", "POSRAW"}});
    Start();
    for (const char* p : {"CSERIAL", "FFILE", "PPARALLEL", "NNETWORK", "WQUEUE"}) QueueJob(p, ReceiptJob());

    const std::string want = ReceiptBytes();
    ASSERT_GE(want.size(), 600u);
    std::string serial;
    // Takes whatever the serial printer has sent so far without blocking, as the zero poll timeout
    // returns at once. It must be called repeatedly: the terminal's buffer is small, and undrained
    // output would hold up the printer's thread.
    auto readPty = [&] {
        char buf[4096];
        for (;;) {
            pollfd p {master, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            serial.append(buf, static_cast<size_t>(n));
        }
        return serial.size() >= want.size();
    };
    const std::string fileSink = JoinPath(TerminalDir(), "fsink.bin");
    // A file the printer has not created yet counts as empty, so the wait goes on instead of
    // failing on the read.
    auto file = [](const std::string& f) { return std::filesystem::exists(f) ? postest::ReadFile(f) : std::string(); };
    // The waits look at sizes only and the contents are compared afterwards, so a wrong byte shows
    // up as a difference and not as a wait that ran out.
    EXPECT_TRUE(WaitFor(readPty, 15000));
    EXPECT_TRUE(WaitFor([&] { return tcp.All().size() >= want.size(); }, 15000));
    EXPECT_TRUE(WaitFor([&] { return file(fileSink).size() >= want.size() && file(lpt).size() >= want.size(); }, 15000));
    EXPECT_TRUE(WaitFor([&] { return cups.Bytes().size() >= want.size(); }, 20000));
    EXPECT_EQ(serial, want);
    EXPECT_EQ(file(fileSink), want);
    EXPECT_EQ(file(lpt), want);
    EXPECT_EQ(tcp.All(), want);
    // The whole job has to arrive over a single connection, not one for each line or block.
    EXPECT_EQ(tcp.Connections().size(), 1u);
    EXPECT_EQ(cups.Bytes(), want);
    // Every job was reported done and its file deleted.
    for (const char* p : {"CSERIAL", "FFILE", "PPARALLEL", "NNETWORK", "WQUEUE"})
        EXPECT_TRUE(WaitFor([&] { return Count(Statuses(p), "IDLE") == 1; })) << p;
    EXPECT_TRUE(WaitFor([&] { return PrintFolder().empty(); }));
    ::close(master);
    // The private server ends with this test, so later ones must not be pointed at it.
    unsetenv("CUPS_SERVER");
}

// Drives the CUPS driver directly, with neither peer nor printer threads, to see how it cuts up a
// long write.
TEST_F(Spooler, ACupsQueueTakesAJobInChunksOf256) {
    TCupsServer cups(dir.path() + "/cups");
    ASSERT_TRUE(cups.Ready) << cups.Log();
    setenv("CUPS_SERVER", cups.Server.c_str(), 1);
    std::string bytes;
    // The bytes run from 0 to 255 twice and then from 0 to 87, so each byte value, zero included,
    // has to pass the raw queue unchanged.
    for (int i = 0; i < 600; ++i) bytes += static_cast<char>(i % 256);
    {
        TZelWindowsDriver d("POSRAW", "WQUEUE");
        ASSERT_TRUE(d.Open()) << cups.Log();
        EXPECT_EQ(d.WriteString(bytes), 600);
        // 600 bytes make two full chunks of 256 and a last one of 600 - 512 = 88.
        EXPECT_EQ(d.Chunks, (std::vector<int>{256, 256, 88}));
        d.Close();
        TZelWindowsDriver missing("NOSUCHQUEUE", "WOTHER");   // the server's default: none here
        EXPECT_FALSE(missing.Open());
    }
    EXPECT_TRUE(WaitFor([&] { return cups.Bytes().size() >= 600; }, 20000));
    EXPECT_EQ(cups.Bytes(), bytes);
    unsetenv("CUPS_SERVER");
}

// Follows one job through its whole life: printed, file deleted, PRINTING, COMPLETE and IDLE
// reported in that order, the peer's queue empty, and OFFLINE once the spooler stops.
TEST_F(Spooler, AJobIsPrintedDeletedAndReportedCompleteThenIdle) {
    StartPrintPeer();
    TTcpSink tcp;
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    // AddPrinter fills in PORTID "100001", this terminal's own, so this row overrides it to belong
    // to another one.
    AddPrinter({{"FILENAME", "NOTHERS"}, {"PORTID", "100002"}, {"PORTDESC", "Another till's printer"}});
    Start();
    ASSERT_EQ(port->Printers().size(), 2u);
    EXPECT_TRUE(port->Printers()[0]->Thread);
    EXPECT_FALSE(port->Printers()[1]->Thread);   // another terminal's printer: a record only
    TPrinterRecord r;
    // The name is given in lower case on purpose: the lookup ignores case.
    ASSERT_TRUE(port->GetPrinterRecord("nothers", r));
    EXPECT_EQ(r.PortDesc, "Another till's printer");
    // IndexOfPrinter counts from 1 and keeps 0 for an unknown name, so NOTHERS is 2 here although
    // it is Printers()[1].
    EXPECT_EQ(port->IndexOfPrinter("NOTHERS"), 2);
    EXPECT_EQ(port->IndexOfPrinter("NONE"), 0);

    const std::string job = QueueJob("NRECEIPT", {"Hello", S + "B1Big"});
    ASSERT_TRUE(WaitFor([&] { return Count(Statuses("NRECEIPT"), "IDLE") == 1; }));
    // Sent before IDLE, but the sink's thread may not have read it yet.
    const std::string printed = kInit + "Hello\r\n" + std::string("\x1B\x21\x30", 3) + "Big\r\n";
    WaitFor([&] { return tcp.All().size() >= printed.size(); });
    EXPECT_EQ(tcp.All(), printed);
    EXPECT_FALSE(std::filesystem::exists(JoinPath(JoinPath(data, "Print"), job)));
    // The full list is compared, so a status that is repeated, missing or out of order fails. IDLE
    // speaks of the printer and carries no job name.
    const auto st = Sent("PRINT" + S + "STATUS" + S);
    const std::vector<std::string> want = {"PRINT" + S + "STATUS" + S + "PRINTING" + S + "NRECEIPT" + S + job,
                                           "PRINT" + S + "STATUS" + S + "COMPLETE" + S + "NRECEIPT" + S + job,
                                           "PRINT" + S + "STATUS" + S + "IDLE" + S + "NRECEIPT"};
    EXPECT_EQ(st, want);
    // The peer's queue is empty again: the next polls find nothing.
    TRxTx next;
    // Asks the peer the same question a printer thread asks; an empty PRINT value means that no
    // job is waiting.
    ASSERT_TRUE(Peer({"PRINT", "NEXT", "NRECEIPT"}, &next));
    EXPECT_EQ(next.GetValue("PRINT"), "");
    StopSpooler();
    EXPECT_EQ(Statuses("NRECEIPT").back(), "OFFLINE");
    // Stopping must also give back the port claims, which are shared by the whole process and
    // would get in the way of a later start.
    EXPECT_TRUE(TPortUsage::Claims().empty());
}

// The peer refuses one COMPLETE, so it still has the job queued after the printing. The thread
// must tell it again instead of printing the job a second time, and the emptied queue shows that
// it did.
TEST_F(Spooler, ACompleteTheServerMissedIsToldAgainAndTheJobPrintedOnce) {
    StartPrintPeer();
    TTcpSink tcp;
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    // The refusal is set up before Start, so it is in place before the first COMPLETE can be sent.
    ASSERT_TRUE(Peer({"PEER", "REFUSE", "1", "PRINT", "STATUS", "COMPLETE"}));
    Start();
    QueueJob("NRECEIPT", {"Once"});
    // A request that fails counts as not empty, so a lost answer cannot end the wait early.
    auto queueEmpty = [&] {
        TRxTx next;
        return Peer({"PRINT", "NEXT", "NRECEIPT"}, &next) && next.GetValue("PRINT").empty();
    };
    ASSERT_TRUE(WaitFor([&] { return tcp.All() == kInit + "Once\r\n"; }));
    EXPECT_TRUE(WaitFor(queueEmpty));
    // 1200 ms is about four of the default 300 ms cycles.
    Idle(2 * 600);   // polls after the job: none prints it again
    EXPECT_EQ(tcp.All(), kInit + "Once\r\n");
    EXPECT_EQ(Count(Statuses("NRECEIPT"), "ERROR"), 0u);
}

// A job queued for a printer that is redirected comes out at the other printer, after a banner
// that names the first one by its description.
TEST_F(Spooler, RedirectedJobsStartWithTheBanner) {
    StartPrintPeer();
    TTcpSink tcp;
    AddPrinter({{"FILENAME", "NBAR"}, {"PORTNAME", "NBAR"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    // NKITCHEN has no PRNTPORT row, so its description can only come from the peer. The entry
    // sends its jobs on to NBAR, the one printer here with a thread.
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "NKITCHEN", "=", "Kitchen printer", "00 Back", "NBAR", "ERROR"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "NBAR", "=", "Bar printer", "00 Bar", "", "IDLE"}));
    Start();
    EXPECT_EQ(port->GetPrinterDescription("NKITCHEN"), "Kitchen printer");
    EXPECT_EQ(port->FindPrinterByDescription("Bar printer"), "NBAR");
    EXPECT_EQ(port->FindPrinterByDescription("Nobody"), "");

    QueueJob("NKITCHEN", {"2 x Soup"});
    const std::string stars = "* * * * * * * * * * * * * * * * * *\r\n";
    const std::string banner = kInit + stars + "This print job has been redirected\r\nfrom: Kitchen printer\r\n" + stars;
    // The 10 is the length of the job's own line: the eight characters of "2 x Soup" and CR LF.
    ASSERT_TRUE(WaitFor([&] { return tcp.All().size() >= banner.size() + 10; }));
    EXPECT_EQ(tcp.All(), banner + "2 x Soup\r\n");

    // A job file name without a "." always gets the banner (from nobody known).
    postest::WriteFile(JoinPath(JoinPath(data, "Print"), "LOOSEJOB"), "Loose\r\n");
    // The file is put in the print folder and the queue is set by hand, because QueueJob gets its
    // job names from PrnConnect.
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTQ", "NBAR", "=", "LOOSEJOB"}));
    // The spaces and the lower case are deliberate: a kick still has to find NBAR.
    port->KickPrinter(" nbar ");
    const std::string second = kInit + stars + "This print job has been redirected\r\nfrom: \r\n" + stars + "Loose\r\n";
    ASSERT_TRUE(WaitFor([&] { return tcp.All().size() >= banner.size() + 10 + second.size(); }));
    // The last connection holds the second job alone, which shows that each of the two jobs got
    // its own connection and began with the init bytes again.
    EXPECT_EQ(tcp.Connections().back(), second);
}

TEST_F(Spooler, TheServersCopyIsReadWhenAskedOrWhenTheFileIsMissing) {
    // The peer keeps its job files in a folder this terminal does not see.
    const std::string peerPrint = dir.path() + "/peerprint";
    std::filesystem::create_directories(peerPrint);
    StartPrintPeer(false);
    // The first peer is replaced by one started with another print folder. The link still points
    // at the old port, so it has to be disconnected, given the new port and connected again before
    // any request.
    peer.reset();
    const std::string peerDir = dir.path() + "/peer2";
    std::filesystem::create_directories(peerDir);
    peer = std::make_unique<postest::TStorePeerProcess>(peerDir, std::vector<std::string>{"--print-dir", peerPrint});
    link.Disconnect();
    link.SetClientPort(peer->Port());
    ASSERT_TRUE(link.Connect());
    TTcpSink tcp;
    TerminalValue("Print", "AvoidSMB", "0");   // the terminal folder is the whole run's
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    // The B1 at the end has no text after it, so its code is held back: ESC ! 0x30 comes out
    // behind the CR LF of "Loaf", not before it.
    postest::WriteFile(JoinPath(peerPrint, "NRECEIPT.7"), "From the server\r\nLoaf" + S + "B1\r\n");
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTQ", "NRECEIPT", "=", "NRECEIPT.7"}));
    Start();
    // Held-back codes are flushed at the end of a job read through the server too.
    const std::string want = kInit + "From the server\r\nLoaf\r\n" + std::string("\x1B\x21\x30", 3);
    ASSERT_TRUE(WaitFor([&] { return tcp.All().size() >= want.size(); }));
    EXPECT_EQ(tcp.All(), want);
    // The log shows that the local folder was tried first and that the server was asked only after
    // that failed.
    EXPECT_NE(Bugs().find("Print file not found: " + JoinPath(JoinPath(data, "Print"), "NRECEIPT.7") + ". Error code 2."),
              std::string::npos);
    EXPECT_NE(Bugs().find("Second attempt failed"), std::string::npos);
    // The content is asked for once; a second request would mean the job had been fetched again.
    EXPECT_EQ(Sent("PRINT" + S + "CONTENT" + S + "NRECEIPT.7").size(), 1u);
    EXPECT_TRUE(WaitFor([&] { return Count(Statuses("NRECEIPT"), "COMPLETE") == 1; }));
    StopSpooler();

    // [Print] AvoidSMB: the server's copy even when the file is here.
    TerminalValue("Print", "AvoidSMB", "1");
    postest::WriteFile(JoinPath(JoinPath(data, "Print"), "NRECEIPT.8"), "Local copy\r\n");
    // The two files differ in their text, so the printed bytes tell which copy was read.
    postest::WriteFile(JoinPath(peerPrint, "NRECEIPT.8"), "Server copy\r\n");
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTQ", "NRECEIPT", "=", "NRECEIPT.8"}));
    Start();
    ASSERT_TRUE(WaitFor([&] { return tcp.Connections().size() == 2 && !tcp.Connections()[1].empty(); }));
    // The count is 2 because the peer's record of statuses runs on over the restart. Waiting for
    // it before comparing makes sure the job has been sent to its end.
    EXPECT_TRUE(WaitFor([&] { return Count(Statuses("NRECEIPT"), "COMPLETE") == 2; }));
    EXPECT_EQ(tcp.Connections()[1], kInit + "Server copy\r\n");
    // The setting lives in a folder shared by the whole run, so it is put back for the tests that
    // follow.
    TerminalValue("Print", "AvoidSMB", "0");
}

// With the file in neither place the job must not be reported COMPLETE or dropped: the printer
// reports ERROR, the job stays queued, and a later try prints it once the file exists.
TEST_F(Spooler, AJobNeitherReaderCanGetIsAnErrorAndStaysQueued) {
    StartPrintPeer();
    TTcpSink tcp;
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTQ", "NRECEIPT", "=", "NRECEIPT.99"}));
    Start();
    ASSERT_TRUE(WaitFor([&] { return Count(Statuses("NRECEIPT"), "ERROR") >= 1; }));
    EXPECT_EQ(Count(Statuses("NRECEIPT"), "COMPLETE"), 0u);
    TRxTx next;
    // The thread has already been given this job, yet the peer offers it again: asking for the
    // next job does not take it off the queue.
    ASSERT_TRUE(Peer({"PRINT", "NEXT", "NRECEIPT"}, &next));
    EXPECT_EQ(next.GetValue("PRINT"), "NRECEIPT.99");
    // Once the file is there, the retry prints it.
    postest::WriteFile(JoinPath(JoinPath(data, "Print"), "NRECEIPT.99"), "At last\r\n");
    ASSERT_TRUE(WaitFor([&] { return tcp.All() == kInit + "At last\r\n"; }));
}

TEST_F(Spooler, ASerialPrinterWithDsrOffIsAnErrorFromTheEleventhCycleUnlessDsrIsIgnored) {
    StartPrintPeer();
    // Atomic because the hook is called from the printer's thread while the variable belongs to
    // the test.
    std::atomic<bool> dsr {false};
    TSerialPort::ModemLinesHook = [&](int, int& bits) {
        bits = dsr ? TIOCM_DSR : 0;
        return true;
    };
    int master = -1, slave = -1;
    char pts[128] = {};
    ASSERT_EQ(openpty(&master, &slave, pts, nullptr, nullptr), 0);
    ::close(slave);
    AddPrinter({{"FILENAME", "CSLIP"}, {"PORTNAME", pts}, {"PORTPAR3", "False"}});
    QueueJob("CSLIP", {"Slip"});
    Start(30);
    // Eight cycles of 30 ms are 240 ms, short of the eleventh cycle at about 330 ms, so no status
    // may have been sent yet.
    Idle(30 * 8);
    EXPECT_TRUE(Statuses("CSLIP").empty());        // not ready yet, and no job asked for
    EXPECT_TRUE(Sent("PRINT" + S + "NEXT").empty());
    ASSERT_TRUE(WaitFor([&] { return !Statuses("CSLIP").empty(); }, 3000));
    EXPECT_EQ(Statuses("CSLIP"), std::vector<std::string>{"ERROR"});
    // A printer that is not ready does not ask for work, so the job queued above is still waiting
    // when the second half of the test starts.
    EXPECT_TRUE(Sent("PRINT" + S + "NEXT").empty());

    // PORTPAR3 "True": the same printer prints.
    StopSpooler();
    // The row is changed while the spooler is stopped, and the new Start picks it up. The job and
    // the pseudo-terminal stay as they were, so PORTPAR3 is the only difference.
    TDbfTable t;
    OpenPorts(t);
    ASSERT_TRUE(t.Locate({"FILENAME"}, {"CSLIP"}));
    t.Edit();
    t.FieldByName("PORTPAR3").SetAsString("True");
    t.Post();
    t.Close();
    Start(30);
    std::string got;
    // Reads the master within the wait and compares the whole text, so a byte too many keeps it
    // from ever succeeding.
    ASSERT_TRUE(WaitFor([&] {
        char buf[256];
        pollfd p {master, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
        return got == kInit + "Slip\r\n";
    }));
    TSerialPort::ModemLinesHook = nullptr;
    StopSpooler();
    ::close(master);
}

// A kick makes a printer ask before its cycle is over. Kicks are counted, but one poll that finds
// nothing clears them all, while two waiting jobs are both fetched without a new cycle.
TEST_F(Spooler, KicksAskAtOnceAndAnEmptyPollClearsTheRest) {
    StartPrintPeer();
    TTcpSink tcp;
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    Start(5000);   // a long cycle: only kicks make it ask early
    // Lets the first poll after Start go by, so that it is part of the count taken next.
    Idle(200);
    const size_t before = Sent("PRINT" + S + "NEXT").size();
    const auto& t = port->Printers()[0]->Thread;
    ASSERT_TRUE(t);
    port->KickPrinter("NRECEIPT");
    port->KickPrinter("nreceipt ");
    EXPECT_EQ(t->Kicks(), 2);
    // A kick for a name no printer has is ignored and must not add to the count.
    port->KickPrinter("NOBODY");
    // One empty poll clears both kicks; the next comes a cycle later.
    ASSERT_TRUE(WaitFor([&] { return t->Kicks() == 0; }, 3000));
    Idle(300);
    // Two kicks led to one request, not two.
    EXPECT_EQ(Sent("PRINT" + S + "NEXT").size(), before + 1);

    QueueJob("NRECEIPT", {"one"});
    QueueJob("NRECEIPT", {"two"});
    port->KickPrinter("NRECEIPT");
    port->KickPrinter("NRECEIPT");
    ASSERT_TRUE(WaitFor([&] { return tcp.All() == kInit + "one\r\n" + kInit + "two\r\n"; }, 3000));
}

// The printer rows as an independent reader finds them, the fields named one a column.
auto PrinterRows(const std::string& Data, const std::string& Fields) {
    // Reads the table with Python's dbfread, not with the code that wrote it. Fields is pasted
    // into the script, so each name needs its own quotes, as in "'FILENAME','PORTNAME'"; a value
    // the row leaves blank can come out as None.
    return postest::RunProgram({"/usr/bin/python3", "-c",
                                "import dbfread,sys\n"
                                "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
                                "  print('|'.join(str(r[k]).strip() for k in (" + Fields + ")))\n",
                                JoinPath(Data, "PRNTPORT.DBF")});
}

// A new description leaves the running thread alone, while a changed connection setting ends it
// and starts another. Saving an unknown name adds a printer.
TEST_F(Spooler, SavingKeepsOrRestartsTheThreadAndWritesTheRow) {
    StartPrintPeer();
    TTcpSink tcp;
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    Start();
    TPrinterRecord r;
    ASSERT_TRUE(port->GetPrinterRecord("NRECEIPT", r));
    // This copy of the handle lets the test compare the threads and still ask the old one whether
    // it runs after it has been replaced.
    const auto first = r.Thread;
    r.PortDesc = "Front counter";
    r.MaxCash = Currency::Parse("250.00");
    port->SavePrinter("NRECEIPT", r);
    ASSERT_TRUE(port->GetPrinterRecord("NRECEIPT", r));
    EXPECT_EQ(r.Thread, first);   // only the description changed
    // The added space changes the setting as text, which is enough for a restart, while the
    // address stays usable.
    r.PortPar1 = "127.0.0.1:" + std::to_string(tcp.Port) + " ";
    port->SavePrinter("NRECEIPT", r);
    ASSERT_TRUE(port->GetPrinterRecord("NRECEIPT", r));
    EXPECT_NE(r.Thread, first);
    // The old thread has already ended when SavePrinter returns, so two threads never work for the
    // printer at once.
    EXPECT_FALSE(first->Running());

    TPrinterRecord added;
    // The name is in lower case and no type is given; the row must read CKITCHEN with type C, the
    // first letter of the name.
    added.Name = "ckitchen";
    added.PortName = "COM4";
    added.PortPar1 = "19200";
    added.PortPar2 = "F";
    added.PortStatus = "I";
    added.PortDesc = "Kitchen";
    port->SavePrinter("CKITCHEN", added);
    EXPECT_EQ(port->IndexOfPrinter("CKITCHEN"), 2);

    const auto rows = PrinterRows(data, "'FILENAME','PORTTYPE','PORTNAME','PORTDESC','PORTPAR1','PORTPAR2','PORTID','MAXCASH'");
    ASSERT_EQ(rows.exitCode, 0) << rows.out;
    EXPECT_NE(rows.out.find("NRECEIPT|N|NRECEIPT|Front counter|127.0.0.1:" + std::to_string(tcp.Port) + "||100001|250.0"),
              std::string::npos)
        << rows.out;
    EXPECT_NE(rows.out.find("CKITCHEN|C|COM4|Kitchen|19200|F|100001|0.0"), std::string::npos) << rows.out;

    EXPECT_TRUE(port->DeletePrinter("ckitchen"));
    EXPECT_EQ(port->IndexOfPrinter("CKITCHEN"), 0);
    // The first delete found the printer despite the lower case; a second one finds nothing and
    // answers false.
    EXPECT_FALSE(port->DeletePrinter("CKITCHEN"));
}

// What the row cannot hold is refused by its label before anything changes: neither the
// row nor the running printer takes a cut or wrapped value.
TEST_F(Spooler, ASavedPrinterTheRowCannotHoldIsRefusedAndNothingChanges) {
    StartPrintPeer();
    TTcpSink tcp;
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTDESC", "Front"},
                {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    Start();
    // Serves as the starting point of each case and as what the printer must still look like
    // afterwards.
    TPrinterRecord kept;
    ASSERT_TRUE(port->GetPrinterRecord("NRECEIPT", kept));
    const struct {
        const char* Name;
        // Each case spoils one field of a fresh copy, so a refusal can only be about that field.
        std::function<void(TPrinterRecord&)> Change;
        const char* Told;
    } cases[] = {
        {"long description", [](TPrinterRecord& r) { r.PortDesc = std::string(60, 'D'); }, "Description must be at most"},
        {"separator", [](TPrinterRecord& r) { r.PortDesc = "Bar\xA6" "Back"; }, "Description cannot hold the character"},
        {"huge limit", [](TPrinterRecord& r) { r.MaxCash = Currency::Parse("99999999999.99"); }, "Cash in drawer limit must be at most"},
        {"negative limit", [](TPrinterRecord& r) { r.MaxCash = Currency::Parse("-5"); }, "Cash in drawer limit cannot be negative"},
        {"long port", [](TPrinterRecord& r) { r.PortName = std::string(50, 'p'); }, "Port must be at most"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrinterRecord r = kept;
        c.Change(r);
        try {
            port->SavePrinter("NRECEIPT", r);
            ADD_FAILURE() << "saved";
        } catch (const EFieldValue& e) {
            EXPECT_NE(std::string(e.what()).find(c.Told), std::string::npos) << e.what();
            // The message is meant for the user, so it names the field by its label and not the
            // table behind it.
            EXPECT_EQ(std::string(e.what()).find("PRNTPORT"), std::string::npos) << e.what();
        }
        TPrinterRecord now;
        ASSERT_TRUE(port->GetPrinterRecord("NRECEIPT", now));
        EXPECT_EQ(now.PortDesc, kept.PortDesc);
        EXPECT_EQ(now.PortName, kept.PortName);
        EXPECT_EQ(now.MaxCash, kept.MaxCash);
        // The same thread, even when the port name was the changed field, shows that the values
        // are checked before anything is restarted.
        EXPECT_EQ(now.Thread, kept.Thread);
    }
    const auto rows = PrinterRows(data, "'FILENAME','PORTNAME','PORTDESC','MAXCASH'");
    ASSERT_EQ(rows.exitCode, 0) << rows.out;
    // None means MAXCASH was never written. A saved record without a limit would read 0.0, as
    // CKITCHEN does in the test before, so this also catches a needless rewrite of the row.
    EXPECT_NE(rows.out.find("NRECEIPT|NRECEIPT|Front|None\n"), std::string::npos) << rows.out;
    // These are pieces a cut value would leave behind, such as "Bar" from before the separator.
    for (const char* cut : {"DDDD", "Bar", "pppp", "9999"}) EXPECT_EQ(rows.out.find(cut), std::string::npos) << rows.out;
}

// Aborting has to free a thread that is stuck sending to a printer that takes nothing, and the job
// then counts as finished: reported COMPLETE and its file deleted.
TEST_F(Spooler, AbortingEndsTheJobAndPurges) {
    StartPrintPeer();
    TTcpSink tcp(TTcpSink::NeverRead);
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    // 100000 lines of 78 characters and CR LF make 8 MB, more than the sockets buffer, so the job
    // cannot be sent in full while the sink does not read.
    std::vector<std::string> big(100000, std::string(78, 'x'));
    const std::string job = QueueJob("NRECEIPT", big);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Count(Statuses("NRECEIPT"), "PRINTING") == 1; }));
    port->AbortPrintJob();
    // The clock covers the shutdown alone, which must not wait for the printer to take the rest.
    const auto t0 = std::chrono::steady_clock::now();
    StopSpooler();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    // An aborted job is dropped, as done.
    EXPECT_EQ(Count(Statuses("NRECEIPT"), "COMPLETE"), 1u);
    EXPECT_FALSE(std::filesystem::exists(JoinPath(JoinPath(data, "Print"), job)));
}

// The counterpart of the abort: stopping in the middle of a job without AbortPrintJob must end
// just as fast but leave the job unfinished, with its file in place and no COMPLETE.
TEST_F(Spooler, ShuttingDownWhileAPrinterTakesNothingKeepsTheJob) {
    StartPrintPeer();
    TTcpSink tcp(TTcpSink::NeverRead);
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    std::vector<std::string> big(100000, std::string(78, 'y'));
    const std::string job = QueueJob("NRECEIPT", big);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Count(Statuses("NRECEIPT"), "PRINTING") == 1; }));
    // Gives the thread time to fill the socket buffers, so that the stop finds it blocked in the
    // middle of sending.
    Idle(300);
    const auto t0 = std::chrono::steady_clock::now();
    StopSpooler();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_EQ(Count(Statuses("NRECEIPT"), "COMPLETE"), 0u);
    EXPECT_EQ(Statuses("NRECEIPT").back(), "OFFLINE");
    EXPECT_TRUE(std::filesystem::exists(JoinPath(JoinPath(data, "Print"), job)));
}

// The sink closes its first connection during the job. The thread reports ERROR and OFFLINE,
// waits, connects again and prints the job from its beginning, not from where it broke off.
TEST_F(Spooler, APrinterThatBlipsReportsErrorOfflineAndPrintsAfterTheBackOff) {
    StartPrintPeer();
    TTcpSink tcp(TTcpSink::CloseOnce);
    AddPrinter({{"FILENAME", "NRECEIPT"}, {"PORTNAME", "NRECEIPT"}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
    // More than the sockets buffer, so the cut is felt while sending.
    std::vector<std::string> lines(100000, std::string(60, 'z'));
    QueueJob("NRECEIPT", lines);
    Start();
    std::string want = kInit;
    for (const auto& l : lines) want += l + "\r\n";
    // 6 MB after a back-off is slow on a loaded machine: the wait goes on while bytes arrive
    // (looking at their count alone, so the sink is not held up by copies of what it has).
    const auto reprinted = [&] { const auto s = tcp.Sizes(); return s.size() >= 2 && s.back() >= want.size(); };
    const auto arrived = [&] { const auto s = tcp.Sizes(); return std::accumulate(s.begin(), s.end(), size_t(0)); };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    // Each turn waits up to 20 seconds. If the job is still not through, more bytes must have
    // arrived than at the turn before and the 240 seconds must not be over; otherwise the test
    // fails.
    for (size_t before = arrived(); !WaitFor(reprinted, 20000);) {
        const size_t now = arrived();
        ASSERT_TRUE(now > before && std::chrono::steady_clock::now() < until)
            << "the printer stopped sending: " << now << " bytes over " << tcp.Sizes().size() << " connections";
        before = now;
    }
    // EXPECT_TRUE is used because EXPECT_EQ would print both texts of about 6 MB when they differ.
    EXPECT_TRUE(tcp.Connections().back() == want);
    const auto st = Statuses("NRECEIPT");
    ASSERT_GE(st.size(), 4u);
    const auto err = std::find(st.begin(), st.end(), "ERROR");
    ASSERT_NE(err, st.end());
    EXPECT_EQ(*(err + 1), "OFFLINE");
    // Only the full second printing is reported COMPLETE; the broken first attempt is not.
    EXPECT_TRUE(WaitFor([&] { return Count(Statuses("NRECEIPT"), "COMPLETE") == 1; }));
}

// Both printers fail for reasons that trying again would not cure, so their threads report ERROR
// and OFFLINE and end by themselves, without a call to stop them.
TEST_F(Spooler, AnUnknownTypeOrAPortOwnedElsewhereEndsTheThreadWithAnError) {
    StartPrintPeer();
    // The port is claimed for another owner before Start, so CSCANNER finds it taken on its first
    // try.
    TPortUsage::Claim("COM5", "Barcode Scanner");
    AddPrinter({{"FILENAME", "XODD"}, {"PORTTYPE", "X"}});
    AddPrinter({{"FILENAME", "CSCANNER"}, {"PORTNAME", "COM5"}});
    Start(30);
    for (const char* p : {"XODD", "CSCANNER"}) {
        SCOPED_TRACE(p);
        TPrinterRecord r;
        ASSERT_TRUE(port->GetPrinterRecord(p, r));
        ASSERT_TRUE(WaitFor([&] { return !r.Thread->Running(); }));
        EXPECT_EQ(Statuses(p), (std::vector<std::string>{"ERROR", "OFFLINE"}));
    }
    EXPECT_NE(Bugs().find("Printer XODD: Unknown printer type"), std::string::npos);
    EXPECT_NE(Bugs().find("\"COM5\" already owned by \"Barcode Scanner\" when \"CSCANNER\" tried to connect."),
              std::string::npos);
    // A refused claim must leave nothing behind under the printer's own name.
    EXPECT_EQ(TPortUsage::PortOf("CSCANNER"), "");
    // Claims outlast the spooler, and another test expects none to be left, so this one is given
    // back by hand.
    TPortUsage::Release("COM5", "Barcode Scanner", true);
}

} // namespace
