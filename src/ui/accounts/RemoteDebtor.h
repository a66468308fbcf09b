#pragma once
// The debtor look-up on the frequent-shopper server (Debtors:Remote): TfRemoteDebtor asks
// for an account number (or "?" and part of a trade name), reads the matching debtors
// into the debtors copy of TDMR and merges them into the local DEBTORS; TfRemoteDebtors
// lists them when more than one came back. SelectDebtor runs it before the local page.
#include <QDialog>
#include <cstdint>
#include <exception>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TfRemoteDebtor : public QDialog {
    Q_OBJECT
public:
    // A failed exchange closes the form with this result: the local page takes over.
    static constexpr int kAbort = 3;

    explicit TfRemoteDebtor(QWidget* parent = nullptr);

    // The program's debtor picker: in remote debtor mode the look-up first; the local
    // page (TfDebtors::PickDebtor) unless the look-up was cancelled or chose a debtor.
    static void SelectDebtor(bool CloseAfter);

    QLineEdit* ID_ScanAccount;
    QLabel* lblNotFound;
    QPushButton *CM_ScanSelect, *CM_ScanCacel;
    bool CloseLocalAfterMerge = true;
    bool Handled = false;

    void CM_ScanSelectClick();
    void CM_ScanCacelClick();

private:
    void Select();
    std::exception_ptr FError;   // an error of Select, raised again to the caller of exec
};

class TfRemoteDebtors : public QDialog {
    Q_OBJECT
public:
    // Lists the records of the debtors copy (open); the chosen row's record is current
    // in the copy when it closes with OK.
    explicit TfRemoteDebtors(QWidget* parent = nullptr);

    QTableWidget* Grid;
    QPushButton *CM_Select, *CM_Cancel;

protected:
    void done(int r) override;

private:
    std::vector<uint32_t> FRecNos;
};
