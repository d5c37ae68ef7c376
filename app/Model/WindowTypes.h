#pragma once

#include "core/Store.h"

#include <QDebug>
#include <QList>
#include <QString>

#include <optional>

namespace velto {

// The scope of a window's note list: one folder, every note, or the notes
// joined live.
class SidebarItem {
public:
    enum class Kind { folder, all, live };

    static SidebarItem all() { return SidebarItem(Kind::all, {}); }
    static SidebarItem live() { return SidebarItem(Kind::live, {}); }
    static SidebarItem folder(QString id) { return SidebarItem(Kind::folder, std::move(id)); }

    Kind kind() const { return m_kind; }
    // The folder's id, only for a folder scope.
    std::optional<QString> folderID() const
    {
        return m_kind == Kind::folder ? std::optional<QString>(m_folder) : std::nullopt;
    }

    bool operator==(const SidebarItem&) const = default;

private:
    SidebarItem(Kind kind, QString folder)
        : m_kind(kind)
        , m_folder(std::move(folder))
    {
    }

    Kind m_kind;
    QString m_folder;
};

size_t qHash(const SidebarItem& item, size_t seed = 0);
QDebug operator<<(QDebug debug, const SidebarItem& item);

// One section of the list; an empty title shows no header.
struct NoteSection {
    QString id;
    QString title;
    QList<NoteMeta> notes;

    bool operator==(const NoteSection&) const = default;
};

QDebug operator<<(QDebug debug, const NoteSection& section);

// The order of a scope's list: newest modified first, or by hand.
enum class SortMode { recent, custom };

QString toString(SortMode mode);
// Anything but "custom" reads as recent.
SortMode sortModeFromString(const QString& text);

// The side panel beside the open note.
enum class NotePanel { format, share };

} // namespace velto
