#pragma once

#include <QKeySequence>
#include <QString>

#include <span>

namespace velto {

// The application's commands, each with its one shortcut. The menu bar, the
// window's buttons and their tooltips, the menus of cards and of the text
// and the accessible names all read a command's keys from here, so a
// shortcut is written once and shown the same everywhere.
enum class Command {
    // File
    newWindow,
    newNote,
    newFolder,
    openInNewWindow,
    joinSharedNote,
    importFiles,
    exportNote,
    exportAll,
    quickNote,
    closeWindow,
    quit,
    // Edit
    undo,
    redo,
    cut,
    copy,
    paste,
    pasteAndMatchStyle,
    selectAll,
    findInNote,
    searchAllNotes,
    settings,
    // View
    biggerText,
    smallerText,
    actualSize,
    // Note
    pinNote,
    shareLive,
    duplicate,
    allNotes,
    deleteNote,
    // Format
    showFormatting,
    bold,
    italic,
    underline,
    strikethrough,
    link,
    title,
    heading,
    subheading,
    heading4,
    heading5,
    heading6,
    body,
    monospaced,
    quote,
    insertAttachment,
    insertDivider,
    bulletedList,
    numberedList,
    checklist,
    toggleCheck,
    indent,
    outdent,
    // Help
    about,
    checkForUpdates,
    // Keys with no menu item of their own
    openSelected,
    leaveNote,
    saveQuickNote,
};

namespace Commands {

std::span<const Command> allCases();
// The keys that run the command; empty for one without a shortcut.
QKeySequence keys(Command command);
// The menu title in the interface language ("Pin Note"); empty for a
// command that has no menu item.
QString title(Command command);
// The untranslated menu title, which names the menu item in the code.
QString englishTitle(Command command);

} // namespace Commands

} // namespace velto
