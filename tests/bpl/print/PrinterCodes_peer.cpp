// A code set's INIT bytes open every job, so that Windows-1252 text reaches an ESC/POS
// printer with its code table chosen; a set without them, or a table made before the
// column, prints the text alone. Real spooler threads, the peer and a TCP sink.
#include "SpoolerStore.h"
#include "bpl/data/ZelData.h"

using namespace printtest;

namespace {

struct PrinterCodes : TSpoolerStore {
    // PRNTCODE rewritten by python3-dbf in the layout without INIT, holding the ESC/POS row.
    void WriteTableWithoutInit() {
        const auto r = postest::RunProgram(
            {"/usr/bin/python3", "-c",
             "import dbf,sys\n"
             "t=dbf.Table(sys.argv[1],'NAME C(20); C C(40); B1 C(20); B0 C(20); O C(20); BLANK N(4,0)',"
             "dbf_type='db3',codepage='cp1252')\n"
             "t.open(dbf.READ_WRITE)\n"
             "t.append(('ESC/POS','29,86,1','27,33,48','27,33,0','27,112,0,25,250',4))\n"
             "t.close()\n",
             JoinPath(data, "PRNTCODE.DBF")});
        ASSERT_EQ(r.exitCode, 0) << r.out;
    }
    void BlankInit() {
        TDbfTable t;
        t.SetTableName(JoinPath(data, "PRNTCODE.DBF"));
        t.Open();
        t.First();
        t.Edit();
        t.FieldByName("INIT").SetAsString("");
        t.Post();
        t.Close();
    }
};

TEST(PrinterCodeParser, AcceptsCommaSeparatedBytesOnly) {
    struct Case {
        const char* Typed;
        bool Good;
        std::string Bytes;
    };
    const Case cases[] = {
        {"27,112,0,25,250", true, std::string("\x1B\x70\x00\x19\xFA", 5)},
        {"", true, ""},
        {"   ", true, ""},
        {" 27, 1 ", true, "\x1B\x01"},
        {"255", true, "\xFF"},
        {"27,300", false, ""},
        {"a,b", false, ""},
        {"27,,1", false, ""},
        {"-1", false, ""},
        {"27;1", false, ""},
        {"27 1", false, ""},
        {"27,", false, ""},
    };
    for (const Case& c : cases) {
        std::string bytes = "stale";
        EXPECT_EQ(ParsePrintCode(c.Typed, bytes), c.Good) << c.Typed;
        if (c.Good) EXPECT_EQ(bytes, c.Bytes) << c.Typed;
    }
}

TEST_F(PrinterCodes, TheInitBytesOpenEachJobOnlyWhenTheSetHasThem) {
    const std::string text = "Caf\xE9 \xA3 5";
    const std::string init("\x1B\x40\x1B\x74\x10", 5);
    struct Case {
        const char* Name;
        std::function<void(PrinterCodes&)> Table;
        std::string Want;
    };
    const Case cases[] = {
        {"ESC/POS as made", [](PrinterCodes&) {}, init + text + "\r\n"},
        {"INIT blank", [](PrinterCodes& f) { f.BlankInit(); }, text + "\r\n"},
        {"no INIT column", [](PrinterCodes& f) { f.WriteTableWithoutInit(); }, text + "\r\n"},
    };
    StartPrintPeer();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The data module keeps the table open: the file is changed while it is shut.
        DM->tPrntCode.Close();
        c.Table(*this);
        DM->tPrntCode.Open();
        TTcpSink tcp;
        const std::string name = "NREC" + std::to_string(++n);
        AddPrinter({{"FILENAME", name}, {"PORTNAME", name}, {"PORTPAR1", "127.0.0.1:" + std::to_string(tcp.Port)}});
        Start();
        QueueJob(name, {text});
        EXPECT_TRUE(WaitFor([&] { return Count(Statuses(name), "IDLE") >= 1 && tcp.All().size() >= c.Want.size(); }));
        EXPECT_EQ(tcp.All(), c.Want);
        StopSpooler();
        TDbfTable t;
        OpenPorts(t);
        for (t.First(); !t.Eof();) t.Delete();
        t.Close();
    }
}

} // namespace
