#pragma once
// TfShiftSnapshot: "Shift Snapshot", the last hour of trading in quarter hours with the
// open sales and the shift's item sales, and "Clerk Tender", a month of cash and card
// takings of one clerk against the store's. The sales screen opens one page or the other.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "bpl/reports/ZelShiftSnapshot.h"

class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;

class TfShiftSnapshot : public QDialog {
    Q_OBJECT
public:
    // PrintLines prints the clerk report form's cash/card report ("POS").
    explicit TfShiftSnapshot(std::function<void(const std::vector<std::string>&)> PrintLines,
                             QWidget* parent = nullptr);

    // 0 the shift snapshot, 1 the clerk tender chart; modal.
    int ShowPage(int Index);
    void tsShiftShow();
    void tsTenderShow();
    void btnPrevMonthClick(bool Next);
    void RzBitBtn2Click();
    void LoadClerkTender();
    // The selected entry's clerk number ("number=name" before the "=", trimmed) and name.
    std::string SelectedClerk() const;
    std::string SelectedName() const;
    // The month chart as a one-page A4 PDF.
    QByteArray TenderPdf();

    TShiftSnapshot Snapshot;
    TClerkTender Tender;

    QTabWidget* PageControl;
    QWidget *tsShift, *tsTender;
    QChartView *ShiftChart, *ClerkTenderChart;
    QBarSeries* ShiftChartSeries;
    QBarSet* ShiftBars;
    QLineSeries *ClerkCashSeries, *StoreCashSeries, *ClerkCardSeries, *StoreCardSeries;
    QLabel *lHourItemSales, *lHourItemCost, *lHourProfit, *lHourLabour;
    QLabel *lShiftItemSales, *lShiftItemCost, *lShiftProfit, *lShiftLabour;
    QLabel *lOpenSales, *lOpenCost, *lOpenProfit;
    QLabel *lInterval, *lColours;
    QComboBox* cbClerk;
    QProgressBar* Progress;
    QPushButton *btnPrevMonth, *RzBitBtn1, *RzBitBtn2, *CM_Close;

private:
    void AddTenderPoints();
    void Safely(const std::function<void()>& Work);
    std::function<void(const std::vector<std::string>&)> FPrintLines;
};
