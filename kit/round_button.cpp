#include "kit/round_button.h"

#include "kit/focus_ring.h"
#include "kit/input_watch.h"

#include <QPainter>
#include <cmath>

RoundButton::RoundButton(const QColor &colour, QWidget *parent)
    : ReturnPresses(parent), colour_(colour)
{
    setFixedSize(diameter + 2 * ringRoom, diameter + 2 * ringRoom);
    setCursor(Qt::PointingHandCursor);
}

bool RoundButton::hitButton(const QPoint &position) const
{
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= diameter / 2.0;
}

void RoundButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? colour_.darker(125) : colour_);
    painter.drawEllipse(circle);
    if (hasFocus() && InputWatch::keyboard())
        paintFocusRing(painter, circle);
    if (!icon().isNull()) {
        QRect iconArea(QPoint(), iconSize());
        iconArea.moveCenter(rect().center());
        icon().paint(&painter, iconArea);
    } else {
        QFont bold = font();
        bold.setBold(true);
        bold.setPixelSize(16);
        painter.setFont(bold);
        painter.setPen(Qt::black);
        painter.drawText(circle, Qt::AlignCenter, text());
    }
}
