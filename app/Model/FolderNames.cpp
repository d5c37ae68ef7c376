/*
 * Tracks which folder's name is being edited and signals when that changes, while creating and
 * renaming are passed on to the application's library actions.
 */
#include "app/Model/FolderNames.h"

#include "app/Model/Application.h"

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
    // With "New Folder" and "New Folder 2" taken, the loop stops at "New Folder 3".
    QString name = tr("New Folder");
    for (int n = 2; taken(name); ++n)
        name = tr("New Folder %1").arg(n);
    return m_app.libraryActions().createFolder(name);
}

void FolderNames::rename(const QString& id, const QString& name)
{
    // Editing ends first, so the name field closes even when renameFolder() turns the name down.
    setRenaming(std::nullopt);
    m_app.libraryActions().renameFolder(id, name);
}

} // namespace velto
