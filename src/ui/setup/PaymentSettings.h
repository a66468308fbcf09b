#pragma once
// TfPaymentSettings "Payment Settings": how sales may be paid. Tenders and receipt counts,
// cash rounding and change limit, surcharges, the tender screen's speed buttons, the six
// card types, the ten custom tenders and the hotel room-charge interface, docked in the
// setup navigator. Every control is a row of one settings binder; the card and custom
// tender rows go to their set-up rows, each saved once through its updating flag.
#include <map>
#include <set>
#include <string>

#include "bpl/setup/ZelSettingsBinder.h"
#include "ui/setup/Setup.h"
#include "ui/setup/ZelChild.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;

class TfPaymentSettings : public TfZelChild {
    Q_OBJECT
public:
    TfPaymentSettings(QWidget* Host, TSetupLinksUi Links);

    void OpenPage() override;
    void ClosePage() override;

    TSetupLinksUi Links;
    TSettingsBinder Binder;
    QTabWidget* Pages1;
    QGroupBox* ID_RoomChType;

    // A control's value as the binder carries it, and the other way.
    std::string ValueOf(const QString& Control) const;
    void SetValue(const QString& Control, const std::string& Value);
    // The room-charge groups shown for the chosen system.
    void ApplyRoomVisibility();
    // The surcharge, minimum spend and threshold prompts of the edit.
    void MoneyEditClick(QLineEdit* Edit);
    // The folder dialog of the room-charge data path.
    void PathClick(QLineEdit* Edit);

private:
    void AddRows();
    void Load();
    void Save();
    void FillHirum();
    bool eventFilter(QObject* o, QEvent* e) override;

    std::map<std::string, std::string> FShown;   // the values as loaded
    std::set<int> FCardsUpdating, FTendersUpdating;
};
