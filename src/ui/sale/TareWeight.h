#pragma once
// TfTareWeight: sets the tare of the next weighed item, or weighs and prints a ticket.
#include <QDialog>

class QPushButton;

class TfTareWeight : public QDialog {
    Q_OBJECT
public:
    explicit TfTareWeight(QWidget* parent = nullptr);

    void cmTareClick();
    void cmWeighClick();

    QPushButton* cmWeigh;
    QPushButton* cmTare;
    QPushButton* cmCancel;
};
