/*
 * Builds the page for six level names and one checkbox, ties each control to a settings row in
 * FBinder, and keeps the loaded texts in FShown. Opening fills FShown and then the controls;
 * closing compares the controls with FShown and saves the differences, so a close relies on the
 * open that came before it. On a touch screen a press on a name box opens the keyboard prompt.
 */
#include "ui/setup/PriceLevelSetup.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "bpl/shell/ZelGlobals.h"
#include "bpl/settings/ZelIni.h"
#include "bpl/settings/ZelStore.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/FailureText.h"
#include "ui/services/TypedText.h"
#include "ui/setup/BoundControls.h"

namespace {
constexpr TSettingId kNameSetting = 192;
constexpr TSettingId kAlwaysAskSetting = 196;
} // namespace

TfPriceLevelSetup::TfPriceLevelSetup(QWidget* Host, TSetupLinksUi L)
    : TfZelChild(InPanel{}, "Price Level Setup", Host), Links(std::move(L)) {
    setObjectName("fPriceLevelSetup");
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel("Price Level Setup", this);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(20);
    title->setFont(f);
    outer->addWidget(title);
    auto* form = new QFormLayout;
    for (int i = 1; i <= 6; ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString("eName%1").arg(i));
        e->setMaxLength(kNameLength);
        e->setMinimumWidth(360);
        e->installEventFilter(this);
        form->addRow(QString("Level %1").arg(i), e);
        // The six rows share one setting number and differ by index: the box eName3 is bound to
        // setting 192 at index 3. The control's name is also the key in FShown and in the values
        // saved, so the three must stay alike.
        FBinder.Add(IndexedSettingRow(e->objectName().toStdString(), QString("Level %1").arg(i).toStdString(),
                                      kNameSetting, i))
            .OneLine = true;
    }
    cbAlwaysAsk = new QCheckBox("Ask every sale", this);
    cbAlwaysAsk->setObjectName("cbAlwaysAsk");
    form->addRow(QString(), cbAlwaysAsk);
    FBinder.Add(SettingRow("cbAlwaysAsk", "Ask every sale", kAlwaysAskSetting));
    outer->addLayout(form);
    outer->addStretch();
    resize(520, 340);
}

QLineEdit* TfPriceLevelSetup::Name(int Level) const {
    return findChild<QLineEdit*>(QString("eName%1").arg(Level));
}

void TfPriceLevelSetup::OpenPage() {
    TfZelChild::OpenPage();
    try {
        if (Ini) Ini->Reload();
        FShown.clear();
        FBinder.Load(FShown);
        for (int i = 1; i <= 6; ++i) Name(i)->setText(AnsiToQ(FShown[QString("eName%1").arg(i).toStdString()]));
        cbAlwaysAsk->setChecked(FShown["cbAlwaysAsk"] == "1");
    } catch (const std::exception& e) {
        if (PosGlobals) PosGlobals->MessageOk(FailureText(e, "The price levels", "read"), "POS");
    }
}

void TfPriceLevelSetup::ClosePage() {
    RefuseUntypable(this, FBinder);
    TBindValues values;
    // A name loaded as "Staff" and still "Staff" at the close is left out; retyped as "Member" it
    // goes into values under its control name.
    auto changed = [&](const std::string& Control, const std::string& Value) {
        if (FShown[Control] != Value) values[Control] = Value;
    };
    for (int i = 1; i <= 6; ++i)
        changed(QString("eName%1").arg(i).toStdString(), TypedText(Name(i)->text(), "").Text);
    changed("cbAlwaysAsk", BoolText(cbAlwaysAsk->isChecked()));
    FBinder.Save(values);
    // Done after Save: if Save throws, FShown still holds the old texts and the next close finds
    // the same differences again.
    for (auto& [k, v] : values) FShown[k] = v;
    TfZelChild::ClosePage();
}

bool TfPriceLevelSetup::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::MouseButtonPress) return TfZelChild::eventFilter(o, e);
    auto* edit = qobject_cast<QLineEdit*>(o);
    const bool touch = Links.TouchScreen ? Links.TouchScreen() : (Store && Store->GetTouchScreen());
    // False lets the press go on to the box as usual; the true at the end keeps it from the box
    // once the prompt has been handled.
    if (!edit || !touch || !PosGlobals) return false;
    try {
        if (std::string start; TouchPromptStart(edit->text(), start))
            edit->setText(AnsiToQ(PosGlobals->KeyBoardText(start, kNameLength, "Enter String", true)));
    } catch (const EAbort&) {
        // the prompt's Exit: the name stays
    }
    return true;
}
