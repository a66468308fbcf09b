#pragma once
// TfPriceLevelSetup "Price Level Setup": the names of the six price levels and whether the
// level is asked at every sale; saved when the page closes.
#include <QWidget>

#include "bpl/setup/ZelSettingsBinder.h"
#include "ui/setup/Setup.h"
#include "ui/setup/ZelChild.h"

class QCheckBox;
class QLineEdit;

class TfPriceLevelSetup : public TfZelChild {
    Q_OBJECT
public:
    TfPriceLevelSetup(QWidget* Host, TSetupLinksUi Links);

    void OpenPage() override;
    void ClosePage() override;

    static constexpr int kNameLength = 40;
    QLineEdit* Name(int Level) const;   // eName1 .. eName6
    QCheckBox* cbAlwaysAsk;
    TSetupLinksUi Links;

private:
    bool eventFilter(QObject* o, QEvent* e) override;
    TSettingsBinder FBinder;
    TBindValues FShown;   // the values as loaded: only changed ones are written
};
