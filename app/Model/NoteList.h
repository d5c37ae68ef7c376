#pragma once

#include "app/Model/WindowTypes.h"
#include "core/Store.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

class Application;
class NoteSearch;

// The note list of one window: its scope (the sidebar), the sections and
// Recently Deleted in display order, and the sort of each scope. Main thread
// only; rebuild() notifies only what really changed.
class NoteList final : public QObject {
    Q_OBJECT

public:
    NoteList(Application& app, const NoteSearch& search, QObject* parent = nullptr);

    const SidebarItem& sidebar() const { return m_sidebar; }
    // Stores the scope for the next launch; true when it changed.
    bool setSidebar(const SidebarItem& item);
    const QList<NoteSection>& sections() const { return m_sections; }
    const QList<NoteMeta>& trashNotes() const { return m_trashNotes; }
    // Every listed note in display order: the sections, then Recently Deleted.
    const QStringList& visibleIDs() const { return m_visibleIDs; }
    // Lists the scope's notes again, or the search's results.
    void rebuild();

    bool inScope(const NoteMeta& note) const;
    SortMode sortMode() const;
    // Stores the mode of the current scope; windows rebuild on their own.
    void setSortMode(SortMode mode);
    // The settings key of the current scope's sort mode.
    QString sortKey() const;
    bool showsHandOrder() const;
    // While a drag reorders a list sorted by date, it shows the hand order.
    void setHandSortDraft(bool on) { m_handSortDraft = on; }
    // Library notes not in Recently Deleted.
    int allCount() const;
    std::optional<QString> folderName(const std::optional<QString>& id) const;
    QString title() const;

    // The date section of a modification date, in now's time zone.
    struct Bucket {
        QString id;
        QString title;
        bool operator==(const Bucket&) const = default;
    };
    static Bucket bucket(const QDateTime& date, const QDateTime& now);
    // Notes never placed by hand lead, newest first; then ascending order.
    static bool byHand(const NoteMeta& a, const NoteMeta& b);

    static constexpr QLatin1StringView sidebarKey {"sidebar"};
    // What the stored sidebar value starts with when it names a folder.
    static constexpr QLatin1StringView sidebarFolderPrefix {"folder:"};

    // MARK: For tests

    bool handSortDraft() const { return m_handSortDraft; }

Q_SIGNALS:
    void sectionsChanged();
    void visibleIDsChanged();
    void trashNotesChanged();
    void sidebarChanged();

private:
    QList<NoteMeta> scopeNotes() const;
    QList<NoteSection> sectionsByDate() const;
    QList<NoteMeta> trashed() const;

    Application& m_app;
    const NoteSearch& m_search;
    SidebarItem m_sidebar = SidebarItem::all();
    QList<NoteSection> m_sections;
    QList<NoteMeta> m_trashNotes;
    QStringList m_visibleIDs;
    bool m_handSortDraft = false;
};

} // namespace velto
