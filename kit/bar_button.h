// The top bar's icon button: a round shade under the icon while hovered, pressed or checked, and
// a ring while it has the keyboard's focus. Return presses it, as Space does.
#pragma once

#include "kit/return_press.h"

#include <QToolButton>

class BarButton : public ReturnPresses<QToolButton>
{
public:
    explicit BarButton(QWidget *bar);
    // Its tooltip is its accessible name too.
    void setIconAndName(const QIcon &icon, const QString &toolTip);

    static constexpr int size = 48;

protected:
    void paintEvent(QPaintEvent *event) override;
};
