#include "platform/SerialQueue.h"

#include <QtGlobal>

#include <pthread.h>

#include <mutex>
#include <utility>

namespace velto {

namespace {

// The queue whose task the thread is running; set on a worker for its whole
// life and on a caller for the length of its turn.
thread_local const SerialQueue* t_current = nullptr;

} // namespace

struct SerialQueue::Turn::Baton {
    std::mutex lock;
    std::condition_variable change;
    bool granted = false;
    bool finished = false;
};

SerialQueue::Turn::Turn(SerialQueue& queue)
    : m_baton(std::make_shared<Baton>())
    , m_outer(std::exchange(t_current, &queue))
{
    queue.async([baton = m_baton] {
        std::unique_lock lock(baton->lock);
        baton->granted = true;
        baton->change.notify_all();
        baton->change.wait(lock, [&] { return baton->finished; });
    });
    std::unique_lock lock(m_baton->lock);
    m_baton->change.wait(lock, [&] { return m_baton->granted; });
}

SerialQueue::Turn::~Turn()
{
    t_current = m_outer;
    std::lock_guard lock(m_baton->lock);
    m_baton->finished = true;
    m_baton->change.notify_all();
}

SerialQueue::SerialQueue(QString label, SyncOn syncOn)
    : m_label(std::move(label))
    , m_syncOn(syncOn)
{
    m_thread = std::thread([this] { run(); });
    // Thread names are limited to 15 bytes; the queue's label helps in debuggers.
    pthread_setname_np(m_thread.native_handle(), m_label.toUtf8().left(15).constData());
}

SerialQueue::~SerialQueue()
{
    {
        MutexLock lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        MutexLock lock(m_lock);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool SerialQueue::isCurrent() const
{
    return t_current == this;
}

void SerialQueue::run()
{
    t_current = this;
    while (true) {
        std::function<void()> task;
        {
            MutexLock lock(m_lock);
            // A loop rather than a predicate, so the analysis sees the lock held.
            while (!m_stopping && m_tasks.empty())
                m_wake.wait(m_lock);
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

void SerialQueue::reportReentry() const
{
    Q_ASSERT_X(false, "SerialQueue::sync", "sync called from the queue's own thread");
}

} // namespace velto
