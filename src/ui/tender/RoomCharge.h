#pragma once
// The room-charge tender's dialogs: TfRoomCharge, the guest and category choice ("Room
// Charge Selections"), and TfListSelection ("List Selection"), RPS's guest choice.
#include <QDialog>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfRoomCharge : public QDialog {
    Q_OBJECT
public:
    explicit TfRoomCharge(QWidget* parent = nullptr);

    // The room-charge tender of the current sale; true (and Done) when it was charged.
    static bool ChargeRoom(bool& Done);
    // Shows the guests ("name\troom\tkey") until a guest is chosen and OK pressed (true)
    // or Cancel (false).
    bool ShowGuests(const std::string& System, const std::vector<std::string>& Guests);
    // The chosen category's line in setting 191, -1 when none.
    int CategoryIndex() const;
    int GuestKey() const { return FGuestKey; }
    bool GuestChosen() const { return FChosen; }

    QTreeWidget* ID_Guest;
    QGroupBox* gbCategory;
    std::vector<QRadioButton*> CategoryButtons;   // with their line index as property "Line"
    QPushButton *btnRoomNumber, *CM_OK, *CM_Cancel;

    // Picks a guest as a click does: false when its key is not a whole number.
    bool ChooseGuest(QTreeWidgetItem* Item);
    void EnterRoomNumber();

private:
    void OkClick();
    void FillCategories();
    std::string FSystem;
    int FGuestKey = 0;
    bool FChosen = false;
};

class TfListSelection : public QDialog {
    Q_OBJECT
public:
    explicit TfListSelection(QWidget* parent = nullptr);
    // The selected index after "Yes", -1 after "No".
    static int Select(const std::vector<std::string>& Items);
    QListWidget* lbItems;
    QPushButton *btnYes, *btnNo;

private:
    int FResult = -1;
};
