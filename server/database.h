// The store run on threads of its own, so that a database that waits (another process holding
// its write lock, a slow disk) never holds up the connections.
//
// Writes run one after the other on one thread; reads run beside them on a few threads of their
// own, which write-ahead logging lets go on while a write waits for the lock. Each thread has
// its own connection to the file.
#pragma once

#include "server/store.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Database
{
public:
    using Job = std::function<void(Store &)>;

    // `busyTimeout`: how long a write, counted from when it was handed over, may wait for
    // the database's write lock; a write still waiting then fails with Store::busy() set.
    Database(QString path, std::chrono::milliseconds busyTimeout, int readers = 2);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens a connection on every thread; false, with errorString(), when one cannot.
    bool start();
    QString errorString() const { return error_; }

    // Runs `job` on a reading or on the writing thread.
    void read(Job job);
    void write(Job job);

    // Runs the jobs handed over already, closes every connection and ends the threads.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Queue
    {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::pair<Job, Clock::time_point>> jobs;
        bool stopping = false;
    };

    void run(Queue &queue, bool writer);
    static void push(Queue &queue, Job job);

    QString path_;
    std::chrono::milliseconds busyTimeout_;
    int readerCount_;
    Queue reads_, writes_;
    std::vector<std::thread> threads_;

    std::mutex startMutex_;
    std::condition_variable started_;
    int opened_ = 0;
    QString error_;
};
