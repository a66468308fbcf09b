#include "ui/sale/Main.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfMain* fMain = nullptr;

TfMain::TfMain(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("fMain");
    setWindowTitle(QStringLiteral("Sales Screen"));
    auto* l = new QVBoxLayout(this);
    lStatus = new QLabel(QStringLiteral("The sales screen is not available in this version."), this);
    lStatus->setObjectName("lStatus");
    lStatus->setAlignment(Qt::AlignCenter);
    btnStartMenu = new QPushButton(QStringLiteral("Start Menu"), this);
    btnStartMenu->setObjectName("btnStartMenu");
    l->addWidget(lStatus, 1);
    l->addWidget(btnStartMenu);
    connect(btnStartMenu, &QPushButton::clicked, this, [this] {
        hide();
        if (OnLeave) OnLeave();
    });
    resize(800, 600);
}

void TfMain::NewSale() {}

void TfMain::HandleUserMessage(int Param) {
    if (Param == 0 && StartFlag) {
        StartFlag = false;
        ++StartMessages;
    }
}

void TfMain::PostUserMessage(int Param) {
    QMetaObject::invokeMethod(this, [this, Param] { HandleUserMessage(Param); }, Qt::QueuedConnection);
}
