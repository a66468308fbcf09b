#pragma once
// The tip dialog the tender screen's "Tip" button opens: a percentage of the sale, a
// round-up of the total or a fixed amount, each asked on the on-screen keyboard.
#include <QDialog>

#include "common/Currency.h"

class QLabel;
class QPushButton;

class TfTip : public QDialog {
    Q_OBJECT
public:
    explicit TfTip(QWidget* parent = nullptr);

    // Amount: the amount due with the current tip, without any cash-out. The tip shown
    // when the dialog closes, however it closes.
    Currency AskTip(Currency Amount, Currency Tip);

    Currency CurrentTip;
    Currency SaleAmount;
    QLabel *lcaption, *ID_SaleTotal, *ID_CurrentTip;
    QPushButton *CM_Percentage, *CM_RoundUp, *CM_Amount, *CM_Done;

    void PercentageClick();
    void RoundUpClick();
    void AmountClick();

private:
    void ShowAmounts();
};

// The tip of a percent of the sale, rounded once to the cent, halves away from zero.
Currency TipOfPercent(Currency Sale, Currency Percent);
