// The link against the store-server peer program (storepeer) on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "StorePeerProcess.h"
#include "TestSupport.h"
#include "bpl/link/ZelChat.h"
#include "bpl/link/ZelProtocol.h"
#include "common/MainThread.h"
#include "TestValues.h"

namespace {

// The members are declared folder, peer, link, so they are destroyed in reverse: the link closes
// first, then the peer process goes, and its folder last. Keep that order, because the peer writes
// its log and journal in that folder.
struct TPeerFixture : ::testing::Test {
    postest::TTempDir dir;
    std::unique_ptr<postest::TStorePeerProcess> peer;
    TPosChat link;

    void SetUp() override {
        peer = std::make_unique<postest::TStorePeerProcess>(dir.path());
        link.ServerAddress = "127.0.0.1";
        // The port is known only once the peer object exists, so the peer is made before the link
        // is set up. If the connect fails, gtest skips the test body.
        link.SetClientPort(peer->Port());
        link.ConnectWindowMs = 2000;
        ASSERT_TRUE(link.Connect());
    }
    // One exchange of one line built from fields.
    bool Ask(TRxTx& r, std::initializer_list<std::string_view> fields, int timeOut = 3) {
        // Clearing first lets one TRxTx serve a whole test. The reply stays in r only until the
        // next Ask, so values needed later must be copied out.
        r.Clear();
        r.AddTxFields(fields);
        return link.SendQuery(r, timeOut);
    }
    // Uses its own TRxTx, so the caller's last reply is left alone. A failed ASSERT returns from
    // this helper only; the calling test carries on.
    void Control(std::initializer_list<std::string_view> fields) {
        TRxTx r;
        ASSERT_TRUE(Ask(r, fields)) << r.GetStat();
    }
    template <class F> bool PumpUntil(F cond, int ms = 5000) {
        // Sleeps in 10 ms steps, so the default 5000 gives up to 500 rounds, and a value below 10
        // gives none. The time spent inside Pump is not counted. The Pump after the loop runs in
        // every case, also when the condition held from the start.
        for (int i = 0; i < ms / 10 && !cond(); ++i) {
            MainThread::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        MainThread::Pump();
        return cond();
    }
};

TEST_F(TPeerFixture, NumbersVersionAndClockAndTheRequestLog) {
    TRxTx r;
    ASSERT_TRUE(Ask(r, {"GLOBAL", "TRANS"}));
    EXPECT_EQ(r.GetValue("NUMBER"), "1");
    ASSERT_TRUE(Ask(r, {"GLOBAL", "TRANS"}));
    EXPECT_EQ(r.GetValue("NUMBER"), "2");
    // Each name has its own counter: TRANS has reached 2, yet PIZZA starts at 1.
    ASSERT_TRUE(Ask(r, {"GLOBAL", "PIZZA"}));
    EXPECT_EQ(r.GetValue("NUMBER"), "1");
    ASSERT_TRUE(Ask(r, {"VERS", "01.00.00"}));
    EXPECT_EQ(r.GetValue("VERS"), "15.05.21");
    ASSERT_TRUE(Ask(r, {"NOW"}));
    EXPECT_EQ(r.GetValue("DATE").size(), 10u);
    EXPECT_EQ(r.GetValue("TIME").size(), 8u);
    ASSERT_FALSE(Ask(r, {"NO", "SUCH", "VERB"}));
    EXPECT_EQ(r.GetStat(), "ERROR" + S + "Unknown request NO" + S + "SUCH" + S + "VERB");
    // numbers survive a restart of the server
    peer->Restart();
    // The old connection belonged to the ended process, so the link is opened again by hand. The
    // port is not set again; the test relies on Restart keeping it.
    link.Disconnect();
    ASSERT_TRUE(link.Connect());
    ASSERT_TRUE(Ask(r, {"GLOBAL", "TRANS"}));
    EXPECT_EQ(r.GetValue("NUMBER"), "3");
    std::string log = postest::ReadFile(peer->LogFile());
    // One unbroken run of text is searched for, so a request added among these four breaks the
    // match. It also shows that the log outlives the restart.
    EXPECT_NE(log.find("GLOBAL" + S + "TRANS\nGLOBAL" + S + "TRANS\nGLOBAL" + S + "PIZZA\nVERS" + S + "01.00.00\n"),
              std::string::npos);
}

TEST_F(TPeerFixture, TableStatusIsSetOnlyAgainstTheStampItWasReadWith) {
    TRxTx r;
    EXPECT_FALSE(Ask(r, {"TABLE", "100", "GET", "T5", "0"}));
    // the NEW line of the clerk-interrupt industry
    EXPECT_TRUE(link.Tx("TABLE" + S + "100" + S + "NEW" + S + "T5" + S + "9999" + S + " " + S + " " + S + S + "0" + S + S +
                            S + S + S + S,
                        3, true));
    ASSERT_TRUE(Ask(r, {"TABLE", "100", "GET", "T5", "9999"}));
    auto f = ZelProtocol::SplitFields(r.CurrentLine());
    // Guards the fixed positions read below, up to f[6].
    ASSERT_GE(f.size(), 7u);
    // Kept as a copy because both r and f are overwritten by the later GET.
    const std::string stamp = f[4];
    EXPECT_EQ(f[5], " ");
    EXPECT_TRUE(link.Tx(FormatRequest("TABLE\xA6%s\xA6SET\xA6%s\xA6%s\xA6%s\xA6%s\xA6\xA6\xA6\xA6\xA6\xA6\xA6\xA6",
                                      {"100", "T5", stamp, "O", "B"}),
                        3, true));
    // a second terminal still holding the old stamp loses
    EXPECT_FALSE(link.Tx(FormatRequest("TABLE\xA6%s\xA6SET\xA6%s\xA6%s\xA6%s\xA6%s\xA6\xA6\xA6\xA6\xA6\xA6\xA6\xA6",
                                       {"100", "T5", stamp, "C", " "}),
                         3, true));
    EXPECT_EQ(LastServerStatus().rfind("CLASH", 0), 0u);
    ASSERT_TRUE(Ask(r, {"TABLE", "100", "GET", "T5", "9999"}));
    f = ZelProtocol::SplitFields(r.CurrentLine());
    // Still O and B from the first SET: the refused one, with C and a blank, changed nothing.
    EXPECT_EQ(f[5], "O");
    EXPECT_EQ(f[6], "B");
    EXPECT_TRUE(link.Tx("TABLE" + S + "100" + S + "COVERS" + S + "SET" + S + "T5" + S + "4", 3, true));
    ASSERT_TRUE(Ask(r, {"TABLE", "100", "VALUE", "T5", "9999"}));
    EXPECT_EQ(r.GetValue("COVERS"), "4");
    EXPECT_EQ(r.GetValue("VALUE"), "0");
}

TEST_F(TPeerFixture, ClerksHappyHoursCountDownsVouchersAndTheJournal) {
    Control({"PEER", "SET", "CLERK", "100", "7", "=", "ANN"});
    Control({"PEER", "SET", "CLERK", "100", "9", "=", "BOB"});
    Control({"PEER", "SET", "HAPPY", "100", "1700", "=", "Early", "2", "", "0", "3"});
    Control({"PEER", "SET", "COUNTDOWN", "100", "PIE", "=", "10.000", "Pies", "2"});
    TRxTx r;
    ASSERT_TRUE(Ask(r, {"TRSUM", "100", "CLERKS"}));
    // Shows the layout of a block reply: an opening DATA line, the rows, a closing line with an
    // empty first field, then the status. The first row is therefore Rx[1], which later checks
    // index directly.
    EXPECT_EQ(r.Rx, (std::vector<std::string>{"DATA", "7" + S + "ANN", "9" + S + "BOB", S + "DATA", "STAT" + S + "OK" + S}));
    ASSERT_TRUE(Ask(r, {"STORE", "100", "HAPPYHOUR", "1700"}));
    EXPECT_EQ(r.GetValue("HAPPY"), "Early" + S + "2" + S + S + "0" + S + "3");
    ASSERT_TRUE(Ask(r, {"STORE", "100", "HAPPYHOUR", "0900"}));
    // An hour with no entry is not an error; the exchange succeeds with an empty value.
    EXPECT_EQ(r.GetValue("HAPPY"), "");
    ASSERT_TRUE(Ask(r, {"STORE", "100", "COUNTDOWN", "REDUCEBY", "PIE", "2.500"}));
    EXPECT_EQ(r.GetValue("QTY"), "2.500");   // taken off
    ASSERT_TRUE(Ask(r, {"STORE", "100", "COUNTDOWN", "SUMMARY"}));
    EXPECT_EQ(r.Rx[1], "PIE" + S + "Pies" + S + "7.500" + S + "2");
    ASSERT_TRUE(Ask(r, {"VOUCHER", "ADD", "V1", ""}));
    EXPECT_EQ(r.GetValue("BALANCE"), ""); // unknown voucher
    ASSERT_TRUE(Ask(r, {"VOUCHER", "ADD", "V1", "10"}));
    ASSERT_TRUE(Ask(r, {"VOUCHER", "ADD", "V1", "-2.5"}));
    EXPECT_EQ(r.GetValue("BALANCE"), "7.50");
    // a redemption resent after its reply was lost is taken once
    for (int i = 0; i < 2; ++i) {
        // Both passes send identical trailing fields. The first takes 7.50 to 2.50 and the second
        // must report 2.50 again; taken twice, it would be -2.50.
        ASSERT_TRUE(Ask(r, {"VOUCHER", "ADD", "V1", "-5", "1001", "1001.77.1/9"}));
        EXPECT_EQ(r.GetValue("BALANCE"), "2.50");
    }
    // Different trailing fields make this a new redemption, so 2.50 drops to 1.50.
    ASSERT_TRUE(Ask(r, {"VOUCHER", "ADD", "V1", "-1", "1002", "1002.77.2/9"}));
    EXPECT_EQ(r.GetValue("BALANCE"), "1.50");
    ASSERT_TRUE(Ask(r, {"JOURNAL", "ADD", "Line 1", "Line 2"}));
    EXPECT_EQ(postest::ReadFile(dir.file("journal.txt")), "Line 1" + S + "Line 2\r\n");
}

TEST_F(TPeerFixture, AQueuedPrintJobIsPushedToTheTerminal) {
    std::vector<std::string> jobs;
    link.OnPrintJob = [&](const std::string& p) { jobs.push_back(p); };
    TRxTx r;
    ASSERT_TRUE(Ask(r, {"PRINT", "REQUEST", "KITCHEN"}));
    const std::string job = r.GetValue("PRINT");
    ASSERT_FALSE(job.empty());
    ASSERT_TRUE(Ask(r, {"PRINT", "PRINT", job}));
    // The job is pushed apart from the reply to the request, so the test has to pump and wait for
    // it.
    ASSERT_TRUE(PumpUntil([&] { return !jobs.empty(); }));
    EXPECT_EQ(jobs, std::vector<std::string>{"KITCHEN"});
    ASSERT_TRUE(Ask(r, {"PRINT", "STATUS", "GET"}));
    EXPECT_EQ(r.Rx[1], "KITCHEN" + S + S + S + S + "INIT");
}

TEST_F(TPeerFixture, AFlakyServerGivesFailuresWithAClearStatus) {
    TRxTx r;
    // The count of 1 spoils just the next exchange, so the following Control gets through. No
    // Connect stands between the steps: the link must be usable again after each failure.
    Control({"PEER", "DROP", "1"});
    EXPECT_FALSE(Ask(r, {"GLOBAL", "TRANS"}));
    EXPECT_EQ(r.GetStat(), "\"GLOBAL" + S + "TRANS\": Server closed the connection before the reply was complete");
    Control({"PEER", "CUT", "1"});
    EXPECT_FALSE(Ask(r, {"GLOBAL", "TRANS"}));
    EXPECT_EQ(r.GetValue("NUMBER"), "");
    Control({"PEER", "REFUSE", "1"});
    EXPECT_FALSE(Ask(r, {"GLOBAL", "TRANS"}));
    Control({"PEER", "NOSTAT", "1"});
    // The short time-out matters because this exchange waits until it runs out.
    EXPECT_FALSE(Ask(r, {"GLOBAL", "TRANS"}, 1));
    EXPECT_EQ(r.GetStat(), "\"GLOBAL" + S + "TRANS\": Server timed out");
    // a reply in one-byte pieces, with a progress line that goes to the splash
    Control({"PEER", "SPLIT", "1"});
    std::vector<std::string> progress;
    link.OnSplashMessage = [&](const std::string& t) { progress.push_back(t); };
    ASSERT_TRUE(Ask(r, {"PEER", "PROGRESS", "Loading"}, 5));
    EXPECT_EQ(r.Rx, (std::vector<std::string>{"DONE" + S + "1", "STAT" + S + "OK" + S}));
    // Checked without pumping: the splash callback must have run before Ask returned, and the
    // progress line must not appear in Rx.
    EXPECT_EQ(progress, std::vector<std::string>{"Loading"});
    Control({"PEER", "SPLIT", "0"});
    // a block request arrives line for line
    r.Clear();
    r.AddTxFields({"PEER", "ECHO"});
    r.AddTx("second");
    ASSERT_TRUE(link.SendQuery(r, 3));
    EXPECT_EQ(r.GetValue("LINES"), "2");
    EXPECT_EQ(r.Rx[2], "LINE" + S + "2" + S + "second");
}

TEST(ChatPeerLinks, PortsAndReconnectDelayOfTheTwoLinks) {
    TChatLinks links;
    EXPECT_EQ(links.PosChat.ClientPort(), 7524);
    EXPECT_FALSE(links.PosChat.AutoReconnect);
    EXPECT_EQ(links.PosShopO.ClientPort(), 7522);
    EXPECT_TRUE(links.PosShopO.AutoReconnect);
    EXPECT_EQ(links.PosShopO.ReconnectDelayMs, 4444);
    EXPECT_EQ(links.PosShopO.ServerName, "ShopServer");
    bool ending = true;
    links.IsTerminating = [&] { return ending; };
    EXPECT_FALSE(links.Tx("GLOBAL" + S + "TRANS", 3, false));
}

// The server dies in the middle of an exchange and comes back: the exchange fails at
// once, the reconnect-mode link asks once about the address and keeps trying after its
// delay until the server is back; the store link asks through its disconnect hook.
TEST(ChatPeerLinks, ServerKilledMidExchangeAndRestarted) {
    postest::TTempDir dir;
    postest::TStorePeerProcess peer(dir.path());
    TPosChat shop, store;
    int asked = 0, lost = 0;
    for (TPosChat* l : {&shop, &store}) {
        l->ServerAddress = "127.0.0.1";
        l->SetClientPort(peer.Port());
        l->ConnectWindowMs = 2000;
    }
    shop.AutoReconnect = true;
    // A short delay keeps the test quick; the shop link of TChatLinks uses 4444.
    shop.ReconnectDelayMs = 200;
    shop.Dialogs.YesNo = [&](const std::string& text, const std::string& caption) {
        EXPECT_EQ(caption, "Cannot find server POS");
        EXPECT_EQ(text.rfind("Is the POS server address valid?", 0), 0u);
        ++asked;
        // Answering yes lets the link go on trying.
        return true;
    };
    store.OnDisconnect = [&] { ++lost; };
    ASSERT_TRUE(shop.Connect());
    ASSERT_TRUE(store.Connect());
    auto pumpUntil = [](auto cond) {
        for (int i = 0; i < 1000 && !cond(); ++i) {
            MainThread::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return cond();
    };
    ASSERT_TRUE(pumpUntil([&] { return shop.Connected(); }));
    // The held reply leaves time to see the request in the log and kill the server before an
    // answer goes out.
    ASSERT_TRUE(shop.Tx("PEER" + S + "DELAY" + S + "3000", 3, true));

    // The server is killed once it has read the request (its log has it) and is holding the
    // reply: killed earlier, the unread bytes would make its socket reset the connection.
    TRxTx r;
    r.AddTxFields({"GLOBAL", "TRANS"});
    // Starts as true so that the later check proves the worker stored a failure. The worker writes
    // ok and r, so neither is read before the join.
    bool ok = true;
    std::thread worker([&] { ok = shop.SendQuery(r, 10); });
    auto received = [&] { return postest::ReadFile(peer.LogFile()).find("GLOBAL" + S + "TRANS\n") != std::string::npos; };
    for (int i = 0; i < 1000 && !received(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // EXPECT rather than ASSERT: returning here with the worker unjoined would terminate the whole
    // test program.
    EXPECT_TRUE(received()) << "the request never reached the server";
    peer.Kill();
    worker.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.GetStat(), "\"GLOBAL" + S + "TRANS\": Server closed the connection before the reply was complete");

    // while the server is down the attempts fail; the address question comes once
    ASSERT_TRUE(pumpUntil([&] { return lost == 1 && asked == 1; }));
    EXPECT_FALSE(shop.Connected());
    peer.Restart();
    // No Connect call is made; pumping alone must bring the shop link back.
    ASSERT_TRUE(pumpUntil([&] { return shop.Connected(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shop.Tx("GLOBAL" + S + "TRANS", 3, true));
    EXPECT_FALSE(store.Connected());
    // The store link was not set to reconnect, so it stays down although the server is running
    // again.
    EXPECT_FALSE(store.Tx("GLOBAL" + S + "TRANS", 3, true));
}

} // namespace
