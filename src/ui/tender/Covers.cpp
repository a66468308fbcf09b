/*
 * Asks the operator for a number of covers, using the text of the edit as the only state. The
 * plus, minus and digit buttons, and the on-screen keyboard on a touch screen, all rewrite that
 * text, and AskCovers reads it back once the dialog has closed.
 */
#include "ui/tender/Covers.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "ui/controls/Rept_btn.h"
#include "ui/shell/KeyBoard.h"
#include "ui/tender/TenderButtons.h"
#include "ui/services/PasteGuard.h"

namespace {

// The count in the edit; false when it is not a whole number.
bool Count(const QLineEdit* e, int& n) {
    bool ok = false;
    // Surrounding spaces are accepted, so " 4 " gives 4; empty text, "2.5" or a number too big for
    // an int fails.
    n = e->text().trimmed().toInt(&ok);
    return ok;
}

} // namespace

TfCovers::TfCovers(QWidget* parent) : QDialog(parent) {
    setObjectName("fCovers");
    setWindowTitle(QStringLiteral("Covers"));
    setFixedSize(360, 300);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    auto* caption = new QLabel(QStringLiteral("Number of Covers"), this);
    caption->setGeometry(0, 10, 360, 30);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet("font-size: 14pt;");
    ID_Covers = new QLineEdit(QStringLiteral("0"), this);
    ID_Covers->setObjectName("ID_Covers");
    ID_Covers->setGeometry(110, 52, 100, 44);
    ID_Covers->setAlignment(Qt::AlignCenter);
    ID_Covers->setStyleSheet("font-size: 18pt;");
    ID_Covers->installEventFilter(this);
    CM_Up = new TCaptionRepeatButton(QStringLiteral("+"), this);
    CM_Up->setObjectName("CM_Up");
    CM_Up->setGeometry(220, 52, 50, 44);
    CM_Up->OnClick = [this] { UpClick(); };
    CM_Down = new TCaptionRepeatButton(QStringLiteral("-"), this);
    CM_Down->setObjectName("CM_Down");
    CM_Down->setGeometry(50, 52, 50, 44);
    CM_Down->OnClick = [this] { DownClick(); };
    for (int i = 0; i < 8; ++i) {
        auto* b = new TCaptionRepeatButton(QString::number(i + 1), this);
        b->setObjectName(QStringLiteral("RepeatButton%1").arg(i + 1));
        // Two rows of four: i = 5, the button "6", lands in column 1 of row 1, at x = 30 + 78 =
        // 108 and y = 112 + 62 = 174.
        b->setGeometry(30 + (i % 4) * 78, 112 + (i / 4) * 62, 70, 54);
        // A digit button replaces the count and closes the dialog at once, without Done.
        b->OnClick = [this, i] {
            ID_Covers->setText(QString::number(i + 1));
            accept();
        };
        RepeatButton[static_cast<size_t>(i)] = b;
    }
    CM_Done = new QPushButton(QStringLiteral("&Done"), this);
    CM_Done->setObjectName("CM_Done");
    CM_Done->setGeometry(120, 240, 120, 44);
    CM_Done->setStyleSheet("QPushButton { font-size: 12pt; }");
    connect(CM_Done, &QPushButton::clicked, this, &TfCovers::DoneClick);
}

int TfCovers::AskCovers(int Start) {
    ID_Covers->setText(QString::number(Start));
    exec();
    int n = 0;
    // The result of exec is not looked at, so closing the dialog without Done also returns the
    // count in the edit; text that is no whole number gives 0.
    return Count(ID_Covers, n) ? n : 0;
}

void TfCovers::DoneClick() {
    int n = 0;
    if (Count(ID_Covers, n)) {
        accept();
        return;
    }
    // Unreadable text is reset to 0 and the dialog stays open, so the operator sees the change and
    // must confirm again.
    ID_Covers->setText(QStringLiteral("0"));
}

void TfCovers::UpClick() {
    int n = 0;
    // Unreadable text counts as 0, so one step up gives 1.
    ID_Covers->setText(QString::number(Count(ID_Covers, n) ? n + 1 : 1));
}

void TfCovers::DownClick() {
    int n = 0;
    // Unreadable text becomes 0, and a count of 0 is left as it is, so this button never steps
    // below zero.
    if (!Count(ID_Covers, n))
        ID_Covers->setText(QStringLiteral("0"));
    else if (n > 0)
        ID_Covers->setText(QString::number(n - 1));
}

bool TfCovers::eventFilter(QObject* o, QEvent* e) {
    // Only a press on the edit with the touch screen setting on and a keyboard form present opens
    // the number entry; otherwise the edit handles the press itself.
    if (o == ID_Covers && e->type() == QEvent::MouseButtonPress && Store && Store->GetTouchScreen() && fKeyBoard) {
        int n = 0;
        if (!Count(ID_Covers, n)) n = 0;
        try {
            ShowWhole(ID_Covers, QString::number(fKeyBoard->EnterInteger(n, "# of Covers")));
        } catch (const EAbort&) {
            // Exit keeps the count.
        }
        // The press is used up here even after an abort, so the edit does not receive it as well.
        return true;
    }
    return QDialog::eventFilter(o, e);
}
