#pragma once
// The split-bill dialog TfSplitBill: the current sale's lines divided between "Pay Later"
// (or "Leave on" a table) on the left and "Pay Now" (or "Transfer to" a table) on the
// right, over a snapshot of the sale; the sale is rebuilt from one list when asked.
#include <QDialog>
#include <memory>
#include <string>

#include "bpl/tender/ZelSplitBill.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TSell;

class TfSplitBill : public QDialog {
public:
    explicit TfSplitBill(QWidget* p = nullptr);
    ~TfSplitBill() override;

    // Every line under "Pay Later"; the dialog's result (1, 2 or 3).
    int SplitBill();
    // Every line under "Transfer to " + Destination; the dialog's result.
    int TransferItems(const std::string& Source, const std::string& Destination);
    void TakeNowItems();
    void TakeLaterItems();
    void RestoreSale();
    void LoadSaleFromList(const TSplitList& List, bool IsRight);

    // Moves the selected line of one side to the other ("Selected" buttons and drops).
    void MoveSelected(bool ToRight);
    void BySeat(bool ToRight);
    void AllItems(bool ToRight);
    void PrintBillClick();
    void AcceptClick();

    TSplitList Later, Now;   // left and right
    TSell& Snapshot() { return *FSnapshot; }

    QLabel *lLater, *lNow;
    QListWidget *ID_Later, *ID_Now;
    QPushButton *btnToNow, *btnToLater, *btnAllNow, *btnAllLater, *btnSeatNow, *btnSeatLater;
    QPushButton *btnPrintBill, *btnAccept, *btnCancel;
    QCheckBox* cbAlwaysAsk;
    QFrame* SplitPanel;
    QLineEdit* edCount;
    QPushButton *btnMoveAll, *btnMoveOne, *btnMoveNone, *btnMoveMany;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Start(bool Transfer);
    void Refill();
    void ShowSplitPanel(bool ToRight, int Index);
    void SplitChoice(int Choice);   // 0 all, 1 only one, 2 none, 3 this many

    std::unique_ptr<TSell> FSnapshot;
    bool FPanelToRight = false;
    int FPanelIndex = -1;
};

// The process-wide dialog (null until made).
extern TfSplitBill* fSplitBill;
