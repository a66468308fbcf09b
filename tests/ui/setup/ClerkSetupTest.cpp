// Clerk setup on a terminal started through the program's wiring on an mkstore store: the
// clerk rows of the running totals and the clerk groups, read back by dbfread.
#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <QLabel>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "../shell/UiDriver.h"
#include "FprintSim.h"
#include "PtyDevice.h"
#include "SetupFixture.h"
#include "XJob.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/clerks/ZelFingerReader.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/sale/ZelKep.h"
#include "bpl/settings/ZelIni.h"
#include "common/FileNames.h"
#include "dbf/DbfTable.h"
#include "ui/sale/FingerPrint.h"
#include "ui/setup/BoundControls.h"
#include "ui/setup/Clerk.h"

using namespace setuptest;

namespace {

struct ClerkSetup : SetupFixture {
    std::string TrSum() { return JoinPath(data, "TRSUM100.DBF"); }
    std::string Groups() { return JoinPath(data, "CLERKGRP.DBF"); }
    // The clerk rows as stored, fields unstripped: NUMBR|DESCRIP|P1|P9|P5|ACTIVE.
    std::vector<std::string> ClerkRows() {
        return PythonLines("import dbfread,sys\n"
                           "for r in dbfread.DBF(sys.argv[1],encoding='cp1252',raw=True):\n"
                           "  if r['CATEG']==b'5': print('|'.join(r[f].decode('cp1252').rstrip() for f in "
                           "('NUMBR','DESCRIP','P1','P9','P5','ACTIVE')))\n",
                           {TrSum()});
    }
    std::vector<std::string> GroupRows() { return ReadRows(Groups(), "NUMBER,OPTIONS,REPORTS,DISCOUNTS"); }
    TfClerks* OpenClerks() { return OpenEntry<TfClerks>("Clerks"); }
    // The new-clerk dialog filled and saved; true when it closed with OK.
    bool AddClerk(TfClerks* page, const QString& name, const QString& number, const QString& code, int group) {
        TfNewClerk dlg(page->Groups(), page);
        dlg.eName->setText(name);
        dlg.eNumber->setText(number);
        dlg.ePassword->setText(code);
        dlg.cbGroup->setCurrentIndex(group);
        dlg.btnSaveClick();
        return dlg.result() == QDialog::Accepted;
    }
};

TEST_F(ClerkSetup, NewClerksAreNumberedPaddedAndTheirCodesSplitAndUnique) {
    Start();
    TfClerks* page = OpenClerks();
    ASSERT_EQ(page->DBGrid1->rowCount(), 2);
    const QString twenty = "ABCDEFGHIJKLMNOP1234";
    const struct {
        const char* name;
        QString number, code;
        bool added;
        const char* message;
    } cases[] = {
        {"Tess", "7", "77", true, nullptr},
        {"Twin", "7", "78", false, "This number or password are already being used"},
        {"Long", "9", twenty, true, nullptr},
        {"Copy", "10", "ABCDEFGHIJKLMNOPzz", false, "This number or password are already being used"},
        {"", "11", "5", false, "Please fill all compulsory fields"},
    };
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_EQ(AddClerk(page, c.name, c.number, c.code, 1), c.added) << c.name;
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.name;
            EXPECT_EQ(messages[0], std::string("POS: ") + c.message);
        }
    }
    page->LoadGrid();
    EXPECT_EQ(page->DBGrid1->rowCount(), 4);
    const auto rows = ClerkRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], "    7|Tess|2|77||T");
    EXPECT_EQ(rows[3], "    9|Long|2|ABCDEFGHIJKLMNOP|1234|T");
}

TEST_F(ClerkSetup, CodesNeverShowAndChangeOnlyThroughTheMaskedPrompt) {
    Start();
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    TfClerks* page = OpenClerks();
    // The grid's model holds a mask, never a code.
    for (int r = 0; r < page->DBGrid1->rowCount(); ++r)
        for (int c = 0; c < page->DBGrid1->columnCount(); ++c)
            if (c != TfClerks::cNumber) EXPECT_NE(page->DBGrid1->item(r, c)->text(), QString::number(r + 1)) << r << c;
    EXPECT_FALSE(page->DBGrid1->item(0, TfClerks::cPassword)->text().isEmpty());
    SavePicture(nav, "clerk-setup.png");
    // A new code through the prompt; one another clerk has is refused.
    std::vector<std::string> titles;
    std::string answer = "2";
    Hub().OnKeyBoardPassword = [&](const std::string& in, int, const std::string& title) {
        EXPECT_EQ(in, "");
        titles.push_back(title);
        return answer;
    };
    messages.clear();
    page->CellClick(0, TfClerks::cPassword);
    EXPECT_EQ(messages, std::vector<std::string>{"POS: This password is already used"});
    answer = "4321";
    page->CellClick(0, TfClerks::cPassword);
    EXPECT_EQ(titles, (std::vector<std::string>{"Enter Clerk ID", "Enter Clerk ID"}));
    EXPECT_EQ(ClerkRows().at(0), "    1|Manager|1|4321||T");
    // Active and Righthanded flip at a click.
    page->CellClick(1, TfClerks::cActive);
    EXPECT_EQ(ClerkRows().at(1), "    2|Sam|2|2||F");
    TfNewClerk dlg(page->Groups(), page);
    dlg.ePassword->setText("Secret99");
    EXPECT_EQ(dlg.ePassword->echoMode(), QLineEdit::Password);
    dlg.resize(420, 200);
    dlg.grab().save(QString::fromStdString(postest::GalleryDir() + "/clerk-new.png"));
}

TEST_F(ClerkSetup, GroupRightsArePaddedWrittenBackAndSavedWhole) {
    Start();
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("CLERKGRP.DBF");
        t.Open();
        t.First();
        t.Next();
        PostRecord(t, false, [&] {
            t.FieldByName("OPTIONS").SetAsString("1010101010");
            t.FieldByName("REPORTS").SetAsString("");
        });
        t.Close();
    }
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    TfClerks* page = OpenClerks();
    page->Pages->setCurrentIndex(1);
    page->lbGroups->setCurrentRow(1);
    SavePicture(nav, "clerk-groups.png");
    const std::string options = PadClerkOptions("1010101010");
    ASSERT_EQ(options.size(), 30u);
    EXPECT_EQ(GroupRows().at(1), "NUMBER=2|OPTIONS=" + options + "|REPORTS=" + std::string(19, '1') +
                                     "|DISCOUNTS=" + std::string(10, '0'));
    EXPECT_EQ(page->chlReports->item(18)->checkState(), Qt::Checked);
    // One right toggled writes all three strings.
    page->chlDiscounts->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(GroupRows().at(1), "NUMBER=2|OPTIONS=" + options + "|REPORTS=" + std::string(19, '1') +
                                     "|DISCOUNTS=0001000000");
    // The first group is untouched.
    EXPECT_EQ(GroupRows().at(0), "NUMBER=1|OPTIONS=0" + std::string(29, '1') + "|REPORTS=" + std::string(19, '1') +
                                     "|DISCOUNTS=" + std::string(10, '1'));
}

TEST_F(ClerkSetup, AClerkWithPeriodTotalsIsMadeInactiveInsteadOfDeleted) {
    Start();
    {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName("TRSUM100.DBF");
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (TrimText(t.FieldByName("CATEG").AsString()) == "5" && TrimText(t.FieldByName("NUMBR").AsString()) == "2")
                PostRecord(t, false, [&] { t.FieldByName("DMTD").SetAsString("12.50"); });
        t.Close();
    }
    TfClerks* page = OpenClerks();
    yesNoAnswer = true;
    messages.clear();
    page->DeleteClerk(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("cannot be deleted"), std::string::npos) << messages[0];
    auto rows = ClerkRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "    2|Sam|2|2||F");
    // Without totals: asked, and gone.
    messages.clear();
    page->DeleteClerk(0);
    EXPECT_EQ(messages, std::vector<std::string>{"Confirm: Delete Manager?"});
    rows = ClerkRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "    2|Sam|2|2||F");
}

// The drawers of the print server's list, the default first; a click steps through them.
TEST_F(ClerkSetup, TheDrawerListComesFromThePrintServer) {
    Start();
    for (const char* name : {"NDRAWER2", "NDRAWER1"}) {
        TRxTx r;
        r.AddTxFields({"PEER", "SET", "PRINTER", name, "=", "Cash drawer", "00 Front", "", "IDLE"});
        ASSERT_TRUE(Hub().SendQuery(r, 3));
    }
    TfClerks* page = OpenClerks();
    EXPECT_EQ(page->Drawers(), (QStringList{"", "NDRAWER1", "NDRAWER2"}));
    EXPECT_EQ(page->DBGrid1->item(1, TfClerks::cDrawer)->text(), "Default");
    page->CellClick(1, TfClerks::cDrawer);
    page->CellClick(1, TfClerks::cDrawer);
    EXPECT_EQ(page->DBGrid1->item(1, TfClerks::cDrawer)->text(), "NDRAWER2");
    EXPECT_EQ(PythonLines("import dbfread,sys\n"
                          "for r in dbfread.DBF(sys.argv[1]):\n"
                          "  if r['CATEG']=='5': print(r['NUMBR'].strip(),r['P4'])\n",
                          {TrSum()}),
              (std::vector<std::string>{"1 ", "2 NDRAWER2"}));
}

// Two terminals add clerk 8 at the same moment: one row, and the loser is told.
TEST_F(ClerkSetup, TwoProcessesAddingTheSameClerkLeaveOneRow) {
    Start();
    TfClerks* page = OpenClerks();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        char c = 0;
        close(go[1]);
        if (read(go[0], &c, 1) != 1) _exit(3);
        try {
            TDbfTable t;
            OpenClerkTotals(t);
            bool created = false;
            TCalc::FindOrAppendTotal(t, "5", "    8", "Other", created);
            t.Close();
            _exit(created ? 0 : 1);
        } catch (...) {
            _exit(3);
        }
    }
    close(go[0]);
    TfNewClerk dlg(page->Groups(), page);
    dlg.eName->setText("Mine");
    dlg.eNumber->setText("8");
    dlg.cbGroup->setCurrentIndex(1);
    messages.clear();
    ASSERT_EQ(write(go[1], "g", 1), 1);
    dlg.btnSaveClick();
    close(go[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3);
    const bool otherWon = WEXITSTATUS(status) == 0, iWon = dlg.result() == QDialog::Accepted;
    EXPECT_NE(otherWon, iWon);
    if (otherWon) EXPECT_EQ(messages, std::vector<std::string>{"POS: This number or password are already being used"});
    int eights = 0;
    for (const auto& row : ClerkRows()) eights += row.rfind("    8|", 0) == 0;
    EXPECT_EQ(eights, 1);
}

// "KEP ON" while the page listens to the wristband reader; a band read becomes the code
// of the selected clerk once confirmed, and the reader stops with the page.
TEST_F(ClerkSetup, AWristbandReadOnThePageBecomesTheClerksCode) {
    postest::TPtyDevice band;
    ASSERT_TRUE(band.Ok());
    Start();
    LIni->WriteStringSetting(51, band.Path());
    Ini->WriteIntSetting(148, 2);
    OpenSetup();
    nav->setGeometry(0, 0, 1024, 768);
    TfClerks* page = OpenClerks();
    EXPECT_TRUE(page->lKep->isVisibleTo(page));
    SavePicture(nav, "clerk-setup-kep-finger.png");
    Ini->WriteIntSetting(148, 0);
    EXPECT_TRUE(PosKep().Listening());
    page->DBGrid1->setCurrentCell(1, TfClerks::cName);
    yesNoAnswer = true;
    messages.clear();
    band.Send("\x12\xAB");
    ASSERT_TRUE(uitest::WaitFor([&] { return ClerkRows().at(1) == "    2|Sam|2|12AB||T"; })) << ClerkRows().at(1);
    EXPECT_EQ(messages, std::vector<std::string>{"Confirm: Use this wristband to sign on Sam?"});
    // Listening again for the next band; a band another clerk has is refused.
    ASSERT_TRUE(uitest::WaitFor([] { return PosKep().Listening(); }));
    page->DBGrid1->setCurrentCell(0, TfClerks::cName);
    messages.clear();
    band.Send("\x12\xAB");
    ASSERT_TRUE(uitest::WaitFor([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages.back(), "POS: This password is already used");
    EXPECT_EQ(ClerkRows().at(0), "    1|Manager|1|1||T");
    nav->OpenPage("$ Modifiers");
    EXPECT_FALSE(PosKep().Listening());
    LIni->WriteStringSetting(51, "");
}

// `posclient clerks 100 <folder>` as its own process on its own display: the manager's
// code asked first, a clerk renamed through the on-screen keyboard, the window closed.
const char* kClerksDriver = R"PY(
manager_code(sys.argv[2])
page = click_window('Clerk Setup', int(sys.argv[3]), int(sys.argv[4]))
focus(find('Enter String'))
replace_text(sys.argv[5])
key('Return')
time.sleep(0.5)
close(page)
)PY";

TEST_F(ClerkSetup, TheClerksJobAsksForAManagerAndSavesARename) {
    MakeStore();
    StartPeer();
    WriteServerIni("127.0.0.1", peer->Port());
    // Where Sam's name cell is in the job's window.
    QPoint cell;
    {
        TfClerks shape;
        shape.DBGrid1->setRowCount(2);
        shape.show();
        const QRect r = shape.DBGrid1->visualRect(shape.DBGrid1->model()->index(1, TfClerks::cName));
        cell = shape.DBGrid1->viewport()->mapTo(&shape, r.center());
    }
    xjob::DriveJob("clerks", data, dir.file("drive.py"), kClerksDriver, cell, "zed");
    if (HasFatalFailure()) return;
    const auto rows = ClerkRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "    2|zed|2|2||T");
}

struct ClerkFingers : ClerkSetup {
    std::string folder;
    void StartFingers() {
        Start();
        Ini->WriteIntSetting(148, 2);
        folder = FingerPrintFolder(TerminalDir());
        std::filesystem::remove_all(folder);
        folder = FingerPrintFolder(TerminalDir());
    }
    void TearDown() override {
        postest::StopUsingSimulatedFingerReader();
        FingerReaderFactory() = MakeFingerReader;
        if (!folder.empty()) std::filesystem::remove_all(folder);
        ClerkSetup::TearDown();
    }
    std::vector<std::string> Templates() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A wait for the simulated reader to listen: its worker thread opens it.
void ListeningWait(const std::function<bool()>& Listening) { uitest::WaitFor(Listening, 60000); }

// The program's own reader (libfprint, its simulated device): the finger enrolled on the
// page is the one the log-on screen then knows.
TEST_F(ClerkFingers, AFingerEnrolledHereSignsTheClerkOn) {
    StartFingers();
    const std::string socket = dir.path() + "/reader.sock";
    postest::UseSimulatedFingerReader(socket);
    TfClerks* page = OpenClerks();
    ASSERT_TRUE(page->btnFingerPrints->isVisibleTo(page));
    page->DBGrid1->setCurrentCell(1, TfClerks::cName);   // Sam, code 2
    int touches = 0;
    bool closed = false;
    uitest::WhenShown([] { return qobject_cast<TfEnrolFinger*>(QApplication::activeModalWidget()); },
                      [&](QWidget* w) {
                          QPointer<TfEnrolFinger> dlg = static_cast<TfEnrolFinger*>(w);
                          SavePicture(dlg, "clerk-enrol-finger.png");
                          while (dlg && dlg->isVisible() && touches < 20) {
                              const QString before = dlg->lStatus->text();
                              // The reader opens on a worker thread, slowly on a loaded machine.
                              // The last touch's result can still be on its way: a dialog
                              // that closes meanwhile needs no more touches.
                              bool sent = false;
                              uitest::WaitFor([&] { return !dlg || !dlg->isVisible() || sent ||
                                                           (sent = postest::TryFingerCommand(socket, "SCAN sam")); },
                                              60000);
                              if (!sent && (!dlg || !dlg->isVisible())) break;
                              ASSERT_TRUE(sent);
                              ++touches;
                              uitest::WaitFor([&] { return !dlg || !dlg->isVisible() || dlg->lStatus->text() != before; });
                          }
                          closed = !dlg || !dlg->isVisible();
                      });
    messages.clear();
    page->btnFingerPrints->click();
    EXPECT_TRUE(closed);
    EXPECT_GT(touches, 1);
    EXPECT_EQ(messages, std::vector<std::string>{"POS: The fingerprint is saved"});
    EXPECT_EQ(Templates(), std::vector<std::string>{"2.fpt"});
    // The log-on screen's reader matches the finger to clerk 2.
    TfFingerPrintForm logon(nullptr, nullptr);
    uitest::WhenShown(&logon, [&socket] {
        // The simulated reader forgets its stored prints when it closes.
        EXPECT_TRUE(postest::FingerCommandWhenListening(socket, "INSERT sam", ListeningWait));
        EXPECT_TRUE(postest::FingerCommand(socket, "SCAN sam"));
    });
    EXPECT_EQ(logon.Execute(), "2");
}

// Codes that cannot name a file are refused and nothing is written; a store without
// finger log-on shows no enrolment.
TEST_F(ClerkFingers, CodesThatCannotNameATemplateAreRefused) {
    StartFingers();
    TSimulatedFingerReader* reader = nullptr;
    FingerReaderFactory() = [&reader] {
        auto r = std::make_unique<TSimulatedFingerReader>();
        reader = r.get();
        return std::unique_ptr<TFingerReader>(std::move(r));
    };
    TfClerks* page = OpenClerks();
    const struct {
        const char* code;
        const char* said;
        std::vector<std::string> files;
    } cases[] = {
        {"../up", "Sorry: The fingerprint was not saved: This clerk's code cannot name a fingerprint file", {}},
        {"a.b", "Sorry: The fingerprint was not saved: This clerk's code cannot name a fingerprint file", {}},
        {"77", "POS: The fingerprint is saved", {"77.fpt"}},
    };
    for (const auto& c : cases) {
        Hub().OnKeyBoardPassword = [&c](const std::string&, int, const std::string&) { return std::string(c.code); };
        page->CellClick(1, TfClerks::cPassword);
        page->DBGrid1->setCurrentCell(1, TfClerks::cName);
        uitest::WhenShown([] { return qobject_cast<TfEnrolFinger*>(QApplication::activeModalWidget()); },
                          [&reader](QWidget*) {
                              reader->Touch("finger-sam");
                              reader->Touch("finger-sam");
                          });
        messages.clear();
        page->btnFingerPrints->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.said}) << c.code;
        EXPECT_EQ(Templates(), c.files) << c.code;
    }
    EXPECT_EQ(postest::ReadFile(folder + "/77.fpt"), "finger-sam");
    Ini->WriteIntSetting(148, 0);
    page = OpenClerks();
    EXPECT_FALSE(page->btnFingerPrints->isVisibleTo(page));
}

// Another terminal deletes Sam while this page shows him. A change made on his row here is
// told in words and written nowhere: it went into the deleted record without a word, and
// Sam left the grid as if it had been saved.
struct ClerkDeletedElsewhere : ClerkSetup, testing::WithParamInterface<int> {};

TEST_P(ClerkDeletedElsewhere, AChangeOnHisRowIsRefusedAndWrittenNowhere) {
    const int col = GetParam();
    Start();
    TfClerks* page = OpenClerks();
    ASSERT_EQ(page->DBGrid1->item(1, TfClerks::cName)->text(), "Sam");
    DeleteElsewhere(TrSum(), {{"CATEG", "5"}, {"NUMBR", "2"}});
    const std::string before = postest::ReadFile(TrSum());
    ASSERT_EQ(ClerkRows().size(), 1u);
    Hub().OnKeyBoardText = [](const std::string&, int, const std::string&, bool) { return std::string("Samuel"); };
    messages.clear();
    QTableWidget* grid = page->DBGrid1;
    grid->scrollToItem(grid->item(1, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, col)).center());
    EXPECT_EQ(messages, std::vector<std::string>{"POS: The clerk could not be saved: the record was removed at another "
                                                 "terminal meanwhile. Nothing was changed."});
    EXPECT_TRUE(postest::ReadFile(TrSum()) == before) << "nothing written";
    EXPECT_EQ(grid->rowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(EachColumnThatWrites, ClerkDeletedElsewhere,
                         testing::Values(int(TfClerks::cActive), int(TfClerks::cName), int(TfClerks::cGroup),
                                         int(TfClerks::cPayroll), int(TfClerks::cRight)),
                         [](const testing::TestParamInfo<int>& p) {
                             switch (p.param) {
                             case TfClerks::cActive: return std::string("Active");
                             case TfClerks::cName: return std::string("Name");
                             case TfClerks::cGroup: return std::string("Group");
                             case TfClerks::cPayroll: return std::string("Payroll");
                             default: return std::string("Righthanded");
                             }
                         });

// A deleted clerk's template goes with the clerk, so that finger signs nobody on; the
// other clerks' templates stay. Another terminal's template of the clerk goes when that
// terminal next reads a finger, and a new clerk given the code and enrolled there after
// is found.
TEST_F(ClerkFingers, DeletingAClerkRemovesItsFingerprint) {
    StartFingers();
    const std::string other = dir.path() + "/other/FingerPrints";
    std::filesystem::create_directories(other);
    for (const std::string& f : {folder, other}) {
        postest::WriteFile(f + "/1.fpt", "finger-manager");
        postest::WriteFile(f + "/2.fpt", "finger-sam");
    }
    TfClerks* page = OpenClerks();
    page->DBGrid1->setCurrentCell(0, TfClerks::cName);
    yesNoAnswer = true;
    messages.clear();
    page->CM_SelKill->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Confirm: Delete Manager?"});
    EXPECT_EQ(ClerkRows().size(), 1u);
    EXPECT_EQ(Templates(), std::vector<std::string>{"2.fpt"});

    TSimulatedFingerReader reader;
    EXPECT_EQ(IdentifyFinger(reader, "finger-manager", other).Result, TFingerMatch::NotFound);
    EXPECT_FALSE(std::filesystem::exists(other + "/1.fpt"));
    EXPECT_EQ(IdentifyFinger(reader, "finger-sam", other).Code, "2");
    std::string error;
    ASSERT_TRUE(SaveFingerTemplate(other, "1", "finger-new", error)) << error;
    EXPECT_EQ(IdentifyFinger(reader, "finger-new", other).Code, "1");
}

} // namespace
