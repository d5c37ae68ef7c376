#pragma once

#include "core/Document.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace velto {

// What the store merges another version of a note with: the last versions
// the note's file held when the store wrote or read it, newest first, one
// of which that other version was most likely made from; and the document
// each row was last written from, so a save that compares with the row
// need not decode it. Only ever used on the store's queue. It lives in
// memory: after a restart only the row's own text is known, taken while the
// row and its file agree.
class MergeBases final {
public:
    // Enough for the saves a slow program's edit can span.
    static constexpr qsizetype versionsKept = 16;
    // Notes saved in a session are few; beyond this the documents are dropped.
    static constexpr qsizetype notesKept = 64;

    struct Version {
        RichDocument doc;
        // The date the file gives, in seconds since 1970.
        double modified = 0;
    };

    // The note's file holds this version now, written or read by the store.
    void fileHolds(const QString& id, Version version);
    // The note's file holds the text of a stored body: kept as the bytes,
    // a fraction of the document's size, and read only for a merge.
    void fileHoldsStored(const QString& id, const QByteArray& body, double modified);
    // The versions its file held, newest first; empty when none is known.
    QList<Version> versions(const QString& id) const;
    bool knows(const QString& id) const { return m_versions.contains(id); }

    // The row's body is now `body`, written from `doc`.
    void rowHolds(const QString& id, const QByteArray& body, const RichDocument& doc);
    // The document the row holds, when `body` is what it was written with here.
    std::optional<RichDocument> rowDocument(const QString& id, const QByteArray& body) const;

    void forget(const QString& id);

private:
    struct Row {
        size_t digest = 0;
        qsizetype size = 0;
        RichDocument doc;
    };

    // A version, or the stored bytes of one (a body that does not read whole is no version).
    struct Held {
        std::optional<Version> version;
        QByteArray body;
        double modified = 0;
        std::optional<Version> read() const;
    };

    QHash<QString, QList<Held>> m_versions;
    QHash<QString, Row> m_rows;
};

} // namespace velto
