#pragma once
// The EFTPOS form: made once at start-up, it runs card requests through the business
// side (TEftPosPlain) and shows the wait window while a serial terminal answers.
#include <QDialog>

#include "bpl/tender/ZelEftSeam.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

class TfEftPosForm : public QDialog, public TEftPosPlain {
    Q_OBJECT
public:
    explicit TfEftPosForm(QWidget* parent = nullptr);
    ~TfEftPosForm() override;

    QLabel *lHeading, *lWaiting, *lTimer, *lSeconds, *lReceivedBytes;
    QListWidget* lbResponse;
    QPushButton* btnCancel;
    // The wait's pulse: the main thread's work and the count-down (the count-down itself
    // is one second of TClock).
    QTimer* Timer1;

    // Shows the request's state: seconds left, bytes so far, the reply lines.
    void ShowState();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
};
