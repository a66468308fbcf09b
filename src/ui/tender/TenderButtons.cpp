/*
 * The base button paints first, so the bold caption lands centred on top of it.
 */
#include "ui/tender/TenderButtons.h"

#include <QPainter>

void TCaptionRepeatButton::paintEvent(QPaintEvent* e) {
    TRepeatButton::paintEvent(e);
    QPainter p(this);
    QFont f = font();
    f.setBold(true);
    f.setPointSize(14);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, FCaption);
}
