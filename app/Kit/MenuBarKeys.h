#pragma once

class QMenuBar;

namespace velto {

// Left and Right in an open menu of a menu bar go to the menu beside it
// (round the bar, mirrored right to left), and open it as F10 opens the
// first one: with no row lit, so the bar's title is where the keys stand
// and readers hear the menu by its name, not its first row. Right on a row
// with a submenu still opens the submenu.
namespace MenuBarKeys {

// Watches the menus bar holds now.
void install(QMenuBar* bar);

} // namespace MenuBarKeys

} // namespace velto
