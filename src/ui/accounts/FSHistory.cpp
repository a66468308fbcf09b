#include "ui/accounts/FSHistory.h"

#include "bpl/shell/ZelGlobals.h"
#include "ui/shell/PlaceholderForm.h"

void TfFSHistory::ShowModalFor(QWidget*) {
    if (PosGlobals) PosGlobals->MessageOk(TfPlaceholderForm::NotYet(QStringLiteral("Shopper History")).toStdString(), "POS");
}
