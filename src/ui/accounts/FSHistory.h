#pragma once
// TfFSHistory ("Shopper History"): the current shopper's recent purchases and points, from
// the store's TRACKLOG or from the shopper server, printed on the receipt printer or
// previewed.
#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSpinBox;

class TfFSHistory : public QDialog {
    Q_OBJECT
public:
    explicit TfFSHistory(QWidget* parent = nullptr);
    // Shows the form for the current shopper, modally.
    static void ShowModalFor(QWidget* owner);

    // The report's lines for the current shopper and Count (0: every docket); empty, with
    // the reason told, when there is nothing to print.
    std::vector<std::string> ReportLines();
    // "&Print" (Show false) and "&Show" (Show true).
    void cmPrintClick(bool Show);

    QLabel* lCustomer;
    QSpinBox* seCount;
    QPushButton *btnPrint, *btnShow, *btnDone;
};
