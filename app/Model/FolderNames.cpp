#include "app/Model/FolderNames.h"

#include "app/Model/Application.h"
#include "platform/Uuid.h"

#include <algorithm>

namespace velto {

FolderNames::FolderNames(Application& core, QObject* parent)
    : QObject(parent)
    , m_core(core)
{
}

void FolderNames::setRenaming(const std::optional<QString>& id)
{
    if (m_renaming == id)
        return;
    m_renaming = id;
    Q_EMIT renamingChanged();
}

QString FolderNames::create()
{
    const auto taken = [this](const QString& name) {
        return std::any_of(m_core.index().folders().cbegin(), m_core.index().folders().cend(),
            [&](const Folder& folder) { return folder.name == name; });
    };
    QString name = tr("New Folder");
    for (int n = 2; taken(name); ++n)
        name = tr("New Folder %1").arg(n);
    qint64 sort = 0;
    for (const Folder& folder : m_core.index().folders())
        sort = std::max(sort, folder.sort);
    const Folder folder {
        Uuid::create(), name, m_core.index().folders().isEmpty() ? 1 : sort + 1, m_core.now()};
    QList<Folder> folders = m_core.index().folders();
    folders.append(folder);
    m_core.index().setFolders(folders);
    m_core.store().upsert(folder);
    return folder.id;
}

void FolderNames::rename(const QString& id, const QString& name)
{
    setRenaming(std::nullopt);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    QList<Folder> folders = m_core.index().folders();
    const auto found
        = std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
    if (found == folders.end() || found->name == trimmed)
        return;
    found->name = trimmed;
    const Folder changed = *found;
    m_core.index().setFolders(folders);
    m_core.store().upsert(changed);
}

} // namespace velto
