/*
 * Carries out the note and folder commands of one window: ids are checked against the library's
 * index where a command needs it, the library's actions change the notes, then the selection and
 * the toast are brought in line with what really changed. The successor of a selected note is
 * worked out before the change, while the visible list still shows where the note stood. Undo
 * closures hold a guarded window pointer and their own copies of the ids, so they do nothing once
 * the window is gone. Moving notes to Recently Deleted also records their ids, which
 * undoFromKeys() uses when no Undo toast is up.
 */
#include "app/Model/NoteCommands.h"

#include "app/Model/Application.h"
#include "app/Model/NoteList.h"
#include "app/Model/NoteSelection.h"
#include "app/Model/WindowModel.h"

#include <QPointer>
#include <QSet>

namespace velto {

using namespace Qt::StringLiterals;

NoteCommands::NoteCommands(Application& app, WindowModel& window, NoteList& list, NoteSelection& selection)
    : m_app(app)
    , m_actions(app.libraryActions())
    , m_window(window)
    , m_list(list)
    , m_selection(selection)
{
}

const QHash<QString, NoteMeta>& NoteCommands::notes() const
{
    // The index's own map, not a copy: an iterator into it must not be used after an action that
    // changes notes, so callers read what they need first.
    return m_app.index().notes();
}

QStringList NoteCommands::editable(const QStringList& ids) const
{
    QStringList kept;
    for (const QString& id : ids) {
        const auto found = notes().constFind(id);
        // Only a note known to be deleted is dropped here. An id the index does not hold passes,
        // so a caller that reads its metadata must look it up again, as pinMany() does.
        if (found != notes().constEnd() && found->deleted)
            continue;
        if (id.startsWith(Application::guestPrefix) || m_app.index().guestNotes().contains(id))
            continue;
        kept.append(id);
    }
    return kept;
}

void NoteCommands::selectVisible()
{
    // Nothing selected, or a selection still listed, stays as it is; an empty list clears the
    // selection.
    if (m_selection.selectedID() && !m_list.visibleIDs().contains(*m_selection.selectedID()))
        m_selection.setSelectedID(
            m_list.visibleIDs().isEmpty() ? std::nullopt : std::optional(m_list.visibleIDs().first()));
}

std::optional<QString> NoteCommands::selectionAfter(const QStringList& ids) const
{
    const std::optional<QString> selected = m_selection.selectedID();
    // An empty result means either that the selected note stays or that no neighbor is left.
    // Callers therefore test again whether the selected id is among the leaving ones before they
    // apply it, so that the second case clears the selection.
    return selected && ids.contains(*selected) ? neighbor(*selected, ids) : std::nullopt;
}

std::optional<QString> NoteCommands::neighbor(const QString& id, const QStringList& excludingList) const
{
    // Looked up once per listed note: every note may be both listed and excluded.
    const QSet<QString> excluding(excludingList.cbegin(), excludingList.cend());
    const auto found = notes().constFind(id);
    // From a note in Recently Deleted every visible note is a candidate; from any other note,
    // deleted ones are passed over, so the selection does not jump into the trash.
    const bool inTrash = found != notes().constEnd() && found->deleted;
    QStringList candidates;
    for (const QString& visible : m_list.visibleIDs()) {
        const auto note = notes().constFind(visible);
        if (inTrash || note == notes().constEnd() || !note->deleted)
            candidates.append(visible);
    }
    const qsizetype at = candidates.indexOf(id);
    // A note that is not listed has no place to search from, so the first listed note that stays
    // is taken.
    if (at < 0) {
        for (const QString& candidate : std::as_const(candidates)) {
            if (!excluding.contains(candidate))
                return candidate;
        }
        return std::nullopt;
    }
    // Notes below come first, then those above, nearest first. With A B C D listed and B leaving,
    // excluding B and C gives D; excluding B, C and D gives A.
    for (qsizetype i = at + 1; i < candidates.size(); ++i) {
        if (!excluding.contains(candidates.at(i)))
            return candidates.at(i);
    }
    for (qsizetype i = at - 1; i >= 0; --i) {
        if (!excluding.contains(candidates.at(i)))
            return candidates.at(i);
    }
    return std::nullopt;
}

// MARK: One note

void NoteCommands::togglePin(QString id)
{
    const auto found = notes().constFind(id);
    if (found == notes().constEnd() || found->deleted)
        return;
    // Worked out before the action runs, since the toast needs the new state and the iterator may
    // not survive the change.
    const bool pinned = !found->pinned;
    m_actions.setPinned({id}, pinned);
    m_window.showToast(pinned ? tr("Pinned to the top") : tr("Unpinned"));
}

void NoteCommands::move(QString id, std::optional<QString> folder)
{
    // The result names the notes that really moved and the folder each came from; when it is empty
    // there is nothing to announce or undo.
    const QList<LibraryActions::Moved> moved = m_actions.moveToFolder({id}, folder);
    if (moved.isEmpty())
        return;
    selectVisible();
    // Undo goes through move() again with the former folder, so it fixes the selection and shows a
    // toast with an Undo of its own.
    const QPointer<WindowModel> window(&m_window);
    m_window.showToast(tr("Moved to %1").arg(m_list.folderName(folder).value_or(tr("All Notes"))),
        WindowModel::undoTitle(), u"checkmark"_s, [window, id, old = moved.first().from] {
            if (window)
                window->commands().move(id, old);
        });
}

void NoteCommands::trash(QString id)
{
    const auto found = notes().constFind(id);
    if (found == notes().constEnd() || found->deleted)
        return;
    // Asked before the note leaves the list. Nothing needs excluding, because neighbor() looks
    // only to either side of the note itself.
    const std::optional<QString> next = neighbor(id, {});
    if (m_actions.trash({id}).isEmpty())
        return;
    if (m_selection.selectedID() == id)
        m_selection.setSelectedID(next);
    const QPointer<WindowModel> window(&m_window);
    m_window.showToast(
        tr("Note moved to Recently Deleted"), WindowModel::undoTitle(), u"checkmark"_s, [window, id] {
            if (window)
                window->commands().restore(id, true);
        });
    // Recorded after the toast is shown: undoReplaced() empties this list when one Undo toast
    // takes the place of another, and an earlier record could be lost to that.
    m_lastTrashed = {id};
}

void NoteCommands::restore(QString id, bool select)
{
    // When nothing was restored, the selection and the current toast stay untouched.
    if (m_actions.restore({id}).isEmpty())
        return;
    if (select)
        m_selection.setSelectedID(id);
    m_window.showToast(tr("Note restored"));
}

// MARK: Several notes

void NoteCommands::trashMany(const QStringList& given)
{
    // From here on only the filtered ids count: the toast's number, the Undo and the record for
    // undoFromKeys() all use them, not the list given.
    const QStringList ids = editable(given);
    if (ids.isEmpty())
        return;
    const std::optional<QString> next = selectionAfter(ids);
    m_actions.trash(ids);
    m_selection.unpick();
    m_selection.dropAnchor();
    if (m_selection.selectedID() && ids.contains(*m_selection.selectedID()))
        m_selection.setSelectedID(next);
    const QPointer<WindowModel> window(&m_window);
    m_window.showToast(tr("%Ln note(s) moved to Recently Deleted", nullptr, int(ids.size())),
        WindowModel::undoTitle(), u"checkmark"_s, [window, ids] {
            if (window)
                window->commands().restoreMany(ids, false);
        });
    m_lastTrashed = ids;
}

void NoteCommands::pinMany(const QStringList& given, bool pinned)
{
    QStringList changed;
    for (const QString& id : editable(given)) {
        const auto found = notes().constFind(id);
        // Only notes whose state differs are changed, so Undo can flip exactly those. Pinning A, B
        // and C when A is already pinned changes B and C; Undo unpins these two and leaves A
        // pinned.
        if (found != notes().constEnd() && found->pinned != pinned)
            changed.append(id);
    }
    if (changed.isEmpty())
        return;
    m_actions.setPinned(changed, pinned);
    m_selection.unpick();
    const QPointer<WindowModel> window(&m_window);
    m_window.showToast(pinned ? tr("Pinned to the top") : tr("Unpinned"), WindowModel::undoTitle(),
        u"checkmark"_s, [window, changed, pinned] {
            if (window)
                window->commands().pinMany(changed, !pinned);
        });
}

void NoteCommands::moveMany(const QStringList& given, const std::optional<QString>& folder)
{
    // The picks go even when nothing moves. The given list is read after this, so it must be one
    // that unpick() does not change.
    m_selection.unpick();
    const QList<LibraryActions::Moved> moved = m_actions.moveToFolder(editable(given), folder);
    if (moved.isEmpty())
        return;
    selectVisible();
    // The notes may come from different folders, so Undo hands back the whole record with each
    // note's former folder instead of calling moveMany() with a single one.
    const QPointer<WindowModel> window(&m_window);
    m_window.showToast(tr("Moved to %1").arg(m_list.folderName(folder).value_or(tr("All Notes"))),
        WindowModel::undoTitle(), u"checkmark"_s, [window, moved] {
            if (window)
                window->app().libraryActions().moveBack(moved);
        });
}

void NoteCommands::duplicate(const QString& id, bool quiet)
{
    const std::optional<QString> copy = m_actions.duplicate(id);
    if (!copy)
        return;
    // The copy is selected even in quiet mode, which only holds back the toast.
    m_selection.setSelectedID(*copy);
    if (!quiet)
        m_window.showToast(tr("Duplicated"));
}

void NoteCommands::duplicateMany(const QStringList& given)
{
    const QStringList ids = editable(given);
    m_selection.unpick();
    if (ids.isEmpty())
        return;
    // Each copy takes the selection in turn, so the last one made ends up selected; the quiet
    // calls leave room for one toast for the whole batch.
    for (const QString& id : ids)
        duplicate(id, true);
    m_window.showToast(tr("Duplicated"));
}

void NoteCommands::trashSelected()
{
    if (!m_selection.picked().isEmpty()) {
        trashMany(m_selection.pickedInOrder());
        return;
    }
    if (!m_selection.selectedID())
        return;
    const auto found = notes().constFind(*m_selection.selectedID());
    // A note already in Recently Deleted stays there: this command never deletes for good. An id
    // unknown to the index passes this test, but trash() ignores it.
    if (found == notes().constEnd() || !found->deleted)
        trash(*m_selection.selectedID());
}

void NoteCommands::deletePermanently(const QStringList& given)
{
    // Deleting for good has no way back: only what is already in Recently Deleted goes.
    QSet<QString> seen;
    seen.reserve(given.size());
    QStringList ids;
    for (const QString& id : given) {
        const auto found = notes().constFind(id);
        // The set keeps an id given twice from being handed on twice, without searching the
        // growing list for each one.
        if (found != notes().constEnd() && found->deleted && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    if (ids.isEmpty())
        return;
    const std::optional<QString> next = selectionAfter(ids);
    m_actions.deleteForGood(ids);
    if (m_selection.selectedID() && ids.contains(*m_selection.selectedID()))
        m_selection.setSelectedID(next);
}

void NoteCommands::emptyTrash()
{
    // Collected in full before anything is deleted, since deleting while walking the index would
    // change the map under the iterator.
    QStringList ids;
    for (auto it = notes().cbegin(); it != notes().cend(); ++it) {
        if (it->deleted)
            ids.append(it.key());
    }
    deletePermanently(ids);
}

void NoteCommands::restoreMany(const QStringList& given, bool quiet)
{
    // The ids that came back, which may be fewer than those given; the toast counts these.
    const QStringList ids = m_actions.restore(given);
    m_selection.unpick();
    if (ids.isEmpty()) {
        m_window.animatedRebuild();
        return;
    }
    if (!quiet)
        m_window.showToast(tr("%Ln note(s) restored", nullptr, int(ids.size())));
}

void NoteCommands::deleteFolder(QString id)
{
    // No result means no folder was deleted, and then no toast is shown.
    const std::optional<LibraryActions::FolderDeletion> deletion = m_actions.deleteFolder(id);
    if (!deletion)
        return;
    const QPointer<WindowModel> window(&m_window);
    const QString text = deletion->notes.isEmpty()
        ? tr("Folder deleted")
        : tr("Folder deleted, %Ln note(s) moved to Recently Deleted", nullptr, int(deletion->notes.size()));
    // The closure owns a copy of the deletion record, because Undo may run long after this call
    // has returned.
    m_window.showToast(text, WindowModel::undoTitle(), u"checkmark"_s, [window, deletion = *deletion] {
        if (window)
            window->app().libraryActions().undo(deletion);
    });
}

void NoteCommands::undoImport(const QStringList& ids)
{
    // A note changed since the import holds the user's own work: it goes to
    // Recently Deleted, where it can still be restored, never away for good.
    m_actions.saveOpen(ids);
    // Sorted only after the save above, so that edits still held by an open editor can count as
    // edits.
    QStringList untouched;
    QStringList edited;
    for (const QString& id : ids) {
        const auto found = notes().constFind(id);
        if (found == notes().constEnd())
            continue;
        // Equal times mark a note as unchanged, and it goes for good even from Recently Deleted.
        // An edited note that is already there joins neither list and stays where it is.
        if (found->modified == found->created)
            untouched.append(id);
        else if (!found->deleted)
            edited.append(id);
    }
    if (!edited.isEmpty()) {
        m_actions.trash(edited);
        m_selection.unpick();
        m_selection.dropAnchor();
    }
    if (!untouched.isEmpty()) {
        m_actions.deleteForGood(untouched, false);
        if (m_selection.selectedID() && untouched.contains(*m_selection.selectedID()))
            m_selection.setSelectedID(std::nullopt);
    }
    selectVisible();
    // selectVisible() acts only on a selection that has left the list. When the selection was
    // cleared just above, the first listed note has to be chosen here.
    if (!m_selection.selectedID() && !m_list.visibleIDs().isEmpty())
        m_selection.setSelectedID(m_list.visibleIDs().first());
    if (!edited.isEmpty())
        m_window.showToast(tr("%Ln edited note(s) moved to Recently Deleted", nullptr, int(edited.size())));
}

bool NoteCommands::undoFromKeys()
{
    // With a note open the keys are not handled here, and the record of trashed notes is kept for
    // later.
    if (m_window.openID())
        return false;
    // Taken out before either path runs, so one record serves at most one undo, also when the
    // toast's own action does the work.
    const QStringList trashed = std::exchange(m_lastTrashed, {});
    // The title is compared because toasts can carry other actions; one of those falls through to
    // the recorded notes.
    if (const std::optional<Toast>& toast = m_window.toast();
        toast && toast->action && toast->actionTitle == WindowModel::undoTitle()) {
        // A copy: the dismissal drops the toast that holds it.
        const std::function<void()> action = toast->action;
        m_window.dismissToast();
        action();
        return true;
    }
    // Notes restored by other means since then are left out. If three were trashed and one has
    // come back, the other two are restored together.
    QStringList still;
    for (const QString& id : trashed)
        if (notes().value(id).deleted)
            still << id;
    if (still.isEmpty())
        return false;
    // A single note is also selected again, which restoreMany() does not do.
    if (still.size() == 1)
        restore(still.first(), true);
    else
        restoreMany(still, false);
    return true;
}

} // namespace velto
