// The store-server peer's parked-sale verbs as a terminal sends them: suspend, tab add,
// resume with its terminal lock, clear, and the count-down's granted quantity.
#include <gtest/gtest.h>

#include "StorePeerProcess.h"
#include "TestSupport.h"
#include "bpl/link/ZelChat.h"
#include "bpl/link/ZelProtocol.h"
#include "TestValues.h"

namespace {

struct TableVerbs : ::testing::Test {
    postest::TTempDir dir;
    std::unique_ptr<postest::TStorePeerProcess> peer;
    TPosChat link;
    // Three fields per record keep the lines short.
    const std::string desc = "NAME;C;20;0" + S + "LINETOT;N;14;4" + S + "STARTDATE;D;8;0";

    void SetUp() override {
        peer = std::make_unique<postest::TStorePeerProcess>(dir.path());
        link.ServerAddress = "127.0.0.1";
        link.SetClientPort(peer->Port());
        link.ConnectWindowMs = 2000;
        ASSERT_TRUE(link.Connect());
        TRxTx r;
        r.AddTx("PEER" + S + "SET" + S + "SUSPFIELDS" + S + "=" + S + desc);
        ASSERT_TRUE(link.SendQuery(r, 3));
    }
    bool Send(TRxTx& r, const std::vector<std::string>& lines) {
        r.Clear();
        for (const auto& l : lines) r.AddTx(l);
        return link.SendQuery(r, 3);
    }
    std::string Line(std::initializer_list<std::string_view> f) { return RequestLine(f); }
};

TEST_F(TableVerbs, SuspendResumeAndTheLockOfOneTerminal) {
    TRxTx r;
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "NEW", "T1", "0", " ", " ", "", "0", "", "", "", "", "", ""})}));
    // A table that was never parked opens empty.
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "RESUME", "T1", "0", "001"})}));
    EXPECT_EQ(r.Rx, (std::vector<std::string>{"DATA", desc, S + "DATA", "RESUME" + S + "T1" + S, "STAT" + S + "OK" + S}));
    // The second terminal is refused while the first holds it.
    EXPECT_FALSE(Send(r, {Line({"TABLE", "100", "RESUME", "T1", "0", "002"})}));
    EXPECT_EQ(r.GetStat(), "LOCKED" + S + "Table T1 is open on terminal 001");
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "SUSPEND", "T1", "2026-12-14 10:30:00", "0"}), Line({"T1", "4.5", "46370"}),
                         Line({"T1", "2.25", ""})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "VALUE", "T1", "0"})}));
    EXPECT_EQ(r.GetValue("VALUE"), "6.75");
    // Suspending released the lock; dates come back in the record-line form (dd/mm/yyyy).
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "RESUME", "T1", "0", "002"})}));
    EXPECT_EQ(r.Rx, (std::vector<std::string>{"DATA", desc, "T1" + S + "4.5" + S + "14/12/2026", "T1" + S + "2.25" + S, S + "DATA",
                                              "RESUME" + S + "T1" + S + "2026-12-14 10:30:00", "STAT" + S + "OK" + S}));
    // A tab adds its order to the lines it has.
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "BISTRO", "ADD", "T1", "2026-12-14 11:00:00", "0"}), Line({"T1", "1", ""})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "RESUME", "T1", "0", "001"})}));
    EXPECT_EQ(r.Rx.size(), 8u);
    // Clearing ends the parked sale and its lock.
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "CLEAR", "T1", "0"})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "RESUME", "T1", "0", "002"})}));
    EXPECT_EQ(r.Rx.size(), 5u);
}

// A park whose reply was lost is sent again: taken once. A park from a terminal that no
// longer holds the table (another one has changed it since) is refused.
TEST_F(TableVerbs, AParkSentAgainIsTakenOnceAndAnUnheldParkIsRefused) {
    TRxTx r;
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "NEW", "T3", "0", " ", " ", "", "0", "", "", "", "", "", ""})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "RESUME", "T3", "0", "001"})}));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "BISTRO", "ADD", "T3", "2026-12-14 11:00:00", "0"}), Line({"T3", "9", ""})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "VALUE", "T3", "0"})}));
    EXPECT_EQ(r.GetValue("VALUE"), "9.00");   // the tab is not doubled
    // the second terminal adds to the tab; the first one's old park comes late
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "RESUME", "T3", "0", "002"})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "BISTRO", "ADD", "T3", "2026-12-14 11:05:00", "0"}), Line({"T3", "4", ""})}));
    EXPECT_FALSE(Send(r, {Line({"TABLE", "100", "SUSPEND", "T3", "2026-12-14 11:01:00", "0"}), Line({"T3", "9", ""})}));
    EXPECT_EQ(r.GetStat(), "LOCKED" + S + "Table T3 is not open on this terminal");
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "VALUE", "T3", "0"})}));
    EXPECT_EQ(r.GetValue("VALUE"), "13.00");
}

TEST_F(TableVerbs, RefusalsAndLinesThatDoNotFitTheStructure) {
    TRxTx r;
    EXPECT_FALSE(Send(r, {Line({"TABLE", "100", "RESUME", "NOPE", "0", "001"})}));
    EXPECT_EQ(r.GetStat(), "NOTFOUND" + S + "Table NOPE not found");
    EXPECT_FALSE(Send(r, {Line({"TABLE", "100", "SUSPEND", "NOPE", "", "0"})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "NEW", "T2", "0", " ", " ", "", "0", "", "", "", "", "", ""})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "RESUME", "T2", "0", "001"})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "SUSPEND", "T2", "", "0"}), Line({"T2", "1", ""}), Line({"T2", "oops"})}));
    ASSERT_TRUE(Send(r, {Line({"TABLE", "100", "RESUME", "T2", "0", "001"})}));
    EXPECT_EQ(r.Rx[2], "T2" + S + "1" + S);
    EXPECT_EQ(r.Rx[3], S + "DATA");
    EXPECT_NE(r.GetValue("ERROR").find("wrong field count"), std::string::npos) << r.GetValue("ERROR");
}

TEST_F(TableVerbs, CountDownGrantsTheWholeQuantityOrNothing) {
    TRxTx r;
    ASSERT_TRUE(Send(r, {Line({"PEER", "SET", "COUNTDOWN", "100", "PIE", "=", "3.000", "Pies", "1"})}));
    ASSERT_TRUE(Send(r, {Line({"STORE", "100", "COUNTDOWN", "REDUCEBY", "PIE", "4.000"})}));
    EXPECT_EQ(r.GetValue("QTY"), "0.000");
    ASSERT_TRUE(Send(r, {Line({"STORE", "100", "COUNTDOWN", "REDUCEBY", "PIE", "3.000"})}));
    EXPECT_EQ(r.GetValue("QTY"), "3.000");
    ASSERT_TRUE(Send(r, {Line({"STORE", "100", "COUNTDOWN", "REDUCEBY", "PIE", "-1.000"})}));
    EXPECT_EQ(r.GetValue("QTY"), "-1.000");
    ASSERT_TRUE(Send(r, {Line({"STORE", "100", "COUNTDOWN", "SUMMARY"})}));
    EXPECT_EQ(ZelProtocol::SplitFields(r.Rx[1])[2], "1.000");
}

} // namespace
