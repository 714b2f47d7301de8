#include "kit/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace icons {
namespace {

QIcon draw(const QColor &colour, const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    paint(painter);
    return QIcon(pixmap);
}

} // namespace

QIcon back()
{
    return draw(Qt::black, [](QPainter &p) {
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
        p.drawPolyline(QPolygonF({QPointF(22, 11), QPointF(9, 24), QPointF(22, 37)}));
    });
}

QIcon add()
{
    return draw(Qt::white, [](QPainter &p) {
        p.drawLine(QPointF(24, 10), QPointF(24, 38));
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
    });
}

QIcon remove()
{
    return draw(Qt::black, [](QPainter &p) {
        p.drawLine(QPointF(10, 13), QPointF(38, 13));
        p.drawLine(QPointF(19, 13), QPointF(20, 8));
        p.drawLine(QPointF(20, 8), QPointF(28, 8));
        p.drawLine(QPointF(28, 8), QPointF(29, 13));
        QPainterPath can;
        can.moveTo(13, 13);
        can.lineTo(15, 40);
        can.lineTo(33, 40);
        can.lineTo(35, 13);
        p.drawPath(can);
        p.drawLine(QPointF(21, 19), QPointF(21, 34));
        p.drawLine(QPointF(27, 19), QPointF(27, 34));
    });
}

QIcon tests()
{
    return draw(Qt::black, [](QPainter &p) {
        for (int y : {13, 24, 35}) {
            p.drawPoint(QPointF(10, y));
            p.drawLine(QPointF(17, y), QPointF(38, y));
        }
    });
}

QIcon statistics()
{
    return draw(Qt::black, [](QPainter &p) {
        p.drawLine(QPointF(8, 40), QPointF(40, 40));
        p.drawLine(QPointF(14, 40), QPointF(14, 26));
        p.drawLine(QPointF(24, 40), QPointF(24, 10));
        p.drawLine(QPointF(34, 40), QPointF(34, 19));
    });
}

QIcon reload()
{
    return draw(Qt::black, [](QPainter &p) {
        // Most of a circle, with an arrowhead at its open end.
        p.drawArc(QRectF(10, 10, 28, 28), 60 * 16, 290 * 16);
        p.drawPolyline(QPolygonF({QPointF(29, 6), QPointF(32, 12.5), QPointF(25.5, 15)}));
    });
}

namespace {

// A tray open at the top, with an arrow that leaves it upwards (`out`) or comes into it.
void trayArrow(QPainter &p, bool out)
{
    p.drawPolyline(QPolygonF({QPointF(9, 28), QPointF(9, 39), QPointF(39, 39), QPointF(39, 28)}));
    p.drawLine(QPointF(24, 7), QPointF(24, 31));
    if (out)
        p.drawPolyline(QPolygonF({QPointF(16, 15), QPointF(24, 7), QPointF(32, 15)}));
    else
        p.drawPolyline(QPolygonF({QPointF(16, 23), QPointF(24, 31), QPointF(32, 23)}));
}

} // namespace

QIcon exportFile()
{
    return draw(Qt::black, [](QPainter &p) { trayArrow(p, true); });
}

QIcon importFile()
{
    return draw(Qt::black, [](QPainter &p) { trayArrow(p, false); });
}

QIcon copy()
{
    return draw(Qt::black, [](QPainter &p) {
        // A sheet, and a second one over it, lower and to the right.
        p.drawPolyline(QPolygonF(
            {QPointF(28, 14), QPointF(28, 8), QPointF(8, 8), QPointF(8, 32), QPointF(15, 32)}));
        p.drawRoundedRect(QRectF(19, 17, 21, 24), 2, 2);
    });
}

} // namespace icons
