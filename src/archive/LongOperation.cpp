/*
 * Carries out lengthy archive work through an installed runner, or in place when there is none,
 * and lets a worker thread have calls made on the application's thread. Progress goes to the
 * runner's report first and then to the observer. A worker's call waits in one shared queue until
 * the application's thread serves it, from its event loop or from a runner that is waiting.
 */
#include "archive/LongOperation.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace archive {

namespace {

LongOperationRunner &runner()
{
    static LongOperationRunner installed;
    return installed;
}

ProgressReport &observer()
{
    static ProgressReport installed;
    return installed;
}

/// A call another thread waits for.
struct WaitingCall
{
    const std::function<void()> *call = nullptr;
    bool done = false;
};

struct CallQueue
{
    std::mutex mutex;
    std::condition_variable doneChanged;
    std::deque<WaitingCall *> waiting;
};

CallQueue &callQueue()
{
    static CallQueue queue;
    return queue;
}

bool onOtherThread()
{
    // Without an application object there is no thread to hand calls to, so every thread counts as
    // the right one.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

} // namespace

void setLongOperationRunner(LongOperationRunner run)
{
    runner() = std::move(run);
}

void setProgressObserver(ProgressReport watch)
{
    observer() = std::move(watch);
}

void runLongOperation(const LongOperation &operation, const LongWork &work)
{
    // The observer is read once: a test changes it only between operations.
    const ProgressReport watch = observer();
    if (!runner()) {
        work([&watch](uint64_t done, uint64_t total) {
            if (watch)
                watch(done, total);
        });
        return;
    }
    runner()(operation, [&work, &watch](const ProgressReport &report) {
        work([&watch, &report](uint64_t done, uint64_t total) {
            report(done, total);
            if (watch)
                watch(done, total);
        });
    });
}

void onApplicationThread(const std::function<void()> &call)
{
    if (!onOtherThread()) {
        call();
        return;
    }
    CallQueue &queue = callQueue();
    WaitingCall waiting{&call, false};
    std::unique_lock lock(queue.mutex);
    // The queue holds the address of a local variable, which stays valid because this function
    // returns only after done is set.
    queue.waiting.push_back(&waiting);
    // Served by the event loop, or sooner by a runner waiting for its work.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { serveApplicationThreadCalls(); }, Qt::QueuedConnection);
    // Waiting releases the mutex, so the serving thread can take the entry; the predicate is
    // needed because notify_all wakes every waiter, including those not yet served.
    queue.doneChanged.wait(lock, [&waiting] { return waiting.done; });
}

void serveApplicationThreadCalls()
{
    if (onOtherThread())
        return;
    CallQueue &queue = callQueue();
    std::unique_lock lock(queue.mutex);
    while (!queue.waiting.empty()) {
        WaitingCall *next = queue.waiting.front();
        queue.waiting.pop_front();
        // The call runs unlocked so that other threads can queue theirs meanwhile; the loop picks
        // those up too, and their own queued events then find nothing left.
        lock.unlock();
        (*next->call)();
        lock.lock();
        // Set under the mutex: once it is released the waiter may return and its entry is gone, so
        // next must not be used afterwards.
        next->done = true;
        queue.doneChanged.notify_all();
    }
}

} // namespace archive
