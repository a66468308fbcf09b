#include "ui/accounts/Club.h"

#include "bpl/shell/ZelGlobals.h"
#include "ui/shell/PlaceholderForm.h"

bool TfClub::Execute(QWidget*) {
    if (PosGlobals) PosGlobals->MessageOk(TfPlaceholderForm::NotYet(QStringLiteral("Clubs")).toStdString(), "POS");
    return false;
}
