#pragma once

#include "platform/Scheduler.h"

#include <QHash>
#include <QList>
#include <QUrl>

#include <functional>

namespace velto {

// Collects the files the desktop hands over, before and after the
// application is ready. A file that arrives twice within 1.5 s (through the
// command line and a window, say) is passed on once. Main thread only.
class FileOpenQueue {
public:
    using Handler = std::function<void(const QList<QUrl>&)>;

    explicit FileOpenQueue(Scheduler& scheduler) : m_scheduler(scheduler) {}

    static constexpr double repeatSeconds = 1.5;

    // Installs the handler; what arrived before is handed to it on the next
    // turn of the main loop, in one call.
    void connect(Handler handler);
    // Keeps local files only, drops repeats, and passes the rest on.
    void receive(const QList<QUrl>& urls);

    const QList<QUrl>& pending() const { return m_pending; }

private:
    Scheduler& m_scheduler;
    QList<QUrl> m_pending;
    Handler m_handler;
    QHash<QString, double> m_recent;
    Lifetime m_lifetime;
};

} // namespace velto
