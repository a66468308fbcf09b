#include "ui/sale/PanelCache.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionFrame>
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
            FPanel = QPixmap(Option->rect.size());
            FPanel.fill(Qt::transparent);
            QPainter p(&FPanel);
            QStyleOptionFrame at = *frame;
            at.rect = QRect(QPoint(), Option->rect.size());
            QProxyStyle::drawPrimitive(Element, &at, &p, Widget);
            FKey = key;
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

}  // namespace

void CachePanelOf(QWidget* Box) {
    if (!Box || !QApplication::style()) return;
    auto* style = new TPanelCacheStyle(QApplication::style()->name());
    style->setParent(Box);
    Box->setStyle(style);
}
