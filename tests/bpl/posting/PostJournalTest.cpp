// The posting journal on its own: steps survive the file with any bytes, an intent cut
// by a crash before it was whole is never applied, and a sum too wide for its column
// fails the posting visibly and leaves it in the journal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "CalcTestStore.h"
#include "common/FileNames.h"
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
    EXPECT_EQ(postest::ReadFile(j.Path()), "");
    EXPECT_THROW(ParseStep("Q\xA6nothing"), EConvertError);
}

TEST(PostJournal, AnIntentCutBeforeItWasWholeIsNeverApplied) {
    postest::TTempDir dir;
    TPostJournal j(dir.file("j.dat"));
    const std::string id = j.Begin("     1001", "FinaliseSale", {OddStep(), OddStep()});
    std::string text = postest::ReadFile(j.Path());
    // the crash came while the intent was being written: no "C" line, the last step cut
    postest::WriteFile(j.Path(), text.substr(0, text.rfind("\nC") - 5));
    EXPECT_TRUE(j.Unfinished().empty());
    EXPECT_EQ(j.Read().size(), 1u);
    EXPECT_FALSE(j.Read()[0].Complete);

    // a mark cut before its line end never happened either
    TPostJournal k(dir.file("k.dat"));
    const std::string id2 = k.Begin("     1002", "FinaliseSale", {OddStep()});
    postest::WriteFile(k.Path(), postest::ReadFile(k.Path()) + "B\xA6" + id2 + "\xA6" "0\xA6" "1.5");
    ASSERT_EQ(k.Unfinished().size(), 1u);
    EXPECT_EQ(k.Unfinished()[0].Mark[0], 0);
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

} // namespace
