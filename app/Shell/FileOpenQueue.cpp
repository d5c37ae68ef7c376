/*
 * Cleans local paths and drops recent repeats before the files reach the handler, or m_pending
 * while none is installed.
 */
#include "app/Shell/FileOpenQueue.h"

#include <QDir>

namespace velto {

void FileOpenQueue::connect(Handler handler)
{
    m_handler = std::move(handler);
    if (m_pending.isEmpty())
        return;
    // The exchange empties m_pending now, so a second connect() cannot post the same files again.
    m_scheduler.post(m_lifetime, [this, urls = std::exchange(m_pending, {})] {
        if (m_handler)
            m_handler(urls);
    });
}

void FileOpenQueue::receive(const QList<QUrl>& urls)
{
    const double now = m_scheduler.now();
    m_recent.removeIf([now](const auto& entry) { return entry.value() <= now - repeatSeconds; });
    QList<QUrl> kept;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        // A repeat does not renew the time: of arrivals at 10.0, 11.0 and 11.5, only the second is
        // dropped.
        if (m_recent.contains(path))
            continue;
        m_recent.insert(path, now);
        kept.append(QUrl::fromLocalFile(path));
    }
    if (kept.isEmpty())
        return;
    if (m_handler)
        m_handler(kept);
    else
        m_pending.append(kept);
}

} // namespace velto
