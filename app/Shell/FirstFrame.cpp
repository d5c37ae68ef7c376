#include "app/Shell/FirstFrame.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace velto {

FirstFrame::FirstFrame(Scheduler& scheduler, bool report, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_report(report)
{
}

void FirstFrame::watch(QWidget* window)
{
    if (m_window || m_passed || m_timeout)
        return;
    if (!window) {
        m_timeout = m_scheduler.after(0, this, [this] { pass(); });
        return;
    }
    m_window = window;
    window->installEventFilter(this);
    m_timeout = m_scheduler.after(patience, this, [this] { pass(); });
}

void FirstFrame::then(std::function<void()> work)
{
    if (m_passed) {
        m_scheduler.post(this, std::move(work));
        return;
    }
    m_waiting.push_back(std::move(work));
}

bool FirstFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The window's paint comes first in a frame; the frame is out once the
    // event loop turns again.
    if (watched == m_window && event->type() == QEvent::Paint && !m_passed) {
        m_window->removeEventFilter(this);
        m_scheduler.post(this, [this] { pass(); });
    }
    return QObject::eventFilter(watched, event);
}

void FirstFrame::pass()
{
    if (m_passed)
        return;
    m_passed = true;
    m_timeout.cancel();
    if (m_window)
        m_window->removeEventFilter(this);
    // For start-up measurements: a line the moment the first window is out.
    if (m_report) {
        std::fputs("velto: first frame\n", stderr);
        std::fflush(stderr);
    }
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_waiting);
    for (auto& work : waiting)
        work();
}

} // namespace velto
