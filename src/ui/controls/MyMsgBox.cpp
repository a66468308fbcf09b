/*
 * Runs one reusable dialog both as a set of modal questions and as a wait message. A Show call
 * first has Prepare clear the previous box and hide the buttons, then shows the buttons it needs
 * and enters ShowModal. That waits in RunModalDialog until a button calls done(), and
 * EndModalDialog hands the button's modal result back through FCallResult and FLoop. Because the
 * dialog is reused, what one call changes must be reset by Prepare, by that call or by the next.
 */
#include "ui/controls/MyMsgBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <vector>

#include "ui/controls/MsgPictures.h"

QString MsgBoxCutText(const QString& Msg) {
    if (Msg.size() > 200) return Msg.left(200) + QStringLiteral("...");
    return Msg;
}

// A break counts only when something follows it: "a", CR LF, "b", LF gives 2, since the pair is
// one break and the last LF ends the text. Lines made by word wrap are not counted.
int MsgLineCount(const QString& Msg) {
    if (Msg.isEmpty()) return 0;
    int lines = 1;
    for (qsizetype i = 0; i < Msg.size(); ++i) {
        if (Msg[i] == QLatin1Char('\r')) {
            if (i + 1 < Msg.size() && Msg[i + 1] == QLatin1Char('\n')) ++i;
            if (i + 1 < Msg.size()) ++lines;
        } else if (Msg[i] == QLatin1Char('\n')) {
            if (i + 1 < Msg.size()) ++lines;
        }
    }
    return lines;
}

namespace {
constexpr int kCaptionStrip = 30;
} // namespace

TMyMsgBox::TMyMsgBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("MyMsgBox"));
    setWindowTitle(QStringLiteral("Pos Message Box"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Needed before the first S() call. At 96 dots per inch the factor is 0.8, so S(493) is 394,
    // S(289) is 231 and S(30) is 24: a box of 394 by 255.
    if (screen) FScale = screen->logicalDotsPerInchY() / 120.0;
    // The caption strip above the message; the box grows by it.
    const int strip = S(kCaptionStrip);
    setFixedSize(S(493), S(289) + strip);

    QFont captionFont(QStringLiteral("Tahoma"));
    captionFont.setPixelSize(S(18));
    captionFont.setBold(true);
    lCaption = new QLabel(this);
    lCaption->setObjectName(QStringLiteral("lCaption"));
    lCaption->setGeometry(0, 0, S(493), strip);
    lCaption->setFont(captionFont);
    lCaption->setTextFormat(Qt::PlainText);
    lCaption->setAlignment(Qt::AlignCenter);
    lCaption->setAutoFillBackground(true);
    QPalette captionColours = lCaption->palette();
    captionColours.setColor(QPalette::Window, QColor(0x00, 0x30, 0x80));
    captionColours.setColor(QPalette::WindowText, Qt::white);
    lCaption->setPalette(captionColours);

    QFont msgFont(QStringLiteral("Tahoma"));
    msgFont.setPixelSize(S(22));
    lMsg = new QLabel(this);
    lMsg->setObjectName(QStringLiteral("lMsg"));
    lMsg->setGeometry(S(12), strip + S(10), S(465), S(172));
    lMsg->setFont(msgFont);
    lMsg->setWordWrap(true);
    lMsg->setTextFormat(Qt::PlainText);
    lMsg->setAlignment(Qt::AlignCenter);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, S(20), S(20));
    Panel1->setFocusPolicy(Qt::StrongFocus);

    const int side = S(18);
    Images.Width = Images.Height = side;
    // The order gives the image index passed to make(): 0, 1 or 2, with -1 for no picture. The
    // buttons keep a pointer to Images.
    Images.Images = {MsgPicture(TMsgPicture::Cross, side, side), MsgPicture(TMsgPicture::NoEntry, side, side),
                     MsgPicture(TMsgPicture::Tick, side, side)};

    QFont buttonFont(QStringLiteral("Tahoma"));
    buttonFont.setPixelSize(S(17));
    auto make = [&](const char* name, const QString& caption, int left, int width, int height, int result,
                    int image) {
        auto* b = new TquibButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->SetCaption(caption);
        // Placed from the bottom edge, so the fixed size must already be set.
        b->setGeometry(S(left), this->height() - S(60), S(width), S(height));
        b->setFont(buttonFont);
        b->SetModalResult(result);
        b->SetImageList(&Images);
        b->SetImageIndex(image);
        // Hidden explicitly, or showing the dialog would bring the button up too.
        b->hide();
        return b;
    };
    CM_Yes = make("CM_Yes", QStringLiteral("Yes"), 330, 155, 60, mrYes, 2);
    CM_No = make("CM_No", QStringLiteral("&No"), 170, 155, 60, mrNo, 1);
    CM_Cancel = make("CM_Cancel", QStringLiteral("Cancel"), 12, 153, 60, mrCancel, 0);
    CM_Opt1 = make("CM_Opt1", QString(), 330, 155, 61, mrYes, -1);
    CM_Opt2 = make("CM_Opt2", QString(), 170, 155, 61, mrNo, -1);
    CM_Opt3 = make("CM_Opt3", QString(), 12, 153, 61, mrAbort, -1);
    CM_Yes->SetDefault(true);
    CM_Cancel->SetCancel(true);
}

int TMyMsgBox::S(int v) const { return int(v * FScale + 0.5); }

void TMyMsgBox::Prepare(const QString& Msg, const QString& Caption) {
    // A box already up: a wait message goes away now (nobody else may ever hide
    // it, and this call would wait for it forever); a modal showing is waited out.
    if (isVisible() && FWaitMessage) hide();
    while (isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FWaitMessage = false;

    // Changing a flag hides a window, so it is done here, where the box is already hidden.
    if (windowFlags() & Qt::WindowStaysOnTopHint) setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
    }
    setWindowTitle(Caption);
    lCaption->setText(Caption);
    for (TquibButton* b : {CM_Yes, CM_No, CM_Cancel, CM_Opt1, CM_Opt2, CM_Opt3}) {
        b->hide();
        b->move(b->x(), height() - S(60));
    }
    lMsg->setText(MsgBoxCutText(Msg));
    // Judged on the uncut text: up to two lines are centred, three or more are left-aligned.
    lMsg->setAlignment(MsgLineCount(Msg) < 3 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    CM_Opt2->SetImageIndex(-1);
}

// The two references are the dialog's members. While this call waits they point at its locals,
// which is how EndModalDialog reaches them. An answer clears both, so callResult still equal to
// &result means the question is open.
int RunModalDialog(QDialog* dlg, int*& callResult, QEventLoop*& loop) {
    int result = mrNone;
    QEventLoop own;
    int* savedResult = callResult;
    QEventLoop* savedLoop = loop;
    callResult = &result;
    loop = &own;
    dlg->setResult(mrNone);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->show();
    // The answer may already come during show(). An exit() given before exec() has no effect, so
    // the loop must not start then.
    if (dlg->isVisible() && callResult == &result) own.exec(QEventLoop::DialogExec);
    if (callResult == &result) {  // left without an answer
        // Otherwise the members would keep pointing at locals of this finished call.
        callResult = savedResult;
        loop = savedLoop;
    }
    return result;
}

// Both pointers are cleared, so a second done() for the same question changes nothing. For a wait
// message they are null and only the hiding in done() remains.
void EndModalDialog(int r, int*& callResult, QEventLoop*& loop) {
    if (callResult) *callResult = r;
    callResult = nullptr;
    if (loop) loop->exit();
    loop = nullptr;
}

void TMyMsgBox::done(int r) {
    // Comes before QDialog::done, which emits finished(): a handler that shows the box again then
    // finds the pointers free, and this call cannot answer its question.
    EndModalDialog(r, FCallResult, FLoop);
    QDialog::done(r);
}

void TMyMsgBox::reject() {
    // Closed by the window manager: as a Cancel.
    done(mrCancel);
}

void TMyMsgBox::keyPressEvent(QKeyEvent* e) {
    // Esc and Enter act only through the buttons that take them.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(e);
}

void TMyMsgBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The panel leaves keys unused, so they travel up to the dialog, where the buttons' event
    // filters see them. A focused button would keep Enter from the default button.
    Panel1->setFocus();
    raise();
    activateWindow();
}

int TMyMsgBox::ShowModal() {
    if (FShowHideHook) FShowHideHook(this);
    // Other stay-on-top windows of the program must not cover the question.
    std::vector<QPointer<QWidget>> topmost;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
            topmost.emplace_back(w);
            // Changing the flag hides the window, hence the show() after it. The QPointer turns
            // null if the window is destroyed while the question is up.
            w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            w->show();
        }
    }
    // Without a No button, as in the OK box, Esc also presses CM_Yes. isHidden() is asked because
    // no child counts as visible before the dialog is shown.
    CM_Yes->SetCancel(CM_No->isHidden());
    int result = mrNone;
    auto restore = [&] {
        for (const QPointer<QWidget>& w : topmost) {
            if (!w) continue;
            w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            w->show();
        }
        if (FShowHideHook) FShowHideHook(nullptr);
    };
    try {
        result = RunModalDialog(this, FCallResult, FLoop);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

// The answer is mrYes, not mrOk, since the OK button is CM_Yes with another caption.
int TMyMsgBox::ShowOk(const QString& Msg, const QString& Caption) {
    Prepare(Msg, Caption);
    CM_Yes->SetCaption(QStringLiteral("OK"));
    CM_Yes->show();
    return ShowModal();
}

int TMyMsgBox::ShowCancel(const QString& Msg, const QString& Caption) {
    Prepare(Msg, Caption);
    CM_Cancel->show();
    return ShowModal();
}

int TMyMsgBox::ShowYesNo(const QString& Msg, const QString& Caption) {
    Prepare(Msg, Caption);
    CM_Yes->SetCaption(QStringLiteral("Yes"));
    CM_Yes->show();
    CM_No->show();
    return ShowModal();
}

int TMyMsgBox::ShowYesNoCancel(const QString& Msg, const QString& Caption) {
    Prepare(Msg, Caption);
    CM_Yes->SetCaption(QStringLiteral("Yes"));
    CM_Yes->show();
    CM_No->show();
    CM_Cancel->show();
    return ShowModal();
}

int TMyMsgBox::ShowOptions2(const QString& Msg, const QString& Caption, const QString& Option1,
                            const QString& Option2) {
    Prepare(Msg, Caption);
    CM_Opt1->SetCaption(Option1);
    CM_Opt2->SetCaption(Option2);
    CM_Opt1->show();
    CM_Opt2->show();
    CM_Cancel->show();
    return ShowModal();
}

// Option1 gives mrYes, Option2 mrNo and Option3 mrAbort.
int TMyMsgBox::ShowOptions3(const QString& Msg, const QString& Caption, const QString& Option1,
                            const QString& Option2, const QString& Option3) {
    Prepare(Msg, Caption);
    CM_Opt1->SetCaption(Option1);
    CM_Opt2->SetCaption(Option2);
    CM_Opt3->SetCaption(Option3);
    if (Option2 == QLatin1String("Cancel")) CM_Opt2->SetImageIndex(0);
    CM_Opt1->show();
    CM_Opt2->show();
    CM_Opt3->show();
    return ShowModal();
}

// No is relabelled "Cancel", so backing out gives mrNo and false. The other Show calls do not set
// CM_No's caption, so it must be put back here, also after an exception, or it would stay "Cancel"
// and lose Alt+N.
bool TMyMsgBox::ShowConfirm(const QString& Msg, const QString& Caption, const QString& YesCaption) {
    Prepare(Msg, Caption);
    CM_Yes->SetCaption(YesCaption);
    CM_No->SetCaption(QStringLiteral("Cancel"));
    CM_Yes->show();
    CM_No->show();
    int r = mrNone;
    try {
        r = ShowModal();
    } catch (...) {
        CM_Yes->SetCaption(QStringLiteral("Yes"));
        CM_No->SetCaption(QStringLiteral("&No"));
        throw;
    }
    CM_Yes->SetCaption(QStringLiteral("Yes"));
    CM_No->SetCaption(QStringLiteral("&No"));
    return r == mrYes;
}

void TMyMsgBox::ShowNonModal(const QString& Msg, const QString& Caption) {
    Prepare(Msg, Caption);
    FWaitMessage = true;
    // Needed before show(), as an earlier question leaves the box application-modal.
    setWindowModality(Qt::NonModal);
    show();
}

namespace {

QPointer<TMyMsgBox> TheMsgBox;

void FreeMsgBox() { delete TheMsgBox.data(); }

} // namespace

TMyMsgBox* GetMsgBox() {
    if (!TheMsgBox) {
        TheMsgBox = new TMyMsgBox();
        // Owned by the application: it goes when the application goes.
        qAddPostRoutine(FreeMsgBox);
    }
    return TheMsgBox;
}

void MyMsgShow(const QString& Msg, const QString& Caption) { GetMsgBox()->ShowNonModal(Msg, Caption); }

// With no box yet, this makes one first.
void MyMsgHide() { GetMsgBox()->hide(); }

int MyMsgCancel(const QString& Msg, const QString& Caption) { return GetMsgBox()->ShowCancel(Msg, Caption); }

int MyMsgYesNoCancel(const QString& Msg, const QString& Caption) {
    return GetMsgBox()->ShowYesNoCancel(Msg, Caption);
}
