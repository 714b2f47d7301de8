#include "kit/focus_ring.h"

#include <QPainter>

void paintFocusRing(QPainter &painter, const QRectF &circle)
{
    painter.setPen(QPen(focusColour, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(-2.5, -2.5, 2.5, 2.5));
}
