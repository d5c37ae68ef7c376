/*
 * Hashes and prints list scopes, prints note sections, and turns the sort mode into text and back,
 * so that both modes survive the round trip.
 */
#include "app/Model/WindowTypes.h"

namespace velto {

using namespace Qt::StringLiterals;

size_t qHash(const SidebarItem& item, size_t seed)
{
    // The all and live scopes both hash an empty id, so the kind is what tells them apart.
    return qHashMulti(seed, int(item.kind()), item.folderID().value_or(QString()));
}

QDebug operator<<(QDebug debug, const SidebarItem& item)
{
    QDebugStateSaver saver(debug);
    switch (item.kind()) {
    case SidebarItem::Kind::all:
        return debug.nospace() << "SidebarItem(all)";
    case SidebarItem::Kind::live:
        return debug.nospace() << "SidebarItem(live)";
    case SidebarItem::Kind::folder:
        break;
    }
    // Only a folder scope gets here, so folderID holds a value to dereference.
    return debug.nospace() << "SidebarItem(folder " << *item.folderID() << ')';
}

QDebug operator<<(QDebug debug, const NoteSection& section)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "NoteSection(" << section.id << ", " << section.title << ',';
    for (const NoteMeta& note : section.notes)
        debug << ' ' << note.id;
    return debug << ')';
}

QString toString(SortMode mode)
{
    return mode == SortMode::custom ? u"custom"_s : u"recent"_s;
}

SortMode sortModeFromString(const QString& text)
{
    return text == u"custom" ? SortMode::custom : SortMode::recent;
}

} // namespace velto
