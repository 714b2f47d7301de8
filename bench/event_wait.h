// Waiting in a benchmark as the program waits: asleep in the event loop until an event comes.
// QCoreApplication::processEvents with a time limit does not sleep: it drops WaitForMoreEvents
// and turns the loop without a pause, taking a core from the work that is measured.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop until `done` holds, or for `ms` at most; whether `done` holds.
template <typename Done> bool waitFor(Done done, int ms = 60000)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check; // `done` is read every millisecond, between events
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= ms)
            loop.quit();
    });
    check.start(1);
    loop.exec();
    return done();
}

// Runs the event loop for `ms`.
inline void idle(int ms)
{
    waitFor([] { return false; }, ms);
}
