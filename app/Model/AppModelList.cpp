/*
 * Looks up notes, rebuilds the list in one or all windows and stores an order made by dragging. A
 * rebuild refreshes the rows first, then the selection, then whether the open note can be edited.
 * A drag writes new order values to the core and the store before the sort mode changes, since
 * that change rebuilds the windows from them.
 */
#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "app/Model/Preferences.h"

#include <QSettings>

namespace velto {

using namespace Qt::StringLiterals;

// Looks through the own notes first, then the guest notes. The result points into the hash, so
// don't keep it across modifyNotes: an insertion can move the entries.
const NoteMeta* AppModel::findNote(const QString& id) const
{
    if (const auto found = notes().constFind(id); found != notes().constEnd())
        return &*found;
    if (const auto found = m_core.guestNotes().constFind(id); found != m_core.guestNotes().constEnd())
        return &*found;
    return nullptr;
}

void AppModel::rebuildLocal()
{
    m_list.rebuild();
    m_selection.keepVisible();
    // A guest note isn't found in notes(), so its editing state is left as applyLiveRole set it.
    if (m_openID) {
        if (const auto open = notes().constFind(*m_openID); open != notes().constEnd())
            m_editor->setEditable(!open->deleted);
    }
}

void AppModel::animatedRebuild()
{
    for (WindowModel* window : m_core.windows()) {
        if (auto* model = qobject_cast<AppModel*>(window))
            model->animatedRebuildLocal();
        else
            window->rebuildLocal();
    }
}

void AppModel::animatedRebuildLocal()
{
    animated(Transition::list, [this] { rebuildLocal(); });
}

void AppModel::setSortMode(SortMode mode)
{
    m_list.setSortMode(mode);
    animatedRebuild();
}

// Expects the ids in their order after the drop, with the moved note at its new place. The
// neighbours it has there decide its order value.
void AppModel::commitHandOrder(const QString& moved, const QStringList& ids)
{
    const auto movedNote = notes().constFind(moved);
    if (movedNote == notes().constEnd())
        return;
    const bool pinned = movedNote->pinned;
    const SortMode oldMode = m_list.sortMode();
    const QString key = m_list.sortKey();

    QStringList group;
    // Only notes that are not deleted and share the moved note's pinned state take part. With A
    // pinned and B and C not, moving C ranks it against B alone.
    for (const QString& id : ids) {
        const auto note = notes().constFind(id);
        if (note != notes().constEnd() && note->pinned == pinned && !note->deleted)
            group.append(id);
    }
    const qsizetype j = group.indexOf(moved);
    // The moved note is missing from the given ids or is deleted, so there is no place to store.
    if (j < 0)
        return;

    // Kept for the undo. An empty value records that the note had no order, so the undo can take
    // the order away again.
    QHash<QString, std::optional<double>> before;
    for (const QString& id : std::as_const(group)) {
        const auto note = notes().constFind(id);
        before.insert(id, note == notes().constEnd() ? std::nullopt : note->order);
    }
    const auto orderOf = [&](const QString& id) { return before.value(id); };
    const std::optional<QString> previous = j > 0 ? std::optional(group.at(j - 1)) : std::nullopt;
    const std::optional<QString> next = j + 1 < group.size() ? std::optional(group.at(j + 1)) : std::nullopt;

    bool renumber = (previous && !orderOf(*previous)) || (next && !orderOf(*next));
    // Neighbours at 2 and 3 leave room for a value in between; two that are closer than 1e-9
    // don't, and the group is numbered afresh.
    if (previous && next && orderOf(*previous) && orderOf(*next)
        && std::abs(*orderOf(*previous) - *orderOf(*next)) < 1e-9)
        renumber = true;
    // One note without an order anywhere in the group is enough to renumber it. The moved note
    // doesn't count, as it gets a value in either case.
    for (const QString& id : std::as_const(group)) {
        if (id != moved && !orderOf(id))
            renumber = true;
    }

    QHash<QString, std::optional<double>> after;
    if (renumber) {
        const QList<double> values = HandOrder::renumber(group.size());
        for (qsizetype i = 0; i < group.size(); ++i)
            after.insert(group.at(i), values.at(i));
    } else {
        // With room between the neighbours only the moved note is written. A missing neighbour, at
        // either end of the group, is passed as an empty value.
        after.insert(moved,
            HandOrder::between(
                previous ? orderOf(*previous) : std::nullopt, next ? orderOf(*next) : std::nullopt));
    }

    // Captures nothing and takes the core as an argument, so the undo below can keep a copy
    // without holding on to this model.
    const auto write = [](AppCore& core, const QHash<QString, std::optional<double>>& orders) {
        core.modifyNotes([&](QHash<QString, NoteMeta>& index) {
            for (auto it = orders.cbegin(); it != orders.cend(); ++it) {
                if (const auto row = index.find(it.key()); row != index.end())
                    row->order = it.value();
            }
        });
        core.store().setOrder(orders);
    };
    // The values must be in place before setSortMode rebuilds the windows.
    write(m_core, after);
    m_list.setHandSortDraft(false);
    setSortMode(SortMode::custom);

    const QPointer<AppModel> self(this);
    // Writes back the orders of the whole group, then the earlier sort mode, and rebuilds all
    // windows.
    showToast(tr("Sorted by hand"), tr("Undo"), u"checkmark"_s, [self, write, before, key, oldMode] {
        if (!self)
            return;
        write(self->m_core, before);
        // The scope the drag happened in, even when the window shows another now.
        self->m_core.preferences().settings().setValue(key, toString(oldMode));
        self->m_core.bumpSortVersion();
        self->animatedRebuild();
    });
}

} // namespace velto
