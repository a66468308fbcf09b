#pragma once
// TfWarranty ("Warranty Details"): the two warranty fields of every line of the sale.
#include <QDialog>
#include <string>

class QPushButton;
class QTableWidget;

class TfWarranty : public QDialog {
    Q_OBJECT
public:
    explicit TfWarranty(QWidget* parent = nullptr);

    // Fills the grid from the current sale and shows it; "&Done" writes the values back.
    void Execute();

    QTableWidget* Grid;   // row 0 the header: "PLU #", "Description", WARRANTY1, WARRANTY2
    QPushButton* btnDone;

private:
    void CellSelected(int Row, int Col);
    std::string DetailLabel(int Col) const;
};
