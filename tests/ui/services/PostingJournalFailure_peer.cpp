// A sale whose posting journal cannot be written, on the real sales screen: the clerk reads
// what became of the sale and no path or system reason, the sale stays on the screen, the log
// keeps the file and the reason, and the next F12 posts it once, whatever a second terminal
// (a process of its own, with its own journal) posted to the same running totals between.
// An independent reader (python3-dbfread) reads the tables back.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "../sale/SalesScreenFixture.h"
#include "bpl/data/ZelData.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelCalcPosting.h"
#include "bpl/posting/ZelPostJournal.h"

using namespace saletest;

namespace {

namespace fs = std::filesystem;

const char* kTotalsReader = R"(
import sys
from dbfread import DBF
folder = sys.argv[1]
def rows(name):
    return list(DBF(folder + '/' + name, encoding='cp437', char_decode_errors='strict'))
print('H|%d' % len(rows('POSHEAD.DBF')))
print('L|%s' % ','.join(sorted(r['CODE'].strip() for r in rows('POSLINE.DBF'))))
for r in rows('TRSUM100.DBF'):
    if r['CATEG'] == '2' and r['NUMBR'].strip() == '01':
        print('T|%.2f|%.2f' % (r['QYES'] or 0, r['DYES'] or 0))
)";

// The journal file this process has open, by its descriptor (-1: none).
int OpenJournalFd(const std::string& Path) {
    const fs::path want = fs::weakly_canonical(Path);
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target == want) return std::stoi(e.path().filename().string());
    }
    return -1;
}

// Terminal 2, a process of its own with its own posting journal: 7.00 of sales on the same
// running-totals row. Its exit code (0: posted).
int SecondTerminalPosts(const std::string& Journal) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 0;
        try {
            TPostingPlan plan;
            plan.Add("2", "01", "Sales", Currency(1), Currency::Parse("7.00"));
            TPostJournal journal(Journal);
            TPostRunner(journal, DataModuleRunnerLinks()).Run("      902", "SecondTerminal", TotalSteps(plan));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "second terminal: %s\n", e.what());
            rc = 2;
        }
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct PostingJournalFailure : TSalesScreen {
    std::string ReadBack() {
        auto r = postest::RunProgram({"/usr/bin/python3", "-c", kTotalsReader, data});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    std::string Logged(size_t From) {
        const std::string log = TDM::StatusFileName();
        return fs::exists(log) ? postest::ReadFile(log).substr(From) : std::string();
    }
    size_t LogSize() {
        const std::string log = TDM::StatusFileName();
        return fs::exists(log) ? postest::ReadFile(log).size() : 0;
    }
};

// How the journal fails: before the sale's intent is whole (its fresh copy cannot be made)
// or part way through the posting (the journal open for the posting stops taking writes);
// what the clerk reads and what the log keeps.
struct TJournalFault {
    const char* Name;
    bool PartWay;
    const char* Told;
    const char* Logged;   // after the journal's path
    friend void PrintTo(const TJournalFault& F, std::ostream* Out) { *Out << F.Name; }
};
const TJournalFault kFaults[] = {
    {"BeforeTheIntent", false,
     "POS: Failed to finalize sale: The posting journal could not be written: nothing was posted and nothing was lost. "
     "Try again; the details are in the log.",
     ".tmp: Is a directory"},
    {"PartWay", true,
     "POS: Failed to finalize sale: A file of the posting could not be written part way through it: what it holds is "
     "kept in the posting journal and completed at the next posting or start. The details are in the log.",
     ": Bad file descriptor"},
};

struct PostingJournalFault : PostingJournalFailure, ::testing::WithParamInterface<TJournalFault> {
    void TearDown() override {
        PostingStageHook = nullptr;
        PostingJournalFailure::TearDown();
    }
};

// Each time the clerk reads what is true of the sale and no path, the sale stays on the
// screen, the log has the file and the system's reason; terminal 2 posts to the same row
// before the clerk tries again, and the totals are exact.
TEST_P(PostingJournalFault, TheClerkReadsWhatBecameOfTheSaleAndTheRetryPostsItOnce) {
    const TJournalFault& c = GetParam();
    Open();
    const std::string journal = PostingJournal().Path();
    // a sale posted before: the journal holds it until the next posting tidies it
    Sell("1");
    payResults = {0};
    tendered = Currency::Parse("10.00");
    codes = {"2"};   // the clerk signs on again after a sale
    Press(Qt::Key_F12);
    ASSERT_TRUE(BackToSalesScreen());
    ASSERT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    messages.clear();

    Sell("1");
    Sell("3");
    ASSERT_EQ(Sale().ItemCount(), 2);
    const size_t logFrom = LogSize();
    if (c.PartWay) {
        PostingStageHook = [journal](const std::string& Stage) {
            if (Stage != "intent") return;
            const std::string path = journal;   // the hook goes with the line below
            PostingStageHook = nullptr;
            // the descriptor the posting writes its marks to now takes no writes
            const int fd = OpenJournalFd(path);
            const int ro = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && ro >= 0) ::dup2(ro, fd);
            if (ro >= 0) ::close(ro);
        };
    } else {
        fs::create_directories(journal + ".tmp");
    }
    payResults = {0};
    tendered = Currency::Parse("20.00");
    Press(Qt::Key_F12);
    PostingStageHook = nullptr;
    fs::remove_all(journal + ".tmp");
    ASSERT_TRUE(BackToSalesScreen());
    // the sale's questions come first; the failure is told once, last
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), c.Told) << ::testing::PrintToString(messages);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("Failed to finalize sale") != std::string::npos; }),
              1);
    for (const std::string& m : messages) EXPECT_EQ(m.find(TerminalDir()), std::string::npos) << m;
    EXPECT_NE(Logged(logFrom).find(journal + c.Logged), std::string::npos) << Logged(logFrom);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Flat White", "Latte"}));   // nothing lost

    ASSERT_EQ(SecondTerminalPosts(dir.path() + "/terminal2.jrnl"), 0);
    messages.clear();
    payResults = {0};
    codes = {"2"};
    Press(Qt::Key_F12);
    ASSERT_TRUE(BackToSalesScreen());
    EXPECT_EQ(Sale().ItemCount(), 0) << ::testing::PrintToString(messages);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    // worked by hand: 4.50 (one item), terminal 2's 7.00 (one), 4.50 + 4.80 (two): 4 items of
    // 20.80, each sale once
    EXPECT_EQ(ReadBack(), "H|2\nL|1,1,3\nT|4.00|20.80\n");
}

INSTANTIATE_TEST_SUITE_P(Journal, PostingJournalFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<TJournalFault>& I) { return std::string(I.param.Name); });

}  // namespace
