#pragma once
// Text typed on a touch screen: a press on a writable edit opens the on-screen text prompt
// ("Enter String", limited to the edit's length) whose answer replaces the edit's text.
// The member forms, local and on the shopper server, share it.
#include <QObject>

class QLineEdit;

// True when the press was taken by the prompt (the store runs in touch-screen mode and the
// edit is writable); Exit on the prompt keeps the text.
bool EnterTouchText(QLineEdit* Edit);

// The same as an event filter: install it on each edit.
class TTouchTextEntry : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override;
};
