#pragma once

#include "app/Model/WindowTypes.h"
#include "app/Views/Gallery/GalleryLayout.h"

#include <QString>

namespace velto {

// Which of the gallery's pieces show, decided from the window's state alone.
namespace GalleryRules {

struct Facts {
    SidebarItem::Kind scope = SidebarItem::Kind::all;
    bool hasSections = false;
    bool searching = false;
    int allCount = 0;
    bool hasFolders = false;
    bool reachable = true;
    bool picking = false;
    bool noteOpen = false;
    // The chip strip would carry the Live chip.
    bool liveChip = false;
};

struct Pieces {
    bool offlinePill = false;
    bool sortMenu = false;
    bool selectButton = false;
    bool searchField = false;
    bool chips = false;
    GalleryLayout::Tail tail = GalleryLayout::Tail::none;
    bool searchEmpty = false;
    bool newNoteButton = false;
    bool selectionBar = false;
    bool operator==(const Pieces&) const = default;
};

Pieces pieces(const Facts& facts);

// The new-note tile's headline in a scope: All Notes or a folder.
QString tileHeadline(SidebarItem::Kind scope);
// "3 results": the notes of every section, Recently Deleted not counted.
QString subtitle(int count);
QString selectTitle(bool picking);
QString selectTip(bool picking);
QString noResults(const QString& searchText);

} // namespace GalleryRules

} // namespace velto
