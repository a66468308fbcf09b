#pragma once
// TfMain (fMain): the sales screen. Until the sales screen is built this stand-in keeps
// its place: the start menu opens it, it takes its start message and it leads back to
// the start menu.
#include <QWidget>
#include <functional>

#include "bpl/sale/ZelSalesScreenServices.h"

class QLabel;
class QPushButton;

class TfMain : public QWidget, public TfMainServices {
    Q_OBJECT
public:
    explicit TfMain(QWidget* parent = nullptr);

    QLabel* lStatus;
    QPushButton* btnStartMenu;
    bool StartFlag = false;       // set by the start menu before it shows the screen
    int StartMessages = 0;        // start messages taken
    std::function<void()> OnLeave; // shows the start menu again

    void NewSale() override;
    void FinalizeSale() override {}
    void CM_SynchroniseDataClick() override {}
    void HandleUserMessage(int Param) override;
    bool LogonTimerEnabled() override { return FLogonTimer; }
    void SetLogonTimerEnabled(bool On) override { FLogonTimer = On; }
    // The posted start message (Windows' WM_USER with both parameters 0).
    void PostUserMessage(int Param);

private:
    bool FLogonTimer = false;
};

extern TfMain* fMain;
