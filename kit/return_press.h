// Return and Enter press a button of the window kit, as Space does: a teacher who reached a
// button by Tab presses it with the key a form is sent with.
#pragma once

#include <QKeyEvent>

// Return or Enter, with no modifier but the keypad's.
inline bool isPlainReturn(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// `Button` (a QAbstractButton) that Return and Enter click.
template <class Button> class ReturnPresses : public Button
{
public:
    using Button::Button;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isPlainReturn(event))
            this->click();
        else
            Button::keyPressEvent(event);
    }
};
