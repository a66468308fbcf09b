// The receipt printer against the store-server peer: jobs, copies, drops, refused job
// names, destinations, drawers, the journal and the peer's print verbs.
#include "PrintStore.h"
#include "ScriptedServer.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/link/ZelProtocol.h"

using namespace printtest;

namespace {

// Drives the printer object over a live link and checks both ends: the requests that went out,
// read back with Sent, and the bytes that landed, read from the job files, the preview file and
// the memo. A job lives through three calls: PrnConnect asks for a name, WriteSpool or
// WriteSpoolLine adds bytes, and PrnDisconnect hands the job over with a copy count. The receipt
// calls wrap the same path around SpoolFile and SpoolOutput. Tests start the peer before they ask
// for a job, except the refused-names test, which needs a scripted server to reply with names of
// its own choosing. The last tests call the peer's print verbs directly.
struct PrintPeer : TPrintStore {};

TEST_F(PrintPeer, ExtraCopiesAreWholeFilesAnnouncedBeforeTheJob) {
    StartPrintPeer();
    std::string job = printer->PrnConnect("NRECEIPT");
    ASSERT_FALSE(job.empty());
    ASSERT_TRUE(printer->WriteSpoolLine(job, "Two $5 pies"));
    // The count includes the original, so 3 means two extra copies and the job itself. The name is
    // passed by reference and is empty afterwards, which keeps a finished job from being written
    // to again.
    printer->PrnDisconnect("NRECEIPT", job, 3);
    EXPECT_TRUE(job.empty());

    const auto printed = Sent("PRINT" + S + "PRINT" + S);
    ASSERT_EQ(printed.size(), 3u);
    const std::string original = "NRECEIPT.1";
    EXPECT_EQ(printed.back(), "PRINT" + S + "PRINT" + S + original);   // the job itself comes last
    for (size_t i = 0; i < 2; ++i) {
        // 12 is the length of the announcement before the job name: PRINT is 5, the separator 1,
        // PRINT 5 and the separator 1.
        const std::string copy = printed[i].substr(12);
        EXPECT_NE(copy, original);
        EXPECT_EQ(Job(copy), "Two $5 pies\r\n");
    }
    // One request came from PrnConnect and one from each of the two extra copies, because a copy
    // is a job with its own name and file.
    EXPECT_EQ(Sent("PRINT" + S + "REQUEST" + S + "NRECEIPT").size(), 3u);
}

// An extra copy the queue gives no job for never prints: the printout is not reported as
// sent (a kept payment's owed receipt stays owed), the clerk is told, the rest still goes.
TEST_F(PrintPeer, AnExtraCopyWithNoJobIsNotReportedSent) {
    StartPrintPeer();
    std::vector<std::string> told;
    hub->OnMessageOk = [&](const std::string& t, const std::string&) {
        told.push_back(t);
        return true;
    };
    std::string job = printer->PrnConnect("NRECEIPT");
    ASSERT_FALSE(job.empty());
    ASSERT_TRUE(printer->WriteSpoolLine(job, "Two $5 pies"));
    TRxTx refuse;
    // Armed only after PrnConnect has its name, so the single refusal falls on the first extra
    // copy. Armed earlier, it would hit the original and there would be no job to disconnect.
    refuse.AddTxFields({"PEER", "REFUSE", "1", "PRINT", "REQUEST"});
    ASSERT_TRUE(link.SendQuery(refuse, 3));
    EXPECT_FALSE(printer->PrnDisconnect("NRECEIPT", job, 3));
    EXPECT_EQ(Sent("PRINT" + S + "PRINT" + S).size(), 2u);   // one copy and the job itself
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the rest of the text free.
    EXPECT_EQ(told[0].rfind("The receipt was not sent to the printer: ", 0), 0u) << told[0];
}

// A job under 3 bytes counts as empty on the wire: dropped, except the drawer code alone,
// which is ended as a line and so printed whole.
TEST_F(PrintPeer, EmptyJobsAreDroppedButADrawerJobOfItsOwnIsPrinted) {
    StartPrintPeer();
    // The limit falls between 2 and 3 bytes. A bare line end is 2 bytes and dropped, while "abc"
    // is 3 and printed as it stands. The drawer code is also 2 bytes but gains a line end, making
    // 4, and the other two-byte code gets no such treatment and is dropped.
    struct TCase {
        std::string bytes;
        bool printed;
        std::string file;
    } cases[] = {{"\r\n", false, ""}, {"", false, ""}, {"abc", true, "abc"}, {S + "O", true, S + "O\r\n"},
                 {S + "C", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string job = printer->PrnConnect("NRECEIPT");
        // Kept because PrnDisconnect empties the name in job, and the checks below still need it.
        const std::string name = job;
        printer->WriteSpool(job, c.bytes);
        printer->PrnDisconnect("NRECEIPT", job, 1);
        // The last request under PRINT tells the outcome: a job is ended either by PRINT or by
        // DELETE, with its name as the third field.
        const auto last = Sent("PRINT" + S).back();
        EXPECT_EQ(last, "PRINT" + S + (c.printed ? "PRINT" : "DELETE") + S + name);
        EXPECT_EQ(std::filesystem::exists(JoinPath(JoinPath(data, "Print"), name)), c.printed);
        if (c.printed) EXPECT_EQ(Job(name), c.file);
    }
}

TEST_F(PrintPeer, WithoutAReceiptPrinterNothingIsAskedAndThePreviewFileIsStillWritten) {
    StartPrintPeer();
    // An empty port leaves the terminal with no receipt printer, so no job is requested, yet the
    // layout still runs and fills the preview file.
    Terminal("Print", "Port", 1, "");
    printer->PrintSale("42", 0, 1, 0);
    EXPECT_TRUE(Sent("PRINT").empty());
    EXPECT_NE(PreviewBytes().find("Total Items: 0\r\n"), std::string::npos);
    EXPECT_TRUE(printer->SpoolFile.empty());
}

TEST_F(PrintPeer, JobNamesOutsideThePrintFolderAreRefusedAndTouchNothing) {
    TScriptedServer server;
    link.ServerAddress = "127.0.0.1";
    link.SetClientPort(server.Port());
    link.ConnectWindowMs = 2000;
    ASSERT_TRUE(link.Connect());
    // Takes a sorted list of the paths under the test folder, since directory iteration has no
    // fixed order. Two files are left out so that their appearing does not count as a difference.
    auto listing = [&] {
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.path().filename() != "STATUS001.TXT" && e.path().filename() != "INVOICE.WPI")
                all.push_back(e.path().string());
        std::sort(all.begin(), all.end());
        return all;
    };
    TDM::BugTrack("Refused names follow");   // the log's folder exists before the first listing
    for (const std::string name : {"../x", "a/b", "a\\b", "..", ""}) {
        SCOPED_TRACE(name);
        server.SetReply(ZelProtocol::EncodeReplyLines({"PRINT" + S + name, "STAT" + S + "OK" + S}));
        const auto before = listing();
        printer->PrintSale("42", 0, 1, 0);
        // This name is made by hand and has not come through PrnConnect, so WriteSpool, CancelJob
        // and PrnDisconnect must each turn it down without relying on an earlier check.
        std::string job = "../x";
        printer->WriteSpool(job, "overwritten?");
        printer->CancelJob(job);
        printer->PrnDisconnect("NRECEIPT", job, 1);
        EXPECT_EQ(listing(), before);
        // The empty name is held only to the unchanged listing, not to a log entry.
        if (!name.empty()) EXPECT_NE(BugLog().find("Refused print job name " + name), std::string::npos);
    }
    // Checked over the whole run: a refused name must not travel back in a request to print or to
    // delete.
    for (const auto& r : server.Requests()) EXPECT_EQ(r.find("PRINT" + S + "PRINT"), std::string::npos) << r;
    for (const auto& r : server.Requests()) EXPECT_EQ(r.find("PRINT" + S + "DELETE"), std::string::npos) << r;
}

// What the layout was asked for; it writes one line and answers as an A4 or text layout.
struct Destinations : TPrintStore {
    std::vector<std::string> layouts;
    void SetUp() override {
        TPrintStore::SetUp();
        // Stands in for the real layout and records how it was called. The line it writes makes
        // the job longer than 3 bytes, so it is not dropped as empty, and the return value of 1 or
        // 0 tells the caller whether the layout was A4.
        printer->OnSaleLayout = [this](TPosPrinter& p, const TPosPrinter::TSaleLayout& s) {
            layouts.push_back(std::string(s.A4 ? "A4" : "text") + (s.Direct ? " direct" : "") +
                              (s.DeliveryDocket ? " docket" : ""));
            p.WriteLn("body");
            return s.A4 ? 1 : 0;
        };
        StartPrintPeer();
    }
};

TEST_F(Destinations, OutputKindSaleTypeAndInvoiceSettingsChooseThePrintouts) {
    const std::string receiptTo = "Print Receipt To - |PO&S Printer|None|P&C Printer";
    const std::string sure = "Are you Sure?|PO&S Printer|None|P&C Printer";
    struct TCase {
        std::string output;
        int kind;
        std::string saleType;
        // The first value goes to Crystal:ForInvoices and the second to setting 204. The tens
        // digit of the first governs the docket: 2, as in 22, marks the printouts as dockets
        // without a yes/no question, while 1 asks first, as the block after the loop shows. For a
        // text charge sale, 0 in setting 204 gives a second invoice and 4 leaves it out.
        int crystal, second;
        // Answers for the destination questions in the order they are asked: 1 is the receipt
        // printer, 2 prints nothing, 3 gives an A4 layout. With {3, 1} the first printout is A4
        // and the second is text.
        std::deque<int> choices;
        std::vector<std::string> layouts;
        size_t jobs;   // PRINT¦REQUEST for the receipt printer
        int hides;
        std::vector<std::string> asked;
    } cases[] = {
        {"Printer", 0, "PUR", 0, 0, {}, {"text"}, 1, 0, {}},
        {"printer", 0, "PUR", 0, 0, {}, {"text"}, 1, 0, {}},          // the job opens whatever the case
        {"Screen", 0, "PUR", 0, 0, {}, {"text"}, 0, 1, {}},
        {"screen", 0, "PUR", 0, 0, {}, {"text"}, 0, 0, {}},           // shown only for "Screen" itself
        {"Both", 0, "PUR", 0, 0, {}, {"text"}, 1, 1, {}},
        {"None", 0, "PUR", 0, 0, {}, {"text"}, 0, 0, {}},
        {"None", 2, "PUR", 0, 0, {}, {"text"}, 0, 0, {}},
        {"A4Screen", 0, "PUR", 0, 0, {}, {"A4"}, 0, 1, {}},
        {"A4DIRECT", 0, "PUR", 0, 0, {}, {"A4"}, 0, 1, {}},
        {"Ask", 0, "PUR", 0, 0, {1}, {"text direct"}, 1, 0, {receiptTo}},
        {"Ask", 0, "PUR", 0, 0, {2}, {}, 0, 0, {receiptTo}},
        {"Ask", 0, "PUR", 0, 0, {3}, {"A4 direct"}, 1, 1, {receiptTo}},
        {"Ask", 3, "PUR", 0, 0, {}, {"text direct"}, 0, 1, {}},       // a quote is never asked
        {"Printer", 0, "CHG", 0, 0, {}, {"text", "text"}, 2, 0, {}},  // two text invoices
        {"Printer", 0, "CHG", 0, 4, {}, {"text"}, 1, 0, {}},
        {"Printer", 0, "CHG", 1, 3, {}, {"A4 direct", "A4"}, 2, 2, {}},
        {"Printer", 0, "CHG", 22, 2, {3, 1}, {"A4 docket", "text docket"}, 2, 1, {receiptTo, sure}},
        {"Printer", 1, "CHG", 0, 1, {1}, {"text"}, 1, 0, {receiptTo}},  // a reprint: no second invoice
        {"Printer", 1, "CHG", 0, 0, {}, {"text"}, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output + " kind " + std::to_string(c.kind) + " " + c.saleType + " " + std::to_string(c.crystal) +
                     "/" + std::to_string(c.second));
        // One fixture serves the whole table, so each pass sets the output, both invoice settings
        // and the sale type, then clears what the previous pass recorded.
        Terminal("Print", "Output", 1, c.output);
        LIni->WriteInteger("Crystal", "ForInvoices", c.crystal);
        LIni->WriteIntSetting(204, c.second);
        hub->SetSaleType(c.saleType);
        layouts.clear();
        asked.clear();
        choices = c.choices;
        hides = 0;
        // Sent requests pile up over the passes, so the jobs of one case are the difference
        // between two counts.
        const size_t before = Sent("PRINT" + S + "REQUEST").size();
        printer->PrintSale("42", 0, 1, c.kind);
        EXPECT_EQ(layouts, c.layouts);
        EXPECT_EQ(Sent("PRINT" + S + "REQUEST").size() - before, c.jobs);
        EXPECT_EQ(hides, c.hides);
        EXPECT_EQ(asked, c.asked);
        EXPECT_TRUE(printer->SpoolFile.empty());
    }
    // The delivery docket question for a charge sale with the tens digit 1.
    LIni->WriteInteger("Crystal", "ForInvoices", 10);
    // The last case left a charge sale, output to the printer and setting 204 at 0, so two text
    // invoices come out. A single yes is queued, and it makes both of them dockets.
    yesNo = {true};
    messages.clear();
    layouts.clear();
    printer->PrintSale("42", 0, 1, 0);
    EXPECT_TRUE(Said("Print Delivery Docket?: Would you like to print a Delivery Docket as well?"));
    EXPECT_EQ(layouts, (std::vector<std::string>{"text docket", "text docket"}));
}

TEST_F(PrintPeer, ForcedReceiptPrinterPrintsABillEvenWithOutputNone) {
    StartPrintPeer();
    Terminal("Print", "Output", 1, "None");
    // The second argument of 1 forces the receipt printer. The table above has the same output
    // None and kind 2 with a 0 here, and that prints no job.
    printer->PrintSale("42", 1, 1, 2);
    ASSERT_EQ(Sent("PRINT" + S + "PRINT").size(), 1u);
    EXPECT_NE(Job("NRECEIPT.1").find("BALANCE DUE"), std::string::npos);
}

TEST_F(PrintPeer, RawBytesReachTheJobAndThePreviewFileButNotThePreview) {
    StartPrintPeer();
    printer->ConnectReceiptPrinter();
    printer->SpoolOutput = true;
    printer->Echo = true;
    printer->WriteLn("a\tb");
    // The literal is split because a hex escape takes in as many hex digits as follow; written as
    // one string, the E and the 1 would become part of the escape.
    printer->WriteLn("\x1B" "E1");
    printer->WriteLn("plain");
    printer->DisconnectReceiptPrinter(1);
    const std::string bytes = "a\tb\r\n\x1B" "E1\r\nplain\r\n";
    EXPECT_EQ(Job("NRECEIPT.1"), bytes);
    EXPECT_EQ(PreviewBytes(), bytes);
    // A tab or an escape byte is enough to keep a line out of the memo, though both lines stand
    // unchanged in the job and in the preview file.
    EXPECT_EQ(memo, std::vector<std::string>{"plain"});
}

TEST_F(PrintPeer, AllDrawersGetADrawerJobEachAddressedByName) {
    StartPrintPeer();
    // After the equals sign come description, location, redirect and state. KITCHEN below is
    // redirected to BAR.
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "BAR", "=", "Bar printer", "00 Bar", "", "OK"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "KITCHEN", "=", "Kitchen", "00 Back", "BAR", "OK"}));
    printer->OpenAllDrawers();
    // The redirect does not change the address: KITCHEN is still asked for by its own name. The
    // job numbers run on across printers, hence BAR.1 and KITCHEN.2.
    EXPECT_EQ(Sent("PRINT" + S + "REQUEST"),
              (std::vector<std::string>{"PRINT" + S + "REQUEST" + S + "BAR", "PRINT" + S + "REQUEST" + S + "KITCHEN"}));
    EXPECT_EQ(Sent("PRINT" + S + "PRINT"),
              (std::vector<std::string>{"PRINT" + S + "PRINT" + S + "BAR.1", "PRINT" + S + "PRINT" + S + "KITCHEN.2"}));
    EXPECT_EQ(Job("BAR.1"), S + "O\r\n");
    EXPECT_EQ(Job("KITCHEN.2"), S + "O\r\n");

    std::vector<TPosPrinter::TLines> grid;
    printer->FillPrinterGrid(grid, 4);
    // A heading row and two printers. The grid puts the redirect before the location, the reverse
    // of the peer's order, and shows the location without its leading "00 ".
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(grid[0], (TPosPrinter::TLines{"Name", "Description", "Redirect", "Location"}));
    EXPECT_EQ(grid[2], (TPosPrinter::TLines{"KITCHEN", "Kitchen", "BAR", "Back"}));
}

TEST_F(PrintPeer, TheDrawerGoesIntoTheOpenReceiptOrAJobOfItsOwn) {
    StartPrintPeer();
    ASSERT_TRUE(Clerk);
    printer->ConnectReceiptPrinter();
    printer->SpoolOutput = true;
    printer->OpenDrawer();   // no drawer printer: into the receipt
    printer->DisconnectReceiptPrinter(1);
    // The receipt holds nothing but the drawer code, so the job is ended as a line and is 4 bytes
    // long. The preview file keeps the bare 2 bytes.
    EXPECT_EQ(Job("NRECEIPT.1"), S + "O\r\n");
    EXPECT_EQ(PreviewBytes(), S + "O");
    // A single request shows that the drawer code went into the open receipt and did not start a
    // second job.
    EXPECT_EQ(Sent("PRINT" + S + "REQUEST").size(), 1u);
}

struct DrawerJob : TPrintStore {};

// Every way the drawer is opened reaches the peer as a job of 3 bytes or more, which a
// server keeping the wire rule prints: a job of its own on each printer, or the receipt job
// holding nothing but the drawer.
TEST_F(DrawerJob, NoJobUnderThreeBytesReachesThePeer) {
    StartPrintPeer();
    ASSERT_TRUE(Clerk);
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "BAR", "=", "Bar printer", "00 Bar", "", "OK"}));
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "KITCHEN", "=", "Kitchen", "00 Back", "", "OK"}));
    printer->OpenAllDrawers();
    printer->ConnectReceiptPrinter();
    printer->SpoolOutput = true;
    printer->OpenDrawer();
    printer->DisconnectReceiptPrinter(1);
    const auto printed = Sent("PRINT" + S + "PRINT" + S);
    // Two jobs come from OpenAllDrawers, one for each seeded printer, and the third is the
    // receipt.
    ASSERT_EQ(printed.size(), 3u);
    for (const std::string& line : printed) {
        const std::string job = line.substr(12);
        EXPECT_GE(Job(job).size(), 3u) << job;
        EXPECT_EQ(Job(job), S + "O\r\n") << job;
    }
    EXPECT_TRUE(Sent("PRINT" + S + "DELETE").empty());
}

// No receipt open and no drawer printer (neither the clerk's nor Print:Port20): the drawer
// stays shut, each time in the log, told once per sign-on.
TEST_F(PrintPeer, ADrawerThatNoPrinterNamesIsToldOncePerSignOn) {
    StartPrintPeer();
    ASSERT_TRUE(Clerk);
    printer->OpenDrawer();
    // The same clerk is still signed on, so this second call adds a log entry but no further
    // message.
    printer->OpenDrawer();
    EXPECT_EQ(messages, std::vector<std::string>{"POS: No cash drawer is set up"});
    const std::string log = BugLog();
    const size_t first = log.find("no drawer printer for clerk");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("no drawer printer for clerk", first + 1), std::string::npos) << log;
    EXPECT_TRUE(Sent("PRINT" + S + "REQUEST").empty());

}

TEST_F(PrintPeer, JournalEntriesAreOneRequestWithLineEndsSpeltOut) {
    StartPrintPeer();
    // The switch outlives this test, so it is set back to true below; the next test asserts that
    // value before it starts.
    Config().Debug.NoJournal = false;
    printer->AddToJournal("Sale Cancelled\r\n$5.00");
    printer->SetJournalActive(true);
    printer->WriteLn("line 1");
    printer->WriteLn(S + "T1tall" + S + "T0");
    printer->SetJournalActive(false);
    Config().Debug.NoJournal = true;
    // AddToJournal sends a request by itself, while lines written with the journal active are
    // gathered into one. In the second entry the first of the two separators joins the lines and
    // the next one begins the T1 code.
    EXPECT_EQ(Sent("JOURNAL"),
              (std::vector<std::string>{"JOURNAL" + S + "ADD" + S + "Sale Cancelled#13#10$5.00",
                                        "JOURNAL" + S + "ADD" + S + "line 1" + S + S + "T1tall" + S + "T0"}));
}

TEST_F(PrintPeer, NoJournalSendsNothingWhileTheCameraGetsEveryLine) {
    StartPrintPeer();
    ASSERT_TRUE(Config().Debug.NoJournal);
    LIni->WriteStringSetting(20, "/dev/ttyS3");
    printer->OpenCameraPort();
    ASSERT_TRUE(printer->CameraPortOpen());
    printer->AddToJournal("Selling screen accessed");
    printer->SetJournalActive(true);
    printer->WriteLn("Loaf    3.20");
    printer->SetJournalActive(false);
    EXPECT_TRUE(Sent("JOURNAL").empty());
    // The camera gets both the direct journal entry and the written line, each with its own line
    // end, although no journal request is sent.
    EXPECT_EQ(printer->CameraLines(), (std::vector<std::string>{"Selling screen accessed\r\n", "Loaf    3.20\r\n"}));
    printer->CloseCameraPort();
    LIni->WriteStringSetting(20, "None");
    printer->OpenCameraPort();
    EXPECT_FALSE(printer->CameraPortOpen());
}

// ---------------------------------------------------------------- the peer's verbs

TEST_F(PrintPeer, RequestNamesTheJobByItsPrinterAndMakesItsFileOnlyWithAPrintFolder) {
    for (bool printDir : {true, false}) {
        SCOPED_TRACE(printDir);
        StartPrintPeer(printDir);
        // The folder is emptied but left in place, so in the pass without a print folder a missing
        // file comes from how the peer was started and not from a missing directory.
        std::filesystem::remove_all(JoinPath(data, "Print"));
        std::filesystem::create_directories(JoinPath(data, "Print"));
        TRxTx r;
        // Asked for in lower case, the printer comes back in capitals with the job number after a
        // dot.
        ASSERT_TRUE(Peer({"PRINT", "REQUEST", "nreceipt"}, &r));
        EXPECT_EQ(r.GetValue("PRINT"), "NRECEIPT.1");
        EXPECT_EQ(PrintFolder(), printDir ? std::vector<std::string>{"NRECEIPT.1"} : std::vector<std::string>{});
        for (const std::string bad : {"../X", "A B", "A.B"}) EXPECT_FALSE(Peer({"PRINT", "REQUEST", bad})) << bad;
        // Both links are closed before the peer goes, and its folder is removed, because the
        // second pass expects numbering to begin at 1 again.
        link.Disconnect();
        shopLink.Disconnect();
        peer.reset();
        std::filesystem::remove_all(dir.path() + "/peer");
    }
}

TEST_F(PrintPeer, StatusGetListsSeededPrintersAndPrintersWithJobs) {
    StartPrintPeer();
    ASSERT_TRUE(Peer({"PEER", "SET", "PRINTER", "BAR", "=", "Bar printer", "00 Bar", "", "OK"}));
    TRxTx r;
    ASSERT_TRUE(Peer({"PRINT", "REQUEST", "NRECEIPT"}, &r));
    std::vector<std::string> list;
    // BAR is listed because it was seeded. NRECEIPT is known only through the request above, so
    // its description and location are blank and its state is INIT.
    EXPECT_EQ(printer->GetPrinterList(&list, false), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"BAR" + S + "Bar printer" + S + "00 Bar" + S + S + "OK",
                                              "NRECEIPT" + S + S + S + S + "INIT"}));
    // With true the list holds names alone. It replaces the earlier content; otherwise it would
    // have four entries.
    EXPECT_EQ(printer->GetPrinterList(&list, true), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"BAR", "NRECEIPT"}));
    // A status request that carries a state gets no DATA line in its reply, unlike one that reads
    // the list.
    ASSERT_TRUE(Peer({"PRINT", "STATUS", "NRECEIPT", "OK"}, &r));
    EXPECT_EQ(r.FindLine("DATA"), -1);
}

// A report's lines go out in blocks: the job handed over in the middle of the run is
// whole, a preview cleared in the middle keeps only what follows, and a run longer than a
// block reaches the preview file whole.
TEST_F(PrintPeer, ABatchedPrintoutHandsOverWholeJobsAndLeavesTheWholePreview) {
    StartPrintPeer();
    const std::string job = printer->PrnConnect("NRECEIPT");
    ASSERT_FALSE(job.empty());
    printer->SpoolFile = job;
    printer->SpoolOutput = true;
    std::string rest;
    {
        TPosPrinter::TBatch batch(*printer);
        printer->WriteLn("one");
        printer->WriteLn("two $");
        // Lines may still be held by the batch at this point, so they have to reach the job before
        // its PRINT request goes out.
        printer->DisconnectReceiptPrinter(1);
        // WriteLn replaces the dollar sign with the configured currency string, whereas
        // WriteSpoolLine in the first test left it as typed.
        EXPECT_EQ(Job(job), "one\r\ntwo " + FormatSettings.CurrencyString + "\r\n");
        EXPECT_EQ(Sent("PRINT" + S + "PRINT" + S).back(), "PRINT" + S + "PRINT" + S + job);
        printer->SpoolOutput = false;
        // The two receipt lines must not turn up in the preview file later, even if the batch was
        // still holding them.
        printer->ClearPreviewFile();
        // The run comes to 121,890 bytes with line ends: 3000 times 37 fixed characters, plus
        // 10,890 digits.
        for (int i = 0; i < 3000; ++i) {
            const std::string line = "line " + std::to_string(i) + std::string(30, '.');
            printer->WriteLn(line);
            rest += line + "\r\n";
        }
        // Ends the batch before its scope closes, so the preview can be read here. The check after
        // the scope shows that the destructor adds nothing a second time and that later lines are
        // written directly.
        batch.End();
        EXPECT_EQ(PreviewBytes(), rest);
    }
    printer->WriteLn("after");
    EXPECT_EQ(PreviewBytes(), rest + "after\r\n");
}

} // namespace
