// A posting killed at each of its stages and completed at the next start: every table
// ends as one uninterrupted posting left it, and nothing is counted twice. The killed
// process is this test program run again as a child (PostCrash.Child) with the stage in
// its environment; the hook ends it there with _exit, as a power cut would.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "CalcTestStore.h"
#include "SweepSample.h"
#include "common/FileNames.h"
#include "dbf/DbfWriteHook.h"
#include "dbf/NtxIndex.h"

namespace {

std::string IndexImage(const std::string& folder);

constexpr const char* kStageVar = "POS_TEST_POST_STAGE";
constexpr const char* kStoreVar = "POS_TEST_POST_STORE";
constexpr const char* kJournalVar = "POS_TEST_POST_JOURNAL";
constexpr const char* kWriteVar = "POS_TEST_POST_WRITE";   // kill before this write (1-based)
constexpr const char* kKindVar = "POS_TEST_POST_KIND";     // "cash" or "charge"
constexpr const char* kFailVar = "POS_TEST_POST_FAIL";     // set: the write fails (a full disk) instead
constexpr const char* kTerminalVar = "POS_TEST_POST_TERMINAL";   // set: invoice numbers from the store server
constexpr int kKilled = 3;
// The tables a sale's posting writes.
const std::vector<std::string> kPostedTables = {"TRSUM100.DBF", "PLU__100.DBF", "STOCK10_.DBF", "POSLINE.DBF",
                                                "POSHEAD.DBF",  "INVHEAD.DBF",  "INVLINE.DBF",  "SERIALS.DBF",
                                                "K7SETUP.DBF",  "DEBTORS.DBF",  "LAYBYHED.DBF"};
constexpr long kAfterCounter = -1;   // POS_TEST_POST_WRITE: kill right after the invoice counter is raised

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
        Finalise();
    }
    // A cash sale of three lines.
    void PostCashSale() {
        Line("1", "3.00", "2");
        Line("2", "5.00");
        Line("3", "1.25");
        PayCash("20.00");
        Finalise();
    }
    // A layby of one line at 100.00, 20.00 paid in cash (posted before the sweep's writes).
    void PostTheLayby() {
        Line("2", "100.00");
        Globals->SetSaleType("LBY");
        SaleMoney->ResetTotal(C("100"));
        SaleMoney->SetNetSale(C("100"));
        SaleMoney->SetDeposit(C("20"));
        SaleMoney->SetCashAmt(C("20"));
        Globals->GrossSale = C("100");
        Finalise();
    }
    // The layby taken back on the screen and stored again unchanged: its earlier header
    // is renumbered where it lies while the new one takes the layby's number.
    void RedoTheLayby() {
        Globals->SetPostedSale("");
        Posting.KeepPreviousVersion();
        SaleMoney->SetCashAmt(Currency());   // nothing more paid
        Finalise();
    }
    // A sale of 11.00 of which 4.00 is taken as a part payment, 5.00 cash handed over:
    // its tenders' rows and its own POSHEAD record, one posting.
    void TakeAPartPayment() {
        SaleHooks.ClerkNumber = [] { return std::string("7"); };
        Line("1", "3.00", "2");
        Line("2", "5.00");
        SaleMoney->ResetTotal(C("11"));
        SaleMoney->SetNetSale(C("4"));
        SaleMoney->SetCashAmt(C("5"));
        Globals->GrossSale = C("11");
        Sale.RecordPartPayment();
    }
    // The clerk's total: posts the sale on the screen (a test may try it again).
    std::function<void()> Finalise = [this] { Posting.FinaliseSale(1); };
    void AddCreditNote() {
        AppendTo(Dm->tInvHead, [](TDbfTable& t) {
            t.FieldByName("NUMBER").SetAsString("CN1");
            t.FieldByName("CUSTOMER").SetAsString(PadLeft("1001", 16));
            t.FieldByName("TR_TYPE").SetAsString("PCR");
            t.FieldByName("OWING").SetAsCurrency(C("4"));
        });
    }
    // Every record of the tables a posting touches, as text: read through an exclusive
    // and a shared open, each table's header count checked against the whole records in
    // its file first (an exclusive open and readers that trust the header see no more).
    std::string Image(const std::string& folder) {
        std::string out;
        for (const std::string& name : kPostedTables) {
            out += std::string("== ") + name + "\n";
            const std::string bytes = postest::ReadFile(folder + "/" + name);
            auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
            const uint32_t header = u16(4) | u16(6) << 16, whole = uint32_t((bytes.size() - u16(8)) / u16(10));
            if (header != whole)
                out += "header counts " + std::to_string(header) + " of " + std::to_string(whole) + " records\n";
            for (const bool exclusive : {true, false}) {
                TDbfTable t;
                t.SetDatabaseName(folder);
                t.SetTableName(name);
                t.SetExclusive(exclusive);
                t.SetReadOnly(true);
                t.Open();
                out += exclusive ? "-- exclusive\n" : "-- shared\n";
                for (t.First(); !t.Eof(); t.Next()) {
                    for (int i = 0; i < t.FieldCount(); ++i) out += t.Fields(i).AsString() + "|";
                    out += "\n";
                }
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
    void CloseAll() {
        for (TDMTable* t : Dm->Tables())
            if (t->Active()) t->Close();
    }
    // The index files of a copy of the store rebuilt from its tables (Posted: those of
    // the tables a posting writes, the others as they are).
    std::string RebuiltIndexes(const std::string& folder, bool Posted = false) {
        const std::string copy = Dir.path() + "/rebuilt";
        std::filesystem::remove_all(copy);
        std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
        Dm->SetDataPath(copy);
        for (TDMTable* t : Dm->Tables()) {
            if (Posted && std::find(kPostedTables.begin(), kPostedTables.end(), t->TableName()) == kPostedTables.end())
                continue;
            try {
                t->Open();
            } catch (const std::exception&) {
                continue;   // a table this store does not have
            }
            NtxReindex(*t);
            t->Close();
        }
        Dm->SetDataPath(folder);
        return IndexImage(copy);
    }
    // The kind of each write point of a whole run, from write 1, as its child printed them:
    // of every write, or with TableWrites of the table writes alone (the failure points).
    static std::vector<std::string> WriteKinds(const std::string& out, bool TableWrites) {
        std::vector<std::string> kinds;
        for (size_t at = out.find("\nKIND="); at != std::string::npos; at = out.find("\nKIND=", at + 6)) {
            std::istringstream line(out.substr(at + 6, out.find('\n', at + 6) - at - 6));
            long tableWrite = 0;
            std::string kind;
            line >> tableWrite >> std::ws;
            std::getline(line, kind);
            if (!TableWrites || tableWrite > 0) kinds.push_back(kind);
        }
        return kinds;
    }
    // The crash label's points (1-based): PerKind writes of each kind, or every one.
    static std::vector<long> SampledPoints(const std::string& Sweep, const std::vector<std::string>& Kinds, long Total) {
        EXPECT_EQ(Kinds.size(), static_cast<size_t>(Total));
        std::vector<long> points;
        for (size_t i : postest::SweepSample(Sweep, Kinds, kPerKind)) points.push_back(static_cast<long>(i) + 1);
        return points;
    }
    static constexpr size_t kPerKind = 1;
    int RunChild(const std::string& store, const std::string& journal, const std::string& stage,
                 const std::string& filter = "PostCrash.Child", std::string* out = nullptr) {
        setenv(kStoreVar, store.c_str(), 1);
        setenv(kJournalVar, journal.c_str(), 1);
        setenv(kStageVar, stage.c_str(), 1);
        // the child's own scratch folders, which a kill leaves behind, go with this test's
        const char* tmp = std::getenv("TMPDIR");
        const std::string keepTmp = tmp ? tmp : "";
        setenv("TMPDIR", Dir.path().c_str(), 1);
        auto r = postest::RunProgram({"/proc/self/exe", "--gtest_filter=" + filter});
        if (tmp) setenv("TMPDIR", keepTmp.c_str(), 1);
        else unsetenv("TMPDIR");
        unsetenv(kStoreVar);
        unsetenv(kJournalVar);
        unsetenv(kStageVar);
        if (r.exitCode != 0 && r.exitCode != kKilled) ADD_FAILURE() << r.out;
        if (out) *out = r.out;
        return r.exitCode;
    }
};

// The first line where two images differ, with its neighbours ("" when equal).
std::string FirstDifference(const std::string& got, const std::string& want) {
    if (got == want) return {};
    std::istringstream a(got), b(want);
    std::string la, lb, last;
    for (int n = 1;; ++n) {
        const bool ea = !std::getline(a, la), eb = !std::getline(b, lb);
        if (ea || eb || la != lb)
            return "line " + std::to_string(n) + " after [" + last + "]: got [" + (ea ? "<end>" : la) + "] want [" +
                   (eb ? "<end>" : lb) + "]";
        last = la;
    }
}

// The entries of every index file of a store folder, by file.
std::string IndexImage(const std::string& folder) {
    auto upper = [](std::string t) {
        for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return t;
    };
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (upper(e.path().extension().string()) == ".NTX") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) {
        auto ix = TNtxIndex::Open(folder + "/" + n, false, true);
        out += "== " + upper(n) + (ix->Dirty() ? " dirty" : "") + "\n";
        ix->Check();
        ix->ForEach([&](std::string_view key, uint32_t rec) { out += std::string(key) + "#" + std::to_string(rec) + "\n"; });
    }
    return out;
}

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

namespace {

// A posting killed after each of its file writes in turn (every k-th in the normal run; with
// POS_TEST_CRASH_ALL=1, the "crash" label, a sample of each kind of write, SweepSample.h),
// then resumed in this process:
// every table and every index must end as the uninterrupted posting left them, and a
// second resume changes nothing.
class PostCrashWrites : public PostCrash, public ::testing::WithParamInterface<const char*> {
public:
    // The store every point starts from, made once.
    std::string Template() {
        const std::string folder = Dir.path() + "/template";
        if (!std::filesystem::exists(folder)) {
            mkstore::MakeStore(folder, {});
            Dm->SetDataPath(folder);
            AddCreditNote();
        }
        return folder;
    }
    std::string CopyStore(const std::string& name) {
        const std::string folder = Dir.path() + "/" + name;
        std::filesystem::remove_all(folder);
        std::filesystem::copy(Template(), folder, std::filesystem::copy_options::recursive);
        return folder;
    }
    int RunWrites(const std::string& store, const std::string& journal, long killAt, std::string* out) {
        setenv(kWriteVar, std::to_string(killAt).c_str(), 1);
        setenv(kKindVar, GetParam(), 1);
        const int rc = RunChild(store, journal, "none", "PostCrashWrites.Child", out);
        unsetenv(kWriteVar);
        unsetenv(kKindVar);
        return rc;
    }
};

TEST_F(PostCrashWrites, Child) {
    const char* at = std::getenv(kWriteVar);
    if (!at || !std::getenv(kStoreVar)) GTEST_SKIP() << "run by the crash tests";
    FinaliseLinks.JournalPath = std::getenv(kJournalVar);
    if (!std::getenv(kTerminalVar)) {
        FinaliseLinks.GetInvoiceNo = nullptr;   // the store's own counter in K7SETUP
        FinaliseLinks.ReleaseInvoiceNo = nullptr;
    }
    const long killAt = std::stol(at);
    const bool fail = std::getenv(kFailVar) != nullptr;
    const std::string kind = std::getenv(kKindVar);
    if (kind == "redo") PostTheLayby();   // not swept: the redo is
    long writes = 0, tableWrites = 0;   // every file write; the table writes (records, pending marks)
    bool posting = false;   // the writes of the posting: from its intent on
    // The last append of each table: the kill between its record and its header count.
    std::map<std::string, long> cuts;
    std::string last;
    std::uintmax_t lastSize = 0;
    bool counted = false;   // the invoice counter was written
    // Each write's kind, for the sampled sweeps: the posting's last stage ("begin:tTrSum", the
    // first step of a table's run; "write:tTrSum", the steps after it) and the file.
    std::string stageNow = "intent";
    std::vector<std::string> kinds;
    PostingStageHook = [&](const std::string& stage) {
        posting = posting || stage == "intent";
        stageNow = stage;
    };
    DbfWriteHook = [&](const std::string& path, TDbfWriteKind kind) {
        if (kind != TDbfWriteKind::Write) return;
        if (killAt == kAfterCounter) {
            // at the first write of any file after the counter's, intent or none
            if (counted) _exit(kKilled);
            counted = path.size() >= 11 && path.compare(path.size() - 11, 11, "K7SETUP.DBF") == 0;
            return;
        }
        if (!posting) return;
        std::error_code ec;
        if (path == last && std::filesystem::file_size(path, ec) > lastSize && !ec) cuts[path] = writes + 1;
        last = path;
        lastSize = std::filesystem::file_size(path, ec);
        ++writes;
        const std::string ext = path.size() > 4 ? path.substr(path.size() - 4) : std::string();
        const bool tableWrite = ext == ".DBF" || ext == ".PND";
        if (tableWrite) ++tableWrites;
        if (killAt == 0) {
            const std::string file = path == FinaliseLinks.JournalPath ? "journal" : path.substr(path.rfind('/') + 1);
            kinds.push_back(std::to_string(tableWrite ? tableWrites : 0) + " " + stageNow + " " + file);
        }
        if (fail) {
            if (tableWrites == killAt && (ext == ".DBF" || ext == ".PND")) {
                std::printf("FAIL AT %s\n", path.c_str());
                throw EDbfError(path, "write failed: No space left on device");
            }
        } else if (writes == killAt) {
            _exit(kKilled);
        }
    };
    try {
        if (kind == "cash") PostCashSale();
        else if (kind == "redo") RedoTheLayby();
        else if (kind == "partpay") TakeAPartPayment();
        else PostTheSale();
    } catch (const std::exception& e) {
        if (!fail) throw;
        std::printf("FAILED: %s\n", e.what());
        std::fflush(nullptr);
        _exit(kKilled);   // the sale stays in the journal for this terminal's next start
    }
    DbfWriteHook = nullptr;
    PostingStageHook = nullptr;
    std::printf("WRITES=%ld\nTABLEWRITES=%ld\n", writes, tableWrites);
    for (const std::string& k : kinds) std::printf("KIND=%s\n", k.c_str());
    for (const auto& [path, n] : cuts)
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".DBF") == 0) std::printf("CUT=%ld\n", n);
}

TEST_P(PostCrashWrites, AKillAfterAnyWriteIsCompletedOnce) {
    const std::string reference = CopyStore("reference");
    std::string out;
    ASSERT_EQ(RunWrites(reference, Dir.path() + "/reference.jrnl", 0, &out), 0);
    const size_t at = out.find("WRITES=");
    ASSERT_NE(at, std::string::npos) << out;
    const long total = std::stol(out.substr(at + 7));
    ASSERT_GT(total, 20);
    const std::string image = Image(reference), indexes = IndexImage(reference);

    std::set<long> points;
    for (size_t cut = out.find("CUT="); cut != std::string::npos; cut = out.find("CUT=", cut + 4))
        points.insert(std::stol(out.substr(cut + 4)));
    // POSLINE, TRSUM, POSHEAD (INVHEAD, INVLINE); a part payment writes no lines
    const std::string kind = GetParam();
    EXPECT_GE(points.size(), kind == "charge" ? 5u : kind == "partpay" ? 2u : 3u);
    if (std::getenv("POS_TEST_CRASH_ALL")) {   // the "crash" label
        for (long n : SampledPoints(std::string("PostCrashWrites.") + GetParam(), WriteKinds(out, false), total))
            points.insert(n);
    } else {
        for (long n = 1; n <= total; n += std::max<long>(1, total / 9)) points.insert(n);
    }
    if (kind == "redo" || kind == "partpay") {
        // before and after every write of the headers: the earlier one is renumbered while
        // the new one holds the layby's number; a part payment's record is under its own
        const std::vector<std::string> kinds = WriteKinds(out, false);
        for (size_t k = 0; k < kinds.size(); ++k)
            if (kinds[k].find("POSHEAD.DBF") != std::string::npos) points.insert({static_cast<long>(k) + 1, static_cast<long>(k) + 2});
    }
    if (GetParam() == std::string("charge")) {
        // The invoice number: a kill right after the counter is raised, and before and
        // after the posting's first write. Invoice 1 is never skipped.
        points.insert({kAfterCounter, 1, 2});
        auto k7 = OpenTable(reference, "K7SETUP.DBF");
        auto inv = OpenTable(reference, "INVHEAD.DBF");
        EXPECT_EQ(k7->FieldByName("NEXTINV").AsInteger(), 2);
        EXPECT_TRUE(inv->Locate({"NUMBER"}, {"1"}));
    }
    for (long n : points) {
        SCOPED_TRACE(n == kAfterCounter ? "killed right after the invoice counter was raised"
                                        : "killed before write " + std::to_string(n) + " of " + std::to_string(total));
        const std::string crashed = CopyStore("crashed");
        const std::string journal = Dir.path() + "/crashed" + std::to_string(n) + ".jrnl";
        ASSERT_EQ(RunWrites(crashed, journal, n, nullptr), kKilled);
        UseStoreAt(crashed);
        FinaliseLinks.JournalPath = journal;
        Posting.ResumePostings();
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        for (int round = 1; round <= 2; ++round) {   // a second resume changes nothing
            EXPECT_EQ(FirstDifference(Image(crashed), image), "") << "resume " << round;
            EXPECT_EQ(FirstDifference(IndexImage(crashed), indexes), "") << "resume " << round;
            Posting.ResumePostings();
        }
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Sales, PostCrashWrites, ::testing::Values("cash", "charge", "redo", "partpay"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

namespace {

// Four terminals post cash and charge sales to one store at once (forked processes, each
// with its own journal and its own file locks): every total is what the same sales posted
// one after another give, and every index equals a rebuild from its table. A row is waited
// for 10 x 50 ms; on a loaded machine another terminal's posting can hold one longer, and
// the clerk is told and presses the total again (the sale stays in the terminal's journal,
// so it is completed, never posted twice). Lock order keeps terminals from waiting on each
// other in a circle: a sale refused again and again fails the test.
class PostFourTerminals : public PostCrash {
public:
    static constexpr int kTerminals = 4, kSales = 6, kTries = 20;
    int Refusals = 0;
    void PostSales(int terminal) {
        FinaliseLinks.GetInvoiceNo = nullptr;   // the store's own counter, shared by all
        FinaliseLinks.ReleaseInvoiceNo = nullptr;
        FinaliseLinks.JournalPath = Dir.path() + "/t" + std::to_string(terminal) + ".jrnl";
        Finalise = [this] {
            for (int attempt = 1;; ++attempt) {
                try {
                    Posting.FinaliseSale(1);
                    return;
                } catch (const std::exception& e) {
                    if (attempt == kTries || !LockedElsewhere(e.what())) throw;
                    ++Refusals;
                }
            }
        };
        for (int i = 0; i < kSales; ++i) {
            Sale.Clear();
            SaleMoney->Clear();
            Globals->SetTransNum("");
            Globals->SetSaleType("PUR");
            DebtorAccount.clear();
            LastTrans = 2000 + 100 * terminal + i;
            if ((i + terminal) % 2 == 0) PostCashSale();
            else PostTheSale();
        }
        // figures queued behind another terminal's row go with the next posting or start
        for (int attempt = 0; attempt < kTries && !PostingJournal().Unfinished().empty(); ++attempt)
            Posting.ResumePostings();
    }
    static bool LockedElsewhere(const std::string& text) {
        return text.find("another terminal") != std::string::npos;
    }
};

TEST_F(PostFourTerminals, TotalsExactIndexesWholeNoSaleLost) {
    const std::string store = DataDir;
    AddCreditNote();
    const std::string reference = Dir.path() + "/reference";
    std::filesystem::copy(store, reference, std::filesystem::copy_options::recursive);
    CloseAll();

    std::vector<pid_t> kids;
    for (int k = 0; k < kTerminals; ++k) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                // each terminal its own folder (the posting's scratch tables, its outbox)
                const std::string own = Dir.path() + "/terminal" + std::to_string(k);
                std::filesystem::create_directories(own);
                setenv("POS_TERMINAL_DIR", own.c_str(), 1);
                PostSales(k);
                if (!PostingJournal().Unfinished().empty()) rc = 2;
                for (const auto& m : Messages)
                    if (m.find("another terminal") != std::string::npos) ++Refusals;
                if (Refusals) std::printf("terminal %d: %d sales told of a row held by another terminal\n", k, Refusals);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "terminal %d: %s\n", k, e.what());
                rc = 1;
            }
            std::fflush(nullptr);
            _exit(rc);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a terminal's sale failed or stayed unfinished";
    }
    const auto together = Totals();

    UseStoreAt(reference);
    for (int k = 0; k < kTerminals; ++k) PostSales(k);
    CloseAll();
    const auto oneByOne = Totals();
    UseStoreAt(store);
    ASSERT_EQ(together.size(), oneByOne.size());
    for (const auto& [key, row] : oneByOne)
        for (const char* col : {"QYES", "DYES", "QMTD", "DMTD", "GSTYES", "DISCDYES"})
            if (row.count(col)) {
                EXPECT_EQ(together.at(key).at(col), row.at(col)) << key << " " << col;
            }
    EXPECT_EQ(Count("POSHEAD.DBF"), kTerminals * kSales);
    EXPECT_EQ(FirstDifference(IndexImage(store), RebuiltIndexes(store)), "");
}

} // namespace

namespace {

// Two terminals on one store: terminal 1's sale killed before each of its writes (or that
// write failing, as on a full disk), terminal 2 posting the same sale (the same items, the
// same debtor) before terminal 1 starts again and completes its posting. Every table, the
// debtor balance, every header count and every index end as the two sales posted one after
// the other: record order aside (terminal 2's records may come first), nothing lost and
// nothing counted twice. A charge sale takes its invoice number from the store server, or
// ("counter") both terminals take theirs from the store's own counter, so that terminal 2
// takes one while terminal 1 is stopped between its intent and the counter's raise.
// ("redo": terminal 1 redoes a layby it stored, terminal 2 posts the cash sale.) Every
// k-th write in the unit run; with POS_TEST_CRASH_ALL=1 (the "crash" label) a sample of each
// kind of write (SweepSample.h).
class TwoTerminalCrash : public PostCrash,
                         public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {
public:
    std::string Kind() const { return std::get<0>(GetParam()); }
    bool Counter() const { return Kind() == "counter"; }
    bool Fail() const { return std::get<1>(GetParam()) == std::string("fail"); }
    std::string Fresh(const std::string& name) {
        const std::string base = Dir.path() + "/template", folder = Dir.path() + "/" + name;
        if (!std::filesystem::exists(base)) mkstore::MakeStore(base, {});
        std::filesystem::remove_all(folder);
        std::filesystem::copy(base, folder, std::filesystem::copy_options::recursive);
        return folder;
    }
    // Terminal 1's sale in a child process, stopped at write n (0: never).
    int FirstTerminal(const std::string& store, long n, std::string* out = nullptr) {
        setenv(kWriteVar, std::to_string(n).c_str(), 1);
        setenv(kKindVar, Kind().c_str(), 1);
        if (!Counter()) setenv(kTerminalVar, "1", 1);
        if (Fail()) setenv(kFailVar, "1", 1);
        const int rc = RunChild(store, Journal(n), "none", "PostCrashWrites.Child", out);
        for (const char* v : {kWriteVar, kKindVar, kFailVar, kTerminalVar}) unsetenv(v);
        return rc;
    }
    std::string Journal(long n) const { return Dir.path() + "/terminal1-" + std::to_string(n) + ".jrnl"; }
    // Terminal 2's sales (two on the store's counter: the second raises it past terminal 1's
    // claim, which the first tidies away), posted here with its own journal, folder and numbers.
    int SecondTerminalSales() const { return Counter() ? 2 : 1; }
    void SecondTerminal(const std::string& store) {
        const std::string own = Dir.path() + "/terminal2";
        std::filesystem::remove_all(own);
        std::filesystem::create_directories(own);
        setenv("POS_TERMINAL_DIR", own.c_str(), 1);
        UseStoreAt(store);
        FinaliseLinks.JournalPath = own + "/POSTJRNL.DAT";
        LastTrans = 2000;
        LastInvoice = 600;
        for (int k = 0; k < SecondTerminalSales(); ++k) {
            Sale.Clear();
            SaleMoney->Clear();
            Globals->SetTransNum("");
            Globals->InvoiceNo.clear();
            Globals->SetSaleType("PUR");
            Globals->SetPostedSale("");
            DebtorAccount.clear();
            if (Counter()) {
                FinaliseLinks.GetInvoiceNo = nullptr;   // the store's own counter in K7SETUP
                FinaliseLinks.ReleaseInvoiceNo = nullptr;
            }
            if (Kind() == "charge" || Counter()) PostTheSale();
            else PostCashSale();
        }
        unsetenv("POS_TERMINAL_DIR");
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        CloseAll();
    }
    // The image with each table's records sorted, and each index's keys without their records.
    static std::string Sorted(const std::string& image, bool dropRecords) {
        std::istringstream in(image);
        std::string out, line;
        std::vector<std::string> rows;
        auto flush = [&] {
            std::sort(rows.begin(), rows.end());
            for (const auto& r : rows) out += r + "\n";
            rows.clear();
        };
        while (std::getline(in, line)) {
            if (line.rfind("==", 0) == 0 || line.rfind("--", 0) == 0 || line.rfind("header counts", 0) == 0) {
                flush();
                out += line + "\n";
            } else {
                rows.push_back(dropRecords ? line.substr(0, line.rfind('#')) : line);
            }
        }
        flush();
        return out;
    }
};

TEST_P(TwoTerminalCrash, TheResumeKeepsBothSalesWhateverTheOtherTerminalWrote) {
    const std::string reference = Fresh("reference");
    std::string out;
    ASSERT_EQ(FirstTerminal(reference, 0, &out), 0) << out;
    const std::string counter = Fail() ? "TABLEWRITES=" : "WRITES=";
    const size_t at = out.find("\n" + counter);
    ASSERT_NE(at, std::string::npos) << out;
    const long total = std::stol(out.substr(at + 1 + counter.size()));
    SecondTerminal(reference);
    const std::string image = Sorted(Image(reference), false), keys = Sorted(IndexImage(reference), true);
    // worked by hand: a cash sale 3.00 x 2 + 5.00 + 1.25 = 12.25, a charge 3.00 x 2 + 5.00 = 11.00
    // (terminal 1's charge and terminal 2's two on the counter: 33.00); a layby of 100.00
    // redone unchanged counts once, beside terminal 2's cash sale: 112.25
    // ("partpay": 4.00 of terminal 1's sale taken, 5.00 handed over; no sale yet, its cash
    // in the drawer beside terminal 2's 12.25, its part paid 4.00)
    EXPECT_EQ(QD("2", "02"), Kind() == "cash"      ? "2/24.5"
                             : Kind() == "redo"    ? "2/112.25"
                             : Kind() == "partpay" ? "1/12.25"
                             : Counter()           ? "3/33"
                                                   : "2/22");
    if (Kind() == "partpay") {
        EXPECT_EQ(QD("2", "04"), "2/16.25");
        EXPECT_EQ(QD("2", "38"), "/4");
        std::multiset<std::string> types;
        auto head = OpenTable(reference, "POSHEAD.DBF");
        for (head->First(); !head->Eof(); head->Next()) types.insert(CalcTrim(head->FieldByName("TR_TYPE").AsString()));
        EXPECT_EQ(types, (std::multiset<std::string>{"DPY", "PUR"}));
    }
    if (Kind() == "redo") {
        // the earlier version kept under a number of its own, its value taken back by an LBR
        std::multiset<std::string> types;
        auto head = OpenTable(reference, "POSHEAD.DBF");
        for (head->First(); !head->Eof(); head->Next()) types.insert(CalcTrim(head->FieldByName("TR_TYPE").AsString()));
        EXPECT_EQ(types, (std::multiset<std::string>{"LBD", "LBR", "LBY", "PUR"}));
    }
    if (Kind() == "charge" || Counter()) {
        // both on account 1001
        auto balance = [](const std::string& folder) {
            auto t = OpenTable(folder, "DEBTORS.DBF");
            for (t->First(); !t->Eof(); t->Next())
                if (CalcTrim(t->FieldByName("ACCOUNTNUM").AsString()) == "1001") return t->FieldByName("CURRENTBAL").AsCurrency();
            ADD_FAILURE() << "no account 1001";
            return Currency();
        };
        EXPECT_EQ(balance(reference) - balance(Fresh("untouched")), Counter() ? C("33.00") : C("22.00"));
    }
    if (Counter()) {
        // the store's counter numbers them 1 to 3
        auto inv = OpenTable(reference, "INVHEAD.DBF");
        for (const char* n : {"1", "2", "3"}) EXPECT_TRUE(inv->Locate({"NUMBER"}, {n})) << n;
    }

    std::vector<long> points;
    if (std::getenv("POS_TEST_CRASH_ALL")) {   // the "crash" label
        points = SampledPoints("TwoTerminalCrash." + Kind() + (Fail() ? "_fail" : "_kill"), WriteKinds(out, Fail()), total);
    } else {
        for (long n = 1; n <= total; n += std::max<long>(1, total / 4)) points.push_back(n);
    }
    if (Counter() || Kind() == "redo" || Kind() == "partpay") {
        // every write of the counter, and right after its raise; before and after every write
        // of the redo's headers (the earlier one renumbered while the new one holds the
        // layby's number)
        const std::vector<std::string> kinds = WriteKinds(out, Fail());
        const std::string file = Counter() ? "K7SETUP.DBF" : "POSHEAD.DBF";
        for (size_t k = 0; k < kinds.size(); ++k)
            for (long n = static_cast<long>(k) + 1; n <= static_cast<long>(k) + (Counter() || Fail() ? 1 : 2); ++n)
                if (kinds[k].find(file) != std::string::npos && std::find(points.begin(), points.end(), n) == points.end())
                    points.push_back(n);
        if (Counter() && !Fail()) points.push_back(kAfterCounter);
    }
    const bool all = postest::FullSweeps();
    for (long n : points) {
        SCOPED_TRACE((Fail() ? "write failed: " : "killed before write ") + std::to_string(n) + " of " + std::to_string(total));
        const std::string crashed = Fresh("crashed");
        const int rc = FirstTerminal(crashed, n, &out);
        // a failed write whose error the program handles without failing the posting
        ASSERT_TRUE(rc == kKilled || (Fail() && rc == 0)) << out;
        SecondTerminal(crashed);
        // terminal 1 starts again
        FinaliseLinks.JournalPath = Journal(n);
        Posting.ResumePostings();
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
        EXPECT_EQ(FirstDifference(Sorted(Image(crashed), false), image), "");
        EXPECT_EQ(FirstDifference(Sorted(IndexImage(crashed), true), keys), "");
        // every entry on its record: an index rebuilt from the table holds the same (at every
        // eighth point of the whole sweep, which would take twice as long with each)
        if (!all || n % 8 == 1) EXPECT_EQ(FirstDifference(IndexImage(crashed), RebuiltIndexes(crashed, true)), "");
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Sales, TwoTerminalCrash,
                         ::testing::Combine(::testing::Values("cash", "charge", "counter", "redo", "partpay"),
                                            ::testing::Values("kill", "fail")),
                         [](const auto& info) { return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param); });

} // namespace
