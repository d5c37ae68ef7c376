#include "platform/SerialQueue.h"

#include <QtGlobal>

#include <pthread.h>

namespace velto {

SerialQueue::SerialQueue(QString label) : m_label(std::move(label))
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

void SerialQueue::run()
{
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
