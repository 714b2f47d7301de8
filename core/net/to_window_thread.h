// How a result made on another thread reaches the window's thread, everywhere in the client: as
// a QFuture (of QtConcurrent::run, or of a QPromise that the network thread keeps), watched by a
// QFutureWatcher that the receiver owns. Qt queues the watcher's finished signal to the
// receiver's thread; once the receiver is gone, so is its watcher, and nothing is delivered.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

// Runs `handler` with the result of `future` on `receiver`'s thread, or `failed` (with nothing)
// when the work threw instead: an exception, std::bad_alloc among them, ends as a failure that
// the caller tells, never in silence. Neither runs when `receiver` is destroyed first or the
// future ends without a result and without an exception (its work was dropped).
template <typename T, typename Handler, typename Failed>
void whenFinished(QFuture<T> future, QObject *receiver, Handler handler, Failed failed)
{
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, handler = std::move(handler), failed = std::move(failed)]() mutable {
                         watcher->deleteLater();
                         QFuture<T> done = watcher->future();
                         try {
                             done.waitForFinished(); // finished already: throws what the work threw
                         } catch (...) {
                             failed();
                             return;
                         }
                         if (done.resultCount() > 0)
                             handler(done.result());
                     });
    watcher->setFuture(std::move(future));
}

// The threads that the client's own long work runs on. Not Qt's global pool: Qt's painter fills
// large areas in pieces on that pool and waits for them, so a window painted while the global
// pool's threads are busy with long work would wait for that work to end. Made on first use,
// owned by the application, which waits for the work in hand when it quits.
QThreadPool *asidePool();

// Runs `work` on asidePool() and `handler` with what it returns, or `failed` when it threw, on
// `receiver`'s thread, unless `receiver` is destroyed first.
template <typename Work, typename Handler, typename Failed>
void runAside(QObject *receiver, Work work, Handler handler, Failed failed)
{
    whenFinished(QtConcurrent::run(asidePool(), std::move(work)), receiver, std::move(handler),
                 std::move(failed));
}
