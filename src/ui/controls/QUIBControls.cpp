/*
 * Draws and runs a push button by hand, and moves rows in a table grid. Mouse, keyboard and
 * window-wide keys all end in Click(), which runs OnClick and then closes the owning dialog if the
 * button has a modal result. FDown and FMouseInside carry the state between events: the handlers
 * set them and ask for a repaint, and paintEvent reads them. Default, cancel and Alt-letter keys
 * are caught by an event filter on the window, put there when the button is shown.
 */
#include "ui/controls/QUIBControls.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <qdrawutil.h>

#include "ui/controls/WinColors.h"

// Drops the marker and notes where the marked letter lands: "&No" gives "No" with index 0. "&&"
// gives a plain &, and a lone & at the end stays. Only the first marker sets the index, which has
// to start out negative, since callers read that as no letter.
TAccelText StripAccel(const QString& caption) {
    TAccelText out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != QLatin1Char('&') && out.AccelIndex < 0)
                out.AccelIndex = int(out.Text.size());
        }
        out.Text += caption[i];
    }
    return out;
}

// Qt's codes for A to Z equal the capital letters, so Alt+N matches "&No". A marked digit never
// matches.
bool IsAcceleratorKey(const QString& caption, const QKeyEvent* e) {
    if (!(e->modifiers() & Qt::AltModifier) || e->key() < Qt::Key_A || e->key() > Qt::Key_Z) return false;
    const TAccelText a = StripAccel(caption);
    return a.AccelIndex >= 0 && a.Text[a.AccelIndex].toUpper() == QChar(e->key());
}

// A control may have moved to another window, so the filter comes off the old one first. A control
// that is its own window gets none.
void WatchWindowKeys(QWidget* control, QPointer<QWidget>& watched) {
    QWidget* win = control->window();
    if (win == control || win == watched) return;
    if (watched) watched->removeEventFilter(control);
    watched = win;
    win->installEventFilter(control);
}

namespace {

// Bands of a vertical gradient over rect; the rest below the last whole band keeps
// the last colour.
void PaintBands(QPainter& p, const QRect& rect, const QColor& from, const QColor& to, int bands) {
    const int extent = rect.height();
    if (extent <= 0 || rect.width() <= 0) return;
    // At least two bands, as channel() divides by bands - 1. A button 60 high has a face of 52 and
    // asks for 60 / 3 = 20 bands of 52 / 20 = 2 pixels. They cover 40, and the last 12 rows get
    // the end colour.
    bands = std::clamp(bands, 2, std::max(2, extent));
    const int bandHeight = std::max(1, extent / bands);
    auto channel = [&](int a, int b, int i) { return a + (b - a) * i / (bands - 1); };
    QColor last = to;
    int y = rect.top();
    for (int i = 0; i < bands && y + bandHeight <= rect.top() + extent; ++i, y += bandHeight) {
        last = QColor(channel(from.red(), to.red(), i), channel(from.green(), to.green(), i),
                      channel(from.blue(), to.blue(), i));
        p.fillRect(QRect(rect.left(), y, rect.width(), bandHeight), last);
    }
    if (y < rect.top() + extent) p.fillRect(QRect(rect.left(), y, rect.width(), rect.top() + extent - y), last);
}

QWidget* OwningDialogOf(QWidget* w) {
    QWidget* win = w->window();
    if (win == w) return nullptr;
    return qobject_cast<QDialog*>(win);
}

} // namespace

TquibButton::TquibButton(QWidget* parent) : QWidget(parent) {
    resize(75, 25);
    FColour = palette().color(QPalette::Button);
    setFocusPolicy(Qt::StrongFocus);  // a new button is a tab stop
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle in each
    // style.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

TquibButton::~TquibButton() {
    if (FWatchedWindow) FWatchedWindow->removeEventFilter(this);
}

void TquibButton::SetCaption(const QString& caption) {
    if (caption == FCaption) return;
    FCaption = caption;
    update();
}
void TquibButton::SetColour(const QColor& colour) {
    if (colour == FColour) return;
    FColour = colour;
    update();
}
void TquibButton::SetDrawStyle(TquibDrawStyle style) {
    if (style == FDrawStyle) return;
    FDrawStyle = style;
    update();
}
// Only the pointer is kept, so the list must live as long as the button may paint it.
void TquibButton::SetImageList(const TImageList* list) {
    FImageList = list;
    update();
}
void TquibButton::SetImageIndex(int index) {
    if (index == FImageIndex) return;
    FImageIndex = index;
    update();
}
void TquibButton::SetLayout(TButtonLayout layout) {
    FLayout = layout;
    update();
}
void TquibButton::SetMargin(int margin) {
    FMargin = margin;
    update();
}
void TquibButton::SetSpacing(int spacing) {
    FSpacing = spacing;
    update();
}
void TquibButton::SetShowFocus(bool on) {
    FShowFocus = on;
    update();
}

// FInClick is set until the click ends or throws, so repeat ticks are skipped while a handler runs
// its own event loop. OnClick must not delete the button, whose members are read afterwards. The
// dialog closes only after OnClick has returned.
void TquibButton::Click() {
    struct TClickFlag {
        bool& f;
        explicit TClickFlag(bool& flag) : f(flag) { f = true; }
        ~TClickFlag() { f = false; }
    } flag(FInClick);
    if (OnClick) OnClick();
    if (FModalResult != 0) {
        if (auto* dlg = qobject_cast<QDialog*>(OwningDialogOf(this))) dlg->done(FModalResult);
    }
}

// The first tick waits 400, later ones 50. With the pointer off the button ticks are skipped but
// the timer runs on, so repeating resumes when it returns. An exception stops the timer, or the
// failing click would keep coming.
void TquibButton::RepeatTick() {
    FRepeatTimer->SetInterval(50);
    if (!(FDown && FMouseInside && !FInClick)) return;
    try {
        Click();
    } catch (...) {
        FRepeatTimer->Stop();
        throw;
    }
}

void TquibButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (FDown) return;
    FDown = true;
    FMouseInside = true;
    if (!hasFocus() && isEnabled() && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    update();
    // A repeater clicks on the press. Its timer then tells mouseReleaseEvent not to click again.
    if (FRepeater) {
        Click();
        if (!FRepeatTimer) {
            FRepeatTimer = MakeRepeatTimer();
            FRepeatTimer->OnTimer = [this] { RepeatTick(); };
        }
        FRepeatTimer->Start(400);
    }
}

void TquibButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (FDown) {
        // Cleared before Click(), so the button is not drawn held down while a handler shows a
        // box.
        FDown = false;
        update();
        if (FRepeatTimer) {
            FRepeatTimer->Stop();
        } else if (FMouseInside && rect().contains(e->position().toPoint())) {
            Click();
        }
    }
    FInClick = false;
}

void TquibButton::mouseMoveEvent(QMouseEvent* e) {
    // While held the mouse is grabbed, so entering and leaving show up as moves.
    if (FDown) SetMouseInside(rect().contains(e->position().toPoint()));
}

void TquibButton::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click counts as a second single press.
    mousePressEvent(e);
}

void TquibButton::SetMouseInside(bool inside) {
    if (inside == FMouseInside) return;
    FMouseInside = inside;
    update();
}

void TquibButton::enterEvent(QEnterEvent*) { SetMouseInside(true); }
void TquibButton::leaveEvent(QEvent*) { SetMouseInside(false); }

void TquibButton::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    // The press only marks the button; the click comes with the release.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && !e->isAutoRepeat()) {
        if (!FDown) {
            FDown = true;
            update();
        }
        if (OnKeyDown) OnKeyDown(e);
        return;  // handled here, not by the form's dialog keys
    }
    if (OnKeyDown) OnKeyDown(e);
    QWidget::keyPressEvent(e);
}

void TquibButton::keyReleaseEvent(QKeyEvent* e) {
    const int k = e->key();
    // FDown must be set, so a release whose press went to another control, such as an Enter that
    // moved the focus here, does not click.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && !e->isAutoRepeat() && FDown) {
        FDown = false;
        update();
        if (OnKeyUp) OnKeyUp(e);
        Click();
        return;
    }
    if (OnKeyUp) OnKeyUp(e);
    QWidget::keyReleaseEvent(e);
}

void TquibButton::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    FFocused = true;
    update();
    if (OnEnter) OnEnter();
}

void TquibButton::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    FFocused = false;
    update();
    if (OnExit) OnExit();
}

void TquibButton::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    WatchWindowKeys(this, FWatchedWindow);
}

bool TquibButton::eventFilter(QObject* watched, QEvent* event) {
    // The window gets a key only if the focused control left it unused. Hidden and disabled
    // buttons let it pass, so several buttons may share Enter or Esc while just one is showing.
    // Returning true keeps the key from the window's own keyPressEvent.
    if (watched != FWatchedWindow || event->type() != QEvent::KeyPress) return false;
    if (!isEnabled() || !isVisibleTo(FWatchedWindow) || !FWatchedWindow->isVisible()) return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    const int k = ke->key();
    const bool press = (k == Qt::Key_Escape && FCancel)
                       || ((k == Qt::Key_Return || k == Qt::Key_Enter) && FDefault)
                       || IsAcceleratorKey(FCaption, ke);
    if (!press) return false;
    Click();
    return true;
}

void TquibButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int W = width(), H = height();
    // Dragged off while held, the button is drawn up again, as a release there does not click.
    const bool pressed = FDown && FMouseInside;
    const bool enabled = isEnabled();
    const QColor face = palette().color(QPalette::Button);

    switch (FDrawStyle) {
    case dsXPStyle:
        if (enabled) {
            p.fillRect(rect(), FColour);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(WinColor(0xD3D3D6));
            p.setBrush(WinColor(0xD3D3D6));
            // QPainter draws an outline one pixel beyond the given width and height, hence W - 1
            // and H - 1.
            p.drawRoundedRect(QRect(0, 0, W - 1, H - 1), 1.5, 1.5);
            p.setBrush(Qt::NoBrush);
            p.setPen(WinColor(0x743C00));
            p.drawRoundedRect(QRect(1, 1, W - 3, H - 3), 2.5, 2.5);
            const QRect faceRect(4, 4, W - 8, H - 8);
            if (pressed)
                PaintBands(p, faceRect, WinColor(0xDFCCCD), WinColor(0xFDFDFD), H / 2);
            else
                PaintBands(p, faceRect, WinColor(0xFDFDFD), WinColor(0xDFCCCD), H / 3);
            p.setPen(WinColor(0xFFE7CE));
            p.drawLine(3, 2, W - 4, 2);
            p.setPen(WinColor(0xEE8269));
            p.drawLine(3, H - 3, W - 4, H - 3);
            p.setPen(WinColor(0xF6D4BC));
            p.drawRect(QRect(2, 3, W - 5, H - 7));
            p.setPen(Qt::white);
            p.drawLine(3, 4, 3, H - 5);
            p.drawLine(W - 4, 4, W - 4, H - 5);
            p.drawLine(3, H - 1, W - 4, H - 1);
            p.drawLine(W - 1, H - 4, W - 1, 3);
            if (FMouseInside || FDown) {
                p.setPen(WinColor(0x30B3F8));
                p.drawRoundedRect(QRect(3, 3, W - 7, H - 7), 1, 1);
            }
        } else {
            p.fillRect(rect(), face);
            p.setPen(WinColor(0xD3D3D6));
            p.setBrush(WinColor(0xEDF1F1));
            p.drawRoundedRect(QRect(0, 0, W - 1, H - 1), 1.5, 1.5);
            p.setPen(face);
            p.drawPoint(0, 0);
            p.drawPoint(W - 1, 0);
            p.drawPoint(0, H - 1);
            p.drawPoint(W - 1, H - 1);
            p.setBrush(Qt::NoBrush);
            p.setPen(WinColor(0xBFC3C4));
            p.drawRoundedRect(QRect(1, 1, W - 3, H - 3), 2.5, 2.5);
        }
        break;
    case dsOlderStyle: {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = rect();
        opt.palette.setColor(QPalette::Button, FColour);
        opt.state = (enabled ? QStyle::State_Enabled : QStyle::State_None)
                    | (pressed ? QStyle::State_Sunken : QStyle::State_Raised);
        p.fillRect(rect(), FColour);
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, this);
        break;
    }
    case dsFlat:
        p.fillRect(rect(), face);
        // At rest there is no edge; hovering raises one, and pressing adds a sunken one around it.
        if (enabled) {
            if (pressed) qDrawShadePanel(&p, rect(), palette(), true, 1);
            if (FMouseInside || FDown) qDrawShadePanel(&p, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
        }
        break;
    }

    // Caption and picture.
    p.setFont(font());
    const TAccelText accel = StripAccel(FCaption);
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(accel.Text);
    const int th = fm.height();
    int tx = (W - tw) / 2;
    int ty = (H - th) / 2;
    const QPixmap* picture = nullptr;
    // An index of -1 or past the end means no picture, and the caption stays centred.
    if (FImageList && FImageIndex >= 0 && FImageIndex < int(FImageList->Images.size()))
        picture = &FImageList->Images[size_t(FImageIndex)];
    int px = 0, py = 0;
    if (picture) {
        const int iw = FImageList->Width, ih = FImageList->Height;
        // A margin of -1 centres picture and text as one group: with width 100, text 40, picture
        // 18 and spacing 4, tx goes from 30 to 41 and px is 19, leaving 19 free on both sides.
        // Other margins fix the picture near the left or top edge and put the text after it.
        if (FMargin == -1) {
            if (FLayout == blGlyphLeft) {
                tx += (iw + FSpacing) / 2;
                px = tx - FSpacing - iw;
                py = (H - ih) / 2;
            } else if (FLayout == blGlyphTop) {
                ty += (ih + FSpacing + 1) / 2;
                px = (W - iw) / 2;
                py = ty - FSpacing - ih;
            }
        } else {
            if (FLayout == blGlyphLeft) {
                px = FMargin + 4;
                py = (H - ih) / 2;
                tx = FMargin + 4 + iw + FSpacing;
            } else if (FLayout == blGlyphTop) {
                py = FMargin + 4;
                px = (W - iw) / 2;
                ty = FMargin + 4 + ih + FSpacing;
            }
        }
    }
    const int shift = pressed ? 1 : 0;
    QColor textColour = palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    if (!enabled && FDrawStyle == dsXPStyle) textColour = WinColor(0x92A1A1);
    p.setPen(textColour);
    p.drawText(tx + shift, ty + shift + fm.ascent(), accel.Text);
    // The text is drawn without its marker, so the underline is placed by measuring the text
    // before and through the marked letter.
    if (accel.AccelIndex >= 0) {
        const int x0 = fm.horizontalAdvance(accel.Text.left(accel.AccelIndex));
        const int x1 = fm.horizontalAdvance(accel.Text.left(accel.AccelIndex + 1));
        const int y = ty + shift + fm.ascent() + 1;
        p.drawLine(tx + shift + x0, y, tx + shift + x1 - 1, y);
    }
    if (picture) p.drawPixmap(px + shift, py + shift, *picture);
    if (FFocused && FShowFocus) {
        QPen dotted(palette().color(QPalette::WindowText));
        dotted.setStyle(Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(4, 4, W - 9, H - 9));
    }
}

// takeItem gives up the items, so removeRow does not delete them. The target counts after the
// removal: in A B C D, moving 0 to 2 gives B C A D. Equal or out-of-range rows change nothing.
void GridMoveRow(QTableWidget* grid, int from, int to) {
    const int rows = grid->rowCount();
    if (from == to || from < 0 || to < 0 || from >= rows || to >= rows) return;
    const int cols = grid->columnCount();
    std::vector<QTableWidgetItem*> items(size_t(cols), nullptr);
    for (int c = 0; c < cols; ++c) items[size_t(c)] = grid->takeItem(from, c);
    grid->removeRow(from);
    grid->insertRow(to);
    for (int c = 0; c < cols; ++c)
        if (items[size_t(c)]) grid->setItem(to, c, items[size_t(c)]);
}

// Row b first goes just below a, then a goes to b. In A B C D, swapping 0 and 3 gives A D B C,
// then D B C A. Neighbours need only the second move.
void GridSwapRows(QTableWidget* grid, int a, int b) {
    if (a > b) std::swap(a, b);
    if (a == b) return;
    if (a + 1 < b) GridMoveRow(grid, b, a + 1);
    GridMoveRow(grid, a, b);
}
