#pragma once

#include <QHash>
#include <QString>

namespace velto {

// Every note file the store writes or removes counts, so a sync knows which
// files changed under it: those are the store's own, newer than what the
// sync read. Used on the store's queue only.
class NoteFileWrites final {
public:
    // A sync begins; gives the count to ask writtenSince() by.
    quint64 beginSync()
    {
        ++m_syncsRunning;
        return m_count;
    }
    void endSync()
    {
        if (--m_syncsRunning == 0)
            m_last.clear();
    }
    void written(const QString& id)
    {
        ++m_count;
        if (m_syncsRunning > 0)
            m_last.insert(id, m_count);
    }
    // The note's file was written or removed since the count, while a sync ran.
    bool writtenSince(quint64 before, const QString& id) const { return m_last.value(id, 0) > before; }

private:
    quint64 m_count = 0;
    int m_syncsRunning = 0;
    // While a sync runs, the count at each note's last.
    QHash<QString, quint64> m_last;
};

} // namespace velto
