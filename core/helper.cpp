#include "core/helper.h"

#include <QWidget>

double getWidth(const QWidget *context, double fraction)
{
    return context->window()->width() * fraction;
}

double getHeight(const QWidget *context)
{
    return context->window()->height() * 0.1;
}
