#pragma once
// TfPayoutRepForm: the money paid out (or the cancelled sales) between two days, for every
// clerk or one, handed to the print form.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "bpl/reports/ZelPayoutReport.h"
#include "bpl/reports/ZelReportServices.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

class TfPayoutRepForm : public QDialog, public TfPayoutRep {
    Q_OBJECT
public:
    // Print hands the finished lines to the print form.
    explicit TfPayoutRepForm(std::function<void(const std::vector<std::string>&)> Print, QWidget* parent = nullptr);

    void ShowForm(int Kind) override;
    void Button1Click();

    QLabel* lCaption;
    QComboBox* CClerks;
    QDateEdit *dtFrom, *dtTo;
    QPushButton *btnPrint, *btnClose;

private:
    int FKind = 0;
    TPayoutReport FReport;
    std::function<void(const std::vector<std::string>&)> FPrint;
};
