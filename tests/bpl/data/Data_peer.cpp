// The data module against the store-server peer, and its files read by python3-dbf.
#include <filesystem>
#include <memory>

#include "DataFixture.h"
#include "StorePeerProcess.h"
#include "bpl/link/ZelChat.h"

namespace {

// Joins the hub to a peer process over a real link. Queries, notices and the server object the
// module asks for all go through link, and the peer's log shows what arrived.
struct DataPeer : TDataFixture {
    std::string peerDir;
    std::unique_ptr<postest::TStorePeerProcess> peer;
    TPosChat link;

    // The extra words are passed to the peer program, for example to make it report another
    // version.
    void StartPeer(std::vector<std::string> extra = {}) {
        peerDir = dir.path() + "/peer";
        std::filesystem::create_directories(peerDir);
        peer = std::make_unique<postest::TStorePeerProcess>(peerDir, std::move(extra));
        link.ServerAddress = "localhost";
        link.SetClientPort(peer->Port());
        link.ConnectWindowMs = 2000;
        // A failed connection returns from this helper before the hooks are set, though the
        // calling test still runs on.
        ASSERT_TRUE(link.Connect());
        hub->OnSendQuery = [this](TRxTx& r, int t) { return link.SendQuery(r, t); };
        hub->OnTx = [this](const std::string& q, int t, bool b) { return link.Tx(q, t, b); };
        hub->OnGetPosServer = [this] { return &link; };
    }
    void TearDown() override {
        link.Disconnect();
        TDataFixture::TearDown();
    }
    // The request lines the peer saw.
    std::string Requests() { return postest::ReadFile(peer->LogFile()); }
    void OpenLiveModule() {
        dm = std::make_unique<TDM>();   // finds the store through the alias file
    }
};

TEST_F(DataPeer, OpensTheStoreWithVersionAndHelpRequests) {
    MakeStore();
    StartPeer();
    OpenLiveModule();
    EXPECT_TRUE(dm->tPrntCode.Active());
    ASSERT_TRUE(dm->OpenStore("100"));
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(messages.empty()) << messages.front();
    std::string log = Requests();
    EXPECT_NE(log.find("VERS\xA6"), std::string::npos) << log;
    // The literal is split because a hex escape takes in all hex digits that follow, so "\xA6100"
    // would not be the separator and then 100.
    EXPECT_NE(log.find("STORE\xA6" "100\xA6HELP"), std::string::npos) << log;
    EXPECT_NE(log.find("STOCK\xA6" "10_\xA6HELP"), std::string::npos) << log;
    EXPECT_EQ(log.find("NOW"), std::string::npos) << "no clock request for localhost";
    EXPECT_NE(BugLog().find("Server version 15.05.21"), std::string::npos);
}

TEST_F(DataPeer, TwoDigitStoreIsRefusedWithoutARequest) {
    MakeStore();
    StartPeer();
    OpenLiveModule();
    // The log already holds requests from opening the module, so the test compares before and
    // after instead of expecting it to be empty.
    const std::string before = Requests();
    EXPECT_FALSE(dm->OpenStore("10"));
    EXPECT_EQ(Requests(), before);
    EXPECT_EQ(dm->tPLU_.TableName(), "PLU__100.DBF");
}

TEST_F(DataPeer, OldServerIsReportedAndTheProgramEnds) {
    MakeStore();
    // One step below the required 15.05.21, so the check is tried right at its edge.
    StartPeer({"--version", "15.05.20"});
    OpenLiveModule();
    EXPECT_TRUE(dm->OpenStore("100"));   // the opening completes, then the program ends
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(Said("Program Exception: Init Server: Need V15.05.21, Found V15.05.20\r\nPlease use the updated server."));
    EXPECT_NE(BugLog().find("Init Server: Need V15.05.21, Found V15.05.20"), std::string::npos);
}

TEST_F(DataPeer, NewerServerIsAccepted) {
    MakeStore();
    StartPeer({"--version", "16.01.01"});
    OpenLiveModule();
    EXPECT_TRUE(dm->OpenStore("100"));
    EXPECT_EQ(terminated, 0);
}

TEST_F(DataPeer, ServerDownEndsTheProgram) {
    MakeStore();
    StartPeer();
    OpenLiveModule();
    // Stopped after the module is built, so the request made by OpenStore is the one that fails.
    // The tables then keep their names for store 100.
    peer->Kill();
    EXPECT_FALSE(dm->OpenStore("100"));
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(dm->tPLU_.TableName(), "PLU__100.DBF");
}

TEST_F(DataPeer, ReindexSucceedsOnlyWhenTheServerDid) {
    MakeStore();
    StartPeer();
    OpenLiveModule();
    EXPECT_TRUE(dm->Reindex());
    EXPECT_TRUE(Said("Warning: POS will rebuild indexes now"));
    EXPECT_NE(Requests().find("REINDEX"), std::string::npos);
    TRxTx r;
    // Tells the peer to answer the next rebuild with a failure. Reindex must pass that on as false
    // and still open the printer codes again.
    r.AddTxFields({"PEER", "SET", "REINDEX", "FAIL", "=", "1"});
    ASSERT_TRUE(link.SendQuery(r, 3));
    EXPECT_FALSE(dm->Reindex());
    EXPECT_NE(BugLog().find("TDM.Reindex - the server did not rebuild the indexes"), std::string::npos);
    EXPECT_TRUE(dm->tPrntCode.Active());
}

TEST_F(DataPeer, ReindexNeedsTheDatabaseToItself) {
    MakeStore();
    StartPeer();
    OpenLiveModule();
    TDbfTable other;   // another terminal with the printer codes open
    other.SetDatabaseName(data);
    other.SetTableName("PRNTCODE.DBF");
    // This second opening blocks exclusive access. Reindex has to notice it before asking the
    // server, so no REINDEX request may show up in the log.
    other.Open();
    EXPECT_FALSE(dm->Reindex());
    EXPECT_TRUE(Said("Re-Index Failed: Could not get Exclusive Access to Database."));
    EXPECT_EQ(Requests().find("REINDEX"), std::string::npos);
    EXPECT_TRUE(dm->tPrntCode.Active());
}

// An emptied table packed by SafePack keeps one blank record, as python3-dbf reads it.
TEST_F(DataPeer, SafePackOfAnEmptiedTableLeavesOneBlankRecord) {
    MakeStore();
    OpenModule();
    TDMTable& t = dm->tPrntPort;
    t.Open();
    for (int i = 0; i < 3; ++i) {
        t.Append();
        t.FieldByName("PORTID").SetAsString("10000" + std::to_string(i));
        t.FieldByName("CASH").SetAsString("12.50");
        t.Post();
    }
    // There is no Next in this loop because Delete already moves on to the following record. An
    // extra step would skip every second one.
    for (t.First(); !t.Eof();) t.Delete();
    t.Close();
    EXPECT_TRUE(dm->SafePack(t));
    EXPECT_FALSE(t.Exclusive());
    // An independent reader prints the record count, then the deleted mark, the trimmed port id
    // and the cash amount. One live blank record therefore gives 1, then False, an empty string
    // and None.
    auto r = postest::RunProgram({"/usr/bin/python3", "-c",
                                  "import dbf,sys\n"
                                  "t=dbf.Table(sys.argv[1]); t.open()\n"
                                  "print(len(t))\n"
                                  "for rec in t:\n"
                                  "    print(dbf.is_deleted(rec), repr(rec.portid.strip()), rec.cash)\n",
                                  data + "/PRNTPORT.DBF"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "1\nFalse '' None\n");
}

TEST_F(DataPeer, SafePackRefusesAnOpenTable) {
    MakeStore();
    OpenModule();
    dm->tPrntPort.Open();
    EXPECT_FALSE(dm->SafePack(dm->tPrntPort));
    EXPECT_TRUE(Said("Safe Pack Failed: Open table can not be packed - Table PRNTPORT.DBF"));
    dm->tPrntPort.Close();
    // The module's own table is closed by now, so the second refusal comes from the other opening.
    // The table must not be left marked as exclusive after it.
    TDbfTable other;
    other.SetDatabaseName(data);
    other.SetTableName("PRNTPORT.DBF");
    other.Open();
    EXPECT_FALSE(dm->SafePack(dm->tPrntPort));
    EXPECT_TRUE(Said("Safe Pack Failed: Could not get exclusive access to PRNTPORT.DBF"));
    EXPECT_FALSE(dm->tPrntPort.Exclusive());
}

} // namespace
