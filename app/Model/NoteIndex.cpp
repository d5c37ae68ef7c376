/*
 * Holds the notes, folders and live-note data that lists are built from, and signals their
 * changes. The plain setters compare first and stay silent on an equal value, while modifyNotes
 * cannot tell what its callback did and so signals each time. Values are stored before the signal
 * goes out, so a directly connected slot reads the new state.
 */
#include "app/Model/NoteIndex.h"

#include <algorithm>
#include <vector>

namespace velto {

void NoteIndex::setNotes(const QHash<QString, NoteMeta>& notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    m_keptCount.reset();
    Q_EMIT notesChanged();
}

void NoteIndex::modifyNotes(const std::function<void(QHash<QString, NoteMeta>&)>& change)
{
    change(m_notes);
    m_keptCount.reset();
    Q_EMIT notesChanged();
}

int NoteIndex::keptCount() const
{
    // Counted on first use and kept until setNotes or modifyNotes clears it; any new way of
    // changing m_notes has to clear it too.
    if (!m_keptCount)
        m_keptCount = int(std::count_if(
            m_notes.begin(), m_notes.end(), [](const NoteMeta& note) { return !note.deleted; }));
    return *m_keptCount;
}

void NoteIndex::setFolders(const QList<Folder>& folders)
{
    if (folders == m_folders)
        return;
    m_folders = folders;
    Q_EMIT foldersChanged();
}

void NoteIndex::tellChangedElsewhere(const QStringList& ids)
{
    Q_EMIT notesChangedElsewhere(ids);
}

void NoteIndex::bumpPreviewEpoch()
{
    ++m_previewEpoch;
    Q_EMIT previewEpochChanged();
}

void NoteIndex::bumpSortVersion()
{
    ++m_sortVersion;
}

QList<NoteMeta> NoteIndex::recentNotes() const
{
    // Asked at every change of the index: the five are picked in one pass,
    // not by sorting the whole library. Ties go by id, as hashing orders nothing.
    constexpr qsizetype count = 5;
    const auto newer = [](const NoteMeta* a, const NoteMeta* b) {
        return a->modified != b->modified ? a->modified > b->modified : a->id < b->id;
    };
    std::vector<const NoteMeta*> newest;
    newest.reserve(count + 1);
    for (const NoteMeta& row : m_notes) {
        if (row.deleted || row.title.isEmpty())
            continue;
        // Once five are held, a row that is not newer than the last of them cannot get in. One
        // that is newer makes six for a moment, hence the spare place reserved, and the last is
        // dropped.
        if (qsizetype(newest.size()) == count && !newer(&row, newest.back()))
            continue;
        newest.insert(std::upper_bound(newest.begin(), newest.end(), &row, newer), &row);
        if (qsizetype(newest.size()) > count)
            newest.pop_back();
    }
    QList<NoteMeta> rows;
    rows.reserve(qsizetype(newest.size()));
    for (const NoteMeta* row : newest)
        rows.append(*row);
    return rows;
}

void NoteIndex::setSharedIDs(const QSet<QString>& ids)
{
    if (ids == m_sharedIDs)
        return;
    m_sharedIDs = ids;
    Q_EMIT sharedIDsChanged();
}

void NoteIndex::setPeerLists(const QHash<QString, QList<Peer>>& lists)
{
    if (lists == m_peerLists)
        return;
    m_peerLists = lists;
    Q_EMIT peerListsChanged();
}

void NoteIndex::setGuestNotes(const QHash<QString, NoteMeta>& notes)
{
    if (notes == m_guestNotes)
        return;
    m_guestNotes = notes;
    Q_EMIT guestNotesChanged();
}

void NoteIndex::setGuestRoles(const QHash<QString, PeerRole>& roles)
{
    if (roles == m_guestRoles)
        return;
    m_guestRoles = roles;
    Q_EMIT guestRolesChanged();
}

bool NoteIndex::isLive(const QString& id) const
{
    return m_sharedIDs.contains(id) || m_guestNotes.contains(id);
}

int NoteIndex::liveCount(const QString& id) const
{
    // A live note counts at least one person even before its peer list arrives: no list gives 1,
    // three peers give 3. For an id that is not live the list's size is returned as it is.
    const int people = int(m_peerLists.value(id).size());
    if (!isLive(id))
        return people;
    return std::max(people, 1);
}

} // namespace velto
