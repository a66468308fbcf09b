#pragma once
// TfPriceLevel: the price level chooser and the PLU shift chooser, created for one
// question each.
#include <QDialog>
#include <array>
#include <string>

class QLabel;
class QPushButton;
class TSaleGridView;

class TfPriceLevel : public QDialog {
    Q_OBJECT
public:
    explicit TfPriceLevel(QWidget* parent = nullptr);

    // The pressed level 1-6; 1 without showing when no level is offered; 0 when the
    // chooser was left (Escape, closed) without one.
    int AskLevel();
    // The code chosen for the grid's current row, written into its code column; 0 when
    // nothing (other than the code itself) is found or the code is not a whole number.
    long long AskPluShift(TSaleGridView& Grid);

    std::array<QPushButton*, 6> Btn{};   // Btn1..Btn6, tag = level or code
    QLabel* lCaption;
    // The sizing on showing: height halved plus 16 under 4 buttons, width n x w / 3 under 3.
    void FitButtons();

private:
    bool Run();   // true when a button was pressed (FResult its tag)
    class QGridLayout* FGrid = nullptr;
    bool FPluShift = false;
    long long FResult = 0;
};
