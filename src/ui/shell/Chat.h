#pragma once
// TfChat: the small server-link form. It owns the terminal's two links (store server and
// frequent-shopper server), asks for a new address when one cannot be found, and after a
// lost store-server link runs the connect dialog again at its next timer tick.
#include <QDialog>
#include <QTimer>

#include "bpl/link/ZelChat.h"

class QStatusBar;
class TPosGlobals;

class TfChat : public QDialog {
    Q_OBJECT
public:
    explicit TfChat(QWidget* parent = nullptr);
    ~TfChat() override;

    TChatLinks Links;
    TPosChat& PosChat() { return Links.PosChat; }
    TPosChat& PosShopO() { return Links.PosShopO; }
    QStatusBar* StatusBar;
    QTimer FormTimer;  // one shot, 1 ms

    // Serves the hub's server events with the links.
    void AttachTo(TPosGlobals& Hub);
    // The store server: retry, a new address, or end the program (false).
    bool ConnectInteractive();
};

extern TfChat* fChat;
