// A terminal started with a sale whose posting a crash and a damaged pending-marks file
// left undecidable: the start names the sale and the file on the "Posting stopped" screen
// and posts nothing of it; no other posting writes its row meanwhile; a manager's choice,
// made on the screen, completes it once (or sets it aside).
#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>

#include "TerminalFixture.h"
#include "UiDriver.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/posting/ZelHeldPostings.h"
#include "bpl/posting/ZelPostJournal.h"
#include "bpl/shell/ZelGlobals.h"
#include "ui/shell/HeldPostings.h"
#include "ui/shell/ProgramWiring.h"

namespace {

using uitest::WhenModal;

enum class TChoice { Written, NotWritten, SetAside };

struct TCase {
    const char* Name;
    TChoice Choice;
    const char* Qtd;   // department 1/01's QYES after the decision, worked by hand
};

class HeldPostings : public TTerminalFixture, public ::testing::WithParamInterface<TCase> {
public:
    // Department 1/01's QYES as stored, read back by dbfread (blank: 0.0).
    std::string Qtd() {
        auto run = postest::RunProgram(
            {"/usr/bin/python3", "-c",
             "import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1]):\n"
             "    if r['CATEG']=='1' and r['NUMBR'].strip()=='01': print(float(r['QYES'] or 0))",
             JoinPath(data, "TRSUM100.DBF")});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return run.out.substr(0, run.out.find('\n'));
    }
    // Sale 1001 adding 2 to department 1/01, caught after its before-mark (its pending
    // mark gone with the damaged file).
    std::string DamagedSale() {
        TPostStep s;
        s.Kind = TPostKind::Total;
        s.Table = "tTrSum";
        s.Key = TCalc::TotalKey("1", "01");
        s.Fields.push_back({'+', "QYES", "2"});
        TPostJournal j(JoinPath(TerminalDir(), "POSTJRNL.DAT"));
        const std::string id = j.Begin("     1001", "FinaliseSale", {s});
        j.MarkBefore(id, 0, "=0.0000");
        return id;
    }
    static TfHeldPostings* Screen(QWidget* w) { return qobject_cast<TfHeldPostings*>(w); }
};

TEST_P(HeldPostings, TheStartNamesTheSaleAndAManagerDecidesOnTheScreen) {
    const TCase c = GetParam();
    MakeStore();
    DamagedSale();
    const std::string before = Qtd();
    // the start: the screen names the sale and the file; "Later" leaves it held
    std::string shown;
    bool laterEnabled = false, writtenEnabled = false;
    WhenModal([&](QWidget* w) {
        TfHeldPostings* f = Screen(w);
        ASSERT_NE(f, nullptr) << "another window: " << w->objectName().toStdString();
        f->resize(1024, 768);
        EXPECT_TRUE(f->grab().save(QString::fromStdString(postest::GalleryDir() + "/posting-stopped.png")));
        shown = f->lbHeld->item(0)->text().toStdString();
        laterEnabled = f->btLater->isEnabled();
        writtenEnabled = f->btWritten->isEnabled();
        f->btLater->click();
    });
    ASSERT_TRUE(StartOnStore());
    EXPECT_NE(shown.find("sale 1001"), std::string::npos) << shown;
    EXPECT_NE(shown.find("TRSUM100.PND"), std::string::npos) << shown;
    EXPECT_TRUE(laterEnabled && writtenEnabled);
    EXPECT_EQ(Qtd(), before) << "nothing of it is posted";

    // a clerk who is no manager is refused; the manager's choice carries it out
    codes = {"2", "1"};
    bool refused = false, closed = false;
    WhenModal([&](QWidget* w) {
        TfHeldPostings* f = Screen(w);
        ASSERT_NE(f, nullptr);
        QPushButton* b = c.Choice == TChoice::Written ? f->btWritten : c.Choice == TChoice::NotWritten ? f->btNotWritten : f->btSetAside;
        b->click();
        refused = Said("Only a manager can decide");
        if (f->isVisible()) b->click();
        closed = !f->isVisible();
        if (!closed) f->btLater->click();
    });
    ShowHeldPostings();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Qtd(), c.Qtd);
    EXPECT_TRUE(::HeldPostings().empty());
    // decided once: the next start posts nothing more of it
    Calc->ResumePostings();
    EXPECT_EQ(Qtd(), c.Qtd);
}

INSTANTIATE_TEST_SUITE_P(Choices, HeldPostings,
                         ::testing::Values(TCase{"written", TChoice::Written, "0.0"}, TCase{"not_written", TChoice::NotWritten, "2.0"},
                                           TCase{"set_aside", TChoice::SetAside, "0.0"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
