#include "core/FolderWatcher.h"

#include "platform/FileIO.h"
#include "platform/Threading.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace velto {

namespace {

// Entries added, removed, renamed or rewritten, and the folder itself going away.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

FolderWatcher::FolderWatcher(const QStringList& folders, double delay, std::function<void()> handler,
                             Scheduler& scheduler)
    : m_scheduler(scheduler), m_handler(std::move(handler)), m_delay(delay)
{
    assertMainThread();
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    for (const QString& folder : folders) {
        FileIO::makeFolders(folder);
        if (inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kEvents | IN_ONLYDIR) >= 0)
            ++m_watches;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

FolderWatcher::~FolderWatcher()
{
    stop();
}

void FolderWatcher::stop()
{
    assertMainThread();
    m_pending.cancel();
    m_armed = false;
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_watches = 0;
}

void FolderWatcher::readEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    bool any = false;
    while (true) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: drained
    }
    if (any) {
        ++m_events;
        schedule();
    }
}

// One timer per quiet time, moved on when changes went on meanwhile: a timer
// per change (thousands when a sync client rewrites the library) all fired at
// once a moment later and held the window up.
void FolderWatcher::schedule()
{
    m_lastChange = m_scheduler.now();
    if (!m_armed)
        arm(m_delay);
}

void FolderWatcher::arm(double seconds)
{
    m_armed = true;
    m_pending = m_scheduler.after(seconds, m_lifetime, [this] {
        // A millisecond's grace, so that rounding never re-arms a timer for no time at all.
        const double rest = m_delay - (m_scheduler.now() - m_lastChange);
        if (rest > 0.001) {
            arm(rest);
            return;
        }
        m_armed = false;
        m_handler();
    });
}

} // namespace velto
