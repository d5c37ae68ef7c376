/*
 * Carries out commands on a single note: create, pin, move, trash and restore, plus the search for
 * the note to select when one goes away. Each command changes a copy of the index row, puts it
 * back through modifyNotes, writes the same change to the store and rebuilds the lists. Selection
 * is settled after the rebuild, but trash picks its replacement before it, while the note still
 * has a place in the list. Commands that do not apply to the note's current state return without a
 * toast.
 */
#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "platform/Uuid.h"

namespace velto {

using namespace Qt::StringLiterals;

void AppModel::newNote()
{
    m_search.setText(QString());
    // The live list is left first, because the new note takes its folder from the sidebar item
    // current below.
    if (m_list.sidebar().kind() == SidebarItem::Kind::live)
        setSidebar(SidebarItem::all());
    if (m_openID) {
        const auto open = notes().constFind(*m_openID);
        if (open != notes().constEnd() && open->title.isEmpty() && open->preview.isEmpty()) {
            // Still blank: no second empty note.
            m_editor->focus();
            return;
        }
    }
    NoteMeta note;
    note.id = Uuid::create();
    note.folder = m_list.sidebar().folderID();
    note.created = m_core.now();
    note.modified = note.created;
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(note.id, note); });
    m_core.store().insert(note, RichDocument::empty());
    m_core.rebuildWindows();
    // Opening comes last, when the index, the store and the lists of all windows already know the
    // note.
    open(note.id);
}

void AppModel::togglePin(const QString& id)
{
    const auto found = notes().constFind(id);
    // A note in the trash cannot be pinned or unpinned.
    if (found == notes().constEnd() || found->deleted)
        return;
    NoteMeta note = *found;
    note.pinned = !note.pinned;
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(id, note); });
    m_core.store().setPinned(id, note.pinned);
    animatedRebuild();
    showToast(note.pinned ? tr("Pinned to the top") : tr("Unpinned"));
}

void AppModel::move(const QString& id, const std::optional<QString>& folder)
{
    const auto found = notes().constFind(id);
    // A move to the folder the note is already in does nothing, so no toast or Undo appears for
    // it.
    if (found == notes().constEnd() || found->folder == folder)
        return;
    NoteMeta note = *found;
    const std::optional<QString> old = note.folder;
    note.folder = folder;
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(id, note); });
    m_core.store().setFolder(id, folder);
    animatedRebuild();
    if (m_selection.selectedID() && !m_list.visibleIDs().contains(*m_selection.selectedID()))
        m_selection.setSelectedID(
            m_list.visibleIDs().isEmpty() ? std::nullopt : std::optional(m_list.visibleIDs().first()));
    const QPointer<AppModel> self(this);
    showToast(tr("Moved to %1").arg(m_list.folderName(folder).value_or(tr("All Notes"))), tr("Undo"),
        u"checkmark"_s, [self, id, old] {
            // Undo is an ordinary move back, so it offers an Undo in turn.
            if (self)
                self->move(id, old);
        });
}

void AppModel::trash(const QString& id)
{
    const auto found = notes().constFind(id);
    if (found == notes().constEnd() || found->deleted)
        return;
    const NoteMeta before = *found;
    if (m_core.hosts().contains(id))
        m_core.stopSharing(id, false);
    // Unsaved text of the note reaches the index before it is moved.
    m_editor->flush();
    const std::optional<QString> next = neighbor(id, {});
    // The row is read again because the flush may have updated it; writing back the earlier copy
    // would lose that update. The earlier copy serves only if the row has disappeared.
    NoteMeta note = notes().value(id, before);
    note.deleted = m_core.now();
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(id, note); });
    m_core.store().setDeleted(id, note.deleted);
    if (m_openID == id)
        animated(Transition::note, [this] { setOpenID(std::nullopt); });
    // The note may be open in other windows too, and they must not go on showing it once it is in
    // the trash.
    for (WindowModel* window : m_core.windows()) {
        auto* model = qobject_cast<AppModel*>(window);
        if (model && model != this && model->openID() == id)
            model->closeNote();
    }
    animatedRebuild();
    if (m_selection.selectedID() == id)
        m_selection.setSelectedID(next);
    const QPointer<AppModel> self(this);
    showToast(tr("Note moved to Recently Deleted"), tr("Undo"), u"checkmark"_s, [self, id] {
        // Passing true selects the note again after Undo.
        if (self)
            self->restore(id, true);
    });
}

void AppModel::restore(const QString& id, bool select)
{
    const auto found = notes().constFind(id);
    if (found == notes().constEnd() || !found->deleted)
        return;
    NoteMeta note = *found;
    note.deleted.reset();
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(id, note); });
    m_core.store().setDeleted(id, std::nullopt);
    animatedRebuild();
    if (select)
        m_selection.setSelectedID(id);
    showToast(tr("Note restored"));
}

// Finds the note to select once the given one leaves the list: the nearest one after it, otherwise
// the nearest before it, otherwise none. The note itself is not returned while it is listed, so an
// empty exclusion list is enough for a single note.
std::optional<QString> AppModel::neighbor(const QString& id, const QStringList& excluding) const
{
    const auto found = notes().constFind(id);
    // For a note in the trash all visible notes are candidates; for others, deleted notes are
    // passed over.
    const bool inTrash = found != notes().constEnd() && found->deleted;
    QStringList candidates;
    for (const QString& visible : m_list.visibleIDs()) {
        const auto note = notes().constFind(visible);
        if (inTrash || note == notes().constEnd() || !note->deleted)
            candidates.append(visible);
    }
    const qsizetype at = candidates.indexOf(id);
    // A note that is not in the list has no position, so the first candidate not excluded is
    // taken.
    if (at < 0) {
        for (const QString& candidate : std::as_const(candidates)) {
            if (!excluding.contains(candidate))
                return candidate;
        }
        return std::nullopt;
    }
    for (qsizetype i = at + 1; i < candidates.size(); ++i) {
        if (!excluding.contains(candidates.at(i)))
            return candidates.at(i);
    }
    // Reached only when nothing after the note is left: with A, B, C, D visible, C given and C and
    // D excluded, the result is B.
    for (qsizetype i = at - 1; i >= 0; --i) {
        if (!excluding.contains(candidates.at(i)))
            return candidates.at(i);
    }
    return std::nullopt;
}

} // namespace velto
