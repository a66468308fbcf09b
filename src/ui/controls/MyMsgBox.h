#pragma once
// The program-wide touch message box: up to three large buttons on one row, and a
// non-modal wait message. One instance, made on first use.
#include <QDialog>
#include <QString>
#include <functional>

#include "ui/controls/QUIBControls.h"

class QLabel;

class QEventLoop;

// Modal results of the boxes.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrYes = 6, mrNo = 7 };

class TMyMsgBox : public QDialog {
    Q_OBJECT
public:
    using TShowHideHook = std::function<void(TMyMsgBox*)>;

    explicit TMyMsgBox(QWidget* parent = nullptr);

    int ShowOk(const QString& Msg, const QString& Caption);
    int ShowCancel(const QString& Msg, const QString& Caption);
    int ShowYesNo(const QString& Msg, const QString& Caption);
    int ShowYesNoCancel(const QString& Msg, const QString& Caption);
    int ShowOptions2(const QString& Msg, const QString& Caption, const QString& Option1, const QString& Option2);
    int ShowOptions3(const QString& Msg, const QString& Caption, const QString& Option1, const QString& Option2,
                     const QString& Option3);
    bool ShowConfirm(const QString& Msg, const QString& Caption, const QString& YesCaption);
    // Returns at once; the box stays up as a wait message until hidden.
    void ShowNonModal(const QString& Msg, const QString& Caption);
    // Called with the box when it shows modally and with nothing when it goes.
    void SetShowHideHook(TShowHideHook hook) { FShowHideHook = std::move(hook); }
    const TShowHideHook& ShowHideHook() const { return FShowHideHook; }

    bool IsWaitMessage() const { return FWaitMessage && isVisible(); }
    // Design sizes are at 120 pixels per inch; this is the factor to the screen.
    double Scale() const { return FScale; }

    QLabel* lMsg;
    QLabel* lCaption;  // the caption, drawn in the box: a kiosk has no title bar
    QWidget* Panel1;
    TquibButton* CM_Yes;
    TquibButton* CM_No;
    TquibButton* CM_Cancel;
    TquibButton* CM_Opt1;
    TquibButton* CM_Opt2;
    TquibButton* CM_Opt3;
    TImageList Images;

    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;
    void reject() override;

private:
    int S(int designPixels) const;
    void Prepare(const QString& Msg, const QString& Caption);
    int ShowModal();

    double FScale = 1.0;
    bool FWaitMessage = false;
    int* FCallResult = nullptr;
    QEventLoop* FLoop = nullptr;
    TShowHideHook FShowHideHook;
};

// The single box, created on first use.
TMyMsgBox* GetMsgBox();
void MyMsgShow(const QString& Msg, const QString& Caption);
void MyMsgHide();
int MyMsgCancel(const QString& Msg, const QString& Caption);
int MyMsgYesNoCancel(const QString& Msg, const QString& Caption);

// The text a box shows for Msg: at most 200 characters, then "...".
// Shows dlg application-modal in a loop of its own until done() is called, and
// returns the result given to that call. Unlike QDialog::exec it can run again
// from inside an earlier showing that has already been answered.
int RunModalDialog(QDialog* dlg, int*& callResult, QEventLoop*& loop);
// done() of such a dialog: hands the result to the waiting call.
void EndModalDialog(int result, int*& callResult, QEventLoop*& loop);

QString MsgBoxCutText(const QString& Msg);
// Lines of a message split at CR LF, CR or LF.
int MsgLineCount(const QString& Msg);
