#include "ui/accounts/TouchText.h"

#include <QEvent>
#include <QLineEdit>

#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"

bool EnterTouchText(QLineEdit* Edit) {
    if (!Edit || Edit->isReadOnly() || !Edit->isEnabled() || !Store || !Store->GetTouchScreen() || !PosGlobals)
        return false;
    try {
        Edit->setText(AnsiToQ(PosGlobals->KeyBoardText(QToAnsi(Edit->text()), Edit->maxLength(), "Enter String", true)));   // not stored: the prompt's start, its answer is what the box shows
    } catch (const EAbort&) {
        // left with Exit: the text stays as it was
    }
    return true;
}

bool TTouchTextEntry::eventFilter(QObject* o, QEvent* e) {
    return e->type() == QEvent::MouseButtonPress && EnterTouchText(qobject_cast<QLineEdit*>(o));
}
