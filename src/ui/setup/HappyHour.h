#pragma once
// TfHappyHour "Happy Hour Editor": this store's rows of HAP_HOUR.DBF. Every change of a
// detail is written and posted at once; the store server decides which row is on.
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "ui/setup/Setup.h"
#include "ui/setup/TypedWrite.h"
#include "ui/setup/ZelChild.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class TfHappyHour : public TfZelChild {
    Q_OBJECT
public:
    TfHappyHour(QWidget* Host, TSetupLinksUi Links);
    ~TfHappyHour() override;

    void OpenPage() override;
    void ClosePage() override;

    QListWidget* ID_Category;
    QCheckBox* Day[7];   // Sunday first
    QSpinBox *StartHour, *StartMin, *EndHour, *EndMin, *PriceLevel;
    QComboBox* cbDiscount;
    QLineEdit* eDiscDol;
    QCheckBox* cbContinue;
    QComboBox* cbMenu;   // items "No Menu Change" and the titles; data: the menu number
    QCheckBox* cbActive;
    QComboBox* cbPointsX;
    QPushButton* btnDone;
    QPushButton* NavButton(const QString& Name) const;   // "Insert", "Prior", "Next", "Delete"
    TSetupLinksUi Links;

    void Insert();
    void Rename(int Row);   // the click on a name
    void AmountClick();     // the touch-screen money prompt

private:
    void ShowRow();
    void WriteRow();
    // The fields whose boxes changed since the row was shown into the row as it is under
    // its lock, posted: another terminal's change of the other fields is kept.
    void StoreRow();
    using TRowValues = std::map<std::string, std::string>;
    // The row's fields as the boxes would write them (a refused amount, or a menu the list
    // cannot show, left out).
    TRowValues BoxValues() const;
    // The amount box against its field: "" when it fits (its value in Amount).
    std::string AmountComplaint(std::string& Amount) const;
    // Tells what the amount box holds that its field refuses; true when it fits.
    bool AmountFits();
    void ActiveClick();
    void Fill();             // the names list from the table
    void GoToRow(int Row);
    void PostPending();
    void Shut();
    void EnableDetails(bool On);
    bool eventFilter(QObject* o, QEvent* e) override;

    std::vector<uint32_t> FRecNos;
    bool FWriting = false;
    int FPointsShown = 1;   // the points choice as the page opened with it
    TOwedWrites FOwed;   // what the boxes show and a held row has not taken yet
    TRowValues FShown;   // the row's fields as read when shown, and as written since
    bool FTelling = false;
};
