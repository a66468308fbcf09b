/*
 * Declares the dialog that takes a starting number and returns an int, with handlers for up, down
 * and done and an event filter of its own.
 */
#pragma once
// The covers dialog: how many guests sit at the table.
#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class TCaptionRepeatButton;

class TfCovers : public QDialog {
    Q_OBJECT
public:
    explicit TfCovers(QWidget* parent = nullptr);

    int AskCovers(int Start);

    QLineEdit* ID_Covers;
    TCaptionRepeatButton *CM_Up, *CM_Down;
    // Slots are null until a button is stored.
    std::array<TCaptionRepeatButton*, 8> RepeatButton{};
    QPushButton* CM_Done;

    void DoneClick();
    void UpClick();
    void DownClick();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};
