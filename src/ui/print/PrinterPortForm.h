#pragma once
// The printer-port form: the spooler of this terminal's printers (TfPrinterPort) with
// its small window, shown while printers are stopped or updated, whose button aborts the
// print jobs in progress.
#include <QDialog>

#include "bpl/print/PrinterPort.h"

class QLabel;
class QPushButton;

class TfPrinterPortForm : public QDialog, public TfPrinterPort {
public:
    explicit TfPrinterPortForm(QWidget* Parent = nullptr);
    ~TfPrinterPortForm() override;
    QLabel* Label1 = nullptr;
    QPushButton* CM_Cancel = nullptr;
    void ShowWindow(const std::string& Label, bool ButtonEnabled) override;
    void HideWindow() override;

protected:
    void ServeMainThread() override;
};
