#pragma once
// The paid-out and reason dialog TfPayout: shows a TPayout and forwards the operator's
// presses to it. The callers make one for each use.
#include <QDialog>
#include <array>

#include "bpl/tender/ZelPayout.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

class TfPayout : public QDialog {
    Q_OBJECT
public:
    explicit TfPayout(QWidget* parent = nullptr);

    TPayout Payout;

    bool PayOut(bool Refund) { return Run([&] { return Payout.PayOut(Refund); }); }
    bool NoSale(Currency Amount) { return Run([&] { return Payout.NoSale(Amount); }); }
    bool AskCancelReason(Currency Total) { return Run([&] { return Payout.AskCancelReason(Total); }); }
    bool AskDeleteReason(int Row) { return Run([&] { return Payout.AskDeleteReason(Row); }); }
    bool AskRefundReason() { return Run([&] { return Payout.AskRefundReason(); }); }
    bool DrawerPickup() { return Run([&] { return Payout.DrawerPickup(); }); }
    void AddReason(const std::string& Text) { Payout.AddReason(Text); }
    void PrintDocket(bool Reprint) { Payout.PrintDocket(Reprint); }
    std::string SelectedReason() const { return Payout.SelectedReason(); }

    // Widgets by their form names.
    QWidget *Panel1, *Panel2, *pNamePhone;
    QLabel *lHeader, *lAmount;
    QListWidget* lbReason;
    QLineEdit *EReason, *ECash, *eName, *ePhone;
    QPushButton *SpeedButton10, *CM_NumDel, *btnMinus, *btnPay, *CM_Cancel;
    std::array<QPushButton*, 11> Keys{};   // "1".."9", "0", "."

    void Refresh();

protected:
    void reject() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Build();
    // An entry point: a refused record or an exit in a prompt reads as "not done".
    bool Run(const std::function<bool()>& Entry);
    void Press(const std::function<void()>& Step);
    void AskText(QLineEdit* Edit);
    bool FRefreshing = false;
    QSize FFullSize;
};
