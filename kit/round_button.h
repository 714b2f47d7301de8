// The round floating action button, painted: a filled circle with its icon or text, darker while
// pressed, and a ring while it has the keyboard's focus. Return presses it, as Space does. A text
// wider than the circle makes it a pill as wide as the text needs.
#pragma once

#include "kit/return_press.h"

#include <QColor>
#include <QPushButton>

class RoundButton : public ReturnPresses<QPushButton>
{
public:
    RoundButton(const QColor &colour, QWidget *parent);

    // Sets the text, and the width it needs.
    void setLabel(const QString &text);

    static constexpr int diameter = 56;
    // From the window's right and bottom edges to the circle.
    static constexpr int margin = 16;
    // Around the circle, inside the button, for the focus ring.
    static constexpr int ringRoom = 6;

protected:
    bool hitButton(const QPoint &position) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    // The circle, or the pill, inside the room for the ring.
    QRectF shape() const;

    QColor colour_;
};
