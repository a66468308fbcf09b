// The spooler as the program starts it, printing the receipt printer's job to a network
// printer; the printer status window over the peer's printer list; the spooler's window.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <thread>

#include "TcpSink.h"
#include "bpl/print/ZelPrint.h"
#include "bpl/shell/ZelAppLock.h"
#include "dbf/DbfTable.h"
#include "ui/print/P_Status.h"
#include "ui/print/PrintForms.h"
#include "ui/services/AppLockQt.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/TerminalFixture.h"
#include "TestValues.h"

namespace {

using postest::TTcpSink;

// Runs the spooler, its window and the printer status window inside a started terminal, with the
// test peer acting as the store server. WaitFor keeps Qt's events running while a test waits for
// work done elsewhere, and Peer sends the server one message, either to set up its printer list or
// to report a printer's state. The network test builds its store by hand, since the printer's
// address has to be in the table before the peer and the terminal start; the others use
// StartTerminal. Port claims and the lock factory are shared by the whole process, so tests must
// give them back.
struct SpoolerScreens : TTerminalFixture {
    // The program's input lock, as its entry point installs it.
    void SetUp() override {
        TTerminalFixture::SetUp();
        InstallQtAppLock();
    }
    void TearDown() override {
        // The terminal closes first, while the lock is still installed; only then is the factory
        // cleared, so that the next fixture starts without it.
        TTerminalFixture::TearDown();
        SetAppLockFactory(nullptr);
    }
    template <class F>
    bool WaitFor(F Done, int ms = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            // The test runs on the GUI thread, so queued signals and timers get their turn only
            // through this call.
            QApplication::processEvents();
            if (Done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last look after the deadline, so a condition met during the final sleep still
        // counts.
        return Done();
    }
    bool Peer(std::initializer_list<std::string_view> fields) {
        TRxTx r;
        r.AddTxFields(fields);
        return Hub().SendQuery(r, 3);
    }
};

TEST_F(SpoolerScreens, TheProgramsSpoolerPrintsTheReceiptPrintersJobOnItsNetworkPrinter) {
    // Declared ahead of the store set-up because the table row below needs the port number the
    // sink listens on.
    TTcpSink sink;
    MakeStore();
    {   // mkstore's demo printer, pointed at the sink
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("PRNTPORT.DBF");
        t.Open();
        ASSERT_TRUE(t.Locate({"FILENAME"}, {"NRECEIPT"}));
        t.Edit();
        t.FieldByName("PORTPAR1").SetAsString("127.0.0.1:" + std::to_string(sink.Port));
        t.Post();
        // The table is closed before the peer and the terminal start, so both find the finished
        // row.
        t.Close();
    }
    StartPeer();
    WriteServerIni("127.0.0.1", peer->Port());
    terminal = std::make_unique<TTerminal>();
    TStartOptions o;
    o.ConnectWindowMs = 300;
    ASSERT_TRUE(terminal->Start(o)) << terminal->Failure;
    CatchMessages();
    ASSERT_TRUE(terminal->PrinterPort);
    ASSERT_EQ(terminal->PrinterPort->Printers().size(), 2u);   // NRECEIPT and NKITCHEN
    ASSERT_TRUE(terminal->PrinterPort->Printers()[0]->Thread);

    LIni->WriteIndexedString("Print", "Port", 1, "NRECEIPT");
    LIni->WriteIndexedString("Print", "Output", 1, "Printer");
    Hub().GetPosPrinter()->PrintText("Thank you" + S + "B1", false, false);
    const std::string cut("\x1D\x56\x01", 3);
    // The job ends with the cut and a line end, which may come in a later segment.
    const std::string end = cut + "\r\n";
    ASSERT_TRUE(WaitFor([&] {
        // One copy serves both the size test and the comparison, as more bytes may arrive between
        // two calls. The size test also keeps the subtraction from wrapping around while the job
        // is shorter than its ending.
        const std::string all = sink.All();
        return all.size() >= end.size() && all.compare(all.size() - end.size(), end.size(), end) == 0;
    }));
    // The pushed "PRINT¦NRECEIPT" kicked the thread: it asked before its next 0.6 s poll.
    const std::string bytes = sink.All();
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x1B\x40\x1B\x74\x10", 5));   // the code set's INIT
    // The offsets add up from the front: 5 bytes of INIT, then "Thank you" with CR LF makes 11, so
    // the next check starts at 16.
    EXPECT_EQ(bytes.substr(5, 11), "Thank you\r\n");
    EXPECT_EQ(bytes.substr(16, 3), std::string("\x1B\x21\x30", 3));
    EXPECT_EQ(bytes.substr(bytes.size() - 5), cut + "\r\n");
    EXPECT_FALSE(Said("not sent to the printer"));
    const auto t0 = std::chrono::steady_clock::now();
    terminal.reset();   // closes the spooler with its thread
    // Closing has to end the spooler's thread promptly; a thread that sat out a long wait would
    // exceed the 1.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(TPortUsage::Claims().empty()) << TPortUsage::Claims().front();
}

TEST_F(SpoolerScreens, TheStatusWindowShowsEveryPrinterWithItsState) {
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    // The fields after "=" are the description, a group, the printer it redirects to (empty for
    // none) and the state.
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "NRECEIPT", "=", "Front counter", "00 Front", "", "IDLE"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "NBAR", "=", "Bar docket printer", "00 Bar", "", "PRINTING"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "NKITCHEN", "=", "Kitchen", "00 Back", "NBAR", "ERROR"}));
    // NGONE is not in the list, so this redirect leads nowhere and the window must show the
    // printer as not redirected, unlike NKITCHEN, whose target NBAR exists.
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "NPIZZA", "=", "Pizza oven", "00 Back", "NGONE", "ERROR"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "POFFICE", "=", "Office", "00 Office", "", "OFFLINE"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "SSLIP", "=", "Slip printer", "00 Front", "", "INIT"}));
    ASSERT_TRUE(Peer({"PRINT", "STATUS", "PRINTING", "NBAR", "NBAR.12"}));

    TfPrinterStatus f(*Hub().GetPosPrinter());
    // Calling the timer's handler directly fills the list at once instead of after the 2 s
    // interval.
    f.Timer1Timer();
    ASSERT_EQ(f.Printers->count(), 6);
    // Keyed by the printer name in column 0, so the checks don't depend on the order of the rows.
    std::map<std::string, std::vector<std::string>> shown;
    std::map<std::string, int> icons;
    for (int r = 0; r < 6; ++r) {
        shown[f.Cell(r, 0)] = f.StatusLines(r);
        icons[f.Cell(r, 0)] = f.StatusIcon(r);
    }
    using V = std::vector<std::string>;
    EXPECT_EQ(shown["NRECEIPT"], V{"Ready to Print"});
    EXPECT_EQ(shown["NBAR"], V{"Printing : NBAR.12"});
    // The extra parentheses are needed because the preprocessor would take the comma between the
    // braces for a new macro argument.
    EXPECT_EQ(shown["NKITCHEN"], (V{"Paper Out / Printer Unplugged", "Redirect to : Bar docket printer"}));
    EXPECT_EQ(shown["NPIZZA"], (V{"Paper Out / Printer Unplugged", "Printer is not redirected"}));
    EXPECT_EQ(shown["POFFICE"], V{"Printer Offline"});
    EXPECT_EQ(shown["SSLIP"], V{"No Status Available"});
    // Icon 0 is ready, 1 printing and 3 error; OFFLINE and INIT share 2, though their texts
    // differ.
    EXPECT_EQ(icons, (std::map<std::string, int>{{"NRECEIPT", 0}, {"NBAR", 1}, {"NKITCHEN", 3}, {"NPIZZA", 3},
                                                 {"POFFICE", 2}, {"SSLIP", 2}}));
    EXPECT_TRUE(f.Timer1.isActive());
    EXPECT_EQ(f.Timer1.interval(), 2000);

    // The server's word changes: the next refresh shows it.
    ASSERT_TRUE(Peer({"PRINT", "STATUS", "IDLE", "NBAR"}));
    f.Timer1Timer();
    for (int r = 0; r < f.Printers->count(); ++r)
        if (f.Cell(r, 0) == "NBAR") {
            EXPECT_EQ(f.StatusLines(r), std::vector<std::string>{"Ready to Print"});
        }
    // NBAR goes back to printing so that the saved picture shows a job in progress.
    ASSERT_TRUE(Peer({"PRINT", "STATUS", "PRINTING", "NBAR", "NBAR.12"}));
    f.Timer1Timer();

    f.resize(480, 420);
    f.show();
    QApplication::processEvents();
    const QString path = QString::fromStdString(postest::GalleryDir()) + "/printer-status.png";
    ASSERT_TRUE(f.grab().save(path));
    f.CM_Done->click();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(SpoolerScreens, TheSpoolersWindowShowsWhatItIsDoing) {
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    TfPrinterPortForm& f = *terminal->PrinterPort;
    EXPECT_EQ(f.CM_Cancel->text(), "Abort Print Job");
    EXPECT_EQ(f.Label1->text(), "Completing Active Print Job");
    // Deleting a printer of this terminal stops it behind the window.
    EXPECT_TRUE(f.DeletePrinter("NRECEIPT"));
    // The caption has changed from "Job" to "Jobs", which shows that DeletePrinter set the
    // window's text although the window stayed hidden.
    EXPECT_EQ(f.Label1->text(), "Completing Active Print Jobs");
    EXPECT_TRUE(f.CM_Cancel->isEnabled());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.Printers().size(), 1u);   // NKITCHEN goes on
    TPrinterRecord r;
    r.Name = "NRECEIPT";
    r.PortName = "NRECEIPT";
    r.PortPar1 = "127.0.0.1:1";
    f.SavePrinter("NRECEIPT", r);
    // The saved printer comes back behind NKITCHEN, so it is entry 1 and must have a thread again.
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(f.Printers().size(), 2u);
    EXPECT_TRUE(f.Printers()[1]->Thread);

    // The false disables CM_Cancel, which was still enabled after DeletePrinter above.
    f.ShowWindow("Updating Printer Driver", false);
    QApplication::processEvents();
    EXPECT_FALSE(f.CM_Cancel->isEnabled());
    ASSERT_TRUE(f.grab().save(QString::fromStdString(postest::GalleryDir()) + "/printer-port.png"));
    f.hide();
}

TEST_F(SpoolerScreens, TheScannersPortIsClaimedThroughTheRegistry) {
    ASSERT_TRUE(StartTerminal()) << terminal->Failure;
    TKeyBoardServices& kb = fKeyBoard->Services;
    ASSERT_TRUE(kb.ClaimPort && kb.ReleasePort);
    // COM numbers start at 1 and ttyS numbers at 0, so COM12 becomes ttyS11. The registry keeps
    // the COM name, as the next line shows.
    EXPECT_EQ(kb.ClaimPort("COM12", "Barcode Scanner"), "/dev/ttyS11");
    EXPECT_EQ(TPortUsage::PortOf("Barcode Scanner"), "COM12");
    TPortUsage::Claim("COM13", "Scales");
    EXPECT_EQ(kb.ClaimPort("COM13", "Barcode Scanner"), "");   // another device's port
    EXPECT_EQ(kb.ClaimPort("COM0", "Barcode Scanner"), "");    // not a port: nothing claimed
    kb.ReleasePort("COM12");
    kb.ReleasePort("COM13");   // not the scanner's: logged, the holder keeps it
    EXPECT_EQ(TPortUsage::PortOf("Barcode Scanner"), "");
    EXPECT_EQ(TPortUsage::PortOf("Scales"), "COM13");
    // The claim would outlive this test, and the network test expects an empty list of claims.
    TPortUsage::Release("COM13", "Scales", true);
}

} // namespace
