// The start menu of a started terminal: its guards, the report list, the period reports
// with the cash-up, the backup and the deletion of old data, the master code, and the
// splash as the progress display.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QMenu>
#include <filesystem>

#include "TerminalFixture.h"
#include "UiDriver.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/reports/ZelReportServices.h"
#include "bpl/posting/ZelCalc.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSellItem.h"
#include "bpl/settings/zelCards.h"
#include "ui/shell/Chat.h"
#include "bpl/setup/ZelSetupServices.h"
#include "bpl/shell/ZelBackup.h"
#include "bpl/data/ZelData.h"
#include "bpl/shell/ZelStartup.h"
#include "common/Clock.h"
#include "common/SecretBox.h"
#include "dbf/DbfTable.h"
#include "ui/sale/Main.h"
#include "ui/controls/GradBtn.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/KeyBoard.h"
#include "ui/shell/KeyBoardHandlers.h"
#include "ui/shell/Splash.h"

namespace fs = std::filesystem;

namespace {

std::string Trimmed(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

struct StartMenu : TTerminalFixture {
    void SetUp() override {
        TTerminalFixture::SetUp();
        ASSERT_TRUE(StartTerminal()) << terminal->Failure;
        Welcome().show();
    }
    std::vector<std::string> VisibleReports() {
        std::vector<std::string> out;
        for (QAction* a : Welcome().ReportPopup->actions())
            if (a->isVisible()) out.push_back(a->objectName().toStdString());
        return out;
    }
    void AppendRow(const std::string& table, const std::vector<std::pair<std::string, std::string>>& values) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName(table);
        t.Open();
        t.Append();
        for (const auto& [k, v] : values) t.FieldByName(k).SetAsString(v);
        t.Post();
        t.Close();
    }
    void EmptyTable(const std::string& table) {
        TDbfTable t;
        t.SetDatabaseName(data);
        t.SetTableName(table);
        t.SetExclusive(true);
        t.Open();
        t.Zap();
        t.Close();
    }
};

struct TCashupDouble : TfCashup {
    bool answer;
    Currency counted;
    TCashupDouble(bool a, Currency c) : answer(a), counted(c) {}
    bool Execute(Currency& Counted) override {
        Counted = counted;
        return answer;
    }
};

struct TSetupDouble : TfSetup {
    int* shown;
    explicit TSetupDouble(int* s) : shown(s) {}
    void ShowSetup() override { ++*shown; }
};

TEST(StartMenuRules, ReportRightsAndOutputs) {
    // positions beyond the rights text count as granted
    EXPECT_TRUE(ReportRightGranted("01", 2));
    EXPECT_FALSE(ReportRightGranted("01", 1));
    EXPECT_TRUE(ReportRightGranted("01", 3));
    EXPECT_TRUE(ReportRightGranted("", 19));
    EXPECT_FALSE(ReportRightGranted("1", 0));
    struct {
        const char* stored;
        char out;
        bool crystal;
    } cases[] = {{"P", 'P', false}, {"p", 'P', false}, {"s", 'S', false}, {"n", 'N', false}, {"c", 'c', true},
                 {"C", 'C', true},   {"d", 'd', true},  {"", 0, false},    {"X", 0, false},  {" P", 0, false}};
    for (const auto& c : cases) {
        bool crystal = !c.crystal;
        EXPECT_EQ(ReportOutput(c.stored, crystal), c.out) << c.stored;
        EXPECT_EQ(crystal, c.crystal) << c.stored;
    }
    EXPECT_EQ(BackupPercent(0, 0), 0);
    EXPECT_EQ(BackupPercent(5, 0), 0);
    EXPECT_EQ(BackupPercent(1, 3), 33);
    EXPECT_EQ(BackupPercent(4, 3), 100);
}

TEST_F(StartMenu, TerminalZeroCannotOpenTheSalesScreen) {
    for (const char* id : {"000", "0", "", "abc"}) {
        messages.clear();
        Hub().TerminalID = id;
        Welcome().CM_MainClick();
        ASSERT_EQ(messages.size(), 1u) << id;
        EXPECT_EQ(messages[0],
                  "Terminal Number Error: Terminal number needs to be something other than 0 for it to be considered "
                  "operative.");
        EXPECT_FALSE(fMain->isVisible());
        EXPECT_TRUE(Welcome().isVisible());
    }
    Hub().TerminalID = "001";
    messages.clear();
    Welcome().CM_MainClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fMain->isVisible());
    EXPECT_FALSE(Welcome().isVisible());
    // The screen takes its start message from the event loop, and leads back.
    ASSERT_TRUE(uitest::WaitFor([] { return fMain->StartMessages == 1; }));
    fMain->close();   // FormClose shows the start menu
    EXPECT_TRUE(Welcome().isVisible());
}

TEST_F(StartMenu, ReportListVisibilityFollowsTheRightsString) {
    struct {
        std::string rights;
        std::vector<std::string> visible;
    } cases[] = {
        {"01" + std::string(17, '0'), {"CM_EndOfDay"}},
        {"1" + std::string(18, '0'), {}},  // End of Shift is never listed
        {"0000000100000000001", {"CM_BestWorst", "R1"}},
        {"00000001", {"CM_BestWorst", "CM_PaidOut", "PrintJournal1", "PLUReport1", "CM_Layby", "CM_TimeAttend",
                      "CM_ClerkReport", "ReorderReport1", "NewReport1", "UnusedVouchers1", "CountdownReport1", "R1"}},
    };
    for (const auto& c : cases) {
        Welcome().PrepareReportList(c.rights);
        EXPECT_EQ(VisibleReports(), c.visible) << c.rights;
    }
}

TEST_F(StartMenu, ReportsAskForAClerkAndRefuseTraineesAndClerksWithoutReports) {
    codes = {""};
    Welcome().CM_ReportsClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Welcome().BigMenu->isVisible());
    codes = {"999"};  // not on file: ends without a word
    Welcome().CM_ReportsClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Welcome().BigMenu->isVisible());
    codes = {"1"};  // the manager
    Welcome().CM_ReportsClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Welcome().BigMenu->isVisible());
    EXPECT_FALSE(Welcome().Item("CM_EndOfShift")->isVisible());
    EXPECT_TRUE(Welcome().Item("CM_EndOfDay")->isVisible());
}

// The manager's report list on a 1024 x 768 terminal: inside the start menu, right of the
// Reports button, captions with their accelerator underlined instead of an "&".
TEST_F(StartMenu, TheReportListFitsA1024By768Screen) {
    Welcome().hide();
    Welcome().move(0, 0);
    Welcome().resize(1024, 768);
    Welcome().grab();  // lays the buttons out for that size
    codes = {"1"};
    Welcome().CM_ReportsClick();
    TfBigMenu& menu = *Welcome().BigMenu;
    ASSERT_TRUE(menu.isVisible());
    const QRect placed = menu.geometry();
    const QRect client(Welcome().mapToGlobal(QPoint(0, 0)), Welcome().size());  // on the screen
    EXPECT_TRUE(client.contains(placed)) << placed.top() << "+" << placed.height();
    EXPECT_GT(placed.left(), Welcome().mapToGlobal(Welcome().CM_Reports->geometry().topRight()).x());
    // every row reachable: shown whole, or a scroll bar to bring it in
    const int rows = menu.MenuList->count();
    int total = 0;
    for (int i = 0; i < rows; ++i) total += menu.MenuList->sizeHintForRow(i);
    if (total > menu.MenuList->viewport()->height()) {
        EXPECT_TRUE(menu.MenuList->verticalScrollBar()->isVisible());
    }
    // no caption is drawn wider than the list
    for (int i = 0; i < rows; ++i)
        EXPECT_LE(menu.MenuList->visualItemRect(menu.MenuList->item(i)).width(), menu.MenuList->viewport()->width());

    // The picture: the start menu with its report list where the list stands.
    QImage screen = Welcome().grab().toImage();
    {
        QPainter p(&screen);
        p.drawImage(placed.topLeft() - client.topLeft(), menu.grab().toImage());
    }
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
    EXPECT_TRUE(screen.save(QString::fromStdString(postest::GalleryDir() + "/report-list.png")));
    menu.hide();
}

TEST_F(StartMenu, TwoReportRowsRenameOnlyTheFirstTwoItems) {
    Welcome().PrepareReportList("");
    const QString third = Welcome().Item("CM_EndOfMonth")->text();
    ReportPrinters[2] = "S";
    EmptyTable("REPORTS.DBF");
    AppendRow("REPORTS.DBF", {{"RNAME", "Daily Z"}, {"PRN", "p"}});
    AppendRow("REPORTS.DBF", {{"RNAME", "Midday X"}, {"PRN", "c"}});
    Welcome().PrepareReportList("");
    EXPECT_EQ(Welcome().Item("CM_EndOfDay")->text(), "Daily Z");
    EXPECT_EQ(Welcome().Item("CM_EndOfWeek")->text(), "Midday X");
    EXPECT_EQ(Welcome().Item("CM_EndOfMonth")->text(), third);
    EXPECT_EQ(ReportPrinters[0], "p");
    EXPECT_EQ(ReportPrinters[1], "c");
    EXPECT_EQ(ReportPrinters[2], "S");  // kept from before
}

TEST_F(StartMenu, ACancelledCashUpDeclaresNothingAndPrintsNothing) {
    Ini->WriteBoolSetting(137, true);
    AppendRow("TRSUM100.DBF", {{"CATEG", "2"}, {"NUMBR", "   04"}, {"DESCRIP", "Cash"}, {"DYES", "123.45"}});
    ReportPrinters[0] = "S";
    std::vector<std::pair<Currency, Currency>> declared;
    Welcome().Links.CashDeclared = [&](Currency c, Currency e) { declared.push_back({c, e}); };
    bool answer = false;
    Welcome().Links.MakeCashup = [&](QWidget*) {
        return std::make_unique<TCashupDouble>(answer, Currency::Parse("120.00"));
    };
    Welcome().CM_EndOfDayClick(1);
    EXPECT_TRUE(declared.empty());
    EXPECT_TRUE(messages.empty()) << messages.front();  // the report did not run either
    answer = true;
    EXPECT_THROW(Welcome().CM_EndOfDayClick(1), EAbort);   // report 1 closes the day: no sales to close
    ASSERT_EQ(declared.size(), 1u);
    EXPECT_EQ(declared[0].first, Currency::Parse("120.00"));
    EXPECT_EQ(declared[0].second, Currency::Parse("123.45"));
    EXPECT_TRUE(Said("There are zero gross sales for the selected period."));  // the print form ran it
    // Reports 3 to 6 never count the cash.
    declared.clear();
    ReportPrinters[2] = "P";
    EXPECT_THROW(Welcome().CM_EndOfDayClick(3), EAbort);
    EXPECT_TRUE(declared.empty());
}

TEST_F(StartMenu, BackupNamesTheSecondArchiveOfTheDayWithASuffix) {
    const std::string folder = dir.path() + "/backups";
    fs::create_directories(folder);
    Config().UI.LastBackupFolder = folder + "/";
    std::string proposed;
    Welcome().Links.AskBackupFile = [&](std::string& file) {
        proposed = file;
        return true;
    };
    ASSERT_TRUE(Welcome().miBackupClick()) << (messages.empty() ? "" : messages.back());
    const std::string first = folder + "/PosData " + FormatDateTime("yyyy-mm-dd", TClock::Now()) + ".ZIP";
    EXPECT_EQ(proposed, first);
    EXPECT_TRUE(fs::exists(first));
    ASSERT_TRUE(Welcome().miBackupClick());
    const std::string second = folder + "/PosData " + FormatDateTime("yyyy-mm-dd", TClock::Now()) + "_1.zip";
    EXPECT_TRUE(fs::exists(second));
    EXPECT_FALSE(terminal->Splash->isVisible());  // the progress display ended
    // The last file added named itself on the splash; the gauge reached the end.
    EXPECT_EQ(terminal->Splash->TitleText(), "Processing " + BackupFileList(data).back());
    EXPECT_EQ(terminal->Splash->Progress(), 100);
    // Every table went in and reads back whole.
    EXPECT_NO_THROW(CheckBackupArchive(second, data, BackupFileList(data)));
    EXPECT_GT(BackupFileList(data).size(), 30u);
    // A cancelled dialog is a silent abort.
    Welcome().Links.AskBackupFile = [](std::string&) { return false; };
    EXPECT_THROW(Welcome().miBackupClick(), EAbort);
}

TEST_F(StartMenu, DeletingOldDataIsRefusedWithinThirtyDaysAndNeedsABackupFirst) {
    Welcome().Links.ShellOpen = [](const std::string&) { return true; };
    int backupsAsked = 0;
    Welcome().Links.AskBackupFile = [&](std::string&) {
        ++backupsAsked;
        return false;
    };
    TDateTime chosen;
    Welcome().Links.AskPurgeDate = [&](TDateTime& d, int& mask) {
        EXPECT_EQ(mask, 1);
        EXPECT_EQ(d.Days(), TClock::Today().Days() - 365);
        d = chosen;
        return true;
    };
    // A staff clerk may not.
    codes = {"2"};
    chosen = TDateTime(TClock::Today().Value - 400);
    Welcome().miDeleteOldClick();
    EXPECT_TRUE(Said("Access denied")) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(backupsAsked, 0);
    messages.clear();
    codes = {"1"};
    chosen = TDateTime(TClock::Today().Value - 10);
    Welcome().miDeleteOldClick();
    EXPECT_EQ(messages, std::vector<std::string>{"POS: Can't delete the last month data"});
    EXPECT_EQ(backupsAsked, 0);
    // Far enough back: the backup is asked for first, and cancelling it deletes nothing.
    messages.clear();
    codes = {"1"};
    chosen = TDateTime(TClock::Today().Value - 400);
    EXPECT_THROW(Welcome().miDeleteOldClick(), EAbort);
    EXPECT_EQ(backupsAsked, 1);
    EXPECT_FALSE(fs::exists(JoinPath(TerminalDir(), "pos.log")));
}

TEST_F(StartMenu, AFailedBackupStopsTheDeletion) {
    Welcome().Links.ShellOpen = [](const std::string&) { return true; };
    Welcome().Links.AskPurgeDate = [](TDateTime& d, int&) {
        d = TDateTime(TClock::Today().Value - 400);
        return true;
    };
    // The chosen folder does not exist: the archive cannot be written.
    Welcome().Links.AskBackupFile = [&](std::string& file) {
        file = dir.path() + "/missing/folder/b.zip";
        return true;
    };
    codes = {"1"};
    Welcome().miDeleteOldClick();
    EXPECT_TRUE(Said("Sorry!: Error in Add; Fatal DLL Exception"));
    EXPECT_TRUE(Said("Old data was not deleted"));
    EXPECT_FALSE(fs::exists(JoinPath(TerminalDir(), "pos.log")));
    // With a good folder the purge runs and reports.
    messages.clear();
    Welcome().Links.AskBackupFile = [&](std::string& file) {
        file = dir.path() + "/b.zip";
        return true;
    };
    codes = {"1"};
    Welcome().miDeleteOldClick();
    EXPECT_TRUE(fs::exists(dir.path() + "/b.zip"));
    EXPECT_TRUE(Said("POS: Operation complete"));
    EXPECT_TRUE(fs::exists(JoinPath(TerminalDir(), "pos.log")));
}

TEST_F(StartMenu, SetupOpensForAManagerOrTheMasterCodeStoredSealed) {
    int shown = 0;
    Welcome().Links.MakeSetup = [&](QWidget*) { return std::make_unique<TSetupDouble>(&shown); };
    codes = {"2"};  // staff
    Welcome().CM_SetupClick(true);
    EXPECT_EQ(shown, 0);
    codes = {"1"};  // manager
    Welcome().CM_SetupClick(true);
    EXPECT_EQ(shown, 1);
    codes = {"zorb"};  // the default master code, any case
    Welcome().CM_SetupClick(false);
    EXPECT_EQ(shown, 2);
    SetMasterCode("Open5");
    const std::string stored = LIni->ReadString("Options", "MasterCode", "");
    EXPECT_TRUE(IsSealedSecret(stored)) << stored;
    EXPECT_EQ(stored.find("OPEN5"), std::string::npos);
    codes = {"zorb"};
    Welcome().CM_SetupClick(true);
    EXPECT_EQ(shown, 2);
    codes = {"open5"};
    Welcome().CM_SetupClick(true);
    EXPECT_EQ(shown, 3);
}

// The clerk prompt on the real keyboard: a master code of any length opens Setup as typed,
// while a clerk's long text is still cut to its code.
TEST_F(StartMenu, AMasterCodeTypedOnTheKeyboardIsNeverCut) {
    InstallKeyboardHandlers(Hub(), *terminal->KeyBoard);  // the program's prompt, not the fixture's
    int shown = 0;
    Welcome().Links.MakeSetup = [&](QWidget*) { return std::make_unique<TSetupDouble>(&shown); };
    TfKeyBoard& kb = *terminal->KeyBoard;
    // Digits are pressed on the keypad; other text comes as a physical keyboard or a card
    // reader puts it into the field.
    auto type = [&](const QString& text) {
        uitest::WhenShown(&kb, [&kb, text] {
            bool digits = true;
            for (QChar c : text) digits = digits && c.isDigit();
            if (digits) {
                for (QChar c : text) kb.key(("btn" + QString(c)).toLatin1().constData())->click();
            } else {
                kb.activeEdit()->setText(text);
            }
            kb.key("btnAccept")->click();
        });
    };
    struct TCase {
        const char* master;  // "" keeps the default
        const char* typed;
        int opens;
    };
    const TCase cases[] = {
        {"", "zorb", 1},
        {"Supervisor1", "SUPERVISOR1", 1},   // eleven characters
        {"246813", "246813", 1},             // six digits on the keypad
        {"246813", "1246813", 0},            // a longer text is a card's: cut to "24681"
        {"246813", "x1    y", 1},            // a swiped text: the manager code 1 cut from it
    };
    for (const auto& c : cases) {
        if (*c.master) SetMasterCode(c.master);
        const int before = shown;
        type(QString::fromLatin1(c.typed));
        Welcome().CM_SetupClick(false);
        EXPECT_EQ(shown - before, c.opens) << c.master << " " << c.typed;
    }
}

// The memory keys are the store's settings: what one terminal stores every terminal shows.
TEST_F(StartMenu, MemoryKeysAreStoreSettings) {
    TfKeyBoard& kb = *terminal->KeyBoard;
    uitest::WhenShown(&kb, [&kb] {
        kb.activeEdit()->setText("Latte");
        kb.key("btnPgm")->click();
        kb.key("btnMem3")->click();
        kb.key("btnOK")->click();
    });
    kb.EnterText("", 0, "Name", false);
    EXPECT_EQ(Ini->ReadString("Keyboard", "Memory3", ""), "Latte");
    EXPECT_EQ(LIni->ReadString("Keyboard", "Memory3", "unset"), "unset");
    TIni other;  // another terminal on the same store
    other.SetFileName(JoinPath(data, "Tovrin.INI"));
    EXPECT_EQ(other.ReadString("Keyboard", "Memory3", ""), "Latte");
}

TEST_F(StartMenu, QuitHoldsTheServerLinksTimerDuringItsQuestion) {
    ASSERT_NE(fChat, nullptr);
    std::vector<bool> during;
    Hub().OnMessageYesNo = [&](const std::string&, const std::string&) {
        during.push_back(fChat->FormTimer.isActive());
        return false;
    };
    for (bool running : {true, false}) {
        if (running) fChat->FormTimer.start(60000);
        else fChat->FormTimer.stop();
        Welcome().CM_CloseClick();
        EXPECT_EQ(fChat->FormTimer.isActive(), running);  // given back as it was
        EXPECT_TRUE(Welcome().isVisible());
    }
    EXPECT_EQ(during, (std::vector<bool>{false, false}));
    fChat->FormTimer.stop();
}

// The seven buttons in the start menu's look at 1024 x 768, without a focus mark.
TEST_F(StartMenu, TheButtonsWearTheStartMenuLook) {
    // Drawn off the screen at a terminal's 1024 x 768 (the test screen is smaller, and a
    // shown form is fitted to it).
    Welcome().hide();
    Welcome().resize(1024, 768);
    Welcome().CM_Main->setFocus();
    for (TGradBtn* b : {Welcome().CM_Main, Welcome().CM_Reports, Welcome().CM_utilities, Welcome().btnHelp,
                        Welcome().CM_Supplies, Welcome().CM_Setup, Welcome().CM_Close}) {
        EXPECT_EQ(b->BeginColor(), QColor(Qt::black));
        EXPECT_EQ(b->EndColor(), QColor(0x96, 0x96, 0x96));
        EXPECT_EQ(b->GradientStyle(), gsHorizontal);
        EXPECT_TRUE(b->FancyFrame());
        EXPECT_EQ(b->BtnFrameSize(), 5);
        EXPECT_EQ(b->TextStyle(), tsInset);
        EXPECT_EQ(b->FontColor(), QColor(0xFF, 0xB1, 0x0B));
        EXPECT_TRUE(b->font().bold());
        EXPECT_FALSE(b->ShowFocus());
    }
    // Across the face: the reversed frame is light at the left edge, the face black inside it
    // and light again at its right.
    const QImage face = Welcome().CM_Main->grab().toImage();
    const int mid = face.height() / 2;
    EXPECT_GT(qGray(face.pixel(1, mid)), 120);
    EXPECT_LT(qGray(face.pixel(7, mid)), 30);
    EXPECT_GT(qGray(face.pixel(face.width() - 7, mid)), 120);
    // No focus bar beside the frame of the focused button.
    EXPECT_LT(qGray(face.pixel(9, mid)), 30);
    const QImage screen = Welcome().grab().toImage();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(postest::GalleryDir())));
    EXPECT_TRUE(screen.save(QString::fromStdString(postest::GalleryDir() + "/start-menu.png")));
}

// A reindex keeps the progress display up with what the store server reports.
TEST_F(StartMenu, AReindexShowsItsProgress) {
    std::vector<std::string> shown;  // text, and whether the display was up
    auto splash = Hub().OnSplashMessage;
    Hub().OnSplashMessage = [&, splash](const std::string& text) {
        splash(text);
        shown.push_back(text + (terminal->Splash->isVisible() ? " (shown)" : " (hidden)"));
    };
    codes = {"1"};
    Welcome().ReindexDataClick();
    Hub().OnSplashMessage = splash;
    EXPECT_EQ(shown, (std::vector<std::string>{" (shown)", "Please wait while the database is being reindex (shown)",
                                               "Reindexing PLU__100.DBF (shown)", "Reindexing POSHEAD.DBF (shown)",
                                               "Reindexing POSLINE.DBF (shown)"}));
    EXPECT_FALSE(terminal->Splash->isVisible());
    EXPECT_TRUE(Said("POS: Reindex successful!"));
}

TEST_F(StartMenu, FingerprintModeAsksOnTheKeyboardWhenNoFingerMatched) {
    int shown = 0;
    Welcome().Links.MakeSetup = [&](QWidget*) { return std::make_unique<TSetupDouble>(&shown); };
    Ini->WriteIntSetting(148, 2);
    std::vector<std::string> values;
    Hub().OnKeyBoardClerkNumber = [&](const std::string& value, bool, const std::string&) {
        values.push_back(value);
        return values.size() == 1 ? std::string() : std::string("1");
    };
    Welcome().CM_SetupClick(true);
    EXPECT_EQ(values, (std::vector<std::string>{"", "/nofp"}));
    EXPECT_EQ(shown, 1);
}

TEST_F(StartMenu, AWrongCodeAtTheIngenicoControlPanelShowsTheClerkError) {
    LIni->WriteIntSetting(58, 1);
    Welcome().PrepareUtilityList();
    EXPECT_TRUE(Welcome().Item("miIngenicoControlPanel")->isVisible());
    codes = {"999"};
    Welcome().Item("miIngenicoControlPanel")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Error: ", 0), 0u) << messages[0];
    messages.clear();
    codes = {"2"};  // staff: neither right 22 nor manager
    Welcome().Item("miIngenicoControlPanel")->trigger();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Access denied. Please contact your manager"});
    messages.clear();
    codes = {"1"};  // the manager reaches the terminal's control panel, but no PC-EFTPOS client runs here
    Welcome().Item("miIngenicoControlPanel")->trigger();
    EXPECT_TRUE(Said("Eftpos not accessible")) << (messages.empty() ? "" : messages.back());
}

TEST_F(StartMenu, DataChangingUtilitiesNeedAManager) {
    codes = {"2"};
    Welcome().ReindexDataClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Access denied. Please contact your manager"});
    EXPECT_EQ(postest::ReadFile(peer->LogFile()).find("REINDEX"), std::string::npos);
    messages.clear();
    codes = {"1"};
    Welcome().ReindexDataClick();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "POS: Reindex successful!");
    EXPECT_NE(postest::ReadFile(peer->LogFile()).find("REINDEX"), std::string::npos);
    messages.clear();
    codes = {"2"};
    Welcome().Item("miUnlockTables")->trigger();
    EXPECT_EQ(messages, std::vector<std::string>{"Sorry: Access denied. Please contact your manager"});
}

// The program lives until its own Quit: the clerk prompt closing while the start menu is
// hidden behind the sales screen (no window of the program left on screen) does not end
// the message loop; Quit does, with the program's exit code.
TEST_F(StartMenu, OnlyQuitEndsTheMessageLoop) {
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    TfKeyBoard& kb = *terminal->KeyBoard;
    bool aliveAfterPrompt = false;
    std::string entered;
    QTimer::singleShot(0, &Welcome(), [&] {
        Welcome().hide();
        uitest::WhenShown(&kb, [&] {
            kb.key("btn2")->click();
            kb.key("btnAccept")->click();
        });
        entered = kb.EnterClerkNumber("", true, "Enter Clerk ID");
        // Queued behind anything the closing prompt set off, a quit among it.
        QTimer::singleShot(0, &Welcome(), [&] {
            aliveAfterPrompt = true;
            Welcome().show();
            yesNoAnswer = true;
            Welcome().CM_CloseClick();
        });
    });
    QTimer guard;  // a loop nobody ends fails here instead of hanging
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);
    const int rc = QApplication::exec();
    EXPECT_EQ(entered, "2");
    EXPECT_TRUE(aliveAfterPrompt);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_EQ(ProgramExitCode(), 0);
    EXPECT_FALSE(Welcome().isVisible());
}

TEST_F(StartMenu, QuitAsksFirstAndEscapeIsQuit) {
    yesNoAnswer = false;
    Welcome().CM_CloseClick();
    EXPECT_EQ(messages, std::vector<std::string>{"Just Checking . . .: Are you sure you want to exit Tovrin?"});
    EXPECT_TRUE(Welcome().isVisible());
    yesNoAnswer = true;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&Welcome(), &esc);
    EXPECT_FALSE(Welcome().isVisible());
}

TEST_F(StartMenu, TheSplashServesAsTheNestedProgressDisplay) {
    TfSplash& s = *terminal->Splash;
    s.SetProgress(10);
    Hub().SplashMessage("+\xA6Title only");
    EXPECT_EQ(s.TitleText(), "Title only");
    EXPECT_EQ(s.Progress(), 10);
    Hub().SplashMessage("Title only");
    EXPECT_EQ(s.Progress(), 12);
    Hub().SplashProgress();
    EXPECT_EQ(s.Progress(), 14);
    Hub().ShowProgress("one");
    Hub().ShowProgress("two");
    EXPECT_TRUE(s.isVisible());
    Hub().SetProgress(55);
    EXPECT_EQ(s.Progress(), 55);
    Hub().HideProgress();
    EXPECT_TRUE(s.isVisible());
    Hub().HideProgress();
    EXPECT_FALSE(s.isVisible());
}

TEST_F(StartMenu, TheWiringReachesTheStoreServerAndTheStore) {
    // Numbers from the store server through the data module.
    const std::string trans = SaleHooks.NextTransNo();
    EXPECT_EQ(trans.size(), 9u);
    EXPECT_NE(Trimmed(trans), "");
    EXPECT_NE(CalcLinks.NextTransNo(false), trans);
    EXPECT_NE(Hub().OnGetPizzaNo(), "");
    // The store facade, the set-up rows and the clerk see the open store.
    EXPECT_EQ(SetupLinks.StoreNumber(), "100");
    EXPECT_EQ(SaleHooks.StoreNumber(), "100");
    EXPECT_TRUE(Clerk->IsManager("1"));
    EXPECT_FALSE(Clerk->IsManager("2"));
    EXPECT_TRUE(Hub().Links.GetClerkName && Hub().Links.LoadSurcharge);
    EXPECT_EQ(Hub().GetPosServer(), &terminal->Chat->PosChat());
    EXPECT_EQ(Hub().GetPosShopper(), &terminal->Chat->PosShopO());
}

TEST_F(StartMenu, BrandingReplacesTheNamesAndThePicture) {
    const std::string logo = dir.file("logo.png");
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(logo)));
    Config().Reseller.LogoBmp = logo;
    Config().Reseller.SwName = "Acme Tills";
    Config().Reseller.SwDesc = "   ";  // blank: the text stays
    Welcome().ApplyBranding();
    EXPECT_EQ(Welcome().LOrvane->text(), "Acme Tills");
    EXPECT_EQ(Welcome().LRetail->text(), "Retail Management Software");
    EXPECT_FALSE(Welcome().CenterImage->isVisible());
    EXPECT_FALSE(Welcome().BGImage->pixmap().isNull());
}

TEST_F(StartMenu, TheSplashSitsFourSeventhsDownTheScreen) {
    TfSplash& s = *terminal->Splash;
    s.show();
    const QRect screen = s.screen()->geometry();
    EXPECT_EQ(s.y(), screen.top() + screen.height() * 4 / 7);
    EXPECT_EQ(s.x(), screen.left() + (screen.width() - 533) / 2);
    EXPECT_EQ(s.size(), QSize(533, 132));
    s.hide();
}

TEST_F(StartMenu, BeepsFollowTheStoreSettingAndNeverRaise) {
    int plays = 0;
    Welcome().WavBeep.OnPlay = [&] { ++plays; };
    Welcome().WavBad.OnPlay = [&] { ++plays; };
    Hub().GoodBeep();
    EXPECT_EQ(plays, 0);  // Options:Beep is off by default
    Ini->WriteBool("Options", "Beep", true);
    Ini->Reload();
    Hub().GoodBeep();
    Hub().BadBeep();
    EXPECT_EQ(plays, 2);
    TddgWaveFile empty;
    EXPECT_THROW(empty.Play(), EWaveError);
    Welcome().WavBeep = TddgWaveFile("broken.wav", "not a wave");
    EXPECT_NO_THROW(Welcome().PlayBeep(false));
}

} // namespace
