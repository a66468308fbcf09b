// What a manager chooses in a file dialog for a box that keeps it, and what a clerk types
// into a member's details on the sales screen: checked against what stores it before anything is written. The
// file dialogs are the program's own (opened through its wiring, answered as a person
// answers them); tables and settings read back by dbfread.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/accounts/ZelFreqShop.h"
#include "bpl/data/ZelData.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/FileNames.h"
#include "DropElsewhere.h"
#include "ui/accounts/Debtors.h"
#include "ui/accounts/FsDetails.h"
#include "ui/sale/Main.h"
#include "ui/setup/SetupFixture.h"
#include "ui/shell/DBPath.h"
#include "ui/shell/UiDriver.h"
#include "ui/shell/Welcome.h"

namespace {

namespace fs = std::filesystem;
using setuptest::ReadRows;
using setuptest::ReadSettings;

// The next file dialog answered with Path: its folder opened, the file picked, accepted.
void ChooseInFileDialog(const QString& Path) {
    uitest::WhenModal([Path](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr) << w->metaObject()->className();
        d->setDirectory(QFileInfo(Path).absolutePath());
        d->selectFile(QFileInfo(Path).fileName());
        QMetaObject::invokeMethod(d, "accept");
    });
}

struct AccountChoices : setuptest::SetupFixture {
    void SetUp() override {
        SetupFixture::SetUp();
        Start();
    }
    // An empty file at Path (its folders made), whose name is given as typed.
    QString MakeFile(const std::string& Path) {
        fs::create_directories(fs::path(Path).parent_path());
        postest::WriteFile(Path, "");
        return QString::fromStdString(Path);
    }
    // A folder under the scratch folder whose path is Length long (its separator left out).
    std::string LongFolder(size_t Length) {
        std::string f = dir.path() + "/";
        while (f.size() + 101 < Length) f += std::string(100, 'd') + "/";
        f += std::string(Length - f.size(), 'e');
        return f;
    }
    QAction* Utility(const char* Name) {
        for (QAction* a : Welcome().UtilityPopup->actions())
            if (a->objectName() == Name) return a;
        ADD_FAILURE() << Name;
        return nullptr;
    }
    void Member(const std::string& Account, const std::string& Surname) {
        DM->NewAccountNum = Account;
        DM->AppendRecord(DM->tTracker, {"SURNAME", "FIRSTNAME", "CLUB"},
                         {Surname, std::string("Ann"), std::string("VIP")});
    }
    std::string Tracker() { return JoinPath(data, "TRACKER.DBF"); }
};

} // namespace

// The debtors' invoice template, chosen in the program's file dialog, is kept in the
// terminal's settings (254 characters of code page 437): a path it cannot hold is refused
// by the box's label, the box and the setting as they were; one it can hold is shown and
// kept.
TEST_F(AccountChoices, TheInvoiceTemplateIsKeptOnlyWhenItsSettingCanHoldIt) {
    ASSERT_TRUE(DebtorsLinks.ChooseFile);
    OpenSetup();
    QTest::mouseClick(nav->Button("Customers"), Qt::LeftButton);   // as a manager opens it
    auto* p = OpenEntry<TfDebtors>("Debtors");
    ASSERT_NE(p, nullptr);
    p->PC->setCurrentWidget(p->TS_Settings);
    struct TCase {
        std::string path;
        std::string said;   // "" when kept
    };
    const TCase cases[] = {
        {dir.path() + "/reports/Invoice\xCE\xA9.rpt", "Sorry: Report template file cannot hold the character U+03A9"},
        {dir.path() + "/reports/Invoice\xE2\x82\xAC.rpt", "Sorry: Report template file cannot hold the character '\x80'"},
        {LongFolder(250) + "/Invoice.rpt", "Sorry: Report template file must be at most 254 characters"},
        {dir.path() + "/reports/Invoice2.rpt", ""},
        {dir.path() + "/reports/Invoice\xC2\xA6.rpt", "Sorry: Report template file cannot hold the character '\xA6'"},
    };
    std::string stored = ReadSettings(TerminalTable())["Crystal:InvoiceFile"];
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        const QString was = p->ID_CrystalFile->text();
        messages.clear();
        ChooseInFileDialog(MakeFile(c.path));
        QTest::mouseClick(p->CM_Search, Qt::LeftButton);
        if (c.said.empty()) {
            EXPECT_EQ(messages, std::vector<std::string>{});
            EXPECT_EQ(p->ID_CrystalFile->text().toStdString(), c.path);
            stored = c.path;
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{c.said});
            EXPECT_EQ(p->ID_CrystalFile->text(), was);
        }
        EXPECT_EQ(ReadSettings(TerminalTable())["Crystal:InvoiceFile"], stored);
    }
    nav->ClosePage();
}

// The start menu's update folder, chosen in the program's file dialog, is kept in the
// store's settings; the backup's file is the program's own: each refuses what its store
// cannot hold by the box's label, nothing kept.
TEST_F(AccountChoices, TheStartMenuKeepsAChosenFolderOnlyWhenItsStoreCanHoldIt) {
    const std::string before = ReadSettings(StoreTable())["Store:UpdatePath"];
    const std::string backupWas = Config().UI.LastBackupFolder;
    struct TCase {
        const char* action;
        std::string path;
        std::string said;   // "" when kept
    };
    const std::string updates = dir.path() + "/updates/";
    const TCase cases[] = {
        {"UpdateStockPLUsfromPath1", dir.path() + "/upd\xCE\xA9/notes.txt",
         "Sorry: The update path cannot hold the character U+03A9"},
        {"UpdateStockPLUsfromPath1", dir.path() + "/upd\xE2\x82\xAC/notes.txt",
         "Sorry: The update path cannot hold the character '\x80'"},
        {"UpdateStockPLUsfromPath1", LongFolder(254) + "/notes.txt",
         "Sorry: The update path must be at most 254 characters"},
        {"miBackup", dir.path() + "/back\xCE\xA9/backup.zip", "Sorry: The backup file cannot hold the character U+03A9"},
        {"UpdateStockPLUsfromPath1", updates + "notes.txt", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        messages.clear();
        codes = {"1"};   // the manager, where the item asks for one
        // the backup's file is made by the backup: its folder is there
        const bool save = std::string(c.action) == "miBackup";
        if (save) fs::create_directories(fs::path(c.path).parent_path());
        ChooseInFileDialog(save ? QString::fromStdString(c.path) : MakeFile(c.path));
        QAction* a = Utility(c.action);
        ASSERT_NE(a, nullptr);
        a->trigger();
        if (!c.said.empty()) {
            EXPECT_EQ(messages, std::vector<std::string>{c.said});
            EXPECT_EQ(ReadSettings(StoreTable())["Store:UpdatePath"], before);
            EXPECT_EQ(Config().UI.LastBackupFolder, backupWas);
        } else {
            for (const auto& m : messages) EXPECT_EQ(m.rfind("Sorry: The update path", 0), std::string::npos) << m;
            EXPECT_EQ(ReadSettings(StoreTable())["Store:UpdatePath"], updates);
        }
    }
}

// The data folder chosen on the start-up's path form: a path no file can keep as it is is
// told on the form, which keeps the path it showed.
TEST_F(AccountChoices, ThePathFormRefusesAFolderItsFileCannotKeep) {
    TfDBPath form;
    form.show();
    const QString was = form.ePath->text();
    ChooseInFileDialog(MakeFile(dir.path() + "/st\xCE\xA9re/POSSETUP.DBF"));
    QTest::mouseClick(form.btnBrowse, Qt::LeftButton);
    auto* caption = form.findChild<QLabel*>("lCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), "Sorry: Path to data base cannot hold the character U+03A9");
    EXPECT_EQ(form.ePath->text(), was);
    ChooseInFileDialog(MakeFile(dir.path() + "/store2/POSSETUP.DBF"));
    QTest::mouseClick(form.btnBrowse, Qt::LeftButton);
    EXPECT_EQ(form.ePath->text().toStdString(), dir.path() + "/store2/");
    form.close();
}

// The sales screen's F/S Details: every box the member table (code page 437) cannot hold is
// named by its label at once, the form and what was typed kept, the table untouched; once
// mended the change is saved.
TEST_F(AccountChoices, MemberDetailsAreRefusedByTheirLabelsAllAtOnce) {
    Member("3001", "Lee");
    ASSERT_TRUE(fMain && fMain->Seams.ShowShopperDetails);
    Shopper->SelectAccount("3001");
    const std::string before = postest::ReadFile(Tracker());
    uitest::WhenModal([&](QWidget* w) {
        auto* d = dynamic_cast<TfFsDetails*>(w);
        ASSERT_NE(d, nullptr);
        uitest::TypeText(d->EditFor("SURNAME"), QString::fromUtf8("¦"));
        uitest::TypeText(d->EditFor("ADDR1"), QString::fromUtf8("1 €uro St"));
        uitest::TypeText(d->EditFor("CITY"), QString::fromUtf8("Ωmega"));
        uitest::TypeText(d->EditFor("PHONE"), "555 0101");
        QTest::mouseClick(d->btnProceed, Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Surname cannot hold the character '\xA6'\r\n"
                                                     "Address 1 cannot hold the character '\x80'\r\n"
                                                     "City cannot hold the character U+03A9"});
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->EditFor("CITY")->text(), QString::fromUtf8("Ωmega"));
        EXPECT_EQ(postest::ReadFile(Tracker()), before);
        d->EditFor("SURNAME")->setText("Lee");
        d->EditFor("ADDR1")->setText("1 Euro St");
        d->EditFor("CITY")->setText("Omega");
        messages.clear();
        QTest::mouseClick(d->btnProceed, Qt::LeftButton);
        EXPECT_EQ(messages, std::vector<std::string>{});
    });
    fMain->Seams.ShowShopperDetails();
    const auto rows = ReadRows(Tracker(), "ACCOUNTNUM,SURNAME,ADDR1,CITY,PHONE");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "ACCOUNTNUM=3001|SURNAME=Lee|ADDR1=1 Euro St|CITY=Omega|PHONE=555 0101"),
              rows.end())
        << ::testing::PrintToString(rows);
}

// Another terminal deletes the member shown in F/S Details, or packs the table without it:
// Proceed tells so and writes nothing; the members beside it are as they were.
TEST_F(AccountChoices, AMemberDeletedElsewhereIsToldAndNothingWritten) {
    struct TCase {
        const char* how;   // another terminal's mark, or a pack without the member
        const char* account;
    };
    for (const TCase& c : {TCase{"mark", "3002"}, TCase{"pack", "3004"}}) {
        SCOPED_TRACE(c.how);
        Member(std::to_string(std::stoi(c.account) - 1), "Lee");
        Member(c.account, "Kim");
        Shopper->SelectAccount("");
        Shopper->SelectAccount(c.account);
        std::string after;
        std::vector<std::string> rows;
        uitest::WhenModal([&](QWidget* w) {
            auto* d = dynamic_cast<TfFsDetails*>(w);
            ASSERT_NE(d, nullptr);
            uitest::TypeText(d->EditFor("PHONE"), "555 0202");
            // the member is the table's last record
            TDbfTable t;
            t.SetTableName(Tracker());
            t.Open();
            const uint32_t last = t.RecordCount();
            t.Close();
            const auto r = postest::RunProgram(
                {"/usr/bin/python3", "-c", accountstest::kDropElsewhere, Tracker(), c.how, std::to_string(last)});
            ASSERT_EQ(r.exitCode, 0) << r.out;
            after = postest::ReadFile(Tracker());
            rows = ReadRows(Tracker(), "ACCOUNTNUM,SURNAME,PHONE");
            messages.clear();
            QTest::mouseClick(d->btnProceed, Qt::LeftButton);
            EXPECT_EQ(messages, std::vector<std::string>{"Sorry: The shopper's details could not be saved: the record was "
                                                         "removed at another terminal meanwhile. Nothing was changed."});
            EXPECT_TRUE(d->isVisible());
            d->btnCancel->click();
        });
        fMain->Seams.ShowShopperDetails();
        EXPECT_EQ(postest::ReadFile(Tracker()), after);
        EXPECT_EQ(ReadRows(Tracker(), "ACCOUNTNUM,SURNAME,PHONE"), rows);
        EXPECT_FALSE(rows.empty());
    }
}
