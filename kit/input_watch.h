// Whether the keyboard, rather than the mouse, was used last: a focus mark shows only then, as a
// focus that came from a click needs none, and the button a window gives its focus as it opens
// should not look picked.
#pragma once

#include <QObject>
#include <QPointF>

class InputWatch : public QObject
{
public:
    static bool keyboard() { return instance().keyboard_; }
    // Where the mouse was last pressed, on the screen.
    static QPointF lastPress() { return instance().lastPress_; }
    // Watches the application's input from now on; once is enough.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static InputWatch &instance();

    bool keyboard_ = false;
    QPointF lastPress_;
};
