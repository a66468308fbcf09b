// A terminal killed right after a record write of its sale's posting, then, before its
// restart, its pending-marks file damaged (missing, emptied, garbled, its last line cut) or
// its journal (garbled in the middle, emptied). The start must never take the damaged guard as "not written": nothing is
// posted twice, the operator is told which sale and which file, and the sale waits for a
// manager. Where the pending mark was lost, the manager's "written" completes the sale
// once, as an uninterrupted posting would have left it.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "CalcTestStore.h"
#include "bpl/posting/ZelHeldPostings.h"
#include "bpl/posting/ZelPostJournal.h"
#include "common/FileNames.h"
#include "support/KillAtStage.h"

namespace {

enum class TDamage { PndMissing, PndEmpty, PndGarbled, PndCut, JournalGarbled, JournalEmptied };

struct TCase {
    const char* Name;
    TDamage Damage;
    bool Charge;
};

std::string Slurp(const std::string& Path) { return std::filesystem::exists(Path) ? postest::ReadFile(Path) : "<none>"; }

class TDamagedStore : public CalcStoreTest {
public:
    void SetUp() override {
        CalcStoreTest::SetUp();
        FinaliseLinks.JournalPath = Dir.path() + "/POSTJRNL.DAT";
        AppendTo(Dm->tInvHead, [](TDbfTable& t) {
            t.FieldByName("NUMBER").SetAsString("CN1");
            t.FieldByName("CUSTOMER").SetAsString(PadLeft("1001", 16));
            t.FieldByName("TR_TYPE").SetAsString("PCR");
            t.FieldByName("OWING").SetAsCurrency(C("4"));
        });
    }
    void PostTheSale(bool Charge) {
        Line("1", "3.00", "2");
        Line("2", "5.00");
        if (Charge) {
            DebtorAccount = "1001";
            Globals->SetSaleType("CHG");
            SaleMoney->ResetTotal(C("11"));
            SaleMoney->SetNetSale(C("11"));
            SaleMoney->SetChargeAmt(C("11"));
            Globals->GrossSale = C("11");
        } else {
            PayCash("20.00");
        }
        Posting.FinaliseSale(1);
    }
    // The image of the sale posted uninterrupted on a copy of the store; the test goes on
    // with another copy and its own journal.
    // With Sales 2, sale 1002 after it.
    std::string Reference(bool Charge, int Sales = 1) {
        CloseAll();
        const std::string start = Dir.path() + "/start", reference = Dir.path() + "/reference";
        std::filesystem::copy(DataDir, start, std::filesystem::copy_options::recursive);
        std::filesystem::copy(start, reference, std::filesystem::copy_options::recursive);
        UseStoreAt(reference);
        FinaliseLinks.JournalPath = Dir.path() + "/REF.DAT";
        EXPECT_EQ(postest::RunKilledAtStage("none", [&] { PostTheSale(Charge); }), 0);
        if (Sales == 2) {
            NextSale();
            EXPECT_EQ(postest::RunKilledAtStage("none", [&] { PostTheSale(Charge); }), 0);
            LastTrans = 1000;
            LastInvoice = 500;
        }
        const std::string want = Image();
        CloseAll();
        UseStoreAt(start);
        FinaliseLinks.JournalPath = Dir.path() + "/POSTJRNL.DAT";
        return want;
    }
    // The rows the damaged posting holds in an image: the running totals (cash), the
    // credit note (charge).
    static std::string HeldRows(const std::string& Image, bool Charge) {
        if (!Charge) return Image.substr(0, Image.find("== PLU"));
        const size_t at = Image.find("|CN1|");
        return at == std::string::npos ? std::string() : Image.substr(at, Image.find('\n', at) - at);
    }
    // An image with each table's records in sorted order.
    static std::string Sorted(const std::string& Image) {
        std::istringstream in(Image);
        std::string out, line;
        std::vector<std::string> rows;
        auto flush = [&] {
            std::sort(rows.begin(), rows.end());
            for (const auto& r : rows) out += r + "\n";
            rows.clear();
        };
        while (std::getline(in, line)) {
            if (line.rfind("== ", 0) == 0) {
                flush();
                out += line + "\n";
            } else {
                rows.push_back(line);
            }
        }
        flush();
        return out;
    }
    // Sale 1002 next (sale 1001 was posted in a child process).
    void NextSale() {
        LastTrans = 1001;
        LastInvoice = 501;
        Sale.Clear();
        SaleMoney->Clear();
        Globals->SetTransNum("");
        Globals->SetPostedSale("");
    }
    void CloseAll() {
        for (TDMTable* t : Dm->Tables())
            if (t->Active()) t->Close();
    }
    // Terminal 2 in a child process with its own journal; what stopped it, if anything.
    std::string AtTerminal2(const std::function<void()>& Work) {
        CloseAll();
        const std::string err = Dir.path() + "/T2.err";
        std::filesystem::remove(err);
        EXPECT_EQ(postest::RunKilledAtStage("none",
                                            [&] {
                                                FinaliseLinks.JournalPath = Dir.path() + "/T2.jrnl";
                                                try {
                                                    Work();
                                                } catch (const std::exception& e) {
                                                    postest::WriteFile(err, e.what());
                                                }
                                            }),
                  0);
        return std::filesystem::exists(err) ? postest::ReadFile(err) : "";
    }
    // The rows a posting changes in place, and the records it appends.
    std::string Image() {
        std::string out;
        for (const char* name : {"TRSUM100.DBF", "PLU__100.DBF", "POSLINE.DBF", "POSHEAD.DBF", "INVHEAD.DBF", "INVLINE.DBF",
                                 "DEBTORS.DBF"}) {
            out += std::string("== ") + name + "\n";
            auto t = Table(name);
            for (t->First(); !t->Eof(); t->Next()) {
                for (int i = 0; i < t->FieldCount(); ++i) out += t->Fields(i).AsString() + "|";
                out += "\n";
            }
        }
        return out;
    }
};

class DamagedJournal : public TDamagedStore, public ::testing::WithParamInterface<TCase> {
public:
    // The file the damage goes to.
    std::string Target(const TCase& c) {
        const bool pnd = c.Damage <= TDamage::PndCut;
        if (!pnd) return FinaliseLinks.JournalPath;
        return JoinPath(DataDir, c.Charge ? "INVHEAD.PND" : "TRSUM100.PND");
    }
    void Damage(const TCase& c) {
        const std::string path = Target(c);
        std::string text = Slurp(path);
        ASSERT_NE(text, "<none>");
        ASSERT_FALSE(text.empty());
        switch (c.Damage) {
        case TDamage::PndMissing: std::filesystem::remove(path); return;
        case TDamage::PndEmpty:
        case TDamage::JournalEmptied: text.clear(); break;
        case TDamage::PndGarbled:
            for (char& ch : text)
                if (ch != '\n') ch = static_cast<char>('#' + (static_cast<unsigned char>(ch) % 7));
            break;
        case TDamage::PndCut:
            ASSERT_EQ(text.back(), '\n');
            text.resize(text.size() - 4);   // the line end and its last bytes
            break;
        case TDamage::JournalGarbled: {
            // a line in the middle: the posting's first "before" mark
            const size_t at = text.find("\nB\xA6");
            ASSERT_NE(at, std::string::npos);
            for (size_t i = at + 3; i < text.size() && text[i] != '\n'; ++i) text[i] = '?';
            break;
        }
        }
        postest::WriteFile(path, text);
    }
};

TEST_P(DamagedJournal, NothingIsPostedTwiceAndTheSaleAndFileAreNamed) {
    const TCase c = GetParam();
    const bool pnd = c.Damage <= TDamage::PndCut;
    const std::string want = Reference(c.Charge, pnd ? 2 : 1);
    // killed right after a record write, before its done-mark
    const std::string stage = c.Charge ? "write:tInvHead" : "write:tTrSum";
    ASSERT_EQ(postest::RunKilledAtStage(stage, [&] { PostTheSale(c.Charge); }), postest::kKilledAtStage);
    const auto waiting = PostingJournal().Unfinished();
    ASSERT_EQ(waiting.size(), 1u);
    const std::string id = waiting[0].Id;
    const std::string killed = Image();
    Damage(c);
    if (HasFatalFailure()) return;

    Messages.clear();
    Posting.ResumePostings();
    CloseAll();
    EXPECT_EQ(Image(), killed) << "the damaged posting wrote nothing more";
    bool named = false;
    for (const auto& m : Messages)
        named = named || (m.rfind("Posting stopped: ", 0) == 0 && m.find(Target(c)) != std::string::npos &&
                          (c.Damage == TDamage::JournalEmptied || m.find("sale 1001 ") != std::string::npos));
    EXPECT_TRUE(named) << ::testing::PrintToString(Messages);
    // it is still there at the next start, and still not applied
    Posting.ResumePostings();
    CloseAll();
    EXPECT_EQ(Image(), killed);

    if (!pnd) return;
    // the next sale meets the held rows: stopped there, told, and kept
    NextSale();
    std::string stopped;
    try {
        PostTheSale(c.Charge);
    } catch (const std::exception& e) {
        stopped = e.what();
    }
    if (!c.Charge) {
        // (the charge's credit note was used up by the damaged sale: the next one leaves it)
        EXPECT_EQ(stopped.rfind("Posting stopped: ", 0), 0u) << stopped;
        EXPECT_NE(stopped.find("sale 1001"), std::string::npos) << stopped;
    }
    CloseAll();
    EXPECT_EQ(HeldRows(Image(), c.Charge), HeldRows(killed, c.Charge)) << "the held rows unchanged";
    // The pending mark was lost: the manager, who sees the row written, says so; the rest
    // of the sale is posted once, and the sale that waited after it.
    Messages.clear();
    DecideHeldPosting(Posting, id, THeldDecision::Written);
    CloseAll();
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_TRUE(HeldPostings().empty());
    // record order aside (the sale that waited may have appended first)
    EXPECT_EQ(Sorted(Image()), Sorted(want));
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedJournal,
    ::testing::Values(TCase{"pnd_missing_cash", TDamage::PndMissing, false}, TCase{"pnd_missing_charge", TDamage::PndMissing, true},
                      TCase{"pnd_empty_cash", TDamage::PndEmpty, false}, TCase{"pnd_empty_charge", TDamage::PndEmpty, true},
                      TCase{"pnd_garbled_cash", TDamage::PndGarbled, false},
                      TCase{"pnd_garbled_charge", TDamage::PndGarbled, true},
                      TCase{"pnd_cut_cash", TDamage::PndCut, false}, TCase{"pnd_cut_charge", TDamage::PndCut, true},
                      TCase{"journal_garbled_cash", TDamage::JournalGarbled, false},
                      TCase{"journal_garbled_charge", TDamage::JournalGarbled, true},
                      TCase{"journal_emptied_cash", TDamage::JournalEmptied, false},
                      TCase{"journal_emptied_charge", TDamage::JournalEmptied, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A second terminal posts the same sale to the rows the damaged posting holds, between
// the first terminal's start and its manager's decision, then again after it: its sale is
// stopped and told, kept in its own journal, and posted once at its next start after the
// decision; or, where it needs no held row, posted at once. Both sales end as posted
// uninterrupted, whichever way the manager decides what the damaged posting wrote.
struct TOtherCase {
    const char* Name;
    bool Charge;
    THeldDecision Decision;
};

class DamagedJournalOtherTerminal : public TDamagedStore, public ::testing::WithParamInterface<TOtherCase> {};

TEST_P(DamagedJournalOtherTerminal, ASaleOnAHeldRowIsKeptAndPostedOnceAfterTheDecision) {
    const TOtherCase c = GetParam();
    const std::string want = Reference(c.Charge, 2);
    ASSERT_EQ(postest::RunKilledAtStage(c.Charge ? "write:tInvHead" : "write:tTrSum", [&] { PostTheSale(c.Charge); }),
              postest::kKilledAtStage);
    const std::string id = PostingJournal().Unfinished().at(0).Id;
    const std::string pnd = JoinPath(DataDir, c.Charge ? "INVHEAD.PND" : "TRSUM100.PND");
    std::filesystem::remove(pnd);
    Posting.ResumePostings();   // terminal 1's start: held
    ASSERT_EQ(HeldPostings().size(), 1u);

    const std::string first = Dir.path() + "/T2.first";
    const std::string stopped = AtTerminal2([&] {
        NextSale();
        try {
            PostTheSale(c.Charge);
        } catch (const std::exception& e) {
            postest::WriteFile(first, e.what());
            Posting.FinaliseSale(1);   // the clerk tries again: the kept sale, never a second one
        }
    });
    if (!c.Charge) {
        ASSERT_TRUE(std::filesystem::exists(first));
        EXPECT_NE(postest::ReadFile(first).find("sale 1001"), std::string::npos) << postest::ReadFile(first);
        // told why it waits: for a manager, not for time
        EXPECT_NE(stopped.find("1002"), std::string::npos) << stopped;
        EXPECT_NE(stopped.find("waits for a manager's decision on the damaged posting of sale 1001"), std::string::npos)
            << stopped;
    }
    if (!stopped.empty()) {
        // told again at its own next start while still held, never posted meanwhile
        const std::string before = (CloseAll(), Image());
        AtTerminal2([&] { Posting.ResumePostings(); });
        CloseAll();
        EXPECT_EQ(Image(), before);
    }

    DecideHeldPosting(Posting, id, c.Decision);   // terminal 1's manager
    CloseAll();
    EXPECT_TRUE(HeldPostings().empty());
    // terminal 2's next start (or next sale) completes what it kept
    EXPECT_EQ(AtTerminal2([&] { Posting.ResumePostings(); }), "");
    CloseAll();
    FinaliseLinks.JournalPath = Dir.path() + "/T2.jrnl";
    EXPECT_TRUE(PostingJournal().Unfinished().empty()) << "terminal 2's kept sale is posted";
    FinaliseLinks.JournalPath = Dir.path() + "/POSTJRNL.DAT";
    // (set aside: the rest of the damaged sale is never posted, so only the waiting sale is)
    if (c.Decision == THeldDecision::Written) EXPECT_EQ(Sorted(Image()), Sorted(want));
    // both terminals post again afterwards
    EXPECT_EQ(AtTerminal2([&] {
                  NextSale();
                  LastTrans = 2000;
                  LastInvoice = 600;
                  PostTheSale(c.Charge);
              }),
              "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, DamagedJournalOtherTerminal,
    ::testing::Values(TOtherCase{"cash_written", false, THeldDecision::Written},
                      TOtherCase{"charge_written", true, THeldDecision::Written},
                      TOtherCase{"cash_set_aside", false, THeldDecision::SetAside},
                      TOtherCase{"charge_set_aside", true, THeldDecision::SetAside}),
    [](const auto& info) { return std::string(info.param.Name); });

// The marks file that holds a damaged posting's rows deleted later (by hand, a restore):
// the holds go with it and a second terminal posts to those rows meanwhile. The damaged
// terminal's next resume (its next sale or start) holds them again and tells the manager,
// and the back office log, what each row read when first held and what it reads now, so
// the decision is still made on what the damaged step did; decided, both sales end as
// posted uninterrupted.
class DamagedJournalHoldLost : public TDamagedStore {};

TEST_F(DamagedJournalHoldLost, AHoldLostWithItsFileIsTakenAgainAndTheChangeToldToTheManager) {
    (void)Reference(false);   // the same start as the other cases
    ASSERT_EQ(postest::RunKilledAtStage("write:tTrSum", [&] { PostTheSale(false); }), postest::kKilledAtStage);
    const std::string id = PostingJournal().Unfinished().at(0).Id;
    const std::string pnd = JoinPath(DataDir, "TRSUM100.PND");
    std::filesystem::remove(pnd);   // the step's pending mark lost: held
    Posting.ResumePostings();
    ASSERT_EQ(HeldPostings().size(), 1u);
    EXPECT_EQ(HeldPostings()[0].Text.find("hold was gone"), std::string::npos);
    std::filesystem::remove(pnd);   // and later the holds with it

    EXPECT_EQ(AtTerminal2([&] {
                  NextSale();
                  PostTheSale(false);
              }),
              "")
        << "nothing holds the rows: terminal 2 posts";
    Messages.clear();
    Posting.ResumePostings();
    ASSERT_EQ(HeldPostings().size(), 1u);
    const std::string told = HeldPostings()[0].Text;
    EXPECT_NE(told.find("TRSUM100.DBF record "), std::string::npos) << told;
    EXPECT_NE(told.find(" was written by another terminal while its hold was gone"), std::string::npos) << told;
    EXPECT_NE(told.find("when held it read "), std::string::npos) << told;
    bool shown = false;
    for (const auto& m : Messages) shown = shown || m.find("hold was gone") != std::string::npos;
    EXPECT_TRUE(shown) << ::testing::PrintToString(Messages);
    EXPECT_NE(postest::ReadFile(Dir.path() + "/POSTEXC.LOG").find("hold was gone"), std::string::npos);
    // held again: terminal 2's next sale on those rows waits
    const std::string stopped = AtTerminal2([&] {
        NextSale();
        LastTrans = 2000;
        LastInvoice = 600;
        PostTheSale(false);
    });
    EXPECT_NE(stopped.find("Posting stopped: "), std::string::npos) << stopped;
    DecideHeldPosting(Posting, id, THeldDecision::Written);
    CloseAll();
    EXPECT_TRUE(HeldPostings().empty());
    EXPECT_EQ(AtTerminal2([&] { Posting.ResumePostings(); }), "");
    CloseAll();
    FinaliseLinks.JournalPath = Dir.path() + "/T2.jrnl";
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    FinaliseLinks.JournalPath = Dir.path() + "/POSTJRNL.DAT";
    // by hand: three sales of 11.00 (3 items each), each once
    EXPECT_EQ(QD("2", "01"), "9/33");
    EXPECT_EQ(QD("2", "02"), "3/33");
}

// A journal damaged in its middle (a line naming no posting) and set aside as a whole by a
// manager: the sale it held whole goes on in a fresh journal and ends as posted
// uninterrupted; a step whose mark may have been the lost line is judged from its pending
// mark (the killed step's own "before" mark lost: written; the rest: never reached). A
// second terminal's sale on the held rows, stopped meanwhile, is posted once after it. No
// pending mark outlives the sale, so a Z takes it whole; the damaged file is kept.
struct TAsideCase {
    const char* Name;
    bool Charge;
    bool KilledStepsMark;   // the line lost is the killed step's "before" mark (else an earlier written step's)
    // That step appended a record (its number lost with the line): whether it was written
    // cannot be told, so the sale alone is held again for the manager, who sees it written.
    bool HeldAgain;
};

class DamagedJournalSetAside : public TDamagedStore, public ::testing::WithParamInterface<TAsideCase> {
public:
    // The marks still open (not gone) in the store's marks files.
    std::string OpenMarks() {
        std::string out;
        for (const auto& e : std::filesystem::directory_iterator(DataDir)) {
            if (e.path().extension() != ".PND") continue;
            std::istringstream in(postest::ReadFile(e.path().string()));
            for (std::string line; std::getline(in, line);)
                if (!line.empty() && line[0] != 'x') out += e.path().filename().string() + ": " + line + "\n";
        }
        return out;
    }
};

TEST_P(DamagedJournalSetAside, TheSalesItHeldWholeAreCompletedAndNoMarkOutlivesThem) {
    const TAsideCase c = GetParam();
    const std::string want = Reference(c.Charge, 2);
    ASSERT_EQ(postest::RunKilledAtStage(c.Charge ? "write:tInvHead" : "write:tPosHead", [&] { PostTheSale(c.Charge); }),
              postest::kKilledAtStage);
    const std::string id = PostingJournal().Unfinished().at(0).Id;
    {
        // one whole line garbled so that it names no posting
        std::string text = postest::ReadFile(FinaliseLinks.JournalPath);
        const size_t at = c.KilledStepsMark ? text.rfind("\nB\xA6") : text.find("\nB\xA6");
        ASSERT_NE(at, std::string::npos);
        if (!c.KilledStepsMark) ASSERT_NE(text.find("\nD\xA6", at), std::string::npos) << "a written step's mark";
        for (size_t i = at + 1; i < text.size() && text[i] != '\n'; ++i) text[i] = '?';
        ASSERT_EQ(text.back(), '\n');
        postest::WriteFile(FinaliseLinks.JournalPath, text);
    }
    const std::string killed = (CloseAll(), Image());
    Posting.ResumePostings();   // terminal 1's start: the journal and its sale held
    CloseAll();
    ASSERT_EQ(Image(), killed);
    ASSERT_EQ(HeldPostings().size(), 2u);
    EXPECT_TRUE(HeldPostings()[0].Id.empty());
    // the sale alone cannot be decided while the journal's lost line may be any of its marks
    EXPECT_THROW(DecideHeldPosting(Posting, id, THeldDecision::Written), EZelGeneralError);

    // terminal 2 posts to the same rows: stopped where it meets a held one (told, its sale kept)
    const std::string first = Dir.path() + "/T2.first";
    AtTerminal2([&] {
        NextSale();
        try {
            PostTheSale(c.Charge);
        } catch (const std::exception& e) {
            postest::WriteFile(first, e.what());
        }
    });
    if (std::filesystem::exists(first))
        EXPECT_EQ(postest::ReadFile(first).rfind("Posting stopped: ", 0), 0u) << postest::ReadFile(first);

    DecideHeldPosting(Posting, {}, THeldDecision::SetAside);   // terminal 1's manager: the journal
    CloseAll();
    if (c.HeldAgain) {
        ASSERT_EQ(HeldPostings().size(), 1u);
        EXPECT_EQ(HeldPostings()[0].Id, id);
        EXPECT_NE(HeldPostings()[0].Text.find("sale 1001 "), std::string::npos) << HeldPostings()[0].Text;
        DecideHeldPosting(Posting, id, THeldDecision::Written);
        CloseAll();
    }
    for (const auto& h : HeldPostings()) ADD_FAILURE() << h.Text;
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_TRUE(std::filesystem::exists(FinaliseLinks.JournalPath + ".damaged"));
    EXPECT_EQ(AtTerminal2([&] { Posting.ResumePostings(); }), "");
    CloseAll();
    EXPECT_EQ(Sorted(Image()), Sorted(want));
    EXPECT_EQ(OpenMarks(), "") << "every mark gone with its sale: a Z takes both";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedJournalSetAside,
    ::testing::Values(TAsideCase{"cash_written_steps_mark", false, false, false},
                      TAsideCase{"cash_killed_steps_mark", false, true, true},
                      TAsideCase{"charge_written_steps_mark", true, false, false},
                      TAsideCase{"charge_killed_steps_mark", true, true, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The journal's last line torn by the crash (the write in flight), or a blank line after
// it: read as not written where that is the truth, the step it ended judged from its marks
// and the rows. The sale ends as posted uninterrupted, and the journal holds nothing that
// stops a later sale's recovery. An intent torn before its last step is not posted and is
// told, never dropped.
enum class TTear { BlankLine, BeforeMark, DoneMark, EndMark, IntentEnd, IntentStep };

struct TTearCase {
    const char* Name;
    TTear Tear;
    bool Charge;
};

class DamagedJournalTornTail : public TDamagedStore, public ::testing::WithParamInterface<TTearCase> {
public:
    // Where the terminal was killed for each tear, and the kind of the line torn.
    std::string StageFor(const TTearCase& c) const {
        const std::string table = c.Charge ? "tInvHead" : "tTrSum";
        switch (c.Tear) {
        case TTear::BlankLine:
        case TTear::BeforeMark: return "write:" + table;
        case TTear::DoneMark: return "synced:" + table;   // its done-marks synced, its pending marks not yet cleared
        case TTear::EndMark: return "none";
        case TTear::IntentEnd:
        case TTear::IntentStep: return "intent";
        }
        return "none";
    }
    static char LastKind(TTear t) {
        switch (t) {
        case TTear::BeforeMark: return 'B';
        case TTear::DoneMark: return 'D';
        case TTear::EndMark: return 'E';
        default: return 'C';
        }
    }
    void Tear(const TTearCase& c) {
        const std::string path = FinaliseLinks.JournalPath;
        std::string text = postest::ReadFile(path);
        ASSERT_EQ(text.back(), '\n');
        const size_t last = text.rfind('\n', text.size() - 2) + 1;
        if (c.Tear != TTear::BlankLine) ASSERT_EQ(text[last], LastKind(c.Tear)) << text.substr(last);
        switch (c.Tear) {
        case TTear::BlankLine: text += "\n"; break;
        case TTear::IntentStep: {
            // the intent's end and the end of its last step
            const size_t step = text.rfind('\n', last - 2) + 1;
            ASSERT_EQ(text[step], 'P');
            text.resize(last - 6);
            break;
        }
        default: text.resize(text.size() - 3); break;   // the line end and its last bytes
        }
        postest::WriteFile(path, text);
    }
    bool Stopped() const {
        for (const auto& m : Messages)
            if (m.rfind("Posting stopped: ", 0) == 0) return true;
        return false;
    }
};

TEST_P(DamagedJournalTornTail, ATornLastLineIsTheWriteInFlightAndNeverStopsALaterSale) {
    const TTearCase c = GetParam();
    const std::string want = Reference(c.Charge);
    const std::string stage = StageFor(c);
    ASSERT_EQ(postest::RunKilledAtStage(stage, [&] { PostTheSale(c.Charge); }),
              stage == "none" ? 0 : postest::kKilledAtStage);
    const std::string killed = Image();
    Tear(c);
    if (HasFatalFailure()) return;

    Messages.clear();
    Posting.ResumePostings();
    CloseAll();
    if (c.Tear == TTear::IntentStep) {
        // nothing of it posted, and the clerk is told which sale and where
        EXPECT_EQ(Image(), killed);
        bool named = false;
        for (const auto& m : Messages)
            named = named || (m.rfind("Posting stopped: ", 0) == 0 && m.find("sale 1001 ") != std::string::npos &&
                              m.find(FinaliseLinks.JournalPath) != std::string::npos);
        EXPECT_TRUE(named) << ::testing::PrintToString(Messages);
    } else {
        EXPECT_EQ(Image(), want);
        EXPECT_FALSE(Stopped()) << ::testing::PrintToString(Messages);
        EXPECT_TRUE(PostingJournal().Unfinished().empty());
    }

    // a later sale killed mid-posting is completed at the next start, the torn line
    // notwithstanding
    const size_t held = PostingJournal().Unfinished().size();
    NextSale();
    ASSERT_EQ(postest::RunKilledAtStage(c.Charge ? "write:tInvHead" : "write:tTrSum", [&] { PostTheSale(c.Charge); }),
              postest::kKilledAtStage);
    EXPECT_EQ(PostingJournal().Unfinished().size(), held + 1);
    Messages.clear();
    Posting.ResumePostings();
    CloseAll();
    EXPECT_EQ(PostingJournal().Unfinished().size(), held);
    for (const auto& m : Messages) EXPECT_EQ(m.find("1002"), std::string::npos) << m;
}

// The same tears of a "D", "E" or "C" line with a second terminal posting the same sale to
// the same rows between the crash and the restart: both sales end as posted uninterrupted
// (a charge killed before its intent was whole leaves the credit note to whichever comes
// first: not compared here).
class DamagedJournalTornTailOtherTerminal : public DamagedJournalTornTail {};

TEST_P(DamagedJournalTornTailOtherTerminal, ATornLineAndAnotherTerminalsSaleBetweenEndExact) {
    const TTearCase c = GetParam();
    const std::string want = Reference(c.Charge, 2);
    const std::string stage = StageFor(c);
    ASSERT_EQ(postest::RunKilledAtStage(stage, [&] { PostTheSale(c.Charge); }),
              stage == "none" ? 0 : postest::kKilledAtStage);
    Tear(c);
    if (HasFatalFailure()) return;
    EXPECT_EQ(AtTerminal2([&] {
                  NextSale();
                  PostTheSale(c.Charge);
              }),
              "");
    Messages.clear();
    Posting.ResumePostings();
    CloseAll();
    EXPECT_FALSE(Stopped()) << ::testing::PrintToString(Messages);
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Sorted(Image()), Sorted(want));
}

INSTANTIATE_TEST_SUITE_P(
    Tears, DamagedJournalTornTailOtherTerminal,
    ::testing::Values(TTearCase{"d_cut_cash", TTear::DoneMark, false}, TTearCase{"d_cut_charge", TTear::DoneMark, true},
                      TTearCase{"e_cut_cash", TTear::EndMark, false}, TTearCase{"e_cut_charge", TTear::EndMark, true},
                      TTearCase{"c_cut_cash", TTear::IntentEnd, false}),
    [](const auto& info) { return std::string(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Tears, DamagedJournalTornTail,
    ::testing::Values(TTearCase{"blank_line_cash", TTear::BlankLine, false}, TTearCase{"blank_line_charge", TTear::BlankLine, true},
                      TTearCase{"b_cut_cash", TTear::BeforeMark, false}, TTearCase{"b_cut_charge", TTear::BeforeMark, true},
                      TTearCase{"d_cut_cash", TTear::DoneMark, false}, TTearCase{"d_cut_charge", TTear::DoneMark, true},
                      TTearCase{"e_cut_cash", TTear::EndMark, false}, TTearCase{"e_cut_charge", TTear::EndMark, true},
                      TTearCase{"c_cut_cash", TTear::IntentEnd, false}, TTearCase{"c_cut_charge", TTear::IntentEnd, true},
                      TTearCase{"p_cut_cash", TTear::IntentStep, false}, TTearCase{"p_cut_charge", TTear::IntentStep, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
