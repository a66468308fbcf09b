#pragma once
// The message box with a bold header and picture buttons.
#include <QDialog>
#include <cstdint>

#include "ui/controls/MyMsgBox.h"

class QLabel;
class QFrame;
class QToolButton;

// The message-dialog button set, bit i for the button in this order.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll };
using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons MsgDlgSet(std::initializer_list<TMsgDlgBtn> buttons) {
    TMsgDlgButtons set = 0;
    for (TMsgDlgBtn b : buttons) set = TMsgDlgButtons(set | (1u << b));
    return set;
}

class TfMsgBox : public QDialog {
    Q_OBJECT
public:
    explicit TfMsgBox(QWidget* parent = nullptr);

    QLabel* pHeader;
    QFrame* Bevel1;
    QLabel* mMsg;
    QToolButton* btnYes;
    QToolButton* btnNo;
    QToolButton* btnCust1;
    QToolButton* btnCust2;
    QToolButton* btnCust3;
    QPixmap Image1;  // receipt printer
    QPixmap Image2;  // desktop printer

    void done(int r) override;
    int RunModal();
    // Fits the form's height to the message measured word-wrapped in the label.
    void FitToMessage();

protected:
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void reject() override;

private:
    int* FCallResult = nullptr;
    QEventLoop* FLoop = nullptr;
};

TfMsgBox* GetFMsgBox();
int ShowMsgBox(const QString& Header, const QString& Msg, TMsgDlgButtons Buttons);
int MsgBoxOk(const QString& Header, const QString& Msg);
bool MsgBoxYesNo(const QString& Header, const QString& Msg);
int MsgBoxChoice(const QString& Msg, const QString& Header, const QString& Choice1, const QString& Choice2,
                 const QString& Choice3);
