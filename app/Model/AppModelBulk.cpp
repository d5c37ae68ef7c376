/*
 * Changes many notes at once: trash, pin, move, duplicate, restore and delete. The methods mostly
 * follow one order: filter the IDs, change the shared index through modifyNotes, write the same
 * change to the store, rebuild the lists, then repair the selection. Index and store must be
 * changed together, or they would disagree about a note. Both trashMany and undoImport go through
 * moveToTrash, while removeForGood does the final removal for deletePermanently and undoImport.
 * Undo actions hold a QPointer, because a toast may outlive its model.
 */
#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "platform/Uuid.h"

namespace velto {

using namespace Qt::StringLiterals;

// Drops notes already in the trash and guest notes, keeping the given order. An ID without an
// index row passes, so callers have to handle a missing row themselves.
QStringList AppModel::editable(const QStringList& ids) const
{
    QStringList kept;
    for (const QString& id : ids) {
        const auto found = notes().constFind(id);
        if (found != notes().constEnd() && found->deleted)
            continue;
        if (id.startsWith(AppCore::guestPrefix) || m_core.guestNotes().contains(id))
            continue;
        kept.append(id);
    }
    return kept;
}

// Skips this model, whose open note the callers close themselves with an animation.
void AppModel::closeInOtherWindows(const QStringList& ids)
{
    for (WindowModel* window : m_core.windows()) {
        auto* model = qobject_cast<AppModel*>(window);
        if (model && model != this && model->openID() && ids.contains(*model->openID()))
            model->closeNote();
    }
}

void AppModel::trashMany(const QStringList& given)
{
    const QStringList ids = editable(given);
    if (ids.isEmpty())
        return;
    // Text still waiting in the editor is handed over before the notes are marked as deleted.
    m_editor->flush();
    moveToTrash(ids);
    const QPointer<AppModel> self(this);
    showToast(tr("%Ln note(s) moved to Recently Deleted", nullptr, int(ids.size())), tr("Undo"),
        u"checkmark"_s, [self, ids] {
            if (self)
                self->restoreMany(ids, false);
        });
}

void AppModel::moveToTrash(const QStringList& ids)
{
    // The replacement is chosen while the notes are still listed, because neighbor looks for the
    // position in the visible list. The whole batch is excluded: with A, B, C, D visible, B
    // selected and B and C trashed, the result is D.
    const std::optional<QString> next = m_selection.selectedID() && ids.contains(*m_selection.selectedID())
        ? neighbor(*m_selection.selectedID(), ids)
        : std::nullopt;
    const QDateTime date = m_core.now();
    QStringList present;
    for (const QString& id : ids) {
        // Unknown IDs must be left out, because index[id] below would insert a blank row for them.
        if (!notes().contains(id))
            continue;
        present.append(id);
        if (m_core.hosts().contains(id))
            m_core.stopSharing(id, false);
    }
    // One change of the index for the whole batch.
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : std::as_const(present))
            index[id].deleted = date;
    });
    for (const QString& id : std::as_const(present))
        m_core.store().setDeleted(id, date);
    if (m_openID && present.contains(*m_openID))
        animated(Transition::note, [this] { setOpenID(std::nullopt); });
    m_selection.unpick();
    m_selection.dropAnchor();
    closeInOtherWindows(ids);
    animatedRebuild();
    if (m_selection.selectedID() && ids.contains(*m_selection.selectedID()))
        m_selection.setSelectedID(next);
}

void AppModel::pinMany(const QStringList& given, bool pinned)
{
    // Only notes whose pin state differs are collected, so Undo flips just those. If one of three
    // notes is already pinned, pinning all changes two, and Undo unpins the same two.
    QStringList changed;
    for (const QString& id : editable(given)) {
        const auto found = notes().constFind(id);
        if (found == notes().constEnd() || found->pinned != pinned)
            changed.append(id);
    }
    if (changed.isEmpty())
        return;
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : std::as_const(changed)) {
            // Using find instead of index[id] avoids creating a row for an unknown ID.
            if (const auto row = index.find(id); row != index.end())
                row->pinned = pinned;
        }
    });
    for (const QString& id : std::as_const(changed))
        m_core.store().setPinned(id, pinned);
    m_selection.unpick();
    animatedRebuild();
    const QPointer<AppModel> self(this);
    // Undo is the same call with the opposite value, so it shows a toast with an Undo of its own.
    showToast(pinned ? tr("Pinned to the top") : tr("Unpinned"), tr("Undo"), u"checkmark"_s, [self, changed, pinned] {
        if (self)
            self->pinMany(changed, !pinned);
    });
}

void AppModel::moveMany(const QStringList& given, const std::optional<QString>& folder)
{
    QStringList changed;
    for (const QString& id : editable(given)) {
        const auto found = notes().constFind(id);
        // An empty folder stands for no folder, shown as All Notes. Notes already in the target
        // folder are skipped.
        if (found == notes().constEnd() ? folder.has_value() : found->folder != folder)
            changed.append(id);
    }
    m_selection.unpick();
    if (changed.isEmpty())
        return;
    // The notes may come from different folders, so the old folder is recorded for each one before
    // the index changes.
    QList<std::pair<QString, std::optional<QString>>> old;
    for (const QString& id : std::as_const(changed))
        old.append({id, notes().value(id).folder});
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : std::as_const(changed)) {
            if (const auto row = index.find(id); row != index.end())
                row->folder = folder;
        }
    });
    for (const QString& id : std::as_const(changed))
        m_core.store().setFolder(id, folder);
    animatedRebuild();
    // The move can take the selected note out of the current list. The first visible note then
    // takes its place, or nothing if the list is empty.
    if (m_selection.selectedID() && !m_list.visibleIDs().contains(*m_selection.selectedID()))
        m_selection.setSelectedID(
            m_list.visibleIDs().isEmpty() ? std::nullopt : std::optional(m_list.visibleIDs().first()));
    const QPointer<AppModel> self(this);
    showToast(tr("Moved to %1").arg(m_list.folderName(folder).value_or(tr("All Notes"))), tr("Undo"),
        u"checkmark"_s, [self, old] {
            if (!self)
                return;
            for (const auto& [id, before] : old) {
                self->m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) {
                    if (const auto row = index.find(id); row != index.end())
                        row->folder = before;
                });
                self->m_core.store().setFolder(id, before);
            }
            self->animatedRebuild();
        });
}

void AppModel::duplicate(const QString& id, bool quiet)
{
    const auto found = notes().constFind(id);
    if (found == notes().constEnd())
        return;
    // The row is copied because the flush can change the index and leave the iterator invalid. The
    // flush itself must come before the body is read, or the duplicate would miss the latest
    // typing.
    const NoteMeta source = *found;
    m_editor->flush();
    RichDocument doc = RichDocument::decode(m_core.store().body(id).value_or(QByteArray()));
    // The suffix is added before title() and preview() are taken, so both come from the changed
    // text. A document whose first paragraph has no runs gets no suffix.
    if (!doc.paragraphs.isEmpty() && !doc.paragraphs.first().runs.isEmpty())
        doc.paragraphs.first().runs.last().text += tr(" copy");

    // Only the folder is carried over from the source row; a pin is not.
    NoteMeta copy;
    copy.id = Uuid::create();
    copy.folder = source.folder;
    copy.title = doc.title();
    copy.preview = doc.preview();
    copy.created = m_core.now();
    copy.modified = copy.created;
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(copy.id, copy); });

    const std::optional<AttachmentFiles> from = m_core.attachmentFiles(id);
    std::optional<AttachmentFiles> to = m_core.attachmentFiles(copy.id);
    if (from && to) {
        // A missing or failed file leaves the copy without it, as with any lost attachment.
        for (const QString& name : doc.attachmentNames())
            to->copy(name, *from);
    }
    m_core.store().insert(copy, doc);
    animatedRebuild();
    m_selection.setSelectedID(copy.id);
    if (!quiet)
        showToast(tr("Duplicated"));
}

void AppModel::duplicateMany(const QStringList& given)
{
    const QStringList ids = editable(given);
    m_selection.unpick();
    if (ids.isEmpty())
        return;
    // Each call selects its new copy, so the last one ends up selected. The quiet flag leaves room
    // for one toast for the whole batch.
    for (const QString& id : ids)
        duplicate(id, true);
    showToast(tr("Duplicated"));
}

void AppModel::trashSelected()
{
    // Picked notes take precedence over the single selection.
    if (!m_selection.picked().isEmpty()) {
        trashMany(m_selection.pickedInOrder());
        return;
    }
    if (!m_selection.selectedID())
        return;
    const auto found = notes().constFind(*m_selection.selectedID());
    if (found == notes().constEnd() || !found->deleted)
        trash(*m_selection.selectedID());
}

void AppModel::deletePermanently(const QStringList& given)
{
    // Deleting for good has no way back: only what is already in Recently Deleted goes.
    QStringList ids;
    // Repeated IDs are dropped here, along with unknown notes and notes outside the trash.
    for (const QString& id : given) {
        const auto found = notes().constFind(id);
        if (found != notes().constEnd() && found->deleted && !ids.contains(id))
            ids.append(id);
    }
    if (ids.isEmpty())
        return;
    const std::optional<QString> next = m_selection.selectedID() && ids.contains(*m_selection.selectedID())
        ? neighbor(*m_selection.selectedID(), ids)
        : std::nullopt;
    removeForGood(ids, Transition::note);
    if (m_selection.selectedID() && ids.contains(*m_selection.selectedID()))
        m_selection.setSelectedID(next);
}

// Does not check whether the notes are in the trash: undoImport also passes notes that never were.
// Callers decide what may go and repair the selection afterwards.
void AppModel::removeForGood(const QStringList& ids, Transition closing)
{
    if (m_openID && ids.contains(*m_openID))
        animated(closing, [this] { setOpenID(std::nullopt); });
    closeInOtherWindows(ids);
    for (const QString& id : std::as_const(ids)) {
        if (m_core.hosts().contains(id))
            m_core.stopSharing(id, false);
        m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.remove(id); });
        // Every window's editor has to forget the note, not just this one, before the store
        // deletes it.
        for (WindowModel* window : m_core.windows()) {
            if (auto* model = qobject_cast<AppModel*>(window))
                model->editor().forget(id);
        }
    }
    m_core.store().deleteNotes(ids);
    animatedRebuild();
}

void AppModel::emptyTrash()
{
    // The IDs are gathered first because deletePermanently removes rows from the hash being walked
    // here.
    QStringList ids;
    for (auto it = notes().cbegin(); it != notes().cend(); ++it) {
        if (it->deleted)
            ids.append(it.key());
    }
    deletePermanently(ids);
}

void AppModel::restoreMany(const QStringList& given, bool quiet)
{
    QStringList ids;
    for (const QString& id : given) {
        const auto found = notes().constFind(id);
        if (found != notes().constEnd() && found->deleted)
            ids.append(id);
    }
    // Even with nothing to restore, the picks are cleared and the list is rebuilt.
    if (ids.isEmpty()) {
        m_selection.unpick();
        animatedRebuild();
        return;
    }
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : std::as_const(ids))
            index[id].deleted.reset();
    });
    for (const QString& id : std::as_const(ids))
        m_core.store().setDeleted(id, std::nullopt);
    m_selection.unpick();
    animatedRebuild();
    if (!quiet)
        showToast(tr("%Ln note(s) restored", nullptr, int(ids.size())));
}

void AppModel::undoImport(const QStringList& ids)
{
    // Pending typing must reach the index first, since the comparison of modified and created
    // below decides whether a note is removed for good.
    m_editor->flush();
    // A note changed since the import holds the user's own work: it goes to
    // Recently Deleted, where it can still be restored, never away for good.
    QStringList untouched;
    QStringList edited;
    for (const QString& id : ids) {
        const auto found = notes().constFind(id);
        if (found == notes().constEnd())
            continue;
        // Equal times mean unchanged: created and modified both at 10:00 is removed, modified at
        // 10:05 goes to the trash. An edited note already in the trash stays there.
        if (found->modified == found->created)
            untouched.append(id);
        else if (!found->deleted)
            edited.append(id);
    }
    if (!edited.isEmpty())
        moveToTrash(edited);
    if (!untouched.isEmpty()) {
        removeForGood(untouched, Transition::fadeOut);
        if (m_selection.selectedID() && untouched.contains(*m_selection.selectedID()))
            m_selection.setSelectedID(std::nullopt);
    }
    // If the selection is now empty, the first visible note is selected.
    if (!m_selection.selectedID() && !m_list.visibleIDs().isEmpty())
        m_selection.setSelectedID(m_list.visibleIDs().first());
    if (!edited.isEmpty())
        showToast(tr("%Ln edited note(s) moved to Recently Deleted", nullptr, int(edited.size())));
}

} // namespace velto
