#include "app/Views/Gallery/GalleryRules.h"

#include "app/Views/Gallery/GalleryText.h"

#include <QCoreApplication>

namespace velto::GalleryRules {

Pieces pieces(const Facts& f)
{
    using Kind = SidebarItem::Kind;
    const bool live = f.scope == Kind::live;
    Pieces p;
    p.offlinePill = live && !f.reachable;
    // Shown with the Select button, so that starting a search takes nothing away from the header.
    p.sortMenu = !live && (f.hasSections || f.searching);
    p.selectButton = !live && (f.hasSections || f.searching);
    p.searchField = f.allCount >= 1 || live || f.searching;
    // Joined notes are reached only through the Live chip, even with no notes of one's own.
    p.chips = f.allCount >= 1 || f.hasFolders || live || f.liveChip;
    if (!f.hasSections && !f.searching)
        p.tail = live ? (f.reachable ? GalleryLayout::Tail::liveEmpty : GalleryLayout::Tail::none)
                      : GalleryLayout::Tail::newTile;
    p.searchEmpty = !f.hasSections && f.searching;
    p.newNoteButton = !f.searching && !live && f.hasSections && !f.noteOpen && !f.picking;
    p.selectionBar = f.picking;
    return p;
}

QString tileHeadline(SidebarItem::Kind scope)
{
    return scope == SidebarItem::Kind::folder ? GalleryText::tr("This folder is empty") : GalleryText::tr("Write your first note");
}

QString subtitle(int count)
{
    return GalleryText::tr("%Ln result(s)", nullptr, count);
}

QString selectTitle(bool picking)
{
    return picking ? GalleryText::tr("Done") : GalleryText::tr("Select");
}

QString selectTip(bool picking)
{
    return picking ? GalleryText::tr("Stop choosing notes") : GalleryText::tr("Choose several notes: click them, or drag over empty space");
}

QString noResults(const QString& searchText)
{
    return GalleryText::tr("Nothing matches “%1”.").arg(searchText);
}

} // namespace velto::GalleryRules
