#include "ui/sale/PanelCache.h"

#include <QApplication>

#include <algorithm>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QFontMetrics>
#include <QImage>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QWidget>

namespace {

class TPanelCacheStyle : public QProxyStyle {
public:
    explicit TPanelCacheStyle(const QString& Base) : QProxyStyle(Base) {}

    void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                       const QWidget* Widget) const override {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(Option);
        if (Element != PE_PanelLineEdit || !frame || Option->rect.isEmpty() || !Widget ||
            Widget->devicePixelRatioF() != 1.0 || Painter->transform().isScaling() ||
            Option->palette.base().style() != Qt::SolidPattern) {
            QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
            return;
        }
        const TKey key{Option->rect.size(), static_cast<int>(Option->state), Option->direction,
                       Option->palette.cacheKey(), frame->lineWidth, frame->midLineWidth,
                       static_cast<int>(frame->features), static_cast<int>(frame->frameShape)};
        if (!(key == FKey) || FPanel.isNull()) {
            FKey = key;
            FPanel = QPixmap(Option->rect.size());
            FPanel.fill(Qt::transparent);
            QPainter p(&FPanel);
            QStyleOptionFrame at = *frame;
            at.rect = QRect(QPoint(), Option->rect.size());
            QProxyStyle::drawPrimitive(Element, &at, &p, Widget);
        }
        Painter->drawPixmap(Option->rect.topLeft(), FPanel);
    }

private:
    struct TKey {
        QSize Size;
        int State = 0;
        Qt::LayoutDirection Direction = Qt::LeftToRight;
        qint64 Palette = 0;
        int LineWidth = 0, MidLineWidth = 0, Features = 0, Shape = 0;
        bool operator==(const TKey&) const = default;
    };
    mutable TKey FKey;
    mutable QPixmap FPanel;
};

// Gives Box a style that draws as the application's style does, its panel copied.
void CachePanelOf(QWidget* Box) {
    if (!Box || !QApplication::style()) return;
    auto* style = new TPanelCacheStyle(QApplication::style()->name());
    style->setParent(Box);
    Box->setStyle(style);
}

}  // namespace


// ------------------------------------------------------------------ the box

namespace {
// A line edit's room around its text.
constexpr int kHMargin = 2, kVMargin = 1;
}  // namespace

// The box's inside, over the text's room: it paints the box there, panel and text, and
// being opaque, nothing under it is painted first (the panels the box's rounded corners
// show through). Clicks go to the box.
class TTextBoxFace : public QWidget {
public:
    explicit TTextBoxFace(TTextBox* Box) : QWidget(Box), FBox(Box) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.translate(-pos());
        FBox->Paint(p, true);
    }

private:
    TTextBox* FBox;
};

TTextBox::TTextBox(QWidget* parent) : QWidget(parent), FFace(new TTextBoxFace(this)) {
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setFocusPolicy(Qt::NoFocus);
    CachePanelOf(this);
}

void TTextBox::setText(const QString& Text) {
    if (Text == FText) return;
    FText = Text;
    Repaint();
}

void TTextBox::setAlignment(Qt::Alignment Align) {
    if (Align == FAlign) return;
    FAlign = Align;
    Repaint();
}

void TTextBox::Repaint() {
    if (FFace->isVisibleTo(this)) FFace->update();
    else update();
}

void TTextBox::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    PlaceFace();
}

void TTextBox::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    switch (e->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::FontChange: PlaceFace(); break;
    default: break;
    }
}

void TTextBox::PlaceFace() {
    QStyleOptionFrame panel;
    InitPanel(panel);
    const QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    bool opaque = !room.isEmpty() && rect().contains(room);
    if (opaque) {
        QImage drawn(size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
        p.end();
        for (int y = room.top(); opaque && y <= room.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            for (int x = room.left(); x <= room.right(); ++x)
                if (qAlpha(line[x]) != 255) {
                    opaque = false;
                    break;
                }
        }
    }
    if (opaque) {
        FFace->setGeometry(room);
        FFace->show();
    } else {
        FFace->hide();
    }
    update();
}

void TTextBox::InitPanel(QStyleOptionFrame& Option) const {
    Option.initFrom(this);
    Option.rect = contentsRect();
    Option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, this);
    Option.midLineWidth = 0;
    Option.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    Option.features = QStyleOptionFrame::None;
}

QSize TTextBox::sizeHint() const {
    ensurePolished();
    const QFontMetrics fm(font());
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int h = std::max(fm.height(), std::max(14, icon - 2)) + 2 * kVMargin;
    const int w = fm.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * kHMargin;
    QStyleOptionFrame o;
    InitPanel(o);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &o, QSize(w, h), this);
}

QSize TTextBox::minimumSizeHint() const {
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    const int h = fm.height() + std::max(2 * kVMargin, fm.leading());
    const int w = fm.maxWidth();
    QStyleOptionFrame o;
    InitPanel(o);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &o, QSize(w, h), this);
}

// The line's height: the font's, or the text's ink where it reaches further. A new total
// with every sold line is not shaped a second time for it: its characters' inks, measured
// once each, bound the text's (with the baseline, and a margin for rounding).
int TTextBox::LineHeight(const QFontMetrics& Metrics) {
    if (FInk.size() > 512) FInk.clear();
    int top = 0, bottom = 0;
    for (const QChar c : FText) {
        // Letters may join into ligatures, marks move with their neighbours: such a text is
        // measured whole. Amounts and counts are figures and signs.
        if (c.isLetter() || c.isSurrogate() || c.isMark() || c.unicode() < 0x20)
            return std::max(Metrics.boundingRect(FText).height(), Metrics.height());
        auto ink = FInk.constFind(c.unicode());
        if (ink == FInk.constEnd()) {
            const QRect r = Metrics.boundingRect(c);
            ink = FInk.insert(c.unicode(), {r.top(), r.top() + r.height()});
        }
        top = std::min(top, ink->first);
        bottom = std::max(bottom, ink->second);
    }
    if (bottom - top + 2 <= Metrics.height()) return Metrics.height();
    return std::max(Metrics.boundingRect(FText).height(), Metrics.height());
}

// Where a line edit puts its text: centred in the line's height, aligned within the
// margins, or, too long for the box, its end in view. The text is laid out once per text
// and font, as a line edit lays it out.
void TTextBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Paint(p, !FFace->isVisibleTo(this));
}

void TTextBox::Paint(QPainter& p, bool Text) {
    QStyleOptionFrame panel;
    InitPanel(panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    if (!Text || FText.isEmpty()) return;
    const QFontMetrics fm = fontMetrics();
    if (FLaidText != FText || FLaidFont != font()) {
        FLayout.setText(FText);
        FLayout.setFont(font());
        QTextOption option = FLayout.textOption();
        option.setTextDirection(layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        FLayout.setTextOption(option);
        // Its glyphs kept: where the text ends is read from them.
        FLayout.setCacheEnabled(true);
        FLayout.beginLayout();
        FLayout.createLine();
        FLayout.endLayout();
        if (FLaidFont != font()) FInk.clear();
        FLaidText = FText;
        FLaidFont = font();
        FLineHeight = LineHeight(fm);
    }
    const QTextLine laid = FLayout.lineAt(0);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    p.setClipRect(r);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), FAlign);
    int top = r.y() + (r.height() - FLineHeight + 1) / 2;
    if (align & Qt::AlignBottom) top = r.y() + r.height() - FLineHeight - kVMargin;
    else if (align & Qt::AlignTop) top = r.y() + kVMargin;
    const QRect line(r.x() + kHMargin, top, r.width() - 2 * kHMargin, FLineHeight);
    const int end = qRound(laid.cursorToX(static_cast<int>(FText.size()))), used = qRound(laid.naturalTextWidth()) + 1;
    int scroll = 0;
    if (used > line.width()) scroll = end - line.width() + 1;
    else if (align & Qt::AlignRight) scroll = used - line.width() + 1;
    else if (align & Qt::AlignHCenter) scroll = (used - line.width()) / 2;
    p.setPen(palette().text().color());
    FLayout.draw(&p, QPointF(line.left() - scroll, line.top() - (qRound(laid.ascent()) - fm.ascent())));
}
