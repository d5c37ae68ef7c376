#pragma once

#include "app/Kit/VeltoMenu.h"
#include "core/Store.h"

#include <QStringList>

#include <vector>

namespace velto {

class WindowModel;

// The context menus of the gallery's cards and what they ask before acting.
namespace GalleryMenus {

// The menu of a card: the picked notes' when it is one of several picked,
// else its own, or the Recently Deleted one.
std::vector<MenuEntry> entries(WindowModel& model, const NoteMeta& note);
std::vector<MenuEntry> pickedEntries(WindowModel& model);
// Brings forward the window that shows the note, else opens one for it.
void openInOwnWindow(WindowModel& model, const QString& id);
void confirmPermanentDelete(WindowModel& model, const QStringList& ids);
void confirmEmptyTrash(WindowModel& model);

} // namespace GalleryMenus

} // namespace velto
