#include "app/Model/FolderNames.h"

#include "app/Model/Application.h"
#include "platform/Uuid.h"

#include <algorithm>

namespace velto {

FolderNames::FolderNames(Application& app, QObject* parent)
    : QObject(parent)
    , m_app(app)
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
        return std::any_of(m_app.index().folders().cbegin(), m_app.index().folders().cend(),
            [&](const Folder& folder) { return folder.name == name; });
    };
    QString name = tr("New Folder");
    for (int n = 2; taken(name); ++n)
        name = tr("New Folder %1").arg(n);
    qint64 sort = 0;
    for (const Folder& folder : m_app.index().folders())
        sort = std::max(sort, folder.sort);
    const Folder folder {Uuid::create(), name, m_app.index().folders().isEmpty() ? 1 : sort + 1, m_app.now()};
    QList<Folder> folders = m_app.index().folders();
    folders.append(folder);
    m_app.index().setFolders(folders);
    m_app.store().upsert(folder);
    return folder.id;
}

void FolderNames::rename(const QString& id, const QString& name)
{
    setRenaming(std::nullopt);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    QList<Folder> folders = m_app.index().folders();
    const auto found
        = std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
    if (found == folders.end() || found->name == trimmed)
        return;
    found->name = trimmed;
    const Folder changed = *found;
    m_app.index().setFolders(folders);
    m_app.store().upsert(changed);
}

} // namespace velto
