/*
 * Implements an integer edit with two repeating arrows inside its right edge. A press on an arrow
 * is seen first by TSpinButton's event filter, which moves the focus, and then by the arrow
 * itself. The arrow's clicks travel through OnUpClick or OnDownClick to UpClick or DownClick,
 * which read the text, apply the increment and write the limited result back. The text is the one
 * store of the value, so typed input can be out of range until SetValue or the loss of focus
 * limits it.
 */
#include "ui/controls/SpinQUIB.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <limits>

void TTimerSpeedButton::SetTimeBtnState(int state) {
    if (state == FState) return;
    FState = state;
    update();
}

void TTimerSpeedButton::PaintFocus(QPainter& p) {
    if (!(FState & tbFocusRect)) return;
    QPen dotted(palette().color(QPalette::WindowText));
    dotted.setStyle(Qt::DotLine);
    p.setPen(dotted);
    p.setBrush(Qt::NoBrush);
    QRect r = rect().adjusted(3, 3, -4, -4);
    if (IsDown()) r.translate(1, 1);
    p.drawRect(r);
}

QPixmap TSpinButton::ArrowGlyph(bool up) {
    QPixmap pm(9, 5);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (up)
        p.drawPolygon(QPolygon({QPoint(0, 5), QPoint(9, 5), QPoint(4, 0)}));
    else
        p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(9, 0), QPoint(4, 5)}));
    return pm;
}

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent) {
    FUpButton = new TTimerSpeedButton(this);
    FDownButton = new TTimerSpeedButton(this);
    FUpButton->SetTimeBtnState(tbAllowTimer);
    FDownButton->SetTimeBtnState(tbAllowTimer);
    FUpButton->SetGlyph(ArrowGlyph(true));
    FDownButton->SetGlyph(ArrowGlyph(false));
    FUpButton->OnClick = [this] {
        if (OnUpClick) OnUpClick();
    };
    FDownButton->OnClick = [this] {
        if (OnDownClick) OnDownClick();
    };
    FFocusedButton = FUpButton;
    // A press on either arrow moves the focus before the arrow acts.
    for (TTimerSpeedButton* b : {FUpButton, FDownButton}) b->installEventFilter(this);
    setFocusPolicy(Qt::NoFocus);
    resize(20, 25);
    AdjustSize();
}

void TSpinButton::AdjustSize() {
    // Resizing here comes back through resizeEvent and ends there, as the width is then at least
    // 15. The arrows overlap by one pixel row: at a height of 25 the upper one covers rows 0 to 11
    // and the lower one rows 11 to 24.
    const int w = std::max(15, width());
    if (w != width()) resize(w, height());
    const int h = height();
    FUpButton->setGeometry(0, 0, w, h / 2);
    FDownButton->setGeometry(0, h / 2 - 1, w, h - h / 2 + 1);
}

void TSpinButton::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    AdjustSize();
}

void TSpinButton::SetFocusBtn(TTimerSpeedButton* button) {
    if (button == FFocusedButton) return;
    // The dotted frame moves at once just when this control has the focus; otherwise focusInEvent
    // later draws it on the remembered button.
    const bool focusable = focusPolicy() & Qt::TabFocus;
    if (focusable && hasFocus()) {
        FFocusedButton->SetTimeBtnState(FFocusedButton->TimeBtnState() & ~tbFocusRect);
        button->SetTimeBtnState(button->TimeBtnState() | tbFocusRect);
    }
    FFocusedButton = button;
}

void TSpinButton::ButtonPressed(TTimerSpeedButton* button) {
    SetFocusBtn(button);
    // The focus goes to the linked control if that can take it and lacks it, else to this control
    // if its own policy allows. With the default NoFocus policy and the linked control already
    // focused, nothing moves.
    if (FFocusControl && (FFocusControl->focusPolicy() & Qt::TabFocus) && FFocusControl->isEnabled()
        && FFocusControl->isVisible() && !FFocusControl->hasFocus())
        FFocusControl->setFocus(Qt::MouseFocusReason);
    else if (focusPolicy() & Qt::TabFocus)
        setFocus(Qt::MouseFocusReason);
}

bool TSpinButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == FUpButton) ButtonPressed(FUpButton);
        else if (watched == FDownButton) ButtonPressed(FDownButton);
    }
    // The press is never consumed, so the arrow still goes down and starts its repeat.
    return false;
}

void TSpinButton::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Space:
        FFocusedButton->Click();
        return;
    case Qt::Key_Up:
        SetFocusBtn(FUpButton);
        FUpButton->Click();
        return;
    case Qt::Key_Down:
        SetFocusBtn(FDownButton);
        FDownButton->Click();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void TSpinButton::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    FFocusedButton->SetTimeBtnState(FFocusedButton->TimeBtnState() | tbFocusRect);
}

void TSpinButton::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    FFocusedButton->SetTimeBtnState(FFocusedButton->TimeBtnState() & ~tbFocusRect);
}

TQUIBSpinEdit::TQUIBSpinEdit(QWidget* parent) : QLineEdit(parent) {
    FButton = new TSpinButton(this);
    FButton->SetFocusControl(this);
    FButton->OnUpClick = [this] { UpClick(); };
    FButton->OnDownClick = [this] { DownClick(); };
    FButton->setCursor(Qt::ArrowCursor);
    setText(QStringLiteral("0"));
    OnBeep = [] { QApplication::beep(); };
    resize(121, MinHeight());
    // A hidden widget gets its resize event when it is shown, so the arrows are placed directly
    // here as well.
    PlaceButton();
}

int TQUIBSpinEdit::CheckValue(int value) const {
    if (FMinValue != FMaxValue) {
        if (value < FMinValue) return FMinValue;
        if (value > FMaxValue) return FMaxValue;
    }
    return value;
}

int TQUIBSpinEdit::Value() const {
    bool ok = false;
    QString t = text().trimmed();
    if (t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
    const int v = t.toInt(&ok);
    // An empty edit or text such as "abc" counts as FMinValue: with a minimum of 0 and an
    // increment of 1, an up click on it writes 1.
    return ok ? v : FMinValue;
}

void TQUIBSpinEdit::SetValue(int value) { setText(QString::number(CheckValue(value))); }

void TQUIBSpinEdit::Beep() {
    if (OnBeep) OnBeep();
}

void TQUIBSpinEdit::UpClick() {
    if (isReadOnly()) {
        Beep();
        return;
    }
    // The sum is made in 64 bits and cut to the int range, since int overflow is undefined:
    // 2147483647 plus 1 stays 2147483647.
    const long long v = static_cast<long long>(Value()) + FIncrement;
    SetValue(int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

void TQUIBSpinEdit::DownClick() {
    if (isReadOnly()) {
        Beep();
        return;
    }
    const long long v = static_cast<long long>(Value()) - FIncrement;
    SetValue(int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

bool TQUIBSpinEdit::IsValidChar(QChar c) const {
    const QChar decimal = QLocale().decimalPoint().at(0);
    bool ok = c == QLatin1Char('+') || c == QLatin1Char('-') || c.isDigit() || c == decimal
              || (c.unicode() < 32 && c != QLatin1Char('\r') && c != QLatin1Char('\n'));
    // With the editor disabled, printable characters and Backspace are refused, while other
    // control characters still pass.
    if (ok && !FEditorEnabled && (c.unicode() >= 32 || c == QLatin1Char('\b'))) ok = false;
    return ok;
}

void TQUIBSpinEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up) {
        UpClick();
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Down) {
        DownClick();
        QLineEdit::keyPressEvent(e);
        return;
    }
    // These shortcuts carry Ctrl and would get past the character check below, so they are settled
    // here.
    if (e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste)) {
        if (FEditorEnabled && !isReadOnly()) QLineEdit::keyPressEvent(e);
        return;
    }
    // Enter and Backspace get fixed characters, whatever text the platform sends with them. Enter
    // is then refused with a beep, and Backspace depends on FEditorEnabled.
    QString t = e->text();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) t = QStringLiteral("\r");
    if (e->key() == Qt::Key_Backspace) t = QStringLiteral("\b");
    if (!t.isEmpty() && !(e->modifiers() & Qt::ControlModifier) && !IsValidChar(t.at(0))) {
        Beep();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TQUIBSpinEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // A focus gained by a left mouse press does not select the text, so the press can place the
    // cursor.
    if (FAutoSelect && !(QApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

void TQUIBSpinEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // SetValue does the limiting; the comparison spares text that is already in range, so "+5"
    // keeps its sign.
    if (CheckValue(Value()) != Value()) SetValue(Value());
}

void TQUIBSpinEdit::contextMenuEvent(QContextMenuEvent* e) {
    if (!FEditorEnabled) return;  // no cut or paste through the menu either
    QLineEdit::contextMenuEvent(e);
}

int TQUIBSpinEdit::MinHeight() const {
    const int fontH = QFontMetrics(font()).height();
    const int sysH = QFontMetrics(QApplication::font()).height();
    // With both fonts 16 pixels high this gives 16 + 4 + 6 = 26.
    return fontH + std::min(sysH, fontH) / 4 + 4 * 1 + 2;
}

void TQUIBSpinEdit::SetSpinWidth(int width) {
    FSpinWidth = width;
    PlaceButton();
}

void TQUIBSpinEdit::PlaceButton() {
    // At the default widths of 121 and 15 the arrows start at x = 103 and end 3 pixels before the
    // edge. The text margin of 17 keeps digits from running under them.
    FButton->setGeometry(width() - FSpinWidth - 3, 2, FSpinWidth, std::max(1, height() - 5));
    setTextMargins(0, 0, FSpinWidth + 2, 0);
}

void TQUIBSpinEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    if (height() < MinHeight()) {
        resize(width(), MinHeight());
        return;
    }
    PlaceButton();
}
