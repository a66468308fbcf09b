#pragma once
// TfDebtorPayment ("Debtor Invoice Payment"): a payment received from a debtor. It chooses
// the debtor, asks the amount, has the tender screen take the money, lets the operator
// allocate it to the debtor's open documents and posts it (ZelDebtorPayment.h). Made once
// by the start-up (fDebtorPayment).
#include <QDialog>
#include <cstdint>
#include <vector>

#include "bpl/accounts/ZelDebtorPayment.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TfDebtorPayment : public QDialog {
    Q_OBJECT
public:
    explicit TfDebtorPayment(QWidget* parent = nullptr);
    ~TfDebtorPayment() override;

    // The whole payment dialogue.
    void ReceivePayment();
    // The receipt of the payment the data module's POSHEAD record holds, again, marked as
    // a reprint; no table changes.
    void Reprint(int ACopies);
    // The sale or payment of the INVHEAD record RecNo (the POSHEAD record whose ORDERNO is
    // its NUMBER) reprinted through the journal; the payment being taken is kept.
    void PrintInvoiceOf(uint32_t RecNo);

    Currency PaymentAmount;
    int Copies = 1;
    std::vector<TDebtorDoc> Allocations;

    QLabel *Label3, *Label1, *Label7, *lblUnallocated;
    QTableWidget* lvInvoices;
    QPushButton *CM_Select, *btnCancel, *rzbtbtnAutoAlloc, *rzbtbtnPrint;

    void LoadInvoices();
    void Layout();
    Currency Unallocated() const;
    void RefreshUnallocated();
    void lvInvoicesClick(int Row);
    void lvInvoicesDblClick(int Row);
    void rzbtbtnAutoAllocClick();
    void CM_SelectClick();
    void rzbtbtnPrintClick();

private:
    void FillLabels();
    // Posts the money taken; false when the clerk is in training (nothing written).
    void PostPayment();
};

extern TfDebtorPayment* fDebtorPayment;
