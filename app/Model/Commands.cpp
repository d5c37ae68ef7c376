/*
 * Holds one fixed table with the title and shortcut of each command and answers lookups in it. A
 * command's enumeration value is its row number, so entry() goes straight to the row, and keys(),
 * title() and englishTitle() each return one part of it. allCases() walks the same table for its
 * list. Whichever of these is called first builds the table, so that call has to wait until the
 * application object exists.
 */
#include "app/Model/Commands.h"

#include <QCoreApplication>

#include <vector>

namespace velto {

namespace {

// One row of the table. The title points at a string literal, so a row owns no text; it is null
// for a command without a menu item, and callers have to test for that.
struct Entry {
    // Repeats what the row's position already says, so that entry() can tell when the table and
    // the enumeration have drifted apart.
    Command command;
    // Translated in the menu bar's context, where its translations are kept.
    const char* title;
    QKeySequence keys;
};

// Builds a sequence of a single chord: ctrlShift with Qt::Key_N becomes Ctrl+Shift+N. Unlike the
// standard keys in the table, the result does not depend on the desktop.
QKeySequence keys(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return QKeySequence(QKeyCombination(modifiers, key));
}

const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers alt = Qt::AltModifier;
const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// In the order of the enumeration. Built at first use: the standard keys
// (Undo, Copy, ...) are the desktop theme's, known once the application runs.
// No chord is one a desktop keeps for itself (Ctrl+Alt with the arrows or
// T, L, D, F, Super with anything): the application would never see it.
const std::vector<Entry>& entries()
{
    using C = Command;
    // A new command needs its row at the same place here as in the enumeration: a row left out
    // shifts the ones after it, and those commands would get a neighbour's title and keys.
    // QT_TRANSLATE_NOOP only marks the text for the translation tools and leaves it in English;
    // title() translates it later. Empty braces leave a command without keys.
    static const std::vector<Entry> table = {
        {C::newWindow, QT_TRANSLATE_NOOP("velto::VeltoCommands", "New Window"), keys(ctrlAlt, Qt::Key_N)},
        {C::newNote, QT_TRANSLATE_NOOP("velto::VeltoCommands", "New Note"), keys(ctrl, Qt::Key_N)},
        {C::newFolder, QT_TRANSLATE_NOOP("velto::VeltoCommands", "New Folder"), keys(ctrlShift, Qt::Key_N)},
        {C::openInNewWindow, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Open in New Window"),
            keys(ctrlAlt, Qt::Key_Return)},
        {C::joinSharedNote, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Join Shared Note…"),
            keys(ctrlShift, Qt::Key_J)},
        {C::importFiles, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Import…"), keys(ctrlShift, Qt::Key_I)},
        {C::exportNote, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Export…"), keys(ctrlShift, Qt::Key_E)},
        {C::exportAll, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Export All…"), {}},
        {C::quickNote, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Quick Note…"), keys(ctrlAlt, Qt::Key_Q)},
        // Written out rather than taken from the desktop theme, which may give
        // Ctrl+F4 (a workspace key on KDE and Xfce) or nothing at all.
        {C::closeWindow, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Close Window"), keys(ctrl, Qt::Key_W)},
        {C::quit, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Quit"), keys(ctrl, Qt::Key_Q)},

        {C::undo, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Undo"), QKeySequence::Undo},
        {C::redo, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Redo"), QKeySequence::Redo},
        {C::cut, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Cut"), QKeySequence::Cut},
        {C::copy, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Copy"), QKeySequence::Copy},
        {C::paste, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Paste"), QKeySequence::Paste},
        {C::pasteAndMatchStyle, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Paste and Match Style"),
            keys(ctrlShift, Qt::Key_V)},
        {C::selectAll, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Select All"), QKeySequence::SelectAll},
        {C::findInNote, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Find in Note"), keys(ctrl, Qt::Key_F)},
        // Ctrl+Alt+F opens the file manager on Xfce.
        {C::searchAllNotes, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Search All Notes"),
            keys(ctrlShift, Qt::Key_F)},
        {C::settings, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Settings…"), keys(ctrl, Qt::Key_Comma)},

        {C::biggerText, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Bigger Text"), keys(ctrl, Qt::Key_Equal)},
        {C::smallerText, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Smaller Text"),
            keys(ctrl, Qt::Key_Minus)},
        {C::actualSize, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Actual Size"), keys(ctrl, Qt::Key_0)},

        {C::pinNote, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Pin Note"), keys(ctrlShift, Qt::Key_P)},
        {C::shareLive, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Share Live…"), {}},
        {C::duplicate, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Duplicate"), {}},
        // Back, as in browsers and file managers; window managers take Ctrl+Alt with the arrows.
        {C::allNotes, QT_TRANSLATE_NOOP("velto::VeltoCommands", "All Notes"), keys(alt, Qt::Key_Left)},
        // The desktop's key for moving an item to the trash; text fields keep every chord.
        {C::deleteNote, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Delete Note"),
            QKeySequence(Qt::Key_Delete)},

        // Ctrl+Alt+T opens a terminal on most desktops.
        {C::showFormatting, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Show Formatting"),
            keys(ctrlShift, Qt::Key_T)},
        {C::bold, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Bold"), keys(ctrl, Qt::Key_B)},
        {C::italic, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Italic"), keys(ctrl, Qt::Key_I)},
        {C::underline, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Underline"), keys(ctrl, Qt::Key_U)},
        {C::strikethrough, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Strikethrough"),
            keys(ctrlShift, Qt::Key_X)},
        {C::link, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Link…"), keys(ctrl, Qt::Key_K)},
        {C::title, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Title"), keys(ctrlAlt, Qt::Key_1)},
        {C::heading, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Heading"), keys(ctrlAlt, Qt::Key_2)},
        {C::subheading, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Subheading"), keys(ctrlAlt, Qt::Key_3)},
        {C::heading4, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Heading 4"), keys(ctrlAlt, Qt::Key_4)},
        {C::heading5, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Heading 5"), keys(ctrlAlt, Qt::Key_5)},
        {C::heading6, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Heading 6"), keys(ctrlAlt, Qt::Key_6)},
        {C::body, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Body"), keys(ctrlAlt, Qt::Key_0)},
        {C::monospaced, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Monospaced"), keys(ctrlShift, Qt::Key_M)},
        {C::quote, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Quote"), keys(ctrl, Qt::Key_Apostrophe)},
        {C::insertAttachment, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Insert Image or File…"),
            keys(ctrlAlt, Qt::Key_I)},
        {C::insertDivider, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Insert Divider"), {}},
        {C::bulletedList, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Bulleted List"),
            keys(ctrlShift, Qt::Key_8)},
        {C::numberedList, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Numbered List"),
            keys(ctrlShift, Qt::Key_7)},
        {C::checklist, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Checklist"), keys(ctrlShift, Qt::Key_L)},
        // Ctrl+Return adds an item; Space types.
        {C::toggleCheck, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Check or Uncheck"),
            keys(ctrlShift, Qt::Key_Return)},
        {C::indent, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Indent"), keys(ctrl, Qt::Key_BracketRight)},
        {C::outdent, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Outdent"), keys(ctrl, Qt::Key_BracketLeft)},

        {C::about, QT_TRANSLATE_NOOP("velto::VeltoCommands", "About Velto"), {}},
        {C::checkForUpdates, QT_TRANSLATE_NOOP("velto::VeltoCommands", "Check for Updates…"), {}},

        {C::openSelected, nullptr, QKeySequence(Qt::Key_Return)},
        {C::leaveNote, nullptr, QKeySequence(Qt::Key_Escape)},
        {C::saveQuickNote, nullptr, keys(ctrl, Qt::Key_Return)},
    };
    return table;
}

// Finds a command's row by position: newFolder is the third enumerator, value 2, and the row at
// index 2 is its own. The reference stays good while the program runs, as the table is static and
// never grows.
const Entry& entry(Command command)
{
    // at() checks the range, so a command past the last row throws std::out_of_range instead of
    // reading beyond the table.
    const Entry& found = entries().at(std::size_t(command));
    // Catches a row out of order in debug builds; with assertions compiled out, the wrong row
    // would be returned unnoticed.
    Q_ASSERT(found.command == command);
    return found;
}

} // namespace

std::span<const Command> Commands::allCases()
{
    // Copied out of the table once, at the first call, because a span needs the commands side by
    // side and the rows hold more than that. Being static, the list stays in place behind the
    // spans handed out.
    static const auto all = [] {
        std::vector<Command> commands;
        for (const Entry& e : entries())
            commands.push_back(e.command);
        return commands;
    }();
    return all;
}

QKeySequence Commands::keys(Command command)
{
    return entry(command).keys;
}

// Translates on each call rather than once in the table, so a translator installed later takes
// effect at the next call.
QString Commands::title(Command command)
{
    const char* title = entry(command).title;
    // The context must match the one in the table's QT_TRANSLATE_NOOP, or no translation is found
    // and the English text comes back.
    return title ? QCoreApplication::translate("velto::VeltoCommands", title) : QString();
}

QString Commands::englishTitle(Command command)
{
    const char* title = entry(command).title;
    // Decoded as UTF-8 because titles such as "Import…" hold an ellipsis, which Latin-1 lacks.
    return title ? QString::fromUtf8(title) : QString();
}

} // namespace velto
