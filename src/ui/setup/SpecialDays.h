#pragma once
// TfSpecialDays "Surcharge & Discount Days": the days of SURCHRG.DBF on which sales carry a
// percentage surcharge or discount (and maybe another price level), per store mask, with
// three settings. Closing packs the table and reloads today's surcharge.
#include <QWidget>
#include <vector>

#include "bpl/setup/ZelSettingsBinder.h"
#include "ui/setup/Setup.h"
#include "ui/setup/TablePages.h"
#include "ui/setup/ZelChild.h"

class QCheckBox;
class QPushButton;
class QTableWidget;

class TfSpecialDays : public TfZelChild {
    Q_OBJECT
public:
    TfSpecialDays(QWidget* Host, TSetupLinksUi Links);
    ~TfSpecialDays() override;

    void OpenPage() override;
    void ClosePage() override;

    QTableWidget* DBGrid1;   // "Store", "Date", "%", "Price Level"
    QCheckBox* cbSurchTotal;
    QCheckBox* cbDisabled;
    QCheckBox* cbNoPriceLevel;
    QPushButton* NavButton(const QString& Name) const;   // "Insert" .. "Cancel"
    TSetupLinksUi Links;

    void EditCell(int Row, int Col);   // the click on a cell: its prompt

private:
    void Navigate(const QString& Button);
    void Show();
    void Write(const std::function<void()>& Change);   // the row in edit, then Change
    TSettingsBinder FBinder;
    TBindValues FShown;
    TRecordGrid FRows;
};
