/*
 * Keeps the set of picked notes and the order notes are dragged into. Picks are made against the
 * visible list, and an anchor remembers where a range starts. A drag is stored as one new order
 * value for the moved note where its neighbours leave room, or as fresh values for its whole group
 * otherwise. The earlier values are kept for the toast's undo.
 */
#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "app/Model/Preferences.h"

#include <QSettings>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

bool inTrash(const QHash<QString, NoteMeta>& notes, const QString& id)
{
    const auto found = notes.constFind(id);
    return found != notes.constEnd() && found->deleted.has_value();
}

} // namespace

// m_picked is a set without order, so the visible list is walked instead; a picked note that is
// not visible is left out.
QStringList AppModel::pickedInOrder() const
{
    QStringList ids;
    for (const QString& id : m_list.visibleIDs()) {
        if (m_picked.contains(id))
            ids.append(id);
    }
    return ids;
}

void AppModel::pick(const QString& id, PickMode mode)
{
    const qsizetype at = m_list.visibleIDs().indexOf(id);
    if (at < 0)
        return;
    QSet<QString> picks = m_picked;
    if (mode == PickMode::toggle) {
        // remove returns false when the id was not picked, which makes this a toggle.
        if (!picks.remove(id))
            picks.insert(id);
        setPickAnchor(id);
    } else {
        // Range picks leave the anchor alone, so several in a row start from the same note. The
        // selection stands in for a missing anchor and is read before it moves to id below.
        const std::optional<QString> anchor = m_pickAnchor ? m_pickAnchor : m_selectedID;
        qsizetype from = anchor ? m_list.visibleIDs().indexOf(*anchor) : -1;
        // An anchor that is missing or not visible shrinks the range to the one note.
        if (from < 0)
            from = at;
        const bool trashed = inTrash(notes(), id);
        // Both ends count, in either direction: anchor at 5 and id at 2 covers 2 to 5. Notes on
        // the other side of the trash divide are skipped, and earlier picks stay.
        for (qsizetype i = std::min(from, at); i <= std::max(from, at); ++i) {
            if (inTrash(notes(), m_list.visibleIDs().at(i)) == trashed)
                picks.insert(m_list.visibleIDs().at(i));
        }
    }
    animated(Transition::pick, [&] { assignPicked(picks); });
    setSelectedID(id);
}

void AppModel::pickAll()
{
    animated(Transition::pickMode, [this] {
        setPickMode(true);
        assignPicked(QSet<QString>(m_list.visibleIDs().cbegin(), m_list.visibleIDs().cend()));
    });
}

void AppModel::setPicked(const QSet<QString>& ids)
{
    QSet<QString> picks;
    for (const QString& id : ids) {
        if (m_list.visibleIDs().contains(id))
            picks.insert(id);
    }
    // Leaves before pick mode is turned on, so setting the same picks again has no effect.
    if (picks == m_picked)
        return;
    setPickMode(true);
    assignPicked(picks);
    if (!m_pickAnchor || !picks.contains(*m_pickAnchor)) {
        // The first in list order, so the anchor does not depend on hashing.
        const QStringList ordered = pickedInOrder();
        setPickAnchor(ordered.isEmpty() ? std::nullopt : std::optional(ordered.first()));
    }
}

void AppModel::beginPicking()
{
    animated(Transition::pickMode, [this] { setPickMode(true); });
}

void AppModel::clearPicked()
{
    if (!m_pickMode && m_picked.isEmpty())
        return;
    animated(Transition::pickMode, [this] {
        assignPicked({});
        setPickAnchor(std::nullopt);
        setPickMode(false);
    });
}

void AppModel::commitHandOrder(const QString& moved, const QStringList& ids)
{
    const auto movedNote = notes().constFind(moved);
    if (movedNote == notes().constEnd())
        return;
    const bool pinned = movedNote->pinned;
    // Mode and key are read before setSortMode changes the mode, so undo can put the old one back.
    const SortMode oldMode = m_list.sortMode();
    const QString key = m_list.sortKey();

    // Only notes with the moved note's pinned state and outside the trash are ordered together;
    // neighbours are looked up in this group, not in ids.
    QStringList group;
    for (const QString& id : ids) {
        const auto note = notes().constFind(id);
        if (note != notes().constEnd() && note->pinned == pinned && !note->deleted)
            group.append(id);
    }
    const qsizetype j = group.indexOf(moved);
    if (j < 0)
        return;

    // Taken for the whole group, since a renumbering may change every value in it. A note without
    // a value is kept as nullopt, which undo writes back.
    QHash<QString, std::optional<double>> before;
    for (const QString& id : std::as_const(group)) {
        const auto note = notes().constFind(id);
        before.insert(id, note == notes().constEnd() ? std::nullopt : note->order);
    }
    const auto orderOf = [&](const QString& id) { return before.value(id); };
    const std::optional<QString> previous = j > 0 ? std::optional(group.at(j - 1)) : std::nullopt;
    const std::optional<QString> next = j + 1 < group.size() ? std::optional(group.at(j + 1)) : std::nullopt;

    // One value is enough only if every other note has one and the neighbours lie at least 1e-9
    // apart: 1.0 and 2.0 leave room, 1.0 and 1.0000000005 do not. The moved note's own missing
    // value does not matter.
    bool renumber = (previous && !orderOf(*previous)) || (next && !orderOf(*next));
    if (previous && next && orderOf(*previous) && orderOf(*next)
        && std::abs(*orderOf(*previous) - *orderOf(*next)) < 1e-9)
        renumber = true;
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
        // At either end of the group one neighbour is missing and is passed as nullopt.
        after.insert(moved,
            HandOrder::between(previous ? orderOf(*previous) : std::nullopt, next ? orderOf(*next) : std::nullopt));
    }

    // Serves both the drag and its undo. Ids that have left the index by then are skipped there.
    const auto write = [](AppCore& core, const QHash<QString, std::optional<double>>& orders) {
        core.modifyNotes([&](QHash<QString, NoteMeta>& index) {
            for (auto it = orders.cbegin(); it != orders.cend(); ++it) {
                if (const auto row = index.find(it.key()); row != index.end())
                    row->order = it.value();
            }
        });
        core.store().setOrder(orders);
    };
    write(m_core, after);
    m_list.setHandSortDraft(false);
    setSortMode(SortMode::custom);

    // The toast can outlive the window, so the undo checks this pointer before touching the model.
    const QPointer<AppModel> self(this);
    showToast(tr("Sorted by hand"), tr("Undo"), u"checkmark"_s, [self, write, before, key, oldMode] {
        if (!self)
            return;
        write(self->m_core, before);
        // The scope the drag happened in, even when the window shows another now.
        self->m_core.preferences().settings().setValue(key, toString(oldMode));
        // The setting was written directly rather than through setSortMode, so the version and the
        // list are updated here.
        self->m_core.bumpSortVersion();
        self->animatedRebuild();
    });
}

} // namespace velto
