/*
 * Remembers, per note id, the recent contents of the note's file and the document behind its row.
 * File versions arrive as documents or stored bytes and go to the front of one list; bytes are
 * decoded when versions() is called. Row documents sit in a separate hash, matched by the body's
 * size and digest.
 */
#include "core/MergeBases.h"

#include "core/DocumentJson.h"

namespace velto {

void MergeBases::fileHolds(const QString& id, Version version)
{
    // A full table drops whichever note the hash yields first, not the oldest; a known id
    // displaces none.
    if (m_versions.size() >= notesKept && !m_versions.contains(id))
        m_versions.erase(m_versions.begin());
    QList<Held>& versions = m_versions[id];
    if (!versions.isEmpty()) {
        const Held& newest = versions.first();
        // The newest entry may hold bytes alone, so the comparison depends on its form. An equal
        // document with a different date is still added.
        const bool same = newest.version ? newest.version->doc == version.doc
                                         : DocumentJson::readsAs(newest.body, version.doc);
        if (same && newest.modified == version.modified)
            return;
    }
    const double modified = version.modified;
    versions.prepend(Held {std::move(version), {}, modified});
    if (versions.size() > versionsKept)
        versions.removeLast();
}

void MergeBases::fileHoldsStored(const QString& id, const QByteArray& body, double modified)
{
    if (m_versions.size() >= notesKept && !m_versions.contains(id))
        m_versions.erase(m_versions.begin());
    QList<Held>& versions = m_versions[id];
    // Bytes are compared with bytes only; a newest entry held as a document does not stop this one
    // being added.
    if (!versions.isEmpty() && versions.first().modified == modified && !versions.first().version
        && versions.first().body == body)
        return;
    versions.prepend(Held {std::nullopt, body, modified});
    if (versions.size() > versionsKept)
        versions.removeLast();
}

std::optional<MergeBases::Version> MergeBases::Held::read() const
{
    if (version)
        return version;
    bool damaged = false;
    std::optional<RichDocument> doc = DocumentJson::read(body, &damaged);
    if (!doc || damaged)
        return std::nullopt;
    return Version {std::move(*doc), modified};
}

QList<MergeBases::Version> MergeBases::versions(const QString& id) const
{
    QList<Version> versions;
    // Unreadable entries are skipped, so the result can be empty although knows() is true.
    for (const Held& held : m_versions.value(id)) {
        if (std::optional<Version> version = held.read())
            versions.append(std::move(*version));
    }
    return versions;
}

void MergeBases::rowHolds(const QString& id, const QByteArray& body, const RichDocument& doc)
{
    if (m_rows.size() >= notesKept && !m_rows.contains(id))
        m_rows.erase(m_rows.begin());
    m_rows.insert(id, Row {qHash(body), body.size(), doc});
}

std::optional<RichDocument> MergeBases::rowDocument(const QString& id, const QByteArray& body) const
{
    const auto found = m_rows.constFind(id);
    // Sizes are compared first, so only a body of equal length is hashed.
    if (found == m_rows.cend() || found->size != body.size() || found->digest != qHash(body))
        return std::nullopt;
    return found->doc;
}

void MergeBases::forget(const QString& id)
{
    m_versions.remove(id);
    m_rows.remove(id);
}

} // namespace velto
