/*
 * Decides what one window's note list shows and in which order. The sidebar scope, the search and
 * the sort mode together choose one of four layouts in rebuild: live guests, search results, hand
 * order or date sections. The trash is worked out beside them, and the ids of both are then joined
 * into one flat display order. Changing the scope, the sort mode or the drag draft does not
 * rebuild by itself, so the lists stay as they were until rebuild is called.
 */
#include "app/Model/NoteList.h"

#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Model/NoteSearch.h"
#include "app/Model/Preferences.h"

#include <QSettings>
#include <QTimeZone>

#include <algorithm>
#include <vector>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

bool newestFirst(const NoteMeta& a, const NoteMeta& b)
{
    // Equal dates fall back on the id, so a list never shuffles between rebuilds.
    return a.modified != b.modified ? a.modified > b.modified : a.id < b.id;
}

QString monthTitle(const QString& id, const QDate& date, bool sameYear)
{
    // Past months are titled once per process; the year flag is part of the
    // key so that titles stay right across New Year.
    static QHash<QString, QString> titles;
    // A month of an earlier year gets a key such as "2023-3|false" and a title with its year; in
    // the current year the title is the month name alone.
    const QString key = id + (sameYear ? u"|true"_s : u"|false"_s);
    if (const auto found = titles.constFind(key); found != titles.constEnd())
        return *found;
    const QLocale locale = Format::locale();
    QString title = locale.standaloneMonthName(date.month(), QLocale::LongFormat);
    if (!sameYear)
        title += u' ' + locale.toString(date, u"yyyy"_s);
    titles.insert(key, title);
    return title;
}

// Stores the value before emitting, so a directly connected slot already reads the new one. An
// equal value leaves the field alone and emits nothing.
template <typename T> bool assign(NoteList* list, T& field, const T& value, void (NoteList::*changed)())
{
    if (field == value)
        return false;
    field = value;
    Q_EMIT(list->*changed)();
    return true;
}

} // namespace

NoteList::NoteList(Application& app, const NoteSearch& search, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_search(search)
{
}

bool NoteList::setSidebar(const SidebarItem& item)
{
    if (!assign(this, m_sidebar, item, &NoteList::sidebarChanged))
        return false;
    Preferences& prefs = m_app.preferences();
    // Only a folder scope is remembered; for a scope without a folder id the stored key is
    // removed.
    if (const auto folder = m_sidebar.folderID())
        prefs.store(sidebarKey, QString(sidebarFolderPrefix) + *folder);
    else
        prefs.forget(sidebarKey);
    return true;
}

NoteList::Bucket NoteList::bucket(const QDateTime& date, const QDateTime& now)
{
    const QDate today = now.date();
    const QDate day = date.toTimeZone(now.timeZone()).date();
    if (day == today)
        return {u"today"_s, tr("Today")};
    // Whole calendar days count here, not spans of 24 hours. With 31 March as today, 30 March is
    // yesterday, 25 March (6 days) falls under the previous 7 days, 24 March (7) and 2 March (29)
    // under the previous 30, and 1 March (30) gets its month's section.
    const qint64 days = day.daysTo(today);
    if (days == 1)
        return {u"yesterday"_s, tr("Yesterday")};
    // Dates after today (a clock set back) land here too.
    if (!day.isValid() || days < 7)
        return {u"7d"_s, tr("Previous 7 days")};
    if (days > 29) {
        const QString id = QString::number(day.year()) + u'-' + QString::number(day.month());
        return {id, monthTitle(id, day, day.year() == today.year())};
    }
    return {u"30d"_s, tr("Previous 30 days")};
}

bool NoteList::byHand(const NoteMeta& a, const NoteMeta& b)
{
    // Exactly one of the two has a place: the one without it comes first. Past this test both have
    // one or neither has.
    if (a.order.has_value() != b.order.has_value())
        return !a.order.has_value();
    if (!a.order || *a.order == *b.order)
        return newestFirst(a, b);
    return *a.order < *b.order;
}

bool NoteList::inScope(const NoteMeta& note) const
{
    switch (m_sidebar.kind()) {
    case SidebarItem::Kind::live:
        // Live notes come from the guest notes, not from the library, so no library note belongs
        // to this scope.
        return false;
    case SidebarItem::Kind::all:
        return !note.deleted;
    case SidebarItem::Kind::folder:
        break;
    }
    // Both sides are optionals: a note without a folder does not match a folder's id.
    return !note.deleted && note.folder == m_sidebar.folderID();
}

QList<NoteMeta> NoteList::scopeNotes() const
{
    const QHash<QString, NoteMeta>& notes = m_app.index().notes();
    QList<NoteMeta> list;
    list.reserve(notes.size());
    for (const NoteMeta& note : notes) {
        if (inScope(note))
            list.append(note);
    }
    return list;
}

QList<NoteSection> NoteList::sectionsByDate() const
{
    // Sorted as pointers into the index: each note is copied once, into its
    // section, which a library of thousands of notes feels at start-up.
    const QHash<QString, NoteMeta>& notes = m_app.index().notes();
    std::vector<const NoteMeta*> list;
    list.reserve(notes.size());
    for (const NoteMeta& note : notes) {
        if (inScope(note))
            list.push_back(&note);
    }
    std::sort(
        list.begin(), list.end(), [](const NoteMeta* a, const NoteMeta* b) { return newestFirst(*a, *b); });
    // Each note's section is found first and the lists sized once, so the
    // metas are copied straight into place rather than into lists that keep
    // regrowing.
    NoteSection pinned {u"pinned"_s, tr("Pinned"), {}};
    QList<NoteSection> dated;
    // Holds for each sorted note the index of its section in `dated`; -1 stands for pinned.
    // `sizes` runs parallel to `dated`.
    std::vector<qsizetype> home(list.size(), -1);
    std::vector<qsizetype> sizes;
    qsizetype pinnedCount = 0;
    // The zone is looked up once: every local-time conversion would ask the
    // system again, which reads its zone files each time.
    const QDateTime now = m_app.now().toTimeZone(QTimeZone::systemTimeZone());
    // Newest first, one local day's notes follow each other: the day and its
    // section are worked out once per day, not once per note.
    qint64 dayStart = 0;
    qint64 dayEnd = 0;
    qsizetype section = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        const NoteMeta* note = list[i];
        if (note->pinned) {
            ++pinnedCount;
            continue;
        }
        const qint64 at = note->modified.toMSecsSinceEpoch();
        // The first unpinned note always enters, as no section is set yet; later ones enter only
        // when they leave the cached day.
        if (section < 0 || at < dayStart || at >= dayEnd) {
            const Bucket where = bucket(note->modified, now);
            const QDate day = note->modified.toTimeZone(now.timeZone()).date();
            dayStart = day.startOfDay(now.timeZone()).toMSecsSinceEpoch();
            // Taken as the start of the next day rather than 24 hours on, since a day on which the
            // clocks change is shorter or longer.
            dayEnd = day.addDays(1).startOfDay(now.timeZone()).toMSecsSinceEpoch();
            // Several days share a section, so all of them are searched and not just the last: a
            // date after today opens "7d" ahead of "today", and notes two to six days old come
            // back to it later.
            const auto found = std::find_if(
                dated.cbegin(), dated.cend(), [&](const NoteSection& s) { return s.id == where.id; });
            // When nothing was found this equals the list's size, which is the index the section
            // appended next will get. It must be taken before the append, which can invalidate
            // `found`.
            section = found - dated.cbegin();
            if (found == dated.cend()) {
                dated.append({where.id, where.title, {}});
                sizes.push_back(0);
            }
        }
        home[i] = section;
        ++sizes[size_t(section)];
    }
    pinned.notes.reserve(pinnedCount);
    for (size_t s = 0; s < sizes.size(); ++s)
        dated[qsizetype(s)].notes.reserve(sizes[s]);
    // Goes through the notes in sorted order again, so each section, pinned included, stays newest
    // first.
    for (size_t i = 0; i < list.size(); ++i)
        (home[i] < 0 ? pinned : dated[home[i]]).notes.append(*list[i]);
    QList<NoteSection> sections;
    if (!pinned.notes.isEmpty())
        sections.append(std::move(pinned));
    sections.append(std::move(dated));
    return sections;
}

QList<NoteMeta> NoteList::trashed() const
{
    QList<NoteMeta> trash;
    // Deleted notes are listed only under all notes and never during a search.
    if (m_sidebar.kind() != SidebarItem::Kind::all || m_search.searching())
        return trash;
    for (const NoteMeta& note : m_app.index().notes()) {
        if (note.deleted)
            trash.append(note);
    }
    std::sort(trash.begin(), trash.end(), [](const NoteMeta& a, const NoteMeta& b) {
        // Latest deletion first. Reading the dates is valid because only notes that have one were
        // collected.
        return *a.deleted != *b.deleted ? *a.deleted > *b.deleted : a.id < b.id;
    });
    return trash;
}

void NoteList::rebuild()
{
    const QHash<QString, NoteMeta>& notes = m_app.index().notes();
    QList<NoteSection> sections;
    if (m_sidebar.kind() == SidebarItem::Kind::live) {
        QList<NoteMeta> guests = m_app.index().guestNotes().values();
        std::sort(guests.begin(), guests.end(), [](const NoteMeta& a, const NoteMeta& b) {
            const QString left = a.title.toLower();
            const QString right = b.title.toLower();
            return left != right ? left < right : a.id < b.id;
        });
        if (!guests.isEmpty())
            sections.append({u"live"_s, QString(), guests});
    } else if (m_search.order()) {
        QList<NoteMeta> results;
        // The search's own order is kept; ids that are no longer in the index or lie outside the
        // scope are skipped.
        for (const QString& id : *m_search.order()) {
            if (const auto found = notes.constFind(id); found != notes.constEnd() && inScope(*found))
                results.append(*found);
        }
        if (!results.isEmpty())
            sections.append({u"results"_s, QString(), results});
    } else if (showsHandOrder()) {
        QList<NoteMeta> list = scopeNotes();
        // Pinned notes move to the front and the two parts are sorted apart, so a pinned note
        // stays on top whatever its hand order.
        const auto others
            = std::stable_partition(list.begin(), list.end(), [](const NoteMeta& n) { return n.pinned; });
        std::sort(list.begin(), others, &NoteList::byHand);
        std::sort(others, list.end(), &NoteList::byHand);
        if (!list.isEmpty())
            sections.append({u"custom"_s, QString(), list});
    } else {
        sections = sectionsByDate();
    }

    // Each assign signals at once, so a slot run by sectionsChanged still finds the former trash
    // and visible ids. The ids are built last because they are read from the two lists just
    // stored.
    assign(this, m_sections, sections, &NoteList::sectionsChanged);
    assign(this, m_trashNotes, trashed(), &NoteList::trashNotesChanged);
    QStringList visible;
    qsizetype shown = m_trashNotes.size();
    for (const NoteSection& section : std::as_const(m_sections))
        shown += section.notes.size();
    visible.reserve(shown);
    for (const NoteSection& section : std::as_const(m_sections)) {
        for (const NoteMeta& note : section.notes)
            visible.append(note.id);
    }
    for (const NoteMeta& note : std::as_const(m_trashNotes))
        visible.append(note.id);
    assign(this, m_visibleIDs, visible, &NoteList::visibleIDsChanged);
}

QString NoteList::sortKey() const
{
    switch (m_sidebar.kind()) {
    case SidebarItem::Kind::all:
        return u"sort.all"_s;
    case SidebarItem::Kind::live:
        return u"sort.live"_s;
    case SidebarItem::Kind::folder:
        break;
    }
    // Each folder keeps its own mode: a folder with id "a1" uses "sort.a1". The id must be present
    // for this kind, as it is read without a check.
    return u"sort."_s + *m_sidebar.folderID();
}

SortMode NoteList::sortMode() const
{
    return sortModeFromString(m_app.preferences().settings().value(sortKey()).toString());
}

void NoteList::setSortMode(SortMode mode)
{
    m_app.preferences().store(sortKey(), toString(mode));
    m_app.index().bumpSortVersion();
}

bool NoteList::showsHandOrder() const
{
    // A search overrides the hand order. While it is on but has no result order yet, rebuild
    // therefore falls through to the date sections.
    if (m_search.searching() || m_sidebar.kind() == SidebarItem::Kind::live)
        return false;
    return m_handSortDraft || sortMode() == SortMode::custom;
}

int NoteList::allCount() const
{
    return m_app.index().keptCount();
}

std::optional<QString> NoteList::folderName(const std::optional<QString>& id) const
{
    // Also tells whether a folder still exists: no id and an id missing from the index both give
    // no name.
    if (!id)
        return std::nullopt;
    for (const Folder& folder : m_app.index().folders()) {
        if (folder.id == *id)
            return folder.name;
    }
    return std::nullopt;
}

QString NoteList::title() const
{
    switch (m_sidebar.kind()) {
    case SidebarItem::Kind::all:
        return tr("All Notes");
    case SidebarItem::Kind::live:
        return tr("Live");
    case SidebarItem::Kind::folder:
        break;
    }
    return folderName(m_sidebar.folderID()).value_or(tr("Folder"));
}

} // namespace velto
