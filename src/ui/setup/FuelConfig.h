#pragma once
// TfS_FuelConfig "Fuel Pump System Configuration": the map from the pump ids of a fuel
// console's dockets to item numbers (FuelPump:Count, FuelPump:Data1..n of the store
// settings). Docked in the navigator, or a dialog of its own through ShowFuelConfig.
#include <QWidget>

#include "ui/setup/Setup.h"
#include "ui/setup/ZelChild.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class TfS_FuelConfig : public TfZelChild {
    Q_OBJECT
public:
    // Docked in Host.
    TfS_FuelConfig(QWidget* Host, TSetupLinksUi Links);
    // Free-standing: a window of its own (ShowFuelConfig).
    explicit TfS_FuelConfig(TSetupLinksUi Links);

    void OpenPage() override;
    void ClosePage() override;

    QTabWidget* Pages;
    QLineEdit* ePumpId;
    QLineEdit* ePlu;
    QListWidget* lbEntries;   // "id=item", sorted by its text
    QPushButton *btnAdd, *btnReplace, *btnDelete;
    TSetupLinksUi Links;

    // True while the list holds only the two samples shown to a store without entries.
    bool ShowingSamples() const { return FSamples; }
    std::vector<std::string> Entries() const;

    void Add();
    void Replace();
    void Delete();

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Build();
    bool eventFilter(QObject* o, QEvent* e) override;
    void Pick(int Row);
    void Edited();   // the user changed the list: the samples become real entries
    // The entry the boxes hold ("id=item"), or "" with every refusal told by its label.
    QString TypedEntry();
    bool FSamples = false;
    bool FTyped = false;   // the boxes hold what was typed and not yet put in the list
};

// The free-standing page as a modal dialog: opened, shown until closed, then saved.
void ShowFuelConfig(const TSetupLinksUi& Links);
