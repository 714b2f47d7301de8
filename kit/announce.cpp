#include "kit/announce.h"

#include <QAccessible>
#include <QLabel>

void announce(QWidget *from, const QString &text)
{
    // Not only while QAccessible::isActive(): that stays false where no platform bridge is
    // active, and what a bridge plugin would be told is lost.
    if (!from)
        return;
    // One label per window, out of sight, whose text is the latest announcement: an alert from
    // it is what a screen reader says.
    QWidget *window = from->window();
    auto *label =
        window->findChild<QLabel *>(QStringLiteral("announcement"), Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QLabel(window);
        label->setObjectName(QStringLiteral("announcement"));
        label->setGeometry(0, 0, 1, 1);
        label->lower();
        label->show();
    }
    label->setText(text);
    label->setAccessibleName(text);
    QAccessibleEvent alert(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
