#pragma once
// TfProgress: the "Progress" window the sales screen drives during long jobs; a bar that
// fills the form, centred on the screen, on top unless DevMode is on.
#include <QDialog>

class QProgressBar;

class TfProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfProgress(QWidget* parent = nullptr);
    QProgressBar* ProgressBar;
    void SetDevMode(bool DevMode);

protected:
    void showEvent(QShowEvent*) override;
};

extern TfProgress* fProgress;
