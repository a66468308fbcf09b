/*
 * Draws the chosen picture with QPainter on a transparent pixmap of the asked size. Shapes are
 * given in fractions of a square, which at() scales to the shorter side and centres in the pixmap,
 * so one set of numbers serves different sizes.
 */
#include "ui/controls/MsgPictures.h"

#include <QPainter>
#include <QPainterPath>

QPixmap MsgPicture(TMsgPicture kind, int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(w, h);
    const QPointF o((w - s) / 2, (h - s) / 2);
    // For 40 by 20, s is 20 and o is (10, 0), so at(0.5, 0.5) is (20, 10), the middle.
    auto at = [&](qreal x, qreal y) { return o + QPointF(x * s, y * s); };
    switch (kind) {
    case TMsgPicture::Cross: {
        QPen pen(QColor(0xD0, 0x10, 0x10), s * 0.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(at(0.18, 0.18), at(0.82, 0.82));
        p.drawLine(at(0.82, 0.18), at(0.18, 0.82));
        break;
    }
    case TMsgPicture::NoEntry:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x10, 0x10));
        p.drawEllipse(QRectF(at(0.05, 0.05), at(0.95, 0.95)));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(at(0.22, 0.42), at(0.78, 0.58)));
        break;
    case TMsgPicture::Tick: {
        QPen pen(QColor(0x10, 0xA0, 0x20), s * 0.18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // One path instead of two lines, so that the corner gets the pen's round join.
        QPainterPath path(at(0.15, 0.55));
        path.lineTo(at(0.4, 0.8));
        path.lineTo(at(0.85, 0.2));
        p.drawPath(path);
        break;
    }
    case TMsgPicture::ReceiptPrinter:
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(at(0.3, 0.05), at(0.7, 0.55)));  // the paper roll's slip
        for (qreal y : {0.18, 0.28, 0.38}) p.drawLine(at(0.36, y), at(0.64, y));
        p.setBrush(QColor(0x50, 0x50, 0x58));
        // Drawn after the slip to cover its lower end, which then seems to come out of the
        // printer.
        p.drawRoundedRect(QRectF(at(0.1, 0.5), at(0.9, 0.95)), 3, 3);
        break;
    case TMsgPicture::DesktopPrinter:
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(at(0.25, 0.05), at(0.75, 0.4)));
        p.setBrush(QColor(0xB8, 0xB8, 0xC0));
        p.drawRoundedRect(QRectF(at(0.05, 0.35), at(0.95, 0.75)), 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(at(0.25, 0.65), at(0.75, 0.95)));
        break;
    }
    return pm;
}
