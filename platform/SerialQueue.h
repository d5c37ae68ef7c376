#pragma once

#include "platform/Threading.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <thread>

namespace velto {

// One worker thread that runs tasks one at a time in the order given.
// Destroying the queue runs what is still queued, then stops the thread.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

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
        std::packaged_task<Result()> job(std::forward<F>(task));
        std::future<Result> result = job.get_future();
        async([&job] { job(); });
        return result.get();
    }

private:
    void run();
    void reportReentry() const;

    QString m_label;
    Mutex m_lock;
    std::condition_variable_any m_wake;
    std::deque<std::function<void()>> m_tasks VELTO_GUARDED_BY(m_lock);
    bool m_stopping VELTO_GUARDED_BY(m_lock) = false;
    std::thread m_thread;
};

} // namespace velto
