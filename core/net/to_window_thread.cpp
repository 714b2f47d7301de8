#include "core/net/to_window_thread.h"

#include <QCoreApplication>

QThreadPool *asidePool()
{
    // Made and used on the window's thread only, as the receivers of runAside live there.
    static QThreadPool *pool = nullptr;
    if (!pool) {
        Q_ASSERT(QCoreApplication::instance());
        pool = new QThreadPool(QCoreApplication::instance());
        QObject::connect(pool, &QObject::destroyed, [] { pool = nullptr; });
        // Work in hand ends while the window and everything it may use is still there.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, pool,
                         [] { pool->waitForDone(); });
    }
    return pool;
}
