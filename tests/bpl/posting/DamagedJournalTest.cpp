// A terminal killed right after a record write of its sale's posting, then, before its
// restart, its pending-marks file or its journal damaged (missing, emptied, garbled, its
// last line cut). The start must never take the damaged guard as "not written": nothing is
// posted twice, the operator is told which sale and which file, and the sale waits for a
// manager. Where the pending mark was lost, the manager's "written" completes the sale
// once, as an uninterrupted posting would have left it.
#include <filesystem>

#include "CalcTestStore.h"
#include "bpl/posting/ZelPostJournal.h"
#include "common/FileNames.h"
#include "support/KillAtStage.h"

namespace {

enum class TDamage { PndMissing, PndEmpty, PndGarbled, PndCut, JournalBCut, JournalGarbled, JournalEmptied };

struct TCase {
    const char* Name;
    TDamage Damage;
    bool Charge;
};

std::string Slurp(const std::string& Path) { return std::filesystem::exists(Path) ? postest::ReadFile(Path) : "<none>"; }

class DamagedJournal : public CalcStoreTest, public ::testing::WithParamInterface<TCase> {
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
    void CloseAll() {
        for (TDMTable* t : Dm->Tables())
            if (t->Active()) t->Close();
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
        case TDamage::JournalBCut: {
            ASSERT_EQ(text.back(), '\n');
            const size_t last = text.rfind('\n', text.size() - 2) + 1;
            if (c.Damage == TDamage::JournalBCut) ASSERT_EQ(text[last], 'B');
            text.resize(text.size() - 4);   // the line end and its last bytes
            break;
        }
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
    CloseAll();
    const std::string start = Dir.path() + "/start";
    std::filesystem::copy(DataDir, start, std::filesystem::copy_options::recursive);
    // the reference: the sale posted uninterrupted
    const std::string reference = Dir.path() + "/reference";
    std::filesystem::copy(start, reference, std::filesystem::copy_options::recursive);
    UseStoreAt(reference);
    FinaliseLinks.JournalPath = Dir.path() + "/REF.DAT";
    ASSERT_EQ(postest::RunKilledAtStage("none", [&] { PostTheSale(c.Charge); }), 0);
    const std::string want = Image();
    CloseAll();

    UseStoreAt(start);
    FinaliseLinks.JournalPath = Dir.path() + "/POSTJRNL.DAT";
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

    if (c.Damage > TDamage::PndCut) return;
    // The pending mark was lost: the manager, who sees the row written, says so, and the
    // rest of the sale is posted once.
    PostingJournal().Decide(id, true);
    Messages.clear();
    EXPECT_EQ(Posting.ResumePostings(), 1);
    CloseAll();
    EXPECT_TRUE(PostingJournal().Unfinished().empty());
    EXPECT_EQ(Image(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedJournal,
    ::testing::Values(TCase{"pnd_missing_cash", TDamage::PndMissing, false}, TCase{"pnd_missing_charge", TDamage::PndMissing, true},
                      TCase{"pnd_empty_cash", TDamage::PndEmpty, false}, TCase{"pnd_empty_charge", TDamage::PndEmpty, true},
                      TCase{"pnd_garbled_cash", TDamage::PndGarbled, false},
                      TCase{"pnd_garbled_charge", TDamage::PndGarbled, true},
                      TCase{"pnd_cut_cash", TDamage::PndCut, false}, TCase{"pnd_cut_charge", TDamage::PndCut, true},
                      TCase{"journal_b_cut_cash", TDamage::JournalBCut, false},
                      TCase{"journal_b_cut_charge", TDamage::JournalBCut, true},
                      TCase{"journal_garbled_cash", TDamage::JournalGarbled, false},
                      TCase{"journal_garbled_charge", TDamage::JournalGarbled, true},
                      TCase{"journal_emptied_cash", TDamage::JournalEmptied, false},
                      TCase{"journal_emptied_charge", TDamage::JournalEmptied, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
