#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "app/Model/Format.h"
#include "app/Model/Preferences.h"

#include <QSettings>
#include <QTimeZone>

#include <algorithm>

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

} // namespace

const NoteMeta* AppModel::findNote(const QString& id) const
{
    if (const auto found = notes().constFind(id); found != notes().constEnd())
        return &*found;
    if (const auto found = m_core.guestNotes().constFind(id); found != m_core.guestNotes().constEnd())
        return &*found;
    return nullptr;
}

AppModel::Bucket AppModel::bucket(const QDateTime& date, const QDateTime& now)
{
    const QDate today = now.date();
    const QDate day = date.toTimeZone(now.timeZone()).date();
    if (day == today)
        return {u"today"_s, tr("Today")};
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

bool AppModel::byHand(const NoteMeta& a, const NoteMeta& b)
{
    if (a.order.has_value() != b.order.has_value())
        return !a.order.has_value();
    if (!a.order || *a.order == *b.order)
        return newestFirst(a, b);
    return *a.order < *b.order;
}

bool AppModel::inScope(const NoteMeta& note) const
{
    switch (m_sidebar.kind()) {
    case SidebarItem::Kind::live:
        return false;
    case SidebarItem::Kind::all:
        return !note.deleted;
    case SidebarItem::Kind::folder:
        break;
    }
    return !note.deleted && note.folder == m_sidebar.folderID();
}

QList<NoteMeta> AppModel::scopeNotes() const
{
    QList<NoteMeta> list;
    for (const NoteMeta& note : notes()) {
        if (inScope(note))
            list.append(note);
    }
    return list;
}

void AppModel::rebuildLocal()
{
    QList<NoteSection> sections;
    if (m_sidebar.kind() == SidebarItem::Kind::live) {
        QList<NoteMeta> guests = m_core.guestNotes().values();
        std::sort(guests.begin(), guests.end(), [](const NoteMeta& a, const NoteMeta& b) {
            const QString left = a.title.toLower();
            const QString right = b.title.toLower();
            return left != right ? left < right : a.id < b.id;
        });
        if (!guests.isEmpty())
            sections.append({u"live"_s, QString(), guests});
    } else if (m_search.order()) {
        QList<NoteMeta> results;
        for (const QString& id : *m_search.order()) {
            if (const auto found = notes().constFind(id); found != notes().constEnd() && inScope(*found))
                results.append(*found);
        }
        if (!results.isEmpty())
            sections.append({u"results"_s, QString(), results});
    } else if (showsHandOrder()) {
        QList<NoteMeta> list = scopeNotes();
        const auto others
            = std::stable_partition(list.begin(), list.end(), [](const NoteMeta& n) { return n.pinned; });
        std::sort(list.begin(), others, &AppModel::byHand);
        std::sort(others, list.end(), &AppModel::byHand);
        if (!list.isEmpty())
            sections.append({u"custom"_s, QString(), list});
    } else {
        QList<NoteMeta> list = scopeNotes();
        std::sort(list.begin(), list.end(), newestFirst);
        NoteSection pinned {u"pinned"_s, tr("Pinned"), {}};
        QList<NoteSection> dated;
        const QDateTime now = m_core.now().toLocalTime();
        // Newest first, one local day's notes follow each other: the day and its
        // section are worked out once per day, not once per note.
        qint64 dayStart = 0;
        qint64 dayEnd = 0;
        Bucket where;
        for (const NoteMeta& note : list) {
            if (note.pinned) {
                pinned.notes.append(note);
                continue;
            }
            const qint64 at = note.modified.toMSecsSinceEpoch();
            if (at < dayStart || at >= dayEnd) {
                where = bucket(note.modified, now);
                const QDate day = note.modified.toTimeZone(now.timeZone()).date();
                dayStart = day.startOfDay(now.timeZone()).toMSecsSinceEpoch();
                dayEnd = day.addDays(1).startOfDay(now.timeZone()).toMSecsSinceEpoch();
            }
            const auto section = std::find_if(
                dated.begin(), dated.end(), [&](const NoteSection& s) { return s.id == where.id; });
            if (section != dated.end())
                section->notes.append(note);
            else
                dated.append({where.id, where.title, {note}});
        }
        if (!pinned.notes.isEmpty())
            sections.append(pinned);
        sections.append(dated);
    }

    QList<NoteMeta> trash;
    if (m_sidebar.kind() == SidebarItem::Kind::all && !m_search.searching()) {
        for (const NoteMeta& note : notes()) {
            if (note.deleted)
                trash.append(note);
        }
        std::sort(trash.begin(), trash.end(), [](const NoteMeta& a, const NoteMeta& b) {
            return *a.deleted != *b.deleted ? *a.deleted > *b.deleted : a.id < b.id;
        });
    }

    assign(m_sections, sections, &AppModel::sectionsChanged);
    assign(m_trashNotes, trash, &AppModel::trashNotesChanged);
    QStringList visible;
    for (const NoteSection& section : std::as_const(m_sections)) {
        for (const NoteMeta& note : section.notes)
            visible.append(note.id);
    }
    for (const NoteMeta& note : std::as_const(m_trashNotes))
        visible.append(note.id);
    assign(m_visibleIDs, visible, &AppModel::visibleIDsChanged);

    if (!m_picked.isEmpty()) {
        m_picked.removeIf([&](const QString& id) { return !m_visibleIDs.contains(id); });
        Q_EMIT pickedChanged();
    }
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

QString AppModel::sortKey() const
{
    switch (m_sidebar.kind()) {
    case SidebarItem::Kind::all:
        return u"sort.all"_s;
    case SidebarItem::Kind::live:
        return u"sort.live"_s;
    case SidebarItem::Kind::folder:
        break;
    }
    return u"sort."_s + *m_sidebar.folderID();
}

SortMode AppModel::sortMode() const
{
    return sortModeFromString(m_core.preferences().settings().value(sortKey()).toString());
}

void AppModel::setSortMode(SortMode mode)
{
    m_core.preferences().settings().setValue(sortKey(), toString(mode));
    m_core.bumpSortVersion();
    animatedRebuild();
}

bool AppModel::showsHandOrder() const
{
    if (m_search.searching() || m_sidebar.kind() == SidebarItem::Kind::live)
        return false;
    return m_handSortDraft || sortMode() == SortMode::custom;
}

int AppModel::allCount() const
{
    return m_core.keptCount();
}

std::optional<QString> AppModel::folderName(const std::optional<QString>& id) const
{
    if (!id)
        return std::nullopt;
    for (const Folder& folder : m_core.folders()) {
        if (folder.id == *id)
            return folder.name;
    }
    return std::nullopt;
}

} // namespace velto
