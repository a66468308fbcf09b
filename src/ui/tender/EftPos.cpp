/*
 * Builds the wait window and joins it to the request logic it inherits. The constructor fills
 * three callbacks: one shows the window and blocks in a modal loop, one ends that loop with the
 * request's result, and one redraws the state. While the loop runs, a timer calls Poll(), which is
 * how the request gets on although the caller is blocked. The button, the window's close and
 * Escape all go through CancelWait, with different codes.
 */
#include "ui/tender/EftPos.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/services/AnsiText.h"

TfEftPosForm::TfEftPosForm(QWidget* parent) : QDialog(parent) {
    setObjectName("fEftPos");
    setWindowTitle(QStringLiteral("EFTPOS"));
    setModal(true);
    setFixedSize(520, 400);
    auto* l = new QVBoxLayout(this);
    lHeading = new QLabel(QStringLiteral("Cadmus EFTPOS"), this);
    lHeading->setObjectName("lHeading");
    lHeading->hide();
    lWaiting = new QLabel(QStringLiteral("Waiting for EFTPOS response..."), this);
    lWaiting->setObjectName("lWaiting");
    QFont big = lWaiting->font();
    big.setPointSize(14);
    lWaiting->setFont(big);
    lWaiting->setAlignment(Qt::AlignCenter);
    lTimer = new QLabel(QStringLiteral("0"), this);
    lTimer->setObjectName("lTimer");
    QFont bold = big;
    bold.setBold(true);
    bold.setPointSize(28);
    lTimer->setFont(bold);
    lTimer->setAlignment(Qt::AlignCenter);
    lSeconds = new QLabel(QStringLiteral("seconds remaining"), this);
    lSeconds->setAlignment(Qt::AlignCenter);
    lReceivedBytes = new QLabel(QStringLiteral("0 bytes received so far"), this);
    lReceivedBytes->setObjectName("lReceivedBytes");
    lReceivedBytes->setAlignment(Qt::AlignCenter);
    lbResponse = new QListWidget(this);
    lbResponse->setObjectName("lbResponse");
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    lbResponse->setFont(mono);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setMinimumHeight(40);
    l->addWidget(lHeading);
    l->addWidget(lWaiting);
    l->addWidget(lTimer);
    l->addWidget(lSeconds);
    l->addWidget(lReceivedBytes);
    l->addWidget(lbResponse, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnCancel);
    row->addStretch();
    l->addLayout(row);

    Timer1 = new QTimer(this);
    Timer1->setInterval(50);
    // At 50 ms this gives about 20 polls a second, from the event loop that exec() runs.
    connect(Timer1, &QTimer::timeout, this, [this] { Poll(); });
    // The button cancels with 3, while closing the window or pressing Escape cancels with 2, so
    // the two can be told apart.
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelWait(3); });

    OnShowWait = [this] {
        ShowState();
        if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
        Timer1->start();
        // A result already set means the wait is over, so the modal loop is not entered: nothing
        // would be left to end it.
        if (Result() == 0) exec();
        Timer1->stop();
    };
    OnEndWait = [this] {
        // When the window is not up there is no loop to end, and the result stays with the
        // request.
        if (isVisible()) done(Result());
    };
    OnUpdate = [this] { ShowState(); };
}

// The timer's handler calls into the TEftPosPlain base, which is destroyed before the QObject
// children are, so the ticks stop first.
TfEftPosForm::~TfEftPosForm() { Timer1->stop(); }

void TfEftPosForm::ShowState() {
    lTimer->setText(QString::number(SecondsLeft()));
    lReceivedBytes->setText(QStringLiteral("%1 bytes received so far").arg(ReplyBuffer().size()));
    // The list is rebuilt from the whole reply on each call, so no line is doubled.
    lbResponse->clear();
    for (const std::string& line : ResponseLines()) lbResponse->addItem(AnsiToQ(line));
    lbResponse->scrollToBottom();
}

void TfEftPosForm::closeEvent(QCloseEvent* e) {
    // QDialog::closeEvent calls reject() on a window still visible, so one close can reach
    // CancelWait twice.
    CancelWait(2);
    QDialog::closeEvent(e);
}

void TfEftPosForm::reject() {
    CancelWait(2);
    QDialog::reject();
}
