/*
 * Tests the link to the server from the inside out: building and framing requests, cutting reply
 * bytes into lines, then whole exchanges over loopback with a scripted server. Fields are joined
 * by S, the byte 0xA6; a request is one line or a block with its length in front, and a reply ends
 * at a status line that is not empty. The link tests set what the server answers before they send.
 * Lines the server pushes are handled on the main thread, so a test must pump it before it can see
 * their events.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "ScriptedServer.h"
#include "TestSupport.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/link/ZelChat.h"
#include "bpl/shell/ZelGlobals.h"
#include "bpl/link/ZelProtocol.h"
#include "bpl/link/ZelRequest.h"
#include "common/FileNames.h"
#include "common/IniObjectStorage.h"
#include "common/MainThread.h"
#include "TestValues.h"

namespace {

// ---------------------------------------------------------------- connecting

// A socket joined to itself, which a reconnect to a port of this host without a listener
// can get, is told apart from a connection to a server.
TEST(ChatConnect, ASocketJoinedToItselfIsNoConnection) {
    // Binds to port 0, which lets the system pick a free port, and reads the address back to learn
    // which one it was.
    auto loopback = [](int fd) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return a;
    };
    const int self = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in own = loopback(self);
    // TCP lets a bound socket connect to its own address with no listener at all, so this succeeds
    // and looks like a normal connection.
    ASSERT_EQ(connect(self, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    EXPECT_TRUE(IsSelfConnection(self));

    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in listening = loopback(server);
    // The system completes a connection to a listening socket by itself, so no accept is needed
    // for the client below.
    ASSERT_EQ(listen(server, 1), 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&listening), sizeof listening), 0);
    EXPECT_FALSE(IsSelfConnection(client));
    for (int fd : {self, server, client}) close(fd);
}

// ---------------------------------------------------------------- request lines

TEST(ChatRequest, FieldsThatWouldChangeTheRequestAreRefused) {
    EXPECT_EQ(RequestLine({"TABLE", "100", "GET", "T1", "0"}), "TABLE" + S + "100" + S + "GET" + S + "T1" + S + "0");
    // The separator would add a field, and CR or LF would end the line and start another request.
    // A field holding any of them is refused, on its own, in a field list and as an argument of a
    // format.
    for (std::string bad : {"A" + S + "B", std::string("A\rB"), std::string("A\nB"), S}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsSafeRequestField(bad));
        EXPECT_THROW(RequestLine({"TABLE", bad}), ERequestField);
        EXPECT_THROW(FormatRequest("TABLE\xA6%s\xA6GET", {bad}), ERequestField);
    }
    // Blanks inside a field are allowed, and %d takes a 64-bit integer.
    EXPECT_EQ(FormatRequest("TABLE\xA6%s\xA6GET\xA6%s\xA6%d", {"100", "T 1", int64_t{9999}}),
              "TABLE" + S + "100" + S + "GET" + S + "T 1" + S + "9999");
    // Fewer arguments than placeholders is an error, not an empty field.
    EXPECT_THROW(FormatRequest("%s\xA6%s", {"1"}), EPosError);
    TRxTx r;
    EXPECT_THROW(r.AddTx("GLOBAL\xA6TRANS\r\nGLOBAL\xA6PIZZA"), ERequestField);
    // The refused line must not be left behind, or the next send would carry it.
    EXPECT_TRUE(r.Tx.empty());
}

TEST(ChatRequest, FramingOfOneLineAndOfABlock) {
    EXPECT_EQ(ZelProtocol::EncodeRequest({"GLOBAL" + S + "TRANS"}), "GLOBAL" + S + "TRANS\r\n");
    // The length counts the line ends: \"A\" with CR LF is 3 bytes and \"BC\" is 4, together 7. A
    // single line goes out bare, without a header.
    EXPECT_EQ(ZelProtocol::EncodeRequest({"A", "BC"}), "B" + S + "7" + S + "C\r\nA\r\nBC\r\n");
}

// ---------------------------------------------------------------- the exchange object

TEST(ChatRxTx, ValuesLinesAndCursor) {
    TRxTx r;
    r.Rx = {"NUMBER" + S + "12", "", "STAT" + S + "OK" + S + "1", "DATA", "1" + S + "ANN"};
    EXPECT_EQ(r.GetStat(), "OK" + S + "1");
    EXPECT_EQ(r.GetValue("NUMBER"), "12");
    // The name must match up to the separator, so the beginning of NUMBER finds nothing.
    EXPECT_EQ(r.GetValue("NUMB"), "");
    EXPECT_EQ(r.FindLine("DATA"), 3);
    // FindLine leaves the cursor on the line it found, and NextLine goes on from there.
    EXPECT_EQ(r.Cursor, 3);
    EXPECT_EQ(r.NextLine(), "1" + S + "ANN");
    // Past the last line the answer is an empty string.
    EXPECT_EQ(r.NextLine(), "");
    EXPECT_EQ(r.FindLine("NOPE"), -1);
    r.Cursor = 1; // an empty line: CurrentLine moves on
    EXPECT_EQ(r.CurrentLine(), "STAT" + S + "OK" + S + "1");
    r.Clear();
    EXPECT_TRUE(r.Rx.empty() && r.Tx.empty());
    EXPECT_EQ(r.Cursor, 0);
}

// ---------------------------------------------------------------- cutting replies

struct TCut {
    // The fifo and the lines live on between calls of Feed, so a test can cut a reply at any byte
    // and see what each piece brings about.
    TFifo fifo;
    TRxTx rx;
    std::vector<std::string> progress;
    TReplyProgress Feed(const std::string& bytes) {
        fifo.Write(bytes.data(), bytes.size());
        return ProcessReplyBytes(fifo, rx, [this](const std::string& t) { progress.push_back(t); });
    }
};

TEST(ChatReply, CompleteOnlyWithANonEmptyStatusLine) {
    TCut c;
    TCut empty;
    // A status line with nothing after the separator does not end the reply.
    EXPECT_EQ(empty.Feed("NUMBER" + S + "5\r\nSTAT" + S + "\r\n"), TReplyProgress::NeedMore); // empty status
    EXPECT_EQ(c.Feed("NUMBER" + S + "5\r\nST"), TReplyProgress::NeedMore);
    // CR alone does not end a line; the LF in the next piece does.
    EXPECT_EQ(c.Feed("AT" + S + "OK" + S + "\r"), TReplyProgress::NeedMore);
    EXPECT_EQ(c.Feed("\n"), TReplyProgress::Complete);
    EXPECT_EQ(c.rx.GetValue("NUMBER"), "5");
    EXPECT_EQ(c.rx.GetStat(), "OK" + S);
}

TEST(ChatReply, ShortLinesAreSkippedAndProgressKeptOut) {
    TCut c;
    // The empty line and the single X are dropped. The PROGRESS line goes to the callback and not
    // into Rx, so callers do not find it among the data.
    EXPECT_EQ(c.Feed("\r\nX\n" "PROGRESS" + S + "Loading 50%\r\nA" + S + "1\r\nSTAT" + S + "OK" + S + "\r\n"),
              TReplyProgress::Complete);
    EXPECT_EQ(c.rx.Rx, (std::vector<std::string>{"A" + S + "1", "STAT" + S + "OK" + S}));
    EXPECT_EQ(c.progress, (std::vector<std::string>{"Loading 50%"}));
}

TEST(ChatReply, ABlockIsTakenWholeOnceItsBytesAreThere) {
    TCut c;
    // An old line shows the moment at which the block takes over: it stays until the last byte of
    // the body has come.
    c.rx.Rx = {"OLD"};
    // The body so far is DATA with its line end, 6 of the 12 bytes.
    EXPECT_EQ(c.Feed("B" + S + "12" + S + "C\r\nDATA\r\n"), TReplyProgress::NeedMore);
    EXPECT_EQ(c.rx.Rx, std::vector<std::string>{"OLD"});
    // The literal is split after \xA6 because D is a hex digit and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(c.Feed("1\r\n\xA6" "D"), TReplyProgress::NeedMore); // 11 of 12 bytes
    EXPECT_EQ(c.rx.Rx, std::vector<std::string>{"OLD"});
    EXPECT_EQ(c.Feed("A"), TReplyProgress::NeedMore);                // all 12: lines replaced
    // The last line of a block counts even without a line end, since the length closes it. The
    // result is still NeedMore, as no status line has come.
    EXPECT_EQ(c.rx.Rx, (std::vector<std::string>{"DATA", "1", S + "DA"}));
    // a status line right behind the block, in the same read, is not left waiting
    TCut d;
    EXPECT_EQ(d.Feed("B" + S + "3" + S + "C\r\nA\r\nSTAT" + S + "OK" + S + "\r\n"), TReplyProgress::Complete);
    EXPECT_EQ(d.rx.Rx, (std::vector<std::string>{"A", "STAT" + S + "OK" + S}));
}

TEST(ChatReply, BadBlockHeadersAreMalformed) {
    // A length that is no number, is negative, is missing or is far too large. The good status
    // line behind the header does not rescue the reply.
    for (std::string header : {"B" + S + "x" + S + "C", "B" + S + "-1" + S + "C", "B" + S + S + "C",
                               "B" + S + "99999999999" + S + "C"}) {
        SCOPED_TRACE(header);
        TCut c;
        EXPECT_EQ(c.Feed(header + "\r\nSTAT" + S + "OK" + S + "\r\n"), TReplyProgress::Malformed);
    }
}

// A line outside a block ends at 64 KB: the server's reader and the client's say so at
// once however the bytes arrive, and each search starts where the last one stopped.
TEST(ChatReply, AnEndlessLineIsRefusedOnBothSides) {
    using R = ZelProtocol::TRequestReader::TResult;
    const size_t cap = ZelProtocol::kMaxLineBytes;
    struct TCase {
        const char* What;
        std::string Bytes;
        R Request;
        TReplyProgress Reply;
    };
    const std::string stat = "STAT" + S + "OK" + S + "\r\n";
    // The first line is the cap less 2 letters plus CR LF, exactly the cap, and passes. The block
    // body is the cap plus 10 letters plus CR LF, which makes the announced cap plus 12; it passes
    // because the limit on lines does not apply inside a block.
    const std::vector<TCase> cases = {
        {"a line of the cap", std::string(cap - 2, 'x') + "\r\n" + stat, R::Complete, TReplyProgress::Complete},
        {"one byte more without its end", std::string(cap + 1, 'x'), R::TooLong, TReplyProgress::Malformed},
        {"a longer line with its end", std::string(cap + 1, 'x') + "\r\n" + stat, R::TooLong, TReplyProgress::Malformed},
        {"a block whose body is larger", "B" + S + std::to_string(cap + 12) + S + "C\r\n" + std::string(cap + 10, 'x') +
                                              "\r\n" + stat, R::Complete, TReplyProgress::Complete},
    };
    for (const auto& c : cases) {
        ZelProtocol::TRequestReader reader;
        TCut cut;
        std::vector<std::string> lines;
        R got = R::NeedMore;
        TReplyProgress reply = TReplyProgress::NeedMore;
        // Fed in pieces smaller than the cap, so a long line arrives over several calls and the
        // reader has to keep count between them. The loop stops at the first result other than
        // NeedMore.
        for (size_t at = 0; at < c.Bytes.size() && got == R::NeedMore; at += 16384) {
            reader.Feed(std::string_view(c.Bytes).substr(at, 16384));
            got = reader.Take(lines);
        }
        for (size_t at = 0; at < c.Bytes.size() && reply == TReplyProgress::NeedMore; at += 16384)
            reply = cut.Feed(c.Bytes.substr(at, 16384));
        EXPECT_EQ(got, c.Request) << c.What;
        EXPECT_EQ(reply, c.Reply) << c.What;
    }
}

// A request block is gathered up to 1 MB: a header announcing more is refused as soon as
// it is read, before any byte of its body is buffered; one of the cap is taken whole.
TEST(ChatReply, ARequestBlockOverTheCapIsRefusedAtItsHeader) {
    using R = ZelProtocol::TRequestReader::TResult;
    const size_t cap = ZelProtocol::kMaxRequestBlockBytes;
    // The refusals differ: a length up to kMaxBlockBytes is a valid header that asks for too much,
    // TooLarge, while one byte more is not a valid header at all, Malformed.
    const struct {
        size_t Announced;
        R Header;   // after the header alone
        R Whole;    // after the body too
    } cases[] = {
        {cap, R::NeedMore, R::Complete},
        {cap + 1, R::TooLarge, R::TooLarge},
        {ZelProtocol::kMaxBlockBytes, R::TooLarge, R::TooLarge},
        {ZelProtocol::kMaxBlockBytes + 1, R::Malformed, R::Malformed},
    };
    for (const auto& c : cases) {
        ZelProtocol::TRequestReader reader;
        std::vector<std::string> lines;
        const std::string header = "B" + S + std::to_string(c.Announced) + S + "C\r\n";
        reader.Feed(header);
        EXPECT_EQ(reader.Take(lines), c.Header) << c.Announced;
        // A refused header is final, so there is no body to send for it.
        if (c.Header != R::NeedMore) continue;
        // The announced length less 2 letters, plus CR LF, fills the body exactly.
        reader.Feed(std::string(c.Announced - 2, 'x') + "\r\n");
        EXPECT_EQ(reader.Take(lines), c.Whole) << c.Announced;
        // Nothing is left over to be taken for the start of another request.
        EXPECT_EQ(reader.Pending(), 0u);
    }
}

// ---------------------------------------------------------------- the link over loopback

const std::string kOk = "STAT" + S + "OK" + S + "\r\n";

// A link already connected to a scripted server on this host. The server is declared before the
// link and so outlives it when the members are destroyed. Tests that read bugs while the link is
// up take bugLock first.
struct TLinkFixture : ::testing::Test {
    TScriptedServer server;
    TPosChat link;
    std::vector<std::string> bugs;
    void SetUp() override {
        link.ServerAddress = "127.0.0.1";
        link.SetClientPort(server.Port());
        link.ConnectWindowMs = 2000;
        link.OnBugTrack = [this](const std::string& s) {
            std::lock_guard<std::mutex> l(bugLock);
            bugs.push_back(s);
        };
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can count on
        // a connection.
        ASSERT_TRUE(link.Connect());
        ASSERT_TRUE(link.Connected());
    }
    // Runs tasks posted to the main thread until cond holds or 5 s passed.
    template <class F> bool PumpUntil(F cond, int ms = 5000) {
        // Rounds of 10 ms, so 5000 ms is 500 of them; the condition is looked at before each
        // round.
        for (int i = 0; i < ms / 10 && !cond(); ++i) {
            MainThread::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // One more turn for a task posted during the last sleep, before the condition is judged
        // for good.
        MainThread::Pump();
        return cond();
    }
    std::mutex bugLock;
};

TEST_F(TLinkFixture, SendsTheExactBytesOfALineAndOfABlock) {
    server.Reply = kOk;
    TRxTx r;
    r.AddTxFields({"GLOBAL", "TRANS"});
    EXPECT_TRUE(link.SendQuery(r, 3));
    // Without this the second request would also carry the line of the first.
    r.Clear();
    r.AddTx("A");
    r.AddTx("BC");
    EXPECT_TRUE(link.SendQuery(r, 3));
    auto req = server.Requests();
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0], "GLOBAL" + S + "TRANS\r\n");
    EXPECT_EQ(req[1], "B" + S + "7" + S + "C\r\nA\r\nBC\r\n");
}

TEST_F(TLinkFixture, AReplyInManySmallReadsEndsWithItsStatusLine) {
    server.Reply = "PROGRESS" + S + "half way\r\nNUMBER" + S + "1234\r\nB" + S + "9" + S + "C\r\nX" + S + "1\r\nY" + S +
                   "2\r\n" + "VALUE" + S + "12.50\r\n" + kOk;
    // One byte per write, so the ends of lines, header and block may all fall between two reads.
    server.Chunk = 1;
    std::vector<std::string> progress;
    link.OnSplashMessage = [&](const std::string& t) { progress.push_back(t); };
    TRxTx r;
    r.AddTx("TABLE" + S + "100" + S + "VALUE" + S + "T1" + S + "0");
    ASSERT_TRUE(link.SendQuery(r, 5));
    // the block replaced what came before it; the lines after it were added
    EXPECT_EQ(r.Rx, (std::vector<std::string>{"X" + S + "1", "Y" + S + "2", "VALUE" + S + "12.50", "STAT" + S + "OK" + S}));
    EXPECT_EQ(progress, std::vector<std::string>{"half way"});
    // A successful exchange leaves no status text behind.
    EXPECT_EQ(LastServerStatus(), "");
}

TEST_F(TLinkFixture, NoStatusLineIsATimeOutNamingTheRequest) {
    server.Reply = "NUMBER" + S + "1\r\nSTAT" + S + "\r\n"; // an empty status does not end the reply
    // With the connection held open, the only thing that can end the wait is the limit of one
    // second. Had the server closed it, the message would be a different one.
    server.HoldOpen = true;
    TRxTx r;
    r.AddTxFields({"GLOBAL", "TRANS"});
    EXPECT_FALSE(link.SendQuery(r, 1));
    // The message quotes the request, and the same text goes to the reply, to LastServerStatus and
    // to the bug log.
    const std::string want = "\"GLOBAL" + S + "TRANS\": Server timed out";
    EXPECT_EQ(r.GetStat(), want);
    EXPECT_EQ(r.GetValue("NUMBER"), ""); // nothing of the partial reply is left to read
    EXPECT_EQ(LastServerStatus(), want);
    std::lock_guard<std::mutex> l(bugLock);
    EXPECT_NE(std::find(bugs.begin(), bugs.end(), want), bugs.end());
}

TEST_F(TLinkFixture, CutOffAndMalformedRepliesFailAtOnce) {
    struct TCase {
        std::string reply;
        std::string why;
    };
    // The first reply breaks off inside its status line, the second has 6 of the 12 bytes its
    // header announces, and the third has a length that is no number.
    for (const TCase& c : {TCase{"NUMBER" + S + "7\r\nSTAT" + S + "O", "Server closed the connection before the reply was complete"},
                           TCase{"B" + S + "12" + S + "C\r\nNUMBER", "Server closed the connection before the reply was complete"},
                           TCase{"B" + S + "zz" + S + "C\r\n" + kOk, "Malformed server reply"}}) {
        SCOPED_TRACE(c.reply);
        server.Reply = c.reply;
        TRxTx r;
        r.AddTxFields({"GLOBAL", "TRANS"});
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(link.SendQuery(r, 30));
        // The limit given to SendQuery is 30 seconds, so less than 20 shows that the failure did
        // not come from waiting it out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)); // not the time-out
        EXPECT_EQ(r.GetStat(), "\"GLOBAL" + S + "TRANS\": " + c.why);
        // Even the complete NUMBER line of the first reply must not be readable after the failure.
        EXPECT_EQ(r.GetValue("NUMBER"), "");
    }
}

TEST_F(TLinkFixture, AStatusThatIsNotOkIsAFailureWithTheServersText) {
    server.Reply = "STAT" + S + "CLASH" + S + "Table changed\r\n";
    TRxTx r;
    r.AddTx("TABLE" + S + "100" + S + "SET");
    EXPECT_FALSE(link.SendQuery(r, 3));
    // Here the server has answered, so its own text is kept without the quoted request in front.
    EXPECT_EQ(LastServerStatus(), "CLASH" + S + "Table changed");
    server.Reply = kOk;
    EXPECT_TRUE(link.Tx("GLOBAL" + S + "TRANS", 3, true));
    // The next good exchange clears the old failure.
    EXPECT_EQ(LastServerStatus(), "");
}

TEST_F(TLinkFixture, PushedLinesReachTheirEvents) {
    std::vector<std::string> jobs;
    int stale = 0;
    link.OnPrintJob = [&](const std::string& p) { jobs.push_back(p); };
    link.OnGetStoreNumber = [] { return std::string("100"); };
    link.OnItemCacheStale = [&] { ++stale; };
    // The main socket must have reached the server first, or the push would have no client to go
    // to.
    ASSERT_TRUE(PumpUntil([&] { return server.MainClients() == 1; }));
    // Only the print job may raise an event here: the first STORE line is for store 200, and the
    // second is for this store but says PLU and not PLU_MANY.
    server.Push("PRINT" + S + "KITCHEN\r\nSTORE" + S + "200" + S + "PLU_MANY\r\nSTORE" + S + "100" + S + "PLU\r\n");
    server.Push("  PRINT" + S + "BA");   // a line cut by the network is still one line
    // The pause lets the first half arrive in a read of its own; joined and trimmed, the halves
    // give PRINT with BAR.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.Push("R  \r\nSTORE" + S + "100" + S + "PLU_MANY\r\n");
    // The stale line was pushed last, so once it is handled the jobs before it have been handled
    // too.
    ASSERT_TRUE(PumpUntil([&] { return stale == 1; }));
    EXPECT_EQ(jobs, (std::vector<std::string>{"KITCHEN", "BAR"}));
}

TEST_F(TLinkFixture, ALostMainSocketIsReportedButADeliberateDisconnectIsNot) {
    int lost = 0;
    link.OnDisconnect = [&] { ++lost; };
    ASSERT_TRUE(PumpUntil([&] { return server.MainClients() == 1; }));
    server.DropMainClients();
    ASSERT_TRUE(PumpUntil([&] { return lost == 1; }));
    EXPECT_FALSE(link.Connected());
    // An exchange is refused as soon as the main socket is gone.
    EXPECT_FALSE(link.Tx("GLOBAL" + S + "TRANS", 3, false));
    ASSERT_TRUE(link.Connect());
    ASSERT_TRUE(PumpUntil([&] { return server.MainClients() == 1; }));
    // the loss is seen but not yet handled when the program disconnects on purpose
    server.DropMainClients();
    // Sleeps without pumping on purpose: the link notices the loss, but its event cannot run on
    // the main thread yet.
    for (int i = 0; i < 500 && link.Connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(link.Connected());
    link.Disconnect();
    // The condition is never true, so this pumps for the full 200 ms and gives a leftover event
    // its chance to run. The count must stay at 1.
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(lost, 1);
}

TEST_F(TLinkFixture, ExchangesOfTwoThreadsTakeTurns) {
    server.Reply = kOk;
    // The delay keeps each exchange open long enough for the two threads to meet if nothing held
    // them apart.
    server.DelayMs = 50;
    // Both threads add to the count, so it has to be atomic.
    std::atomic<int> ok{0};
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) ok += link.Tx("GLOBAL" + S + "PIZZA", 5, true);
    });
    for (int i = 0; i < 3; ++i) ok += link.Tx("GLOBAL" + S + "TRANS", 5, true);
    other.join();
    EXPECT_EQ(ok, 6);
    // The server never saw two exchanges at the same time.
    EXPECT_EQ(server.MaxConcurrent(), 1);
}

TEST_F(TLinkFixture, NonBlockingModeKeepsTheMainThreadPumping) {
    server.Reply = kOk;
    // The reply takes 200 ms and the task is posted after 50 ms, so it falls into the middle of
    // the wait.
    server.DelayMs = 200;
    Config().Debug.UseNonBlockingSockets = true;
    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        MainThread::Post([&] { ran = true; });
    });
    EXPECT_TRUE(link.Tx("GLOBAL" + S + "TRANS", 5, true));
    poster.join();
    // The setting is global and would otherwise carry over into the tests that follow.
    Config().Debug.UseNonBlockingSockets = false;
    EXPECT_TRUE(ran); // ran during the wait, through the input lock's pump
}

TEST(ChatLink, TheHubsServerEventsGoThroughTheStoreLink) {
    TScriptedServer server;
    server.Reply = "NUMBER" + S + "41\r\n" + kOk;
    TPosGlobals hub;
    std::vector<std::string> bugs, jobs;
    hub.OnBugTrack = [&](const std::string& s) { bugs.push_back(s); };
    hub.OnPrintJob = [&](const std::string& s) { jobs.push_back(s); };
    // Pumps as well as sleeps, since the pushed print job reaches its event only when the main
    // thread runs its tasks.
    hub.OnYieldFor = [](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        MainThread::Pump();
    };
    TChatLinks links;
    // From here on the calls made on the hub go to the links, which the two pointers below
    // confirm.
    links.AttachTo(hub);
    EXPECT_EQ(hub.GetPosServer(), &links.PosChat);
    EXPECT_EQ(hub.GetPosShopper(), &links.PosShopO);
    EXPECT_FALSE(hub.Tx("GLOBAL" + S + "TRANS", 3, true)); // not connected yet
    EXPECT_EQ(bugs, std::vector<std::string>{"TPosChat.Tx:Server not connected"});
    links.PosChat.ServerAddress = "127.0.0.1";
    links.PosChat.SetClientPort(server.Port());
    ASSERT_TRUE(links.PosChat.Connect());
    EXPECT_TRUE(hub.IsServerConnected());
    TRxTx r;
    r.AddTxFields({"GLOBAL", "TRANS"});
    ASSERT_TRUE(hub.SendQuery(r, 3));
    EXPECT_EQ(r.GetValue("NUMBER"), "41");
    // The push further down needs the main socket to be known to the server.
    for (int i = 0; i < 500 && server.MainClients() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.Push("PRINT" + S + "BAR\r\n");
    for (int i = 0; i < 500 && jobs.empty(); ++i) hub.YieldFor(10);
    EXPECT_EQ(jobs, std::vector<std::string>{"BAR"});
    bool ending = true;
    // Once the program is ending, a query fails even though the connection is still up.
    links.IsTerminating = [&] { return ending; };
    EXPECT_FALSE(hub.SendQuery(r, 3));
    // Still the one request from before, so the refused query sent nothing.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(ChatLink, WithoutAConnectionNothingIsSent) {
    TPosChat link;
    std::vector<std::string> bugs;
    link.OnBugTrack = [&](const std::string& s) { bugs.push_back(s); };
    EXPECT_FALSE(link.Tx("GLOBAL" + S + "TRANS", 3, true));
    EXPECT_EQ(bugs, std::vector<std::string>{"TPosChat.Tx:Server not connected"});
    TRxTx r;
    r.AddTx("GLOBAL" + S + "TRANS");
    // Tx reports the missing connection to the bug log, while SendQuery is checked through the
    // status, which names the request.
    EXPECT_FALSE(link.SendQuery(r, 3));
    EXPECT_EQ(LastServerStatus(), "\"GLOBAL" + S + "TRANS\": Server not connected");
}

TEST(ChatLink, TheStoreLinkAsksTheOperatorAndSavesTheAddress) {
    TScriptedServer server;
    TPosChat link;
    link.SetClientPort(server.Port());
    link.ServerAddress = "127.0.0.1";
    // With no time to connect in, the operator is asked even though the server is listening.
    link.ConnectWindowMs = 0;
    std::vector<std::string> asked;
    // Counts the answers given in both dialogs, and the address handler goes by it: blank while it
    // is 1, localhost once a further answer has raised it.
    int answers = 0;
    link.Dialogs.YesNoCancel = [&](const std::string& text, const std::string& caption) {
        asked.push_back(caption);
        EXPECT_NE(text.find("Has the POS server been started?"), std::string::npos);
        return ++answers == 1 ? 7 : 6; // first No (enter an address), then Yes
    };
    link.OnGetServerName = [&](std::string& address) {
        address = answers == 1 ? "   " : "localhost"; // a blank answer is asked again
        return true;
    };
    link.Dialogs.YesNo = [&](const std::string& text, const std::string&) {
        EXPECT_EQ(text.rfind("Abort program?", 0), 0u);
        ++answers;
        return false; // try again
    };
    EXPECT_TRUE(link.ConnectInteractive());
    EXPECT_TRUE(link.Connected());
    EXPECT_EQ(asked.front(), "Cannot find server POS");
    // The accepted address is written to the ini file, where it can be read back.
    EXPECT_EQ(TIniFile(ResolveFileName(TerminalDir(), "Server.INI")).ReadString("Store", "Server", ""), "localhost");
}

TEST(ChatLink, ServerIniKeepsOtherLines) {
    std::string old;
    // Removes the file an earlier test may have left under other letter case, so that only the one
    // written below can be found.
    if (FindFileNoCase(TerminalDir(), "Server.INI", old)) std::remove(old.c_str());
    const std::string path = JoinPath(TerminalDir(), "server.ini");
    // The same key stands in another section and the wanted section is in lower case, so a write
    // must go by section, ignore its case and leave the neighbours alone.
    postest::WriteFile(path, "[Other]\r\nServer=x\r\n[store]\r\nServer=old\r\nMore=1\r\n");
    WriteServerIni("Server", "10.0.0.5");
    // This key is not in the file yet and is added to the section.
    WriteServerIni("ShopServer", "shop");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Other", "Server", ""), "x");
    EXPECT_EQ(ini.ReadString("Store", "Server", ""), "10.0.0.5");
    EXPECT_EQ(ini.ReadString("Store", "More", ""), "1");
    EXPECT_EQ(ini.ReadString("Store", "ShopServer", ""), "shop");
    // A line break in the value would start a new line, here even a new section, so the value is
    // refused.
    EXPECT_THROW(WriteServerIni("Server", "a\r\n[Evil]"), EPosError);
}

} // namespace
