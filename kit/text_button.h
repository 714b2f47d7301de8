// A push button with a text, that Return presses too, as Space does. It has the kit's focus mark
// while the keyboard is in use, also when the focus was given to it (the style draws its own only
// after Tab); one that a style sheet draws keeps the sheet's.
#pragma once

#include "kit/focus_ring.h"
#include "kit/input_watch.h"
#include "kit/return_press.h"

#include <QPainter>
#include <QPushButton>

class TextButton : public ReturnPresses<QPushButton>
{
public:
    using ReturnPresses::ReturnPresses;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ReturnPresses::paintEvent(event);
        if (!hasFocus() || !InputWatch::keyboard() || testAttribute(Qt::WA_StyleSheetTarget))
            return;
        QPainter painter(this);
        paintFocusFrame(painter, rect());
    }
};
