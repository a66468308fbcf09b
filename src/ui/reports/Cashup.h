#pragma once
// TfCashupForm ("Cashup"): the drawer counted by denomination before a period or shift
// report; the float left in the drawer comes off, the rest is the cash taken from sales.
#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "bpl/reports/ZelReportServices.h"
#include "common/Currency.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfCashupForm : public QDialog, public TfCashup {
    Q_OBJECT
public:
    static constexpr int Rows = 11;
    // Opens the signed-on clerk's drawer.
    explicit TfCashupForm(QWidget* parent = nullptr);

    bool Execute(Currency& Counted) override;

    void eQty0Click(int Row);
    void eQty0Change(int Row);
    void eQty0Exit(int Row);
    void eCash0Click(int Row);
    void eCash0Exit(int Row);
    // True when the key was taken (a digit inserted, or a key that may not edit a value).
    bool OrigEditKeyPress(QLineEdit* Edit, const QString& Key);
    void eFloatClick();
    void eCashTotalChange();
    void CM_PrnBWClick();
    void UpdateTotal();
    static void InsertDigit(QLineEdit* Edit, QChar Digit);
    // The slip as printed, line by line.
    std::vector<std::string> SlipLines() const;
    // The denomination of a row, read from its caption.
    Currency Denomination(int Row) const;

    std::array<QLabel*, Rows> lCurr{};
    std::array<QLineEdit*, Rows> eQty{};
    std::array<QLineEdit*, Rows> eCash{};
    QLineEdit *eCashTotal, *eFloat, *eSales;
    QPushButton *CM_PrnBW, *CM_DoneBW;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int RowOf(QObject* Edit, const std::array<QLineEdit*, Rows>& Column) const;
    // Why a box's text cannot be counted; empty when it can.
    std::string Refusal(const QLineEdit* Edit) const;
    // A box being left: the focus its handling moves leaves no second box.
    bool FLeaving = false;
    bool TouchScreen() const;
};
