// The posting journal on its own: steps survive the file with any bytes, an intent cut
// by a crash before it was whole is never applied, and a sum too wide for its column
// fails the posting visibly and leaves it in the journal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CalcTestStore.h"
#include "common/FileNames.h"
#include "dbf/DbfValue.h"
#include "dbf/DbfWriteHook.h"

namespace {

TPostStep OddStep() {
    TPostStep s;
    s.Kind = TPostKind::Total;
    s.Table = "tTrSum";
    s.Key = TCalc::TotalKey("3", "389");
    s.Desc = std::string("Staff \xA6 100% off\r\nnow");
    s.DescIfNew = true;
    s.Queueable = true;
    s.Fields = {{'+', "DYES", "-12.3456"}, {'=', "DESCRIP", ""}, {'h', "QYES", "2"}};
    return s;
}

TEST(PostJournal, StepsSurviveTheFileWithAnyBytes) {
    postest::TTempDir dir;
    TPostJournal j(dir.file("j.dat"));
    const TPostStep s = OddStep();
    const std::string id = j.Begin("     1001", "FinaliseSale", {s, s.Negated()});
    j.MarkBefore(id, 0, "1.5,2");
    j.MarkDone(id, 1);
    auto all = j.Unfinished();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].Steps.size(), 2u);
    EXPECT_EQ(SerialiseStep(all[0].Steps[0]), SerialiseStep(s));
    EXPECT_EQ(all[0].Steps[0].Desc, s.Desc);
    EXPECT_EQ(all[0].Steps[1].Amount("DYES"), Currency::Parse("12.3456"));
    EXPECT_EQ(all[0].Mark, (std::vector<char>{'B', 'D'}));
    EXPECT_EQ(all[0].Before[0], "1.5,2");
    j.End(id);
    EXPECT_TRUE(j.Unfinished().empty());
    j.Compact();
    EXPECT_EQ(postest::ReadFile(j.Path()), "K\xA6\n");   // never empty: an empty journal is damage
    EXPECT_THROW(ParseStep("Q\xA6nothing"), EConvertError);
}

TEST(PostJournal, ATornIntentIsToldAndATornMarkIsTheWriteInFlight) {
    postest::TTempDir dir;
    TPostJournal j(dir.file("j.dat"));
    const std::string id = j.Begin("     1001", "FinaliseSale", {OddStep(), OddStep()});
    const std::string whole = postest::ReadFile(j.Path());
    // the crash came while the intent was being written: no "C" line, the last step cut;
    // not applied, and held with its sale named
    postest::WriteFile(j.Path(), whole.substr(0, whole.rfind("\nC") - 5));
    ASSERT_EQ(j.Unfinished().size(), 1u);
    EXPECT_FALSE(j.Unfinished()[0].Complete);
    EXPECT_EQ(j.Unfinished()[0].TransNum, "     1001");
    EXPECT_NE(j.Unfinished()[0].Damage.find("nothing of it was posted"), std::string::npos);
    // only its "C" line cut: every step is whole, the intent is
    postest::WriteFile(j.Path(), whole.substr(0, whole.size() - 3));
    ASSERT_EQ(j.Unfinished().size(), 1u);
    EXPECT_TRUE(j.Unfinished()[0].Complete);
    EXPECT_EQ(j.Unfinished()[0].Damage, "");

    // a mark cut before its line end: the write it guards comes after its sync, so the
    // step is judged from its pending mark (its text kept after "?")
    TPostJournal k(dir.file("k.dat"));
    const std::string id2 = k.Begin("     1002", "FinaliseSale", {OddStep()});
    postest::WriteFile(k.Path(), postest::ReadFile(k.Path()) + "B\xA6" + id2 + "\xA6" "0\xA6" "=1.5");
    ASSERT_EQ(k.Unfinished().size(), 1u);
    EXPECT_EQ(k.Unfinished()[0].Mark[0], 'B');
    EXPECT_EQ(k.Unfinished()[0].Before[0], "?=1.5");
    EXPECT_EQ(k.Unfinished()[0].Damage, "");
    // the next line written stays a line of its own, and the cut one is still read as cut
    k.MarkDone(id2, 0);
    k.End(id2);
    std::string damage;
    EXPECT_TRUE(k.Read(damage).back().Ended);
    EXPECT_EQ(damage, "");
    EXPECT_TRUE(k.Unfinished().empty());
    // a blank line guards nothing; a line torn past reading belongs to the posting in flight
    TPostJournal m(dir.file("m.dat"));
    const std::string id3 = m.Begin("     1003", "FinaliseSale", {OddStep()});
    postest::WriteFile(m.Path(), postest::ReadFile(m.Path()) + "\n");
    EXPECT_EQ(m.Unfinished()[0].Damage, "");
    postest::WriteFile(m.Path(), postest::ReadFile(m.Path()) + "\x01\x02");
    EXPECT_EQ(m.Unfinished()[0].Damage, "the journal's last line is cut");
    m.End(id3);
    EXPECT_TRUE(m.Unfinished().empty());
    EXPECT_EQ(m.Damage(), "");
    (void)id;
}

// A journal the disk does not take (here a pipe, which cannot be synced): an intent, a
// queued mark, an end or a sync fails instead of letting the posting go on as if it were kept.
TEST(PostJournal, AJournalThatCannotReachTheDiskFailsEachSyncedWrite) {
    postest::TTempDir dir;
    const std::string path = dir.file("j.dat");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);   // lets the journal open it
    ASSERT_GE(reader, 0);
    TPostJournal j(path);
    EXPECT_THROW(j.Begin("     1001", "FinaliseSale", {OddStep()}), EZelGeneralError);
    EXPECT_THROW(j.MarkQueued("x", 0), EZelGeneralError);
    EXPECT_THROW(j.End("x"), EZelGeneralError);
    EXPECT_THROW(j.Sync(), EZelGeneralError);
    EXPECT_NO_THROW(j.MarkDone("x", 0));   // unsynced marks reach the disk with the next sync
    ::close(reader);
}

class PostRunnerTest : public CalcStoreTest {};

TEST_F(PostRunnerTest, ASumTooWideFailsVisiblyAndStaysInTheJournal) {
    FinaliseLinks.JournalPath = Dir.file("j.dat");
    TPostingPlan plan;
    plan.Add("2", "01", "Gross Sales", 1, 5);
    plan.Add("2", "02", "Net Sales", 1, Currency::Parse("900000000000000"));
    const auto before = Totals();
    TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
    try {
        runner.Run("     1001", "test", TotalSteps(plan));
        FAIL() << "no error";
    } catch (const EZelGeneralError& e) {
        EXPECT_NE(std::string(e.what()).find("does not fit"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Dm->tTrSum.Active());
    auto after = Totals();
    EXPECT_EQ(after[Key("2", "01")]["DYES"], "5");   // the first row went in, and stays
    EXPECT_EQ(after.count(Key("2", "02")) ? after[Key("2", "02")]["DYES"] : "", "");
    EXPECT_EQ(PostingJournal().Unfinished().size(), 1u);
    // the next start tries again, fails again the same way, and posts nothing twice
    EXPECT_EQ(Posting.ResumePostings(), 0);
    EXPECT_EQ(Totals()[Key("2", "01")]["DYES"], "5");
    EXPECT_NE(postest::ReadFile(TDM::StatusFileName()).find("does not fit"), std::string::npos);
}

// A voucher message queued, then the process dies before its mark: the resume queues the
// same line (same id) again, and the outbox keeps it once.
TEST_F(PostRunnerTest, AMessageCutBeforeItsMarkIsQueuedOnce) {
    FinaliseLinks.JournalPath = Dir.file("j.dat");
    std::remove(TShopperOutbox().Path().c_str());
    TSalePosting P;
    P.ShopperLines.push_back("VOUCHER\xA6" "ADD\xA6V5\xA6-5\xA6" "1001");
    auto links = DataModuleRunnerLinks();
    auto queue = links.Message;
    links.Message = [&](const std::string& line) {
        queue(line);
        throw EZelGeneralError("killed");   // before the step's mark
    };
    TPostRunner runner(PostingJournal(), links);
    EXPECT_THROW(runner.Run("     1001", "test", P.Steps()), EZelGeneralError);
    ASSERT_EQ(TShopperOutbox().Waiting().size(), 1u);
    EXPECT_EQ(TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Resume(), 1);
    const auto waiting = TShopperOutbox().Waiting();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].rfind("VOUCHER\xA6" "ADD\xA6V5\xA6-5\xA6" "1001\xA6", 0), 0u);
    // the files hold voucher numbers and accounts: the terminal's user only
    struct stat st {};
    ASSERT_EQ(::stat(PostingJournal().Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(TShopperOutbox().Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A step naming a column its table does not have is a fault of the posting: the posting
// fails before anything is written or journalled, never dropping the value.
TEST_F(PostRunnerTest, AStepNamingAMissingColumnWritesNothing) {
    FinaliseLinks.JournalPath = Dir.file("j.dat");
    TPostingPlan plan;
    plan.Add("2", "01", "Gross Sales", 1, 5);
    std::vector<TPostStep> steps = TotalSteps(plan);
    TPostStep wrong = steps.front();
    wrong.Key = TCalc::TotalKey("5", "7");
    wrong.Fields = {{'+', "DISCYES", "1.5"}};   // the clerk discount column is DISCDYES
    steps.push_back(wrong);
    const auto before = Totals();
    TPostRunner runner(PostingJournal(), DataModuleRunnerLinks());
    try {
        runner.Run("     1001", "test", steps);
        FAIL() << "no error";
    } catch (const EZelGeneralError& e) {
        EXPECT_NE(std::string(e.what()).find("has no column DISCYES"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Totals(), before);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_FALSE(Dm->tTrSum.Active());
}

// A running-total row whose write failed (a full disk) after its pending mark, then the same
// row raised by the direct running-total writer before the posting is completed: the
// writer settles the mark first ("not written"), so the resume still adds the posting's
// figures and the direct ones stay.
TEST_F(PostRunnerTest, ADirectWriterSettlesAnInterruptedStepBeforeItWrites) {
    FinaliseLinks.JournalPath = Dir.file("j.dat");
    TPostingPlan plan;
    plan.Add("2", "01", "Gross Sales", 1, 5);
    TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run("     1000", "test", TotalSteps(plan));
    EXPECT_EQ(Totals()[Key("2", "01")]["DYES"], "5");
    bool failed = false;
    DbfWriteHook = [&](const std::string& path, TDbfWriteKind kind) {
        if (kind != TDbfWriteKind::Write || failed || path.find("TRSUM100.DBF") == std::string::npos) return;
        failed = true;
        throw EDbfError(path, "write failed: No space left on device");
    };
    EXPECT_THROW(TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run("     1001", "test", TotalSteps(plan)),
                 std::exception);
    DbfWriteHook = nullptr;
    ASSERT_TRUE(failed);
    Dm->tTrSum.Open();
    ASSERT_TRUE(Posting.LocateTotal("2", "01"));
    Posting.Post(Currency::Parse("2"), Currency::Parse("7"));
    Dm->tTrSum.Close();
    EXPECT_EQ(Posting.ResumePostings(), 1);
    // by hand: 5 + 7 + 5
    EXPECT_EQ(Totals()[Key("2", "01")]["QYES"], "4");
    EXPECT_EQ(Totals()[Key("2", "01")]["DYES"], "17");
}

// The journal and a table's pending-marks file stay open over a posting's run, the marks
// file locked only while a step uses it. What other terminals write to it between two steps
// is seen: a mark added on a row of the run is settled before that row is written, and
// states changed in place are kept when the run clears its own marks. Nothing stays open.
TEST_F(PostRunnerTest, MarksOtherTerminalsWriteBetweenStepsAreSeen) {
    FinaliseLinks.JournalPath = Dir.file("j.dat");
    TPostingPlan first;
    for (const char* n : {"01", "02", "03", "04"}) first.Add("2", n, "Row", 1, 5);
    TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run("     1000", "test", TotalSteps(first));
    auto other = Table("TRSUM100.DBF");   // the other terminal's handle
    auto recOf = [&](const std::string& numbr) {
        for (other->First(); !other->Eof(); other->Next())
            if (other->FieldByName("CATEG").AsString() == "2" && dbfvalue::Trim(other->FieldByName("NUMBR").AsString()) == numbr)
                return other->RecNo();
        return uint32_t(0);
    };
    const uint32_t a = recOf("01"), b = recOf("02"), d = recOf("04");
    ASSERT_TRUE(a && b && d);
    other->GoTo(b);
    const std::string bDyes(other->FieldByName("DYES").RawText());
    const std::string pnd = DataDir + "/TRSUM100.PND";
    // an interrupted posting's mark as another terminal writes it
    auto mark = [](const std::string& id, uint32_t rec, const std::string& was, const std::string& now) {
        return std::string("P\xA6") + id + "\xA6" "0\xA6" + std::to_string(rec) + "\xA6" "DYES\xA6" + was + "\xA6" + now + "\n";
    };
    size_t foreignAt = 0;
    int writes = 0;
    PostingStageHook = [&](const std::string& stage) {
        if (stage != "write:tTrSum") return;
        if (++writes == 1) {
            // after row 01: a mark on row 02 that never reached its row, and one on row 04
            const std::string text = postest::ReadFile(pnd);
            foreignAt = text.size() + mark("other.1", b, bDyes, std::string(bDyes.size() - 1, ' ') + "9").size();
            std::ofstream(pnd, std::ios::app | std::ios::binary)
                << mark("other.1", b, bDyes, std::string(bDyes.size() - 1, ' ') + "9") << mark("other.2", d, "x", "y");
        } else if (writes == 2) {
            // after row 02: row 04's mark settled elsewhere, row 01 locked and settled elsewhere
            const int fd = ::open(pnd.c_str(), O_WRONLY);
            ASSERT_EQ(::pwrite(fd, "N", 1, static_cast<off_t>(foreignAt)), 1);
            ::close(fd);
            other->GoTo(a);
            SettlePendingSteps(*other, a);
        }
    };
    TPostingPlan second;
    for (const char* n : {"01", "02", "03"}) second.Add("2", n, "Row", 1, 2);
    TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run("     1001", "test", TotalSteps(second));
    PostingStageHook = nullptr;
    EXPECT_EQ(writes, 3);
    // by hand: 5 + 2 on each row of the run; row 04 untouched
    for (const char* n : {"01", "02", "03"}) EXPECT_EQ(QD("2", n), "2/7") << n;
    EXPECT_EQ(QD("2", "04"), "1/5");
    // row 02's foreign mark was settled as not written (its row held its before image), row
    // 04's kept the state given to it elsewhere, and the run's own marks are gone
    std::vector<std::string> states;
    const std::string text = postest::ReadFile(pnd);
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
        states.push_back(text.substr(at, 1) + text.substr(at + 2, text.find('\xA6', at + 2) - at - 2));
    ASSERT_EQ(states.size(), 5u) << text;
    EXPECT_EQ(states[1], "Nother.1");
    EXPECT_EQ(states[2], "Nother.2");
    for (size_t i : {size_t(0), size_t(3), size_t(4)}) EXPECT_EQ(states[i].substr(0, 1), "x") << i;
    // neither file is left open by the posting
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto to = std::filesystem::read_symlink(e.path(), ec).string();
        EXPECT_NE(to, pnd);
        EXPECT_NE(to, PostingJournal().Path());
    }
}

// A row another terminal's damaged posting holds for a manager (its "H" line) is written by
// no one meanwhile: a posting's delete step stops as a write step does, and so does a direct
// writer; the sale is kept and its delete done once the hold is gone.
TEST_F(PostRunnerTest, AHeldRowIsNeitherDeletedNorWrittenUntilItIsReleased) {
    FinaliseLinks.JournalPath = Dir.file("j.dat");
    TPostingPlan plan;
    plan.Add("2", "01", "Gross Sales", 1, 5);
    TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run("     1000", "test", TotalSteps(plan));
    auto other = Table("TRSUM100.DBF");
    uint32_t rec = 0;
    for (other->First(); !other->Eof() && !rec; other->Next())
        if (other->FieldByName("CATEG").AsString() == "2" && dbfvalue::Trim(other->FieldByName("NUMBR").AsString()) == "01")
            rec = other->RecNo();
    ASSERT_NE(rec, 0u);
    const std::string pnd = DataDir + "/TRSUM100.PND";
    const std::string hold = std::string("H\xA6") + "999.77.1.5\xA6" "3\xA6" + std::to_string(rec) + "\n";
    std::ofstream(pnd, std::ios::app | std::ios::binary) << hold;

    TPostStep gone;
    gone.Kind = TPostKind::Delete;
    gone.Table = "tTrSum";
    gone.RecNo = rec;
    gone.KeyField = "NUMBR";
    gone.Key = "01";
    std::string why;
    try {
        TPostRunner(PostingJournal(), DataModuleRunnerLinks()).Run("     1001", "test", {gone});
    } catch (const EZelGeneralError& e) {
        why = e.what();
    }
    EXPECT_EQ(why.rfind("Posting stopped: TRSUM100.DBF record " + std::to_string(rec) +
                            " waits for a manager's decision on the damaged posting of sale 999", 0),
              0u)
        << why;
    EXPECT_EQ(PostingJournal().Unfinished().size(), 1u) << "the sale is kept";
    EXPECT_EQ(QD("2", "01"), "1/5");
    // the direct running-total writer stops likewise, writing nothing
    Dm->tTrSum.Open();
    ASSERT_TRUE(Posting.LocateTotal("2", "01"));
    EXPECT_THROW(Posting.Post(Currency::Parse("1"), Currency::Parse("2")), EZelGeneralError);
    Dm->tTrSum.Close();
    EXPECT_EQ(QD("2", "01"), "1/5");

    // the manager decided: the hold is gone and the kept delete is done
    std::string text = postest::ReadFile(pnd);
    text[text.rfind(hold)] = 'x';
    postest::WriteFile(pnd, text);
    EXPECT_EQ(Posting.ResumePostings(), 1);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    other->GoTo(rec);
    EXPECT_TRUE(other->Deleted());
}

} // namespace
