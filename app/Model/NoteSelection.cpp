/*
 * Keeps one selected note and a separate set of picked notes, both measured against the ids the
 * list shows. Clicks and the commands that start or end picking change the set inside a
 * transition, while the rubber band and the clean-up calls change it directly. Nothing here
 * listens to the list, so keepVisible() has to be called once notes have left it.
 */
#include "app/Model/NoteSelection.h"

#include "app/Model/Application.h"
#include "app/Model/NoteList.h"
#include "app/Model/Preferences.h"
#include "app/Model/Transition.h"

#include <QSettings>

#include <algorithm>

namespace velto {

namespace {

// An id with no index entry counts as not in the trash.
bool inTrash(const QHash<QString, NoteMeta>& notes, const QString& id)
{
    const auto found = notes.constFind(id);
    return found != notes.constEnd() && found->deleted.has_value();
}

// The field is set before the signal goes out, so a slot reads the new value. The result tells
// whether anything changed.
template <typename T>
bool assign(NoteSelection* selection, T& field, const T& value, void (NoteSelection::*changed)())
{
    if (field == value)
        return false;
    field = value;
    Q_EMIT(selection->*changed)();
    return true;
}

} // namespace

NoteSelection::NoteSelection(
    Application& app, const NoteList& list, TransitionScope& transitions, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_list(list)
    , m_transitions(transitions)
{
}

void NoteSelection::setSelectedID(const std::optional<QString>& id)
{
    // Clearing the selection ends here too, so the id stored last stays in the preferences.
    if (!assign(this, m_selectedID, id, &NoteSelection::selectedIDChanged) || !id)
        return;
    // A joined note's key holds its invite code, a secret: it stays out of
    // the settings file.
    if (!id->startsWith(Application::guestPrefix))
        m_app.preferences().store(lastNoteKey, *id);
}

std::optional<NoteMeta> NoteSelection::selectedNote() const
{
    if (!m_selectedID)
        return std::nullopt;
    const auto found = m_app.index().notes().constFind(*m_selectedID);
    return found == m_app.index().notes().constEnd() ? std::nullopt : std::optional(*found);
}

void NoteSelection::selectAdjacent(int offset)
{
    const QStringList& visible = m_list.visibleIDs();
    if (visible.isEmpty())
        return;
    const qsizetype at = m_selectedID ? visible.indexOf(*m_selectedID) : -1;
    qsizetype target;
    // With five notes, the one at 3 selected and an offset of 4, 7 is clamped to 4, the last.
    if (at >= 0)
        target = std::clamp<qsizetype>(at + offset, 0, visible.size() - 1);
    else
        target = offset >= 1 ? 0 : visible.size() - 1;
    setSelectedID(visible.at(target));
}

QStringList NoteSelection::pickedInOrder() const
{
    QStringList ids;
    for (const QString& id : m_list.visibleIDs()) {
        if (m_picked.contains(id))
            ids.append(id);
    }
    return ids;
}

void NoteSelection::pick(const QString& id, PickMode mode)
{
    const QStringList& visible = m_list.visibleIDs();
    const qsizetype at = visible.indexOf(id);
    if (at < 0)
        return;
    // The change is made on a copy, so a whole range reaches the set in one step, with one signal.
    QSet<QString> picks = m_picked;
    if (mode == PickMode::toggle) {
        if (!picks.remove(id))
            picks.insert(id);
        setPickAnchor(id);
    } else {
        // Extending leaves the anchor where it is and adds to the set. With the anchor at 2, a
        // click at 5 and then one at 3 leave 2 to 5 picked.
        const std::optional<QString> anchor = m_pickAnchor ? m_pickAnchor : m_selectedID;
        qsizetype from = anchor ? visible.indexOf(*anchor) : -1;
        // No anchor, or one that left the list: the range is the clicked note alone.
        if (from < 0)
            from = at;
        // The clicked note decides which side of the trash the range takes; notes on the other
        // side are passed over.
        const bool trashed = inTrash(m_app.index().notes(), id);
        for (qsizetype i = std::min(from, at); i <= std::max(from, at); ++i) {
            if (inTrash(m_app.index().notes(), visible.at(i)) == trashed)
                picks.insert(visible.at(i));
        }
    }
    m_transitions.run(Transition::pick, [&] { assignPicked(picks); });
    // Moved last, since a range without an anchor starts from the note selected before this click.
    setSelectedID(id);
}

void NoteSelection::pickAll()
{
    m_transitions.run(Transition::pickMode, [this] {
        setPickMode(true);
        assignPicked(QSet<QString>(m_list.visibleIDs().cbegin(), m_list.visibleIDs().cend()));
    });
}

void NoteSelection::setPicked(const QSet<QString>& ids)
{
    const QSet<QString> visible(m_list.visibleIDs().cbegin(), m_list.visibleIDs().cend());
    QSet<QString> picks;
    for (const QString& id : ids) {
        if (visible.contains(id))
            picks.insert(id);
    }
    // A band over nothing, with nothing picked, ends here and does not turn pick mode on.
    if (picks == m_picked)
        return;
    setPickMode(true);
    // Must come before the anchor is chosen: pickedInOrder() reads the set stored here.
    assignPicked(picks);
    if (!m_pickAnchor || !picks.contains(*m_pickAnchor)) {
        // The first in list order, so the anchor does not depend on hashing.
        const QStringList ordered = pickedInOrder();
        setPickAnchor(ordered.isEmpty() ? std::nullopt : std::optional(ordered.first()));
    }
}

void NoteSelection::beginPicking()
{
    m_transitions.run(Transition::pickMode, [this] { setPickMode(true); });
}

void NoteSelection::clearPicked()
{
    // pick() fills the set without turning the mode on, so either one alone is reason to go on.
    if (!m_pickMode && m_picked.isEmpty())
        return;
    m_transitions.run(Transition::pickMode, [this] {
        assignPicked({});
        setPickAnchor(std::nullopt);
        setPickMode(false);
    });
}

// The anchor stays as well, so a later range can still start from it.
void NoteSelection::unpick()
{
    assignPicked({});
}

void NoteSelection::dropAnchor()
{
    setPickAnchor(std::nullopt);
}

// The anchor may now name a note that is gone; pick() copes with that.
void NoteSelection::keepVisible()
{
    if (m_picked.isEmpty())
        return;
    // Every note may be picked and listed: a list searched per pick would take minutes.
    const QSet<QString> visible(m_list.visibleIDs().cbegin(), m_list.visibleIDs().cend());
    m_picked.removeIf([&](const QString& id) { return !visible.contains(id); });
    Q_EMIT pickedChanged();
}

void NoteSelection::reset()
{
    assignPicked({});
    setPickMode(false);
}

void NoteSelection::assignPicked(const QSet<QString>& ids)
{
    assign(this, m_picked, ids, &NoteSelection::pickedChanged);
}

void NoteSelection::setPickMode(bool on)
{
    assign(this, m_pickMode, on, &NoteSelection::pickModeChanged);
}

void NoteSelection::setPickAnchor(const std::optional<QString>& id)
{
    assign(this, m_pickAnchor, id, &NoteSelection::pickAnchorChanged);
}

void NoteSelection::setShown(bool shown)
{
    assign(this, m_shown, shown, &NoteSelection::shownChanged);
}

} // namespace velto
