#pragma once

#include "core/NoteMeta.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>

namespace velto {

// What the store remembers of its syncs from one call to the next: where the
// notes a sync took away went and what their rows held, the notes deleted
// here, the rows taken from their files since they were last saved, and the
// files left unread that were already named. A save that comes late
// for a note goes by it, so text typed meanwhile is never dropped. Only ever
// used on the store's queue.
class SyncMemory final {
public:
    // The note has a row written here again: it is neither deleted nor gone elsewhere.
    void rowWritten(const QString& id);
    // Deleted here, on purpose: a save that comes later for it is not wanted.
    void deletedHere(const QString& id);
    bool wasDeletedHere(const QString& id) const;

    // A sync took the note's row away; `meta` is what the row held.
    void taken(const QString& id, const NoteMeta& meta);
    // What the note's row held when a sync took it away; an empty record for a row never taken.
    NoteMeta takenRow(const QString& id) const;

    // The note goes on as `to`: renamed, or kept as a note of its own.
    void went(const QString& from, const QString& to);
    // Where the note went, through every later move; the id itself when it stayed.
    QString whereNow(const QString& id) const;

    // The sync took the note's row from its file, which is there under its own name.
    void importedFromFile(const QString& id);
    // The row holds what the sync took from the file, which no save has been made from yet.
    bool isImportedFromFile(const QString& id) const;
    // The row was saved over, went, or its editor was made from the file.
    void forgetImport(const QString& id);

    // Why a note file was left unread.
    enum class LeftAlone { tooLarge, link, undecodable };
    // The names among the files a sync left alone for that reason that it had
    // not named before; a name is named again once a sync found it gone or
    // readable.
    QList<QByteArray> newlyLeftAlone(LeftAlone why, const QList<QByteArray>& found);

private:
    QHash<QString, QString> m_followed;
    QHash<QString, NoteMeta> m_taken;
    QSet<QString> m_deletedHere;
    QSet<QString> m_importedFromFile;
    std::array<QSet<QByteArray>, 3> m_toldLeftAlone;
};

} // namespace velto
