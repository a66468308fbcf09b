/*
 * Shows messages and questions in one shared dialog, created on first use and deleted by a Qt post
 * routine when the application object goes. ShowMsgBox picks the buttons, sets the texts, fits the
 * height and runs the box modally; the other entry points are wrappers that choose the button set.
 * Button clicks and the close icon both end in done, which passes the result on through the same
 * two members that RunModal hands to RunModalDialog.
 */
#include "ui/controls/MsgBox.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

#include "bpl/shell/ZelAppLock.h"
#include "ui/controls/MsgPictures.h"

namespace {

constexpr int kDesignHeight = 306;

// Turns null by itself if the dialog is deleted elsewhere, so GetFMsgBox then builds a new one and
// FreeFMsgBox deletes nothing twice.
QPointer<TfMsgBox> TheFMsgBox;

void FreeFMsgBox() { delete TheFMsgBox.data(); }

} // namespace

TfMsgBox::TfMsgBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("fMsgBox"));
    setWindowTitle(QStringLiteral("Message"));
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPixelSize(20);
    setFont(formFont);
    setFixedSize(457, kDesignHeight);

    pHeader = new QLabel(this);
    pHeader->setObjectName(QStringLiteral("pHeader"));
    QFont headerFont(QStringLiteral("Tahoma"));
    headerFont.setPixelSize(22);
    headerFont.setBold(true);
    pHeader->setFont(headerFont);
    pHeader->setAlignment(Qt::AlignCenter);
    pHeader->setTextFormat(Qt::PlainText);
    pHeader->setGeometry(0, 0, 457, 52);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(0, 60, 457, 4);

    mMsg = new QLabel(this);
    mMsg->setObjectName(QStringLiteral("mMsg"));
    mMsg->setAlignment(Qt::AlignCenter);
    mMsg->setWordWrap(true);
    mMsg->setTextFormat(Qt::PlainText);
    mMsg->setGeometry(10, 77, 437, 129);

    Image1 = MsgPicture(TMsgPicture::ReceiptPrinter, 32, 33);
    Image2 = MsgPicture(TMsgPicture::DesktopPrinter, 32, 32);

    // Builds a button on the common bottom row; a click closes the dialog with the given result
    // code.
    auto make = [&](const char* name, const QString& caption, int left, int width, int result, const QPixmap& glyph) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(32, 33));
        if (!glyph.isNull()) b->setIcon(QIcon(glyph));
        b->setGeometry(left, 213, width, 83);
        b->setFocusPolicy(Qt::StrongFocus);
        connect(b, &QToolButton::clicked, this, [this, result] { done(result); });
        return b;
    };
    // This button also serves as OK, so it returns mrOk for both captions, and MsgBoxYesNo
    // compares with that rather than with mrYes.
    btnYes = make("btnYes", QStringLiteral("Yes"), 350, 97, mrOk, MsgPicture(TMsgPicture::Tick, 32, 32));
    btnNo = make("btnNo", QStringLiteral("No"), 249, 97, mrNo, MsgPicture(TMsgPicture::Cross, 32, 32));
    // The three choices run from right to left, at 330, 205 and 80, and return mrYes, mrCancel and
    // mrAbort in that order. They overlap the area of Yes and No.
    btnCust1 = make("btnCust1", QString(), 330, 117, mrYes, QPixmap());
    btnCust2 = make("btnCust2", QString(), 205, 117, mrCancel, QPixmap());
    btnCust3 = make("btnCust3", QString(), 80, 117, mrAbort, QPixmap());
    setTabOrder(btnYes, btnNo);
    setTabOrder(btnNo, btnCust1);
    setTabOrder(btnCust1, btnCust2);
    setTabOrder(btnCust2, btnCust3);
}

void TfMsgBox::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The label is anchored top and bottom, the buttons to the bottom.
    const int grow = height() - kDesignHeight;
    // Positions are worked out from the design height, not from the current ones, so repeated
    // resizing adds up no error. At a height of 346, grow is 40: the label becomes 169 high and
    // the buttons sit at 253.
    mMsg->setGeometry(10, 77, 437, std::max(0, 129 + grow));
    for (QToolButton* b : {btnYes, btnNo, btnCust1, btnCust2, btnCust3}) b->move(b->x(), 213 + grow);
}

// Word-wraps the text at the label's width in a rectangle tall enough not to limit it. The form
// then changes by the difference from the label's present height, so it can also shrink after a
// longer message. For a label of 129 and a text of 200, delta is 71 and a form of 306 becomes 377;
// resizeEvent gives the label the extra room.
void TfMsgBox::FitToMessage() {
    const QFontMetrics fm(mMsg->font());
    const QRect measured =
        fm.boundingRect(QRect(0, 0, mMsg->width(), 100000), Qt::AlignCenter | Qt::TextWordWrap, mMsg->text());
    if (measured.isNull() && !mMsg->text().isEmpty()) return;  // could not measure: leave it
    const int delta = measured.height() - mMsg->height();
    if (delta != 0) setFixedSize(width(), height() + delta);
}

void TfMsgBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The first button shown, in this order, takes the focus and so becomes the one that Enter
    // presses.
    for (QToolButton* b : {btnYes, btnNo, btnCust1, btnCust2, btnCust3})
        if (!b->isHidden()) {
            b->setFocus();
            break;
        }
    raise();
    activateWindow();
}

void TfMsgBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The buttons are tool buttons, which QDialog doesn't treat as default buttons, so Enter
        // has to click the focused one here.
        if (auto* b = qobject_cast<QToolButton*>(focusWidget()); b && b->isVisible() && b->isEnabled()) b->click();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // No, when shown; a box of one button (OK) closes with it.
        QToolButton* only = nullptr;
        int shown = 0;
        for (QToolButton* b : {btnYes, btnNo, btnCust1, btnCust2, btnCust3})
            if (!b->isHidden()) {
                only = b;
                ++shown;
            }
        // With the three choices shown neither case applies, and the return keeps the key from
        // QDialog, so Escape leaves the box open.
        if (!btnNo->isHidden()) btnNo->click();
        else if (shown == 1) only->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfMsgBox::reject() {
    // The close icon gives Cancel.
    done(mrCancel);
}

void TfMsgBox::done(int r) {
    EndModalDialog(r, FCallResult, FLoop);
    QDialog::done(r);
}

// Centres on the primary screen using the current size, so FitToMessage must come first. A 457 x
// 306 box on a 1920 x 1080 screen at the origin goes to (731, 387).
int TfMsgBox::RunModal() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
    }
    return RunModalDialog(this, FCallResult, FLoop);
}

TfMsgBox* GetFMsgBox() {
    if (!TheFMsgBox) {
        TheFMsgBox = new TfMsgBox();
        qAddPostRoutine(FreeFMsgBox);
    }
    return TheFMsgBox;
}

int ShowMsgBox(const QString& Header, const QString& Msg, TMsgDlgButtons Buttons) {
    TfMsgBox* box = GetFMsgBox();
    auto has = [&](TMsgDlgBtn b) { return (Buttons & (1u << b)) != 0; };
    // mbAll stands for the three custom buttons here, not for all the standard ones. mbYes and
    // mbOK share btnYes, with the OK caption winning if both are set; mbCancel, mbAbort, mbRetry
    // and mbIgnore show no button.
    for (QToolButton* b : {box->btnCust1, box->btnCust2, box->btnCust3}) b->setVisible(has(mbAll));
    box->btnYes->setVisible(has(mbYes) || has(mbOK));
    box->btnNo->setVisible(has(mbNo));
    box->btnYes->setText(has(mbOK) ? QStringLiteral("OK") : QStringLiteral("Yes"));
    // An earlier showing is answered first.
    while (box->isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    box->pHeader->setText(Header);
    box->mMsg->setText(Msg);
    // Must follow setText, because it measures the text held by the label.
    box->FitToMessage();
    // Shown from inside a wait: the box must get its keyboard and mouse input.
    AppLock().RestoreHandler();
    return box->RunModal();
}

int MsgBoxOk(const QString& Header, const QString& Msg) { return ShowMsgBox(Header, Msg, MsgDlgSet({mbOK})); }

// True only for the Yes button; No and the close icon give other codes and count as false.
bool MsgBoxYesNo(const QString& Header, const QString& Msg) {
    return ShowMsgBox(Header, Msg, MsgDlgSet({mbYes, mbNo})) == mrOk;
}

// Takes the message before the header, the reverse of ShowMsgBox; both are strings, so the
// compiler won't notice a swap.
int MsgBoxChoice(const QString& Msg, const QString& Header, const QString& Choice1, const QString& Choice2,
                 const QString& Choice3) {
    TfMsgBox* box = GetFMsgBox();
    if (Choice1.contains(QLatin1String("PO&S Printer"))) {
        box->btnCust1->setIcon(QIcon(box->Image1));
        box->btnCust2->setIcon(QIcon(box->Image2));
    } else {
        // The dialog is shared, so icons set by an earlier printer question have to be removed.
        box->btnCust1->setIcon(QIcon());
        box->btnCust2->setIcon(QIcon());
    }
    box->btnCust1->setText(Choice1);
    box->btnCust2->setText(Choice2);
    box->btnCust3->setText(Choice3);
    return ShowMsgBox(Header, Msg, MsgDlgSet({mbAll}));
}
