// The keyboard's focus mark, as every control of the window kit and the cards draw it.
#pragma once

#include <QColor>

class QPainter;
class QRectF;

// Every focus mark: above 3:1 against white, the top bar and the cards.
inline const QColor focusColour{0x0D, 0x47, 0xA1};

// The focus mark of a round control: a ring just outside `circle`.
void paintFocusRing(QPainter &painter, const QRectF &circle);

// The focus mark of a rectangular control, such as a text button: a ring just inside `box`.
void paintFocusFrame(QPainter &painter, const QRectF &box);
