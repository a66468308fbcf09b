#pragma once
// TfGeneral "Setup Store Options": the store-wide options, this terminal's options and a
// few of the client configuration on fifteen tabs, docked in the setup navigator. The
// controls are bound by object name to the rows of one settings binder; the page loads
// them in OpenPage and writes the changed ones back in ClosePage (a few at once).
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "bpl/setup/ZelSettingsBinder.h"
#include "bpl/setup/ZelStoreList.h"
#include "ui/setup/Setup.h"
#include "ui/setup/ZelChild.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

// A colour panel of the page: its colour as the settings file keeps it, drawn.
void ShowColourPanel(QWidget* Panel, const std::string& Value);

class TfGeneral : public TfZelChild {
    Q_OBJECT
public:
    TfGeneral(QWidget* Host, TSetupLinksUi Links);

    void OpenPage() override;
    void ClosePage() override;

    TSetupLinksUi Links;
    // The later tabs add their rows here.
    TSettingsBinder Binder;
    QTabWidget* Pages;
    QWidget* TabRows = nullptr;   // the tabs' buttons, in rows that fit the screen
    QWidget* Panel1;
    QCheckBox* ID_TouchScreen;
    QComboBox* ID_StoreNum;

    // The tab whose caption is Caption, -1 for none; whether it is shown.
    int TabIndex(const QString& Caption) const;
    bool TabShown(const QString& Caption) const;
    // Re-applies the tab rules (industry, kitchen printing, matrix).
    void ApplyVisibility();
    // A control's value as the binder holds it, and the other way.
    std::string ValueOf(const QString& Control) const;
    void SetValue(const QString& Control, const std::string& Value);

    // The entry prompts, by kind of edit.
    void TextEditClick(QLineEdit* Edit);
    void NumEditClick(QLineEdit* Edit);
    void PercentEditClick(QLineEdit* Edit);
    void MoneyEditClick(QLineEdit* Edit);
    void PathEditClick(QLineEdit* Edit);
    void CM_FindPath();

    // The discount key in the editor (0 none); pressing a key stores this one and loads it.
    int DiscKey() const { return FDiscKey; }
    void PressDiscKey(int N);
    // "Center" of a message line: 1-13 the receipt lines, 14-23 the bill lines.
    void CenterLine(int Tag);
    // The area whose options the area controls show.
    void SelectArea(int Index);

private:
    void AddRows();
    void BuildLaterTabs(std::map<QString, QWidget*>& Sheet);
    void AddLaterRows();
    void LoadLaterTabs();
    void StoreDiscKey();
    void LoadDiscKey();
    void WriteAreaOption(const char* Key, const std::string& Value);
    void ShopperLink(bool FromTab);
    void Load();
    void Save();
    void StoreChosen(int Index);
    void ShowStoreRecord(const std::string& StoreNum);
    void EnableStoreList();
    void CreateMenusClick();
    void DepartmentMenusClick();
    bool eventFilter(QObject* o, QEvent* e) override;

    bool FTerminal001 = false;
    bool FLoading = false;
    int FDiscKey = 0;
    std::function<bool()> FFtpPasswordStored;
    QString FArea;                               // the section of the area shown: "Area.<name>"
    std::map<std::string, std::string> FShown;   // the values as loaded
    TStoreListRecord FStoreRecord;               // the current store's record as loaded
};
