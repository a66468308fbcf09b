/*
 * Shows the start menu window and runs its commands: the sales screen, the report and utility
 * lists, setup, backup, purge and program end. The constructor publishes the form's own PosGlobals
 * as the process-wide state when there is none yet and fills its callbacks, so messages, beeps and
 * progress raised elsewhere arrive here. Commands reach other forms through the factories and
 * callbacks in Links, which are looked up when a command runs, so they can be filled after
 * construction. The report list is rebuilt from the clerk's rights and the tReports rows before it
 * is shown, and the end-of-day command then reads the outputs stored on that occasion.
 */
#include "ui/shell/Welcome.h"

#include "ui/services/FailureText.h"
#include "ui/shell/Chat.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <filesystem>

#include "bpl/accounts/ZelAccountServices.h"
#include "bpl/print/ZelPrintServices.h"
#include "ui/print/PrintPreview.h"
#include "bpl/reports/ZelReportServices.h"
#include "bpl/clerks/ZelClerk.h"
#include "bpl/sale/ZelSalesScreenServices.h"
#include "bpl/settings/zelCards.h"
#include "bpl/setup/ZelSetupServices.h"
#include "bpl/settings/CliConfig.h"
#include "bpl/shell/ZelAppLock.h"
#include "bpl/shell/ZelBackup.h"
#include "bpl/data/ZelData.h"
#include "bpl/data/ZelFieldCheck.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelSettingDefs.h"
#include "bpl/shell/ZelStartup.h"
#include "bpl/settings/ZelStore.h"
#include "bpl/tender/ZelTenderServices.h"
#include "common/Clock.h"
#include "common/FileNames.h"
#include "common/MiscFuncs.h"
#include "common/SecretBox.h"
#include "dbf/DbfTable.h"
#include "ui/controls/GradBtn.h"
#include "ui/controls/WinColors.h"
#include "ui/controls/MsgBoxEvents.h"
#include "ui/controls/MyMsgBox.h"
#include "ui/services/AnsiText.h"
#include "ui/services/ScreenHelpers.h"
#include "ui/shell/BigMenu.h"
#include "ui/shell/Prompts.h"
#include "ui/shell/Splash.h"

namespace fs = std::filesystem;

// Points to the first form constructed while it was null; that form's destructor clears it again.
TfWelcome* fWelcome = nullptr;

namespace {
// Set together by EndProgram and cleared together by ResetApplicationTerminated, so the code
// belongs to the latest request to end.
bool gTerminated = false;
int gExitCode = 0;
}
bool ApplicationTerminated() { return gTerminated; }
void ResetApplicationTerminated() {
    gTerminated = false;
    gExitCode = 0;
}

// Qt by default leaves the event loop when the last window closes. With that off, closing a window
// no longer ends the program by itself, and an explicit exit such as EndProgram is needed.
void InstallShutdownRule() { QGuiApplication::setQuitOnLastWindowClosed(false); }

void EndProgram(int Code) {
    // Flag and code are stored before exit(), because exit() only stops event loops that are
    // running. Code that has not entered the loop yet can still ask ApplicationTerminated and
    // ProgramExitCode.
    gTerminated = true;
    gExitCode = Code;
    QCoreApplication::exit(Code);
}

int ProgramExitCode() { return gExitCode; }
// Output code of each period report, indexed by the report's tag minus one. PrepareReportList
// fills it from tReports and CM_EndOfDayClick reads it; an empty entry makes that command ask for
// the output.
std::array<std::string, 6> ReportPrinters;

namespace {

// The size that the coordinates in LayoutButtons are written for; the real window is scaled
// against it.
constexpr int kDesignWidth = 792;
constexpr int kDesignHeight = 566;

// Strips spaces, tabs and line ends at both ends only: "  a b\r\n" gives "a b", and a string of
// nothing but such characters gives "".
std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Only ASCII a to z change; accented bytes of an ANSI code page stay as they are, whatever the
// locale.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool DevMode() {
    // The terminal's own setting decides once LIni exists; before that the answer comes from
    // IsDevMode().
    if (LIni) return LIni->ReadBoolSetting(sidDevMode);
    return IsDevMode();
}

// Without an open Ini these two answer 0 and false, so a command may ask for a store setting
// without testing Ini first.
int StoreSettingInt(TSettingId id) { return Ini ? Ini->ReadIntSetting(id) : 0; }
bool StoreSettingBool(TSettingId id) { return Ini ? Ini->ReadBoolSetting(id) : false; }

} // namespace

// Rights has one character per report item, counted from 1, and '1' grants it. With "101" position
// 2 is refused, while position 4 lies past the end and is granted; an empty string therefore
// grants every position from 1 up.
bool ReportRightGranted(const std::string& Rights, int Position) {
    if (Position < 1) return false;
    if (static_cast<size_t>(Position) > Rights.size()) return true;
    return Rights[static_cast<size_t>(Position) - 1] == '1';
}

// Only the first character counts. P, S and N come back in upper case; C and D keep the case they
// were stored in and set Crystal. Zero stands for no usable choice, which makes CM_EndOfDayClick
// ask the operator.
char ReportOutput(const std::string& Stored, bool& Crystal) {
    Crystal = false;
    if (Stored.empty()) return 0;
    const char c = Stored[0];
    switch (c) {
    case 'p': case 'P': return 'P';
    case 's': case 'S': return 'S';
    case 'n': case 'N': return 'N';
    case 'c': case 'C': case 'd': case 'D':
        Crystal = true;
        return c;
    default: return 0;
    }
}

bool IsMasterCode(const std::string& Code) {
    std::string stored = LIni ? LIni->ReadString("Options", "MasterCode", "") : std::string();
    std::string master = "ZORB";
    if (!stored.empty()) {
        try {
            master = OpenSecret(stored);
        } catch (const ESecretBox&) {
            return false;  // sealed on another terminal: no master code here
        }
    }
    const std::string typed = Upper(Trimmed(Code));
    // An empty entry never matches. The test also keeps want.size() above zero, which the
    // remainder in the loop below divides by.
    if (typed.empty() || master.empty()) return false;
    // Compared in full whatever matches first, like a clerk code.
    const std::string want = Upper(master);
    // Unequal lengths set a bit before the loop, so they can no longer compare equal. The wrapped
    // index only keeps the read inside the shorter string: with 6 characters typed against 4, the
    // fifth is compared with the first, and the result is false either way.
    unsigned diff = typed.size() == want.size() ? 0u : 1u;
    for (size_t i = 0; i < typed.size(); ++i) diff |= static_cast<unsigned char>(typed[i] ^ want[i % want.size()]);
    return diff == 0;
}

void SetMasterCode(const std::string& Code) {
    // Trimmed and put in upper case before sealing, the same treatment IsMasterCode gives the
    // typed code, so case and outer blanks do not matter later. Without LIni nothing is stored.
    if (LIni) LIni->WriteString("Options", "MasterCode", SealSecret(Upper(Trimmed(Code))));
}

// ------------------------------------------------------------------ form

TfWelcome::TfWelcome(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("fWelcome");
    setWindowTitle(QStringLiteral("Welcome"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);

    BGImage = new QLabel(this);
    BGImage->setObjectName("BGImage");
    BGImage->setScaledContents(true);
    CenterImage = new QLabel(this);
    CenterImage->setObjectName("CenterImage");
    CenterImage->setAlignment(Qt::AlignCenter);
    auto label = [this](const char* name, const QString& text, int size, bool bold) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        QFont f = l->font();
        f.setPointSize(size);
        f.setBold(bold);
        l->setFont(f);
        l->setAlignment(Qt::AlignHCenter);
        return l;
    };
    LOrvane = label("LOrvane", QStringLiteral("Orvane"), 40, true);
    LRetail = label("LRetail", QStringLiteral("Retail Management Software"), 16, false);
    ID_Version = label("ID_Version", AnsiToQ("Client Software Version " + GetAppVersion(true)), 9, false);
    lZOZ = label("lZOZ", QStringLiteral("ZOZ Version 12"), 9, false);

    auto button = [this](const char* name, const QString& caption, std::function<void()> click) {
        // The start menu's look: black to grey across, a fancy frame, inset orange text.
        auto* b = new TGradBtn(this);
        b->setObjectName(name);
        b->SetCaption(caption);
        // A starting size only: LayoutButtons sets the geometry and the font size again whenever
        // the window is shown or resized.
        b->resize(300, 55);
        b->SetBeginColor(Qt::black);
        b->SetEndColor(WinColor(0x969696));
        b->SetGradientStyle(gsHorizontal);
        b->SetFancyFrame(true);
        b->SetBtnFrameSize(5);
        b->SetTextStyle(tsInset);
        b->SetTxtHiliteClr(Qt::black);
        b->SetTxtShadowClr(Qt::white);
        b->SetBtnHiliteClr(Qt::white);
        b->SetBtnShadowClr(Qt::black);
        b->SetDisabledColor(Qt::gray);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(23);
        f.setBold(true);
        f.setStretch(QFont::SemiCondensed);  // the narrow face a stand-in family offers
        b->setFont(f);
        b->SetFontColor(WinColor(0x0BB1FF));
        b->SetShowFocus(false);
        b->OnClick = std::move(click);
        return b;
    };
    CM_Main = button("CM_Main", QStringLiteral("Sales Screen"), [this] { CM_MainClick(); });
    CM_Reports = button("CM_Reports", QStringLiteral("&Reports"), [this] { CM_ReportsClick(); });
    CM_utilities = button("CM_utilities", QStringLiteral("&Utilities"), [this] { CM_UtilitiesClick(); });
    btnHelp = button("btnHelp", QStringLiteral("&Help"), [this] { btnHelpClick(); });
    CM_Supplies = button("CM_Supplies", QStringLiteral("Order &Printer Rolls"), [this] { CM_SuppliesClick(); });
    // The argument only asks for the key sound; the checks in CM_SetupClick are the same with and
    // without it.
    CM_Setup = button("CM_Setup", QStringLiteral("Setup / &Options"), [this] { CM_SetupClick(true); });
    CM_Close = button("CM_Close", QStringLiteral("Quit"), [this] { CM_CloseClick(); });

    ProgressPanel = new QWidget(this);
    ProgressPanel->setObjectName("ProgressPanel");
    auto* pl = new QVBoxLayout(ProgressPanel);
    ProgressLabel = new QLabel(ProgressPanel);
    ProgressGauge = new QProgressBar(ProgressPanel);
    pl->addWidget(ProgressLabel);
    pl->addWidget(ProgressGauge);
    ProgressPanel->hide();

    // FormCreate: the global state becomes the process-wide one and reports progress here.
    if (!::PosGlobals) ::PosGlobals = &PosGlobals;
    if (!fWelcome) fWelcome = this;
    // These three drive the splash, which may be null at any time. The panel made above is
    // separate and is shown through ShowProgressPanel.
    PosGlobals.OnProgress = [this](int v) { ProgressPosition(v); };
    PosGlobals.OnShowProgress = [this] { ProgressShow(); };
    PosGlobals.OnHideProgress = [this] { ProgressHide(); };
    AssignEvents();
    BigMenu = new TfBigMenu(this);
    BigMenu->PlayBeep = [this](bool bad) { PlayBeep(bad); };
    BuildLists();

    // The built-in sounds go in first, so there is something to play when no replacement file is
    // found. LoadFromFile throws before it touches the bytes when a file will not open, so the
    // built-in sound then stays.
    WavBeep = TddgWaveFile("Qclick.wav", BuiltInClickWave());
    WavBad = TddgWaveFile("Chord.wav", BuiltInChordWave());
    std::error_code ec;
    try {
        // Relative names, so the replacement sounds are looked for in the process's current
        // directory.
        if (fs::is_regular_file("BEEPGOOD.WAV", ec)) WavBeep.LoadFromFile("BEEPGOOD.WAV");
        if (fs::is_regular_file("BEEPBAD.WAV", ec)) WavBad.LoadFromFile("BEEPBAD.WAV");
    } catch (const std::exception& e) {
        GlobalsBugTrack(std::string("TfWelcome: ") + e.what());
    }
    resize(kDesignWidth, kDesignHeight);
}

TfWelcome::~TfWelcome() {
    // The callbacks in PosGlobals capture this form, so the process-wide pointer is taken away
    // with it. The comparison leaves the pointer alone when it belongs to another form.
    if (::PosGlobals == &PosGlobals) ::PosGlobals = nullptr;
    if (fWelcome == this) fWelcome = nullptr;
}

// Fills the callbacks of the shared state. The lambdas that use Links read it when they are
// called, so a link set after the constructor works without assigning the events again, and a link
// that is not set gives null, an empty string or no action.
void TfWelcome::AssignEvents() {
    TPosGlobals& g = PosGlobals;
    g.OnMessageOk = [](const std::string& t, const std::string& c) { return PosMsgOk(t, c); };
    g.OnMessageESC = [](const std::string& t, const std::string& c) { return PosMsgESC(t, c); };
    g.OnMessageYesNo = [](const std::string& t, const std::string& c) { return PosMsgYesNo(t, c); };
    g.OnMessageCancelYesNo = [](const std::string& t, const std::string& c) { return PosMsgCancelYesNo(t, c); };
    g.OnMessageWait = [](const std::string& t, const std::string& c) { return PosMsgWait(t, c); };
    g.OnMessageHide = [] { PosMsgHide(); };
    g.OnTerminate = [] { EndProgram(0); };
    g.OnBugTrack = [](const std::string& t) { TDM::BugTrack(t); };
    g.OnYieldFor = [](int ms) {
        // Sleeps the calling thread for the whole time and handles messages once afterwards, so
        // the windows do not repaint during a long wait. Zero or a negative time only handles
        // messages.
        if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
        AppLock().ProcessMessages();
    };
    g.OnSplashMessage = [this](const std::string& t) { SplashMessage(t); };
    g.OnSplashProgress = [this] { SplashProgress(); };
    g.OnGetPosMain = [this]() -> TPosMain* { return Links.GetPosMain ? Links.GetPosMain() : nullptr; };
    g.OnGetPosPrinter = [this]() -> TPosPrinter* { return Links.GetPosPrinter ? Links.GetPosPrinter() : nullptr; };
    // The server links answer OnSendQuery, OnTx, OnGetPosServer and OnGetPosShopper once
    // the server-link form exists (TfChat::AttachTo).
    g.OnGetPosServer = [] { return static_cast<TPosChat*>(nullptr); };
    g.OnGetPosShopper = [] { return static_cast<TPosChat*>(nullptr); };
    g.OnGoodBeep = [this] { PlayBeep(false); };
    g.OnBadBeep = [this] { PlayBeep(true); };
    g.OnPrintJob = [this](const std::string& name) {
        if (Links.PrinterPort) Links.PrinterPort->KickPrinter(name);
    };
    g.OnGetPizzaNo = [this] { return Links.GetPizzaNo ? Links.GetPizzaNo() : std::string(); };
    g.OnGetTableFlag = [this] {
        std::string flag;
        if (Links.SelectTable) Links.SelectTable(flag);
        return flag;
    };
    // The keyboard events are assigned with the keyboard (InstallKeyboardHandlers).
}

QAction* TfWelcome::AddItem(QMenu* Menu, const char* Name, const QString& Caption, int Tag,
                            std::function<void()> Run) {
    // The caption "-" makes a separator; any other caption makes a normal entry. Name is what
    // Item() later searches for.
    QAction* a = Caption == QLatin1String("-") ? Menu->addSeparator() : Menu->addAction(Caption);
    a->setObjectName(Name);
    a->setData(Tag);
    if (Run) {
        connect(a, &QAction::triggered, this, [this, Run] {
            // Every list command runs inside this block, since Qt does not support exceptions
            // leaving a slot. EAbort is how a cancelled step reports back, for example the file
            // choice in miBackupClick, so it ends without a message, as EClerk does; other
            // standard exceptions are shown to the operator.
            try {
                Run();
            } catch (const EAbort&) {
            } catch (const EClerk&) {
            } catch (const std::exception& e) {
                Tell(FailureText(e, "That", "done"), "Error");
            }
        });
    } else if (!a->isSeparator()) {
        a->setEnabled(false);  // nothing to run
    }
    return a;
}

// Searches both lists by object name, so it needs BuildLists to have run. An unknown name gives
// null, which showEvent tests for; PrepareUtilityList uses the result directly, so its names must
// stay equal to those in BuildLists.
QAction* TfWelcome::Item(const QString& Name) const {
    for (QMenu* m : {UtilityPopup, ReportPopup})
        for (QAction* a : m->actions())
            if (a->objectName() == Name) return a;
    return nullptr;
}

void TfWelcome::BuildLists() {
    UtilityPopup = new QMenu(this);
    UtilityPopup->setObjectName("UtilityPopup");
    QMenu* u = UtilityPopup;
    // This entry and others with a null command are created hidden; AddItem also disables them, so
    // showing one would still not make it selectable.
    AddItem(u, "Utility11", "Edit Special Prices", 0, nullptr)->setVisible(false);
    AddItem(u, "Utility21", "Edit Cheques List", 0, nullptr)->setVisible(false);
    AddItem(u, "miUnlockTables", "Unlock Tables", 0, [this] {
        if (!ManagerIdentified("Unlock Tables")) return;
        if (Links.Suspend) Links.Suspend->UnlockTables(false);
        else Tell("Unlock Tables is not available in this version.");
    });
    AddItem(u, "N2", "-", 0, nullptr);
    AddItem(u, "CM_UpdateStockPLUs", "Update Stock/PLUs", 0, [this] { UpdateStockPLUsClick(); });
    AddItem(u, "UpdateStockPLUsfromPath1", "Update Stock/PLUs from Path", 0, [this] { UpdateStockPLUsFromPathClick(); });
    // Builds the command for one page of the export form. The tag is copied into the returned
    // lambda, because exportPage's own parameter is gone when the entry is picked.
    auto exportPage = [this](int tag) {
        return [this, tag] {
            WithForm<TfExport>(Links.MakeExport, "Export", [tag](TfExport& f) { f.ShowPage(tag); });
        };
    };
    AddItem(u, "miUpdateScales", "Update Scale with the Prices", 3, exportPage(3));
    AddItem(u, "Create1", "Export PLUs to Excel", 0,
            [this] { WithForm<TfExport>(Links.MakeExport, "Export PLUs to Excel", [](TfExport& f) { f.ShowPluExport(); }); });
    AddItem(u, "ImportPLUsfromExcel1", "Import PLUs from Excel", 0, [this] {
        if (!ManagerIdentified("Import PLUs from Excel")) return;
        if (Links.ImportPLUs) Links.ImportPLUs();
        else Tell("Import PLUs from Excel is not available in this version.");
    });
    AddItem(u, "N3", "-", 0, nullptr);
    AddItem(u, "SendZReporttoInternet1", "Send Z Report to Internet", 0, exportPage(0));
    AddItem(u, "Resendadaysdata1", "Resend a Days Data", 5, exportPage(5));
    AddItem(u, "miOnlineMenu", "Online Menu Update ", 1, exportPage(1));
    AddItem(u, "miExporttoExcel", "Export Sales History to Excel", 4, exportPage(4));
    AddItem(u, "N5", "-", 0, nullptr);
    AddItem(u, "DeleteCompletedLaybys1", "Delete Completed Layby's", 0, nullptr)->setVisible(false);
    AddItem(u, "miDeleteOld", "Delete Old Data...", 0, [this] { miDeleteOldClick(); });
    AddItem(u, "miBackup", "Backup Data...", 0, [this] { miBackupClick(); });
    AddItem(u, "ReindexData1", "Reindex Data", 0, [this] { ReindexDataClick(); });
    // after "Later" on the screen the start showed (each decision asks for a manager)
    AddItem(u, "miStoppedPostings", "Stopped Postings...", 0, [this] {
        if (Links.ShowStoppedPostings) Links.ShowStoppedPostings();
        else Tell("Stopped Postings is not available in this version.");
    });
    AddItem(u, "N1", "-", 0, nullptr);
    AddItem(u, "CM_BugTrackOn", "Enable Bug Tracker", 0, [this] {
        PosGlobals.ShowExceptions = true;
        Tell("The Bug Tracker is now enabled.", "Info");
    });
    AddItem(u, "CM_BugTrackOff", "Disable Bug Tracker", 0, [this] {
        PosGlobals.ShowExceptions = false;
        Tell("The Bug Tracker is now disabled.", "Info");
    });
    AddItem(u, "N6", "-", 0, nullptr);
    // Without an fEftPos object the entry does nothing and shows no message.
    AddItem(u, "miBankLogon", "Bank Logon", 0, [] {
        if (fEftPos) fEftPos->BankCommand(1);
    });
    AddItem(u, "miIngenicoControlPanel", "Ingenico Control Panel", 0, [this] {
        const std::string code = AskClerkCode();
        try {
            // Signs on the shared Clerk, unlike ManagerIdentified, which checks with an object of
            // its own; the clerk entered here stays the current one after the command.
            Clerk->SignOn(code);
        } catch (const EClerk& e) {
            Tell(FailureText(e, "The clerk", "signed on"), "Error");
            return;
        }
        // Either of the two rights is enough to open the panel.
        if (Clerk->HasRight(22) || Clerk->HasRight(15)) {
            if (fEftPos) fEftPos->BankCommand(2);
        } else {
            Tell("Access denied. Please contact your manager", "Sorry");
        }
    });

    ReportPopup = new QMenu(this);
    ReportPopup->setObjectName("ReportPopup");
    // The order of these entries is part of the data. The entry at index i is governed by
    // character i + 1 of the clerk's report rights, and the entries at index 1 to 6 take their
    // captions from the first six tReports rows. Inserting an entry in the middle would shift
    // both.
    QMenu* r = ReportPopup;
    auto period = [this](int tag) { return [this, tag] { CM_EndOfDayClick(tag); }; };
    AddItem(r, "CM_EndOfShift", "End of &Shift Report", 0, [this] { CM_EndOfShiftClick(); });
    // The tag decides which report runs, not the object name: CM_EndOfWeek carries tag 2 and the
    // caption "During Day X". The captions here are the ones shown until PrepareReportList finds
    // rows to replace them.
    AddItem(r, "CM_EndOfDay", "End of Day - Z", 1, period(1));
    AddItem(r, "CM_EndOfWeek", "During Day X", 2, period(2));
    AddItem(r, "CM_EndOfMonth", "END OF WEEK", 3, period(3));
    AddItem(r, "CM_EndOfYear", "END OF MONTH", 4, period(4));
    AddItem(r, "CM_CustomReport", "End of Year", 5, period(5));
    AddItem(r, "DatetoDateReport1", "Da&te to Date Report", 6, period(6));
    AddItem(r, "CM_BestWorst", "Best/Worst Selling Items", 0, [this] {
        WithForm<TfBestWorst>(Links.MakeBestWorst, "Best/Worst Selling Items", [](TfBestWorst& f) { f.ShowBestWorst(); });
    });
    AddItem(r, "CM_PaidOut", "Paid Out Report", 0,
            [this] { WithForm<TfPayoutRep>(Links.MakePayoutRep, "Paid Out Report", [](TfPayoutRep& f) { f.ShowForm(0); }); });
    AddItem(r, "PrintJournal1", "Print Journal", 1, [this] {
        WithForm<TfBestWorst>(Links.MakeBestWorst, "Print Journal", [](TfBestWorst& f) { f.ShowPrintJournal(); });
    });
    // The pointer in what is kept by the lambda until the entry is picked, so callers must pass a
    // string literal or other text that lives as long as the list.
    auto pluReport = [this](int tag, const char* what) {
        return [this, tag, what] {
            WithForm<TfPluReport>(Links.MakePluReport, what, [tag](TfPluReport& f) { f.ShowReport(tag); });
        };
    };
    AddItem(r, "PLUReport1", "PLU List", 0, pluReport(0, "PLU List"));
    AddItem(r, "CM_Layby", "Outstanding Layby Report", 0, [this] {
        WithForm<TfLayby>(Links.MakeLayby, "Outstanding Layby Report", [](TfLayby& f) { f.PrintOutstanding(); });
    });
    AddItem(r, "CM_TimeAttend", "Time and Attendance", 0, [this] {
        if (Links.Print) Links.Print->PrintAttendanceReport();
        else Tell("Time and Attendance is not available in this version.");
    });
    AddItem(r, "CM_ClerkReport", "Clerk Report", 0, [this] {
        if (Links.ShowClerkReport) Links.ShowClerkReport(this, 0);
        else Tell("Clerk Report is not available in this version.");
    });
    AddItem(r, "ReorderReport1", "Reorder Report", 1, pluReport(1, "Reorder Report"));
    AddItem(r, "NewReport1", "Sales by Tender", 2, [this] {
        WithForm<TfBestWorst>(Links.MakeBestWorst, "Sales by Tender", [](TfBestWorst& f) { f.ShowTender(); });
    });
    AddItem(r, "UnusedVouchers1", "Unused Vouchers", 3, [this] {
        WithForm<TfBestWorst>(Links.MakeBestWorst, "Unused Vouchers", [](TfBestWorst& f) { f.PrintUnusedVouchers(); });
    });
    AddItem(r, "CountdownReport1", "Countdown Report", 2, pluReport(2, "Countdown Report"));
    AddItem(r, "R1", "Stock Valuation", 3, pluReport(3, "Stock Valuation"));
}

// Makes a form for a single command. A missing factory is reported to the operator, while a
// factory that returns null ends the command quietly. The form is destroyed as soon as Run
// returns, so Run must not come back before the form is finished with.
template <class T>
void TfWelcome::WithForm(const std::function<std::unique_ptr<T>(QWidget*)>& Make, const char* What,
                         const std::function<void(T&)>& Run) {
    if (!Make) {
        Tell(std::string(What) + " is not available in this version.");
        return;
    }
    std::unique_ptr<T> form = Make(this);  // freed after the one command, also on error
    if (form) Run(*form);
}

void TfWelcome::Tell(const std::string& Text, const std::string& Caption) { PosGlobals.MessageOk(Text, Caption); }

bool TfWelcome::ReloadSettings() {
    // Reads the store's settings again at the start of a command, so a change made since the
    // previous command takes effect. Before a store is open there is nothing to reload.
    if (Ini) Ini->Reload();
    return true;
}

std::string TfWelcome::AskClerkCode() {
    // Without a keyboard handler the answer is the same empty string as for an entry left blank,
    // so callers cannot tell the two apart.
    if (!PosGlobals.OnKeyBoardClerkNumber) return {};
    return Trimmed(PosGlobals.KeyBoardClerkNumber("", true, "Enter Clerk ID"));
}

bool TfWelcome::ManagerIdentified(const std::string& What) {
    // The developer setting alone is not enough: DevModeSkips must also agree to skip this named
    // check.
    if (DevMode() && DevModeSkips("manager check of " + What)) return true;
    const std::string code = AskClerkCode();
    // An empty code ends the command without a message; only a code that was entered and is not a
    // manager's gets the refusal.
    if (code.empty()) return false;
    // A separate object does the check, so the shared Clerk is not the one asked to identify the
    // manager.
    TPosClerk check;
    if (check.IsManager(code)) return true;
    Tell("Access denied. Please contact your manager", "Sorry");
    return false;
}

// ------------------------------------------------------------------ layout and looks

void TfWelcome::LayoutButtons() {
    const int w = width(), h = height();
    // Multiplies before dividing, as integer division first would lose the scale. In a window 1584
    // wide, twice the design width, x 42 becomes 84; at height 1132, y 24 becomes 48.
    auto sx = [w](int v) { return v * w / kDesignWidth; };
    auto sy = [h](int v) { return v * h / kDesignHeight; };
    BGImage->setGeometry(rect());
    CenterImage->setGeometry(rect());
    // The background goes to the bottom and the buttons and labels are raised below, otherwise the
    // two images, which fill the whole window, could cover them.
    BGImage->lower();
    struct TPlace {
        TGradBtn* b;
        int x, y;
    };
    const TPlace places[] = {{CM_Main, 42, 24},   {CM_Reports, 42, 92},   {CM_utilities, 42, 160}, {btnHelp, 42, 228},
                             {CM_Supplies, 510, 24}, {CM_Setup, 510, 92}, {CM_Close, 510, 160}};
    for (const auto& p : places) {
        QFont f = p.b->font();
        // The font follows the height but never drops under 6 points: a window 100 high gives 17 *
        // 100 / 566 = 3, so 6 is used.
        f.setPointSize(std::max(6, sy(17)));
        p.b->setFont(f);
        p.b->setGeometry(sx(p.x), sy(p.y), sx(240), sy(55));
        p.b->raise();
    }
    const struct {
        QLabel* l;
        int top;
    } labels[] = {{LOrvane, 376}, {LRetail, 488}, {ID_Version, 535}, {lZOZ, 550}};
    for (const auto& l : labels) {
        // Only the top of a label is scaled; its height is what its text needs, so a large font is
        // not cut off in a low window.
        const int lh = l.l->sizeHint().height();
        l.l->setGeometry(0, sy(l.top), w, lh);
        l.l->raise();
    }
    // The panel takes a strip of 60 pixels along the bottom, not scaled with the window. It is
    // placed only while visible, which is why ShowProgressPanel changes the visibility before
    // calling this method.
    if (ProgressPanel->isVisible()) ProgressPanel->setGeometry(0, h - 60, w, 60);
}

void TfWelcome::ApplyBranding() {
    const auto& r = Config().Reseller;
    std::error_code ec;
    // A logo is used only when the configured file exists. It fills the background, so the centre
    // image is hidden; otherwise both images stay as they were.
    if (!r.LogoBmp.empty() && fs::is_regular_file(ResolveTerminalPath(r.LogoBmp), ec)) {
        BGImage->setPixmap(QPixmap(AnsiToQ(ResolveTerminalPath(r.LogoBmp))));
        CenterImage->hide();
    }
    // A name or description of blanks only counts as not configured and leaves the built-in text.
    if (!Trimmed(r.SwName).empty()) LOrvane->setText(AnsiToQ(r.SwName));
    if (!Trimmed(r.SwDesc).empty()) LRetail->setText(AnsiToQ(r.SwDesc));
}

void TfWelcome::PlayBeep(bool Bad) {
    try {
        // Silent until a store and its settings exist, and after that only when the Beep setting
        // is on.
        if (!Store || !Ini || !Ini->Beep.GetValue()) return;
        (Bad ? WavBad : WavBeep).Play();
    } catch (...) {
        // a sound never stops the program
    }
}

void TfWelcome::ShowProgressPanel(bool Visible) {
    ProgressPanel->setVisible(Visible);
    LayoutButtons();
}

void TfWelcome::showEvent(QShowEvent* e) {
    // Built at each show and not in the constructor, so the title follows the terminal number and
    // data path known at that moment.
    setWindowTitle(AnsiToQ("Welcome to Orvane POS Ver. " + GetAppVersion(false) + " - Term No. " + PosGlobals.TerminalID +
                           " - Data Path " + PosGlobals.DataPath()));
    LayoutButtons();
    raise();
    activateWindow();
    // Setting 72 holds the store's own word for a layby; without settings the built-in word is
    // used. A tReports row never replaces this entry, as it lies after the six that take their
    // captions from there.
    const std::string naming = Ini ? Ini->ReadStringSetting(72) : std::string("Layby");
    if (QAction* a = Item("CM_Layby")) a->setText(AnsiToQ("Outstanding " + naming + " Report"));
    QWidget::showEvent(e);
}

void TfWelcome::resizeEvent(QResizeEvent* e) {
    LayoutButtons();
    QWidget::resizeEvent(e);
}

void TfWelcome::keyPressEvent(QKeyEvent* e) {
    // Escape takes the same way as the Quit button, including its question.
    if (e->key() == Qt::Key_Escape) {
        CM_CloseClick();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TfWelcome::closeEvent(QCloseEvent* e) {
    setWindowState(Qt::WindowNoState);
    QWidget::closeEvent(e);
}

void TfWelcome::moveEvent(QMoveEvent* e) {
    // setGeometry below can raise another move event before it returns; FFitting stops that one
    // from fitting the form again and recursing.
    if (!FFitting && screen()) {
        const QRect g = screen()->geometry();
        TFormRect place;
        if (Config().Debug.FitForm(this, isVisible(), g.width(), g.height(), place)) {
            FFitting = true;
            // FitForm works with the screen's size only, so its result counts from the screen's
            // corner. Adding the corner keeps the form on its own monitor when that one does not
            // start at 0,0.
            setGeometry(g.left() + place.Left, g.top() + place.Top, place.Width, place.Height);
            FFitting = false;
        }
    }
    QWidget::moveEvent(e);
}

// ------------------------------------------------------------------ progress and splash

void TfWelcome::ProgressPosition(int Value) {
    if (Splash) Splash->SetProgress(Value);
}

void TfWelcome::ProgressShow() {
    if (!Splash) return;
    // Shows may be nested, and Tag counts those made while the splash is already visible. From Tag
    // 0, two shows give Tag 1; the first hide takes it back to 0 and the second really hides the
    // splash.
    if (Splash->isVisible()) ++Splash->Tag;
    else Splash->show();
}

void TfWelcome::ProgressHide() {
    if (!Splash) return;
    if (Splash->Tag < 1) Splash->hide();
    else --Splash->Tag;
}

void TfWelcome::SplashMessage(const std::string& Text) {
    if (Splash) {
        // Text starting with "+\xA6" replaces the title without moving the progress bar:
        // "+\xA6Processing a.dbf" shows "Processing a.dbf". The backup uses this, since it sets
        // its percentage itself and a step per file would disturb it.
        if (Text.compare(0, 2, "+\xA6") == 0) {
            Splash->SetTitle(Text.substr(2));
        } else {
            Splash->Step(1);
            Splash->SetTitle(Text);
        }
    }
    // Runs with or without a splash, so windows can repaint during long work that only reports
    // messages.
    AppLock().ProcessMessages();
}

void TfWelcome::SplashProgress() {
    if (Splash) Splash->Step(1);
}

// ------------------------------------------------------------------ commands

void TfWelcome::CM_MainClick() {
    PlayBeep(false);
    ReloadSettings();
    const std::string& id = PosGlobals.TerminalID;
    char* end = nullptr;
    const long number = std::strtol(id.c_str(), &end, 10);
    // The whole text must be a number other than zero: "12" passes, while "", "0" and "3a" are
    // refused, the last because parsing stops at the letter.
    if (id.empty() || !end || *end != '\0' || number == 0) {
        Tell("Terminal number needs to be something other than 0 for it to be considered operative.",
             "Terminal Number Error");
        return;
    }
    // The sales screen stays closed while the store is not open.
    if (Links.EnsureStoreOpen) {
        const std::string why = Links.EnsureStoreOpen();
        if (!why.empty()) {
            Tell("The store could not be opened, so the sales screen stays closed.\r\n" + why, "POS");
            return;
        }
    }
    // The sales screen starts with no clerk signed on, so a sign-on made for a report or utility
    // here does not carry over.
    if (Clerk) Clerk->SetClerk("");
    if (Menu) Menu->CopyMenuTable();
    if (!Links.MainForm || !Links.Main) {
        Tell("The sales screen is not available in this version.");
        return;
    }
    // The new sale is set up while the screen is still hidden, so an earlier sale does not appear
    // when it is shown.
    Links.Main->NewSale();
    if (Links.SetMainStartFlag) Links.SetMainStartFlag();
    hide();
    if (TPosPrinter* p = PosGlobals.OnGetPosPrinter ? PosGlobals.GetPosPrinter() : nullptr)
        p->AddToJournal("Selling screen accessed");
    Links.MainForm->show();
    // Queued, so it runs from the event loop after this click handler has returned. MainForm is
    // the context object, which makes Qt drop the call if that form is destroyed first.
    QMetaObject::invokeMethod(
        Links.MainForm, [main = Links.Main] { main->HandleUserMessage(0); }, Qt::QueuedConnection);
}

void TfWelcome::PrepareReportList(const std::string& Rights) {
    const QList<QAction*> items = ReportPopup->actions();
    // Sets every entry anew, so what an earlier clerk was refused does not stay hidden for the
    // next one.
    for (int i = 0; i < items.size(); ++i) items[i]->setVisible(ReportRightGranted(Rights, i + 1));
    // Rows that are there replace caption and output; the other items keep theirs.
    if (DM) {
        TDMTable& t = DM->tReports;
        try {
            t.Open();
            t.First();
            // Row n goes to entry n + 1, because entry 0 is the shift report: the first row names
            // the entry with tag 1 and its PRN goes to slot 0. Reading stops after six rows, the
            // size of ReportPrinters; with fewer rows the remaining slots keep their values.
            for (int n = 0; n < 6 && !t.Eof(); ++n, t.Next()) {
                items[n + 1]->setText(AnsiToQ(Trimmed(t.FieldByName("RNAME").AsString())));
                ReportPrinters[static_cast<size_t>(n)] = Trimmed(t.FieldByName("PRN").AsString());
            }
        } catch (const std::exception& e) {
            GlobalsBugTrack(std::string("TfWelcome.CM_ReportsClick: ") + e.what());
        }
        // Open may be what failed, so the table is closed only when it is active, and this happens
        // on the error path too.
        if (t.Active()) t.Close();
    }
    items[0]->setVisible(false);  // End of Shift is never listed
}

void TfWelcome::CM_ReportsClick() {
    PlayBeep(false);
    ReloadSettings();
    std::string rights;
    if (DevMode() && DevModeSkips("clerk check of Reports")) {
        // An empty rights string makes ReportRightGranted allow every position, so in developer
        // mode the list is shown complete apart from the shift report.
        rights = std::string();
    } else {
        const std::string code = AskClerkCode();
        try {
            // Signs on the shared Clerk, because CM_EndOfDayClick asks that same object about
            // right 1 when a period report is picked.
            Clerk->SignOn(code);
        } catch (const EClerk&) {
            return;
        }
        if (Trimmed(Clerk->ClerkNumber()).empty()) return;
        if (Clerk->HasRight(1)) {
            Tell("Clerks in training may not generate reports!", "Sorry Mate!");
            return;
        }
        rights = Clerk->ReportRights();
        // A rights string without a single '1' is turned away here. This has to come before
        // PrepareReportList, where a short string would still grant the positions past its end.
        if (rights.find('1') == std::string::npos) {
            Tell("This clerk has no reports asigned", "POS");
            return;
        }
    }
    PrepareReportList(rights);
    // The list opens 8 pixels to the right of the button, level with its top edge.
    BigMenu->ShowMenu(this, x() + CM_Reports->x() + CM_Reports->width() + 8, y() + CM_Reports->y(), true, ReportPopup);
}

// The shift report on the print form; a cancelled count ends it without a word.
void TfWelcome::CM_EndOfShiftClick() {
    // The cast gives null both when no print object is linked and when the linked one is of
    // another type; both cases get the same message.
    auto* print = dynamic_cast<TfPrintForm*>(Links.Print);
    if (!print) {
        Tell("The shift report is not available in this version.");
        return;
    }
    try {
        print->PrintShiftReport();
    } catch (const EAbort&) {
    }
}

void TfWelcome::CM_EndOfDayClick(int Tag) {
    // The tag is used as an index into the six ReportPrinters slots below, so any value outside 1
    // to 6 stops here.
    if (Tag < 1 || Tag > 6) return;
    if (!DevMode() && Clerk && Clerk->HasRight(1)) {
        Tell("Training mode clerks can't do reports!", "Sorry!");
        return;
    }
    if (TPosPrinter* p = PosGlobals.OnGetPosPrinter ? PosGlobals.GetPosPrinter() : nullptr)
        p->AddToJournal("End-Of-Day " + std::to_string(Tag) + " report taken");
    bool crystal = false;
    char output = ReportOutput(ReportPrinters[static_cast<size_t>(Tag - 1)], crystal);
    if (!output) {
        // Asked only when no output is stored for the report. The first button gives P, the second
        // C together with the Crystal flag, the third S; closing the box in another way cancels
        // the report.
        const int answer = GetMsgBox()->ShowOptions3(QStringLiteral("Print Report to"), QStringLiteral("Are you Sure?"),
                                                    QStringLiteral("PO&S Printer"), QStringLiteral("P&C Printer"),
                                                    QStringLiteral("Scr&een"));
        if (answer == mrYes) output = 'P';
        else if (answer == mrNo) {
            output = 'C';
            crystal = true;
        } else if (answer == mrAbort) output = 'S';
        else return;
    }
    // With setting 137 on, the reports with tags 1 and 2 need a cash count first. The other
    // periods print without one.
    if (StoreSettingBool(137) && (Tag == 1 || Tag == 2)) {
        if (!Links.MakeCashup) {
            Tell("The cash-up count is not available in this version.");
            return;
        }
        std::unique_ptr<TfCashup> cashup = Links.MakeCashup(nullptr);
        Currency counted;
        if (!cashup || !cashup->Execute(counted)) return;  // cancelled: nothing printed, nothing declared
        Currency expected;
        try {
            TTrSumRows rows("ZelWelcome");
            // The expected amount comes from the DYES field of one summary row. When the row is
            // missing or reading fails, expected keeps its initial value and the count is still
            // declared; the failure goes to the log only.
            if (rows.FindRow("2", "04")) expected = rows.Table().FieldByName("DYES").AsCurrency();
        } catch (const std::exception& e) {
            GlobalsBugTrack(std::string("TfWelcome.CM_EndOfDayClick: ") + e.what());
        }
        if (Links.CashDeclared) Links.CashDeclared(counted, expected);
    }
    // Reached only after the count, if one was needed, was completed and declared.
    if (Links.Print) Links.Print->RunEndOfDay(Tag, crystal, output);
    else Tell("The period reports are not available in this version.");
}

void TfWelcome::PrepareUtilityList() {
    Item("miUnlockTables")->setVisible(Config().UI.UtilUnlockVisible);
    Item("miUpdateScales")->setVisible(Config().PrintScale.ScaleType > 0);
    // Both bank entries depend on the terminal's setting 58 being 1; without LIni they stay
    // hidden.
    const bool ingenico = LIni && LIni->ReadIntSetting(58) == 1;
    Item("miBankLogon")->setVisible(ingenico);
    Item("miIngenicoControlPanel")->setVisible(ingenico);
}

void TfWelcome::CM_UtilitiesClick() {
    PlayBeep(false);
    ReloadSettings();
    PrepareUtilityList();
    BigMenu->ShowMenu(this, x() + CM_utilities->x() + CM_utilities->width() + 8, y() + CM_utilities->y(), true,
                      UtilityPopup);
}

void TfWelcome::CM_SetupClick(bool WithSender) {
    if (WithSender) PlayBeep(false);
    // Stays null for the master code and for a skipped developer check. SetupManagerRight reads
    // null as every right granted.
    std::unique_ptr<TPosClerk> manager;
    if (!(DevMode() && DevModeSkips("clerk check of Setup"))) {
        std::string code = AskClerkCode();
        // A second chance with the "/nofp" option, given only when the first answer was empty and
        // setting 148 is 2.
        if (code.empty() && StoreSettingInt(148) == 2) code = Trimmed(PosGlobals.KeyBoardClerkNumber("/nofp", true, "Enter Clerk ID"));
        if (!IsMasterCode(code)) {
            TPosClerk check;
            if (!check.IsManager(code)) return;  // the check reports its own status
            // The pages' rights are this manager's, whoever signed on at the sales screen.
            manager = std::make_unique<TPosClerk>();
            manager->SignOn(code);
        } else {
            GlobalsBugTrack("Setup opened with the master code");
        }
    }
    ReloadSettings();
    if (TPosPrinter* p = PosGlobals.OnGetPosPrinter ? PosGlobals.GetPosPrinter() : nullptr)
        p->AddToJournal("Setup screen accessed");
    if (!Links.MakeSetup) {
        Tell("Setup is not available in this version.");
        return;
    }
    // Stored before the form is made, so pages that ask SetupManagerRight while being built
    // already get this manager's rights. Moving a null pointer in also drops the manager of an
    // earlier visit.
    FSetupManager = std::move(manager);
    fSetup = Links.MakeSetup(this);
    if (fSetup) fSetup->ShowSetup();
}

bool TfWelcome::SetupManagerRight(int N) const { return !FSetupManager || FSetupManager->HasRight(N); }

void TfWelcome::CM_SuppliesClick() {
    PlayBeep(false);
    ReloadSettings();
    WithForm<TfSupplies>(Links.MakeSupplies, "Order Printer Rolls", [](TfSupplies& f) { f.ShowSupplies(); });
}

void TfWelcome::CM_CloseClick() {
    PlayBeep(false);
    BigMenu->hide();
    // The server link's reconnect must not pop up over the question.
    QTimer* linkTimer = fChat ? &fChat->FormTimer : nullptr;
    // Remembers whether the timer was running, so that answering No restarts it only if it was
    // stopped here.
    const bool linkTimerWas = linkTimer && linkTimer->isActive();
    if (linkTimer) linkTimer->stop();
    // Developer mode leaves without asking. On Yes the timer stays stopped, as the program is
    // ending.
    if (DevMode() || PosGlobals.MessageYesNo("Are you sure you want to exit Tovrin?", "Just Checking . . .")) {
        close();
        EndProgram(0);
        return;
    }
    if (linkTimerWas) linkTimer->start();
}

void TfWelcome::btnHelpClick() {
    // Any industry other than 0, or setting 124, selects the hospitality help; with neither a
    // store nor settings the retail help is chosen.
    const bool hospitality = (Store && Store->GetIndustry() != 0) || StoreSettingBool(124);
    const std::string file = PosGlobals.DataPath() + (hospitality ? "HospitalityHelp.chm" : "RetailHelp.chm");
    std::string found;
    // The search ignores case, so a file stored as retailhelp.chm is found on a case-sensitive
    // file system too. If nothing matches, the plain path is passed on. The file name is appended
    // directly, which relies on DataPath() ending in a separator.
    const std::string path = FindFileNoCase(PosGlobals.DataPath(), fs::path(file).filename().string(), found) ? found : file;
    if (Links.ShellOpen) Links.ShellOpen(path);
    else ShellOpen(path);
}

void TfWelcome::UpdateStockPLUsClick() {
    if (!ManagerIdentified("Update Stock/PLUs")) return;
    if (Store) Store->RefreshPluData(0, PosGlobals.DataPath());
}

namespace {
const std::string kUpdatePath = "The update path";
} // namespace

void TfWelcome::UpdateStockPLUsFromPathClick() {
    if (!ManagerIdentified("Update Stock/PLUs from Path")) return;
    if (!Store || !Ini) return;
    std::string file = Ini->ReadString("Store", "UpdatePath", "c:\\");
    // Normalised first, because the test on the next line knows only '/' and would otherwise add a
    // second separator after a trailing backslash.
    file = NormalizeSeparators(file);
    if (!file.empty() && file.back() != '/') file += '/';
    // Only a proposal for the file dialog: store number 007 gives PLUPD007.dbf.
    file += "PLUPD" + Store->GetStoreID() + ".dbf";
    bool chosen;
    if (Links.AskUpdateFile) {
        chosen = Links.AskUpdateFile(file);
    } else {
        const QString f = ChooseFile(this, QStringLiteral("Please Locate PLUPDxxx.DBF and STUPDxxx.DBF"), AnsiToQ(file),
                                     {QStringLiteral("Stock/PLU Update Files (*.dbf *.dbt)")}, false);
        chosen = !f.isEmpty() && ChosenPathText(f, kUpdatePath, nullptr, file);
    }
    if (!chosen) return;
    // From here on only the folder matters: it is both what is remembered and what RefreshPluData
    // gets, while the picked file name is dropped.
    std::string folder = fs::path(file).parent_path().string() + "/";
    // kept in the store's settings, which hold less than a path may be long
    TFieldRule rule = SettingRule(TDBFIni::kValueWidth);
    rule.Lines = false;
    // Checked before anything is written, so a folder the setting cannot hold neither changes the
    // stored path nor starts an update.
    if (const std::string c = FieldComplaint(kUpdatePath, rule, folder); !c.empty()) {
        Tell(c, "Sorry");
        return;
    }
    Ini->WriteString("Store", "UpdatePath", folder);   // checked above
    Store->RefreshPluData(0, folder);
}

void TfWelcome::ReindexDataClick() {
    if (!ManagerIdentified("Reindex Data")) return;
    // With no data module open this counts as a failed reindex, not as nothing to do.
    const bool ok = DM && DM->Reindex();
    Tell(ok ? "Reindex successful!" : "Reindex Failed", "POS");
}

// Returns true only after MakeBackup has finished without an exception, which miDeleteOldClick
// relies on before it deletes. A failed backup returns false, and declining the file choice throws
// EAbort, so from the purge a cancelled choice also skips the deletion and ends quietly in
// AddItem.
bool TfWelcome::miBackupClick() {
    std::string folder = Config().UI.LastBackupFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string file = ProposedBackupName(folder, FormatDateTime("yyyy-mm-dd", TClock::Now()));
    bool chosen;
    if (Links.AskBackupFile) {
        chosen = Links.AskBackupFile(file);
    } else {
        const QString f = ChooseFile(this, QStringLiteral("Where should the backup file go?"), AnsiToQ(file),
                                     {QStringLiteral("Zip Archives (*.zip)")}, true);
        chosen = !f.isEmpty() && ChosenPathText(f, "The backup file", nullptr, file);
    }
    if (!chosen) throw EAbort();
    Config().UI.LastBackupFolder = fs::path(file).parent_path().string() + "/";

    PosGlobals.ShowProgress("Analysing files...");
    // Its destructor hides the progress display on every way out, be it success, the early returns
    // in the handlers or another exception. Without it the display would stay after a failure, and
    // its nesting count would be off.
    struct THide {
        TPosGlobals& g;
        ~THide() { g.HideProgress(); }
    } hide{PosGlobals};
    const std::string archive = BackupArchiveName(file);
    const std::string data = PosGlobals.DataPath();
    uint64_t total = 0, done = 0;
    TBackupEvents events;
    events.NewFile = [this](const std::string& name) { PosGlobals.SplashMessage("+\xA6Processing " + name); };
    // The events capture total and done by reference; this holds because MakeBackup runs inside
    // this method, while both still exist. A new total starts the count again from zero.
    events.TotalSize = [&](uint64_t t) {
        total = t;
        done = 0;
    };
    events.Progress = [&](uint64_t n) {
        // Each call brings the bytes handled since the last one, not a running total, so they are
        // added up before the percentage is worked out.
        done += n;
        PosGlobals.SetProgress(BackupPercent(done, total));
    };
    // A destination too small for the archive takes it over several disks.
    TBackupDisks disks;
    // The room is measured afresh at each call in the archive's folder, whatever the disk number,
    // so a newly inserted disk is seen with its own free space. The folder is copied into the
    // lambda.
    disks.Room = [folder = fs::path(archive).parent_path().string()](int) { return FreeRoom(folder); };
    disks.NextDisk = [this](int disk) {
        return PosGlobals.MessageYesNo("Insert disk " + std::to_string(disk) + " of the backup, then press Yes.",
                                       "Backup");
    };
    try {
        const std::vector<std::string> files = BackupFileList(data);
        MakeBackup(archive, data, files, events, disks);
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        // The real cause goes to the log; the operator sees a fixed text.
        GlobalsBugTrack(std::string("TfWelcome.miBackupClick: ") + e.what());
        Tell("Error in Add; Fatal DLL Exception", "Sorry!");
        return false;
    }
    return true;
}

void TfWelcome::miDeleteOldClick() {
    if (!ManagerIdentified("Delete Old Data")) return;
    // The date offered at first is 365 days before today.
    TDateTime date(TClock::Today().Value - 365);
    int mask = 1;
    bool ok;
    if (Links.AskPurgeDate) {
        ok = Links.AskPurgeDate(date, mask);
    } else {
        ok = EditDateTimeChecks(date, mask, "All Reports prior to the selected date will be removed", false,
                                "Electronic Journal;Item Sales Log;Transaction Sale Log;Stock Sales Log");
    }
    if (!ok) return;
    // Only dates at least 30 days back are accepted. If today is day 100, day 70 passes and day 71
    // is refused. DateOf drops the time of day, so the hour chosen makes no difference.
    if (DateOf(date).Value > TClock::Today().Value - 30) {
        Tell("Can't delete the last month data", "POS");
        return;
    }
    // Nothing is deleted unless a backup was written and read back complete.
    if (!miBackupClick()) {
        Tell("Old data was not deleted because the backup did not complete.", "POS");
        return;
    }
    if (!DM) return;
    // The purge comes before the reindex, so the indexes are rebuilt from the rows that remain.
    DM->PurgeOldSales(mask, date);
    DM->Reindex();
    Tell("Operation complete", "POS");
    const std::string log = JoinPath(TerminalDir(), "pos.log");
    if (Links.ShellOpen) Links.ShellOpen(log);
    else ShellOpen(log);
}
