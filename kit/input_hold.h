// Swallows, on one window for a double-click's time, what would make the second half of a double
// press: a press where the mouse was last pressed, Return, Enter, Space. It deletes itself after.
#pragma once

#include <QObject>
#include <QPointF>

class QWidget;

class InputHold : public QObject
{
public:
    explicit InputHold(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    QPointF at_;
};
