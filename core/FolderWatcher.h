#pragma once

#include "platform/Scheduler.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velto {

// Watches folders and calls its handler once they have been quiet for
// `delay` seconds after a burst of changes, so a sync client writing many
// notes leads to one sync. Main thread only; it cannot be restarted.
class FolderWatcher {
public:
    FolderWatcher(const QStringList& folders, double delay, std::function<void()> handler, Scheduler& scheduler);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    void stop();

    int watchedCount() const { return m_watches; }
    // File-system events seen so far, for tests that wait for real events.
    quint64 eventsSeen() const { return m_events; }

private:
    void readEvents();
    void schedule();
    void arm(double seconds);

    Scheduler& m_scheduler;
    std::function<void()> m_handler;
    double m_delay;
    int m_fd = -1;
    int m_watches = 0;
    quint64 m_events = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Scheduler::Handle m_pending;
    bool m_armed = false;
    double m_lastChange = 0;
    Lifetime m_lifetime;
};

} // namespace velto
