// Numbers, table status and reply tables of the data module against the store-server
// peer: several terminals (processes) at once, and reply tables read back by dbfread.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "DataFixture.h"
#include "StorePeerProcess.h"
#include "bpl/link/ZelChat.h"
#include "TestValues.h"

namespace {

// Starts one store-server peer for each test in a directory of its own below the temporary one.
// Terminals reach it through TTerminal, either in this process or in forked children, and they
// share the store's tables in the data directory as well as the peer's counters and table states.
struct NumbersPeer : TDataFixture {
    std::string peerDir;
    std::unique_ptr<postest::TStorePeerProcess> peer;

    void SetUp() override {
        TDataFixture::SetUp();
        MakeStore();
        peerDir = dir.path() + "/peer";
        std::filesystem::create_directories(peerDir);
        peer = std::make_unique<postest::TStorePeerProcess>(peerDir);
    }
    // One terminal: its own global state, data module and link, as a separate program has.
    struct TTerminal {
        TPosGlobals hub;
        std::unique_ptr<TDM> dm;
        TPosChat link;
        // Member initialisers run before the constructor body, so this saves the pointer that was
        // current before the body replaces it. Terminals in one process must therefore end in
        // reverse order of their creation.
        TPosGlobals* previous = PosGlobals;
        TTerminal(const std::string& data, int port) {
            // The hub is installed before the module is built, so anything the module looks up
            // through PosGlobals belongs to this terminal.
            PosGlobals = &hub;
            hub.CommandLineMode = true;
            // Confirms messages at once, since a child process has nobody to answer them.
            hub.OnMessageOk = [](const std::string&, const std::string&) { return true; };
            dm = std::make_unique<TDM>();
            dm->SetDataPath(data);
            dm->OnGetStoreNumber = [] { return std::string("100"); };
            link.ServerAddress = "localhost";
            link.SetClientPort(port);
            link.ConnectWindowMs = 3000;
            // Thrown rather than asserted, because a constructor cannot use gtest's ASSERT macros;
            // in a child the exception ends up as an error line in its output.
            if (!link.Connect()) throw std::runtime_error("no link");
            hub.OnSendQuery = [this](TRxTx& r, int t) { return link.SendQuery(r, t); };
            hub.OnTx = [this](const std::string& q, int t, bool b) { return link.Tx(q, t, b); };
        }
        ~TTerminal() {
            // The module is destroyed while its own hub is still current, and only then does the
            // earlier pointer come back.
            link.Disconnect();
            dm.reset();
            PosGlobals = previous;
        }
    };
    // Runs body in n child processes started together; each writes its lines to a file.
    template <class F> std::vector<std::string> InChildren(int n, F body) {
        // The pipe is a starting gate. Each child blocks reading it, and the read ends once no
        // process holds the write end any more, which lets the children go at nearly the same
        // moment.
        int go[2];
        if (pipe(go) != 0) throw std::runtime_error("pipe");
        std::vector<pid_t> kids;
        for (int k = 0; k < n; ++k) {
            pid_t pid = fork();
            if (pid < 0) throw std::runtime_error("fork");
            if (pid == 0) {
                // The child has to close its own copy of the write end, or its read would never
                // see the end of the pipe.
                close(go[1]);
                char c;
                int rc = 0;
                std::ostringstream out;
                if (read(go[0], &c, 1) != 0) rc = 2;   // released when the parent closes its end
                try {
                    // The terminal is created after the fork, so each process has its own
                    // connection and its own open files instead of sharing the parent's.
                    TTerminal t(data, peer->Port());
                    body(t, out);
                } catch (const std::exception& e) {
                    out << "error " << e.what() << "\n";
                    rc = 1;
                }
                // The temporary stream is closed at the end of this statement, so the text is on
                // file before _exit, which flushes no streams.
                std::ofstream(dir.path() + "/child" + std::to_string(k) + ".txt") << out.str();
                // Ends the child on the spot. Returning would run the rest of the test and the
                // fixture's teardown a second time, and exit() would run the handlers inherited
                // from the parent.
                _exit(rc);
            }
            kids.push_back(pid);
        }
        close(go[0]);
        // Closing the parent's write end is what releases the children.
        close(go[1]);
        std::vector<std::string> outputs;
        // Outputs come back in the order the children were started, whichever finished first; each
        // file is read after its writer has ended.
        for (int k = 0; k < n; ++k) {
            int status = 0;
            waitpid(kids[static_cast<size_t>(k)], &status, 0);
            std::string text = postest::ReadFile(dir.path() + "/child" + std::to_string(k) + ".txt");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
            outputs.push_back(text);
        }
        return outputs;
    }
    // Puts the peer into a known state by command. A failed ASSERT leaves just this helper, so the
    // calling test goes on with the failure recorded.
    void Seed(TPosChat& link, std::initializer_list<std::string_view> fields) {
        TRxTx r;
        r.AddTxFields(fields);
        ASSERT_TRUE(link.SendQuery(r, 3)) << r.GetStat();
    }
};

// Two processes draw 50 transaction numbers from the peer and 50 invoice numbers from the shared
// setup table. The sets swallow duplicates, so 2 x 50 = 100 entries in each means that no number
// was given out twice.
TEST_F(NumbersPeer, TwoTerminalsDrawNoNumberTwice) {
    auto outputs = InChildren(2, [](TTerminal& t, std::ostream& out) {
        for (int i = 0; i < 50; ++i) {
            std::string trans;
            t.dm->GetNextTransNo(false, trans);
            t.dm->GetInvoiceNo1();
            const std::string invoice = t.hub.InvoiceNo;
            t.dm->ReleaseInvoiceNo();
            out << trans << "|" << invoice << "\n";
        }
    });
    std::set<std::string> trans, invoices;
    for (const auto& text : outputs) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const size_t bar = line.find('|');
            ASSERT_NE(bar, std::string::npos) << line;
            EXPECT_EQ(bar, 9u) << "padded to nine: " << line;
            trans.insert(line.substr(0, bar));
            invoices.insert(line.substr(bar + 1));
        }
    }
    EXPECT_EQ(trans.size(), 100u);
    EXPECT_EQ(invoices.size(), 100u);
    // The set sorts as text, where "1" comes before "10" and "100", so its first entry shows that
    // counting began at 1.
    EXPECT_EQ(*invoices.begin(), "1");
}

// Both terminals try to take a free table at the same moment: exactly one gets it.
TEST_F(NumbersPeer, TwoTerminalsRacingForOneTableOneWins) {
    // Five rounds give the race several chances to go wrong; each uses a fresh table, T0 to T4,
    // seeded with blank statuses.
    for (int round = 0; round < 5; ++round) {
        {
            // The inner block ends this terminal before the fork, so the children do not inherit
            // its open connection.
            TTerminal setup(data, peer->Port());
            const std::string id = "T" + std::to_string(round);
            Seed(setup.link, {"PEER", "SET", "TABLE", "100", id, "=", "0", "0", "1", " ", " ", "0", ""});
        }
        const std::string id = "T" + std::to_string(round);
        auto outputs = InChildren(2, [&](TTerminal& t, std::ostream& out) {
            // The loser may see O in its own GET, or see a blank and have its SET refused; both
            // come back as false.
            out << (t.dm->SetTableStatus("race", id, ' ', 'O', ' ') ? "won" : "lost") << "\n";
        });
        ASSERT_EQ(outputs.size(), 2u);
        // Two equal texts would mean that both won or both lost.
        EXPECT_NE(outputs[0], outputs[1]) << "round " << round << ": " << outputs[0] << outputs[1];
        TTerminal check(data, peer->Port());
        EXPECT_EQ(check.dm->GetTableStatus(id), 'O');
    }
}

// The compare-and-set itself: another terminal takes the table between this terminal's
// GET and its SET; the server refuses the stale SET and the caller hears of it.
TEST_F(NumbersPeer, StaleSetIsRefusedByTheServer) {
    TTerminal a(data, peer->Port());
    Seed(a.link, {"PEER", "SET", "TABLE", "100", "12", "=", "0", "0", "1", " ", " ", "0", ""});
    // Made while a's hub is current, so this module's queries pass through the same hook that is
    // replaced below.
    TDM other;   // a second terminal's module on the same link
    other.SetDataPath(data);
    other.OnGetStoreNumber = [] { return std::string("100"); };
    bool interleaved = false;
    a.hub.OnSendQuery = [&](TRxTx& r, int t) {
        const bool ok = a.link.SendQuery(r, t);
        if (!interleaved) {
            // Set before the nested call, whose own GET and SET come through this hook again; set
            // afterwards, it would recurse without end.
            interleaved = true;
            // At this point a's GET has been answered but not yet returned, so the other module
            // changes the table in between. a then sees the blank it expects and sends its SET
            // with a stamp that is out of date.
            EXPECT_TRUE(other.SetTableStatus("other", "12", ' ', 'O', ' '));
        }
        return ok;
    };
    EXPECT_FALSE(a.dm->SetTableStatus("mine", "12", ' ', 'X', ' '));
    // The status of the terminal that got in first stands; the X was not written.
    EXPECT_EQ(a.dm->GetTableStatus("12"), 'O');
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("SetTableStatus - TableID=12 refused"), std::string::npos);
}

// ---------------------------------------------------------------- reply tables

struct ReplyTable : NumbersPeer {
    std::unique_ptr<TTerminal> term;
    std::unique_ptr<TDMTable> table;
    void SetUp() override {
        NumbersPeer::SetUp();
        term = std::make_unique<TTerminal>(data, peer->Port());
        table = std::make_unique<TDMTable>("tReply", "REPLY.DBF", data);
        table->SetTranslateASCII(true);
    }
    void TearDown() override {
        // The table goes first, while the terminal it was used with still exists; the peer is
        // stopped last by the base fixture.
        table.reset();
        term.reset();
        NumbersPeer::TearDown();
    }
    // Stores the text as a data file for the peer, asks for it by name and feeds the answer to the
    // module. The result tells two cases apart: false means there was no table to build, while a
    // malformed block leaves as an exception.
    bool Load(const std::string& name, const std::string& lines) {
        postest::WriteFile(peerDir + "/" + name + ".data", lines);
        TRxTx r;
        r.AddTxFields({"PEER", "DATA", name});
        EXPECT_TRUE(term->link.SendQuery(r, 3)) << r.GetStat();
        return term->dm->LoadReplyIntoTable(r, *table);
    }
    // dbfread is a reader independent of the code under test: it prints the field definitions
    // first, then one line for each record. The cp437 encoding matches the translated text that
    // the table stores.
    std::string ReadBack() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                      "import dbfread,sys\n"
                                      "t=dbfread.DBF(sys.argv[1],encoding='cp437')\n"
                                      "print([(f.name,f.type,f.length,f.decimal_count) for f in t.fields])\n"
                                      "for rec in t: print(list(rec.values()))\n",
                                      data + "/REPLY.DBF"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
};

// One header line with four fields as name;type;width;decimals, one full record, and one record
// with nothing but its code. The byte E9 is there to exercise the character translation.
const std::string kGood = "DATA\r\nCODE;C;6;0" + S + "QTY;N;8;2" + S + "WHEN;D;8;0" + S + "OK;L;1;0\r\n" + "A1" + S +
                          "2.5" + S + "07/03/2026" + S + "T\r\n" + "B\xE9" + S + S + S + "\r\n" + S + "DATA\r\n";

// The date is read day first, so 07/03/2026 is 7 March. The E9 byte is stored translated: dbfread
// decodes it as the same accented letter, in UTF-8 C3 A9, and the table's own AsString gives E9
// back.
TEST_F(ReplyTable, DataBlockBuildsTheTableAsDbfreadReadsIt) {
    ASSERT_TRUE(Load("good", kGood));
    EXPECT_TRUE(table->Exclusive());
    EXPECT_EQ(ReadBack(),
              "[('CODE', 'C', 6, 0), ('QTY', 'N', 8, 2), ('WHEN', 'D', 8, 0), ('OK', 'L', 1, 0)]\n"
              "['A1', 2.5, datetime.date(2026, 3, 7), True]\n"
              "['B\xC3\xA9', None, None, None]\n")
        << "an empty numeric, date and logical stay blank";
    table->Open();
    table->Last();
    EXPECT_EQ(table->FieldByName("CODE").AsString(), "B\xE9");
    table->Close();
}

TEST_F(ReplyTable, HeaderWithoutRecordsGivesAnEmptyTable) {
    // Loading a table with other fields first shows that the second load replaces the structure
    // and the records, not just the records.
    ASSERT_TRUE(Load("good", kGood));
    ASSERT_TRUE(Load("empty", "DATA\r\nNAME;C;10;0\r\n" + S + "DATA\r\n"));
    EXPECT_EQ(ReadBack(), "[('NAME', 'C', 10, 0)]\n");
}

// Two kinds of bad answer: no block, or a block without a header, gives false, and a block that
// breaks a rule throws EDataModule. Either way the earlier file must stay byte for byte the same.
TEST_F(ReplyTable, BadRepliesLeaveTheOldTableAsItWas) {
    ASSERT_TRUE(Load("good", kGood));
    const std::string before = postest::ReadFile(data + "/REPLY.DBF");
    EXPECT_FALSE(Load("none", "NODATA\r\n"));
    EXPECT_FALSE(Load("blank", "DATA\r\n" + S + "DATA\r\n"));
    // Each entry breaks one rule of the header or of a value, such as 123456 in a field four wide.
    // The literal with \xA6 is split in two because the A that follows would otherwise be read as
    // part of the hex escape.
    const char* bad[] = {
        "DATA\r\nCODE;C;6\r\nx\r\n",                    // three parts
        "DATA\r\ncode;C;6;0\r\nx\r\n",                  // lower case name
        "DATA\r\nLONGFIELDNAME;C;6;0\r\nx\r\n",         // eleven characters
        "DATA\r\nCODE;X;6;0\r\nx\r\n",                  // unknown type
        "DATA\r\nCODE;C;0;0\r\nx\r\n",                  // no width
        "DATA\r\nQTY;N;40;2\r\n1\r\n",                  // too wide
        "DATA\r\nQTY;N;4;3\r\n1\r\n",                   // decimals beyond the width
        ("DATA\r\nA;C;2;0\xA6" "A;C;2;0\r\nx\r\n"),     // named twice
        "DATA\r\nQTY;N;4;0\r\n123456\r\n",              // a value that does not fit
        "DATA\r\nWHEN;D;8;0\r\n31/02/2026x\r\n",        // not a date
    };
    int n = 0;
    for (const char* block : bad) {
        // The running number gives each block a data file of its own.
        EXPECT_THROW(Load("bad" + std::to_string(n++), block), EDataModule) << block;
        EXPECT_EQ(postest::ReadFile(data + "/REPLY.DBF"), before) << block;
    }
    // A load that fails part way must also remove its working file, whose name would begin with
    // '~'.
    for (const auto& e : std::filesystem::directory_iterator(data))
        EXPECT_NE(e.path().filename().string()[0], '~') << "temporary file left: " << e.path();
}

} // namespace
