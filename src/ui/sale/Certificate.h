#pragma once
// TfCertificate ("Item Certificate"): the owner and notes of one line of the sale into the
// certificate feed table, and the certificate template made present.
#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfCertificate : public QDialog {
    Q_OBJECT
public:
    explicit TfCertificate(QWidget* parent = nullptr);

    // Line: the line preselected (the sales screen passes the line count).
    void Execute(int Line);
    void PrintClick();
    void LoadNotes(int Line);

    QComboBox* Items;        // "n=" + code padded to 16 + two blanks + description
    QLineEdit* ID_Owner;
    QPlainTextEdit* ID_PLU;
    QLineEdit* ID_Stock;     // hidden: the stock comment
    QPushButton* btnPrint;
    QPushButton* btnDone;
};
