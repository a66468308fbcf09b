#include "ui/setup/ZelChild.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "bpl/shell/ZelGlobals.h"

TfZelChild::TfZelChild(const QString& Caption, QWidget* parent) : QWidget(parent) {
    setWindowTitle(Caption);
    setObjectName(Caption);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(Caption, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    resize(640, 480);
}

void TfZelChild::OpenPage() {
    if (PosGlobals && PosGlobals->CommandLineMode)
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (!parentWidget()) {
        if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    }
}

TfOffers::TfOffers(QWidget* parent) : TfZelChild(QStringLiteral("Offers"), parent) {}

TfClerks::TfClerks(QWidget* parent) : TfZelChild(QStringLiteral("Clerks"), parent) {}

#include "bpl/shell/ZelCommandLine.h"

TfZelChild* MakeCommandLineForm(TCommandLineForm Form) {
    switch (Form) {
    case TCommandLineForm::Offers: return new TfOffers;
    case TCommandLineForm::Clerks: return new TfClerks;
    case TCommandLineForm::None: break;
    }
    return nullptr;
}
