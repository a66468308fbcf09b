// A posting killed at each of its stages and completed at the next start: every table
// ends as one uninterrupted posting left it, and nothing is counted twice. The killed
// process is this test program run again as a child (PostCrash.Child) with the stage in
// its environment; the hook ends it there with _exit, as a power cut would.
#include <unistd.h>

#include <cstdlib>

#include "CalcTestStore.h"
#include "common/FileNames.h"

namespace {

constexpr const char* kStageVar = "POS_TEST_POST_STAGE";
constexpr const char* kStoreVar = "POS_TEST_POST_STORE";
constexpr const char* kJournalVar = "POS_TEST_POST_JOURNAL";
constexpr int kKilled = 3;

class PostCrash : public CalcStoreTest {
public:
    // A charge sale of two lines (one with a warranty) that also settles a credit note:
    // items, stock, SERIALS, POSLINE, TRSUM, INVHEAD (edit and append), INVLINE, POSHEAD.
    void PostTheSale() {
        DebtorAccount = "1001";
        Line("1", "3.00", "2");
        Line("2", "5.00").W_USER1 = "Serial 77";
        Globals->SetSaleType("CHG");
        SaleMoney->ResetTotal(C("11"));
        SaleMoney->SetNetSale(C("11"));
        SaleMoney->SetChargeAmt(C("11"));
        Globals->GrossSale = C("11");
        Posting.FinaliseSale(1);
    }
    void AddCreditNote() {
        AppendTo(Dm->tInvHead, [](TDbfTable& t) {
            t.FieldByName("NUMBER").SetAsString("CN1");
            t.FieldByName("CUSTOMER").SetAsString(PadLeft("1001", 16));
            t.FieldByName("TR_TYPE").SetAsString("PCR");
            t.FieldByName("OWING").SetAsCurrency(C("4"));
        });
    }
    // Every record of the tables a posting touches, as text.
    std::string Image(const std::string& folder) {
        std::string out;
        for (const char* name : {"TRSUM100.DBF", "PLU__100.DBF", "STOCK10_.DBF", "POSLINE.DBF", "POSHEAD.DBF",
                                 "INVHEAD.DBF", "INVLINE.DBF", "SERIALS.DBF"}) {
            auto t = OpenTable(folder, name);
            out += std::string("== ") + name + "\n";
            for (t->First(); !t->Eof(); t->Next()) {
                for (int i = 0; i < t->FieldCount(); ++i) out += t->Fields(i).AsString() + "|";
                out += "\n";
            }
        }
        return out;
    }
    // A fresh store with the credit note, the alias file pointing at it.
    std::string MakeStoreAt(const std::string& name) {
        const std::string folder = Dir.path() + "/" + name;
        mkstore::MakeStore(folder, {});
        Dm->SetDataPath(folder);
        Globals->SetDataPath(folder);
        DataDir = folder;
        AddCreditNote();
        return folder;
    }
    int RunChild(const std::string& store, const std::string& journal, const std::string& stage) {
        setenv(kStoreVar, store.c_str(), 1);
        setenv(kJournalVar, journal.c_str(), 1);
        setenv(kStageVar, stage.c_str(), 1);
        auto r = postest::RunProgram({"/proc/self/exe", "--gtest_filter=PostCrash.Child"});
        unsetenv(kStoreVar);
        unsetenv(kJournalVar);
        unsetenv(kStageVar);
        if (r.exitCode != 0 && r.exitCode != kKilled) ADD_FAILURE() << r.out;
        return r.exitCode;
    }
};

TEST_F(PostCrash, Child) {
    const char* stage = std::getenv(kStageVar);
    if (!stage || !std::getenv(kStoreVar)) GTEST_SKIP() << "run by the crash tests";
    FinaliseLinks.JournalPath = std::getenv(kJournalVar);
    const std::string kill = stage;
    PostingStageHook = [kill](const std::string& s) {
        if (s == kill) _exit(kKilled);
    };
    PostTheSale();
    PostingStageHook = nullptr;
}

class PostCrashAt : public PostCrash, public ::testing::WithParamInterface<const char*> {};

TEST_P(PostCrashAt, TheNextStartCompletesThePostingOnce) {
    const std::string reference = MakeStoreAt("reference");
    ASSERT_EQ(RunChild(reference, Dir.path() + "/reference.jrnl", "none"), 0);

    const std::string crashed = MakeStoreAt("crashed");
    const std::string journal = Dir.path() + "/crashed.jrnl";
    ASSERT_EQ(RunChild(crashed, journal, GetParam()), kKilled) << "the stage was never reached";

    // The next start, on the crashed store.
    FinaliseLinks.JournalPath = journal;
    const bool started = std::string(GetParam()) != "intent" || !PostingJournal().Unfinished().empty();
    EXPECT_TRUE(started);
    EXPECT_EQ(Posting.ResumePostings(), 1);
    EXPECT_EQ(Posting.ResumePostings(), 0);   // nothing left, nothing twice
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Image(crashed), Image(reference));
}

INSTANTIATE_TEST_SUITE_P(Stages, PostCrashAt,
                         ::testing::Values("intent", "write:tPLU_", "end:tPLU_", "write:tStock", "write:tSerials",
                                           "end:tPosLine", "begin:tTrSum", "write:tTrSum", "end:tTrSum",
                                           "write:tInvHead", "end:tInvLine", "write:tPosHead"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (auto& c : n)
                                 if (c == ':') c = '_';
                             return n;
                         });

} // namespace
