/*
 * Paints a button with a gradient face, a frame and a shaded caption, and turns mouse, Enter and
 * accelerator input into OnClick. FHeld says that a press began on the button, FDown that it
 * currently looks pressed, and FInClick that a click is being handled. GoDown and GoUp change the
 * look, and all three kinds of input end in DoClick. The colours, whether set by a preset or
 * copied from another button, are read only when painting.
 */
#include "ui/controls/GradBtn.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/QUIBControls.h"
#include "ui/controls/WinColors.h"

namespace {

// Gives a at i = 0 and b at i = n, in integer arithmetic: a channel going from 200 to 100 has 200
// - 33 = 167 at step 1 of 3. The n <= 0 test matters for a centred gradient one pixel high, whose
// half is 0.
QColor Step(const QColor& a, const QColor& b, int i, int n) {
    if (n <= 0) return a;
    return QColor(a.red() + (b.red() - a.red()) * i / n, a.green() + (b.green() - a.green()) * i / n,
                  a.blue() + (b.blue() - a.blue()) * i / n);
}

} // namespace

// Only gsHorizontal works within area; the other styles fill W by H from the origin. Pen and brush
// changes are undone by the restore at the end.
void PaintGradient(QPainter& p, TGradientStyle style, const QColor& from, const QColor& to, const QRect& area,
                   int W, int H) {
    p.save();
    p.setPen(Qt::NoPen);
    switch (style) {
    case gsHorizontal: {
        const int left = area.left(), w = area.width();
        for (int i = 0; i < 256; ++i) {
            // Both edges come from the same formula, so neighbouring strips meet without gaps.
            // Below 256 pixels many strips are empty and skipped: at width 75 the first one drawn
            // is i = 3, covering pixel 0.
            const int x0 = left + i * w / 256, x1 = left + (i + 1) * w / 256;
            if (x1 > x0) p.fillRect(QRect(x0, area.top(), x1 - x0, area.height()), Step(from, to, i, 255));
        }
        break;
    }
    case gsVertical:
        for (int i = 0; i < 256; ++i) {
            const int y0 = i * H / 256, y1 = (i + 1) * H / 256;
            if (y1 > y0) p.fillRect(QRect(0, y0, W, y1 - y0), Step(from, to, i, 255));
        }
        break;
    case gsElliptic: {
        p.setRenderHint(QPainter::Antialiasing, false);
        // The outermost ellipse reaches a third of the size beyond each side, so that it covers
        // the corners too: a width of 90 gives -30 to 120. Each later one is smaller and painted
        // on top, ending at the centre.
        const int L = -W / 3, T = -H / 3, R = W + W / 3, B = H + H / 3;
        const int bw = R - L, bh = B - T;
        for (int i = 0; i <= 50; ++i) {
            const int dx = bw * i / 100, dy = bh * i / 100;
            p.setBrush(Step(from, to, i, 50));
            p.drawEllipse(QRect(QPoint(L + dx, T + dy), QPoint(R - dx - 1, B - dy - 1)));
        }
        break;
    }
    case gsRectangle:
        // Shrinking rectangles are painted over one another, so the order from large to small
        // matters. With even sizes the last ones are empty, which isValid filters out.
        for (int i = 0; i < 256; ++i) {
            const int dx = i * (W / 2) / 255, dy = i * (H / 2) / 255;
            const QRect r(QPoint(dx, dy), QPoint(W - dx - 1, H - dy - 1));
            if (r.isValid()) p.fillRect(r, Step(from, to, i, 255));
        }
        break;
    case gsVertCenter: {
        const int half = H / 2;
        // Rows are drawn in pairs from the top and bottom edges towards the middle, where the end
        // colour lies. The i < H test keeps a zero height from drawing.
        for (int i = 0; i <= half && i < H; ++i) {
            const QColor c = Step(from, to, i, half);
            p.fillRect(QRect(0, i, W, 1), c);
            p.fillRect(QRect(0, H - 1 - i, W, 1), c);
        }
        break;
    }
    case gsHorizCenter: {
        const int half = W / 2;
        for (int i = 0; i <= half && i < W; ++i) {
            const QColor c = Step(from, to, i, half);
            p.fillRect(QRect(i, 0, 1, H), c);
            p.fillRect(QRect(W - 1 - i, 0, 1, H), c);
        }
        break;
    }
    case gsNone:
        p.fillRect(QRect(0, 0, W, H), from);
        break;
    }
    p.restore();
}

TGradBtn::TGradBtn(QWidget* parent) : QWidget(parent) {
    resize(75, 25);
    // Qt does not clear the background under this flag, so paintEvent has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    FBeginColor = WinColor(0x800000);
    FEndColor = WinColor(0xFFFF00);
    const QPalette pal = palette();
    FBtnHiliteClr = FTxtHiliteClr = pal.color(QPalette::Light);
    FBtnShadowClr = FTxtShadowClr = pal.color(QPalette::Dark);
    FDisabledColor = pal.color(QPalette::Disabled, QPalette::Text);
}

void TGradBtn::SetBtnFrameSize(int size) {
    // A frame too thick for the present size is ignored without notice: at 75 by 25 the limits are
    // 32 and 7, so 7 is the largest accepted. Size the button before setting the frame.
    if (size > width() / 2 - 5 || size > height() / 2 - 5) return;
    SetProp(FBtnFrameSize, size);
}

// Copies colours, font, gradient and text style only. Caption, justification, frame settings,
// colour swapping and handlers stay as they are.
void TGradBtn::AssignFrom(const TGradBtn& o) {
    FDisabledColor = o.FDisabledColor;
    FBeginColor = o.FBeginColor;
    FEndColor = o.FEndColor;
    setFont(o.font());
    FFontColor = o.FFontColor;
    FGradientStyle = o.FGradientStyle;
    FTextShadeType = o.FTextShadeType;
    FTextStyle = o.FTextStyle;
    FTxtHiliteClr = o.FTxtHiliteClr;
    FTxtShadowClr = o.FTxtShadowClr;
    FBtnHiliteClr = o.FBtnHiliteClr;
    FBtnShadowClr = o.FBtnShadowClr;
    update();
}

void TGradBtn::DesignPreset(TPreset preset) {
    FPresets = preset;
    const QPalette pal = palette();
    const QColor sysHi = pal.color(QPalette::Light), sysSh = pal.color(QPalette::Dark);
    const QColor grey = WinColor(0x808080), olive = WinColor(0x008080);
    // Holds the fixed part of a look. The highlight, shadow and disabled colours go to apply
    // separately, since some of them come from the palette.
    struct TLook {
        uint32_t b, e;
        TGradientStyle gs;
        TTextStyle ts;
        TShadeType st;
        const char* family;
        int pt;
        bool bold;
        uint32_t fontColour;
    };
    auto apply = [&](const TLook& l, QColor th, QColor tsh, QColor bh, QColor bsh, QColor dis) {
        FBeginColor = WinColor(l.b);
        FEndColor = WinColor(l.e);
        FGradientStyle = l.gs;
        FTextStyle = l.ts;
        FTextShadeType = l.st;
        QFont f(QString::fromLatin1(l.family), l.pt);
        f.setBold(l.bold);
        setFont(f);
        FFontColor = WinColor(l.fontColour);
        FTxtHiliteClr = th;
        FTxtShadowClr = tsh;
        FBtnHiliteClr = bh;
        FBtnShadowClr = bsh;
        FDisabledColor = dis;
    };
    switch (preset) {
    case TPreset::None:
        apply({0x800000, 0xFFFF00, gsVertCenter, tsRaised, stLight, "MS Sans Serif", 8, false, 0}, sysHi, sysSh,
              sysHi, sysSh, grey);
        break;
    case TPreset::GoldCoast:
        apply({0x00FFFF, 0x008080, gsVertical, tsRaised, stHeavy, "Arial", 10, true, 0x00BBBB}, WinColor(0xBFFFFF),
              WinColor(0x007171), WinColor(0xB3FFFF), WinColor(0x616161), WinColor(0x00BBBB));
        break;
    case TPreset::LimeBox:
        apply({0x000000, 0x00FF00, gsRectangle, tsRaised, stLight, "Courier", 8, false, 0x008000},
              WinColor(0xACFFAC), WinColor(0x004000), sysHi, sysSh, olive);
        break;
    case TPreset::Aluminum:
        apply({0xCECECE, 0x5F5F5F, gsVertical, tsInset, stHeavy, "Times New Roman", 10, true, 0}, sysHi, sysSh,
              WinColor(0xFFFFFF), WinColor(0x000000), grey);
        break;
    case TPreset::SunRise:
        apply({0x00FFFF, 0x0000FF, gsHorizontal, tsRaised, stHeavy, "MS Sans Serif", 8, true, 0x000040},
              WinColor(0xCFE7E6), WinColor(0x0058B0), sysHi, sysSh, grey);
        break;
    case TPreset::BrassedOff:
        apply({0xCEFFFF, 0x92C2C2, gsElliptic, tsNormal, stLight, "Verdana", 9, false, 0x000080},
              WinColor(0xEFFFFF), WinColor(0x92C2C2), WinColor(0xEFFFFF), WinColor(0x92C2C2), olive);
        // The one preset that touches FSwapColors: the face keeps its gradient direction while
        // pressed.
        FSwapColors = false;
        break;
    }
    update();
}

void TGradBtn::GoDown() {
    // The early return pairs each swap with the one in GoUp; a second swap while down would put
    // the colours back too soon.
    if (FDown) return;
    FDown = true;
    if (FSwapColors) std::swap(FBeginColor, FEndColor);
    update();
}

void TGradBtn::GoUp() {
    if (!FDown) return;
    FDown = false;
    if (FSwapColors) std::swap(FBeginColor, FEndColor);
    update();
}

void TGradBtn::DoClick() {
    // Turns away mouse presses while the handler runs, for instance when it opens a dialog with
    // its own event loop. The flag is written again after OnClick, so the handler must not delete
    // the button directly.
    FInClick = true;
    GoUp();
    repaint();  // the up look shows before the click's work starts
    try {
        if (OnClick) OnClick();
    } catch (...) {
        FInClick = false;
        throw;
    }
    FInClick = false;
}

void TGradBtn::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    if (FDown || FInClick) return;
    FHeld = true;
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    GoDown();
}

void TGradBtn::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    if (!FHeld) return;
    // Cleared before the click, because the handler may process further events. Letting go outside
    // the button cancels the click.
    FHeld = false;
    if (rect().contains(e->position().toPoint()))
        DoClick();
    else
        GoUp();
}

void TGradBtn::mouseMoveEvent(QMouseEvent* e) {
    // Only a hold with the left button follows the pointer in and out; with the right button the
    // look stays down until release.
    if (!FHeld || !(e->buttons() & Qt::LeftButton)) return;
    // Leaving while held shows the up look, coming back the down look.
    const bool inside = rect().contains(e->position().toPoint());
    if (inside && !FDown) {
        GoDown();
        if (OnMouseEnter) OnMouseEnter();
    } else if (!inside && FDown) {
        GoUp();
        if (OnMouseLeave) OnMouseLeave();
    }
}

void TGradBtn::enterEvent(QEnterEvent*) {
    // During a hold mouseMoveEvent reports entering and leaving, so these events stay quiet to
    // avoid a second call.
    if (!FHeld && OnMouseEnter) OnMouseEnter();
}

void TGradBtn::leaveEvent(QEvent*) {
    if (!FHeld && OnMouseLeave) OnMouseLeave();
}

void TGradBtn::keyPressEvent(QKeyEvent* e) {
    // Clicks on the key press, and ignoring auto-repeat makes a held Enter click once.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        DoClick();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TGradBtn::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void TGradBtn::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

void TGradBtn::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The caption is measured anew at each paint, so a repaint is all that a font change needs.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange) update();
}

void TGradBtn::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Runs at each show, when the button already sits in its window; eventFilter then accepts keys
    // from FWatchedWindow alone.
    WatchWindowKeys(this, FWatchedWindow);
}

bool TGradBtn::eventFilter(QObject* watched, QEvent* event) {
    // The Alt accelerator of the caption clicks the button from anywhere on its window.
    if (watched != FWatchedWindow || event->type() != QEvent::KeyPress) return false;
    // A button that is disabled or on a hidden page of the window leaves the key to others; one
    // that clicks consumes it.
    if (!isEnabled() || !isVisibleTo(FWatchedWindow)) return false;
    if (!IsAcceleratorKey(FCaption, static_cast<QKeyEvent*>(event))) return false;
    DoClick();
    return true;
}

void TGradBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int W = width(), H = height();
    const int f = FBtnFrameSize;
    if (FFancyFrame) {
        PaintGradient(p, FGradientStyle, FEndColor, FBeginColor, rect(), W, H);
        PaintGradient(p, FGradientStyle, FBeginColor, FEndColor, rect().adjusted(f, f, -f, -f), W, H);
    } else {
        PaintGradient(p, FGradientStyle, FBeginColor, FEndColor, rect(), W, H);
        // Swapping the light and dark edges while down makes the face look pressed in.
        const QColor tl = FDown ? FBtnShadowClr : FBtnHiliteClr;
        const QColor br = FDown ? FBtnHiliteClr : FBtnShadowClr;
        for (int i = 0; i < f; ++i) {
            p.setPen(tl);
            p.drawLine(i, i, W - 1 - i, i);
            p.drawLine(i, i, i, H - 1 - i);
            p.setPen(br);
            p.drawLine(i, H - 1 - i, W - 1 - i, H - 1 - i);
            p.drawLine(W - 1 - i, i, W - 1 - i, H - 1 - i);
        }
    }

    // Caption.
    QRect box;
    int align = Qt::TextWordWrap | Qt::TextShowMnemonic;
    switch (FJustification) {
    case jLeft:
        box = QRect(QPoint(4, 0), QPoint(W - 1, H - 1));
        align |= Qt::AlignLeft;
        break;
    case jCenter:
        box = QRect(QPoint(2, 2), QPoint(W - 3, H - 3));
        align |= Qt::AlignHCenter;
        break;
    case jRight:
        box = FTextStyle == tsNormal ? QRect(QPoint(0, 0), QPoint(W - 1, H - 1)) : QRect(QPoint(-1, -1), QPoint(W - 1, H - 1));
        align |= Qt::AlignRight;
        break;
    }
    // The caption moves a pixel down and right along with the pressed look.
    if (FDown) box.translate(1, 1);
    p.setFont(font());
    const QRect measured = p.boundingRect(box, align, FCaption);
    // Centres the wrapped text vertically by its measured height: a box of 21 from top 2 with text
    // 13 high starts at 2 + 4 = 6. Text taller than the box sticks out evenly above and below.
    box.setTop(box.top() + (box.height() - measured.height()) / 2);
    box.setHeight(measured.height());
    auto text = [&](const QColor& c, int dx, int dy) {
        p.setPen(c);
        p.drawText(box.translated(dx, dy), align, FCaption);
    };
    const bool enabled = isEnabled();
    if (enabled && FTextStyle == tsNormal) {
        text(FFontColor, 0, 0);
    } else if (enabled && FTextStyle == tsRaised) {
        // The shaded copies go first and the face last, so that only their offset edges show.
        text(FTxtHiliteClr, -1, -1);
        if (FTextShadeType == stHeavy) text(FTxtShadowClr, 1, 1);
        text(FFontColor, 0, 0);
    } else {
        // Serves inset captions and every disabled one, whatever its style: the light copy lies
        // below and to the right, which makes the text look sunken.
        if (FTextShadeType == stHeavy) text(FTxtShadowClr, -1, -1);
        text(FTxtHiliteClr, 1, 1);
        text(enabled ? FFontColor : FDisabledColor, 0, 0);
    }

    if (FShowFocus && hasFocus()) {
        if (FFancyFrame) {
            // The fancy frame marks focus with a solid bar 5 pixels wide at the left, from f + 2
            // to f + 6, in place of the dotted outline.
            p.fillRect(QRect(QPoint(f + 2, f + 2), QPoint(f + 6, H - f - 3)), FFontColor);
        } else {
            QPen dotted(FFontColor);
            dotted.setStyle(Qt::DotLine);
            p.setPen(dotted);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(QPoint(2, 2), QPoint(W - 3, H - 3)));
        }
    }
}
