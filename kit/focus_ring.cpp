#include "kit/focus_ring.h"

#include <QPainter>

void paintFocusRing(QPainter &painter, const QRectF &circle)
{
    painter.setPen(QPen(focusColour, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(-2.5, -2.5, 2.5, 2.5));
}

void paintFocusFrame(QPainter &painter, const QRectF &box)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focusColour, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}
