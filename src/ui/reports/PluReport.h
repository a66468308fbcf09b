#pragma once
// TfPluReportForm: the item list, reorder, count-down and stock valuation listings of the
// start menu, one page each, printed on the receipt printer or, for the reorder and the
// stock valuation, on A4 through the report templates.
#include <QDialog>

#include <string>

#include "bpl/reports/ZelPluReport.h"
#include "bpl/reports/ZelReportServices.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TfPrintForm;

class TfPluReportForm : public QDialog, public TfPluReport {
    Q_OBJECT
public:
    // Print: the print form whose printer and preview the listings go to.
    explicit TfPluReportForm(TfPrintForm* Print, QWidget* parent = nullptr);

    void ShowReport(int Page) override;
    void rgGroupByClick();
    void CM_PrintClick();
    // The page's choices as the listing takes them.
    TPluReportOptions Options() const;

    QLabel* lCaption;
    QStackedWidget* Pages;
    QRadioButton *rbNoGrouping, *rbDepartments, *rbGroups;   // rgGroupBy
    QGroupBox* gbPluFilter;
    QComboBox *cbPluFilter, *cbDept, *cbDeptSV;
    QCheckBox *chReorderA4, *chIgnoreNegatives, *chIgnoreZeroCost, *chStkValA4, *chStkAllowNegative;
    QPushButton *btnPrint, *CM_Done;

private:
    TfPrintForm* FPrint;
};
