#pragma once
// The menu of cash-drawer and payment operations that are not a sale ("Misc Payment
// Operations"): the sales screen shows it when Total is pressed on a sale without lines.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class TfPayMisc : public QDialog {
    Q_OBJECT
public:
    explicit TfPayMisc(QWidget* parent = nullptr);

    // The modal result: 1 OK, 2 cancel, or what the layby screen ended with.
    int ShowMenu();
    bool EnsureShopper(const std::string& What);

    void CM_OpenDrawerClick();
    void CM_CashOutClick();
    void CM_PayLaybyClick();
    void CM_PayInvoiceClick();
    void CM_ShopperDollarsClick();
    void btnEftposCashoutClick();
    void btnVoucherBalanceClick();
    void RzBitBtn1Click();
    void CM_CancelClick();
    void PrintVoucherHistory(const std::string& Number);
    // Ends the menu's modal run with Result (or leaves it as the result when not shown).
    void Finish(int Result);

    QLabel* lCaption;
    QPushButton *CM_OpenDrawer, *CM_CashOut, *CM_PayLayby, *btnVoucherBalance, *CM_PayInvoice, *CM_ShopperDollars,
        *btnEftposCashout, *RzBitBtn1, *CM_Cancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Run(void (TfPayMisc::*Click)());
    void OpenDrawer();
};
