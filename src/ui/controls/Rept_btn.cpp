/*
 * Turns a held left mouse button into a series of clicks. A press marks the button down, runs
 * Pressed and, where RepeatAllowed agrees, starts the timer. Ticks click while the mouse stays
 * inside; the release stops the timer and clicks once more if it falls inside. A quick tap
 * therefore gives one click, from the release.
 */
#include "ui/controls/Rept_btn.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

TRepeatButton::TRepeatButton(QWidget* parent) : QWidget(parent) {
    resize(20, 25);
    // This attribute promises Qt that paintEvent covers every pixel, so its fillRect must stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

TRepeatButton::~TRepeatButton() = default;

void TRepeatButton::SetGlyph(const QPixmap& glyph) {
    FGlyph = glyph;
    update();
}

void TRepeatButton::Click() {
    if (OnClick) OnClick();
}

void TRepeatButton::Tick() {
    // The first tick comes 400 ms after the press and sets the shorter interval: with
    // RepeatInterval at 100, clicks follow at about 400, 500 and 600 ms.
    FRepeatTimer->SetInterval(RepeatInterval());
    // Dragging off the button leaves the timer running, so the repeat resumes when the mouse
    // returns.
    if (!IsDown()) return;
    try {
        Click();
    } catch (...) {
        FRepeatTimer->Stop();
        throw;
    }
}

void TRepeatButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    FDown = true;
    FMouseInside = true;
    update();
    Pressed();
    if (RepeatAllowed()) {
        if (!FRepeatTimer) {
            FRepeatTimer = MakeRepeatTimer();
            FRepeatTimer->OnTimer = [this] { Tick(); };
        }
        FRepeatTimer->Start(400);
    }
}

void TRepeatButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !FDown) return;
    FDown = false;
    if (FRepeatTimer) FRepeatTimer->Stop();
    update();
    if (rect().contains(e->position().toPoint())) Click();
}

void TRepeatButton::mouseMoveEvent(QMouseEvent* e) {
    if (!FDown) return;
    const bool inside = rect().contains(e->position().toPoint());
    if (inside != FMouseInside) {
        FMouseInside = inside;
        update();
    }
}

void TRepeatButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool down = IsDown();
    p.fillRect(rect(), palette().color(QPalette::Button));
    qDrawShadePanel(&p, rect(), palette(), down, 1);
    if (!FGlyph.isNull()) {
        const QSize g = FGlyph.deviceIndependentSize().toSize();
        const int shift = down ? 1 : 0;
        p.drawPixmap((width() - g.width()) / 2 + shift, (height() - g.height()) / 2 + shift, FGlyph);
    }
    PaintFocus(p);
}
