#include "kit/input_watch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <utility>

InputWatch &InputWatch::instance()
{
    static InputWatch watch;
    return watch;
}

void InputWatch::install()
{
    qApp->installEventFilter(&instance());
}

bool InputWatch::eventFilter(QObject *, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress)
        lastPress_ = static_cast<QMouseEvent *>(event)->globalPosition();
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) {
        const bool keyboard = type == QEvent::KeyPress;
        // The mark shows or goes at once.
        if (keyboard != std::exchange(keyboard_, keyboard))
            if (QWidget *focus = QApplication::focusWidget())
                focus->update();
    }
    return false;
}
