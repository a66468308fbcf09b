#pragma once
// The layby screen: a shopper's open laybys with their lines, payments, redo, delete with
// its refund slip, the payment history, and the outstanding-layby report. Each caller
// makes the form for one operation and frees it.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "bpl/accounts/ZelAccountServices.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TfPrintForm;

class TfLaybyForm : public QDialog, public TfLayby {
public:
    explicit TfLaybyForm(QWidget* Owner = nullptr);
    ~TfLaybyForm() override;

    // The print form (reports, receipts, refund slip); set by whoever makes the form.
    TfPrintForm* Print = nullptr;

    int ShowShopperLaybys() override;
    void PayLaybyNumber(const std::string& Number) override;
    void PrintOutstanding() override;

    bool OpenLaybys(bool Filtered);
    void CloseLaybys();
    void TakePayment();

    // Buttons.
    void CM_PayClick();
    void btnRedoClick();
    void CM_DeleteClick();
    void CM_HistoryClick();
    void CM_ItemsClick();
    void btnJumpNumClick();

    QStackedWidget* Pages;
    QLabel *lCustomer, *lNumber, *lTotal, *lOwing, *lDate;
    QTableWidget *LaybyGrid, *LinesGrid;
    QLineEdit* eSaleNum;
    QPushButton *CM_Pay, *btnRedo, *CM_Delete, *CM_History, *CM_Close, *btnJumpNum, *CM_Items;
    QPlainTextEdit* Memo;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string Naming() const;
    void FillLaybys();
    void FillLines();
    void RowChanged();
    bool Current() const;
    std::vector<uint32_t> FRecNos;
    std::string FLineIndex, FLineTag;   // POSLINE's index and active tag before the screen
    bool FLinesOpened = false;
    bool FFilling = false;
};
