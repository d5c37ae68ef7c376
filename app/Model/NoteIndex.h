#pragma once

#include "core/LiveMessages.h"
#include "core/Store.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace velto {

// What the windows list: the library's notes and folders, and the live notes
// beside them (hosted ids, online guest notes' cards, this user's role in
// each, the people in each). Main thread only. Setters emit only when the
// value really changes.
class NoteIndex final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QHash<QString, NoteMeta>& notes() const { return m_notes; }
    // How many notes are not in the trash; counted once per change of the index.
    int keptCount() const;
    void setNotes(const QHash<QString, NoteMeta>& notes);
    // Changes the index in place; always notifies.
    void modifyNotes(const std::function<void(QHash<QString, NoteMeta>&)>& change);
    const QList<Folder>& folders() const { return m_folders; }
    void setFolders(const QList<Folder>& folders);
    int previewEpoch() const { return m_previewEpoch; }
    void bumpPreviewEpoch();
    // Has the notes' thumbnails drawn again.
    void tellChangedElsewhere(const QStringList& ids);
    int sortVersion() const { return m_sortVersion; }
    void bumpSortVersion();
    // The five newest library notes with a title, not in the trash.
    QList<NoteMeta> recentNotes() const;

    const QSet<QString>& sharedIDs() const { return m_sharedIDs; }
    void setSharedIDs(const QSet<QString>& ids);
    // Participants of each live note, by note key.
    const QHash<QString, QList<Peer>>& peerLists() const { return m_peerLists; }
    void setPeerLists(const QHash<QString, QList<Peer>>& lists);
    // Cards of the online guest notes, by their "live:" key.
    const QHash<QString, NoteMeta>& guestNotes() const { return m_guestNotes; }
    void setGuestNotes(const QHash<QString, NoteMeta>& notes);
    // This user's role in each guest note, by its key.
    const QHash<QString, PeerRole>& guestRoles() const { return m_guestRoles; }
    void setGuestRoles(const QHash<QString, PeerRole>& roles);
    // Hosted or joined.
    bool isLive(const QString& id) const;
    // The people in a live note, the user included; 0 when the note is not live.
    int liveCount(const QString& id) const;

Q_SIGNALS:
    void notesChanged();
    // Notes whose text changed by a sync or a peer, not in this process's editors.
    void notesChangedElsewhere(const QStringList& ids);
    void foldersChanged();
    void previewEpochChanged();
    void sharedIDsChanged();
    void peerListsChanged();
    void guestNotesChanged();
    void guestRolesChanged();

private:
    QHash<QString, NoteMeta> m_notes;
    mutable std::optional<int> m_keptCount;
    QList<Folder> m_folders;
    int m_previewEpoch = 0;
    int m_sortVersion = 0;
    QSet<QString> m_sharedIDs;
    QHash<QString, QList<Peer>> m_peerLists;
    QHash<QString, NoteMeta> m_guestNotes;
    QHash<QString, PeerRole> m_guestRoles;
};

} // namespace velto
