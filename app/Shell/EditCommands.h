#pragma once

#include "app/Model/Commands.h"

class QWidget;

namespace velto {

// The Edit menu's text commands (Undo, Redo, Cut, Copy, Paste, Paste and
// Match Style, Select All) on the text that has the keyboard: the note's
// text or a single- or multi-line field. Each calls the widget's own
// function; none is sent to it as keys, which the menu bar holding the
// keyboard would take back as its own shortcut.
namespace EditCommands {

bool isTextCommand(Command command);
// Runs the command on `focus` when it is a text widget; false, with nothing
// done, otherwise (a button, a card, the menu bar, none).
bool run(Command command, QWidget* focus);

} // namespace EditCommands

} // namespace velto
