/*
 * Creates, renames and deletes folders, whose list is shared between windows through the core. A
 * change edits a copy of that list, hands the whole copy to the core and then writes the single
 * folder to the store. Deleting also marks the folder's notes as deleted in both places and moves
 * windows off the vanished scope. It ends with a toast whose undo puts the folder and its notes
 * back.
 */
#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "platform/Uuid.h"

#include <algorithm>

namespace velto {

using namespace Qt::StringLiterals;

void AppModel::newFolder()
{
    const auto taken = [this](const QString& name) {
        return std::any_of(m_core.folders().cbegin(), m_core.folders().cend(),
            [&](const Folder& folder) { return folder.name == name; });
    };
    QString name = tr("New Folder");
    // Numbering begins at 2: with "New Folder" and "New Folder 2" taken, the loop stops at "New
    // Folder 3".
    for (int n = 2; taken(name); ++n)
        name = tr("New Folder %1").arg(n);
    qint64 sort = 0;
    for (const Folder& folder : m_core.folders())
        sort = std::max(sort, folder.sort);
    // Places the folder after the existing ones: sort values 1 and 4 give 5, and an empty list
    // starts at 1.
    const Folder folder {Uuid::create(), name, m_core.folders().isEmpty() ? 1 : sort + 1, m_core.now()};
    QList<Folder> folders = m_core.folders();
    folders.append(folder);
    m_core.setFolders(folders);
    m_core.store().upsert(folder);
    // The folder must be in the core's list by now, since the scope refers to it by id. Renaming
    // starts after the switch, on the row now selected.
    setSidebar(SidebarItem::folder(folder.id));
    setRenamingFolder(folder.id);
}

void AppModel::renameFolder(const QString& id, const QString& name)
{
    // Renaming ends even if the name is then refused. A blank, unchanged or orphaned name leaves
    // the folder as it was.
    setRenamingFolder(std::nullopt);
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    QList<Folder> folders = m_core.folders();
    const auto found = std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
    if (found == folders.end() || found->name == trimmed)
        return;
    found->name = trimmed;
    const Folder changed = *found;
    m_core.setFolders(folders);
    m_core.store().upsert(changed);
}

void AppModel::deleteFolder(const QString& id)
{
    const auto found = std::find_if(
        m_core.folders().cbegin(), m_core.folders().cend(), [&](const Folder& f) { return f.id == id; });
    if (found == m_core.folders().cend())
        return;
    // Copied because the iterator points into the core's list, which is replaced below, and
    // because the undo needs the whole folder.
    const Folder kept = *found;
    // Pending typing is saved before the notes are marked as deleted.
    m_editor->flush();

    QStringList inFolder;
    // Notes already deleted are left out, so the undo doesn't bring back something the user had
    // thrown away earlier.
    for (auto it = notes().cbegin(); it != notes().cend(); ++it) {
        if (it->folder == id && !it->deleted)
            inFolder.append(it.key());
    }
    const QDateTime date = m_core.now();
    for (const QString& note : std::as_const(inFolder)) {
        if (m_core.hosts().contains(note))
            m_core.stopSharing(note, false);
    }
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& note : std::as_const(inFolder)) {
            // An id that has left the index is passed over rather than inserted again as an empty
            // row.
            if (const auto row = index.find(note); row != index.end()) {
                row->deleted = date;
                row->folder.reset();
            }
        }
    });
    for (const QString& note : std::as_const(inFolder)) {
        m_core.store().setDeleted(note, date);
        m_core.store().setFolder(note, std::nullopt);
    }
    if (m_openID && inFolder.contains(*m_openID))
        setOpenID(std::nullopt);
    closeInOtherWindows(inFolder);

    QList<Folder> folders = m_core.folders();
    folders.removeIf([&](const Folder& f) { return f.id == id; });
    m_core.setFolders(folders);
    m_core.store().deleteFolder(id);

    // Other windows may show this folder as well, so all of them are checked and not just this
    // one.
    for (WindowModel* window : m_core.windows()) {
        auto* model = qobject_cast<AppModel*>(window);
        if (model && model->list().sidebar().folderID() == id)
            model->setSidebar(SidebarItem::all());
    }
    // Windows that showed another scope list the moved notes too.
    animatedRebuild();

    const QPointer<AppModel> self(this);
    const QString text = inFolder.isEmpty()
        ? tr("Folder deleted")
        : tr("Folder deleted, %Ln note(s) moved to Recently Deleted", nullptr, int(inFolder.size()));
    // Undo restores the folder, the notes' folder and their deleted mark. It neither resumes
    // sharing nor reopens the note that was closed.
    showToast(text, tr("Undo"), u"checkmark"_s, [self, kept, inFolder] {
        if (!self)
            return;
        AppCore& core = self->m_core;
        QList<Folder> folders = core.folders();
        folders.append(kept);
        // Returns the folder to its old place: one with sort 2 lands between 1 and 3. The creation
        // date settles equal sort values.
        std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
            return a.sort != b.sort ? a.sort < b.sort : a.created < b.created;
        });
        core.setFolders(folders);
        core.store().upsert(kept);
        core.modifyNotes([&](QHash<QString, NoteMeta>& index) {
            for (const QString& note : inFolder) {
                if (const auto row = index.find(note); row != index.end()) {
                    row->deleted.reset();
                    row->folder = kept.id;
                }
            }
        });
        for (const QString& note : inFolder) {
            // A note deleted for good meanwhile stays gone.
            if (!core.notes().contains(note))
                continue;
            core.store().setDeleted(note, std::nullopt);
            core.store().setFolder(note, kept.id);
        }
        self->animatedRebuild();
    });
}

} // namespace velto
