// The frequent-shopper server's log of applied changes, in this process: a card's new
// number killed after each write of its move (a forked child, stopped by the engine's write
// hook as a power cut would stop it) and finished by the next start, and the log kept to
// the ids of its last days.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "FsServer.h"
#include "KillAtWrite.h"
#include "TestSupport.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfWriteHook.h"
#include "mkstore/MkStore.h"
#include "TestValues.h"

namespace {

constexpr int kKilled = postest::kKilledAtWrite;

std::string Trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The first value of a reply line that starts with name, or the status line.
std::string Value(const TFsReply& r, const std::string& name) {
    for (const auto& l : r.Lines)
        if (l.rfind(name + S, 0) == 0) return l.substr(name.size() + 1);
    return r.Status;
}

// The rows of a table read by the server as a terminal asks for them (through the index
// of an exact match), as their first fields.
std::vector<std::string> Accounts(TFsServer& s, const std::string& table, const std::string& account) {
    const TFsReply r = s.Answer({"DBF" + S + "READ" + S + table, "FILTER=ALLTRIM(ACCOUNTNUM)==\"" + account + "\""});
    std::vector<std::string> out;
    for (size_t i = 2; i + 1 < r.Lines.size(); ++i) out.push_back(Trimmed(r.Lines[i].substr(0, r.Lines[i].find(S))));
    return out;
}

// Every value of a column (ACCOUNTNUM unless named) in file order, read by the engine.
std::string Column(const std::string& folder, const std::string& file, const std::string& field = "ACCOUNTNUM") {
    TDbfTable t;
    t.SetDatabaseName(folder);
    t.SetTableName(file);
    t.SetReadOnly(true);
    t.Open();
    std::string out;
    for (t.First(); !t.Eof(); t.Next()) out += Trimmed(t.FieldByName(field).AsString()) + " ";
    t.Close();
    return out;
}

struct FsServerLog : ::testing::Test {
    postest::TTempDir dir;
    std::string base = dir.path() + "/base";
    void SetUp() override { mkstore::MakeFsServerFolder(base, 1, 3, 12); }
    void TearDown() override {
        TClock::UseRealClock();
        DbfWriteHook = nullptr;
    }
    std::string Copy(const std::string& name) {
        const std::string folder = dir.path() + "/" + name;
        std::filesystem::remove_all(folder);
        std::filesystem::copy(base, folder, std::filesystem::copy_options::recursive);
        return folder;
    }
    // A server on folder in a child that renumbers card 1001 to 2001 and is killed before
    // its write killAt (0: never); its exit code, and the writes it made.
    int MoveKilled(const std::string& folder, long killAt, long* writes = nullptr) {
        return postest::RunKilledAtWrite(
            killAt,
            [&](const std::function<void()>& arm) {
                TFsServer s(folder);
                arm();
                return s.Answer({"SHOPPER" + S + "EDIT_NUMBER" + S + "1001" + S + "2001" + S + "7"}).Status == "OK" + S ? 0 : 4;
            },
            writes);
    }
};

// Killed before any write of the move, the next start finishes it: the card and each of
// its history rows carry the new number, found through the indexes, and the old number
// finds nothing.
TEST_F(FsServerLog, ACardMoveAKillCutIsFinishedAtTheNextStart) {
    const std::string reference = Copy("reference");
    long total = 0;
    ASSERT_EQ(MoveKilled(reference, 0, &total), 0);
    ASSERT_GT(total, 4);
    const std::string members = Column(reference, "TRACKER.DBF"), rows = Column(reference, "TRACKLOG.DBF");
    size_t moved = 0;
    {
        TFsServer s(reference);
        moved = Accounts(s, "tracklog", "2001").size();
        ASSERT_GT(moved, 1u);
        EXPECT_EQ(Accounts(s, "tracker", "2001"), std::vector<std::string>{"2001"});
    }
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(total));
        const std::string folder = Copy("killed");
        ASSERT_EQ(MoveKilled(folder, n), kKilled);
        TFsServer s(folder);
        EXPECT_EQ(Column(folder, "TRACKER.DBF"), members);
        EXPECT_EQ(Column(folder, "TRACKLOG.DBF"), rows);
        EXPECT_EQ(Accounts(s, "tracklog", "2001").size(), moved);
        EXPECT_TRUE(Accounts(s, "tracklog", "1001").empty());
        EXPECT_EQ(Accounts(s, "tracker", "2001"), std::vector<std::string>{"2001"});
        EXPECT_TRUE(Accounts(s, "tracker", "1001").empty());
        if (HasFailure()) break;
    }
}

// History rows for member 1001 under key 0019001, one row a docket given: a sale's rows as
// the terminal sends them (one docket), or rows of several dockets in one append, as
// another client may send them.
std::vector<std::string> HistoryRequest(const std::vector<std::string>& dockets = {"0019001", "0019001", "0019001"}) {
    std::vector<std::string> lines = {"DBF" + S + "APPEND" + S + "TRACKLOG" + S + "0019001", "INDEX=TRACKLOG,TRAKHIST", "DATA",
                                      "ACCOUNTNUM" + S + "SALEDATE" + S + "DOCKET" + S + "PRODCODE" + S + "GROUP" + S +
                                          "DESCRIPTIO" + S + "AMOUNT" + S + "QTY"};
    for (size_t i = 1; i <= dockets.size(); ++i)
        lines.push_back("1001" + S + "14/12/2026" + S + dockets[i - 1] + S + std::to_string(i) + S + "1" + S + "Item; " +
                        std::to_string(i) + S + "4.50" + S + "1");
    lines.push_back(S + "DATA");
    return lines;
}

// History rows killed before each write of their append (the table is not synced: the
// applied log, synced first, holds the rows), of one docket and of several: the next start
// appends what the table lacks, a second start adds nothing, and the terminal's resend of
// the same rows is taken as done. Each way the rows are there once, in the order of an
// uninterrupted append, found through the member's index.
TEST_F(FsServerLog, HistoryRowsAKillCutAreCompletedFromTheLog) {
    const std::vector<std::vector<std::string>> requests = {
        HistoryRequest(),
        HistoryRequest({"0019001", "0019002", "0019001", "0018999", "0019002"}),
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request[5]);
        auto append = [&](const std::string& folder, long killAt, long* writes = nullptr) {
            return postest::RunKilledAtWrite(
                killAt,
                [&](const std::function<void()>& arm) {
                    TFsServer s(folder);
                    arm();
                    return s.Answer(request).Status == "OK" + S ? 0 : 4;
                },
                writes);
        };
        const std::string reference = Copy("reference");
        long total = 0;
        ASSERT_EQ(append(reference, 0, &total), 0);
        ASSERT_GT(total, 2);
        const auto rows = [](const std::string& folder) {
            return Column(folder, "TRACKLOG.DBF") + "| " + Column(folder, "TRACKLOG.DBF", "DOCKET") + "| " +
                   Column(folder, "TRACKLOG.DBF", "PRODCODE");
        };
        const std::string want = rows(reference);
        size_t found = 0;
        {
            TFsServer s(reference);
            found = Accounts(s, "tracklog", "1001").size();
        }
        for (long n = 0; n <= total; ++n) {
            SCOPED_TRACE(n ? "killed before write " + std::to_string(n) + " of " + std::to_string(total) : "not killed");
            const std::string folder = Copy("killed");
            ASSERT_EQ(append(folder, n), n ? kKilled : 0);
            for (int start = 1; start <= 2; ++start) {
                SCOPED_TRACE("start " + std::to_string(start));
                TFsServer s(folder);
                EXPECT_EQ(rows(folder), want);
                EXPECT_EQ(Accounts(s, "tracklog", "1001").size(), found);
            }
            TFsServer s(folder);
            EXPECT_EQ(s.Answer(request).Status, "OK" + S);   // the terminal's resend
            EXPECT_EQ(rows(folder), want);
            EXPECT_EQ(Accounts(s, "tracklog", "1001").size(), found);
            if (HasFailure()) return;
        }
    }
}

// The log keeps the ids of its last days (30 unless set): compacted at each start, an id
// older than that is forgotten, a younger one still answers its resend without applying it
// again. A line of an older server counts from the day it is first compacted; a line a kill
// cut is dropped, and the next change starts a line of its own.
TEST_F(FsServerLog, TheLogKeepsTheIdsOfItsLastDays) {
    const std::string folder = Copy("days");
    auto change = [&](TFsServer& s, const std::string& amount, const std::string& id) {
        return Value(s.Answer({"DEBTOR" + S + "DBALANCE" + S + "1001" + S + amount + S + "SELL" + S + amount + S +
                               "14/12/2026" + S + id}),
                     "CURBALANCE");
    };
    const std::string log = folder + "/APPLIED.DAT";
    TClock::SetFixed(EncodeDateTime(2026, 1, 1, 9, 0, 0));
    {
        TFsServer s(folder);
        EXPECT_EQ(change(s, "1.00", "day1"), "1.00");
    }
    // a line of an older server (no day) and a line a kill cut before its end
    postest::WriteFile(log, postest::ReadFile(log) + "V" + S + "old4" + S + "V100" + S + "50.00\n" + "D" + S + "cut" + S +
                                "1001" + S + "9");
    TClock::SetFixed(EncodeDateTime(2026, 1, 21, 9, 0, 0));
    {
        TFsServer s(folder, 30);
        EXPECT_EQ(change(s, "1.00", "day1"), "1.00");   // within 30 days: taken once
        EXPECT_EQ(change(s, "2.00", "day21"), "3.00");
        EXPECT_EQ(change(s, "2.00", "cut"), "5.00");     // the cut line was no change
    }
    TClock::SetFixed(EncodeDateTime(2026, 2, 5, 9, 0, 0));
    {
        TFsServer s(folder, 30);
        EXPECT_EQ(change(s, "1.00", "day1"), "6.00");   // 35 days on: forgotten, a new change
        EXPECT_EQ(change(s, "2.00", "day21"), "6.00");
    }
    std::istringstream lines(postest::ReadFile(log));
    std::vector<std::string> ids;
    for (std::string l; std::getline(lines, l);) {
        const size_t a = l.find(S) + 1;
        ids.push_back(l.substr(a, l.find(S, a) - a) + "@" + l.substr(l.rfind(S) + 1));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"old4@20260121", "day21@20260121", "cut@20260121", "day1@20260205"}));
}

// ---- ShopperAwards: a member's change on the server is made once and whole

struct ShopperAwards : FsServerLog {
    // "dollars|rows" of member 1001: its DOLLAVAIL and its history rows of Code.
    static std::string Member(const std::string& folder, const std::string& code) {
        std::string dollars;
        size_t rows = 0;
        TDbfTable t;
        t.SetDatabaseName(folder);
        t.SetTableName("TRACKER.DBF");
        t.SetReadOnly(true);
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (Trimmed(t.FieldByName("ACCOUNTNUM").AsString()) == "1001") dollars = t.FieldByName("DOLLAVAIL").AsCurrency().ToString(2);
        t.Close();
        TDbfTable l;
        l.SetDatabaseName(folder);
        l.SetTableName("TRACKLOG.DBF");
        l.SetReadOnly(true);
        l.Open();
        for (l.First(); !l.Eof(); l.Next())
            rows += Trimmed(l.FieldByName("ACCOUNTNUM").AsString()) == "1001" && Trimmed(l.FieldByName("PRODCODE").AsString()) == code;
        l.Close();
        return dollars + "|" + std::to_string(rows);
    }
};

// A hand adjustment of 5.00 and a deposit of 10.00, each killed before every write it makes
// (a second terminal's adjustment of the member applied meanwhile): after the next start the
// member holds the change and its history row together or neither, and the terminal's
// resend leaves both once.
TEST_F(ShopperAwards, AnAdjustmentOrADepositAKillCutKeepsItsHistoryWithIt) {
    struct TCase {
        const char* name;
        std::vector<std::string> request;
        const char* code;
    };
    const TCase cases[] = {
        {"adjustment", {"SHOPPER" + S + "EDIT", "ACCOUNTNUM=1001", "ADD_DOLLAR=5.0000", "KEY=001.2.7"}, "ADD_DOLLAR"},
        {"deposit", {"SHOPPER" + S + "DOLLARS" + S + "1001" + S + "0" + S + "-10" + S + "0" + S + "0019002"}, "DEPOSIT"},
    };
    const std::vector<std::string> other = {"SHOPPER" + S + "EDIT", "ACCOUNTNUM=1001", "ADD_DOLLAR=1.0000", "KEY=001.3.1"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](const std::string& folder, long killAt, long* writes = nullptr) {
            return postest::RunKilledAtWrite(
                killAt,
                [&](const std::function<void()>& arm) {
                    TFsServer s(folder);
                    arm();
                    return s.Answer(c.request).Status == "OK" + S ? 0 : 4;
                },
                writes);
        };
        const std::string reference = Copy("reference");
        long total = 0;
        ASSERT_EQ(run(reference, 0, &total), 0);
        ASSERT_GT(total, 1);
        {
            TFsServer s(reference);
            ASSERT_EQ(s.Answer(other).Status, "OK" + S);
        }
        const std::string alone = Copy("other-only");
        {
            TFsServer s(alone);
            ASSERT_EQ(s.Answer(other).Status, "OK" + S);
        }
        const std::string without = Member(alone, c.code), after = Member(reference, c.code);
        ASSERT_NE(without, after);
        for (long n = 1; n <= total; ++n) {
            SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(total));
            const std::string folder = Copy("killed");
            ASSERT_EQ(run(folder, n), kKilled);
            TFsServer s(folder);
            ASSERT_EQ(s.Answer(other).Status, "OK" + S);
            const std::string now = Member(folder, c.code);
            // the other terminal's 1.00 is in both; this change is whole or absent
            EXPECT_TRUE(now == after || now == without) << now << " is neither " << after << " nor " << without;
            EXPECT_EQ(s.Answer(c.request).Status, "OK" + S);
            EXPECT_EQ(Member(folder, c.code), after);
            if (HasFailure()) break;
        }
    }
}

// ---- FsServerRecover: a restart follows the cards' moves

// Member 1001 with history the log holds (a hand adjustment and a sale's rows), renumbered
// to 2001 cleanly or killed before each write of the move, then started once and twice, and
// once more after a new member took 1001: the rows are in the table exactly once, under
// 2001, and the new member has no history.
struct FsServerRecover : FsServerLog {};

TEST_F(FsServerRecover, ARenumberedMembersHistoryIsKeptOnceAcrossRestarts) {
    {
        TFsServer s(base);
        ASSERT_EQ(s.Answer({"SHOPPER" + S + "EDIT", "ACCOUNTNUM=1001", "ADD_DOLLAR=4.00", "KEY=001.1.1"}).Status, "OK" + S);
        ASSERT_EQ(s.Answer(HistoryRequest()).Status, "OK" + S);
    }
    const std::string reference = Copy("reference");
    long total = 0;
    ASSERT_EQ(MoveKilled(reference, 0, &total), 0);
    const std::string members = Column(reference, "TRACKER.DBF"), rows = Column(reference, "TRACKLOG.DBF");
    size_t moved = 0;
    {
        TFsServer s(reference);
        moved = Accounts(s, "tracklog", "2001").size();
    }
    ASSERT_GE(moved, 4u);
    for (long n = 0; n <= total; ++n) {
        SCOPED_TRACE(n ? "killed before write " + std::to_string(n) + " of " + std::to_string(total) : "clean renumber");
        const std::string folder = Copy("moved");
        ASSERT_EQ(MoveKilled(folder, n), n ? kKilled : 0);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            TFsServer s(folder);
            EXPECT_EQ(Column(folder, "TRACKER.DBF"), members);
            EXPECT_EQ(Column(folder, "TRACKLOG.DBF"), rows);
            EXPECT_EQ(Accounts(s, "tracklog", "2001").size(), moved);
            EXPECT_TRUE(Accounts(s, "tracklog", "1001").empty());
        }
        {
            TFsServer s(folder);
            ASSERT_EQ(Value(s.Answer({"SHOPPER" + S + "APPEND", "ACCOUNTNUM=1001", "SURNAME=New", "KEY=001.9.9"}), "ACCOUNTNUM"),
                      "1001");
        }
        TFsServer s(folder);
        EXPECT_EQ(Column(folder, "TRACKLOG.DBF"), rows);
        EXPECT_TRUE(Accounts(s, "tracklog", "1001").empty());
        EXPECT_EQ(Accounts(s, "tracklog", "2001").size(), moved);
        if (HasFailure()) break;
    }
}

// A new member numbered by the server ("AUTO") with its key, sent again (its reply lost)
// before and after a restart, is added once and answered with its number; another
// terminal's new member, its own key, is another.
TEST_F(ShopperAwards, ANewMemberSentAgainIsAddedOnce) {
    const std::string folder = Copy("members");
    auto add = [](TFsServer& s, const std::string& key) {
        return Value(s.Answer({"SHOPPER" + S + "APPEND", "ACCOUNTNUM=AUTO", "SURNAME=Comer", "CLUB=VIP", "KEY=" + key}),
                     "ACCOUNTNUM");
    };
    std::string first, second;
    {
        TFsServer s(folder);
        first = add(s, "001.2.7");
        EXPECT_EQ(add(s, "001.2.7"), first);
        second = add(s, "001.3.1");
        EXPECT_NE(second, first);
    }
    TFsServer s(folder);
    EXPECT_EQ(add(s, "001.2.7"), first);
    EXPECT_EQ(Accounts(s, "tracker", first), std::vector<std::string>{first});
    EXPECT_EQ(Accounts(s, "tracker", second), std::vector<std::string>{second});
    size_t comers = 0;
    TDbfTable t;
    t.SetDatabaseName(folder);
    t.SetTableName("TRACKER.DBF");
    t.SetReadOnly(true);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) comers += Trimmed(t.FieldByName("SURNAME").AsString()) == "Comer";
    t.Close();
    EXPECT_EQ(comers, 2u);
}

} // namespace
