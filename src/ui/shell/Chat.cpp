#include "ui/shell/Chat.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QVBoxLayout>

#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "ui/shell/Welcome.h"

TfChat* fChat = nullptr;

namespace {
// How often a question held back by a sale looks again.
constexpr int kHeldQuestionMs = 100;
} // namespace

TfChat::TfChat(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName("fChat");
    setWindowTitle(QStringLiteral("Server Status"));
    StatusBar = new QStatusBar(this);
    StatusBar->showMessage(QStringLiteral("Server Status"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(StatusBar);
    FormTimer.setSingleShot(true);
    FormTimer.setInterval(1);
    connect(&FormTimer, &QTimer::timeout, this, [this] {
        // Its Cancel quits the program: never while a sale is on its way to its posting.
        if (PosChat().Dialogs.IsHeld()) {
            FormTimer.start(kHeldQuestionMs);
            return;
        }
        FormTimer.setInterval(1);
        ConnectInteractive();
    });

    PosChat().OnGetServerName = [](std::string& address) {
        return PlainDialogs().InputQuery("Server for POS database tables (blank to abort)", "Server Name:", false,
                                         address);
    };
    PosShopO().OnGetServerName = [](std::string& address) {
        if (!PlainDialogs().InputQuery("Frequent Shopper Server", "Server Name:", false, address)) return false;
        if (Ini) Ini->WriteString("Store", "ShopServer", address);
        return true;
    };
    // A lost store-server link asks again once the current event is done.
    PosChat().OnDisconnect = [this] { FormTimer.start(); };
}

TfChat::~TfChat() {
    FormTimer.stop();
    if (fChat == this) fChat = nullptr;
}

void TfChat::AttachTo(TPosGlobals& Hub) {
    Links.AttachTo(Hub);
    Links.IsTerminating = [] { return ApplicationTerminated() || QCoreApplication::closingDown(); };
}

bool TfChat::ConnectInteractive() { return PosChat().ConnectInteractive(); }
