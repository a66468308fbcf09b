#pragma once
// The on-screen keyboard: one modal form through which every value typed on the touch
// screen is entered. A numeric page (keypad and quick-value buttons) and an alphabetic
// page (full keyboard and memory keys); the entry rules live in TKeyEntryModel.
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/Currency.h"
#include "ui/shell/KeyEntryModel.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSocketNotifier;
class QStackedWidget;
class QTimer;
class QWidget;
class TSerialPort;

enum class TCharCase { Normal, Upper, Lower };

struct TScannerSettings {
    bool Enabled = false;
    std::string Port = "None";   // the device as the settings name it
    int Baud = 9600;
};

// What the keyboard needs from the rest of the program. Every member is optional; the
// start-up wires them to the settings, the sounds, the wristband reader, the clerk
// log-on and the printer. Defaults are the settings' defaults. Money texts follow the
// money routines (Decimals:Dollars); the memory-panel and key-picture choices come from
// the client configuration.
struct TKeyBoardServices {
    std::function<void(bool bad)> PlayBeep;                       // key sound / error sound
    std::function<std::string(int n)> ReadMemoryKey;              // Keyboard:Memory<n>, "mem<n>"
    std::function<void(int n, const std::string&)> WriteMemoryKey;
    std::function<int()> SimpleClerk;                             // Options:SimpleClerk, 0
    std::function<int()> ClerkStart;                              // Options:"Clerk Start", 2
    std::function<int()> ClerkLength;                             // Options:"Clerk Length", 5
    // The master code is returned as typed, never cut like a card's text. Unset: "ZORB".
    std::function<bool(const std::string& Code)> IsMasterCode;
    std::function<std::string()> FingerPrintIdentify;             // the fingerprint form's clerk
    std::function<TScannerSettings()> Scanner;                    // Scanner:Enabled/Port/Baud
    // Claims the scanner's port for an owner in the port registry: the device path,
    // or empty when the port is taken. Default: the port names the device itself.
    std::function<std::string(const std::string& port, const std::string& owner)> ClaimPort;
    std::function<void(const std::string& port)> ReleasePort;
    // Wristband reader: listen with a callback (false when it cannot), stop.
    std::function<bool(std::function<void(const std::string&)>)> KepListen;
    std::function<void()> KepStop;
    std::function<bool()> GetLogonTimer;                          // the sales screen's log-on timer
    std::function<void(bool)> SetLogonTimer;
    std::function<void(bool)> SetLogonKeyboardUp;                 // clerk log-on form's flag
    std::function<void()> ReprintLastReceipt;
    std::function<bool()> IsTerminating;
    std::function<bool()> IsSmallMsgBoxActive;
    std::function<void(const std::string&)> BugTrack;              // the bug-tracker log
};

class TfKeyBoard : public QDialog {
    Q_OBJECT
public:
    explicit TfKeyBoard(QWidget* parent = nullptr);
    ~TfKeyBoard() override;

    TKeyBoardServices Services;

    // Entry routines; titles and texts are Windows-1252.
    Currency EnterMoney(Currency Value, const std::string& Title, const TQuickList* QuickList = nullptr, int Flags = 0);
    Currency EnterFloat(Currency Value, bool AllowNegative, const std::string& Title);
    Currency EnterPercent(Currency Value, bool AllowNegative, const std::string& Title,
                          const TQuickList* QuickList = nullptr, bool Wide = false, bool NamesOnly = false);
    int64_t EnterInteger(int Number, const std::string& Title);
    std::string EnterClerkNumber(const std::string& Value, bool PassWord, const std::string& Title);
    std::string EnterText(const std::string& TextIn, int Len, const std::string& Title, bool AllowCancel,
                          TCharCase CharCase = TCharCase::Normal);
    // The text prompt telling a leave apart: nullopt when Skip or Escape closed it (Exit
    // raises EAbort).
    std::optional<std::string> AskText(const std::string& TextIn, int Len, const std::string& Title, bool AllowCancel);
    std::string EnterPassword(const std::string& TextIn, int Len, const std::string& Title);
    std::string EnterTextScanner(const std::string& TextIn, int Len, const std::string& Title, bool AllowCancel);
    std::string EnterTextMult(const std::string& TextIn, int Len, const std::string& Title, bool AllowCancel);

    void InsertText(const std::string& Text);
    void SetQuickButtons(const TQuickList* QuickList, bool Wide, bool NamesOnly);
    void ScannerData(const char* data, int count);
    void KepData(const std::string& code);
    int ShowModal();

    // Side results callers read.
    bool QuickUsed = false;
    int QuickIndex = 0;
    bool MultUsed = false;
    float MultValue = 0;
    bool ReaderUsed = false;
    bool RequireText = false;
    // The last money, number, percent or text prompt was left without Accept (Esc, Cancel, Skip, closed).
    bool Cancelled = false;

    TKeyMode Mode() const { return FModel.Mode(); }
    QLineEdit* activeEdit() const { return ActiveEdit; }

    // Keys by name, for the sales screen (Logon/Logoff) and for tests.
    QPushButton* key(const char* objectName) const;
    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void BuildNumericPage();
    void BuildAlphaPage();
    QPushButton* MakeKey(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h);
    QPushButton* MakeCharKey(QWidget* parent, const char* name, char tag, int x, int y, int w, int h);
    void PrepareNumeric(const std::string& Title, TKeyMode mode, const std::string& text);
    void PrepareIntegerPage(const std::string& Title, const std::string& text);
    // The modal run of an integer prompt with the wristband reader listening.
    int RunWithReader(const std::function<void()>& restoreMore);
    // The wristband reader listens for this prompt ("KEP ON" while it does).
    void ListenToReader();
    void SetStatusColour(bool password);
    void SetNumericKeysVisible(bool visible);
    void LayoutAccept();
    void ApplyButtonImage();
    bool FImageApplied = false;
    void LoadModel();
    void StoreModel();
    void Beep(bool bad);
    int RunModal();

    void CharKeyClick();
    void MinusClick();
    void DeleteClick();
    void LeftClick();
    void RightClick();
    void AcceptClick();
    void QuickClick(int n);
    void MemoryClick(int n);
    void ShiftClick();
    void MultClick();
    void ToggleClick();
    void Timer1Timer();

    TKeyEntryModel FModel;
    const TQuickList* QuickList = nullptr;
    std::unique_ptr<TSerialPort> ScannerDriver;
    QSocketNotifier* FScannerNotifier = nullptr;
    TCharCase FCharCase = TCharCase::Normal;

    QStackedWidget* Book1 = nullptr;
    QWidget* NumericPanel = nullptr;
    QWidget* AlphaPanel = nullptr;
    QWidget* ExtraPanel = nullptr;
    QLabel* ID_Cap0 = nullptr;
    QLabel* ID_Cap1 = nullptr;
    QLineEdit* ID_NumEdit = nullptr;
    QLineEdit* eAlpha = nullptr;
    QLineEdit* ActiveEdit = nullptr;
    QFrame* StatusShapeTop = nullptr;
    QFrame* StatusShapeBottom = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lKEP = nullptr;
    QPushButton* btnDigit[10] = {};
    QPushButton* CM_DecPt = nullptr;
    QPushButton* CM_Num00 = nullptr;
    QPushButton* SB_Minus = nullptr;
    QPushButton* CM_NumDel = nullptr;
    QPushButton* btnAccept = nullptr;
    QPushButton* btnOn = nullptr;
    QPushButton* btnOff = nullptr;
    QPushButton* btnReprint = nullptr;
    QPushButton* SpeedButton53 = nullptr;
    QPushButton* SpeedButtonS[10] = {};
    QPushButton* btnShift = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* cm_cancel = nullptr;
    QPushButton* sbMult = nullptr;
    QPushButton* btnPgm = nullptr;
    QPushButton* btnMem[5] = {};
    QTimer* Timer1 = nullptr;
};

// The one keyboard of the program (made at start-up).
extern TfKeyBoard* fKeyBoard;

// The money pad through the program's hook (PosGlobals), nullopt when the clerk left it.
std::optional<Currency> AskPadMoney(Currency Start, const std::string& Title);
