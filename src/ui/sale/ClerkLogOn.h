#pragma once
// TfClerkLogOn (fClerkLogOn): the grid of clerk buttons. It shows who is logged on at the
// store, lets a logged-on clerk take the next sale with one touch, and logs clerks on to a
// button and off again through the store server's time clock.
#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "bpl/clerks/ZelClerkLogOn.h"
#include "bpl/shell/ZelMiscFuncs.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTimer;

class TfClerkLogOn : public QDialog {
    Q_OBJECT
public:
    static constexpr int TimerInterval = 3000;
    explicit TfClerkLogOn(QWidget* parent = nullptr);
    ~TfClerkLogOn() override;

    // Shows the screen on "Sales" in log-on mode; the picked clerk number, empty for none.
    std::string Execute();

    QTabBar* ID_ClkTab;
    QWidget* PanelClerk;
    std::vector<QPushButton*> Buttons;   // one per slot
    QFrame* SignOnPanel;
    QComboBox* ID_ClerkName;
    QLineEdit* ID_PassIn;
    QPushButton* CM_SignOnCancel;
    QPushButton* CM_SignOnAccept;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* RzBitBtn1;   // "Log On"
    QPushButton* btnLogOff;
    QPushButton* RzBitBtn2;   // "Reprint"
    QPushButton* CM_LogOff;   // hidden "Change Clerk / Log On/Off"
    QTimer* Timer1;

    const TClerkGrid& Grid() const { return FGrid; }
    bool LogOffMode() const { return FLogOff; }
    const std::string& SlotNumber(int Slot) const { return FSlots.at(static_cast<size_t>(Slot)).Number; }
    // Set while the on-screen keyboard is up over this screen.
    void SetKeyboardUp(bool Up) { FKeyboardUp = Up; }
    bool MessageBoxUp() const { return FMsgBoxUp; }
    // How often the timer brought the screen to the front.
    int FrontCount() const { return FFrontCount; }

    void RefreshButtons();
    void ClerkButtonClick(int Slot);
    void SignOnAcceptClick();
    void SetMode(bool LogOff);
    void Timer1Timer();
    void ReprintClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TSlot {
        std::string Number, Name, Sales;
    };
    void MakeButtons();
    void Prepare();
    void LoadClerks();
    void WriteCaptions();
    void OpenSignOn(int Slot);
    void InvalidPassword(const std::string& Number);
    int Tab() const;

    TClerkGrid FGrid{0, 0};
    std::vector<TSlot> FSlots;
    std::vector<std::string> FNumbers;               // ID_ClerkName's clerk numbers, by index
    std::map<std::string, std::string> FPasswords;   // clerk number -> password, never shown
    std::string FPicked;
    int FSignOnSlot = -1;
    bool FLogOff = false;
    bool FMsgBoxUp = false;
    bool FKeyboardUp = false;
    int FFrontCount = 0;
    TLockSection FLock;
};

extern TfClerkLogOn* fClerkLogOn;
