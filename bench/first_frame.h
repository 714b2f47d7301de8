// Ends the process as soon as a window has painted its first frame, so that a whole-process
// timer (hyperfine) measures the start of a program up to that frame and nothing after it.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

class ExitAfterFirstFrame : public QObject
{
public:
    explicit ExitAfterFirstFrame(QWidget *window) : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The children paint in the same pass as the window: end once the pass is over.
        if (event->type() == QEvent::Paint && !armed_) {
            armed_ = true;
            QTimer::singleShot(0, [] {
                std::fflush(nullptr);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    bool armed_ = false;
};
