#pragma once
// TfFingerPrint ("Clerk Registration"): one finger from the reader, matched against the
// clerks' enrolled templates; its answer is the clerk code the clerk-number prompt takes.
// The keyboard makes one per prompt and frees it afterwards.
#include <QDialog>
#include <memory>

#include "bpl/clerks/ZelFingerReader.h"
#include "bpl/sale/ZelSalesScreenServices.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfFingerPrintForm : public QDialog, public TfFingerPrint {
    Q_OBJECT
public:
    // KeyOn and KeyOff are the keyboard's "Logon" and "Logoff" buttons (either may be null).
    TfFingerPrintForm(QPushButton* KeyOn, QPushButton* KeyOff, QWidget* parent = nullptr);
    ~TfFingerPrintForm() override;

    // Shows the form modally; the matched clerk code, empty when closed without a match.
    std::string Execute(std::string& ClerkCode) override;
    std::string Execute();

    QLabel* Label1;
    QPlainTextEdit* Memo1;
    QPushButton* btnOn;    // "Logon"
    QPushButton* btnOff;   // "Logoff"
    QPushButton* btnClose;
    TFingerReader* Reader() const { return FReader.get(); }

private:
    void SampleReady(const std::string& Sample);

    std::unique_ptr<TFingerReader> FReader;
    bool FCapturing = false;
    std::string FCode;
    QPushButton* FKeyOn;
    QPushButton* FKeyOff;
};
