/*
 * Turns a plain set of facts about the gallery into the decision of which pieces to show, and
 * supplies the strings that go with them. It keeps no state and touches no widget, so a caller
 * fills in the facts afresh and applies the answer itself.
 */
#include "GalleryRules.h"

#include <QCoreApplication>

namespace velto::GalleryRules {

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(Gallery)
};

} // namespace

Pieces pieces(const Facts& f)
{
    using Kind = SidebarItem::Kind;
    const bool live = f.scope == Kind::live;
    Pieces p;
    p.offlinePill = live && !f.reachable;
    p.sortMenu = !f.searching && !live && f.hasSections;
    p.selectButton = !live && (f.hasSections || f.searching);
    p.searchField = f.allCount >= 1 || live || f.searching;
    p.chips = f.allCount >= 1 || f.hasFolders || live;
    // With no sections and no search, the live scope shows its empty view while reachable and
    // nothing while unreachable, when the offline pill is up instead; other scopes get the new
    // tile.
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
    return scope == SidebarItem::Kind::folder ? Text::tr("This folder is empty") : Text::tr("Write your first note");
}

QString subtitle(int count)
{
    return Text::tr("%n result(s)", nullptr, count);
}

QString selectTitle(bool picking)
{
    return picking ? Text::tr("Done") : Text::tr("Select");
}

QString selectTip(bool picking)
{
    return picking ? Text::tr("Stop choosing notes") : Text::tr("Choose several notes: click them, or drag over empty space");
}

QString noResults(const QString& searchText)
{
    return Text::tr("Nothing matches “%1”.").arg(searchText);
}

} // namespace velto::GalleryRules
