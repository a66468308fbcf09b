#include "ui/accounts/FreqRemote.h"

#include "bpl/shell/ZelGlobals.h"

bool TfFreqRemote::SelectShopper(QWidget*) {
    if (PosGlobals) PosGlobals->MessageOk(TfPlaceholderForm::NotYet(QStringLiteral("Frequent shopper")).toStdString(), "POS");
    return false;
}
