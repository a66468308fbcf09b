#pragma once
// TfClerkReportForm ("Clerk Report"): one clerk's or every clerk's sales or negatives
// between two dates, and the cash/card report of the last 30 days, printed through the
// print form.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "bpl/reports/ZelClerkReport.h"
#include "bpl/reports/ZelReportServices.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

class TfClerkReportForm : public QDialog, public TfClerkReport {
    Q_OBJECT
public:
    // Print hands the finished lines to the print form.
    explicit TfClerkReportForm(std::function<void(const std::vector<std::string>&)> Print, QWidget* parent = nullptr);

    // The dates from today - 30 to today, the first clerk; modal.
    int ShowModal();
    void btnCashCardsClick() override;
    void CM_PrnRPTClick();
    void ID_DoAllClick();
    // The form's choices as the report takes them.
    TClerkReportOptions Options() const;

    TClerkReport Report;
    QLabel* lClerk;
    QComboBox* ID_Clerk;
    QDateEdit *ID_StartDate, *ID_EndDate;
    QRadioButton *rbDepartment, *rbGroup, *rbNoGrouping;   // ID_GroupBy
    QCheckBox *ID_ShowItems, *ID_ShowAverages, *ID_DoAll;
    QRadioButton *rbSales, *rbNegatives;                   // rgReportType
    QPushButton *CM_PrnRPT, *btnCashCards, *CM_DoneBW;

private:
    void Hand(const std::vector<std::string>& Lines);
    std::function<void(const std::vector<std::string>&)> FPrint;
};
