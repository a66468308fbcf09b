#pragma once
// TfMatrix: the size and colour variants of one item (PluSub<store>). With the item
// editor open the variants are added, changed and deleted; from the sales screen the
// clerk picks the variant sold, whose stock on hand goes down by one.
#include <QDialog>
#include <string>
#include <vector>

#include "bpl/setup/ZelItemEdit.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TfMatrix : public QDialog {
    Q_OBJECT
public:
    explicit TfMatrix(QWidget* Parent = nullptr);
    ~TfMatrix() override;

    // Shows the variants of the item modally (from the sales screen only when it has any).
    void ShowMatrix(const std::string& PluNumber, const std::string& ItemName);

    // The chosen variant: its ID (-1 cancelled, 0 the form was not shown) and its values.
    int SelectedId = 0;
    std::string SelectedText;

    bool Editing() const { return FEditing; }
    const std::vector<TVariant>& Rows() const { return FRows; }

    QLabel* lName;
    QTableWidget* Grid;
    QWidget* Navigator;
    QPushButton* btnInsert;
    QPushButton* btnDelete;
    QPushButton* btnSell;
    QPushButton* btnCancel;

    void InsertClick();
    void DeleteClick();
    void CellClicked(int Row, int Column);
    void SellClick();
    void CancelClick();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void Reload(int CurrentRow);
    void CloseTable();
    std::string FPluNum;
    bool FEditing = false;
    std::vector<TVariant> FRows;
};
