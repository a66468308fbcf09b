#pragma once
// "Order Supplies": quantities against the store's list of consumables, printed or mailed
// to the supplier.
#include <QDialog>

#include "bpl/setup/ZelSetupServices.h"

class QTableWidget;
class QPushButton;

class TfSuppliesForm : public QDialog, public TfSupplies {
public:
    explicit TfSuppliesForm(QWidget* Owner = nullptr);
    void ShowSupplies() override;
    // Opens the list (false, with the message, when BUYLIST is missing); ShowSupplies
    // does this, shows the form modally and closes the list.
    bool OpenList();
    void CloseList();

    QTableWidget* Grid1 = nullptr;
    QPushButton *CM_Print = nullptr, *CM_Email = nullptr, *btnClose = nullptr;
    void CM_PrintClick();
    void CM_EmailClick();
    void Grid1CellClick(int Row, int Column);
    bool ItemEditable() const { return FItemEditable; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Fill();
    bool FItemEditable = false;
};

std::unique_ptr<TfSupplies> MakeSuppliesForm(QWidget* Owner);
