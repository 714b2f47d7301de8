/*
 * Walks the tree once, linking each Tab-reachable widget to the one accepted before it.
 */
#include "kit/tab_order.h"

#include <QWidget>

void setTabOrderInTree(QWidget *container, QWidget *after)
{
    QWidget *last = after;
    for (QWidget *widget : container->findChildren<QWidget *>()) {
        // QWidget::setTabOrder can only link widgets that share a window.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->window() != container->window())
            continue;
        if (last)
            QWidget::setTabOrder(last, widget);
        last = widget;
    }
}
