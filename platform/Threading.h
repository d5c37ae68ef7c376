#pragma once

#include <QCoreApplication>
#include <QThread>

#include <mutex>

// Clang checks these with -Wthread-safety; other compilers ignore them.
#if defined(__clang__)
#define VELTO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VELTO_THREAD_ANNOTATION(x)
#endif

#define VELTO_CAPABILITY(name) VELTO_THREAD_ANNOTATION(capability(name))
#define VELTO_SCOPED_CAPABILITY VELTO_THREAD_ANNOTATION(scoped_lockable)
#define VELTO_GUARDED_BY(mutex) VELTO_THREAD_ANNOTATION(guarded_by(mutex))
#define VELTO_REQUIRES(...) VELTO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VELTO_ACQUIRE(...) VELTO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VELTO_RELEASE(...) VELTO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VELTO_EXCLUDES(...) VELTO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace velto {

// True without an application object, as in a tool that never runs an event loop.
inline bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Stops debug builds where code that is main thread only is called from elsewhere.
inline void assertMainThread()
{
    Q_ASSERT_X(isMainThread(), "assertMainThread", "called off the main thread");
}

// A std::mutex the thread-safety analysis knows about.
class VELTO_CAPABILITY("mutex") Mutex {
public:
    void lock() VELTO_ACQUIRE() { m_mutex.lock(); }
    void unlock() VELTO_RELEASE() { m_mutex.unlock(); }
    std::mutex& native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

class VELTO_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) VELTO_ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() VELTO_RELEASE() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

} // namespace velto
