#pragma once
// TfPLUItem (fPLUItem): the sale line dialog "Item Details". It changes one sold line of
// the current sale (description, quantity, price and level, discount, seat, kitchen
// priority and printer, the timed-sale counter, a shifted code, the condiment or the
// multi-part item it belongs to) or marks it for deletion. The sales screen reads
// Deleted and Modified after each operation and redraws or deletes the line.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "bpl/sale/ZelLineChange.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TSellItem;

class TfPLUItem : public QDialog {
    Q_OBJECT
public:
    explicit TfPLUItem(QWidget* parent = nullptr);
    ~TfPLUItem() override;

    // Fills the dialog from the line and shows it modally (only refreshes when shown).
    void ShowLine(int Line);
    // Step 0: typed through "Enter Quantity"; +1/-1 from the sales screen's buttons.
    void ChangeQuantity(int Line, int Step);
    // False when the clerk may not change the price or the clerk code was refused.
    bool ChangePrice(int Line, bool LevelList = true);
    void ChangeDiscount(int Line, bool KeyList = true);
    void ChangeTotal(int Line);

    bool Deleted = false;    // the line is to be deleted
    bool Modified = false;   // the line changed: redraw it and recalculate
    int ChosenLevel = 0;     // the level picked with a level button, 0 when none
    int LineNo() const { return FLine; }

    // --- controls, named as the form has them
    QLabel* lTitle;
    QLineEdit* ID_Desc;
    QPushButton* CM_KeyDesc;
    QLineEdit* ID_Disc;
    QPushButton* CM_KeyDisc;
    QPushButton* LevelButtons[6];   // RzBitBtn1 .. RzBitBtn6, tags 1..6
    QPushButton* btnKp8;
    QPushButton* btnStopTimed;
    QPushButton* btnContinueTimed;
    QPushButton* btnChangeCond;
    QGroupBox* gbShift;
    QPushButton* ShiftButtons[4];   // btnShift1 .. btnShift4, tag = the code
    QStackedWidget* Notebook;       // page 0 "SecItem", page 1 "PrimeItem"
    QPushButton* btnSwap;           // on "SecItem": acts as Delete
    QComboBox* ID_Priority;
    QLineEdit* ID_Seat;
    QPushButton* CM_KeySeat;
    QPushButton* btnDelete;
    QPushButton* btnDone;

    // --- handlers
    void CM_KeyDescClick();
    void CM_KeyDiscClick();
    void LevelClick(int n);
    void btnKp8Click();
    void StopTimedClick();
    void ContinueTimedClick();
    void btnChangeCondClick();
    // Chooses the condiment with this code (the entry of the condiment list).
    void CondimentChosen(const std::string& Code);
    void ShiftClick(int n);
    void ID_PriorityChange(int Index);
    void CM_KeySeatClick();
    void DeleteClick();
    // The condiment entries of the last "Change Condiment": code and caption.
    std::vector<std::pair<std::string, std::string>> CondimentEntries;
    // "Edit Pizza": the multi-part item builder on the line (the sales screen sets it).
    std::function<void(int Line)> OnEditPizza;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TSellItem& Line() const;
    void Fill();
    void LoadShiftButtons();
    void Journal(const std::string& Title, const std::string& Details);
    int FLine = 0;
    bool FFilling = false;
};

extern TfPLUItem* fPLUItem;
