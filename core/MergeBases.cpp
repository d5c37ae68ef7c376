#include "core/MergeBases.h"

namespace velto {

void MergeBases::fileHolds(const QString& id, Version version)
{
    if (m_versions.size() >= notesKept && !m_versions.contains(id))
        m_versions.erase(m_versions.begin());
    QList<Version>& versions = m_versions[id];
    if (!versions.isEmpty() && versions.first().doc == version.doc
        && versions.first().modified == version.modified)
        return;
    versions.prepend(std::move(version));
    if (versions.size() > versionsKept)
        versions.removeLast();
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
