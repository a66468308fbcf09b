#pragma once
// TfWelcome (fWelcome): the start menu, the application's main form. It owns the global
// state PosGlobals and answers its events, keeps the two beep sounds, shows the report and
// utility lists through the big popup menu and runs the data backup and the deletion of
// old data.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "bpl/shell/ZelGlobals.h"
#include "common/Currency.h"
#include "common/DateTime.h"
#include "ui/shell/WaveFile.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class TGradBtn;
class TfBigMenu;
class TfSplash;
class TfMainServices;
class TfPrint;
class TfSuspend;
class TfPrinterPort;
class TfBestWorst;
class TfPayoutRep;
class TfPluReport;
class TfCashup;
class TfLayby;
class TfSetup;
class TPosClerk;
class TfSupplies;
class TfExport;

// What the start menu reaches of forms and units built elsewhere. The start-up fills it
// (ProgramWiring); a command whose form is not there yet says so.
struct TWelcomeLinks {
    QWidget* MainForm = nullptr;              // the sales screen
    TfMainServices* Main = nullptr;
    std::function<void()> SetMainStartFlag;
    TfPrint* Print = nullptr;
    TfSuspend* Suspend = nullptr;
    TfPrinterPort* PrinterPort = nullptr;
    std::function<TPosMain*()> GetPosMain;
    std::function<TPosPrinter*()> GetPosPrinter;
    std::function<std::string()> GetPizzaNo;          // TDM.GetNextPizzaNo
    std::function<void(std::string& Flag)> SelectTable;
    // Report and back-office forms, made with the start menu as owner for one command.
    std::function<std::unique_ptr<TfBestWorst>(QWidget* Owner)> MakeBestWorst;
    std::function<std::unique_ptr<TfPayoutRep>(QWidget* Owner)> MakePayoutRep;
    std::function<std::unique_ptr<TfPluReport>(QWidget* Owner)> MakePluReport;
    std::function<std::unique_ptr<TfLayby>(QWidget* Owner)> MakeLayby;
    std::function<std::unique_ptr<TfCashup>(QWidget* Owner)> MakeCashup;
    std::function<void(QWidget* Owner, int Tag)> ShowClerkReport;
    std::function<std::unique_ptr<TfSetup>(QWidget* Owner)> MakeSetup;
    std::function<std::unique_ptr<TfSupplies>(QWidget* Owner)> MakeSupplies;
    std::function<std::unique_ptr<TfExport>(QWidget* Owner)> MakeExport;
    std::function<void()> ImportPLUs;                  // ImportPLUsFromCsv
    // The postings stopped for a manager's decision and the debtor payments kept unposted.
    std::function<void()> ShowStoppedPostings;
    // TCalc.CashDeclared with the counted and the expected cash.
    std::function<void(Currency Counted, Currency Expected)> CashDeclared;
    // The store: empty when it is open, else why it is not (a new attempt is made).
    std::function<std::string()> EnsureStoreOpen;
    // Questions put to the operator; unset, the real dialogs are shown.
    std::function<bool(TDateTime& Date, int& Mask)> AskPurgeDate;
    std::function<bool(std::string& FileName)> AskBackupFile;   // the proposal comes in
    std::function<bool(std::string& FileName)> AskUpdateFile;
    std::function<bool(const std::string& File)> ShellOpen;
};

// The output column PRN of the first six rows of REPORTS, by report Tag 1..6 at [0..5].
extern std::array<std::string, 6> ReportPrinters;

// A report list item at Position (1-based) is shown when the rights text has "1" there;
// positions beyond the text count as granted.
bool ReportRightGranted(const std::string& Rights, int Position);

// The output letter of a period report from its stored printer column: 'P', 'S', 'N'
// (upper-cased), 'C' or 'D' kept as stored with the Crystal flag; 0 when it must be asked.
char ReportOutput(const std::string& Stored, bool& Crystal);

class TfWelcome : public QWidget {
    Q_OBJECT
public:
    explicit TfWelcome(QWidget* parent = nullptr);
    ~TfWelcome() override;

    TPosGlobals PosGlobals;
    TWelcomeLinks Links;
    TfSplash* Splash = nullptr;  // the progress display, once made
    std::unique_ptr<TfSetup> fSetup;  // the setup navigator, once opened
    // Option right N of the manager who opened Setup (every right for the master code).
    bool SetupManagerRight(int N) const;

    QLabel* BGImage;
    QLabel* CenterImage;
    QLabel* LOrvane;
    QLabel* LRetail;
    QLabel* lZOZ;
    QLabel* ID_Version;
    TGradBtn* CM_Main;
    TGradBtn* CM_Reports;
    TGradBtn* CM_utilities;
    TGradBtn* btnHelp;
    TGradBtn* CM_Supplies;
    TGradBtn* CM_Setup;
    TGradBtn* CM_Close;
    QWidget* ProgressPanel;
    QProgressBar* ProgressGauge;
    QLabel* ProgressLabel;
    QMenu* UtilityPopup;
    QMenu* ReportPopup;
    TfBigMenu* BigMenu;
    TddgWaveFile WavBeep;
    TddgWaveFile WavBad;

    // An item of a list by its name ("miBackup", "CM_EndOfDay").
    QAction* Item(const QString& Name) const;

    // --- commands
    void CM_MainClick();
    void CM_ReportsClick();
    void CM_UtilitiesClick();
    void CM_SetupClick(bool WithSender = true);
    void CM_SuppliesClick();
    void CM_CloseClick();
    void btnHelpClick();
    void CM_EndOfShiftClick();
    void CM_EndOfDayClick(int Tag);
    // True only when the archive was written and read back complete. A cancelled dialog
    // raises the silent abort; a failure shows its message and gives false.
    bool miBackupClick();
    void miDeleteOldClick();
    void ReindexDataClick();
    void UpdateStockPLUsClick();
    void UpdateStockPLUsFromPathClick();

    // Shows each report item the clerk may run and reads captions and outputs from
    // REPORTS (at most six rows).
    void PrepareReportList(const std::string& Rights);
    void PrepareUtilityList();

    void PlayBeep(bool Bad);
    void ShowProgressPanel(bool Visible);
    void ApplyBranding();
    void LayoutButtons();

    // --- progress callbacks (the splash is the progress display)
    void ProgressPosition(int Value);
    void ProgressShow();
    void ProgressHide();
    void SplashMessage(const std::string& Text);
    void SplashProgress();

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void moveEvent(QMoveEvent*) override;

private:
    void AssignEvents();
    void BuildLists();
    QAction* AddItem(QMenu* Menu, const char* Name, const QString& Caption, int Tag, std::function<void()> Run);
    void Tell(const std::string& Text, const std::string& Caption = "POS");
    bool ReloadSettings();
    // The clerk prompt "Enter Clerk ID"; empty when cancelled.
    std::string AskClerkCode();
    // The manager who opened Setup; none when the master code (or development mode) did.
    std::unique_ptr<TPosClerk> FSetupManager;
    // A manager (not in training) must identify, unless DevMode is on.
    bool ManagerIdentified(const std::string& What);
    void RunReport(QAction* Item);
    template <class T>
    void WithForm(const std::function<std::unique_ptr<T>(QWidget*)>& Make, const char* What,
                  const std::function<void(T&)>& Run);
    bool FFitting = false;
};

extern TfWelcome* fWelcome;

// True once the global state's Terminate ran: the message loop ends after the current
// message, or never starts when the start-up is still running.
bool ApplicationTerminated();
void ResetApplicationTerminated();  // tests

// The terminal lives until it is ended on purpose: no window closing, however it closes
// (the last prompt, the start menu hidden behind the sales screen), ends it.
void InstallShutdownRule();
// Ends the program with Code: the message loop stops after the current message, or never
// starts when the start-up is still running. The start menu's Quit and every quit box end here.
void EndProgram(int Code);
int ProgramExitCode();

// The master code that opens Setup without a clerk: the terminal setting Options:MasterCode,
// stored sealed, default "ZORB"; compared without regard to case.
bool IsMasterCode(const std::string& Code);
void SetMasterCode(const std::string& Code);
