/*
 * Gives the printer spooler its small frameless window, with a message and a button that aborts
 * the running print job. The spooler base class calls the overrides here to show and hide the
 * window and to let work posted by its threads run in the main thread.
 */
#include "ui/print/PrinterPortForm.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/services/AnsiText.h"

TfPrinterPortForm::TfPrinterPortForm(QWidget* Parent) : QDialog(Parent, Qt::FramelessWindowHint) {
    setObjectName("fPrinterPort");
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(32);
    f.setBold(true);
    setFont(f);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(24, 24, 24, 24);
    Label1 = new QLabel(QStringLiteral("Completing Active Print Job"), this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    CM_Cancel = new QPushButton(QStringLiteral("Abort Print Job"), this);
    CM_Cancel->setObjectName("CM_Cancel");
    CM_Cancel->setMinimumHeight(64);
    l->addWidget(Label1);
    l->addWidget(CM_Cancel);
    connect(CM_Cancel, &QPushButton::clicked, this, [this] { AbortPrintJob(); });
}

// Called from this destructor, while the overrides and the labels still exist, so a virtual call
// made during it still lands in this class.
TfPrinterPortForm::~TfPrinterPortForm() { FormDestroy(); }

void TfPrinterPortForm::ShowWindow(const std::string& Label, bool ButtonEnabled) {
    Label1->setText(AnsiToQ(Label));
    CM_Cancel->setEnabled(ButtonEnabled);
    // The size must follow the new text before the centre is computed. On a 1920 by 1080 screen at
    // the origin a 400 by 200 window moves to 760, 440.
    adjustSize();
    if (const QScreen* s = screen() ? screen() : QApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    show();
    raise();
}

void TfPrinterPortForm::HideWindow() { hide(); }

// The threads' work is posted to the application object. Only that work is run here:
// timers and input wait, so no dialog of another part starts while the printers stop.
void TfPrinterPortForm::ServeMainThread() {
    TfPrinterPort::ServeMainThread();
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
}
