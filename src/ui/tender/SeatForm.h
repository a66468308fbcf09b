#pragma once
// The table and seat picker: a grid of numbered buttons, a keypad entry and Cancel.
#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

class TfSeat : public QDialog {
    Q_OBJECT
public:
    explicit TfSeat(QWidget* parent = nullptr);

    int SeatMode = 0;   // 0 seat, 1 table
    int Columns = 10;
    int Rows = 3;
    std::string Chosen;

    QLabel* lCaption;
    QPushButton *SB_Keypad, *SB_None;
    std::vector<QPushButton*> Seats;

    void KeypadClick();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void BuildSeats();
};

// Mode 0 seat, 1 table: the number or name chosen, "-" after Cancel, empty when the
// picker closed without a choice.
std::string SelectTableOrSeat(int Mode);
std::string SelectSeat();
// The keypad's answer as a seat or table: its first three characters; a negative
// number counts as 0, so it can never read as "-", the cancel mark.
std::string SeatFromNumber(long long Number);
