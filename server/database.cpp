#include "server/database.h"

Database::Database(QString path, std::chrono::milliseconds busyTimeout, int readers)
    : path_(std::move(path)), busyTimeout_(busyTimeout), readerCount_(readers)
{}

Database::~Database()
{
    stop();
}

bool Database::start()
{
    const int threads = readerCount_ + 1;
    for (int i = 0; i < threads; ++i) {
        const bool writer = i == 0;
        threads_.emplace_back([this, writer] { run(writer ? writes_ : reads_, writer); });
    }
    std::unique_lock lock(startMutex_);
    started_.wait(lock, [&] { return opened_ == threads; });
    if (!error_.isEmpty()) {
        lock.unlock();
        stop();
        return false;
    }
    return true;
}

void Database::push(Queue &queue, Job job)
{
    std::lock_guard lock(queue.mutex);
    queue.jobs.emplace_back(std::move(job), Clock::now());
    queue.ready.notify_one();
}

void Database::read(Job job)
{
    push(reads_, std::move(job));
}

void Database::write(Job job)
{
    push(writes_, std::move(job));
}

void Database::run(Queue &queue, bool writer)
{
    Store store;
    const bool opened = store.open(path_, busyTimeout_);
    {
        std::lock_guard lock(startMutex_);
        if (!opened && error_.isEmpty())
            error_ = store.errorString();
        ++opened_;
        started_.notify_all();
    }
    if (!opened)
        return;

    for (;;) {
        std::unique_lock lock(queue.mutex);
        queue.ready.wait(lock, [&] { return queue.stopping || !queue.jobs.empty(); });
        if (queue.jobs.empty())
            return;
        auto [job, handedOver] = std::move(queue.jobs.front());
        queue.jobs.pop_front();
        lock.unlock();
        // A write waits for the lock only for what is left of its time: writes queued behind
        // one that waited do not each wait the whole time again.
        if (writer) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                handedOver + busyTimeout_ - Clock::now());
            store.setBusyTimeout(std::max(left, std::chrono::milliseconds(0)));
        }
        job(store);
    }
}

void Database::stop()
{
    for (Queue *queue : {&reads_, &writes_}) {
        std::lock_guard lock(queue->mutex);
        queue->stopping = true;
        queue->ready.notify_all();
    }
    for (std::thread &thread : threads_)
        thread.join();
    threads_.clear();
}
