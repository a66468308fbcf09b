#pragma once
// TfCountDown (fCountDown): the count-down items with the quantities the store server has
// left, kept fresh while the editor is open; the operator sets a new remaining quantity.
#include <QDialog>

#include "bpl/menu/ZelMenu.h"

class QPushButton;
class QTableWidget;
class QTimer;

class TfCountDown : public QDialog {
    Q_OBJECT
public:
    static constexpr int TimerInterval = 5000;   // ms of the program's clock
    explicit TfCountDown(QWidget* parent = nullptr);
    ~TfCountDown() override;

    // Fills the grid from the server, refreshes it every 5 s and shows the editor modally.
    void Execute();

    QTableWidget* StringGrid1;   // row 0 is the header row: mark, "PLU #", "Caption", "Quantity", "Reorder"
    QPushButton* btnDone;
    bool Timer1Enabled() const { return FTimerOn; }

    // Column 3 of a data row with a mark: asks the new quantity and sends the difference.
    void EditQuantity(int Row);

private:
    void FillGrid();
    void StartTimer();
    void Timer1Timer();

    QTimer* FPoll;               // Timer1 runs on TClock, checked by this poll
    bool FTimerOn = false;
    int64_t FTimerStart = 0;
};

extern TfCountDown* fCountDown;
