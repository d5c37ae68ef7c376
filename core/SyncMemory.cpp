#include "core/SyncMemory.h"

namespace velto {

void SyncMemory::rowWritten(const QString& id)
{
    m_deletedHere.remove(id);
    m_followed.remove(id);
}

void SyncMemory::deletedHere(const QString& id)
{
    m_deletedHere.insert(id);
}

bool SyncMemory::wasDeletedHere(const QString& id) const
{
    return m_deletedHere.contains(id);
}

void SyncMemory::taken(const QString& id, const NoteMeta& meta)
{
    m_taken.insert(id, meta);
}

NoteMeta SyncMemory::takenRow(const QString& id) const
{
    return m_taken.value(id);
}

void SyncMemory::went(const QString& from, const QString& to)
{
    // A note is at `to` now, so a move from there before, one it was renamed back from, no longer counts.
    m_followed.remove(to);
    m_followed.insert(from, to);
}

QString SyncMemory::whereNow(const QString& id) const
{
    QString at = id;
    // Each step leads to a newer note; the bound is only a guard.
    for (int step = 0; step < 64; ++step) {
        const auto next = m_followed.constFind(at);
        if (next == m_followed.cend())
            break;
        at = *next;
    }
    return at;
}

void SyncMemory::importedFromFile(const QString& id)
{
    m_followed.remove(id);
    m_importedFromFile.insert(id);
}

bool SyncMemory::isImportedFromFile(const QString& id) const
{
    return m_importedFromFile.contains(id);
}

void SyncMemory::forgetImport(const QString& id)
{
    m_importedFromFile.remove(id);
}

QList<QByteArray> SyncMemory::newlyLeftAlone(LeftAlone why, const QList<QByteArray>& found)
{
    QList<QByteArray> names;
    QSet<QByteArray> told;
    for (const QByteArray& name : found) {
        told.insert(name);
        if (!m_toldLeftAlone[size_t(why)].contains(name))
            names.append(name);
    }
    m_toldLeftAlone[size_t(why)] = std::move(told);
    return names;
}

} // namespace velto
