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

void RoundButton::setLabel(const QString &text)
{
    setText(text);
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text) + 2 * 20;
    setFixedSize(qMax(diameter, textWidth) + 2 * ringRoom, diameter + 2 * ringRoom);
}

QFont RoundButton::labelFont() const
{
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    return bold;
}

QRectF RoundButton::shape() const
{
    return QRectF(rect()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom);
}

bool RoundButton::hitButton(const QPoint &position) const
{
    // The nearest point of the pill's middle line, and the circle around it.
    const QRectF pill = shape();
    const qreal r = pill.height() / 2;
    const QPointF p(position);
    const qreal x = qBound(pill.left() + r, p.x(), pill.right() - r);
    return std::hypot(p.x() - x, p.y() - pill.center().y()) <= r;
}

void RoundButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = shape();
    const qreal r = pill.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? colour_.darker(125) : colour_);
    painter.drawRoundedRect(pill, r, r);
    if (hasFocus() && InputWatch::keyboard()) {
        if (pill.width() > pill.height()) {
            painter.setPen(QPen(focusColour, 2.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(pill.adjusted(-2.5, -2.5, 2.5, 2.5), r + 2.5, r + 2.5);
        } else {
            paintFocusRing(painter, pill);
        }
    }
    if (!icon().isNull()) {
        QRect iconArea(QPoint(), iconSize());
        iconArea.moveCenter(rect().center());
        icon().paint(&painter, iconArea);
    } else {
        painter.setFont(labelFont());
        painter.setPen(Qt::black);
        painter.drawText(pill, Qt::AlignCenter, text());
    }
}
