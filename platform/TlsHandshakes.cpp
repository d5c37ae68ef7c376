/*
 * Drives many non-blocking TLS handshakes from one thread around an epoll set. A job enters
 * through a locked arrival list, and an eventfd wakes the thread to move it into its own map. Each
 * step runs the handshake until it would block, then arms the socket for the direction it needs.
 * The result leaves through the scheduler with the socket. Cancelling only sets a flag, checked
 * before each step, on each wake and again before the callback runs.
 */
#include "platform/TlsHandshakes.h"

#include <QStringList>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace velto {

class TlsHandshakes::Job {
public:
    Job(std::unique_ptr<Socket> socket, Scheduler& scheduler, Scheduler::Context context, Done done)
        : socket(std::move(socket))
        , scheduler(scheduler)
        , context(std::move(context))
        , done(std::move(done))
    {
    }

    // The handshake thread's from start() until it hands the socket back.
    std::unique_ptr<Socket> socket;
    Scheduler& scheduler;
    const Scheduler::Context context;
    Done done;
    // Whether the descriptor is in the poll set: decides between adding and modifying it, and
    // whether it must be removed before the socket goes.
    bool watched = false;
    std::atomic<bool> cancelled {false};
    // Once true it stays true, and no other data hangs on it, so relaxed access is enough.
    std::atomic<bool> heard {false};
};

bool TlsHandshakes::bytesWaiting(int fd)
{
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
}

bool TlsHandshakes::hasHeard(const Job& job)
{
    return job.heard.load(std::memory_order_relaxed);
}

QString TlsHandshakes::queuedErrors()
{
    QStringList messages;
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        messages << QString::fromLatin1(text);
    }
    return messages.join(u"; ");
}

std::shared_ptr<TlsHandshakes> TlsHandshakes::acquire()
{
    // The weak pointer leaves the thread's lifetime to its holders, and the lock keeps two
    // simultaneous first callers from starting two threads.
    static Mutex lock;
    static std::weak_ptr<TlsHandshakes> current;
    MutexLock hold(lock);
    if (std::shared_ptr<TlsHandshakes> running = current.lock())
        return running;
    std::shared_ptr<TlsHandshakes> made(new TlsHandshakes);
    current = made;
    return made;
}

TlsHandshakes::TlsHandshakes()
    : m_poll(::epoll_create1(EPOLL_CLOEXEC))
    , m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    epoll_event wake {};
    wake.events = EPOLLIN;
    wake.data.ptr = nullptr;
    ::epoll_ctl(m_poll, EPOLL_CTL_ADD, m_wake, &wake);
    m_thread = std::thread([this] { run(); });
}

TlsHandshakes::~TlsHandshakes()
{
    {
        MutexLock hold(m_lock);
        m_stopping = true;
    }
    wake();
    m_thread.join();
    // The map belongs to the handshake thread, so it can be cleared here only after the join.
    m_running.clear();
    ::close(m_wake);
    ::close(m_poll);
}

std::shared_ptr<TlsHandshakes::Job> TlsHandshakes::start(
    std::unique_ptr<Socket> socket, Scheduler& scheduler, Scheduler::Context context, Done done)
{
    auto job = std::make_shared<Job>(std::move(socket), scheduler, std::move(context), std::move(done));
    // Asked before the job is queued: afterwards the handshake thread may move the socket out of
    // the job at any time.
    job->heard = bytesWaiting(job->socket->fd());
    {
        MutexLock hold(m_lock);
        m_arriving.push_back(job);
    }
    wake();
    return job;
}

void TlsHandshakes::cancel(const std::shared_ptr<Job>& job)
{
    // Set before the wake, so the pass it triggers sees the flag; a job already finished is
    // stopped by the check in the posted callback.
    job->cancelled = true;
    wake();
}

void TlsHandshakes::wake()
{
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

void TlsHandshakes::run()
{
    epoll_event events[64];
    for (;;) {
        const int count = ::epoll_wait(m_poll, events, 64, -1);
        if (count < 0 && errno != EINTR)
            return;
        bool woken = false;
        for (int i = 0; i < count; ++i) {
            auto* job = static_cast<Job*>(events[i].data.ptr);
            if (!job) {
                woken = true;
                continue;
            }
            // Finished earlier in this round: its socket has left the poll set.
            if (m_running.contains(job))
                step(*job);
        }
        if (!woken)
            continue;
        // Emptied before the shared state is read, so a later wake makes the descriptor readable
        // again. Three wakes before this read leave a count of 3, reset to 0 here, and one pass
        // serves them all.
        quint64 drained = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake, &drained, sizeof drained);
        {
            MutexLock hold(m_lock);
            if (m_stopping)
                return;
        }
        take();
    }
}

// New handshakes begin; cancelled ones are closed here, where their sockets are.
void TlsHandshakes::take()
{
    std::vector<std::shared_ptr<Job>> arriving;
    {
        MutexLock hold(m_lock);
        arriving.swap(m_arriving);
    }
    for (std::shared_ptr<Job>& job : arriving) {
        if (job->cancelled)
            continue;
        // The raw key outlives the move, but step() may finish the job and drop it from the map,
        // so nothing uses the key afterwards.
        Job* key = job.get();
        m_running.emplace(key, std::move(job));
        step(*key);
    }
    for (auto it = m_running.begin(); it != m_running.end();) {
        Job& job = *it->second;
        if (!job.cancelled) {
            ++it;
            continue;
        }
        if (job.watched)
            ::epoll_ctl(m_poll, EPOLL_CTL_DEL, job.socket->fd(), nullptr);
        it = m_running.erase(it);
    }
}

void TlsHandshakes::step(Job& job)
{
    if (job.cancelled)
        return;
    SSL* ssl = job.socket->ssl();
    // Before the bytes are read, so that a peer is never taken for one not
    // heard from while its first flight is being answered.
    if (!job.heard.load(std::memory_order_relaxed) && bytesWaiting(job.socket->fd()))
        job.heard.store(true, std::memory_order_relaxed);
    // SSL_get_error also consults this thread's queue, so an error left by another connection
    // would spoil this one's result.
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl);
    if (result == 1) {
        finish(job, std::nullopt);
        return;
    }
    const int code = SSL_get_error(ssl, result);
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
        epoll_event wanted {};
        // One-shot: the socket reports once, then stays silent until the next step arms it again.
        wanted.events = (code == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT) | EPOLLONESHOT;
        wanted.data.ptr = &job;
        ::epoll_ctl(m_poll, job.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, job.socket->fd(), &wanted);
        job.watched = true;
        return;
    }
    // The error queue is this thread's: it is read here.
    const QString detail = code == SSL_ERROR_SYSCALL && errno != 0
        ? QString::fromLocal8Bit(std::strerror(errno))
        : queuedErrors();
    ERR_clear_error();
    finish(job, detail.isEmpty() ? QStringLiteral("closed") : detail);
}

// The socket goes back through the scheduler; a handshake cancelled before
// it arrives closes its socket on the main thread instead.
void TlsHandshakes::finish(Job& finished, std::optional<QString> failure)
{
    if (finished.watched)
        ::epoll_ctl(m_poll, EPOLL_CTL_DEL, finished.socket->fd(), nullptr);
    const auto it = m_running.find(&finished);
    std::shared_ptr<Job> job = std::move(it->second);
    m_running.erase(it);
    // A shared holder keeps the lambda copyable and lets it move the socket out although its
    // captures are const.
    auto socket = std::make_shared<std::unique_ptr<Socket>>(std::move(job->socket));
    job->scheduler.post(job->context, [job, socket, failure = std::move(failure)] {
        if (!job->cancelled && job->done)
            job->done(std::move(*socket), failure);
    });
}

} // namespace velto
