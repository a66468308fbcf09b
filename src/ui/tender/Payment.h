#pragma once
// The tender screen TfPayment: shows a TTenderSession and forwards the operator's presses
// to it. One instance is made at start-up and kept until the program ends.
#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "bpl/tender/ZelTenderSession.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

class TfPayment : public QDialog {
    Q_OBJECT
public:
    explicit TfPayment(QWidget* parent = nullptr);
    ~TfPayment() override;

    TTenderSession Session;

    // Tenders the current sale: 0 paid, 1 cancelled, 2 split bill asked for, 3 part payment
    // asked for.
    int PaySale(bool AllowSplit);
    int PayRefund() { return Session.PayRefund(); }
    // Kinds 1 part payment, 2 layby payment, 3 shopper deposit, 4 EFTPOS cash-out; true
    // when paid. A prompt left with Exit is no payment.
    bool PayPart(int Kind);
    bool PayDebtor(Currency Amount);
    // The key router's hook for Enter: always false, so Enter presses OK.
    bool HandleEnterKey() { return Session.HandleEnterKey(); }
    // The number of receipts the caller prints.
    int ReceiptCopies() const { return Session.Copies; }

    // Widgets by their form names, for the key router and tests.
    QListWidget* ID_Pay;
    QStackedWidget* Book;
    std::array<QLineEdit*, kTenderEditCount> EditBox{};
    QLineEdit* Edit(TTenderEdit e) const { return EditBox[static_cast<size_t>(e)]; }
    std::array<QPushButton*, 12> Keypad{};
    QPushButton *CM_NumDel, *btnDue, *ID_Q50, *ID_Q20, *ID_Q10, *ID_Q5, *SB_Split, *btnDolDisc, *CM_Tip, *RzBitBtn1,
        *btnCopies, *CM_LaybyPay, *CM_ChargePay, *CM_RoomCharge, *CM_MethodOK, *CM_MethodCancel;
    QCheckBox *ID_VIP, *ID_Surcharge;
    QLabel *ID_PayMethod, *ID_PaySummary, *lSaleValue, *lCSurcharge, *ID_Tip, *lDolDisc, *lTotal, *ID_Tendered,
        *ID_DiffCap, *ID_Difference, *ID_OverTend, *idUnderTender, *ID_CashLab, *ID_CashOutValue, *lFS, *ID_CreditCap,
        *ID_CardNumCap, *idCreditMinimum, *ID_FreqMax;

    // Shows the session's state on the widgets.
    void Refresh();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void reject() override;

private:
    void Build();
    void Run(const std::function<void()>& Step);
    bool FRefreshing = false;
};

extern TfPayment* fPayment;

// The number of a payment the tender screen took, asked of Take before its drawer opens
// (a restart while no number comes must find no cash in the drawer; no Take: the store's
// next transaction number): asked again while the clerk says so. Empty when the clerk gives
// up, Why saying why; nothing is written then.
std::string PaymentNumberBeforeTheDrawer(std::string& Why, const std::function<std::string()>& Take = nullptr);
// What the clerk is told of a payment refused with nothing taken.
std::string PaymentNotTaken(const std::string& What, const std::string& Why);
// Runs Post, the posting of What numbered TransNum; Why is its failure when nothing of it
// was stored. A failure past its intent is told: the journal completes it, the money is taken.
void PostPaymentOrWhy(const std::string& What, const std::string& TransNum, const std::function<void()>& Post,
                      std::string& Why);
