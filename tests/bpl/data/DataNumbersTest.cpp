// Numbers, table status and clerk names of the data module, against a scripted store
// server on loopback (exact request bytes, chosen replies) and a store made by mkstore.
#include "DataFixture.h"
#include "ScriptedServer.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/Clock.h"
#include "dbf/DbfLocks.h"
#include "TestValues.h"

namespace {

// Final status line that the data-carrying replies below end with; sent alone, it reports success
// without giving the data that was asked for.
const std::string kOk = "STAT" + S + "OK" + S + "\r\n";

// The data module talks through a real TPosChat link to a server in the test, so both the bytes
// sent and the handling of the answer can be checked. One SetReply answers each request that
// follows until the next SetReply; a GET and the SET after it therefore get the same text.
// Requests() keeps growing through a test, so indexes and counts include earlier calls.
struct DataNumbers : TDataFixture {
    std::unique_ptr<TScriptedServer> server;
    TPosChat link;
    TStore store;

    void SetUp() override {
        TDataFixture::SetUp();
        MakeStore();
        OpenModule();
        // This number is the second field of the TABLE and TRSUM requests expected below.
        dm->OnGetStoreNumber = [] { return std::string("100"); };
        Store = &store;
        server = std::make_unique<TScriptedServer>();
        link.ServerAddress = "127.0.0.1";
        // The port is known once the server object exists, so the server is made before the link
        // is set up.
        link.SetClientPort(server->Port());
        link.ConnectWindowMs = 2000;
        ASSERT_TRUE(link.Connect());
        // Both hooks capture the fixture and hand the module's traffic to link; without them the
        // module's queries would not reach the scripted server.
        hub->OnSendQuery = [this](TRxTx& r, int t) { return link.SendQuery(r, t); };
        hub->OnTx = [this](const std::string& q, int t, bool b) { return link.Tx(q, t, b); };
    }
    void TearDown() override {
        // The link is closed while its server still exists, and the global Store is cleared
        // because it points at a member that dies with this fixture.
        link.Disconnect();
        server.reset();
        Store = nullptr;
        TDataFixture::TearDown();
    }
    std::vector<std::string> Requests() { return server->Requests(); }
};

// The number is right-aligned with blanks to nine characters: 1234 gains five blanks in front,
// while 999999999 already fills the width and passes unchanged.
TEST_F(DataNumbers, TransactionNumberIsPaddedToNine) {
    server->SetReply("NUMBER" + S + "1234\r\n" + kOk);
    std::string n;
    dm->GetNextTransNo(false, n);
    EXPECT_EQ(n, "     1234");
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0], "GLOBAL" + S + "TRANS\r\n");
    server->SetReply("NUMBER" + S + "999999999\r\n" + kOk);
    dm->GetNextTransNo(false, n);
    EXPECT_EQ(n, "999999999");
    // the tables keep 9 digits: a longer number is a failed exchange, never cut
    server->SetReply("NUMBER" + S + "1000000001\r\n" + kOk);
    // The marker text proves that a refused number leaves the caller's string as it was.
    n = "unchanged";
    try {
        dm->GetNextTransNo(false, n);
        FAIL() << "no error";
    } catch (const EZelGeneralError& e) {
        EXPECT_NE(std::string(e.what()).find("more than 9 digits"), std::string::npos) << e.what();
    }
    EXPECT_EQ(n, "unchanged");
}

// An empty or non-numeric NUMBER must never become a blank transaction number.
TEST_F(DataNumbers, TransactionNumberThatIsNoNumberIsAFailure) {
    // Nothing, blanks alone, a digit run ending in a letter and a signed number are all refused.
    // The first argument selects the exception: false expects EZelGeneralError, which carries a
    // message, and true expects EAbort.
    for (const std::string bad : {"", "   ", "12a", "-5"}) {
        server->SetReply("NUMBER" + S + bad + "\r\n" + kOk);
        std::string n = "unchanged";
        EXPECT_THROW(dm->GetNextTransNo(false, n), EZelGeneralError) << bad;
        EXPECT_THROW(dm->GetNextTransNo(true, n), EAbort) << bad;
        EXPECT_EQ(n, "unchanged");
    }
    server->SetReply(kOk);   // no NUMBER line at all
    std::string n;
    EXPECT_THROW(dm->GetNextTransNo(false, n), EZelGeneralError);
}

// The third field of the failing STAT line must turn up in the exception text, so the operator
// sees the server's own reason. GetNextPizzaNo has no flag to choose with and ends in EAbort.
TEST_F(DataNumbers, FailedTransactionExchangeCarriesTheServerStatus) {
    server->SetReply("STAT" + S + "ERROR" + S + "Counter file locked\r\n");
    std::string n;
    try {
        dm->GetNextTransNo(false, n);
        FAIL() << "no error";
    } catch (const EZelGeneralError& e) {
        EXPECT_NE(std::string(e.what()).find("Counter file locked"), std::string::npos) << e.what();
    }
    EXPECT_THROW(dm->GetNextTransNo(true, n), EAbort);
    EXPECT_THROW(dm->GetNextPizzaNo(n), EAbort);
    server->SetReply("NUMBER" + S + "77\r\n" + kOk);
    dm->GetNextPizzaNo(n);
    // Unlike the transaction number, the pizza number is not padded: 77 stays two characters long.
    EXPECT_EQ(n, "77");
    EXPECT_EQ(Requests().back(), "GLOBAL" + S + "PIZZA\r\n");
}

// An expected status of '?' means no comparison, so no GET goes out first and the single SET
// leaves the stamp field after the table id empty. The id is trimmed, so " 12 " is sent as 12.
TEST_F(DataNumbers, SetWithoutExpectedStatusSendsTheExactLine) {
    server->SetReply(kOk);
    EXPECT_TRUE(dm->SetTableStatus("test", " 12 ", '?', 'O', 'X'));
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0], "TABLE" + S + "100" + S + "SET" + S + "12" + S + S + "O" + S + "X" + S + S + S + S + S + S +
                                 S + S + "\r\n");
}

// With a real expected status the call takes two steps. The GET reply holds the stamp 17 in its
// fifth field and blank statuses after it; blank matches what the caller expects, so the SET
// repeats 17 to show which state of the table it was based on.
TEST_F(DataNumbers, SetEchoesTheStampOfItsGet) {
    server->SetReply("TABLE" + S + "12" + S + "4" + S + "2" + S + "17" + S + " " + S + " " + S + "0\r\n" + kOk);
    EXPECT_TRUE(dm->SetTableStatus("test", "12", ' ', 'O', ' '));
    auto r = Requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], "TABLE" + S + "100" + S + "GET" + S + "12" + S + "9998\r\n");
    EXPECT_EQ(r[1], "TABLE" + S + "100" + S + "SET" + S + "12" + S + "17" + S + "O" + S + " " + S + S + S + S + S + S +
                        S + S + "\r\n");
}

// The reply shows O where the caller expects a blank, so the call stops after its GET and returns
// false. The log line has three blanks after "Expected=": the expected status itself, then the two
// that separate the fields.
TEST_F(DataNumbers, StatusThatNoLongerMatchesIsNotTaken) {
    server->SetReply("TABLE" + S + "12" + S + "4" + S + "2" + S + "17" + S + "O" + S + " " + S + "0\r\n" + kOk);
    EXPECT_FALSE(dm->SetTableStatus("TfSuspend.Take", "12", ' ', 'O', ' '));
    EXPECT_EQ(Requests().size(), 1u) << "no SET after a status that differs";
    EXPECT_NE(BugLog().find("SetTableStatus - TableID=12  Expected=   Got=O  Caller=TfSuspend.Take"), std::string::npos)
        << BugLog();
}

// The '?' skips the comparison on the terminal, so the refusal can come from the server alone. A
// CLASH answer is returned as false and logged, not thrown, and callers must look at the result.
TEST_F(DataNumbers, RefusedSetIsReportedToTheCaller) {
    server->SetReply("STAT" + S + "CLASH" + S + "Table 12 was changed by another terminal\r\n");
    EXPECT_FALSE(dm->SetTableStatus("test", "12", '?', 'O', ' '));
    EXPECT_NE(BugLog().find("refused"), std::string::npos);
}

// The id OTC, once trimmed, is answered on the spot: setting succeeds and reading gives '!', the
// same character an unknown table gives. No request is recorded for either call.
TEST_F(DataNumbers, OverTheCounterNeverReachesTheServer) {
    EXPECT_TRUE(dm->SetTableStatus("test", " OTC ", ' ', 'O', ' '));
    EXPECT_EQ(dm->GetTableStatus(" OTC "), '!');
    EXPECT_TRUE(Requests().empty());
}

// The sixth field wins when it has text, then the seventh, and two empty fields mean a blank
// status. Just the first character counts: O with X gives O, an empty field with L gives L, and
// Busy gives B.
TEST_F(DataNumbers, TableStatusFromTheSixthOrSeventhField) {
    struct {
        std::string a, b;
        char want;
    } cases[] = {{"O", "X", 'O'}, {"", "L", 'L'}, {"", "", ' '}, {"Busy", "", 'B'}};
    for (const auto& c : cases) {
        server->SetReply("TABLE" + S + "5" + S + "1" + S + "0" + S + "3" + S + c.a + S + c.b + S + "0\r\n" + kOk);
        EXPECT_EQ(dm->GetTableStatus("5"), c.want) << c.a << "/" << c.b;
    }
}

// In general retail a NOTFOUND answer ends the matter with one request. In clerk interrupt the GET
// is followed by a NEW line for the same table, which makes three requests over both calls. The
// scripted answer refuses the NEW as well, hence '!' again.
TEST_F(DataNumbers, UnknownTableIsCreatedOnlyInClerkInterrupt) {
    server->SetReply("STAT" + S + "NOTFOUND" + S + "Table 7 not found\r\n");
    Ini->Industry.SetValue(indGeneralRetail);
    EXPECT_EQ(dm->GetTableStatus("7"), '!');
    EXPECT_EQ(Requests().size(), 1u);
    Ini->Industry.SetValue(indClerkInterrupt);
    EXPECT_EQ(dm->GetTableStatus("7"), '!');   // the NEW line was refused too
    auto r = Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1], "TABLE" + S + "100" + S + "GET" + S + "7" + S + "9999\r\n");
    EXPECT_EQ(r[2], "TABLE" + S + "100" + S + "NEW" + S + "7" + S + "9999" + S + " " + S + " " + S + S + "0" + S + S + S +
                        S + S + S + "\r\n");
}

TEST_F(DataNumbers, TableValueAndCovers) {
    server->SetReply("VALUE" + S + "123.45\r\nCOVERS" + S + "4\r\n" + kOk);
    int covers = -1;
    // Currency's raw value counts ten-thousandths, so 123.45 is 1234500 and 1.5 is 15000.
    EXPECT_EQ(dm->GetTableValue("9", 0, covers), Currency::FromRaw(1234500));
    EXPECT_EQ(covers, 4);
    EXPECT_EQ(Requests()[0], "TABLE" + S + "100" + S + "VALUE" + S + "9" + S + "0\r\n");
    server->SetReply("VALUE" + S + "1.5\r\nCOVERS" + S + "x\r\n" + kOk);
    EXPECT_EQ(dm->GetTableValue("9", 0, covers), Currency::FromRaw(15000));
    // A cover count that is no number becomes 0, whereas a value that is no number raises
    // EConvertError below.
    EXPECT_EQ(covers, 0);
    server->SetReply("VALUE" + S + "abc\r\n" + kOk);
    EXPECT_THROW(dm->GetTableValue("9", 0, covers), EConvertError);
    server->SetReply("STAT" + S + "NOTFOUND" + S + "x\r\n");
    // For a table that is not found the value is zero and covers is not written, so the 3 set here
    // must survive.
    covers = 3;
    EXPECT_EQ(dm->GetTableValue("9", 0, covers), Currency());
    EXPECT_EQ(covers, 3);
}

// The clock is fixed so that the three lookups fall within the same second and share the list
// fetched by the first.
TEST_F(DataNumbers, ClerkNamesComeFromTheServerAtMostOnceASecond) {
    TClock::SetFixed(EncodeDateTime(2026, 12, 14, 10, 0, 0));
    const std::string block = "DATA\r\n7" + S + "Alice\r\n9" + S + "Bob\r\n" + S + "DATA\r\n";
    // The leading B line announces the length of the block in bytes; it is computed from the text,
    // so the names can be edited without counting.
    server->SetReply("B" + S + std::to_string(block.size()) + S + "C\r\n" + block + kOk);
    std::string name;
    dm->GetClerkName(" 7 ", name);
    EXPECT_EQ(name, "Alice");
    dm->GetClerkName("9", name);
    EXPECT_EQ(name, "Bob");
    dm->GetClerkName("8", name);
    // An unknown clerk empties the string, which still held Bob from the lookup before.
    EXPECT_EQ(name, "");
    EXPECT_EQ(Requests().size(), 1u) << "calls within a second share one list";
    EXPECT_EQ(Requests()[0], "TRSUM" + S + "100" + S + "CLERKS\r\n");
    // The clock is shared by the whole program; left fixed, it would stand still for later tests
    // too.
    TClock::UseRealClock();
}

// When the server reports an error, the names come from the store's own running totals table
// instead, and the caller sees no failure.
TEST_F(DataNumbers, ClerkNamesFallBackToTheRunningTotals) {
    server->SetReply("STAT" + S + "ERROR" + S + "down\r\n");
    std::string name;
    dm->GetClerkName("2", name);
    EXPECT_EQ(name, "Sam");
    dm->GetClerkName("1", name);
    EXPECT_EQ(name, "Manager");
    // The table is opened here by the test itself to make the next refresh fail: reading the names
    // needs tTrSum closed at the start.
    dm->tTrSum.Open();
    TClock::Advance(2);   // the next call refreshes, and its guard sees the open table
    EXPECT_THROW(dm->GetClerkName("2", name), EZelGeneralError);
    dm->tTrSum.Close();
    TClock::UseRealClock();
}

// ---------------------------------------------------------------- invoice numbers

struct InvoiceNumbers : TDataFixture {
    TStore store;
    // No server is needed here: the invoice counter is the NEXTINV field in the first K7SETUP
    // record, and numbers already used are looked up among the invoice heads.
    void SetUp() override {
        TDataFixture::SetUp();
        MakeStore("205");
        OpenModule();
        dm->OnGetStoreNumber = [] { return std::string("205"); };
        Store = &store;
    }
    void TearDown() override {
        // GetInvoiceNo1 leaves tK7Setup open, so a test that stops early may not have released it.
        // The tests also release before this point, so a second release has to be harmless.
        dm->ReleaseInvoiceNo();
        Store = nullptr;
        TDataFixture::TearDown();
    }
    // The table is closed again after the edit, because GetInvoiceNo1 opens it itself.
    void SetNext(int64_t n) {
        dm->tK7Setup.Open();
        dm->tK7Setup.First();
        dm->tK7Setup.Edit();
        dm->tK7Setup.FieldByName("NEXTINV").SetAsInteger(n);
        dm->tK7Setup.Post();
        dm->tK7Setup.Close();
    }
    int64_t Next() {
        dm->tK7Setup.Open();
        dm->tK7Setup.First();
        int64_t n = dm->tK7Setup.FieldByName("NEXTINV").AsInteger();
        dm->tK7Setup.Close();
        return n;
    }
    // A head with this number is enough to make the number count as taken.
    void AddInvoice(const std::string& number) {
        dm->AppendRecord(dm->tInvHead, {"NUMBER", "CUSTOMER"}, {number, "1001"});
    }
};

// The draw starts at 41, finds 41 and 42 on file and settles on 43. The stored counter then
// becomes 44, one past the number given out, not one past where it began.
TEST_F(InvoiceNumbers, NumbersAlreadyOnFileAreSkipped) {
    SetNext(41);
    AddInvoice("41");
    AddInvoice("42");
    dm->GetInvoiceNo1();
    EXPECT_EQ(hub->InvoiceNo, "43");
    EXPECT_TRUE(dm->tK7Setup.Active()) << "the record stays locked until released";
    dm->ReleaseInvoiceNo();
    EXPECT_FALSE(dm->tK7Setup.Active());
    EXPECT_EQ(Next(), 44);
}

// The last seven-digit number is still given out; the counter then goes to 1 instead of 10000000,
// and a message tells the operator.
TEST_F(InvoiceNumbers, CounterWrapsToOneAfterTheLastNumber) {
    SetNext(9999999);
    dm->GetInvoiceNo1();
    dm->ReleaseInvoiceNo();
    EXPECT_EQ(hub->InvoiceNo, "9999999");
    EXPECT_EQ(Next(), 1);
    EXPECT_TRUE(Said("Invoice Information: Next Invoice number has been reset to 1."));
}

// With setting 202 on, the store id goes in front of the counter, and the search for used numbers
// runs on the joined text. Counter 1001 gives 0421001, which is on file, so 1002 is tried; 0421002
// is free although a plain 1002 exists. The counter is then 1003, and without a Store the number
// 205 leads to 2051003.
TEST_F(InvoiceNumbers, RemoteDebtorsPrefixTheStore) {
    SetNext(1001);
    Ini->WriteBoolSetting(202, true);
    Ini->WriteString("Store", "ID", "042");
    AddInvoice("0421001");   // taken under the prefixed number
    AddInvoice("1002");      // another prefix: no clash
    dm->GetInvoiceNo1();
    dm->ReleaseInvoiceNo();
    EXPECT_EQ(hub->InvoiceNo, "0421002");
    Store = nullptr;   // no store id at all: the store number
    dm->GetInvoiceNo1();
    dm->ReleaseInvoiceNo();
    EXPECT_EQ(hub->InvoiceNo, "2051003");
}

// The counter record is locked for the read-increment-write only, not for the rest of the
// charge sale's posting: another terminal can take its number meanwhile.
TEST_F(InvoiceNumbers, TheCounterIsFreeOnceTheNumberIsTaken) {
    SetNext(5);
    dm->GetInvoiceNo1();
    // A second table object on the same file plays the other terminal. Its lock has to succeed
    // before ReleaseInvoiceNo is called.
    TDbfTable other;
    other.SetDatabaseName(data);
    other.SetTableName("K7SETUP.DBF");
    other.Open();
    other.First();
    EXPECT_TRUE(other.TryRLock());
    other.Close();
    dm->ReleaseInvoiceNo();
    // Releasing does not count again: 5 was drawn, so 6 is next.
    EXPECT_EQ(Next(), 6);
}

TEST_F(InvoiceNumbers, LockedSetupRecordIsRefused) {
    SetNext(5);
    TDbfTable other;   // another terminal in the middle of its invoice
    other.SetDatabaseName(data);
    other.SetTableName("K7SETUP.DBF");
    other.Open();
    other.First();
    // An ASSERT, because without this lock the refusal below would prove nothing.
    ASSERT_TRUE(other.TryRLock());
    try {
        dm->GetInvoiceNo1();
        FAIL() << "no error";
    } catch (const EDataModule& e) {
        EXPECT_STREQ(e.what(), "Could not get invoice number - DB is locked by another program. Another terminal is "
                               "posting a charge sale: try again.");
    }
    EXPECT_FALSE(dm->tK7Setup.Active());
    // Closing drops the other terminal's lock, so the next refusal can come from the exclusive
    // setting alone.
    other.Close();
    dm->tK7Setup.SetExclusive(true);
    EXPECT_THROW(dm->GetInvoiceNo1(), EDataModule);
    dm->tK7Setup.SetExclusive(false);
    // Neither refused draw used up a number: the counter still stands at 5.
    EXPECT_EQ(Next(), 5);
}

} // namespace
