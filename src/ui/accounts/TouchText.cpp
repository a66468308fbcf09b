/*
 * A press on an edit goes from the event filter to EnterTouchText, whose true result keeps the
 * press from the edit itself.
 */
#include "ui/accounts/TouchText.h"

#include <QEvent>
#include <QLineEdit>

#include "bpl/settings/ZelStore.h"
#include "bpl/shell/ZelGlobals.h"
#include "common/Errors.h"
#include "ui/services/AnsiText.h"
#include "ui/services/TypedText.h"

bool EnterTouchText(QLineEdit* Edit) {
    if (!Edit || Edit->isReadOnly() || !Edit->isEnabled() || !Store || !Store->GetTouchScreen() || !PosGlobals)
        return false;
    try {
        std::string start;
        // Without a start text no prompt opens, yet the press still counts as taken.
        if (!TouchPromptStart(Edit->text(), start)) return true;
        Edit->setText(AnsiToQ(PosGlobals->KeyBoardText(start, Edit->maxLength(), "Enter String", true)));   // held to its box, checked when saved
    } catch (const EAbort&) {
        // left with Exit: the text stays as it was
    }
    return true;
}

bool TTouchTextEntry::eventFilter(QObject* o, QEvent* e) {
    // The cast gives null for anything but a QLineEdit, and null is declined.
    return e->type() == QEvent::MouseButtonPress && EnterTouchText(qobject_cast<QLineEdit*>(o));
}
