#pragma once

#include "platform/Threading.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace velto {

// One worker thread that runs tasks one at a time in the order given.
// Destroying the queue runs what is still queued, then stops the thread.
class SerialQueue {
public:
    // Where sync() runs its task: on the worker, or on the calling thread
    // while the worker waits, so that what the task makes is made where it
    // is used (memory a thread allocates comes from its own arena).
    enum class SyncOn { worker, caller };

    explicit SerialQueue(QString label, SyncOn syncOn = SyncOn::worker);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }
    // True inside this queue's tasks, wherever they run.
    bool isCurrent() const;

    // Queues the task and returns at once.
    void async(std::function<void()> task);

    // Runs the task after everything queued before it and waits for its
    // result; an exception it throws is rethrown here. Waiting on the queue
    // from its own thread would never return, so it is a programming error.
    template <typename F>
    auto sync(F&& task) -> decltype(task())
    {
        using Result = decltype(task());
        if (isCurrent()) {
            reportReentry();
            return task(); // release builds: run inline rather than deadlock
        }
        if (m_syncOn == SyncOn::caller) {
            const Turn turn(*this);
            return task();
        }
        std::packaged_task<Result()> job(std::forward<F>(task));
        std::future<Result> result = job.get_future();
        async([&job] { job(); });
        return result.get();
    }

private:
    // Holds the worker, once everything queued before is done, for as long
    // as it lives; the calling thread counts as the queue meanwhile.
    class Turn {
    public:
        explicit Turn(SerialQueue& queue);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        struct Baton;
        std::shared_ptr<Baton> m_baton;
        const SerialQueue* m_outer;
    };

    void run();
    void reportReentry() const;

    QString m_label;
    SyncOn m_syncOn;
    Mutex m_lock;
    std::condition_variable_any m_wake;
    std::deque<std::function<void()>> m_tasks VELTO_GUARDED_BY(m_lock);
    bool m_stopping VELTO_GUARDED_BY(m_lock) = false;
    std::thread m_thread;
};

} // namespace velto
