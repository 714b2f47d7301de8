#include "kit/bar_button.h"

#include "kit/focus_ring.h"
#include "kit/input_watch.h"

#include <QPainter>

BarButton::BarButton(QWidget *bar) : ReturnPresses(bar)
{
    setAutoRaise(true);
    setIconSize(QSize(24, 24));
    setFixedSize(size, size);
}

void BarButton::setIconAndName(const QIcon &icon, const QString &toolTip)
{
    setIcon(icon);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
}

void BarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (const int shade = isDown() ? 48 : isChecked() ? 40 : underMouse() ? 24 : 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, shade));
        painter.drawEllipse(circle);
    }
    if (hasFocus() && InputWatch::keyboard())
        paintFocusRing(painter, circle);
    QRect iconArea(QPoint(), iconSize());
    iconArea.moveCenter(rect().center());
    icon().paint(&painter, iconArea, Qt::AlignCenter,
                 isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
