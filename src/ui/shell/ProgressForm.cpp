/*
 * Holds one progress bar in a small dialog that centres itself whenever it is shown; range, value
 * and closing are left to the caller.
 */
#include "ui/shell/ProgressForm.h"

#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TfProgress* fProgress = nullptr;

TfProgress::TfProgress(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName("fProgress");
    setWindowTitle(QStringLiteral("Progress"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(ProgressBar);
    resize(400, 40);
}

void TfProgress::SetDevMode(bool DevMode) { setWindowFlag(Qt::WindowStaysOnTopHint, !DevMode); }

void TfProgress::showEvent(QShowEvent* e) {
    if (QScreen* s = screen()) {
        const QRect g = s->availableGeometry();
        // The available area leaves out the taskbar, so the window is centred in what remains.
        move(g.center() - rect().center());
    }
    QDialog::showEvent(e);
}
